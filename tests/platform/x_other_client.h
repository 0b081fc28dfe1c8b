#pragma once

// Include after gtest: Xlib's macros (None, Bool...) would break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace quarnel::testing {

inline bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Another client of the X server: it types and clicks through XTEST, as an outside tool or
// the program's own input layer does, and owns a window that should get the keys.
class OtherClient {
 public:
  OtherClient() : display_(XOpenDisplay(nullptr)) {
    // A focus request while the window manager is still busy with the window fails; the
    // requests are repeated, so their errors must not end the test.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~OtherClient() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }

  void key(KeySym sym) {
    const KeyCode code = XKeysymToKeycode(display_, sym);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XSync(display_, False);
  }
  void click_in_place() {
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
  }
  // Into this client's own window, so that a click there keeps the focus where it is.
  void pointer_into_own_window() {
    XWarpPointer(display_, 0, window_, 0, 0, 0, 0, 20, 20);
    XSync(display_, False);
  }
  void move_pointer(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XSync(display_, False);
  }

  // A small window of this client with the keyboard focus.
  bool focus_own_window() {
    window_ =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), 10, 10, 80, 60, 0, 0, 0xffffff);
    XSelectInput(display_, window_, KeyPressMask | FocusChangeMask | ExposureMask);
    XMapRaised(display_, window_);
    XSync(display_, False);
    // Focus can be given only to a window on screen; the window manager maps it a moment later.
    wait_until(
        [&] {
          XWindowAttributes attributes;
          return XGetWindowAttributes(display_, window_, &attributes) &&
                 attributes.map_state == IsViewable;
        },
        std::chrono::seconds(5));
    return wait_until(
        [&] {
          XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
          XSync(display_, False);
          Window focus = 0;
          int revert = 0;
          XGetInputFocus(display_, &focus, &revert);
          return focus == window_;
        },
        std::chrono::seconds(5));
  }
  // Key presses that reached the window so far.
  int key_presses_received() {
    XSync(display_, False);
    take_events();
    return static_cast<int>(arrivals_.size());
  }

  struct Arrival {
    std::chrono::steady_clock::time_point at;  // when this client read it
    Time server_ms;                            // when the server made the event
    KeySym key;
  };
  // Watches the window's key presses for the given time and returns all received so far,
  // each with the moment this client read it.
  const std::vector<Arrival>& watch_keys(std::chrono::milliseconds duration) {
    const auto until = std::chrono::steady_clock::now() + duration;
    for (;;) {
      take_events();
      const auto left = until - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero()) break;
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1;
      ::poll(&fd, 1, static_cast<int>(ms));
    }
    return arrivals_;
  }

 private:
  Display* display_;
  void take_events() {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == KeyPress) {
        const KeySym key = XLookupKeysym(&event.xkey, 0);
        arrivals_.push_back({std::chrono::steady_clock::now(), event.xkey.time, key});
      }
    }
  }

  Window window_ = 0;
  std::vector<Arrival> arrivals_;
};

}  // namespace quarnel::testing
