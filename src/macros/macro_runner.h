#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "macros/macro_failure.h"
#include "platform/input_layer.h"
#include "platform/monotonic_clock.h"
#include "platform/sleeper.h"

namespace quarnel {

// The operator's only channel to a running worker: set by the popup's stop button (and by
// the paste time-out question), cleared by every macro start, tested by the worker at the
// points its macro names.
extern std::atomic<bool> stop_macro;

// Every worker pauses this long before its first input action, so the minimised main window
// and the popup have settled before input starts.
inline constexpr double OPENING_WAIT = 0.5;

// Queues a function for the GUI thread and returns at once (production: post_to_gui).
using GuiPoster = std::function<void(std::function<void()>)>;

// What a worker drives the desktop with. All of it outlives every worker (the program's input
// layer, sleeper and clock, or a test's fakes).
struct MacroEnv {
  InputLayer& input;
  Sleeper& sleeper;
  MonotonicClock* clock = nullptr;  // times the waits for the target; the real clock when null
  GuiPoster post;                   // how the worker reaches the GUI thread; post_to_gui when empty
  MacroProgress* progress = nullptr;  // where the worker is, for the box of an early end
};

// Tells the box of an early end where the worker is now and what it has entered so far.
void note_progress(const MacroEnv& env, std::string place, std::string entered);
// The box to show when the worker ends without a failure (see MacroProgress::end_box).
void note_end_box(const MacroEnv& env, BoxRequest box);

using MacroWorker = std::function<void(const MacroEnv&)>;

// One macro at a time: two workers would interleave their input and enter wrong values into
// the plant's system. A macro counts as running from its start until the GUI thread has run
// the end of its worker (the popup closed), so no command can slip in between a worker's end
// and the closing of its popup.
bool macro_running();
// Takes the guard; false when a macro already holds it. GUI thread.
bool try_claim_macro();
void release_macro();

// Starts the detached worker thread of a claimed macro. The worker's input layer names the
// operation that failed (ExplainedInput) and sends nothing once a hand has stopped the macro
// (HandCheckedInput); such a stop is logged and shows no box. However the worker ends (returns,
// throws), on_end followed by the release of the guard is posted to the GUI thread without waiting
// for it. A worker that throws is logged under macro_name, and after on_end the GUI thread shows
// its early-end box, which says what stopped it, where, and what was already entered; a worker that
// returns (its last step, or a stop) shows nothing. If no thread can be started, the failure is
// logged and all of it runs at once on the calling thread.
void launch_macro_worker(const std::string& macro_name, MacroWorker worker, MacroEnv env,
                         GuiPoster post, std::function<void()> on_end);

}  // namespace quarnel
