/*
 * Parses versions into lists of digit values and compares them number by number, without
 * converting to an integer, so no length can overflow.
 */
#include "services/version_text.h"

#include <algorithm>
#include <string>
#include <vector>

#include "text/unicode_text.h"

namespace quarnel {
namespace {

// The numbers of a version as their digit values, leading zeros dropped.
using Numbers = std::vector<std::vector<int>>;

std::optional<Numbers> parse_version(std::string_view utf8_text) {
  const std::optional<std::u32string> text = decode_utf8_strict(utf8_text);
  if (!text || text->empty()) return std::nullopt;
  Numbers numbers(1);
  bool digit_seen = false;
  for (const char32_t c : *text) {
    if (c == U'.') {
      // Refuses an empty number, as in ".1" or "1..2"; the test after the loop catches "1.".
      if (!digit_seen) return std::nullopt;
      numbers.emplace_back();
      digit_seen = false;
    } else if (is_decimal_digit(c)) {
      const int value = decimal_digit_value(c);
      digit_seen = true;
      // Skips leading zeros only: "007" becomes {7}, "10" stays {1, 0} and "0" becomes an empty
      // list.
      if (value != 0 || !numbers.back().empty()) numbers.back().push_back(value);
    } else {
      return std::nullopt;
    }
  }
  if (!digit_seen) return std::nullopt;
  return numbers;
}

int compare_numbers(const std::vector<int>& a, const std::vector<int>& b) {
  // Without leading zeros, more digits means a larger number: {1, 0} beats {9}.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

}  // namespace

bool is_version(std::string_view utf8_text) { return parse_version(utf8_text).has_value(); }

std::optional<int> compare_versions(std::string_view a, std::string_view b) {
  const auto left = parse_version(a);
  const auto right = parse_version(b);
  if (!left || !right) return std::nullopt;
  const size_t count = std::max(left->size(), right->size());
  // An empty list is also how a written 0 is parsed, so "1.2" equals "1.2.0".
  static const std::vector<int> zero;
  for (size_t i = 0; i < count; ++i) {
    const auto& x = i < left->size() ? (*left)[i] : zero;
    const auto& y = i < right->size() ? (*right)[i] : zero;
    if (const int order = compare_numbers(x, y); order != 0) return order;
  }
  return 0;
}

}  // namespace quarnel
