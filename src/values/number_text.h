#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

// To the nearest integer, ties to the even one, whatever the current rounding mode.
double round_half_even(double value);

// The value as an int64 when it is an integer inside the int64 range.
std::optional<std::int64_t> exact_int64(double value);

// 10^exponent as the nearest double (infinite beyond the double range).
double power_of_ten(int exponent);

// Reads "[-]digits[.digits]" (ASCII) as the nearest double; an overflowing value is infinite,
// an underflowing one a zero of the same sign.
double parse_decimal(std::string_view ascii_number);

// Fixed-point text with exactly `decimals` digits after the point, correctly rounded from the
// double; a negative zero keeps its sign. Empty for a value that is not finite.
std::string format_fixed(double value, int decimals);

// An integer-valued double in decimal digits, every digit exact; zero is "0" whatever its sign.
std::string format_integer(double integer_value);

std::string format_int64(std::int64_t value);

}  // namespace quarnel
