#pragma once

#include <atomic>

namespace quarnel {

// Seconds since the epoch by the system's wall clock, with fractions. The idle clock follows
// the wall clock, so setting the system time moves the next wake key by the same amount.
double wall_clock_seconds() noexcept;

// The idle clock: the wall-clock time of the last key event or pointer move seen. Written by
// the keyboard hook's thread and the sleep-prevention thread, read by the latter.
extern std::atomic<double> last_input_time;

// Sets the idle clock to now. The keyboard hook's callback: one clock read and one store,
// never a wait.
void update_last_input_time() noexcept;

}  // namespace quarnel
