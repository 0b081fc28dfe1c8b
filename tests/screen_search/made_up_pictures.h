#pragma once

// Small made-up screens and pictures for the search's tests.

#include <algorithm>
#include <cstdint>
#include <random>

#include "screen_search/screen_pixels.h"

namespace quarnel {

inline ScreenPixels solid(int width, int height, std::uint8_t grey) {
  ScreenPixels p{width, height, {}};
  p.bgra.assign(static_cast<std::size_t>(width) * height * 4, grey);
  return p;
}

inline ScreenPixels noise(int width, int height, unsigned seed) {
  ScreenPixels p = solid(width, height, 0);
  std::mt19937 gen(seed);
  for (auto& byte : p.bgra) byte = static_cast<std::uint8_t>(gen());
  return p;
}

// `picture` drawn over `screen` with its top-left corner at (left, top).
inline void paste(ScreenPixels& screen, const ScreenPixels& picture, int left, int top) {
  for (int y = 0; y < picture.height; ++y) {
    std::copy_n(
        picture.bgra.begin() + static_cast<std::ptrdiff_t>(y) * picture.width * 4,
        picture.width * 4,
        screen.bgra.begin() + (static_cast<std::ptrdiff_t>(top + y) * screen.width + left) * 4);
  }
}

}  // namespace quarnel
