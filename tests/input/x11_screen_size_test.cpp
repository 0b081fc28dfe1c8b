// A change of the screen's size reaches the captures. It changes the size of the whole desktop,
// so it runs on a virtual desktop of its own (see CMakeLists.txt), never beside other tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "platform/native_input.h"

#include <X11/Xlib.h>

namespace quarnel {
namespace {

std::pair<int, int> root_size() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return {0, 0};
  XWindowAttributes attrs{};
  XGetWindowAttributes(display, DefaultRootWindow(display), &attrs);
  XCloseDisplay(display);
  return {attrs.width, attrs.height};
}

// The virtual server has one output of the largest size; xrandr changes the screen and then
// reports that the output no longer fits it, which is no matter here.
void resize(int width, int height) {
  const std::string command =
      "xrandr --fb " + std::to_string(width) + "x" + std::to_string(height) + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  (void)status;
}

// A capture keeps the screen's size without asking the server each time: when the size changes
// (a monitor, a resolution), the next capture already has the new one.
TEST(X11ScreenSize, CapturesFollowAChangeOfTheScreensSize) {
  const std::unique_ptr<NativeInput> native = make_native_input();
  const ScreenPixels before = native->capture_screen();
  ASSERT_EQ(root_size(), std::pair(before.width, before.height));
  resize(before.width - 320, before.height - 180);
  ASSERT_EQ(root_size(), std::pair(before.width - 320, before.height - 180));
  const ScreenPixels smaller = native->capture_screen();
  EXPECT_EQ(smaller.width, before.width - 320);
  EXPECT_EQ(smaller.height, before.height - 180);
  EXPECT_EQ(smaller.bgra.size(), static_cast<std::size_t>(smaller.width) * smaller.height * 4);
  native->look_at_screen([&](const ScreenView& view) {
    EXPECT_EQ(view.width, before.width - 320);
    EXPECT_EQ(view.height, before.height - 180);
  });
  resize(before.width, before.height);
  ASSERT_EQ(root_size(), std::pair(before.width, before.height));
  native->look_at_screen([&](const ScreenView& view) {
    EXPECT_EQ(view.width, before.width);
    EXPECT_EQ(view.height, before.height);
  });
}

}  // namespace
}  // namespace quarnel
