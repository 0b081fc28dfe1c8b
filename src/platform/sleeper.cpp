/*
 * Blocks the calling thread for a number of seconds, through one shared object that keeps no state
 * of its own.
 */
#include "platform/sleeper.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace quarnel {

namespace {
class RealSleeper final : public Sleeper {
 public:
  void sleep_for(double seconds) override {
    // NaN fails every comparison, so !(seconds > 0) catches it along with zero and negative
    // values, which seconds <= 0 would not.
    if (!(seconds > 0) || !std::isfinite(seconds)) return;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
};
}  // namespace

Sleeper& real_sleeper() {
  static RealSleeper sleeper;
  return sleeper;
}

}  // namespace quarnel
