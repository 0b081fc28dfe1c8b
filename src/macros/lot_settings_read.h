#pragma once

#include <cstdint>
#include <string>

#include "platform/screen_point.h"

namespace quarnel {

// Product row i of the target's product list lies this many pixels below row i - 1.
inline constexpr int PRODUCT_ROW_STEP = 50;

// Row `row` (counted from 0) of the product list whose first row is at `first`.
ScreenPoint product_row_point(ScreenPoint first, std::int64_t row);

// Readers of the current lot_settings group for the LOT macros. The store keeps whatever a
// hand-edited file holds; a value the macro cannot use throws a MacroFailure naming the
// key, which ends the worker (and is logged) before the action that needed it.
double lot_seconds(const std::string& key);
ScreenPoint lot_point(const std::string& key);
// A count that must be whole (5 or 5.0); a negative count means none.
std::int64_t lot_count(const std::string& key);
// A switch: truth values as they are; numbers, texts and lists count as JSON truthiness would
// have it (0, "", [] and null are off).
bool lot_switch(const std::string& key);

}  // namespace quarnel
