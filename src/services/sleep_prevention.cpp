/*
 * Presses a wake key whenever the idle clock shows too little recent input, in a loop run by a
 * thread that restart replaces. Settings are read afresh in each pass that needs them. The stop
 * flag carries the request to end, while a separate flag per thread tells that its loop has ended,
 * by failure too.
 */
#include "services/sleep_prevention.h"

#include <string>
#include <utility>

#include "platform/thread_name.h"

namespace quarnel {

namespace {

double wake_delay(const LiveGroup& settings) {
  const auto value = settings.value("wake_delay");
  const auto seconds = as_number(value ? &*value : nullptr);
  if (!seconds) throw std::runtime_error("wake_delay is not a number");
  return *seconds;
}

std::string wake_key(const LiveGroup& settings) {
  const auto value = settings.value("wake_key");
  const auto name = as_string(value ? &*value : nullptr);
  if (!name) throw InputError("wake_key is not a key name");
  return *name;
}

bool switched_on(const LiveGroup& settings) {
  const auto value = settings.value("prevent_sleep");
  return is_truthy(value ? &*value : nullptr);
}

}  // namespace

void prevent_sleep(const SleepPreventionEnv& env) {
  if (env.input == nullptr || env.sleeper == nullptr || !env.wall_clock ||
      env.idle_clock == nullptr || env.settings == nullptr || env.stop == nullptr) {
    throw std::logic_error("sleep prevention is not set up");
  }
  // The starting position is only a reference, so the first pass doesn't take it for a move.
  ScreenPoint reference = env.input->pointer_position();
  if (env.stop->load()) return;
  for (;;) {
    env.sleeper->sleep_for(PREVENT_SLEEP_POLL_SECONDS);
    const ScreenPoint pointer = env.input->pointer_position();
    if (pointer != reference) {
      env.idle_clock->store(env.wall_clock());
      reference = pointer;
    }
    // The pointer check comes first, so a move in this pass already counts as input. With a
    // wake_delay of 60, the key is pressed once the clock is 60 seconds old.
    if (env.wall_clock() - env.idle_clock->load() >= wake_delay(*env.settings)) {
      env.input->key_press(wake_key(*env.settings));
      if (!env.key_presses_reported) env.idle_clock->store(env.wall_clock());
    }
    if (env.stop->load()) return;
  }
}

SleepPreventionThread::SleepPreventionThread(SleepPreventionEnv env) : env_(std::move(env)) {}

SleepPreventionThread::~SleepPreventionThread() {
  if (!thread_.joinable()) return;
  env_.stop->store(true);
  thread_.join();
}

// ended_ is null until the first start; testing joinable first keeps it from being read then.
bool SleepPreventionThread::running() const { return thread_.joinable() && !ended_->load(); }

void SleepPreventionThread::restart() {
  if (thread_.joinable()) {
    // A loop that ended by itself (a failure) needs no stop; joining it returns at once.
    if (!ended_->load()) env_.stop->store(true);
    thread_.join();
  }
  // Tested after the join, so switching the setting off leaves the old loop stopped.
  if (env_.settings == nullptr || env_.stop == nullptr || !switched_on(*env_.settings)) return;
  // Must follow the join: cleared earlier, the old loop could miss its stop and the join would
  // wait on.
  env_.stop->store(false);
  // A fresh flag for each thread, shared with it, so running() never reads an earlier loop's end.
  ended_ = std::make_shared<std::atomic<bool>>(false);
  try {
    thread_ = std::thread([env = env_, ended = ended_] {
      set_current_thread_name(PREVENT_SLEEP_THREAD_NAME);
      try {
        prevent_sleep(env);
      } catch (...) {
        // A failed pass ends sleep prevention quietly until the next restart.
      }
      ended->store(true);
    });
  } catch (...) {
    // No thread to be had: sleep prevention stays off until the next restart.
  }
}

}  // namespace quarnel
