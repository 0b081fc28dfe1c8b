#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "platform/input_layer.h"
#include "platform/sleeper.h"
#include "settings/settings_store.h"

namespace quarnel {

inline constexpr double PREVENT_SLEEP_POLL_SECONDS = 0.1;
inline constexpr const char* PREVENT_SLEEP_THREAD_NAME = "PreventSleepThread";

// What the poll loop works with. The program hands in the desktop, real waits, the system's
// wall clock, last_input_time, etc_settings and prevent_sleep_running; tests their own.
struct SleepPreventionEnv {
  InputLayer* input = nullptr;  // pointer position and the wake key
  Sleeper* sleeper = nullptr;   // the pause between passes
  std::function<double()> wall_clock;
  std::atomic<double>* idle_clock = nullptr;
  const LiveGroup* settings = nullptr;  // prevent_sleep, wake_key, wake_delay
  std::atomic<bool>* stop = nullptr;    // set: the running loop ends after its pass
  // Whether a keyboard hook reports the loop's own wake key and so resets the idle clock.
  // Without one, the loop resets the clock itself after the press; otherwise it would press
  // on every pass once idle.
  bool key_presses_reported = true;
};

// The poll loop: every pass waits, compares the pointer with the previous pass (a move
// resets the idle clock) and presses wake_key once the idle time has reached wake_delay.
// The stop flag is tested at the end of each pass, so a pass once begun is completed. Returns
// when stopped; throws when the pointer cannot be read, the key press fails or wake_delay is
// not a number.
void prevent_sleep(const SleepPreventionEnv& env);

// Owns the sleep-prevention thread: at most one runs the poll loop.
class SleepPreventionThread {
 public:
  explicit SleepPreventionThread(SleepPreventionEnv env);
  // Stops a running loop and waits for it.
  ~SleepPreventionThread();
  SleepPreventionThread(const SleepPreventionThread&) = delete;
  SleepPreventionThread& operator=(const SleepPreventionThread&) = delete;

  // Stops a running loop (the stop flag, then a wait without limit: about one pass) and, when
  // the current settings switch prevent_sleep on, clears the flag and starts a new one. The
  // idle clock is left alone. Called on one thread only (the GUI thread).
  void restart();
  // Whether a loop thread was started and has not ended (stopped or failed) yet.
  bool running() const;

 private:
  SleepPreventionEnv env_;
  std::thread thread_;
  std::shared_ptr<std::atomic<bool>> ended_;
};

}  // namespace quarnel
