// The capture hears of drawing on the screen: a wait for a change ends when some window is
// drawn in after the last capture began, and only at its deadline when nothing is. On the
// screen-size test's virtual desktop of its own: nothing else draws there.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/native_input.h"

#include <X11/Xlib.h>

namespace quarnel {
namespace {

using Clock = std::chrono::steady_clock;

// A window of another client, drawn in on request.
class Painter {
 public:
  Painter() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
    const int screen = DefaultScreen(display_);
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    attrs.background_pixel = BlackPixel(display_, screen);
    window_ =
        XCreateWindow(display_, DefaultRootWindow(display_), 40, 30, 200, 100, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attrs);
    XMapRaised(display_, window_);
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    XSync(display_, False);
  }
  ~Painter() {
    if (display_ == nullptr) return;
    XFreeGC(display_, gc_);
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }

  void fill(unsigned long pixel) {
    XSetForeground(display_, gc_, pixel);
    XFillRectangle(display_, window_, gc_, 10, 10, 20, 20);
    XSync(display_, False);
  }

 private:
  Display* display_;
  Window window_ = 0;
  GC gc_ = nullptr;
};

std::uint32_t pixel_at(const ScreenView& view, int x, int y) {
  const std::uint8_t* p = view.bgra + (static_cast<std::size_t>(y) * view.width + x) * 4;
  return p[0] | (p[1] << 8) | (p[2] << 16);
}

double waited_seconds(NativeInput& native, double limit) {
  const auto start = Clock::now();
  native.wait_screen_change(
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit)));
  return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(X11ScreenChange, AWaitEndsAtTheFirstDrawingAfterACaptureAndNotBefore) {
  const std::unique_ptr<NativeInput> native = make_native_input();
  ASSERT_TRUE(native->tells_screen_changes());
  Painter painter;
  ASSERT_TRUE(painter.ok());
  painter.fill(0xFF0000);
  native->look_at_screen(
      [](const ScreenView& view) { EXPECT_EQ(pixel_at(view, 60, 50), 0xFF0000u); });

  // Nothing drawn since the capture: the wait lasts to its deadline.
  EXPECT_GE(waited_seconds(*native, 0.3), 0.3);

  // Drawn after the capture (before the wait or during it): the wait ends at once, far before
  // its deadline, and the next capture shows the drawing.
  painter.fill(0x00FF00);
  EXPECT_LT(waited_seconds(*native, 30), 10);
  native->look_at_screen(
      [](const ScreenView& view) { EXPECT_EQ(pixel_at(view, 60, 50), 0x00FF00u); });
  EXPECT_GE(waited_seconds(*native, 0.2), 0.2);

  // Drawing before a capture is in it and is no change after it.
  painter.fill(0x0000FF);
  native->look_at_screen([](const ScreenView&) {});
  EXPECT_GE(waited_seconds(*native, 0.2), 0.2);
}

// The capture keeps the screen and brings up to date only what was drawn on: a look with
// nothing drawn since is the same frame, one after a drawing a new frame that says where it
// differs from the one before, and holds the drawing.
TEST(X11ScreenChange, ALookNumbersItsFramesAndSaysWhereEachDiffersFromTheLast) {
  const std::unique_ptr<NativeInput> native = make_native_input();
  ASSERT_TRUE(native->tells_screen_changes());
  Painter painter;
  ASSERT_TRUE(painter.ok());
  painter.fill(0xFF0000);
  ScreenView seen;
  std::vector<ScreenRect> changed;
  const auto look = [&] {
    native->look_at_screen([&](const ScreenView& view) {
      seen = view;
      changed = view.changed != nullptr ? *view.changed : std::vector<ScreenRect>{};
    });
  };
  look();
  look();
  const std::uint64_t still = seen.frame;
  ASSERT_NE(still, 0u);
  look();
  EXPECT_EQ(seen.frame, still);

  painter.fill(0x00FF00);
  native->look_at_screen([](const ScreenView& view) {
    EXPECT_EQ(pixel_at(view, 60, 50), 0x00FF00u);
    EXPECT_EQ(pixel_at(view, 45, 35), 0x000000u);  // the window's background, as before
  });
  // That look's frame came from the one before; the drawing lies within what it names.
  look();
  EXPECT_NE(seen.frame, still);
  painter.fill(0x0000FF);
  const std::uint64_t before = seen.frame;
  look();
  EXPECT_EQ(seen.previous_frame, before);
  ASSERT_NE(seen.changed, nullptr);
  bool covered = false;
  for (const ScreenRect& r : changed) {
    covered = covered || (r.x0 <= 50 && r.y0 <= 40 && r.x1 >= 70 && r.y1 >= 60);
  }
  EXPECT_TRUE(covered);
  EXPECT_EQ(pixel_at(seen, 60, 50), 0x0000FFu);
}

TEST(X11ScreenChange, AChangeOfTheScreensSizeEndsAWait) {
  const std::unique_ptr<NativeInput> native = make_native_input();
  const ScreenPixels before = native->capture_screen();
  EXPECT_GE(waited_seconds(*native, 0.2), 0.2);
  const std::string smaller = "xrandr --fb " + std::to_string(before.width - 64) + "x" +
                              std::to_string(before.height - 32) + " >/dev/null 2>&1";
  const std::string back = "xrandr --fb " + std::to_string(before.width) + "x" +
                           std::to_string(before.height) + " >/dev/null 2>&1";
  ASSERT_NE(std::system(smaller.c_str()), -1);
  EXPECT_LT(waited_seconds(*native, 30), 10);
  // The next look is of the new size, with nothing said of the frame before.
  native->look_at_screen([&](const ScreenView& view) {
    EXPECT_EQ(view.width, before.width - 64);
    EXPECT_EQ(view.previous_frame, 0u);
  });
  ASSERT_NE(std::system(back.c_str()), -1);
  const ScreenPixels after = native->capture_screen();
  EXPECT_EQ(after.width, before.width);
}

}  // namespace
}  // namespace quarnel
