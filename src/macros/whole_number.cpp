/*
 * Reduces typed digits of any script to one canonical ASCII string; no integer is built, so long
 * input cannot overflow.
 */
#include "macros/whole_number.h"

#include "text/unicode_text.h"

namespace quarnel {

std::optional<std::string> parse_whole_number(std::u32string_view text) {
  text = trim_white_space(text);
  bool negative = false;
  if (!text.empty() && (text.front() == U'+' || text.front() == U'-')) {
    negative = text.front() == U'-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::string digits;
  for (char32_t c : text) {
    if (!is_decimal_digit(c)) return std::nullopt;
    const int d = decimal_digit_value(c);
    // A digit string still empty at the end means zero, so "-00" gives "0" while "-007" gives
    // "-7".
    if (digits.empty() && d == 0) continue;  // leading zeros
    digits.push_back(static_cast<char>('0' + d));
  }
  if (digits.empty()) return std::string("0");
  return negative ? "-" + digits : digits;
}

}  // namespace quarnel
