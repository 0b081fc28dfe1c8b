#include "values/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace quarnel {

double round_half_even(double value) {
  if (!std::isfinite(value)) return value;
  // value - trunc(value) is exact, so a tie is recognised without error; halving is exact too.
  if (std::fabs(value - std::trunc(value)) == 0.5) return 2.0 * std::round(value / 2.0);
  return std::round(value);
}

std::optional<std::int64_t> exact_int64(double value) {
  // -2^63 is a double; 2^63 is the first one past the range.
  constexpr double limit = 9223372036854775808.0;
  if (!(value >= -limit && value < limit)) return std::nullopt;
  if (std::trunc(value) != value) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

double power_of_ten(int exponent) {
  // Up to 10^22 every power is a double exactly.
  static constexpr std::array<double, 23> exact = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (exponent < 0) return std::nan("");
  if (exponent < static_cast<int>(exact.size())) return exact[exponent];
  if (exponent > 308) return HUGE_VAL;
  const std::string text = "1e" + std::to_string(exponent);
  double value = HUGE_VAL;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

double parse_decimal(std::string_view ascii_number) {
  double value = 0.0;
  const char* first = ascii_number.data();
  const char* last = first + ascii_number.size();
  const auto result = std::from_chars(first, last, value, std::chars_format::fixed);
  if (result.ec == std::errc::result_out_of_range) {
    // Out of range either way: a non-zero digit before the point means too large.
    bool large = false;
    for (char c : ascii_number) {
      if (c == '.') break;
      if (c >= '1' && c <= '9') large = true;
    }
    value = large ? HUGE_VAL : 0.0;
    const bool negative = !ascii_number.empty() && ascii_number.front() == '-';
    return negative ? -value : value;
  }
  if (result.ec != std::errc() || result.ptr != last) return std::nan("");
  return value;
}

std::string format_fixed(double value, int decimals) {
  if (!std::isfinite(value) || decimals < 0) return {};
  // At most 309 digits before the point, plus sign and point.
  std::string text(static_cast<std::size_t>(decimals) + 320, '\0');
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value,
                                          std::chars_format::fixed, decimals);
  if (error != std::errc()) return {};
  text.resize(static_cast<std::size_t>(end - text.data()));
  return text;
}

std::string format_integer(double integer_value) {
  if (integer_value == 0.0) return "0";
  return format_fixed(integer_value, 0);
}

std::string format_int64(std::int64_t value) { return std::to_string(value); }

}  // namespace quarnel
