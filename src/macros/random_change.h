#pragma once

#include <string>

#include "settings/settings_value.h"

namespace quarnel {

// The random change of a copied number: raw_text shifted by a whole number of units of its
// last digit, drawn uniformly from -r to r, where r is random_range (a number, or a text
// holding one) truncated toward zero. The result is written in ASCII digits without commas
// or surrounding white space. Anything that is not a plain integer or plain decimal, and any
// range that is not a positive number, gives raw_text back untouched. Never throws.
std::string calculate_random_value(const std::string& raw_text, const Value& random_range);

}  // namespace quarnel
