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

// Why a save does not take a field.
enum class RefusalReason {
  not_integer,      // an integer row whose text is no whole number
  integer_too_big,  // a whole number beyond 64 bits
  not_number,       // a decimal row whose text is no number
  negative,         // a number a macro waits or counts by that is negative or not finite
  point,            // a point row whose displays are not two whole numbers
  unknown_key,      // a wake key that the input layer has no key for
};

struct Refusal {
  std::string key;
  RefusalReason reason;
  friend bool operator==(const Refusal&, const Refusal&) = default;
};

struct SaveResult {
  SettingsGroup group;           // the group with the fields written in
  std::vector<Refusal> refused;  // every field the save cannot take, in row order; when any,
                                 // the group is not to be used
};

// Writes the fields into a copy of the group as it is now. The kind stored follows the kind
// the group holds; a field that does not parse as that kind is refused. A field that still
// shows the value as it was opened keeps that value exactly (a file's wide number too).
SaveResult apply_fields(const SettingsGroup& current, const std::vector<EditorField>& fields);

// A few names the wake key may have, for the refusal message.
inline constexpr const char* WAKE_KEY_EXAMPLES = "shift, ctrl, alt, space, enter, f1 ~ f24";

// True at the first field that differs from the group by value (a text that does not parse
// counts as a difference), with the same tests as apply_fields.
bool fields_differ(const SettingsGroup& current, const std::vector<EditorField>& fields);

}  // namespace quarnel
