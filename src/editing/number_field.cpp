#include "editing/number_field.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

#include "text/unicode_text.h"

namespace quarnel {

namespace {

struct Cursor {
  std::u32string_view text;
  std::size_t at = 0;
  bool done() const { return at >= text.size(); }
  char32_t peek() const { return done() ? U'\0' : text[at]; }
};

std::optional<std::u32string> trimmed_code_points(std::string_view utf8) {
  auto decoded = decode_utf8_strict(utf8);
  if (!decoded) return std::nullopt;
  return std::u32string(trim_white_space(*decoded));
}

// A "+" or "-" at the cursor, copied to out as ASCII.
void take_sign(Cursor& c, std::string& out) {
  if (c.peek() == U'+' || c.peek() == U'-') {
    out += static_cast<char>(c.peek());
    ++c.at;
  }
}

// One or more digits, a single underscore allowed between two of them, appended to out as
// ASCII digits. False when no digit stands at the cursor or an underscore is not between
// digits; the cursor then is left anywhere, as the whole text fails.
bool take_digits(Cursor& c, std::string& out) {
  if (!is_decimal_digit(c.peek())) return false;
  for (;;) {
    out += static_cast<char>('0' + decimal_digit_value(c.peek()));
    ++c.at;
    if (c.peek() == U'_') {
      ++c.at;
      if (!is_decimal_digit(c.peek())) return false;
    } else if (!is_decimal_digit(c.peek())) {
      return true;
    }
  }
}

bool equals_ignoring_case(std::u32string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    char32_t ch = text[k];
    if (ch >= U'A' && ch <= U'Z') ch = ch - U'A' + U'a';
    if (ch != static_cast<char32_t>(lower_word[k])) return false;
  }
  return true;
}

// Decimal exponent of the first non-zero digit of "<int>.<frac>e<exp>", for telling an
// overflow from an underflow; saturates far beyond the double range.
long long leading_exponent(const std::string& int_digits, const std::string& frac_digits,
                           const std::string& exp_digits, bool exp_negative) {
  long long exponent = 0;
  for (char d : exp_digits) {
    exponent = exponent * 10 + (d - '0');
    if (exponent > 1'000'000'000LL) break;
  }
  if (exp_negative) exponent = -exponent;
  const auto first = int_digits.find_first_not_of('0');
  if (first != std::string::npos) {
    return exponent + static_cast<long long>(int_digits.size() - first) - 1;
  }
  const auto first_frac = frac_digits.find_first_not_of('0');
  if (first_frac == std::string::npos) return 0;  // a zero, whatever its exponent
  return exponent - static_cast<long long>(first_frac) - 1;
}

}  // namespace

namespace {

// The whole number the text writes, in ASCII digits with "-" where negative; nothing when
// the text writes none.
std::optional<std::string> integer_digits(std::string_view utf8) {
  const auto text = trimmed_code_points(utf8);
  if (!text) return std::nullopt;
  Cursor c{*text};
  std::string ascii;
  take_sign(c, ascii);
  if (!take_digits(c, ascii) || !c.done()) return std::nullopt;
  if (ascii.front() == '+') ascii.erase(0, 1);
  return ascii;
}

}  // namespace

std::optional<std::int64_t> parse_integer_field(std::string_view utf8) {
  const auto ascii = integer_digits(utf8);
  if (!ascii) return std::nullopt;
  std::int64_t value = 0;
  const auto result = std::from_chars(ascii->data(), ascii->data() + ascii->size(), value);
  if (result.ec != std::errc() || result.ptr != ascii->data() + ascii->size()) return std::nullopt;
  return value;
}

bool is_integer_beyond_64_bits(std::string_view utf8) {
  return integer_digits(utf8).has_value() && !parse_integer_field(utf8).has_value();
}

std::optional<double> parse_decimal_field(std::string_view utf8) {
  const auto text = trimmed_code_points(utf8);
  if (!text) return std::nullopt;
  Cursor c{*text};
  std::string sign;
  take_sign(c, sign);
  const bool negative = sign == "-";

  const std::u32string_view word = c.text.substr(c.at);
  if (equals_ignoring_case(word, "inf") || equals_ignoring_case(word, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  if (equals_ignoring_case(word, "nan")) return std::numeric_limits<double>::quiet_NaN();

  std::string int_digits, frac_digits, exp_digits;
  bool exp_negative = false;
  if (is_decimal_digit(c.peek()) && !take_digits(c, int_digits)) return std::nullopt;
  if (c.peek() == U'.') {
    ++c.at;
    if (is_decimal_digit(c.peek()) && !take_digits(c, frac_digits)) return std::nullopt;
  }
  if (int_digits.empty() && frac_digits.empty()) return std::nullopt;
  if (c.peek() == U'e' || c.peek() == U'E') {
    ++c.at;
    std::string exp_sign;
    take_sign(c, exp_sign);
    exp_negative = exp_sign == "-";
    if (!take_digits(c, exp_digits)) return std::nullopt;
  }
  if (!c.done()) return std::nullopt;

  std::string ascii = (negative ? "-" : "") + (int_digits.empty() ? "0" : int_digits);
  if (!frac_digits.empty()) ascii += "." + frac_digits;
  if (!exp_digits.empty()) ascii += (exp_negative ? "e-" : "e") + exp_digits;
  double value = 0;
  const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    const bool huge = leading_exponent(int_digits, frac_digits, exp_digits, exp_negative) > 0;
    const double magnitude = huge ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
  }
  if (result.ec != std::errc() || result.ptr != ascii.data() + ascii.size()) return std::nullopt;
  return value;
}

}  // namespace quarnel
