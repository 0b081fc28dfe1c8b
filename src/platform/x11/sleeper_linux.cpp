#include <sys/prctl.h>
#include <time.h>

#include <cerrno>
#include <cmath>

#include "platform/sleeper.h"

namespace quarnel {

namespace {

class LinuxSleeper final : public Sleeper {
 public:
  void sleep_for(double seconds) override {
    if (!(seconds > 0) || !std::isfinite(seconds)) return;
    // The kernel may let a sleep run late by the thread's timer slack (50 µs by default) to
    // batch wake-ups; a macro waits hundreds of times per run, so its threads ask for none.
    thread_local const bool sharpened = [] {
      prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
      return true;
    }();
    (void)sharpened;
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const double whole = std::floor(seconds);
    deadline.tv_sec += static_cast<time_t>(whole);
    deadline.tv_nsec += static_cast<long>((seconds - whole) * 1e9);
    if (deadline.tv_nsec >= 1'000'000'000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1'000'000'000L;
    }
    // An absolute deadline: a signal that interrupts the sleep does not stretch it.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
  }
};

}  // namespace

Sleeper& real_sleeper() {
  static LinuxSleeper sleeper;
  return sleeper;
}

}  // namespace quarnel
