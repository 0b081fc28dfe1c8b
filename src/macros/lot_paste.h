#pragma once

#include "macros/lot_numbers_file.h"
#include "macros/macro_runner.h"

namespace quarnel {

inline constexpr const char* LOT_PASTE_NAME = "LOT 스캔 붙여넣기";

// The "붙여넣기" button of the LOT panel: reads lot_numbers.json and, when it holds LOT
// rows, starts paste_lot_no with them; otherwise an error box says why and nothing starts.
// GUI thread.
void run_lot_paste();

// The worker: types every LOT of every product row into the target's LOT input, waiting for
// the target after each, entering the LOT a first-in prompt asks for before the LOT again,
// and acknowledging alerts. The number of product rows is the number of rows given. Tests
// the stop flag before each product row, each LOT and each pass through a first-in prompt.
// However it ends, the operator is told which LOTs the target took, which an alert refused
// and which were never entered (the summary box, or the early-end box of a failure).
void paste_lot_no(const LotRows& rows, const MacroEnv& env);

}  // namespace quarnel
