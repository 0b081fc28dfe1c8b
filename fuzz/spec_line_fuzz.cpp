/*
 * Evaluates one arbitrary line and reads it separately, then holds the two results against each
 * other. A value must exist exactly when the reading does, carry its decimals and lie within its
 * bounds.
 */
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_checks.h"
#include "values/spec_line.h"
#include "values/spec_line_reading.h"

using namespace quarnel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const std::string value = calculate_spec_value(line);
  const auto values = read_spec_line(line);
  fuzz_require(values.has_value() == !value.empty(), "evaluation and reading agree");
  if (!values) return 0;

  fuzz_require(is_value_text(value, values->decimals), "value has the line's decimals");
  // A fixed text leaves nothing to draw, so the checks of offsets and bounds do not apply.
  if (values->fixed_text) {
    fuzz_require(value == *values->fixed_text, "zero tolerance gives the base");
    return 0;
  }
  fuzz_require(values->low_offset <= values->high_offset, "offsets in order");
  // "-0.05" passes because the 5 is found; "-0.00" fails.
  fuzz_require(value.rfind("-0", 0) != 0 || value.find_first_not_of("-0.") != std::string::npos,
               "a drawn zero has no sign");
  const double v = std::strtod(value.c_str(), nullptr);
  const double smallest = std::strtod(smallest_spec_value(*values).c_str(), nullptr);
  const double largest = std::strtod(largest_spec_value(*values).c_str(), nullptr);
  fuzz_require(smallest <= v && v <= largest, "value within the line's bounds");
  return 0;
}
