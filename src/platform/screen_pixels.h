#pragma once

#include <cstdint>
#include <vector>

namespace quarnel {

// A picture in memory as the backends hand it over: rows top to bottom, 4 bytes per pixel in
// the order blue, green, red, unused. Plain data so that platform code without any image
// library can produce it.
struct ScreenPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgra;  // width * height * 4 bytes
};

}  // namespace quarnel
