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

// A rectangle of pixels: x1 and y1 past its end.
struct ScreenRect {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
};

// A picture in the layout of ScreenPixels held in memory of someone else's (a backend's
// capture buffer), valid for as long as that owner says.
struct ScreenView {
  int width = 0;
  int height = 0;
  const std::uint8_t* bgra = nullptr;  // width * height * 4 bytes
  // From a backend that follows the screen's changes: a number for the frame, unique in the
  // process (0: none), and, when it knows, the frame it differs from (by number) and where it
  // may differ: outside `changed` every pixel is that frame's. A frame of the same number as
  // one looked at before is that frame, pixel for pixel.
  std::uint64_t frame = 0;
  std::uint64_t previous_frame = 0;
  const std::vector<ScreenRect>* changed = nullptr;  // with previous_frame
};

inline ScreenView view_of(const ScreenPixels& pixels) {
  return {pixels.width, pixels.height, pixels.bgra.data()};
}

}  // namespace quarnel
