// The real program on the virtual desktop with sleep prevention on, watched by another X
// client: a window of the test that has the keyboard focus and notes when each key arrives.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app_folder.h"
#include "child_process.h"
#include "x_desktop.h"
// clang-format off
#include "platform/x_other_client.h"
#include <X11/keysym.h>
// clang-format on

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using Arrival = testing::OtherClient::Arrival;

const std::string kTitle = "작업표준, LOT 스캔 복사";

// Times are the server's time stamps of the key events, in milliseconds, so that this test's
// own delays in reading them do not count. A wake key can never come early: the program's
// idle clock is reset when its hook sees a key, which is after the server made the event. It
// may come late by a scheduling hiccup on a busy machine; the exact rule is the
// injected-clock tests' business.
constexpr double EARLY_MARGIN = 0.001;  // the stamps' resolution
constexpr double LATE_MARGIN = 0.5;

double seconds_between(Time earlier, Time later) {
  return static_cast<double>(static_cast<long>(later - earlier)) / 1000.0;
}

std::vector<Time> wake_keys_after(const std::vector<Arrival>& arrivals, Time after) {
  std::vector<Time> out;
  for (const auto& a : arrivals) {
    if (a.key == XK_Shift_L && static_cast<long>(a.server_ms - after) > 0) {
      out.push_back(a.server_ms);
    }
  }
  return out;
}

class SleepPreventionE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs the virtual desktop";
    screen_ = std::make_unique<e2e::XDesktop>();
    folder_ = e2e::make_app_folder(::testing::UnitTest::GetInstance()->current_test_info()->name(),
                                   QUARNEL_BINARY);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  void start(bool prevent_sleep, double wake_delay) {
    std::ofstream(folder_ / "etc_settings.json", std::ios::binary)
        << "{\r\n\"prevent_sleep\": " << (prevent_sleep ? "true" : "false")
        << ",\r\n\"wake_key\": \"shift\",\r\n\"wake_delay\": " << wake_delay << "\r\n}";
    tool_.emplace(folder_ / "quarnel");
    ASSERT_TRUE(screen_->wait_for_window(kTitle, tool_->pid(), 20s)) << "no main window";
    ASSERT_TRUE(observer_.ok());
    ASSERT_TRUE(observer_.focus_own_window());
    observer_.pointer_into_own_window();
  }

  // An outside tool types a key into the observer's window; returns the key's time stamp.
  Time outside_key() {
    const std::size_t before = observer_.watch_keys(0ms).size();
    screen_->press_keys("x");
    for (auto limit : {0ms, 1000ms}) {
      const auto& seen = observer_.watch_keys(limit);
      for (std::size_t i = before; i < seen.size(); ++i) {
        if (seen[i].key == XK_x) return seen[i].server_ms;
      }
    }
    ADD_FAILURE() << "the typed key never reached the observer";
    return 0;
  }

  std::filesystem::path folder_;
  std::unique_ptr<e2e::XDesktop> screen_;
  std::optional<e2e::ChildProcess> tool_;
  testing::OtherClient observer_;
};

TEST_F(SleepPreventionE2E, WakeKeyAfterTheIdleTimeThenAgainAndATypedKeyRestartsTheCount) {
  start(true, 2);
  // However long start-up took, a typed key restarts the count.
  const Time typed = outside_key();
  auto wakes = wake_keys_after(observer_.watch_keys(2600ms + 2s + 2s), typed);
  ASSERT_GE(wakes.size(), 3u);
  std::printf("wake keys after the typed key: %.3f s, then", seconds_between(typed, wakes[0]));
  for (std::size_t i = 1; i < wakes.size(); ++i) {
    std::printf(" %.3f s", seconds_between(wakes[i - 1], wakes[i]));
  }
  std::printf("\n");
  EXPECT_GE(seconds_between(typed, wakes[0]), 2.0 - EARLY_MARGIN);
  EXPECT_LE(seconds_between(typed, wakes[0]), 2.1 + LATE_MARGIN);
  for (std::size_t i = 1; i < wakes.size(); ++i) {
    EXPECT_GE(seconds_between(wakes[i - 1], wakes[i]), 2.0 - EARLY_MARGIN) << "wake key " << i;
    EXPECT_LE(seconds_between(wakes[i - 1], wakes[i]), 2.1 + LATE_MARGIN) << "wake key " << i;
  }

  // A key typed a second after a wake key: the next one comes two seconds after the typed key.
  observer_.watch_keys(1000ms);
  const Time again = outside_key();
  wakes = wake_keys_after(observer_.watch_keys(2600ms), again);
  ASSERT_GE(wakes.size(), 1u);
  EXPECT_GE(seconds_between(again, wakes[0]), 2.0 - EARLY_MARGIN);
  EXPECT_LE(seconds_between(again, wakes[0]), 2.1 + LATE_MARGIN);
}

TEST_F(SleepPreventionE2E, ClickWithoutMovingRestartsNothing) {
  start(true, 2);
  const Time typed = outside_key();
  observer_.watch_keys(1000ms);
  screen_->click_in_place(20ms);
  const auto wakes = wake_keys_after(observer_.watch_keys(2600ms), typed);
  ASSERT_GE(wakes.size(), 1u);
  EXPECT_GE(seconds_between(typed, wakes[0]), 2.0 - EARLY_MARGIN);
  EXPECT_LE(seconds_between(typed, wakes[0]), 2.1 + LATE_MARGIN);
}

TEST_F(SleepPreventionE2E, SwitchedOffPressesNothing) {
  start(false, 0.5);
  const Time typed = outside_key();
  EXPECT_TRUE(wake_keys_after(observer_.watch_keys(2500ms), typed).empty());
}

}  // namespace
}  // namespace quarnel
