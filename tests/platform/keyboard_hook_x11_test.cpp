// gtest first: Xlib's macros (None, Bool...) would break its headers.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/keyboard_hook.h"

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::atomic<int> callbacks{0};
void count_callback() noexcept { callbacks.fetch_add(1); }

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Another client of the X server: it types and clicks through XTEST, as an outside tool or
// the program's own input layer does, and owns a window that should get the keys.
class OtherClient {
 public:
  OtherClient() : display_(XOpenDisplay(nullptr)) {}
  ~OtherClient() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }

  void key(KeySym sym) {
    const KeyCode code = XKeysymToKeycode(display_, sym);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XSync(display_, False);
  }
  void click_in_place() {
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
  }
  void move_pointer(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XSync(display_, False);
  }

  // A small window of this client with the keyboard focus.
  void focus_own_window() {
    window_ =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), 10, 10, 80, 60, 0, 0, 0xffffff);
    XSelectInput(display_, window_, KeyPressMask | FocusChangeMask | ExposureMask);
    XMapRaised(display_, window_);
    XSync(display_, False);
    // Focus can be given only to a window on screen; the window manager maps it a moment later.
    wait_until(
        [&] {
          XWindowAttributes attributes;
          return XGetWindowAttributes(display_, window_, &attributes) &&
                 attributes.map_state == IsViewable;
        },
        5s);
    wait_until(
        [&] {
          XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
          XSync(display_, False);
          Window focus = 0;
          int revert = 0;
          XGetInputFocus(display_, &focus, &revert);
          return focus == window_;
        },
        5s);
  }
  // Key presses that reached the window so far.
  int key_presses_received() {
    XSync(display_, False);
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == KeyPress) ++received_;
    }
    return received_;
  }

 private:
  Display* display_;
  Window window_ = 0;
  int received_ = 0;
};

class X11KeyboardHook : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs the virtual desktop";
    ASSERT_TRUE(other_.ok());
    callbacks = 0;
  }
  OtherClient other_;
};

TEST_F(X11KeyboardHook, ReportsSynthesizedKeysDownAndUpAndLetsThemThrough) {
  auto hook = install_keyboard_hook(&count_callback);
  other_.focus_own_window();
  const int received_before = other_.key_presses_received();
  EXPECT_EQ(hook->key_events(), 0u);

  const auto sent = Clock::now();
  other_.key(XK_Shift_L);
  ASSERT_TRUE(wait_until([&] { return hook->key_events() == 2; }, 2s)) << hook->key_events();
  EXPECT_EQ(callbacks.load(), 2);
  EXPECT_GE(hook->last_report(), sent);
  EXPECT_LE(hook->last_report(), Clock::now());
  EXPECT_EQ(hook->reinstalls(), 0u);
  // The key still reached the window that has the focus.
  EXPECT_TRUE(wait_until([&] { return other_.key_presses_received() == received_before + 1; }, 2s));

  other_.key(XK_a);
  EXPECT_TRUE(wait_until([&] { return hook->key_events() == 4; }, 2s)) << hook->key_events();
}

TEST_F(X11KeyboardHook, PointerMovesAndClicksAreNotKeyEvents) {
  auto hook = install_keyboard_hook(&count_callback);
  other_.move_pointer(300, 300);
  other_.click_in_place();
  other_.move_pointer(310, 305);
  // A key afterwards: once it is reported, anything the pointer did would have been too.
  other_.key(XK_Shift_L);
  ASSERT_TRUE(wait_until([&] { return hook->key_events() >= 2; }, 2s));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(hook->key_events(), 2u);
  EXPECT_EQ(callbacks.load(), 2);
}

TEST_F(X11KeyboardHook, RemovedHookReportsNothingMore) {
  const auto started = Clock::now();
  {
    auto hook = install_keyboard_hook(&count_callback);
    other_.key(XK_Shift_L);
    ASSERT_TRUE(wait_until([&] { return callbacks.load() == 2; }, 2s));
  }
  EXPECT_LT(Clock::now() - started, 3s);
  other_.key(XK_Shift_L);
  auto witness = install_keyboard_hook(+[]() noexcept {});
  other_.key(XK_Shift_L);
  ASSERT_TRUE(wait_until([&] { return witness->key_events() == 2; }, 2s));
  EXPECT_EQ(callbacks.load(), 2);
}

TEST_F(X11KeyboardHook, NoServerIsAnInstallError) {
  const std::string display = std::getenv("DISPLAY");
  ::setenv("DISPLAY", ":97531", 1);
  EXPECT_THROW(install_keyboard_hook(&count_callback), KeyboardHookError);
  ::setenv("DISPLAY", display.c_str(), 1);
  EXPECT_THROW(install_keyboard_hook(nullptr), KeyboardHookError);
}

}  // namespace
}  // namespace quarnel
