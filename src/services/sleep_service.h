#pragma once

#include <atomic>

#include "platform/input_layer.h"

namespace quarnel {

// The program's own sleep prevention, over the desktop, the system's wall clock, the idle
// clock last_input_time and etc_settings.

// The stop flag of sleep prevention: set, the running loop ends after its pass. Set and
// cleared only by prevent_sleep_running_thread.
extern std::atomic<bool> prevent_sleep_running;

// The input layer that sleep prevention reads the pointer from and presses the wake key
// through; given once at start-up, before the first restart, and kept for the whole run.
void set_sleep_prevention_input(InputLayer* input);

// Installs the system-wide keyboard hook with update_last_input_time as its callback, for the
// rest of the run. A hook that cannot be installed is written to the failure log as one line
// and start-up goes on: sleep prevention then sees only the pointer, and resets the idle
// clock itself after each wake key. Tells whether the hook is in place.
bool install_keyboard_hook_at_start_up() noexcept;

// The restart protocol, on the GUI thread (start-up and every settings save): a running
// sleep-prevention thread is stopped and waited for, and a new one is started when
// prevent_sleep is on. Reports nothing.
void prevent_sleep_running_thread();

}  // namespace quarnel
