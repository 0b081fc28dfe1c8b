/*
 * Connects the main window's buttons, the macros, the settings editors and sleep prevention by
 * filling callbacks and host structs for them. Macros, sleep prevention and the editing host get
 * the same input layer, created by whichever attach function runs first. Both the start-up load
 * and a later reload store their list of reset settings files in one variable, which the report
 * then takes and empties.
 */
#include "app/main_wiring.h"

#include <memory>
#include <utility>
#include <vector>

#include "editing/editing_host.h"
#include "editing/setting_labels.h"
#include "editing/settings_editor.h"
#include "editing/touch_keypad.h"
#include "files/value_folder.h"
#include "macros/hand_stop.h"
#include "macros/lot_copy.h"
#include "macros/lot_paste.h"
#include "macros/macro_error_log.h"
#include "macros/macro_frame.h"
#include "macros/panel_fields.h"
#include "macros/plc_copy.h"
#include "macros/plc_value_paste.h"
#include "platform/desktop_input.h"
#include "platform/gui_thread.h"
#include "platform/logical_compare.h"
#include "platform/message_box.h"
#include "platform/sleeper.h"
#include "services/sleep_service.h"
#include "services/update_start.h"
#include "settings/settings_store.h"

namespace quarnel {

void prepare_platform_services() { prepare_logical_compare(); }

namespace {
// The files the last load reset, until the operator has been told.
std::vector<SettingsReset> unreported_resets;
}  // namespace

void load_settings_at_start_up() { unreported_resets = load_all_settings(); }

void report_reset_settings() {
  // The exchange empties the list before the box opens, so each reset is reported once and a
  // repeated call finds nothing left.
  const std::string notice = settings_reset_notice(std::exchange(unreported_resets, {}));
  if (!notice.empty()) show_message_box({BoxKind::warning, "경고", notice, nullptr});
}

void reset_macro_state() {
  stop_macro = false;
  running_macro.clear();
  close_running_popup();
}

void init_panel_fields() {
  preset_panel_fields_from_settings();
  selected_spec_file.set("");
}

MainWindowActions make_main_window_actions() {
  MainWindowActions actions;
  actions.run_plc_copy = [] { run_plc_copy(); };
  actions.run_plc_value_paste = [] { run_plc_value_paste(); };
  actions.run_lot_copy = [] { run_lot_copy(); };
  actions.run_lot_paste = [] { run_lot_paste(); };
  actions.open_value_folder = [] { open_value_folder(); };
  actions.get_value_files = [] { return get_value_files(); };
  // Replaces the stored list, so the report has to come after this to cover the reload.
  actions.reload_settings = [] { unreported_resets = load_all_settings(); };
  actions.report_reset_settings = [] { report_reset_settings(); };
  actions.restart_sleep_prevention = [] { prevent_sleep_running_thread(); };
  // Start-up builds these actions before the window exists; root is therefore read at the press,
  // not captured here.
  actions.open_settings_editor = [](const std::string& title) { open_group_editor(root, title); };
  actions.open_repeat_count_keypad = [] {
    open_keypad(text_var_target(entry_repeat_count_var), root,
                QStringLiteral("작업표준 마지막 번호"));
  };
  actions.check_for_update = [] { start_update_check(); };
  return actions;
}

namespace {
// Lives for the whole process: workers may still hold it while the program ends.
InputLayer* desktop_input = nullptr;

// One layer for the macros and sleep prevention, made at its first use.
InputLayer& shared_desktop_input() {
  static std::unique_ptr<InputLayer> input = make_desktop_input_layer();
  // The plain pointer lets the exit path see whether a layer was ever made without creating one
  // just to release it.
  desktop_input = input.get();
  return *input;
}
}  // namespace

void give_back_desktop_at_exit() noexcept {
  if (desktop_input != nullptr) desktop_input->give_back_desktop();
}

void attach_macro_host(MainWindow* window) {
  MacroHost host;
  host.main_window = window;
  host.input = &shared_desktop_input();
  host.sleeper = &real_sleeper();
  // Passes work to the GUI thread, where widgets may be touched.
  host.post = [](std::function<void()> fn) { post_to_gui(std::move(fn)); };
  host.running_changed = macro_buttons_follow(window);
  set_macro_host(std::move(host));
  set_setting_labels(setting_label);
}

std::function<void(bool running)> macro_buttons_follow(MainWindow* window) {
  // The guarded pointer turns null when the window is destroyed, so a late notice does nothing.
  // With running true the buttons are disabled, with false enabled again.
  return [window = QPointer<MainWindow>(window)](bool running) {
    if (window) window->set_macro_buttons_enabled(!running);
  };
}

void start_hand_watch() {
  // If the watch throws, start-up goes on without it and macros still run; the static stays
  // uninitialised, so another call would try again.
  try {
    // Kept for the whole run, like the keyboard hook it may rest on.
    static std::unique_ptr<HandWatch> watch = watch_for_hands(note_hand);
  } catch (const std::exception& e) {
    log_macro_failure("매크로",
                      std::string("no hand on the desktop will stop a macro: ") + e.what());
  }
}

void attach_sleep_prevention() { set_sleep_prevention_input(&shared_desktop_input()); }

void attach_editing_host(MainWindow* window) {
  EditingHost host;
  host.main_window = window;
  host.refresh_main_values = [] { refresh_main_values(); };
  host.input = &shared_desktop_input();
  host.sleeper = &real_sleeper();
  set_editing_host(std::move(host));
}

void start_value_folder_grant_thread() { start_value_folder_grant(); }

}  // namespace quarnel
