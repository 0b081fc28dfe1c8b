#include "macros/macro_frame.h"

#include <QEvent>

#include "macros/hand_stop.h"
#include "macros/running_popup.h"
#include "platform/gui_thread.h"

namespace quarnel {

std::string running_macro;
QPointer<QWidget> running_popup;

namespace {
MacroHost host;

void tell_running(bool running) {
  try {
    if (host.running_changed) host.running_changed(running);
  } catch (...) {
    // Buttons that keep their look are no reason to stop or keep a macro.
  }
}

// Keeps the hand watch told where the popup is, so that a press on it stays the operator's
// use of it.
class PopupAreaFollower final : public QObject {
 public:
  using QObject::QObject;

  static void follow(QWidget* popup) {
    popup->installEventFilter(new PopupAreaFollower(popup));
    tell(popup);
    QObject::connect(popup, &QObject::destroyed, [] { set_popup_area(std::nullopt); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto type = event->type();
    if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) {
      tell(static_cast<QWidget*>(watched));
    } else if (type == QEvent::Hide) {
      set_popup_area(std::nullopt);
    }
    return false;
  }

 private:
  static void tell(QWidget* popup) {
    // The frame (title bar included) in the physical pixels the watch reports.
    const QRect frame = popup->frameGeometry();
    const qreal ratio = popup->devicePixelRatioF();
    set_popup_area(ScreenArea{static_cast<int>(frame.x() * ratio),
                              static_cast<int>(frame.y() * ratio),
                              static_cast<int>(frame.width() * ratio + 0.5),
                              static_cast<int>(frame.height() * ratio + 0.5)});
  }
};

}  // namespace

void set_macro_host(MacroHost new_host) { host = std::move(new_host); }

QWidget* show_running_popup() {
  close_running_popup();
  running_popup = build_running_popup(running_macro, host.main_window.data(), stop_running);
  if (QWidget* popup = running_popup.data()) PopupAreaFollower::follow(popup);
  return running_popup.data();
}

void close_running_popup() {
  try {
    if (running_popup) delete running_popup.data();
  } catch (...) {
    // The window is going away whatever its destruction says.
  }
  running_popup = nullptr;
}

void stop_running() {
  stop_macro.store(true);
  if (QWidget* popup = running_popup.data()) {
    // Called from the popup's own button: hidden now, deleted once that click is handled.
    popup->hide();
    popup->deleteLater();
  }
}

bool start_macro(const std::string& macro_name, MacroWorker worker) {
  if (host.input == nullptr) return false;
  if (!try_claim_macro()) return false;
  stop_macro.store(false);
  if (QWidget* window = host.main_window.data()) {
    try {
      window->showMinimized();
    } catch (...) {
      // A window that will not minimise is no reason to stop the macro.
    }
  }
  running_macro = macro_name;
  show_running_popup();
  GuiPoster post = host.post ? host.post : GuiPoster(post_to_gui);
  Sleeper& sleeper = host.sleeper != nullptr ? *host.sleeper : real_sleeper();
  MonotonicClock& clock = host.clock != nullptr ? *host.clock : real_monotonic_clock();
  const MacroEnv env{*host.input, sleeper, &clock, post};
  tell_running(true);
  arm_hand_stop(post, stop_running);
  launch_macro_worker(macro_name, std::move(worker), env, std::move(post), [] {
    disarm_hand_stop();
    close_running_popup();
    tell_running(false);
  });
  return true;
}

}  // namespace quarnel
