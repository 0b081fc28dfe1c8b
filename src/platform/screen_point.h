#pragma once

namespace quarnel {

// An absolute screen position in physical pixels; may be negative on multi-monitor desktops.
struct ScreenPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

}  // namespace quarnel
