#include <windows.h>

#include <chrono>
#include <cmath>

#include "platform/sleeper.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace quarnel {

namespace {

// How early the timer is set to go off: waking up costs up to about a millisecond (seen under
// Wine; Windows keeps a high-resolution timer closer), and the rest of the wait is yielded
// away against the monotonic clock, so a 10 ms wait ends within a fraction of a millisecond.
constexpr double TIMER_SLACK_SECONDS = 0.0015;

class WindowsSleeper final : public Sleeper {
 public:
  void sleep_for(double seconds) override {
    if (!(seconds > 0) || !std::isfinite(seconds)) return;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    if (seconds > TIMER_SLACK_SECONDS) wait_on_timer(seconds - TIMER_SLACK_SECONDS);
    while (std::chrono::steady_clock::now() < deadline) SwitchToThread();
  }

 private:
  static void wait_on_timer(double seconds) {
    // Sleep() rounds up to the system timer tick (15.6 ms unless some program asked for
    // more), which would stretch a 10 ms macro wait by half. A high-resolution waitable
    // timer (Windows 10 1803 and later) keeps to the requested time.
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                          TIMER_ALL_ACCESS);
    if (timer == nullptr) timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    if (timer == nullptr) {
      Sleep(static_cast<DWORD>(seconds * 1000.0));
      return;
    }
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(seconds * 1e7);  // relative, in 100 ns units
    if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
      WaitForSingleObject(timer, INFINITE);
    } else {
      Sleep(static_cast<DWORD>(seconds * 1000.0));
    }
    CloseHandle(timer);
  }
};

}  // namespace

Sleeper& real_sleeper() {
  static WindowsSleeper sleeper;
  return sleeper;
}

}  // namespace quarnel
