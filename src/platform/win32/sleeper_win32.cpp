#include <windows.h>

#include <cmath>

#include "platform/sleeper.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace quarnel {

namespace {

class WindowsSleeper final : public Sleeper {
 public:
  void sleep_for(double seconds) override {
    if (!(seconds > 0) || !std::isfinite(seconds)) return;
    // Sleep() rounds up to the system timer tick (15.6 ms unless some program asked for
    // more), which would stretch a 10 ms macro wait by half. A high-resolution waitable
    // timer (Windows 10 1803 and later) keeps to the requested time.
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                          TIMER_ALL_ACCESS);
    if (timer == nullptr) timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    if (timer == nullptr) {
      Sleep(static_cast<DWORD>(std::ceil(seconds * 1000.0)));
      return;
    }
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(seconds * 1e7);  // relative, in 100 ns units
    if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
      WaitForSingleObject(timer, INFINITE);
    } else {
      Sleep(static_cast<DWORD>(std::ceil(seconds * 1000.0)));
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
