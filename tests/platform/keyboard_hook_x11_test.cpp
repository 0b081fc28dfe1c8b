// gtest first: Xlib's macros (None, Bool...) would break its headers.
#include <gtest/gtest.h>
// clang-format off
#include <X11/keysym.h>
// clang-format on

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/keyboard_hook.h"
#include "x_other_client.h"

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Sends synthesized input from a second X client and checks what an installed hook makes of it.
// Events arrive asynchronously, so the tests poll with a limit before comparing the hook's own
// count with this shared counter, which goes up once per callback. A hook lives as long as the
// handle that install_keyboard_hook returns, so scope decides when it is removed.
std::atomic<int> callbacks{0};
void count_callback() noexcept { callbacks.fetch_add(1); }

using testing::OtherClient;
using testing::wait_until;

class X11KeyboardHook : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here also keeps the test body from running; other_ is already constructed by now
    // and holds no connection.
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs the virtual desktop";
    ASSERT_TRUE(other_.ok());
    // The counter outlives each fixture, so counts from an earlier test would carry over.
    callbacks = 0;
  }
  OtherClient other_;
};

TEST_F(X11KeyboardHook, ReportsSynthesizedKeysDownAndUpAndLetsThemThrough) {
  auto hook = install_keyboard_hook(&count_callback);
  ASSERT_TRUE(other_.focus_own_window());
  const int received_before = other_.key_presses_received();
  EXPECT_EQ(hook->key_events(), 0u);

  const auto sent = Clock::now();
  other_.key(XK_Shift_L);
  // One key() call sends a press and a release, hence 2 here and 4 after the second key.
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
  // Waiting for at least 2 lets an overshoot through to the exact check, and the pause gives stray
  // events time to arrive.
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
  // The closing brace has destroyed the hook, so this also bounds how long its removal may take.
  EXPECT_LT(Clock::now() - started, 3s);
  other_.key(XK_Shift_L);
  // The witness has its own callback. Once it has counted its key's two events, a first hook still
  // listening would have had its chance to raise callbacks above 2.
  auto witness = install_keyboard_hook(+[]() noexcept {});
  other_.key(XK_Shift_L);
  ASSERT_TRUE(wait_until([&] { return witness->key_events() == 2; }, 2s));
  EXPECT_EQ(callbacks.load(), 2);
}

TEST_F(X11KeyboardHook, NoServerIsAnInstallError) {
  // Copied, because setenv may invalidate the pointer getenv returned.
  const std::string display = std::getenv("DISPLAY");
  ::setenv("DISPLAY", ":97531", 1);
  EXPECT_THROW(install_keyboard_hook(&count_callback), KeyboardHookError);
  ::setenv("DISPLAY", display.c_str(), 1);
  // The display is restored first, so this error can come only from the null callback.
  EXPECT_THROW(install_keyboard_hook(nullptr), KeyboardHookError);
}

}  // namespace
}  // namespace quarnel
