#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/screen_point.h"

namespace quarnel {

// Input a person gave at the desktop, as opposed to what this program synthesized: a key
// pressed, a mouse button pressed or a touch begun. Pointer motion is never reported: a touch
// screen's pointer may move on its own.
struct HandInput {
  enum class Kind { key, button, touch };
  Kind kind = Kind::key;
  // For the log: what was pressed and on which device ("key 38 on \"AT keyboard\" (device 9)").
  std::string seen;
  // Where the pointer was, for buttons and touches, in screen pixels; absent when unknown.
  std::optional<ScreenPoint> at;
};

// Called on the watch's own thread for every such input; must return at once.
using HandCallback = std::function<void(const HandInput&)>;

// Watches the whole desktop, whatever window has the focus, and takes nothing from it. Stops
// watching when destroyed.
class HandWatch {
 public:
  virtual ~HandWatch() = default;
};

// Starts the watch of the platform this program was built for. InputError when the desktop
// cannot tell a person's input from this program's (no display, the window system lacks
// what it needs, the system-wide hooks are not in place).
std::unique_ptr<HandWatch> watch_for_hands(HandCallback callback);

}  // namespace quarnel
