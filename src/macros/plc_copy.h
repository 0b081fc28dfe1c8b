#pragma once

#include <cstdint>
#include <optional>

#include "macros/macro_runner.h"
#include "platform/screen_point.h"

namespace quarnel {

inline constexpr const char* PLC_COPY_NAME = "작업표준 복사";

// The "복  사" button of the work-standard panel: reads the row count from the repeat-count
// entry (an error box when it is no whole number), stores and saves it as repeat_count, and
// starts copy_plc from the start point of the value choice. GUI thread.
void run_plc_copy();

// The worker: copies the chosen previous-value column into the input column, one table row
// after another, for `rows` rows (none when rows <= 0), changing each number at random when
// use_random is on. Tests the stop flag before each row. An empty start means the setting was
// no screen point: the worker fails at its first click.
void copy_plc(std::int64_t rows, std::optional<ScreenPoint> start, const MacroEnv& env);

}  // namespace quarnel
