#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

// A whole number as the operator may type it: optional white space, an optional sign, one or
// more decimal digits of any script, optional white space. Gives "[-]digits" in ASCII without
// leading zeros ("0" for zero, never "-0"), or nullopt.
std::optional<std::string> parse_whole_number(std::u32string_view text);

}  // namespace quarnel
