#include "platform/reference_picture.h"

#include <QImage>
#include <QString>
#include <bit>
#include <cstring>

#include "platform/input_layer.h"

namespace quarnel {

ScreenPixels read_reference_picture(const std::string& path) {
  QImage image(QString::fromStdString(path));
  if (image.isNull()) throw InputError("cannot read the picture \"" + path + "\"");
  // Not premultiplied: the colours stay as stored whatever the alpha.
  if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_RGB32) {
    image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                          : QImage::Format_RGB32);
  }
  ScreenPixels pixels;
  pixels.width = image.width();
  pixels.height = image.height();
  pixels.bgra.resize(static_cast<std::size_t>(pixels.width) * pixels.height * 4);
  const std::size_t row_bytes = static_cast<std::size_t>(pixels.width) * 4;
  for (int y = 0; y < pixels.height; ++y) {
    // A QRgb is 0xAARRGGBB; in memory, on every platform this program runs on, that is
    // blue, green, red, alpha: the byte order of ScreenPixels, whose fourth byte is unused.
    static_assert(std::endian::native == std::endian::little);
    std::memcpy(pixels.bgra.data() + y * row_bytes, image.constScanLine(y), row_bytes);
  }
  return pixels;
}

}  // namespace quarnel
