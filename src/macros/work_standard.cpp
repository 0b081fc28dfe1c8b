/*
 * Gives the work-standard workers their start point, their paced input and the progress text for
 * an early end. Positions are looked up in plc_settings at each call, while the delay is read
 * once, when a PacedInput is constructed. Unusable settings surface as exceptions, except that
 * work_standard_start_point returns nullopt and leaves the throwing to require_start_point.
 */
#include "macros/work_standard.h"

#include "macros/macro_failure.h"
#include "settings/settings_store.h"

namespace quarnel {

namespace {

double read_delay() {
  const auto group = plc_settings.get();
  const auto delay = as_number(find_value(*group, "delay"));
  if (!delay) throw unusable_setting("plc_settings", "delay", SettingKind::number);
  return *delay;
}

}  // namespace

std::optional<ScreenPoint> work_standard_start_point(const std::string& value_choice) {
  const auto group = plc_settings.get();
  const char* key = value_choice == VALUE_CHOICE_1 ? "start_position1" : "start_position2";
  return as_point(find_value(*group, key));
}

void note_table_row(const MacroEnv& env, std::int64_t row) {
  if (row < 0) {
    note_progress(env, "첫 행을 시작하기 전", "입력된 값은 없습니다.");
    return;
  }
  // Rows count from 0 but the text counts from 1: row 3 reports the 4th row as possibly incomplete
  // and rows 1~3 as entered.
  const std::string number = std::to_string(row + 1);
  std::string entered = "그 앞에 입력된 행은 없습니다.";
  if (row == 1) entered = "1번째 행은 입력되었습니다.";
  if (row > 1) entered = "1~" + std::to_string(row) + "번째 행은 입력되었습니다.";
  note_progress(env, number + "번째 행 (이 행은 다 입력되지 않았을 수 있으니 확인하세요)",
                std::move(entered));
}

ScreenPoint require_start_point(const std::optional<ScreenPoint>& start) {
  if (!start) {
    throw MacroFailure(
        "plc_settings: the start position is not a screen point",
        "작업표준 설정의 시작 좌표 값을 쓸 수 없습니다: 화면 좌표 [x, y]가 아닙니다.");
  }
  return *start;
}

// Only a reference to env is kept, so env must outlive this object.
PacedInput::PacedInput(const MacroEnv& env) : env_(env), delay_(read_delay()) {}

void PacedInput::wait() { env_.sleeper.sleep_for(delay_); }

void PacedInput::click(ScreenPoint p) {
  env_.input.click(p);
  wait();
}

void PacedInput::click_input_button() {
  const auto group = plc_settings.get();
  const auto point = as_point(find_value(*group, "input_position"));
  if (!point) throw unusable_setting("plc_settings", "input_position", SettingKind::screen_point);
  // Going through click() adds the usual wait.
  click(*point);
}

void PacedInput::key(const std::string& key_name) {
  env_.input.key_press(key_name);
  wait();
}

void PacedInput::chord(const std::string& first, const std::string& second) {
  env_.input.key_chord(first, second);
  wait();
}

std::string PacedInput::read_clipboard() { return env_.input.clipboard_read(); }

void PacedInput::write_clipboard(const std::string& text) {
  env_.input.clipboard_write(text);
  wait();
}

}  // namespace quarnel
