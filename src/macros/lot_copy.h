#pragma once

#include <optional>
#include <string>
#include <vector>

#include "macros/lot_numbers_file.h"
#include "macros/macro_runner.h"

namespace quarnel {

inline constexpr const char* LOT_COPY_NAME = "LOT 스캔 복사";

// How many product rows an extrusion type has ("단일 압출" 1 ... "4중 압출" 4); nothing for
// any other text.
std::optional<int> product_rows_of(const std::string& extrusion_type);

// Each LOT once, where it first came; case and every character count ("a1" is not "A1").
std::vector<std::string> drop_repeats(const std::vector<std::string>& lots);

// The "복  사" button of the LOT panel: no preparation of its own, starts copy_lot_no.
// GUI thread.
void run_lot_copy();

// The worker: walks the product rows of the LOT panel's extrusion type, copies copy_count
// LOTs from each row's LOT list and then replaces lot_numbers.json. A stop, or any failure,
// before the last row is done leaves the file as it was. A file that cannot be replaced ends
// the worker with a box of its own: the file, the system's reason, and the time of the copy
// whose LOT numbers it still holds. Tests the stop flag before each product row and before
// each copy.
void copy_lot_no(const MacroEnv& env);

}  // namespace quarnel
