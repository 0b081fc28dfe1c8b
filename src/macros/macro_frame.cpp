#include "macros/macro_frame.h"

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

}  // namespace

void set_macro_host(MacroHost new_host) { host = std::move(new_host); }

QWidget* show_running_popup() {
  close_running_popup();
  running_popup = build_running_popup(running_macro, host.main_window.data(), stop_running);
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
  launch_macro_worker(macro_name, std::move(worker), env, std::move(post), [] {
    close_running_popup();
    tell_running(false);
  });
  return true;
}

}  // namespace quarnel
