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

// A picture in the layout of ScreenPixels held in memory of someone else's (a backend's
// capture buffer), valid for as long as that owner says.
struct ScreenView {
  int width = 0;
  int height = 0;
  const std::uint8_t* bgra = nullptr;  // width * height * 4 bytes
};

inline ScreenView view_of(const ScreenPixels& pixels) {
  return {pixels.width, pixels.height, pixels.bgra.data()};
}

}  // namespace quarnel
