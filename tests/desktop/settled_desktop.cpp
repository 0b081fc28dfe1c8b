#include "settled_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace quarnel::e2e {

namespace {

int ignore_x_error(Display*, XErrorEvent*) { return 0; }

std::vector<Window> managed_clients(Display* display) {
  std::vector<Window> windows;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, DefaultRootWindow(display),
                         XInternAtom(display, "_NET_CLIENT_LIST", False), 0, 65536, False,
                         XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    if (format == 32) {
      const auto* ids = reinterpret_cast<const unsigned long*>(data);
      windows.assign(ids, ids + count);
    }
    XFree(data);
  }
  return windows;
}

// A window that is gone makes the query fail (BadWindow, ignored by the handler).
Window first_gone(Display* display, const std::vector<Window>& windows) {
  for (Window window : windows) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0) return window;
  }
  return 0;
}

}  // namespace

void wait_for_settled_desktop(std::chrono::milliseconds limit) {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return;
  Display* display = XOpenDisplay(name);
  if (display == nullptr) return;
  const auto previous = XSetErrorHandler(ignore_x_error);
  const auto until = std::chrono::steady_clock::now() + limit;
  Window gone = 0;
  while ((gone = first_gone(display, managed_clients(display))) != 0 &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (gone != 0) {
    std::fprintf(stderr,
                 "desktop: the window manager still lists window 0x%lx of an ended program "
                 "after %lld ms\n",
                 gone, static_cast<long long>(limit.count()));
  }
  XSync(display, False);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
}

}  // namespace quarnel::e2e
