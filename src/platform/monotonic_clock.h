#pragma once

namespace quarnel {

// Seconds on a clock that never jumps (not the wall clock), for timing waits. Only differences
// between readings mean anything. Tests put a clock of their own in its place.
class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual double now() = 0;
};

// The system's steady clock; safe from any thread.
MonotonicClock& real_monotonic_clock();

}  // namespace quarnel
