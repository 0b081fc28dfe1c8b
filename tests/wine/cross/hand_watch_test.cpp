#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/hand_watch.h"
#include "platform/keyboard_hook.h"
#include "platform/native_input.h"
#include "test_support.h"

namespace quarnel::wine_test {
namespace {

using namespace std::chrono_literals;

void ignore_key_event() noexcept {}

// Runs a program of the Linux side (through Wine's start /unix) and waits for its end.
bool run_unix(const std::wstring& command_line) {
  std::wstring line = command_line;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return false;
  }
  const DWORD code = wait_exit_code(process.hProcess, 10000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code == 0;
}

// Wine hands input that reaches the X display from another program (xdotool) to Windows
// programs as real input, and this program's SendInput as injected input: the one stands for
// the operator's hand, the other is the program's own.
TEST(HandWatch, ReportsInputFromOutsideAndNotThisProgramsInjectedInput) {
  std::unique_ptr<KeyboardHook> hook;
  ASSERT_NO_THROW(hook = install_keyboard_hook(&ignore_key_event));
  std::mutex mutex;
  std::vector<HandInput> seen;
  std::unique_ptr<HandWatch> watch;
  ASSERT_NO_THROW(watch = watch_for_hands([&](const HandInput& input) {
                    std::lock_guard lock(mutex);
                    seen.push_back(input);
                  }));
  const auto count = [&] {
    std::lock_guard lock(mutex);
    return seen.size();
  };
  TestWindow window(120, 120, 240, 120);
  ASSERT_TRUE(window.bring_to_front());

  // The hooks see input in the order it came: had the program's own F2 and click been
  // reported, they would come first.
  auto input = make_native_input();
  input->key_press(Key::f2);
  input->click({200, 160});
  ASSERT_TRUE(run_unix(L"start.exe /wait /unix /usr/bin/xdotool key shift"));
  ASSERT_TRUE(pump_until([&] { return count() >= 1; }, 3000ms));
  ASSERT_TRUE(run_unix(L"start.exe /wait /unix /usr/bin/xdotool mousemove 210 170 click 1"));
  ASSERT_TRUE(pump_until([&] { return count() >= 2; }, 3000ms));
  std::lock_guard lock(mutex);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].kind, HandInput::Kind::key) << seen[0].seen;
  EXPECT_EQ(seen[0].seen.find("vk 113 "), std::string::npos) << "the program's own F2";
  EXPECT_EQ(seen[1].kind, HandInput::Kind::button) << seen[1].seen;
  ASSERT_TRUE(seen[1].at.has_value());
  EXPECT_EQ(seen[1].at->x, 210);
  EXPECT_EQ(seen[1].at->y, 170);
}

}  // namespace
}  // namespace quarnel::wine_test
