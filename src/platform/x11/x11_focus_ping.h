#pragma once

#include <chrono>
#include <cstdint>

#include "platform/x11/x11_connection.h"

namespace quarnel {

// Asks the program whose window has the keyboard focus to answer a _NET_WM_PING, on a
// connection of its own, and waits for the answer. A program answers in the order of its
// events, so an answer tells that the keys sent before the ping have been taken off its queue.
// Qt answers a ping as soon as it reads it, before it hands the keys to the widget and long
// before it paints; a next ping, sent once the answer is in, is answered in a later pass of its
// event loop, after that paint, unless it arrives while the pass that answered the last one
// still runs (a program descheduled right after its answer, on a machine with far more work
// than cores). Each further round makes that less likely; no round makes it certain.
// Without any, a look at the screen right after a typed LOT could still see the input as it
// was before the keys, ready, and the next LOT would be typed into a busy input.
// Windows that do not list _NET_WM_PING in WM_PROTOCOLS are never pinged (a client that does
// not expect the message may end), and for them nothing is waited for.
class X11FocusPing {
 public:
  X11FocusPing();

  // Returns once the focused program has answered `rounds` pings one after the other, or it
  // does not take pings, or `limit` has passed (a program that is busy: the wait after the
  // keys goes on as before). True when every ping was answered.
  bool ping_focused(int rounds, std::chrono::milliseconds limit);

 private:
  Window focused_client();
  bool takes_ping(Window client);

  X11Connection connection_;
  Atom wm_protocols_ = 0;
  Atom net_wm_ping_ = 0;
  Atom wm_state_ = 0;
  std::uint32_t serial_ = 0;
};

}  // namespace quarnel
