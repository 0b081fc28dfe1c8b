#include "platform/x11/x11_focus_ping.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <algorithm>

namespace quarnel {

X11FocusPing::X11FocusPing() {
  Display* display = connection_.get();
  wm_protocols_ = XInternAtom(display, "WM_PROTOCOLS", False);
  net_wm_ping_ = XInternAtom(display, "_NET_WM_PING", False);
  wm_state_ = XInternAtom(display, "WM_STATE", False);
  // Answers go to the root window, to whoever listens there for its own structure (Qt sends
  // them so) or its substructure (GTK).
  XSelectInput(display, connection_.root(), StructureNotifyMask | SubstructureNotifyMask);
  XSync(display, False);
}

// The top-level client window the focus is in: the first window, going up from the focus,
// that the window manager gave a WM_STATE (the frames around it have none).
Window X11FocusPing::focused_client() {
  Display* display = connection_.get();
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  for (Window window = focus; window != 0 && window != PointerRoot;) {
    if (window == connection_.root()) return 0;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, wm_state_, 0, 0, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success) {
      if (data) XFree(data);
      if (type != 0) return window;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int child_count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &child_count)) return 0;
    if (children) XFree(children);
    window = parent;
  }
  return 0;
}

bool X11FocusPing::takes_ping(Window client) {
  Atom* protocols = nullptr;
  int count = 0;
  if (!XGetWMProtocols(connection_.get(), client, &protocols, &count)) return false;
  bool found = false;
  for (int i = 0; i < count && !found; ++i) found = protocols[i] == net_wm_ping_;
  XFree(protocols);
  return found;
}

bool X11FocusPing::ping_focused(int rounds, std::chrono::milliseconds limit) {
  Display* display = connection_.get();
  const auto until = std::chrono::steady_clock::now() + limit;
  X11ErrorTrap trap(display);  // the window may go at any moment
  // Answers to earlier pings that came too late, and root notices, are of no use now.
  while (XPending(display) > 0) {
    XEvent stale;
    XNextEvent(display, &stale);
  }
  const Window client = focused_client();
  if (client == 0 || !takes_ping(client)) {
    trap.sync_and_failed();
    return false;
  }
  for (int round = 0; round < rounds; ++round) {
    // The time stamp is ours to choose and comes back in the answer; a running number tells
    // this ping's answer from a late one.
    const long stamp = static_cast<long>(++serial_);
    XEvent ping{};
    ping.xclient.type = ClientMessage;
    ping.xclient.window = client;
    ping.xclient.message_type = wm_protocols_;
    ping.xclient.format = 32;
    ping.xclient.data.l[0] = static_cast<long>(net_wm_ping_);
    ping.xclient.data.l[1] = stamp;
    ping.xclient.data.l[2] = static_cast<long>(client);
    XSendEvent(display, client, False, NoEventMask, &ping);
    if (trap.sync_and_failed()) return false;
    for (bool answered = false; !answered;) {
      while (!answered && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        answered = event.type == ClientMessage && event.xclient.message_type == wm_protocols_ &&
                   static_cast<Atom>(event.xclient.data.l[0]) == net_wm_ping_ &&
                   event.xclient.data.l[1] == stamp &&
                   static_cast<Window>(event.xclient.data.l[2]) == client;
      }
      if (answered) break;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd fd{ConnectionNumber(display), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
    }
  }
  return true;
}

}  // namespace quarnel
