/*
 * Turns settings values into editor fields and edited fields back into settings values. field_for
 * picks a control and fills the matching display members; apply_fields later reads them by the
 * kind of value the group holds at that moment, gathers refusals and writes into a copy.
 * fields_differ makes the same reading but only compares. Both first ask shows_unchanged whether a
 * number or point still looks as it would in a new row, so an untouched one is not parsed again.
 */
#include "editing/editor_fields.h"

#include <cmath>

#include "editing/field_text.h"
#include "editing/number_field.h"
#include "platform/key_names.h"

namespace quarnel {

namespace {

// Only the length counts: a list of two texts also gets a point row, though an edited one must
// parse as two integers.
bool is_point_like(const Value& v) {
  const auto* a = std::get_if<Array>(&v.data);
  return a != nullptr && a->size() == 2;
}

bool takes_text(ControlKind c) {
  return c != ControlKind::check_box && c != ControlKind::point_row;
}

// The value the group holds for the field's key now, or what the row was built from.
const Value& current_value(const SettingsGroup& group, const EditorField& field) {
  // The result refers into the group or the field, so neither may change while it is in use.
  // apply_fields reads from current and writes to a separate copy, which keeps it valid.
  const Value* v = find_value(group, field.key);
  return v != nullptr ? *v : field.opened_with;
}

std::optional<Value> parsed_point(const EditorField& field) {
  if (field.control != ControlKind::point_row) return std::nullopt;
  const auto x = parse_integer_field(field.x);
  const auto y = parse_integer_field(field.y);
  if (!x || !y) return std::nullopt;
  return Value(Array{Value(*x), Value(*y)});
}

// NaN needs its own test because NaN < 0 is false. -0.0 passes, as it is not less than 0.
bool refusable(double number) { return std::isnan(number) || std::isinf(number) || number < 0; }

// NaN never equals itself, so without the second test "NaN" typed over a held nan would count as a
// change.
bool same_number(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The field still shows what a row built from `held` shows: the operator left it alone.
bool shows_unchanged(const EditorField& field, const Value& held) {
  // Displays are compared, not values: over a held 1.0 the text "1.00" is not unchanged and goes
  // on to the parser. The control differs when the group's value has changed kind since the row
  // was built.
  const EditorField fresh = field_for(field.key, held);
  if (fresh.control != field.control) return false;
  if (field.control == ControlKind::point_row) return field.x == fresh.x && field.y == fresh.y;
  if (field.control == ControlKind::check_box) return field.checked == fresh.checked;
  return field.text == fresh.text;
}

bool is_number_or_point(const Value& v) { return is_point_like(v) || v.is_int() || v.is_double(); }

bool holds_integer(const Value& v) { return v.is_int() || v.is_wide_integer(); }

// The value a changed number or point field stores, or why it cannot.
struct Parsed {
  // Both members empty means that the row's control cannot express the held kind; apply_fields
  // then leaves the key alone.
  std::optional<Value> value;
  std::optional<RefusalReason> refusal;
};

Parsed parse_changed(const EditorField& field, const Value& held) {
  if (is_point_like(held)) {
    if (auto point = parsed_point(field)) return {std::move(point), std::nullopt};
    return {std::nullopt, RefusalReason::point};
  }
  if (!takes_text(field.control)) return {std::nullopt, std::nullopt};
  // The held kind picks the parser: "5" over the integer 3 stores the integer 5, but over 3.0 it
  // stores the decimal 5.0. "2.5" over an integer is refused.
  if (holds_integer(held)) {
    if (const auto n = parse_integer_field(field.text)) return {Value(*n), std::nullopt};
    return {std::nullopt, is_integer_beyond_64_bits(field.text) ? RefusalReason::integer_too_big
                                                                : RefusalReason::not_integer};
  }
  if (const auto d = parse_decimal_field(field.text)) return {Value(*d), std::nullopt};
  return {std::nullopt, RefusalReason::not_number};
}

}  // namespace

ControlKind control_for(const std::string& key, const Value& value) {
  // The key rules precede the kind rules, so default_type gets its list even when the group holds
  // a number there.
  if (key == "default_value") return ControlKind::value_choice;
  if (key == "default_type") return ControlKind::type_choice;
  if (value.is_bool()) return ControlKind::check_box;
  if (is_point_like(value)) return ControlKind::point_row;
  if (value.is_int() || value.is_double()) return ControlKind::number_entry;
  return ControlKind::text_entry;
}

void show_value_in_field(EditorField& field, const Value& value) {
  switch (field.control) {
    case ControlKind::check_box:
      if (value.is_bool()) field.checked = std::get<bool>(value.data);
      return;
    case ControlKind::point_row:
      if (is_point_like(value)) {
        const auto& a = std::get<Array>(value.data);
        field.x = field_text_form(a[0]);
        field.y = field_text_form(a[1]);
      }
      return;
    default:
      field.text = field_text_form(value);
  }
}

EditorField field_for(const std::string& key, const Value& value) {
  EditorField field;
  field.key = key;
  field.control = control_for(key, value);
  field.opened_with = value;
  // The control must be set before this call, which chooses the member to fill by it.
  show_value_in_field(field, value);
  return field;
}

bool must_be_finite_and_not_negative(const std::string& key) {
  return key == "delay" || key == "maximum_paste_delay" || key == "wake_delay" ||
         key == "copy_count" || key == "repeat_count" || key == "random_range";
}

SaveResult apply_fields(const SettingsGroup& current, const std::vector<EditorField>& fields) {
  SaveResult result{current, {}};
  for (const EditorField& field : fields) {
    // The value comes from current and not from result.group, so fields written earlier in the
    // loop do not affect how this one is read.
    const Value& held = current_value(current, field);
    std::optional<Value> stored;
    if (held.is_bool()) {
      if (field.control == ControlKind::check_box) stored = Value(field.checked);
    } else if (is_number_or_point(held)) {
      if (shows_unchanged(field, held)) {
        stored = held;
      } else {
        Parsed parsed = parse_changed(field, held);
        if (parsed.refusal) result.refused.push_back({field.key, *parsed.refusal});
        stored = std::move(parsed.value);
      }
    } else if (takes_text(field.control)) {
      stored = Value(field.text);
      // Sleep prevention would press nothing, without a word, for a name it has no key for.
      if (field.key == "wake_key" && !find_key(field.text)) {
        result.refused.push_back({field.key, RefusalReason::unknown_key});
      }
    }
    // A field refused by its parser has no value and leaves here, so the range check cannot report
    // it a second time.
    if (!stored) continue;
    // Unchanged values are checked too: a delay of -1 that came from the file blocks the save
    // until it is corrected.
    if (must_be_finite_and_not_negative(field.key)) {
      const auto number = as_number(&*stored);
      if (number && refusable(*number))
        result.refused.push_back({field.key, RefusalReason::negative});
    }
    set_value(result.group, field.key, std::move(*stored));
  }
  return result;
}

bool fields_differ(const SettingsGroup& current, const std::vector<EditorField>& fields) {
  for (const EditorField& field : fields) {
    const Value& held = current_value(current, field);
    // Without this skip a list such as [1.5, 2] would count as changed for ever, because "1.5"
    // does not parse as an integer.
    if (is_number_or_point(held) && shows_unchanged(field, held)) continue;
    if (held.is_wide_integer()) return true;  // no 64-bit field text can equal it
    if (held.is_bool()) {
      if (field.control != ControlKind::check_box) return true;
      if (field.checked != std::get<bool>(held.data)) return true;
    } else if (is_point_like(held)) {
      const auto point = parsed_point(field);
      if (!point || !(*point == held)) return true;
    } else if (held.is_int()) {
      const auto n = takes_text(field.control) ? parse_integer_field(field.text) : std::nullopt;
      // Values are compared here, so "5 " over a held 5 is no difference although the display has
      // changed.
      if (!n || *n != std::get<std::int64_t>(held.data)) return true;
    } else if (held.is_double()) {
      const auto d = takes_text(field.control) ? parse_decimal_field(field.text) : std::nullopt;
      if (!d || !same_number(*d, std::get<double>(held.data))) return true;
    } else {
      const auto* s = std::get_if<std::string>(&held.data);
      if (s == nullptr || !takes_text(field.control) || field.text != *s) return true;
    }
  }
  return false;
}

}  // namespace quarnel
