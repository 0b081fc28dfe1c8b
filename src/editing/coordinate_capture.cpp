#include "editing/coordinate_capture.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "look/window_placement.h"
#include "editing/editing_host.h"
#include "look/look.h"
#include "platform/gui_thread.h"
#include "platform/input_layer.h"
#include "platform/screen_point.h"
#include "platform/sleeper.h"
#include "platform/title_bar.h"

namespace quarnel {

namespace {

constexpr int kWidth = 360;
constexpr int kHeight = 130;
constexpr double kDelaySeconds = 3.0;

enum class Answer { none, yes, no };

// One capture from the press of "캡처" to the windows coming back. Touched only on the GUI
// thread; the delay thread merely carries it to the posted restore.
struct CaptureRun {
  QPointer<QLineEdit> x_display;
  QPointer<QLineEdit> y_display;
  QPointer<QWidget> editor;
  QPointer<QWidget> parent;
  QPointer<QWidget> main_window;
  Answer answer = Answer::none;
  // With the editor and the main window hidden, closing the confirmation window would close
  // the last visible window; this keeps the program from ending over it.
  std::unique_ptr<QEventLoopLocker> keep_running;
};

QPointer<QWidget> current_confirmation;

void bring_to_front(QWidget* window) {
  if (QWindow* handle = window->windowHandle()) {
    handle->setFlag(Qt::WindowStaysOnTopHint, true);
    QCoreApplication::processEvents();
    handle->setFlag(Qt::WindowStaysOnTopHint, false);
  }
  window->raise();
}

void restore(const std::shared_ptr<CaptureRun>& run, std::optional<ScreenPoint> point) {
  if (point && run->x_display && run->y_display) {
    run->x_display->setText(QString::number(point->x));
    run->y_display->setText(QString::number(point->y));
  }
  std::vector<QWidget*> windows;
  for (QWidget* w : {run->main_window.data(), run->parent.data(), run->editor.data()}) {
    if (w != nullptr && std::find(windows.begin(), windows.end(), w) == windows.end()) {
      windows.push_back(w);
    }
  }
  for (QWidget* w : windows) {
    // Shown means on screen, not only in the task bar. A window a macro start minimised and
    // the operator restored from the task bar may still be recorded as minimised, and the
    // window system keeps the minimised start state it was last given for the next time the
    // window is shown: passing through minimised to normal while hidden renews both.
    w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    if (QWindow* handle = w->windowHandle(); handle != nullptr && !w->isVisible()) {
      handle->setWindowStates(Qt::WindowMinimized);
      handle->setWindowStates(Qt::WindowNoState);
    }
    w->show();
  }
  for (QWidget* w : windows) bring_to_front(w);
  if (run->editor) {
    run->editor->activateWindow();
    run->editor->setFocus(Qt::ActiveWindowFocusReason);
  }
  run->keep_running.reset();
}

void start_delayed_capture(std::shared_ptr<CaptureRun> run) {
  InputLayer* input = editing_host().input;
  Sleeper* sleeper = editing_host().sleeper;
  std::thread([run = std::move(run), input, sleeper]() mutable {
    std::optional<ScreenPoint> point;
    try {
      if (sleeper != nullptr) sleeper->sleep_for(kDelaySeconds);
      if (input != nullptr) point = input->pointer_position();
    } catch (...) {
      // A pointer that cannot be read leaves the displays as they were; the windows still
      // come back, so the operator is never left without one.
      point.reset();
    }
    post_to_gui([run = std::move(run), point] { restore(run, point); });
  }).detach();
}

QWidget* build_confirmation(const std::shared_ptr<CaptureRun>& run) {
  // Owned by none of the hidden windows, so it stays on screen while they are away.
  auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
  window->setObjectName(QStringLiteral("capture_confirmation"));
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setAttribute(Qt::WA_QuitOnClose, false);
  window->setAttribute(Qt::WA_StyledBackground);
  window->setWindowTitle(QStringLiteral("좌표 캡처"));
  window->setStyleSheet(
      QStringLiteral("#capture_confirmation { background: %1; }").arg(CONTENT_BG));

  QSize screen(kWidth, kHeight);
  if (QScreen* primary = QGuiApplication::primaryScreen()) screen = primary->size();
  window->setFixedSize(kWidth, kHeight);
  window->move(floor_div(screen.width() - kWidth, 2), floor_div(screen.height() - kHeight, 3));

  auto* layout = new QVBoxLayout(window);
  // The text wraps at 350 px: the label takes that width, centred in the 360 px window.
  layout->setContentsMargins(5, 24, 5, 0);
  layout->setSpacing(0);
  auto* text = new QLabel(QStringLiteral("확인을 누르면 3초 뒤 마우스 위치를 캡처합니다."), window);
  text->setFont(ui_font(11));
  text->setStyleSheet(QStringLiteral("color: #2d3748; background: %1;").arg(CONTENT_BG));
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignCenter);
  layout->addWidget(text);
  layout->addSpacing(12);

  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("확인"), window);
  ok->setObjectName(QStringLiteral("capture_ok"));
  apply_button_style(ok, ButtonStyle::base);
  auto* cancel = new QPushButton(QStringLiteral("취소"), window);
  cancel->setObjectName(QStringLiteral("capture_cancel"));
  apply_button_style(cancel, ButtonStyle::base);
  row->addSpacing(13);
  row->addWidget(ok);
  row->addSpacing(26);
  row->addWidget(cancel);
  row->addSpacing(13);
  row->addStretch(1);
  layout->addLayout(row);
  layout->addStretch(1);

  QObject::connect(ok, &QPushButton::clicked, window, [run, window] {
    run->answer = Answer::yes;
    window->close();
  });
  QObject::connect(cancel, &QPushButton::clicked, window, [run, window] {
    run->answer = Answer::no;
    window->close();
  });
  // However the window goes (either button or its close box), the capture goes on from here.
  QObject::connect(window, &QObject::destroyed, [run] {
    if (run->answer == Answer::yes) {
      start_delayed_capture(run);
    } else {
      restore(run, std::nullopt);
    }
  });
  return window;
}

}  // namespace

void capture(QLineEdit* x_display, QLineEdit* y_display, QWidget* editor, QWidget* parent) {
  auto run = std::make_shared<CaptureRun>();
  run->x_display = x_display;
  run->y_display = y_display;
  run->editor = editor;
  run->parent = parent;
  run->main_window = editing_host().main_window;
  run->keep_running = std::make_unique<QEventLoopLocker>();

  for (QWidget* w : {editor, parent, run->main_window.data()}) {
    if (w != nullptr) w->hide();
  }
  QWidget* window = build_confirmation(run);
  current_confirmation = window;
  window->show();
  set_title_bar_color(window);
  window->raise();
  window->activateWindow();
}

QWidget* capture_confirmation_window() { return current_confirmation.data(); }

}  // namespace quarnel
