/*
 * Drives prevent_sleep with a fake clock, desktop and sleeper, and checks when it presses the wake
 * key, which key, and how it ends. Loop owns the fakes and the settings and passes pointers to
 * them in a SleepPreventionEnv. The code under test runs on the calling thread, so a test acts on
 * it from the sleeper's on_wait callback; the stop flag has to be set there or beforehand, unless
 * an error ends the loop.
 */
#include "services/sleep_prevention.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_desktop.h"

namespace quarnel {
namespace {

using testing::FakeDesktop;
using testing::FakeSleeper;
using testing::FakeTime;

SettingsGroup etc_group(Value prevent, Value key, Value delay) {
  return {{"prevent_sleep", std::move(prevent)},
          {"wake_key", std::move(key)},
          {"wake_delay", std::move(delay)}};
}

// The loop on the test's own thread, with fake time: passes are instant.
struct Loop {
  // Members are built in this order: sleeper and desktop take time and idle, so those two come
  // first.
  FakeTime time;
  std::atomic<double> idle{FakeTime::START};
  std::atomic<bool> stop{false};
  FakeSleeper sleeper{time};
  FakeDesktop desktop{time, idle};
  LiveGroup settings{etc_group(true, "shift", 590)};
  bool key_presses_reported = true;

  // The pointers lead into this Loop, so it has to outlive the call of prevent_sleep.
  // key_presses_reported is copied, so it must be set before env() is called.
  SleepPreventionEnv env() {
    SleepPreventionEnv e;
    e.input = &desktop;
    e.sleeper = &sleeper;
    e.wall_clock = [this] { return time.now.load(); };
    e.idle_clock = &idle;
    e.settings = &settings;
    e.stop = &stop;
    e.key_presses_reported = key_presses_reported;
    return e;
  }

  void set(const std::string& key, Value value) {
    SettingsGroup group = *settings.get();
    set_value(group, key, std::move(value));
    settings.replace(std::move(group));
  }

  // Runs passes until `seconds` of steady time have gone by; at_each_wait runs inside every
  // wait, before the pass reads the pointer.
  void run_for(double seconds, const std::function<void()>& at_each_wait = {}) {
    sleeper.on_wait = [&, seconds](int) {
      if (at_each_wait) at_each_wait();
      // Steady time is a sum of fractions that may end a hair below the target; the tolerance
      // keeps that from costing another pass.
      if (time.steady.load() >= seconds - 1e-9) stop = true;
    };
    prevent_sleep(env());
  }

  std::vector<double> press_times() const {
    std::vector<double> out;
    for (const auto& p : desktop.presses()) out.push_back(p.at);
    return out;
  }
};

// Something the operator or the system does once, at a steady time.
enum class Event { none, key, pointer_move, click_in_place, clock_back_100, clock_forward_1000 };

// Times are steady seconds since the loop began. A window is at most one pass wide, 0.1 s, because
// a press can only happen in a pass: a delay of 2.5 gives 2.5 to 2.6.
struct TimingCase {
  const char* name;
  Value wake_delay;
  Event event;
  double event_at;
  bool hook;  // a keyboard hook reports the wake key
  double first_from, first_to;
  double every_from, every_to;  // between later presses
};

class WakeTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(WakeTiming, FirstPressAndRepeats) {
  const TimingCase& c = GetParam();
  Loop loop;
  loop.set("wake_delay", c.wake_delay);
  // The loop and the fake desktop have to agree on whether a hook reports the presses; one without
  // the other is a mix that no row describes.
  loop.key_presses_reported = c.hook;
  loop.desktop.hook_reports = c.hook;
  bool done = false;
  // Long enough for the first press and three more at their latest, plus a second: 590.1 + 3 *
  // 590.1 + 1 = 2361.4 s for the idle row. The event fires in the first wait at or after event_at,
  // and done keeps it to once.
  loop.run_for(c.first_to + 3 * std::max(c.every_to, 0.1) + 1, [&] {
    if (done || loop.time.steady.load() < c.event_at - 1e-9) return;
    done = true;
    switch (c.event) {
      case Event::none:
        break;
      case Event::key:
        loop.desktop.operator_key();
        break;
      case Event::pointer_move:
        loop.desktop.pointer_x += 5;
        break;
      case Event::click_in_place:
        // Button down and up where the pointer already is: no key event, no move.
        loop.desktop.pointer_x.store(loop.desktop.pointer_x.load());
        break;
      case Event::clock_back_100:
        // Only the wall clock jumps; steady time runs on. At 300 s the idle time falls from 300 to
        // 200, so 390 s are still to go and the press comes at 690.
        loop.time.now = loop.time.now - 100;
        break;
      case Event::clock_forward_1000:
        loop.time.now = loop.time.now + 1000;
        break;
    }
  });
  const auto presses = loop.press_times();
  ASSERT_GE(presses.size(), 3u) << c.name;
  EXPECT_GE(presses[0], c.first_from - 1e-6) << c.name;
  EXPECT_LE(presses[0], c.first_to + 1e-6) << c.name;
  for (std::size_t i = 1; i < presses.size(); ++i) {
    const double gap = presses[i] - presses[i - 1];
    EXPECT_GE(gap, c.every_from - 1e-6) << c.name << " press " << i;
    EXPECT_LE(gap, c.every_to + 1e-6) << c.name << " press " << i;
  }
  for (const auto& p : loop.desktop.presses()) EXPECT_EQ(p.key, "shift");
}

INSTANTIATE_TEST_SUITE_P(
    IdleClock, WakeTiming,
    ::testing::Values(
        TimingCase{"idle", 590, Event::none, 0, true, 590.0, 590.1, 590.0, 590.1},
        TimingCase{"decimal_delay", 2.5, Event::none, 0, true, 2.5, 2.6, 2.5, 2.6},
        TimingCase{"key_restarts", 590, Event::key, 300, true, 890.0, 890.1, 590.0, 590.1},
        TimingCase{"move_restarts", 590, Event::pointer_move, 300, true, 890.0, 890.1, 590.0,
                   590.1},
        TimingCase{"click_in_place", 590, Event::click_in_place, 300, true, 590.0, 590.1, 590.0,
                   590.1},
        // The wall clock set back: the next press comes that much later.
        TimingCase{"clock_back", 590, Event::clock_back_100, 300, true, 690.0, 690.1, 590.0, 590.1},
        // Set forward by more than wake_delay: the very pass that sees it presses.
        TimingCase{"clock_forward", 590, Event::clock_forward_1000, 300, true, 300.0, 300.1, 590.0,
                   590.1},
        TimingCase{"zero_delay", 0, Event::none, 0, true, 0.1, 0.1, 0.1, 0.1},
        TimingCase{"negative_delay", -5.0, Event::none, 0, true, 0.1, 0.1, 0.1, 0.1},
        // Without a hook the loop restarts the count after its own press.
        TimingCase{"no_hook", 590, Event::none, 0, false, 590.0, 590.1, 590.0, 590.1},
        TimingCase{"no_hook_move", 590, Event::pointer_move, 300, false, 890.0, 890.1, 590.0,
                   590.1}),
    [](const auto& info) { return std::string(info.param.name); });

// The delay drops from 590 to 10 at 5 s, but the count still runs from the start, so the first
// press is due at 10 s, not 15. The next two follow near 20 and 30, and the run ends at 35, before
// a fourth.
TEST(PreventSleep, ReadsTheSettingsOnEveryPass) {
  Loop loop;
  bool changed = false;
  loop.run_for(35, [&] {
    if (!changed && loop.time.steady.load() >= 5 - 1e-9) {
      changed = true;
      loop.set("wake_delay", 10);
    }
    if (loop.desktop.presses().size() == 1) loop.set("wake_key", "f13");
  });
  const auto presses = loop.desktop.presses();
  ASSERT_EQ(presses.size(), 3u);
  EXPECT_GE(presses[0].at, 10.0 - 1e-6);
  EXPECT_LE(presses[0].at, 10.1 + 1e-6);
  EXPECT_EQ(presses[0].key, "shift");
  EXPECT_EQ(presses[1].key, "f13");
  EXPECT_EQ(presses[2].key, "f13");
}

TEST(PreventSleep, StopFlagSetBeforeTheFirstPassEndsAtOnce) {
  Loop loop;
  loop.stop = true;
  prevent_sleep(loop.env());
  EXPECT_EQ(loop.sleeper.waits(), 0);
  EXPECT_TRUE(loop.desktop.presses().empty());
}

TEST(PreventSleep, PassUnderWayWhenStoppedIsCompletedWithItsPress) {
  Loop loop;
  loop.set("wake_delay", 1.95);
  loop.sleeper.on_wait = [&](int) {
    if (loop.time.steady.load() >= 2 - 1e-9) loop.stop = true;  // during the due pass's wait
  };
  prevent_sleep(loop.env());
  EXPECT_EQ(loop.desktop.presses().size(), 1u);
  EXPECT_EQ(loop.sleeper.waits(), 20);
}

struct FailureCase {
  const char* name;
  std::function<void(Loop&)> arrange;
  std::function<void(Loop&, int wait_number)> during;
};

class LoopFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(LoopFailure, EndsTheLoopWithAnError) {
  const FailureCase& c = GetParam();
  Loop loop;
  // A press falls due after about ten waits, so an error that shows only at the press comes well
  // before the limit. Set ahead of arrange, which may overwrite it.
  loop.set("wake_delay", 1);
  if (c.arrange) c.arrange(loop);
  // The limit only keeps a loop that never fails from running for ever.
  loop.sleeper.on_wait = [&](int n) {
    if (c.during) c.during(loop, n);
    // A loop stopped here returns normally, so the expected throw is missing and the case fails.
    if (n > 1000) loop.stop = true;
  };
  EXPECT_ANY_THROW(prevent_sleep(loop.env())) << c.name;
  EXPECT_LT(loop.sleeper.waits(), 1000) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    PreventSleep, LoopFailure,
    ::testing::Values(
        FailureCase{"pointer_at_start", [](Loop& l) { l.desktop.pointer_fails = true; }, {}},
        FailureCase{"pointer_later",
                    {},
                    [](Loop& l, int n) {
                      // By the fifth wait the loop is well under way, so this failure comes in
                      // mid-run, not at the start.
                      if (n == 5) l.desktop.pointer_fails = true;
                    }},
        FailureCase{"delay_is_text", [](Loop& l) { l.set("wake_delay", "590"); }, {}},
        FailureCase{"delay_is_bool", [](Loop& l) { l.set("wake_delay", true); }, {}},
        FailureCase{"delay_missing",
                    [](Loop& l) {
                      l.settings.replace({{"prevent_sleep", true}});
                    },
                    {}},
        FailureCase{"key_is_number", [](Loop& l) { l.set("wake_key", 5); }, {}},
        FailureCase{"unknown_key", [](Loop& l) { l.set("wake_key", "nosuchkey"); }, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarnel
