#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "fake_desktop.h"
#include "services/sleep_prevention.h"

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using testing::FakeDesktop;
using testing::FakeSleeper;
using testing::FakeTime;

// Counts the loops inside a wait at any one moment, and the waits a loop begins after it was
// told to stop (it may finish the pass it is in, never begin a second one).
class WatchingSleeper : public Sleeper {
 public:
  WatchingSleeper(FakeTime& time, std::atomic<bool>& stop) : inner_(time, 200us), stop_(stop) {}

  void sleep_for(double seconds) override {
    thread_local int waits_after_stop = 0;
    thread_local bool stop_seen = false;
    if (stop_.load()) {
      if (stop_seen) ++waits_after_stop;
      stop_seen = true;
      if (waits_after_stop > 0) late_waits_.fetch_add(1);
    } else {
      stop_seen = false;
      waits_after_stop = 0;
    }
    const int inside = inside_.fetch_add(1) + 1;
    int seen = most_inside_.load();
    while (inside > seen && !most_inside_.compare_exchange_weak(seen, inside)) {
    }
    inner_.sleep_for(seconds);
    inside_.fetch_sub(1);
    waits_.fetch_add(1);
  }

  int inside() const { return inside_.load(); }
  int most_inside() const { return most_inside_.load(); }
  int late_waits() const { return late_waits_.load(); }
  int waits() const { return waits_.load(); }

 private:
  FakeSleeper inner_;
  std::atomic<bool>& stop_;
  std::atomic<int> inside_{0};
  std::atomic<int> most_inside_{0};
  std::atomic<int> late_waits_{0};
  std::atomic<int> waits_{0};
};

struct Owner {
  FakeTime time;
  std::atomic<double> idle{FakeTime::START};
  std::atomic<bool> stop{false};
  WatchingSleeper sleeper{time, stop};
  FakeDesktop desktop{time, idle};
  LiveGroup settings{{{"prevent_sleep", true}, {"wake_key", "shift"}, {"wake_delay", 590}}};
  SleepPreventionThread thread{env()};

  SleepPreventionEnv env() {
    SleepPreventionEnv e;
    e.input = &desktop;
    e.sleeper = &sleeper;
    e.wall_clock = [this] { return time.now.load(); };
    e.idle_clock = &idle;
    e.settings = &settings;
    e.stop = &stop;
    return e;
  }

  void set(const std::string& key, Value value) {
    SettingsGroup group = *settings.get();
    set_value(group, key, std::move(value));
    settings.replace(std::move(group));
  }

  bool wait_until(const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
};

std::set<std::string> thread_names() {
  std::set<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names.insert(name);
  }
  return names;
}

struct SwitchCase {
  const char* name;
  Value prevent_sleep;
  bool runs;
};

class RestartSwitch : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(RestartSwitch, StartsALoopOnlyWhenSwitchedOn) {
  const SwitchCase& c = GetParam();
  Owner owner;
  owner.set("prevent_sleep", c.prevent_sleep);
  owner.thread.restart();
  EXPECT_EQ(owner.thread.running(), c.runs) << c.name;
  if (c.runs) {
    EXPECT_TRUE(owner.wait_until([&] { return owner.sleeper.waits() > 3; })) << c.name;
  } else {
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(owner.sleeper.waits(), 0) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(SleepPreventionThread, RestartSwitch,
                         ::testing::Values(SwitchCase{"true", true, true},
                                           SwitchCase{"false", false, false},
                                           SwitchCase{"one", 1, true}, SwitchCase{"zero", 0, false},
                                           SwitchCase{"text", "yes", true},
                                           SwitchCase{"empty_text", "", false},
                                           SwitchCase{"null", nullptr, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SleepPreventionThread, RunsUnderItsNameAndLeavesTheFlagAloneWhenOff) {
  Owner owner;
  owner.thread.restart();
  ASSERT_TRUE(owner.thread.running());
  // Linux keeps 15 bytes of a thread's name.
  const std::string name = std::string(PREVENT_SLEEP_THREAD_NAME).substr(0, 15);
  EXPECT_TRUE(owner.wait_until([&] { return thread_names().count(name) == 1; }));

  owner.set("prevent_sleep", false);
  owner.thread.restart();
  EXPECT_FALSE(owner.thread.running());
  EXPECT_TRUE(owner.stop.load());  // switched off by a restart: the flag stays set
  // The restart joined the loop: no pass is under way and none begins after it.
  const int waits_at_stop = owner.sleeper.waits();
  EXPECT_EQ(owner.sleeper.inside(), 0);
  // The kernel drops a thread's /proc entry a little after its join returns (the join wakes
  // on the cleared thread id, the entry goes when the task is reaped), so the entry is given
  // time to go; a loop left running keeps it, and its name, for good.
  EXPECT_TRUE(owner.wait_until([&] { return thread_names().count(name) == 0; }))
      << "a thread named " << name << " is still running";
  EXPECT_EQ(owner.sleeper.waits(), waits_at_stop);
  owner.thread.restart();
  EXPECT_TRUE(owner.stop.load());
}

TEST(SleepPreventionThread, RestartReplacesTheLoopWithinOnePassAndKeepsTheIdleClock) {
  Owner owner;
  owner.thread.restart();
  ASSERT_TRUE(owner.wait_until([&] { return owner.sleeper.waits() > 5; }));
  const double idle_before = owner.idle.load();
  for (int i = 0; i < 20; ++i) {
    owner.thread.restart();
    EXPECT_TRUE(owner.thread.running());
    EXPECT_FALSE(owner.stop.load());
  }
  EXPECT_EQ(owner.idle.load(), idle_before);
  EXPECT_EQ(owner.sleeper.most_inside(), 1);
  EXPECT_EQ(owner.sleeper.late_waits(), 0);
}

TEST(SleepPreventionThread, FailedLoopEndsQuietlyAndTheNextRestartStartsAgain) {
  Owner owner;
  owner.set("wake_delay", "soon");
  owner.thread.restart();
  ASSERT_TRUE(owner.wait_until([&] { return !owner.thread.running(); }));
  EXPECT_FALSE(owner.stop.load());  // ended by itself: nobody set the flag

  owner.set("wake_delay", 0);
  owner.thread.restart();
  EXPECT_TRUE(owner.thread.running());
  EXPECT_TRUE(owner.wait_until([&] { return owner.desktop.presses().size() >= 3; }));
}

// Restarts on the "GUI" thread while the keyboard hook's thread writes the idle clock and the
// settings are replaced between restarts, as saves do: never two loops at once, never a
// second pass after a stop.
TEST(SleepPreventionThread, RestartsUnderLoadNeverOverlap) {
  Owner owner;
  owner.set("wake_delay", 0.05);
  std::atomic<bool> done{false};
  std::thread hook([&] {
    while (!done.load()) {
      owner.idle.store(owner.time.now.load());
      std::this_thread::sleep_for(100us);
    }
  });
  for (int i = 0; i < 200; ++i) {
    owner.set("prevent_sleep", i % 7 != 3);
    owner.set("wake_delay", i % 2 == 0 ? Value(0.05) : Value(0));
    owner.thread.restart();
    std::this_thread::sleep_for(std::chrono::microseconds(100 * (i % 5)));
  }
  done = true;
  hook.join();
  EXPECT_EQ(owner.sleeper.most_inside(), 1);
  EXPECT_EQ(owner.sleeper.late_waits(), 0);
  EXPECT_GT(owner.desktop.presses().size(), 0u);
}

}  // namespace
}  // namespace quarnel
