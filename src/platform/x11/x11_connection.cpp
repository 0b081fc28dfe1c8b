/*
 * Opens and closes X connections and sorts the protocol errors that Xlib reports through one
 * process-wide handler. An error is offered to the current thread's traps, innermost first, then
 * to connections registered for late errors, and last to the handler installed before. Traps are
 * chained through outer_, so they must end in reverse order of creation. Both kinds of record keep
 * the first error until a check clears it.
 */
#include "platform/x11/x11_connection.h"

#include <mutex>
#include <string>
#include <vector>

#include "platform/input_layer.h"

namespace quarnel {

namespace {

thread_local X11ErrorTrap* current_trap = nullptr;
XErrorHandler previous_handler = nullptr;
std::once_flag handler_installed;

// Connections whose requests nobody waits for, with the first error that came back for them
// outside any trap.
struct LateErrors {
  Display* display;
  int error_code;
  int request_code;
};
std::mutex late_mutex;
std::vector<LateErrors> late_errors;

std::string describe_error(Display* display, int error_code, int request_code) {
  char text[256] = {};
  XGetErrorText(display, error_code, text, sizeof text);
  return std::string(text) + " (request " + std::to_string(request_code) + ")";
}

}  // namespace

// Runs on the thread that reads the error from the connection, so only that thread's traps are
// searched. It just records, because Xlib forbids an error handler to send requests on the
// display.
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
  {
    std::lock_guard lock(late_mutex);
    for (LateErrors& late : late_errors) {
      if (late.display != display) continue;
      if (late.error_code == 0) {
        late.error_code = event->error_code;
        late.request_code = event->request_code;
      }
      return 0;
    }
  }
  return previous_handler != nullptr ? previous_handler(display, event) : 0;
}

X11Connection::X11Connection() {
  // Once only: a second call would store x11_trap_handler as its own predecessor, and an unclaimed
  // error would recurse without end.
  std::call_once(handler_installed, [] { previous_handler = XSetErrorHandler(&x11_trap_handler); });
  display_ = XOpenDisplay(nullptr);
  if (display_ == nullptr) {
    const char* name = XDisplayName(nullptr);
    throw InputError(std::string("cannot open X display \"") + (name ? name : "") + "\"");
  }
}

X11Connection::~X11Connection() {
  {
    // The entry goes before the display closes, as a later connection could get the same address.
    // The lock ends first too: closing can still deliver errors, and the handler takes late_mutex.
    std::lock_guard lock(late_mutex);
    std::erase_if(late_errors, [this](const LateErrors& late) { return late.display == display_; });
  }
  XCloseDisplay(display_);
}

void X11Connection::keep_late_errors() {
  std::lock_guard lock(late_mutex);
  late_errors.push_back({display_, 0, 0});
}

void X11Connection::check_late_errors(const char* what) {
  // Reads whatever the server has sent by now without waiting for more: the errors among it
  // go to the handler, which notes them for this connection.
  XEventsQueued(display_, QueuedAfterReading);
  std::string failure;
  {
    // Locked only after the read above, since the handler it may call locks the same mutex.
    std::lock_guard lock(late_mutex);
    for (LateErrors& late : late_errors) {
      if (late.display != display_ || late.error_code == 0) continue;
      failure = describe_error(display_, late.error_code, late.request_code);
      late.error_code = 0;
      late.request_code = 0;
    }
  }
  if (!failure.empty()) throw InputError(std::string(what) + " failed: " + failure);
}

// Does not sync, so a late error from a request sent before the trap began is recorded here too.
X11ErrorTrap::X11ErrorTrap(Display* display) : display_(display), outer_(current_trap) {
  current_trap = this;
}

X11ErrorTrap::~X11ErrorTrap() { current_trap = outer_; }

bool X11ErrorTrap::sync_and_failed() {
  XSync(display_, False);
  return failed();
}

bool X11ErrorTrap::failed() {
  const bool failed = error_code_ != 0;
  error_code_ = 0;
  request_code_ = 0;
  return failed;
}

void X11ErrorTrap::sync_and_check(const char* what) {
  XSync(display_, False);
  check(what);
}

// The message is built before the fields are cleared, and they are cleared before the throw, so
// the trap can be used again.
void X11ErrorTrap::check(const char* what) {
  if (error_code_ == 0) return;
  const std::string failure = describe_error(display_, error_code_, request_code_);
  error_code_ = 0;
  request_code_ = 0;
  throw InputError(std::string(what) + " failed: " + failure);
}

}  // namespace quarnel
