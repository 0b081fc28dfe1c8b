#include "macros/plc_value_paste.h"

#include "files/value_folder.h"
#include "macros/entry_journal.h"
#include "macros/macro_failure.h"
#include "macros/macro_frame.h"
#include "macros/panel_fields.h"
#include "macros/work_standard.h"
#include "platform/message_box.h"
#include "values/spec_file.h"
#include "values/spec_line.h"

namespace quarnel {

void run_plc_value_paste() {
  if (macro_running()) return;
  SpecFileReading reading = read_spec_file(selected_spec_file.get(), get_value_folder());
  if (reading.failure) {
    show_message_box(*reading.failure);
    return;
  }
  const auto start = work_standard_start_point(selected_value.get());
  start_macro(PLC_VALUE_PASTE_NAME,
              [lines = std::move(reading.accepted_lines), start](const MacroEnv& env) {
                paste_plc_spec(lines, start, env);
              });
}

void paste_plc_spec(const std::vector<std::string>& lines, std::optional<ScreenPoint> start,
                    const MacroEnv& env) {
  note_table_row(env, -1);
  env.sleeper.sleep_for(OPENING_WAIT);
  const bool column1 = selected_value.get() == VALUE_CHOICE_1;
  PacedInput in(env);
  in.click(require_start_point(start));
  bool first_line = true;
  std::int64_t row = 0;
  for (const std::string& line : lines) {
    if (stop_macro.load()) return;
    note_table_row(env, row++);
    // A fresh draw for every run: the value computed while the file was read is not reused.
    const std::string value = calculate_spec_value(line);
    // Accepted lines always give a value; an empty one must never be entered into the table.
    if (value.empty()) {
      throw MacroFailure("spec line gave no value: " + line,
                         "규격 파일의 줄 \"" + line + "\"에서 값을 얻지 못했습니다.");
    }
    in.write_clipboard(value);
    if (first_line) {
      // From the start cell across to the input column, which the worker then keeps.
      const int moves = column1 ? 3 : 2;
      for (int i = 0; i < moves; ++i) in.key("right");
      first_line = false;
    } else {
      in.key("down");
      in.key("f2");
    }
    in.key("space");
    in.chord("ctrl", "v");
    write_journal({PLC_VALUE_PASTE_NAME, std::to_string(row) + "번째 행", value, "입력"});
    in.click_input_button();
  }
}

}  // namespace quarnel
