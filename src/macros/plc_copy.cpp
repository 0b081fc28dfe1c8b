#include "macros/plc_copy.h"

#include <charconv>
#include <string>

#include "macros/entry_journal.h"
#include "macros/macro_frame.h"
#include "macros/panel_fields.h"
#include "macros/random_change.h"
#include "macros/whole_number.h"
#include "macros/work_standard.h"
#include "platform/message_box.h"
#include "settings/settings_store.h"
#include "text/unicode_text.h"

namespace quarnel {

namespace {

// The entry's whole number, or nullopt for anything else (12.0, empty, beyond 64 bits).
std::optional<std::int64_t> parse_row_count(const std::string& entry_text) {
  const auto decoded = decode_utf8_strict(entry_text);
  if (!decoded) return std::nullopt;
  const auto ascii = parse_whole_number(*decoded);
  if (!ascii) return std::nullopt;
  std::int64_t rows = 0;
  const auto [end, ec] = std::from_chars(ascii->data(), ascii->data() + ascii->size(), rows);
  if (ec != std::errc() || end != ascii->data() + ascii->size()) return std::nullopt;
  return rows;
}

void store_repeat_count(std::int64_t rows) {
  SettingsGroup group = *plc_settings.get();
  set_value(group, "repeat_count", Value(rows));
  plc_settings.replace(std::move(group));
  save_plc_settings();
}

// The store keeps whatever kind a hand-edited file holds; a value of another kind counts as
// JSON truthiness would have it (0, "", null and empty lists switch the change off).
bool use_random_now() {
  const auto group = plc_settings.get();
  const Value* v = find_value(*group, "use_random");
  if (v == nullptr) return true;
  if (const auto b = as_bool(v)) return *b;
  if (const auto n = as_number(v)) return *n != 0;
  if (const auto s = as_string(v)) return !s->empty();
  if (v->is_array()) return !std::get<Array>(v->data).empty();
  if (v->is_object()) return !std::get<Object>(v->data).empty();
  return false;  // null
}

Value random_range_now() {
  const auto group = plc_settings.get();
  const Value* v = find_value(*group, "random_range");
  return v != nullptr ? *v : Value(2);
}

}  // namespace

void run_plc_copy() {
  if (macro_running()) return;
  const auto rows = parse_row_count(entry_repeat_count_var.get());
  if (!rows) {
    show_message_box({BoxKind::error, "오류", "작업표준 마지막 번호는 정수여야 합니다."});
    return;
  }
  store_repeat_count(*rows);
  const auto start = work_standard_start_point(selected_value.get());
  const std::int64_t row_count = *rows;
  start_macro(PLC_COPY_NAME,
              [row_count, start](const MacroEnv& env) { copy_plc(row_count, start, env); });
}

void copy_plc(std::int64_t rows, std::optional<ScreenPoint> start, const MacroEnv& env) {
  note_table_row(env, -1);
  env.sleeper.sleep_for(OPENING_WAIT);
  const bool column1 = selected_value.get() == VALUE_CHOICE_1;
  PacedInput in(env);
  in.click(require_start_point(start));
  // Column 1 lies one column further from the input column than column 2.
  const int moves = column1 ? 3 : 2;
  for (std::int64_t row = 0; row < rows; ++row) {
    if (stop_macro.load()) return;
    note_table_row(env, row);
    in.key("f2");
    in.chord("ctrl", "c");
    // What the paste will enter, for the journal: the copied value, or its changed form.
    std::string entered = in.read_clipboard();
    if (use_random_now()) {
      entered = calculate_random_value(entered, random_range_now());
      in.write_clipboard(entered);
    }
    for (int i = 0; i < moves; ++i) in.key("right");
    in.key("space");
    in.chord("ctrl", "v");
    write_journal({PLC_COPY_NAME, std::to_string(row + 1) + "번째 행", entered, "입력"});
    in.click_input_button();
    in.key("down");
    for (int i = 0; i < moves; ++i) in.key("left");
  }
}

}  // namespace quarnel
