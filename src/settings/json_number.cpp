/*
 * Reduces a number text to sign, significant digits and power of ten without rounding. Doubles
 * take the same path through their shortest text, so both kinds can be compared.
 */
#include "settings/json_number.h"

#include <charconv>
#include <cmath>

namespace quarnel {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Far beyond any exponent a double or a file can mean; adding to it cannot overflow.
constexpr long long exponent_bound = 1'000'000'000'000'000LL;

}  // namespace

std::optional<ExactNumber> exact_number(std::string_view t) {
  ExactNumber n;
  std::size_t k = 0;
  if (k < t.size() && t[k] == '-') {
    n.negative = true;
    ++k;
  }
  std::string digits;
  long long point_shift = 0;  // digits written after the point
  bool any_digit = false;
  for (; k < t.size() && is_digit(t[k]); ++k) {
    digits += t[k];
    any_digit = true;
  }
  if (k < t.size() && t[k] == '.') {
    for (++k; k < t.size() && is_digit(t[k]); ++k) {
      digits += t[k];
      ++point_shift;
      any_digit = true;
    }
  }
  // ".5" and "5." pass; "-", "." and "e5" don't.
  if (!any_digit) return std::nullopt;
  long long exponent = 0;
  if (k < t.size() && (t[k] == 'e' || t[k] == 'E')) {
    ++k;
    bool exp_negative = false;
    if (k < t.size() && (t[k] == '-' || t[k] == '+')) exp_negative = t[k++] == '-';
    if (k == t.size()) return std::nullopt;
    for (; k < t.size() && is_digit(t[k]); ++k) {
      // Capped at each step, so a long exponent can't overflow; its remaining digits are still
      // consumed.
      exponent = std::min(exponent * 10 + (t[k] - '0'), exponent_bound);
    }
    if (exp_negative) exponent = -exponent;
  }
  if (k != t.size()) return std::nullopt;
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return n;  // zero, with the sign written
  const std::size_t last = digits.find_last_not_of('0');
  n.digits = digits.substr(first, last - first + 1);
  // Each digit after the point lowers the power and each dropped trailing zero raises it. For
  // "1.50e2", digits is "150" and the result is 2 - 2 + 1 = 1, with "15" kept.
  n.exponent = exponent - point_shift + static_cast<long long>(digits.size() - 1 - last);
  return n;
}

std::optional<ExactNumber> exact_number(double d) {
  if (!std::isfinite(d)) return std::nullopt;
  // The shortest form of a double needs at most 24 characters, so to_chars can't run out of room.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
  return exact_number(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

}  // namespace quarnel
