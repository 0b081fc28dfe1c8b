/*
 * Reads std::chrono::steady_clock as fractional seconds behind the MonotonicClock interface.
 */
#include "platform/monotonic_clock.h"

#include <chrono>

namespace quarnel {

namespace {

class SteadyClock : public MonotonicClock {
 public:
  double now() override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

}  // namespace

MonotonicClock& real_monotonic_clock() {
  // Built on the first call; the language makes that initialisation thread-safe.
  static SteadyClock clock;
  return clock;
}

}  // namespace quarnel
