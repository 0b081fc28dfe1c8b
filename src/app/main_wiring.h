#pragma once

#include <functional>

#include "app/main_window.h"

namespace quarnel {

// The pieces of start-up that reach into the other subsystems, kept apart from the order in
// which start-up runs them.

// Prepares the shell's logical string comparison for sorting spec file names.
void prepare_platform_services();
// Loads or creates the three settings groups, in their fixed order.
void load_settings_at_start_up();
// Tells the operator, in one warning box, of the settings files the last load reset to the
// defaults; nothing when there were none.
void report_reset_settings();
// The macro state as a fresh program has it: no stop requested, no name, no popup.
void reset_macro_state();
// The panel fields as the settings preset them.
void init_panel_fields();
// What each button of the main window does.
MainWindowActions make_main_window_actions();
// Gives the macro frame the main window, the real input layer and the real waits.
void attach_macro_host(MainWindow* window);
// What the frame tells of a macro's start and end: the window's macro buttons follow it.
std::function<void(bool running)> macro_buttons_follow(MainWindow* window);
// Starts watching the desktop for a person's input, which stops a running macro. After the
// keyboard hook (on Windows it rests on its hooks); a watch that cannot start is logged.
void start_hand_watch();
// Gives sleep prevention the same input layer as the macros.
void attach_sleep_prevention();
// Hands back keys lent to the desktop for typing; the program ends without destroying the
// input layer, since a worker may still be using it.
void give_back_desktop_at_exit() noexcept;
// Gives the settings editors the main window, the reload after a save and, for the
// coordinate capture, the real input layer and waits (after attach_macro_host).
void attach_editing_host(MainWindow* window);
// Widens the permissions of the value folder on a background thread.
void start_value_folder_grant_thread();

}  // namespace quarnel
