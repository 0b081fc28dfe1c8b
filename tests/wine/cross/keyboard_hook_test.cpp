#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "platform/keyboard_hook.h"
#include "platform/native_input.h"
#include "test_support.h"

namespace quarnel::wine_test {
namespace {

using namespace std::chrono_literals;

std::atomic<int> callbacks{0};
void count_key_event() noexcept { callbacks.fetch_add(1); }

// The wake key that sleep prevention presses is synthesized; the hook must see such keys, and
// the keys must still reach the focused window.
TEST(KeyboardHook, SeesKeysSentBySendInputAndLetsThemThrough) {
  std::unique_ptr<KeyboardHook> hook;
  ASSERT_NO_THROW(hook = install_keyboard_hook(&count_key_event));
  int window_keys = 0;
  TestWindow window(120, 120, 200, 100, [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT&) {
    if (msg == WM_KEYDOWN || msg == WM_KEYUP) ++window_keys;
    return false;
  });
  ASSERT_TRUE(window.bring_to_front());
  const auto before = hook->key_events();
  const int callbacks_before = callbacks.load();
  auto input = make_native_input();
  input->key_press(Key::shift);
  input->key_press(Key::f2);
  EXPECT_TRUE(
      pump_until([&] { return hook->key_events() >= before + 4 && window_keys >= 4; }, 3000ms))
      << "hook saw " << hook->key_events() - before << ", window " << window_keys;
  EXPECT_EQ(callbacks.load() - callbacks_before, static_cast<int>(hook->key_events() - before));
  EXPECT_GT(hook->last_report().time_since_epoch().count(), 0);
}

}  // namespace
}  // namespace quarnel::wine_test
