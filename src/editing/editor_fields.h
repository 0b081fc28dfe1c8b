#pragma once

#include <optional>
#include <string>
#include <vector>

#include "settings/settings_value.h"

namespace quarnel {

// The control a row of the settings editor gets, by the first rule that matches.
enum class ControlKind {
  value_choice,  // key default_value: "이전 측정값1" / "이전 측정값2"
  type_choice,   // key default_type: the four extrusion types
  check_box,     // a truth value
  point_row,     // a list of exactly two elements: x and y displays and a capture button
  number_entry,  // an integer or a decimal: a text entry that opens the touch keypad
  text_entry,    // anything else
};

ControlKind control_for(const std::string& key, const Value& value);

// What one row holds while the editor is open, apart from its widgets.
struct EditorField {
  std::string key;
  ControlKind control = ControlKind::text_entry;
  std::string text;      // lists and entries
  bool checked = false;  // check boxes
  std::string x, y;      // point rows
  Value opened_with;     // the value the row was built from (used when the group lost the key)
};

// A field as the row shows it when first built from a value.
EditorField field_for(const std::string& key, const Value& value);
// Puts a value (a default) into the field by the field's own kind.
void show_value_in_field(EditorField& field, const Value& value);

// Settings that a macro waits or counts by: a negative or non-finite number there would make
// it send keys with no wait at all or loop for ever, so a save refuses such a value.
bool must_be_finite_and_not_negative(const std::string& key);

struct SaveResult {
  SettingsGroup group;                 // the group with the fields written in
  std::optional<std::string> refused;  // the first key whose number is refused; group unused
};

// Writes the fields into a copy of the group as it is now. The kind stored follows the kind
// the group holds: a field that does not parse as that kind leaves its key unchanged.
SaveResult apply_fields(const SettingsGroup& current, const std::vector<EditorField>& fields);

// True at the first field that differs from the group by value (a text that does not parse
// counts as a difference), with the same tests as apply_fields.
bool fields_differ(const SettingsGroup& current, const std::vector<EditorField>& fields);

}  // namespace quarnel
