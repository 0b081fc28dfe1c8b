/*
 * Connects the sleep-prevention loop to the program's globals. The keyboard hook has to be tried
 * before the first restart, because the outcome is copied into the loop's environment when the
 * thread object is created. Later restarts reuse that object and environment.
 */
#include "services/sleep_service.h"

#include <string>

#include "failure_log/macro_error_log.h"
#include "platform/keyboard_hook.h"
#include "platform/sleeper.h"
#include "services/idle_clock.h"
#include "services/sleep_prevention.h"
#include "settings/settings_store.h"

namespace quarnel {

std::atomic<bool> prevent_sleep_running{false};

namespace {

InputLayer* sleep_input = nullptr;
// Marks the attempt, not its success: after a failure, later calls return false without trying or
// logging again.
bool hook_tried = false;
// Kept for the whole run and never removed.
KeyboardHook* program_hook = nullptr;

// Created at the first restart, after the hook was tried; never destroyed, as the process
// ends without stopping its threads.
SleepPreventionThread* program_thread = nullptr;

}  // namespace

void set_sleep_prevention_input(InputLayer* input) { sleep_input = input; }

bool install_keyboard_hook_at_start_up() noexcept {
  if (hook_tried) return program_hook != nullptr;
  hook_tried = true;
  try {
    // release() gives up ownership, so no destructor removes the hook at exit.
    program_hook = install_keyboard_hook(&update_last_input_time).release();
  } catch (const std::exception& e) {
    log_macro_failure("화면 보호기 방지", std::string("keyboard hook not installed: ") + e.what());
  } catch (...) {
    log_macro_failure("화면 보호기 방지", "keyboard hook not installed");
  }
  return program_hook != nullptr;
}

void prevent_sleep_running_thread() {
  try {
    // Runs once; an input layer set after this no longer reaches the loop. If creation throws, the
    // pointer stays null and the next call tries again.
    if (program_thread == nullptr) {
      SleepPreventionEnv env;
      env.input = sleep_input;
      env.sleeper = &real_sleeper();
      env.wall_clock = &wall_clock_seconds;
      env.idle_clock = &last_input_time;
      env.settings = &etc_settings;
      env.stop = &prevent_sleep_running;
      env.key_presses_reported = program_hook != nullptr;
      program_thread = new SleepPreventionThread(std::move(env));
    }
    program_thread->restart();
  } catch (...) {
  }
}

}  // namespace quarnel
