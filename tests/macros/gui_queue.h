#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "macros/macro_runner.h"

namespace quarnel::testing {

// A stand-in for the GUI thread's event queue: workers post into it, the test thread plays
// the GUI thread and runs what arrived.
class GuiQueue {
 public:
  GuiPoster poster() {
    return [this](std::function<void()> fn) {
      // Notified under the lock: once the test thread has taken the function it may end the
      // test and destroy this queue while the worker thread is still on its way out.
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(fn));
      arrived_.notify_all();
    };
  }

  // Runs the next posted function; false when none came within the time limit.
  bool run_next(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::function<void()> fn;
    {
      std::unique_lock lock(mutex_);
      if (!arrived_.wait_for(lock, limit, [this] { return !queue_.empty(); })) return false;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    fn();
    return true;
  }

  std::size_t pending() {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace quarnel::testing
