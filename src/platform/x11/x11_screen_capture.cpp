#include "platform/x11/x11_screen_capture.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>
#include <cstring>
#include <memory>

#include "platform/input_layer.h"
#include "platform/x11/x11_connection.h"

namespace quarnel {

namespace {

struct ImageDeleter {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImagePtr = std::unique_ptr<XImage, ImageDeleter>;

int mask_shift(unsigned long mask) { return mask == 0 ? 0 : std::countr_zero(mask); }

int channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  const unsigned long value = (pixel & mask) >> mask_shift(mask);
  const unsigned long max = mask >> mask_shift(mask);
  return static_cast<int>(value * 255 / max);
}

ScreenPixels to_pixels(XImage* image) {
  ScreenPixels out;
  out.width = image->width;
  out.height = image->height;
  out.bgra.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                      image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 &&
                      image->blue_mask == 0xFF;
  for (int y = 0; y < out.height; ++y) {
    std::uint8_t* row = out.bgra.data() + static_cast<std::size_t>(y) * out.width * 4;
    if (direct) {
      std::memcpy(row, image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line,
                  static_cast<std::size_t>(out.width) * 4);
      continue;
    }
    for (int x = 0; x < out.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      row[x * 4 + 0] = static_cast<std::uint8_t>(channel(pixel, image->blue_mask));
      row[x * 4 + 1] = static_cast<std::uint8_t>(channel(pixel, image->green_mask));
      row[x * 4 + 2] = static_cast<std::uint8_t>(channel(pixel, image->red_mask));
      row[x * 4 + 3] = 0;
    }
  }
  return out;
}

// Nothing of the segment outlives the call: it is marked for removal as soon as both sides
// have attached, so even a crash leaves none behind.
bool capture_shared(Display* display, Window root, const XWindowAttributes& attrs,
                    ScreenPixels& out) {
  XShmSegmentInfo info{};
  ImagePtr image(XShmCreateImage(display, attrs.visual, static_cast<unsigned>(attrs.depth), ZPixmap,
                                 nullptr, &info, static_cast<unsigned>(attrs.width),
                                 static_cast<unsigned>(attrs.height)));
  if (!image) return false;
  info.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * image->height,
                      IPC_CREAT | 0600);
  if (info.shmid < 0) return false;
  void* memory = shmat(info.shmid, nullptr, 0);
  if (memory == reinterpret_cast<void*>(-1)) {
    shmctl(info.shmid, IPC_RMID, nullptr);
    return false;
  }
  info.shmaddr = image->data = static_cast<char*>(memory);
  info.readOnly = False;
  X11ErrorTrap trap(display);
  const bool attached = XShmAttach(display, &info) && !trap.sync_and_failed();
  shmctl(info.shmid, IPC_RMID, nullptr);
  bool ok = false;
  if (attached) {
    ok = XShmGetImage(display, root, image.get(), 0, 0, AllPlanes) && !trap.sync_and_failed();
    if (ok) out = to_pixels(image.get());
    XShmDetach(display, &info);
    trap.sync_and_failed();
  }
  image->data = nullptr;  // the segment is not XDestroyImage's to free
  shmdt(memory);
  return ok;
}

}  // namespace

ScreenPixels capture_root_window(Display* display) {
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(display, root, &attrs)) throw InputError("cannot read the screen size");
  ScreenPixels pixels;
  if (XShmQueryExtension(display) && capture_shared(display, root, attrs, pixels)) return pixels;
  X11ErrorTrap trap(display);
  ImagePtr image(XGetImage(display, root, 0, 0, static_cast<unsigned>(attrs.width),
                           static_cast<unsigned>(attrs.height), AllPlanes, ZPixmap));
  trap.sync_and_check("capturing the screen");
  if (!image) throw InputError("capturing the screen failed");
  return to_pixels(image.get());
}

}  // namespace quarnel
