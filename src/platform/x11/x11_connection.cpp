#include "platform/x11/x11_connection.h"

#include <mutex>

#include "platform/input_layer.h"

namespace quarnel {

namespace {

thread_local X11ErrorTrap* current_trap = nullptr;
XErrorHandler previous_handler = nullptr;
std::once_flag handler_installed;

}  // namespace

int x11_trap_handler(Display* display, XErrorEvent* event) {
  for (X11ErrorTrap* trap = current_trap; trap != nullptr; trap = trap->outer_) {
    if (trap->display_ == display) {
      if (trap->error_code_ == 0) {
        trap->error_code_ = event->error_code;
        trap->request_code_ = event->request_code;
      }
      return 0;
    }
  }
  return previous_handler != nullptr ? previous_handler(display, event) : 0;
}

X11Connection::X11Connection() {
  std::call_once(handler_installed, [] { previous_handler = XSetErrorHandler(&x11_trap_handler); });
  display_ = XOpenDisplay(nullptr);
  if (display_ == nullptr) {
    const char* name = XDisplayName(nullptr);
    throw InputError(std::string("cannot open X display \"") + (name ? name : "") + "\"");
  }
}

X11Connection::~X11Connection() { XCloseDisplay(display_); }

X11ErrorTrap::X11ErrorTrap(Display* display) : display_(display), outer_(current_trap) {
  current_trap = this;
}

X11ErrorTrap::~X11ErrorTrap() { current_trap = outer_; }

bool X11ErrorTrap::sync_and_failed() {
  XSync(display_, False);
  const bool failed = error_code_ != 0;
  error_code_ = 0;
  request_code_ = 0;
  return failed;
}

void X11ErrorTrap::sync_and_check(const char* what) {
  XSync(display_, False);
  if (error_code_ == 0) return;
  char text[256] = {};
  XGetErrorText(display_, error_code_, text, sizeof text);
  const int request = request_code_;
  error_code_ = 0;
  request_code_ = 0;
  throw InputError(std::string(what) + " failed: " + text + " (request " + std::to_string(request) +
                   ")");
}

}  // namespace quarnel
