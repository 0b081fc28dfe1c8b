#pragma once

#include <chrono>
#include <cstdint>

#include "platform/x11/x11_connection.h"

namespace quarnel {

// Asks the program whose window has the keyboard focus to answer a _NET_WM_PING, on a
// connection of its own, and waits for the answer. A program reads its events in order, so an
// answer tells that it has read the keys sent before the ping; it need not have handled them
// yet: Qt answers as soon as it reads the ping, and hands keys to its widgets later. On a quiet
// machine a few rounds give a target the time to take the keys before a LOT macro looks at the
// screen (without them, the look could still see the input as it was before the keys, ready,
// and the next LOT went into the busy input); with every core busy a slow Qt target had
// handled none of them after three rounds in about a third of the runs. So this narrows the
// gap and guarantees nothing.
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
