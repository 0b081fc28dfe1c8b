#pragma once

#include <optional>
#include <string_view>

namespace quarnel {

// A version is one or more numbers of decimal digits (any script's, each counting by its
// value) joined by single dots. Numbers of any length compare exactly.

bool is_version(std::string_view utf8_text);

// <0, 0 or >0 as a is older than, equal to or newer than b; missing numbers count as zero.
// nullopt when either is not a version.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

}  // namespace quarnel
