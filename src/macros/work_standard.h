#pragma once

#include <optional>
#include <string>

#include "macros/macro_runner.h"
#include "platform/screen_point.h"

namespace quarnel {

// The value choice that starts from previous-value column 1; any other text means column 2.
inline constexpr const char* VALUE_CHOICE_1 = "이전 측정값1";

// The first cell of the previous-value column chosen by value_choice, from the current
// plc_settings; nullopt when that setting is not a screen point.
std::optional<ScreenPoint> work_standard_start_point(const std::string& value_choice);

// Input of the work-standard workers, each action followed by the wait d of `delay`, read
// once when the worker takes its pace.
class PacedInput {
 public:
  // Reads `delay` from plc_settings now; throws when it is not a number.
  explicit PacedInput(const MacroEnv& env);

  void click(ScreenPoint p);
  // Clicks the input button at the `input_position` it holds at this moment.
  void click_input_button();
  void key(const std::string& key_name);
  void chord(const std::string& first, const std::string& second);
  std::string read_clipboard();  // no wait of its own
  void write_clipboard(const std::string& text);

 private:
  void wait();

  const MacroEnv& env_;
  double delay_;
};

// Tells the box of an early end that the worker is about to begin table row `row` (counted
// from 0), or, for row -1, that it has not reached the first row yet.
void note_table_row(const MacroEnv& env, std::int64_t row);

// The start point a command fixed, or the failure of the worker's first click.
ScreenPoint require_start_point(const std::optional<ScreenPoint>& start);

}  // namespace quarnel
