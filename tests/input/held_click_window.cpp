/*
 * Creates a window on one X connection and grabs its button 1 on a second, so that a press reaches
 * the window only once the second connection replays it. The constructor does the whole setup on
 * the calling thread and starts the grab's thread last; from then on that thread alone uses the
 * second connection, until the destructor has joined it. Two atomic flags link the threads: one
 * reports a press, the other ends the loop. Events for the window queue on the first connection
 * until they are read.
 */
#include "held_click_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <atomic>
#include <thread>

namespace quarnel::testing_support {

namespace {

bool wait_for(const auto& condition, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Waits until the connection has an event or `limit` passed.
bool event_ready(Display* display, std::chrono::milliseconds limit) {
  // Asks Xlib before the socket: events already read into its own queue no longer make the
  // descriptor readable, and poll would sleep through them.
  if (XPending(display) > 0) return true;
  pollfd fd{ConnectionNumber(display), POLLIN, 0};
  poll(&fd, 1, static_cast<int>(limit.count()));
  // Bytes on the socket need not hold an event, so the queue is asked again.
  return XPending(display) > 0;
}

}  // namespace

struct HeldClickWindow::State {
  Display* app = nullptr;
  Display* manager = nullptr;
  Window window = 0;
  bool ready = false;
  std::chrono::milliseconds hold{0};
  std::atomic<bool> held{false};
  std::atomic<bool> closing{false};
  std::thread manager_loop;

  void run_manager() {
    while (!closing.load()) {
      // The 20 ms limit makes the loop look at `closing` again even when no event comes, so the
      // destructor's join can end.
      if (!event_ready(manager, std::chrono::milliseconds(20))) continue;
      XEvent event;
      XNextEvent(manager, &event);
      if (event.type != ButtonPress) continue;
      held.store(true);
      if (hold.count() < 0) {
        while (!closing.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      } else {
        std::this_thread::sleep_for(hold);
      }
      // Hands the frozen press on to the window and ends the grab for this click. The sync sends
      // the request at once instead of leaving it in Xlib's buffer.
      XAllowEvents(manager, ReplayPointer, CurrentTime);
      XSync(manager, False);
    }
  }
};

HeldClickWindow::HeldClickWindow(int x, int y, int width, int height,
                                 std::chrono::milliseconds hold)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.hold = hold;
  s.app = XOpenDisplay(nullptr);
  s.manager = XOpenDisplay(nullptr);
  if (s.app == nullptr || s.manager == nullptr) return;
  // Not managed, so the real window manager keeps out of this window's clicks and focus.
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = WhitePixel(s.app, DefaultScreen(s.app));
  attributes.event_mask = ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask;
  s.window = XCreateWindow(s.app, DefaultRootWindow(s.app), x, y, width, height, 0, CopyFromParent,
                           InputOutput, CopyFromParent,
                           CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
  XMapRaised(s.app, s.window);
  XSync(s.app, False);
  // Giving the focus to a window that is not viewable yet is a BadMatch error, on which Xlib's
  // default handler ends the process.
  const bool viewable = wait_for(
      [&] {
        XWindowAttributes seen;
        return XGetWindowAttributes(s.app, s.window, &seen) && seen.map_state == IsViewable;
      },
      std::chrono::seconds(5));
  if (!viewable) return;
  XSetInputFocus(s.app, s.window, RevertToParent, CurrentTime);
  XSync(s.app, False);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(s.app, &focus, &revert);
  if (focus != s.window) return;

  // A grab another client has already would be refused with an error, reported here.
  static std::atomic<bool> refused;
  refused.store(false);
  // Xlib takes a plain function pointer, so the lambda cannot capture and reports through the
  // static flag.
  const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) {
    refused.store(true);
    return 0;
  });
  XGrabButton(s.manager, Button1, AnyModifier, s.window, False, ButtonPressMask | ButtonReleaseMask,
              GrabModeSync, GrabModeAsync, None, None);
  // Brings in an error of the grab while the temporary handler is still installed.
  XSync(s.manager, False);
  XSetErrorHandler(previous);
  if (refused.load()) return;
  s.manager_loop = std::thread([&s] { s.run_manager(); });
  s.ready = true;
}

HeldClickWindow::~HeldClickWindow() {
  State& s = *state_;
  s.closing.store(true);
  // Joined first, because the lines below use the loop's connection from this thread.
  if (s.manager_loop.joinable()) s.manager_loop.join();
  if (s.manager != nullptr) {
    // Frees the pointer if a press froze it after the loop's last turn.
    XAllowEvents(s.manager, AsyncPointer, CurrentTime);
    XCloseDisplay(s.manager);
  }
  if (s.app != nullptr) {
    if (s.window != 0) XDestroyWindow(s.app, s.window);
    XCloseDisplay(s.app);
  }
}

bool HeldClickWindow::ready() const { return state_->ready; }

bool HeldClickWindow::held_a_press() const { return state_->held.load(); }

std::vector<std::string> HeldClickWindow::events(std::size_t count,
                                                 std::chrono::milliseconds limit) {
  std::vector<std::string> seen;
  const auto until = std::chrono::steady_clock::now() + limit;
  while (seen.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !event_ready(state_->app, left)) break;
    XEvent event;
    XNextEvent(state_->app, &event);
    switch (event.type) {
      case ButtonPress:
        seen.emplace_back("press");
        break;
      case ButtonRelease:
        seen.emplace_back("release");
        break;
      case KeyPress:
        seen.emplace_back("key");
        break;
      case KeyRelease:
        seen.emplace_back("key up");
        break;
      default:
        break;
    }
  }
  return seen;
}

}  // namespace quarnel::testing_support
