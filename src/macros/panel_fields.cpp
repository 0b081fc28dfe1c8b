/*
 * Defines the text fields shared between the main window and the macro workers, and presets three
 * of them from the live settings.
 */
#include "macros/panel_fields.h"

#include "settings/settings_json.h"
#include "settings/settings_store.h"

namespace quarnel {

TextVar entry_repeat_count_var;
TextVar selected_value;
TextVar selected_spec_file;
TextVar mode_var;

namespace {
// An absent setting becomes empty text, so presetting clears the field.
std::string text_of(const std::optional<Value>& v) { return v ? text_form(*v) : std::string(); }
}  // namespace

void preset_panel_fields_from_settings() {
  entry_repeat_count_var.set(text_of(plc_settings.value("repeat_count")));
  selected_value.set(text_of(plc_settings.value("default_value")));
  mode_var.set(text_of(lot_settings.value("default_type")));
}

}  // namespace quarnel
