/*
 * Subscribes to XFixes owner notices for CLIPBOARD and turns the queued ones into a running count.
 * Nothing counts in the background: both public calls lock the mutex and drain the event queue on
 * the caller's thread. A wait holds the mutex throughout, so a concurrent count() blocks until it
 * ends.
 */
#include "platform/x11/x11_clipboard_watch.h"

#include <X11/extensions/Xfixes.h>
#include <poll.h>

namespace quarnel {

X11ClipboardWatch::X11ClipboardWatch() {
  Display* display = connection_.get();
  int event_base = 0;
  int error_base = 0;
  if (!XFixesQueryExtension(display, &event_base, &error_base)) return;
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  XFixesSelectSelectionInput(display, connection_.root(), clipboard,
                             XFixesSetSelectionOwnerNotifyMask);
  XSync(display, False);
  event_base_ = event_base;
}

void X11ClipboardWatch::drain() {
  Display* display = connection_.get();
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == event_base_ + XFixesSelectionNotify) ++changes_;
  }
}

std::uint64_t X11ClipboardWatch::count() {
  std::lock_guard lock(mutex_);
  if (event_base_ < 0) return 0;
  // The round trip makes the server send every event it has generated so far first.
  XSync(connection_.get(), False);
  drain();
  return changes_;
}

bool X11ClipboardWatch::wait_change(std::uint64_t since,
                                    std::chrono::steady_clock::time_point deadline) {
  std::lock_guard lock(mutex_);
  if (event_base_ < 0) return false;
  Display* display = connection_.get();
  for (;;) {
    drain();
    if (changes_ != since) return true;
    // Rounded up: 0.4 ms left becomes 1 ms, while cut to 0 it would end the wait before the
    // deadline.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    // The result is not needed: after data, a timeout or a signal, the loop drains and reads the
    // clock again.
    poll(&fd, 1, static_cast<int>(left.count()));
  }
}

}  // namespace quarnel
