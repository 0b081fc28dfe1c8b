#pragma once

#include <string>
#include <string_view>

namespace quarnel {

// One spec line (UTF-8) → one value drawn within its tolerance or range, with the line's own
// number of decimals, in ASCII digits. Empty when the line is not a valid spec line. Never
// throws.
std::string calculate_spec_value(std::string_view line_text);

}  // namespace quarnel
