#pragma once

#include <QImage>
#include <random>

namespace quarnel {

// A reference picture with no flat areas, so a match can only be where it was drawn.
inline QImage noise_image(int width, int height, unsigned seed) {
  QImage image(width, height, QImage::Format_RGB32);
  std::mt19937 gen(seed);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.setPixel(x, y, gen() | 0xFF000000u);
  }
  return image;
}

}  // namespace quarnel
