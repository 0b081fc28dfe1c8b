#pragma once

#include <optional>
#include <string>
#include <vector>

#include "macros/macro_runner.h"
#include "platform/screen_point.h"

namespace quarnel {

inline constexpr const char* PLC_VALUE_PASTE_NAME = "작업표준값 붙여넣기";

// The "붙여넣기" button of the work-standard panel: reads the chosen spec file (its message box
// ends the command) and starts paste_plc_spec with its accepted lines from the start point of
// the value choice. GUI thread.
void run_plc_value_paste();

// The worker: enters one freshly computed value per accepted line, one table row per line,
// starting in the row of the start point. Tests the stop flag before each line. An empty start
// means the setting was no screen point: the worker fails at its first click.
void paste_plc_spec(const std::vector<std::string>& lines, std::optional<ScreenPoint> start,
                    const MacroEnv& env);

}  // namespace quarnel
