#include "platform/reference_picture.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <bit>
#include <cstring>

namespace quarnel {

namespace {

PictureError unreadable(const std::string& path) {
  return PictureError("cannot read the picture \"" + path + "\"");
}

std::string file_bytes(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) throw unreadable(path);
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) throw unreadable(path);
  return bytes.toStdString();
}

ScreenPixels decode(const std::string& bytes, const std::string& path) {
  const QByteArray data =
      QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  // As a picture loaded from its file: the format its name says first, then whatever format
  // its content shows.
  const QByteArray suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower().toLatin1();
  QImage image;
  if (!suffix.isEmpty()) image = QImage::fromData(data, suffix.constData());
  if (image.isNull()) image = QImage::fromData(data);
  if (image.isNull()) throw unreadable(path);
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

}  // namespace

ScreenPixels read_reference_picture(const std::string& path) {
  return decode(file_bytes(path), path);
}

}  // namespace quarnel
