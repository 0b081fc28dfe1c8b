#pragma once

#include "platform/screen_point.h"

namespace quarnel {

inline constexpr int window_width = 500;
inline constexpr int window_height = 560;

// Floor division, so a screen smaller than the window gives negative offsets (used as they are).
constexpr int floor_div(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Centred horizontally, at one third of the free height.
constexpr ScreenPoint main_window_position(int screen_width, int screen_height) {
  return {floor_div(screen_width - window_width, 2), floor_div(screen_height - window_height, 3)};
}

}  // namespace quarnel
