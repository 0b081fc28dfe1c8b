#include "values/spec_line.h"

#include "values/spec_line_reading.h"

namespace quarnel {

std::string calculate_spec_value(std::string_view line_text) {
  try {
    const auto values = read_spec_line(line_text);
    if (!values) return {};
    return draw_spec_value(*values);
  } catch (...) {
    // Allocation failure on an absurd line: the line simply is not valid.
    return {};
  }
}

}  // namespace quarnel
