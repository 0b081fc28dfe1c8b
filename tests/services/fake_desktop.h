#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/input_layer.h"
#include "platform/sleeper.h"

namespace quarnel::testing {

// A wall clock that moves only when the loop waits (and when a test sets it), and beside it
// the time that has really passed, which setting the wall clock does not change.
struct FakeTime {
  // About where the system's clock stands: the loop must keep its precision at such values.
  static constexpr double START = 1'766'000'000.0;
  std::atomic<double> now{START};
  std::atomic<double> steady{0.0};
};

// Advances the fake clock by each wait instead of sleeping. on_wait runs after the n-th wait
// (counted from 1): the test acts "during" a run there.
class FakeSleeper : public Sleeper {
 public:
  // real_pause: a short real sleep in each wait, so that loops on threads do not spin.
  explicit FakeSleeper(FakeTime& time, std::chrono::microseconds real_pause = {})
      : time_(time), real_pause_(real_pause) {}
  std::function<void(int wait_number)> on_wait;

  void sleep_for(double seconds) override {
    if (real_pause_.count() > 0) std::this_thread::sleep_for(real_pause_);
    time_.now.store(time_.now.load() + seconds);
    time_.steady.store(time_.steady.load() + seconds);
    const int n = ++waits_;
    if (on_wait) on_wait(n);
  }
  int waits() const { return waits_.load(); }

 private:
  FakeTime& time_;
  std::chrono::microseconds real_pause_;
  std::atomic<int> waits_{0};
};

// The desktop as the poll loop sees it: a pointer the test moves and a keyboard that records
// each press with the fake time. With `hook_reports` a press resets the idle clock, as the
// system-wide keyboard hook does for every key event. A key named "nosuchkey" fails, as an
// unknown name does on the real desktop; so does the pointer read when `pointer_fails`.
class FakeDesktop : public InputLayer {
 public:
  FakeDesktop(FakeTime& time, std::atomic<double>& idle_clock)
      : time_(time), idle_clock_(idle_clock) {}

  struct Press {
    double at = 0;  // steady seconds
    std::string key;
  };

  std::atomic<bool> hook_reports{true};
  std::atomic<bool> pointer_fails{false};
  std::atomic<int> pointer_x{100};
  std::atomic<int> pointer_y{200};

  // The operator types a key: the hook resets the idle clock.
  void operator_key() { idle_clock_.store(time_.now.load()); }

  std::vector<Press> presses() const {
    std::lock_guard lock(mutex_);
    return presses_;
  }

  void key_press(const std::string& key_name) override {
    if (key_name == "nosuchkey") throw InputError("unknown key name \"nosuchkey\"");
    {
      std::lock_guard lock(mutex_);
      presses_.push_back({time_.steady.load(), key_name});
    }
    if (hook_reports) idle_clock_.store(time_.now.load());
  }
  ScreenPoint pointer_position() override {
    if (pointer_fails) throw InputError("the display is gone");
    return {pointer_x.load(), pointer_y.load()};
  }

  void click(ScreenPoint) override { unused(); }
  void double_click(ScreenPoint, double) override { unused(); }
  void key_chord(const std::string&, const std::string&) override { unused(); }
  void type_text(const std::string&) override { unused(); }
  std::string clipboard_read() override { unused(); }
  void clipboard_write(const std::string&) override { unused(); }
  bool screen_search(const std::string&, double) override { unused(); }

 private:
  [[noreturn]] static void unused() { throw std::logic_error("sleep prevention used this"); }

  FakeTime& time_;
  std::atomic<double>& idle_clock_;
  mutable std::mutex mutex_;
  std::vector<Press> presses_;
};

}  // namespace quarnel::testing
