#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

// A spec line is either a range ('10~12') or a base value with a tolerance ('12.5 ±0.3').
enum class SpecLineForm { range, tolerance };

// Everything one spec line allows. Its results are the numbers (base_units + k) / 10^decimals
// for every integer k in [low_offset, high_offset], each equally likely, written with exactly
// `decimals` decimals; or, for a tolerance of zero, the single text fixed_text.
struct SpecLineValues {
  SpecLineForm form = SpecLineForm::tolerance;
  int decimals = 0;
  // As read from the line: the base value and the offsets, or 0 and the range bounds.
  double base = 0.0;
  double lower = 0.0;
  double upper = 0.0;
  // The grid the draw works on, in units of the last decimal.
  std::int64_t base_units = 0;
  std::int64_t low_offset = 0;
  std::int64_t high_offset = 0;
  std::optional<std::string> fixed_text;
};

// Reads one spec line (UTF-8; invalid bytes count as text). nullopt when the line is not a
// valid spec line, including lines whose numbers do not fit the arithmetic.
std::optional<SpecLineValues> read_spec_line(std::string_view line_text);
std::optional<SpecLineValues> read_spec_line(std::u32string_view line_text);

// One value drawn from the random source.
std::string draw_spec_value(const SpecLineValues& values);

// The text of the result base_units + k, written as a drawn value is.
std::string spec_value_text(const SpecLineValues& values, std::int64_t units);
std::string smallest_spec_value(const SpecLineValues& values);
std::string largest_spec_value(const SpecLineValues& values);
// One unit of the last decimal: "1", "0.1", "0.01", ...
std::string spec_value_step(const SpecLineValues& values);
// How many different results the line can give, in decimal digits (up to 2^64).
std::string spec_value_count(const SpecLineValues& values);

}  // namespace quarnel
