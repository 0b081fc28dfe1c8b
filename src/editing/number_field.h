#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quarnel {

// How an editor field's text is read as a number when it is saved or compared with the group.
// Both forms accept white space at both ends, an optional "+" or "-", decimal digits of any
// script (full-width ones too) and single underscores between two digits.

// Whole numbers only: no point, no exponent, nothing empty. Beyond 64 bits fails as well.
std::optional<std::int64_t> parse_integer_field(std::string_view utf8);
// A whole number written as parse_integer_field reads it that does not fit 64 bits.
bool is_integer_beyond_64_bits(std::string_view utf8);

// Digits with an optional fraction (a point with digits on at least one side) and an optional
// exponent, or "inf", "infinity" or "nan" in any letter case. Too large gives an infinity,
// too small a zero of the sign written.
std::optional<double> parse_decimal_field(std::string_view utf8);

}  // namespace quarnel
