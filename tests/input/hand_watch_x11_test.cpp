// The X11 hand watch against the real X server: a second master pair's XTEST devices stand
// for a person's keyboard and mouse, and this program's own synthesized input goes through
// the core pair's XTEST devices, as always.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/desktop_input.h"
#include "platform/hand_watch.h"
#include "second_hand.h"

namespace quarnel {
namespace {

using namespace std::chrono_literals;

class SeenHands {
 public:
  void add(const HandInput& input) {
    std::lock_guard lock(mutex_);
    seen_.push_back(input);
    changed_.notify_all();
  }
  // Everything seen once at least `count` inputs have come (or the limit has passed).
  std::vector<HandInput> at_least(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [&] { return seen_.size() >= count; });
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<HandInput> seen_;
};

std::string described(const std::vector<HandInput>& seen) {
  std::string text;
  for (const HandInput& h : seen) text += "\n  " + h.seen;
  return text;
}

constexpr int SHIFT_KEYCODE = 50;  // Shift_L on the virtual desktop's layout

// The server hands out raw events in the order it handled the input, so once the person's
// press has come, this program's earlier input would have come before it if it were reported.
TEST(HandWatchX11, ReportsAPersonsKeysClicksAndNotThisProgramsOwnInputNorMotion) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs the virtual desktop";
  e2e::SecondHand hand;
  SeenHands seen;
  const auto watch = watch_for_hands([&](const HandInput& input) { seen.add(input); });
  const auto own = make_desktop_input_layer();

  own->key_press("shift");
  own->key_chord("shift", "ctrl");
  own->click({3, 1000});
  own->double_click({4, 1000}, 0.01);
  hand.key(SHIFT_KEYCODE);
  std::vector<HandInput> got = seen.at_least(1);
  ASSERT_EQ(got.size(), 1u) << described(got);
  EXPECT_EQ(got[0].kind, HandInput::Kind::key);
  EXPECT_EQ(got[0].at, std::nullopt);
  EXPECT_NE(got[0].seen.find("key 50 on \"" + hand.keyboard_name() + "\""), std::string::npos)
      << got[0].seen;

  // Motion alone, a wheel's turn, and this program's click in between: nothing; then the
  // person's click, with the place of the person's own pointer.
  hand.move(200, 150);
  hand.move(600, 450);
  hand.click(600, 450, 4);
  hand.click(600, 450, 5);
  own->click({5, 1000});
  hand.click(640, 480);
  got = seen.at_least(2);
  ASSERT_EQ(got.size(), 2u) << described(got);
  EXPECT_EQ(got[1].kind, HandInput::Kind::button);
  EXPECT_EQ(got[1].at, (ScreenPoint{640, 480}));
  EXPECT_NE(got[1].seen.find("button 1 on \"" + hand.pointer_name() + "\""), std::string::npos)
      << got[1].seen;
}

}  // namespace
}  // namespace quarnel
