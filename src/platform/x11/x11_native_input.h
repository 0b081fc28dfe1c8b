#pragma once

#include <chrono>
#include <memory>

#include "platform/native_input.h"

namespace quarnel {

// How long a keycode lent for typing keeps its keysym after the keys were sent, before it is
// given back or lent anew: when the target did not answer the ping after the keys, and when
// it did.
struct X11TypingHolds {
  std::chrono::milliseconds unanswered;
  std::chrono::milliseconds answered;
};

// The X11 backend with holds of its own choosing (make_native_input takes the program's).
std::unique_ptr<NativeInput> make_x11_native_input(X11TypingHolds holds);

}  // namespace quarnel
