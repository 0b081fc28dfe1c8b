#pragma once

namespace quarnel {

// The macros' waits go through this so tests can record them instead of sleeping.
class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void sleep_for(double seconds) = 0;
};

// Sleeps for real on the calling thread (negative or NaN durations do not sleep).
Sleeper& real_sleeper();

}  // namespace quarnel
