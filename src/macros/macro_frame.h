#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

#include "macros/macro_runner.h"

namespace quarnel {

// Name of the macro that was started last; shown in the popup's header. Kept after the macro
// ends. GUI thread only.
extern std::string running_macro;
// The popup of the running macro, or null. A popup destroyed by its stop button or its title
// bar reads as null at once. GUI thread only.
extern QPointer<QWidget> running_popup;

// Closes any recorded popup, then builds the popup for running_macro and records it.
QWidget* show_running_popup();
// Destroys the recorded popup if it still exists; afterwards none is recorded. Never fails.
void close_running_popup();
// The popup's stop button: sets the stop flag and takes the popup off the screen at once.
void stop_running();

// What the frame works with, set once by the program at start-up (tests set fakes).
struct MacroHost {
  QPointer<QWidget> main_window;    // minimised at every start; owns the popup
  InputLayer* input = nullptr;      // the workers' input layer
  Sleeper* sleeper = nullptr;       // the workers' waits; the real one when null
  GuiPoster post;                   // how a worker reaches the GUI thread; post_to_gui when empty
  MonotonicClock* clock = nullptr;  // the workers' timer; the real one when null
  // Told true when a macro has started and false once it has ended (its popup closed), on the
  // GUI thread, so that what starts macros can show that none can start meanwhile.
  std::function<void(bool running)> running_changed;
};
void set_macro_host(MacroHost host);

// The start sequence of every macro, on the GUI thread, after its command's preparation: clear
// the stop flag, minimise the main window, set the running name, show the popup, start the
// worker on a background thread. When the worker has ended, the GUI thread closes the popup.
// Does nothing and returns false while another macro runs (or when no input layer is set).
bool start_macro(const std::string& macro_name, MacroWorker worker);

}  // namespace quarnel
