#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

// The exact value of a number: its sign, its significant digits without leading or trailing
// zeros, and the power of ten of the last of them. "1.50e2" and "150" both give
// {false, "15", 1}; zero has no digits. Two texts are the same number exactly when these agree.
struct ExactNumber {
  bool negative = false;
  std::string digits;
  long long exponent = 0;
  friend bool operator==(const ExactNumber&, const ExactNumber&) = default;
};

// Of a JSON number text; nothing for the words NaN, Infinity and -Infinity and for any text
// that is no number.
std::optional<ExactNumber> exact_number(std::string_view json_number);
// Of the shortest text that reads back as d; nothing for NaN and the infinities.
std::optional<ExactNumber> exact_number(double d);

}  // namespace quarnel
