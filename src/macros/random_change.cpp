/*
 * Shifts a copied number by a random count of units in its last written place. The text is
 * cleaned, the range read and the number scanned before anything is drawn, so unusable input
 * returns without touching the random source. A number without a point goes through arithmetic on
 * digit strings, one with a point through double arithmetic, printed with its original count of
 * decimals. The helpers report unusable input as an empty optional, which the entry point turns
 * into the original text.
 */
#include "macros/random_change.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

#include "text/unicode_text.h"
#include "values/random_source.h"

namespace quarnel {

namespace {

// Sign and ASCII digits of a number whose digits may be of any script.
struct Scanned {
  bool negative = false;
  std::string int_digits;
  // Trailing zeros stay, because the length of this string sets the unit of the change: 12.50
  // moves in steps of 0.01, 12.5 in steps of 0.1.
  std::string frac_digits;
  bool has_point = false;
};

// [-+]?\d+ or [-+]?\d+\.\d+ over the whole text; nothing else.
std::optional<Scanned> scan_plain_number(std::u32string_view text) {
  Scanned out;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == U'+' || text[i] == U'-')) {
    out.negative = text[i] == U'-';
    ++i;
  }
  for (; i < text.size(); ++i) {
    if (text[i] == U'.') {
      if (out.has_point) return std::nullopt;
      out.has_point = true;
      continue;
    }
    if (!is_decimal_digit(text[i])) return std::nullopt;
    const int d = decimal_digit_value(text[i]);
    (out.has_point ? out.frac_digits : out.int_digits).push_back(static_cast<char>('0' + d));
  }
  // Digits are required on both sides of a point, so ".5" and "5." are refused here, although
  // read_number_text takes both for the range.
  if (out.int_digits.empty()) return std::nullopt;
  if (out.has_point && out.frac_digits.empty()) return std::nullopt;
  return out;
}

std::optional<double> read_double(std::string_view ascii) {
  double value = 0;
  const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  // The whole text must be consumed, and a value outside the range of double, such as 1e999, is
  // refused as well.
  if (ec != std::errc() || end != ascii.data() + ascii.size()) return std::nullopt;
  return value;
}

// A decimal number as a text may hold it: white space around, a sign, digits of any script,
// at most one point with digits on at least one side, an optional exponent.
std::optional<double> read_number_text(const std::string& utf8) {
  const auto decoded = decode_utf8_strict(utf8);
  if (!decoded) return std::nullopt;
  const std::u32string_view text = trim_white_space(*decoded);
  std::string ascii;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == U'+' || text[i] == U'-')) {
    // A plus sign is accepted but not copied, since std::from_chars refuses a leading one.
    if (text[i] == U'-') ascii.push_back('-');
    ++i;
  }
  bool point = false;
  int mantissa_digits = 0;
  for (; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (c == U'.' && !point) {
      point = true;
      ascii.push_back('.');
      continue;
    }
    // A second point also ends the loop here; the check that the whole text was used then refuses
    // it.
    if (!is_decimal_digit(c)) break;
    ascii.push_back(static_cast<char>('0' + decimal_digit_value(c)));
    ++mantissa_digits;
  }
  if (mantissa_digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == U'e' || text[i] == U'E')) {
    ascii.push_back('e');
    ++i;
    if (i < text.size() && (text[i] == U'+' || text[i] == U'-')) {
      if (text[i] == U'-') ascii.push_back('-');
      ++i;
    }
    int exponent_digits = 0;
    for (; i < text.size(); ++i) {
      if (!is_decimal_digit(text[i])) break;
      ascii.push_back(static_cast<char>('0' + decimal_digit_value(text[i])));
      ++exponent_digits;
    }
    if (exponent_digits == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  return read_double(ascii);
}

// r as a whole number of units, or nullopt when the setting does not hold a finite number
// that the draw can use.
std::optional<std::int64_t> range_units(const Value& random_range) {
  // A stored integer needs no bound: the caller goes on only with a positive one, whose negation
  // always fits 64 bits.
  if (random_range.is_int()) return std::get<std::int64_t>(random_range.data);
  std::optional<double> number;
  if (random_range.is_double()) {
    number = std::get<double>(random_range.data);
  } else if (random_range.is_string()) {
    number = read_number_text(std::get<std::string>(random_range.data));
  }
  if (!number || !std::isfinite(*number)) return std::nullopt;
  // 2.9 becomes 2, and 0.9 becomes 0, which the caller answers with the unchanged text.
  const double whole = std::trunc(*number);
  // The draw covers -r..r in 64-bit integers; a range beyond that is no usable setting.
  if (std::fabs(whole) >= 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(whole);
}

std::string strip_leading_zeros(std::string digits) {
  const auto first = digits.find_first_not_of('0');
  // All zeros, or no digits at all, become a single "0", so the magnitude is never empty.
  if (first == std::string::npos) return "0";
  return digits.substr(first);
}

// Digit strings without leading zeros.
int compare_magnitudes(const std::string& a, const std::string& b) {
  // Without leading zeros the longer string is the larger number; at equal length, text order is
  // numeric order.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

std::string add_magnitudes(const std::string& a, const std::string& b) {
  std::string out;
  int carry = 0;
  // Runs from the last digit forward and goes on while a carry remains, so 99 + 1 gains a third
  // digit and gives 100.
  for (std::size_t i = 0; i < a.size() || i < b.size() || carry; ++i) {
    int sum = carry;
    if (i < a.size()) sum += a[a.size() - 1 - i] - '0';
    if (i < b.size()) sum += b[b.size() - 1 - i] - '0';
    out.insert(out.begin(), static_cast<char>('0' + sum % 10));
    carry = sum / 10;
  }
  return out;
}

// a - b with a >= b.
std::string subtract_magnitudes(const std::string& a, const std::string& b) {
  std::string out = a;
  int borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // For 100 - 1 the digits become 9, 9 and 0 from the right, each borrow passing to the next
    // place; the leading zero is stripped at the end.
    int digit = a[a.size() - 1 - i] - '0' - borrow;
    if (i < b.size()) digit -= b[b.size() - 1 - i] - '0';
    borrow = digit < 0 ? 1 : 0;
    out[a.size() - 1 - i] = static_cast<char>('0' + digit + 10 * borrow);
  }
  return strip_leading_zeros(out);
}

// Copied integers may be longer than any machine integer; the sum is exact either way.
std::string add_to_integer(bool negative, const std::string& digits, std::int64_t k) {
  const std::string magnitude = strip_leading_zeros(digits);
  const bool k_negative = k < 0;
  // Negating as unsigned gives the right magnitude even for the lowest 64-bit value, whose signed
  // negation would overflow.
  const std::string k_magnitude =
      std::to_string(k_negative ? -static_cast<std::uint64_t>(k) : static_cast<std::uint64_t>(k));
  std::string result;
  bool result_negative = false;
  if (negative == k_negative) {
    result = add_magnitudes(magnitude, k_magnitude);
    result_negative = negative;
  } else if (compare_magnitudes(magnitude, k_magnitude) >= 0) {
    result = subtract_magnitudes(magnitude, k_magnitude);
    result_negative = negative;
  } else {
    // The shift outweighs the number, so its sign wins: -5 with k = 8 gives 8 - 5 = 3.
    result = subtract_magnitudes(k_magnitude, magnitude);
    result_negative = k_negative;
  }
  // Zero returns before the sign is added, so -3 with k = 3 gives "0" and not "-0".
  if (result == "0") return result;
  return result_negative ? "-" + result : result;
}

std::optional<std::string> shift_decimal(const Scanned& number, std::int64_t k) {
  const std::string ascii =
      (number.negative ? "-" : "") + number.int_digits + "." + number.frac_digits;
  const auto value = read_double(ascii);
  // Two decimals give the unit 1e-2, so 12.50 with k = -3 becomes 12.50 - 0.03 = 12.47.
  const auto unit = read_double("1e-" + std::to_string(number.frac_digits.size()));
  if (!value || !unit) return std::nullopt;
  const double result = *value + static_cast<double>(k) * *unit;
  if (!std::isfinite(result)) return std::nullopt;
  const int decimals = static_cast<int>(number.frac_digits.size());
  // Fixed notation of the largest double takes 309 digits before the point; 400 leaves room for
  // these, the sign and the point, with the decimals added on top.
  std::string text(400 + number.frac_digits.size(), '\0');
  const auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), result,
                                       std::chars_format::fixed, decimals);
  if (ec != std::errc()) return std::nullopt;
  text.resize(static_cast<std::size_t>(end - text.data()));
  // A tiny negative remainder of the double sum can round to "-0.00"; the sign goes only when
  // nothing but zeros and the point follow it.
  if (!text.empty() && text.front() == '-' &&
      text.find_first_not_of("0.", 1) == std::string::npos) {
    text.erase(0, 1);  // a zero carries no sign
  }
  return text;
}

}  // namespace

std::string calculate_random_value(const std::string& raw_text, const Value& random_range) {
  try {
    const auto decoded = decode_utf8_strict(raw_text);
    if (!decoded) return raw_text;
    std::u32string without_commas;
    for (char32_t c : *decoded) {
      if (c != U',') without_commas.push_back(c);
    }
    // Trimming follows the removal of commas, so white space next to an outer comma goes too; a
    // space between digits stays and makes the scan fail.
    const std::u32string_view cleaned = trim_white_space(without_commas);
    if (cleaned.empty()) return raw_text;

    const auto r = range_units(random_range);
    if (!r || *r <= 0) return raw_text;

    const auto number = scan_plain_number(cleaned);
    if (!number) return raw_text;
    // k may be 0, and the text is still rewritten then: "1,234" comes back as "1234".
    const std::int64_t k = random_int(-*r, *r);
    if (!number->has_point) return add_to_integer(number->negative, number->int_digits, k);
    return shift_decimal(*number, k).value_or(raw_text);
  } catch (...) {
    return raw_text;
  }
}

}  // namespace quarnel
