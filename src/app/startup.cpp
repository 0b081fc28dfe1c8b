#include "app/startup.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QTimer>
#include <cstdlib>

#include "app/gui_message_boxes.h"
#include "app/korean_translation.h"
#include "app/main_window.h"
#include "app/main_wiring.h"
#include "app/window_placement.h"
#include "look/look.h"
#include "platform/app_folder.h"
#include "platform/instance_guard.h"
#include "platform/message_box.h"
#include "platform/title_bar.h"
#include "services/idle_clock.h"
#include "services/sleep_service.h"

namespace quarnel {

void release_mutex() noexcept { release_instance_lock(); }

void end_of_run() noexcept {
  give_back_desktop_at_exit();
  release_mutex();
}

namespace {

void release_at_exit() { release_mutex(); }

void refuse_second_copy() {
  QWidget owner;  // hidden: it only owns the box, which is placed as the owner cannot be
  show_message_box({BoxKind::error, "경고", "프로그램이 이미 실행 중입니다.", &owner});
}

void dress_main_window(MainWindow* window) {
  window->setWindowTitle(QStringLiteral("작업표준, LOT 스캔 복사"));
  const QString icon_path = QString::fromStdString(get_path("omblet.ico").string());
  if (QFile::exists(icon_path)) {
    QIcon icon(icon_path);
    // Every window opened later shows it too.
    if (!icon.isNull()) QApplication::setWindowIcon(icon);
  }
  QSize screen(window_width, window_height);
  if (QScreen* primary = QGuiApplication::primaryScreen()) screen = primary->size();
  const ScreenPoint at = main_window_position(screen.width(), screen.height());
  window->setFixedSize(window_width, window_height);
  window->move(at.x, at.y);
  set_title_bar_color(window);
}

}  // namespace

int run_quarnel(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(true);
  // The whole interface is Korean, whatever the system's language is.
  install_korean_translation();
  install_gui_message_boxes();

  // The light-theme add-on of other toolkits has no counterpart here; the theme step below
  // chooses among Qt's own styles.
  prepare_platform_services();
  load_settings_at_start_up();

  if (acquire_instance_lock(mutex_name) == InstanceLock::already_running) {
    refuse_second_copy();
    return 0;
  }
  std::atexit(release_at_exit);

  // Sleep prevention already counts while the main window is being built.
  update_last_input_time();
  prevent_sleep_running = false;
  install_keyboard_hook_at_start_up();
  attach_sleep_prevention();
  prevent_sleep_running_thread();

  reset_macro_state();

  auto* window = new MainWindow(make_main_window_actions());
  root = window;
  dress_main_window(window);
  // The window is on screen from here on and its events are handled while it is dressed; a
  // close the operator gave that early has already hidden it. Showing it again below would
  // undo the operator's close, so start-up ends here as a close in the loop would.
  if (!window->isVisible()) return 0;
  apply_theme_and_styles();
  init_panel_fields();
  window->build_content();
  window->show_panel("plc");
  window->show();
  attach_macro_host(window);
  start_hand_watch();
  attach_editing_host(window);
  start_value_folder_grant_thread();
  // Told once the loop runs, so the box sits on the main window the operator already sees.
  QTimer::singleShot(0, window, [] { report_reset_settings(); });

  return QApplication::exec();
}

}  // namespace quarnel
