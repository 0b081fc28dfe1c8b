/*
 * Formats a value for display; number_text wins over the parsed number, so a number keeps the
 * spelling stored with it.
 */
#include "editing/field_text.h"

#include <cmath>

#include "settings/settings_json.h"

namespace quarnel {

std::string field_text_form(const Value& v) {
  if (!v.number_text.empty()) return v.number_text;
  if (const auto* d = std::get_if<double>(&v.data)) {
    if (std::isnan(*d)) return "nan";
    if (std::isinf(*d)) return *d > 0 ? "inf" : "-inf";
    return decimal_text(*d);
  }
  return text_form(v);
}

}  // namespace quarnel
