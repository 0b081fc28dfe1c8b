/*
 * Classifies single code points as white space or decimal digits and builds small view helpers on
 * those tests. ASCII is decided by plain comparisons; digits beyond it are looked up in Qt's
 * character tables.
 */
#include "text/unicode_text.h"

#include <QChar>

namespace quarnel {

bool is_white_space(char32_t c) {
  // The White_Space property of the Unicode character database.
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  if (c < 0x85) return false;
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_decimal_digit(char32_t c) {
  if (c < 0x80) return c >= U'0' && c <= U'9';
  return c <= 0x10FFFF && QChar::category(c) == QChar::Number_DecimalDigit;
}

int decimal_digit_value(char32_t c) {
  // Only meaningful after is_decimal_digit has said yes: U'7' gives 7, but U'A' would give 17.
  if (c < 0x80) return static_cast<int>(c - U'0');
  return QChar::digitValue(c);
}

bool has_decimal_digit(std::u32string_view text) {
  for (char32_t c : text) {
    if (is_decimal_digit(c)) return true;
  }
  return false;
}

std::u32string_view trim_white_space(std::u32string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_white_space(text[begin])) ++begin;
  while (end > begin && is_white_space(text[end - 1])) --end;
  // Still a view into the caller's characters, so its data() can be turned back into an offset.
  return text.substr(begin, end - begin);
}

bool starts_with(std::u32string_view text, std::u32string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace quarnel
