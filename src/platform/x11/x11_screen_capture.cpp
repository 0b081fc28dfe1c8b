#include "platform/x11/x11_screen_capture.h"

#include <X11/Xutil.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <opencv2/core.hpp>

#include "platform/input_layer.h"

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

// Four bytes a pixel, blue first, as ScreenPixels has them.
bool direct_layout(const XImage* image) {
  return image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
         image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
}

// ... and with no padding at the rows' ends.
bool pixels_layout(const XImage* image) {
  return direct_layout(image) && static_cast<std::size_t>(image->bytes_per_line) ==
                                     static_cast<std::size_t>(image->width) * 4;
}

void to_pixels(XImage* image, ScreenPixels& out) {
  out.width = image->width;
  out.height = image->height;
  out.bgra.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  const bool direct = direct_layout(image);
  const std::size_t row_bytes = static_cast<std::size_t>(out.width) * 4;
  if (pixels_layout(image)) {
    // A whole screen is some megabytes: copied in strips on several cores, the copy costs a
    // fraction of a millisecond instead of about one.
    const int strips = std::max(1, std::min(16, out.height / 64));
    cv::parallel_for_(cv::Range(0, strips), [&](const cv::Range& range) {
      const std::size_t first = static_cast<std::size_t>(out.height) * range.start / strips;
      const std::size_t last = static_cast<std::size_t>(out.height) * range.end / strips;
      std::memcpy(out.bgra.data() + first * row_bytes, image->data + first * row_bytes,
                  (last - first) * row_bytes);
    });
    return;
  }
  for (int y = 0; y < out.height; ++y) {
    std::uint8_t* row = out.bgra.data() + y * row_bytes;
    if (direct) {
      std::memcpy(row, image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line,
                  row_bytes);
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
}

// Numbers for frames, unique in the process, so that a frame is never taken for one of
// another capture.
std::atomic<std::uint64_t> frames_numbered{0};

// Drawing over more than this share of the screen, or in more separate rectangles, is caught
// up with by a capture of the whole screen: one request instead of many.
constexpr double MAX_DRAWN_SHARE = 0.25;
constexpr std::size_t MAX_DRAWN_RECTS = 32;
// The kept copy is brought up to date from the server's word of what was drawn; a capture of
// the whole screen this often besides bounds what a drawing the server failed to tell of
// could cost.
constexpr auto WHOLE_CAPTURE_INTERVAL = std::chrono::seconds(1);

}  // namespace

X11ScreenCapture::X11ScreenCapture() {
  Display* display = connection_.get();
  shm_usable_ = XShmQueryExtension(display);
  // Asked for before the size is first read, so that no change after that goes unnoticed.
  XSelectInput(display, DefaultRootWindow(display), StructureNotifyMask);
  follow_changes();
}

X11ScreenCapture::~X11ScreenCapture() {
  detach();
  give_up_changes();
}

// One notice when something is drawn on the screen after the damage was last taken away
// (before each capture), whatever window it is drawn in, and none for what is drawn after
// that until the next capture: a notice tells that the screen has changed since a capture.
void X11ScreenCapture::follow_changes() {
  Display* display = connection_.get();
  int error_base = 0;
  int major = 1, minor = 1;
  if (!XDamageQueryExtension(display, &damage_event_base_, &error_base) ||
      !XDamageQueryVersion(display, &major, &minor)) {
    return;
  }
  X11ErrorTrap trap(display);
  damage_ = XDamageCreate(display, DefaultRootWindow(display), XDamageReportNonEmpty);
  if (trap.sync_and_failed()) {
    damage_ = 0;
    return;
  }
  // Where it was drawn comes as a region of the Fixes extension (version 2 and later).
  int fixes_events = 0, fixes_errors = 0;
  int fixes_major = 2, fixes_minor = 0;
  if (!XFixesQueryExtension(display, &fixes_events, &fixes_errors) ||
      !XFixesQueryVersion(display, &fixes_major, &fixes_minor) || fixes_major < 2) {
    return;
  }
  drawn_region_ = XFixesCreateRegion(display, nullptr, 0);
  if (trap.sync_and_failed()) drawn_region_ = 0;
}

void X11ScreenCapture::give_up_changes() {
  Display* display = connection_.get();
  X11ErrorTrap trap(display);
  if (drawn_region_ != 0) XFixesDestroyRegion(display, drawn_region_);
  drawn_region_ = 0;
  if (damage_ != 0) XDamageDestroy(display, damage_);
  damage_ = 0;
  trap.sync_and_failed();
}

void X11ScreenCapture::arm_changes() {
  if (damage_ == 0) return;
  Display* display = connection_.get();
  XEvent event;
  while (XCheckTypedEvent(display, damage_event_base_ + XDamageNotify, &event)) {
  }
  X11ErrorTrap trap(display);
  // Notices of what is drawn after the server has taken the damage away carry this request's
  // number or a later one; those of earlier drawing (which the capture shows) an earlier one.
  armed_serial_ = NextRequest(display);
  XDamageSubtract(display, damage_, None, None);
  // A round trip, so that a failure is this request's and not the capture's; it costs a
  // fraction of what a capture of the screen costs.
  if (trap.sync_and_failed()) {
    damage_ = 0;  // nothing to destroy that the server still knows as ours
    changed_ = true;
    return;
  }
  changed_ = false;
}

bool X11ScreenCapture::changed_since_armed() {
  Display* display = connection_.get();
  XEvent event;
  while (XCheckTypedEvent(display, damage_event_base_ + XDamageNotify, &event)) {
    if (event.xany.serial >= armed_serial_) changed_ = true;
  }
  return changed_;
}

bool X11ScreenCapture::follows_changes() {
  std::lock_guard lock(mutex_);
  return damage_ != 0;
}

void X11ScreenCapture::wait_change(std::chrono::steady_clock::time_point deadline) {
  std::lock_guard lock(mutex_);
  if (damage_ == 0 || !root_) return;
  Display* display = connection_.get();
  const int width = root_->width;
  const int height = root_->height;
  for (;;) {
    if (changed_since_armed()) return;
    const XWindowAttributes attrs = root_attributes();
    if (attrs.width != width || attrs.height != height) return;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // What Xlib has read already waits in its queue, not on the socket: looked at above.
    pollfd socket{ConnectionNumber(display), POLLIN, 0};
    const int ready = poll(&socket, 1, static_cast<int>(ms));
    if (ready < 0 && errno != EINTR) return;
    if (ready > 0 && XEventsQueued(display, QueuedAfterReading) == 0 &&
        (socket.revents & (POLLERR | POLLHUP)) != 0) {
      return;  // the connection is gone: the next capture says so
    }
  }
}

// The segment is marked for removal as soon as both sides have attached: it lives while they
// are, and even a crash leaves none behind. The image keeps a pointer to segment_, which is
// why the segment's description lives in the object and not on the stack.
bool X11ScreenCapture::attach(const XWindowAttributes& attrs) {
  Display* display = connection_.get();
  segment_ = {};
  ImagePtr image(XShmCreateImage(display, attrs.visual, static_cast<unsigned>(attrs.depth), ZPixmap,
                                 nullptr, &segment_, static_cast<unsigned>(attrs.width),
                                 static_cast<unsigned>(attrs.height)));
  if (!image) return false;
  segment_.shmid =
      shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * image->height,
             IPC_CREAT | 0600);
  if (segment_.shmid < 0) return false;
  void* memory = shmat(segment_.shmid, nullptr, 0);
  if (memory == reinterpret_cast<void*>(-1)) {
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    return false;
  }
  segment_.shmaddr = image->data = static_cast<char*>(memory);
  segment_.readOnly = False;
  X11ErrorTrap trap(display);
  const bool attached = XShmAttach(display, &segment_) && !trap.sync_and_failed();
  shmctl(segment_.shmid, IPC_RMID, nullptr);
  if (!attached) {
    image->data = nullptr;
    shmdt(memory);
    segment_ = {};
    return false;
  }
  image_ = image.release();
  return true;
}

void X11ScreenCapture::detach() {
  if (image_ == nullptr) return;
  Display* display = connection_.get();
  X11ErrorTrap trap(display);
  XShmDetach(display, &segment_);
  trap.sync_and_failed();
  image_->data = nullptr;  // the segment is not XDestroyImage's to free
  XDestroyImage(image_);
  image_ = nullptr;
  shmdt(segment_.shmaddr);
  segment_ = {};
}

XImage* X11ScreenCapture::capture_shared(const XWindowAttributes& attrs) {
  if (!shm_usable_) return nullptr;
  if (image_ != nullptr && (image_->width != attrs.width || image_->height != attrs.height)) {
    detach();
  }
  if (image_ == nullptr && !attach(attrs)) return nullptr;
  arm_changes();
  Display* display = connection_.get();
  X11ErrorTrap trap(display);
  // The request waits for its reply, and a failure comes instead of it: no round trip more.
  if (!XShmGetImage(display, DefaultRootWindow(display), image_, 0, 0, AllPlanes) ||
      trap.failed()) {
    detach();
    return nullptr;
  }
  return image_;
}

// A round trip less for every capture: a change of the screen's size (a monitor added, a new
// resolution) comes as a notice about the root window, which is read here without waiting
// for anything the server has not sent yet.
XWindowAttributes X11ScreenCapture::root_attributes() {
  Display* display = connection_.get();
  const Window root = DefaultRootWindow(display);
  if (!root_) {
    XWindowAttributes attrs{};
    if (!XGetWindowAttributes(display, root, &attrs)) {
      throw InputError("cannot read the screen size");
    }
    root_ = attrs;
  }
  XEvent event;
  while (XCheckWindowEvent(display, root, StructureNotifyMask, &event)) {
    if (event.type == ConfigureNotify) {
      root_->width = event.xconfigure.width;
      root_->height = event.xconfigure.height;
    }
  }
  return *root_;
}

void X11ScreenCapture::capture_plain(ScreenPixels& out) {
  // The slow way is taken when the shared one failed, which a change of size just then can
  // cause: the size is asked for afresh.
  root_.reset();
  const XWindowAttributes attrs = root_attributes();
  arm_changes();
  Display* display = connection_.get();
  X11ErrorTrap trap(display);
  ImagePtr image(XGetImage(display, DefaultRootWindow(display), 0, 0,
                           static_cast<unsigned>(attrs.width), static_cast<unsigned>(attrs.height),
                           AllPlanes, ZPixmap));
  trap.sync_and_check("capturing the screen");
  if (!image) throw InputError("capturing the screen failed");
  to_pixels(image.get(), out);
}

bool X11ScreenCapture::update_drawn(const XWindowAttributes& attrs) {
  if (!frame_kept_ || damage_ == 0 || drawn_region_ == 0 || !shm_usable_ ||
      frame_.width != attrs.width || frame_.height != attrs.height ||
      std::chrono::steady_clock::now() - whole_captured_ >= WHOLE_CAPTURE_INTERVAL) {
    return false;
  }
  if (image_ == nullptr && !attach(attrs)) return false;
  Display* display = connection_.get();
  XEvent event;
  while (XCheckTypedEvent(display, damage_event_base_ + XDamageNotify, &event)) {
  }
  X11ErrorTrap trap(display);
  // As arm_changes, but the damage taken away is handed over: it is what was drawn since.
  armed_serial_ = NextRequest(display);
  XDamageSubtract(display, damage_, None, drawn_region_);
  int count = 0;
  XRectangle bounds{};
  XRectangle* rects = XFixesFetchRegionAndBounds(display, drawn_region_, &count, &bounds);
  if (trap.failed() || (rects == nullptr && count != 0)) {
    if (rects != nullptr) XFree(rects);
    // Damage no longer to be relied on: whole captures from now on, which say nothing of
    // what changed.
    damage_ = 0;
    changed_ = true;
    frame_kept_ = false;
    return false;
  }
  changed_ = false;
  const auto clipped = [&](const XRectangle& r) {
    return ScreenRect{std::clamp<int>(r.x, 0, attrs.width), std::clamp<int>(r.y, 0, attrs.height),
                      std::clamp<int>(r.x + r.width, 0, attrs.width),
                      std::clamp<int>(r.y + r.height, 0, attrs.height)};
  };
  std::vector<ScreenRect> drawn;
  if (static_cast<std::size_t>(count) > MAX_DRAWN_RECTS) {
    drawn.push_back(clipped(bounds));
  } else {
    for (int i = 0; i < count; ++i) drawn.push_back(clipped(rects[i]));
  }
  if (rects != nullptr) XFree(rects);
  std::erase_if(drawn, [](const ScreenRect& r) { return r.x0 >= r.x1 || r.y0 >= r.y1; });
  if (drawn.empty()) return true;  // nothing drawn: the same frame
  double area = 0;
  for (const ScreenRect& r : drawn) area += static_cast<double>(r.x1 - r.x0) * (r.y1 - r.y0);
  if (area > MAX_DRAWN_SHARE * attrs.width * attrs.height) return false;
  const std::size_t row_bytes = static_cast<std::size_t>(frame_.width) * 4;
  for (const ScreenRect& r : drawn) {
    // A part of the screen through the same segment, then into its place in the copy.
    XImage* part = XShmCreateImage(display, attrs.visual, static_cast<unsigned>(attrs.depth),
                                   ZPixmap, nullptr, &segment_, static_cast<unsigned>(r.x1 - r.x0),
                                   static_cast<unsigned>(r.y1 - r.y0));
    if (part == nullptr) return false;
    part->data = segment_.shmaddr;
    const bool got =
        XShmGetImage(display, DefaultRootWindow(display), part, r.x0, r.y0, AllPlanes) &&
        !trap.failed() && direct_layout(part);
    if (got) {
      for (int y = 0; y < part->height; ++y) {
        std::memcpy(frame_.bgra.data() + static_cast<std::size_t>(r.y0 + y) * row_bytes +
                        static_cast<std::size_t>(r.x0) * 4,
                    part->data + static_cast<std::ptrdiff_t>(y) * part->bytes_per_line,
                    static_cast<std::size_t>(part->width) * 4);
      }
    }
    part->data = nullptr;  // the segment's
    XDestroyImage(part);
    if (!got) {
      frame_kept_ = false;
      return false;
    }
  }
  previous_number_ = frame_number_;
  frame_number_ = ++frames_numbered;
  drawn_ = std::move(drawn);
  return true;
}

void X11ScreenCapture::capture_whole(const XWindowAttributes& attrs) {
  frame_kept_ = false;
  if (XImage* shared = capture_shared(attrs)) {
    to_pixels(shared, frame_);
  } else {
    capture_plain(frame_);
  }
  whole_captured_ = std::chrono::steady_clock::now();
  frame_kept_ = damage_ != 0 && drawn_region_ != 0;
  previous_number_ = 0;
  drawn_.clear();
  frame_number_ = ++frames_numbered;
}

ScreenView X11ScreenCapture::frame_view() const {
  ScreenView view = view_of(frame_);
  view.frame = frame_number_;
  view.previous_frame = previous_number_;
  view.changed = previous_number_ != 0 ? &drawn_ : nullptr;
  return view;
}

void X11ScreenCapture::capture(ScreenPixels& out) {
  std::lock_guard lock(mutex_);
  const XWindowAttributes attrs = root_attributes();
  if (!update_drawn(attrs)) capture_whole(attrs);
  out.width = frame_.width;
  out.height = frame_.height;
  out.bgra.assign(frame_.bgra.begin(), frame_.bgra.end());
}

void X11ScreenCapture::look(const std::function<void(const ScreenView&)>& look) {
  std::lock_guard lock(mutex_);
  const XWindowAttributes attrs = root_attributes();
  if (!update_drawn(attrs)) capture_whole(attrs);
  // The copy is written only by the next capture, which waits for this lock.
  look(frame_view());
}

}  // namespace quarnel
