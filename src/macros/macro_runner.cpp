#include "macros/macro_runner.h"

#include <exception>
#include <optional>
#include <thread>

#include "macros/entry_journal.h"
#include "macros/explained_input.h"
#include "macros/hand_stop.h"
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

// The end of a worker on the GUI thread: the popup goes first, so that the box of a failure
// stands alone on the screen.
std::function<void()> end_on_gui(std::function<void()> on_end, std::optional<BoxRequest> box) {
  return [on_end = std::move(on_end), box = std::move(box)] {
    try {
      if (on_end) on_end();
    } catch (...) {
      // Closing a popup must not keep the guard taken.
    }
    release_macro();
    if (box) show_message_box(*box);
    // Told after the macro, never during it: a box would take the keys meant for the target.
    if (auto notice = take_journal_notice()) show_message_box(*notice);
  };
}

}  // namespace

bool macro_running() { return macro_claimed.load(); }

bool try_claim_macro() {
  bool expected = false;
  return macro_claimed.compare_exchange_strong(expected, true);
}

void release_macro() { macro_claimed.store(false); }

void note_progress(const MacroEnv& env, std::string place, std::string entered) {
  if (env.progress == nullptr) return;
  env.progress->place = std::move(place);
  env.progress->entered = std::move(entered);
}

void note_end_box(const MacroEnv& env, BoxRequest box) {
  if (env.progress != nullptr) env.progress->end_box = std::move(box);
}

void launch_macro_worker(const std::string& macro_name, MacroWorker worker, MacroEnv env,
                         GuiPoster post, std::function<void()> on_end) {
  try {
    std::thread([macro_name, worker = std::move(worker), env, post, on_end]() mutable {
      std::optional<BoxRequest> box;
      try {
        ExplainedInput input(env.input);
        HandCheckedInput checked(input);
        MacroProgress progress;
        try {
          worker(MacroEnv{checked, env.sleeper, env.clock, env.post, &progress});
          box = progress.end_box;
        } catch (const HandStopped& e) {
          box = progress.end_box;
          // The operator took over, as with the stop button: no box, but a line for whoever
          // wonders later why the macro ended there.
          log_macro_failure(macro_name, std::string(e.what()) + "; last place: " +
                                            (progress.place.empty() ? "-" : progress.place));
        } catch (...) {
          log_macro_failure(macro_name, describe_current_exception());
          box = early_end_box(macro_name, std::current_exception(), progress);
        }
      } catch (...) {
        // Building the box failed (no memory): the popup still has to close.
      }
      try {
        post(end_on_gui(std::move(on_end), std::move(box)));
      } catch (...) {
        // Nothing is left to tell: the GUI is gone or cannot take the request.
      }
    }).detach();
  } catch (...) {
    log_macro_failure(macro_name, describe_current_exception());
    end_on_gui(std::move(on_end),
               early_end_box(macro_name, std::current_exception(), MacroProgress{}))();
  }
}

}  // namespace quarnel
