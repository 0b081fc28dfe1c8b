#include "macros/macro_runner.h"

#include <exception>
#include <thread>

#include "macros/macro_error_log.h"

namespace quarnel {

std::atomic<bool> stop_macro{false};

namespace {

std::atomic<bool> macro_claimed{false};

std::string describe_current_exception() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

std::function<void()> end_on_gui(std::function<void()> on_end) {
  return [on_end = std::move(on_end)] {
    try {
      if (on_end) on_end();
    } catch (...) {
      // Closing a popup must not keep the guard taken.
    }
    release_macro();
  };
}

}  // namespace

bool macro_running() { return macro_claimed.load(); }

bool try_claim_macro() {
  bool expected = false;
  return macro_claimed.compare_exchange_strong(expected, true);
}

void release_macro() { macro_claimed.store(false); }

void launch_macro_worker(const std::string& macro_name, MacroWorker worker, MacroEnv env,
                         GuiPoster post, std::function<void()> on_end) {
  auto finish = end_on_gui(std::move(on_end));
  try {
    std::thread([macro_name, worker = std::move(worker), env, post, finish]() mutable {
      try {
        worker(env);
      } catch (...) {
        log_macro_failure(macro_name, describe_current_exception());
      }
      try {
        post(std::move(finish));
      } catch (...) {
        // Nothing is left to tell: the GUI is gone or cannot take the request.
      }
    }).detach();
  } catch (...) {
    log_macro_failure(macro_name, describe_current_exception());
    finish();
  }
}

}  // namespace quarnel
