/*
 * Copies the virtual desktop through GDI into a pixel buffer returned by value. The screen is
 * blitted into a 32-bit DIB section, whose memory is then copied out. Small owner structs release
 * the handles on return and when fail throws.
 */
#include "platform/win32/win32_screen_capture.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "platform/input_layer.h"

namespace quarnel {

namespace {

struct ScreenDc {
  HDC dc = GetDC(nullptr);
  ~ScreenDc() {
    if (dc) ReleaseDC(nullptr, dc);
  }
};

struct MemoryDc {
  HDC dc;
  explicit MemoryDc(HDC like) : dc(CreateCompatibleDC(like)) {}
  ~MemoryDc() {
    if (dc) DeleteDC(dc);
  }
};

struct Bitmap {
  HBITMAP bitmap = nullptr;
  ~Bitmap() {
    if (bitmap) DeleteObject(bitmap);
  }
};

[[noreturn]] void fail(const char* what) {
  throw InputError(std::string("capturing the screen failed: ") + what + " (error " +
                   std::to_string(GetLastError()) + ")");
}

}  // namespace

ScreenPixels capture_virtual_screen() {
  // The origin is negative when a monitor lies left of or above the primary one, so BitBlt needs
  // it as the source corner.
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  if (width <= 0 || height <= 0) throw InputError("capturing the screen failed: no screen");

  ScreenDc screen;
  if (!screen.dc) fail("GetDC");
  MemoryDc memory(screen.dc);
  if (!memory.dc) fail("CreateCompatibleDC");

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  Bitmap bitmap;
  bitmap.bitmap = CreateDIBSection(screen.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap.bitmap || !bits) fail("CreateDIBSection");

  // Put back before any throw below, because DeleteObject fails on a bitmap still selected into a
  // DC.
  const HGDIOBJ previous = SelectObject(memory.dc, bitmap.bitmap);
  // CAPTUREBLT includes layered (always-on-top, translucent) windows as they are seen.
  const BOOL copied =
      BitBlt(memory.dc, 0, 0, width, height, screen.dc, left, top, SRCCOPY | CAPTUREBLT);
  SelectObject(memory.dc, previous);
  if (!copied) fail("BitBlt");
  // GDI may batch drawing, so it must finish before bits is read directly.
  GdiFlush();

  ScreenPixels pixels;
  pixels.width = width;
  pixels.height = height;
  // 32-bit rows need no padding: 1920 x 1080 takes 8,294,400 bytes. Casting first keeps the
  // product out of int.
  pixels.bgra.resize(static_cast<std::size_t>(width) * height * 4);
  std::memcpy(pixels.bgra.data(), bits, pixels.bgra.size());
  return pixels;
}

}  // namespace quarnel
