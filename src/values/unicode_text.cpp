/*
 * Classifies code points, trims and compares UTF-32 text, and converts between UTF-8 and UTF-32.
 * Non-ASCII digits are looked up in Qt's Unicode tables, while ASCII is answered directly. The
 * three public decoders share decode_utf8 and differ in the policy they pass for bytes that
 * utf8_sequence_at refuses. Functions that return a view point into the caller's text, which must
 * stay alive.
 */
#include "values/unicode_text.h"

#include <QChar>

namespace quarnel {

bool is_white_space(char32_t c) {
  // The White_Space property of the Unicode character database.
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  // U+0021 to U+0084 hold no white space, so ordinary letters and digits leave here without the
  // longer test.
  if (c < 0x85) return false;
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_decimal_digit(char32_t c) {
  if (c < 0x80) return c >= U'0' && c <= U'9';
  return c <= 0x10FFFF && QChar::category(c) == QChar::Number_DecimalDigit;
}

// The caller must have checked the character with is_decimal_digit: in the ASCII branch 'A' would
// give 17. U+0663, the Arabic-Indic three, gives 3.
int decimal_digit_value(char32_t c) {
  if (c < 0x80) return static_cast<int>(c - U'0');
  return QChar::digitValue(c);
}

bool has_decimal_digit(std::u32string_view text) {
  for (char32_t c : text) {
    if (is_decimal_digit(c)) return true;
  }
  return false;
}

// Text made of nothing but white space gives an empty view; the begin < end test stops the first
// loop there.
std::u32string_view trim_white_space(std::u32string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_white_space(text[begin])) ++begin;
  while (end > begin && is_white_space(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool starts_with(std::u32string_view text, std::u32string_view prefix) {
  // substr shortens the length to what is there, so text shorter than the prefix compares unequal
  // instead of being read past its end.
  return text.substr(0, prefix.size()) == prefix;
}

namespace {

// What decoding does at a byte that starts no valid sequence: give up, skip it, or put U+FFFD in
// its place.
enum class InvalidBytes { fail, drop, replace };

// Length of the valid UTF-8 sequence at bytes[i] and its code point, or 0 when the bytes there
// do not form one.
std::size_t utf8_sequence_at(std::string_view bytes, std::size_t i, char32_t& code_point) {
  // Plain char may be signed, which would make bytes from 0x80 up negative and spoil the range
  // tests below.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  std::size_t length;
  char32_t value;
  unsigned char second_min = 0x80;
  unsigned char second_max = 0xBF;
  // 0xC0 and 0xC1 are left out because they could start nothing but overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) second_min = 0xA0;  // overlong
    if (lead == 0xED) second_max = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) second_min = 0x90;  // overlong
    if (lead == 0xF4) second_max = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off by the end of the input is invalid, and the loop below may then read
  // without a bounds check.
  if (i + length > bytes.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char b = byte(i + k);
    const unsigned char lo = k == 1 ? second_min : 0x80;
    const unsigned char hi = k == 1 ? second_max : 0xBF;
    if (b < lo || b > hi) return 0;
    // Each following byte adds six bits: C3 A9 starts with 3 and ends as 0xE9.
    value = (value << 6) | (b & 0x3F);
  }
  code_point = value;
  return length;
}

bool decode_utf8(std::string_view bytes, InvalidBytes policy, std::u32string& out) {
  out.clear();
  // A byte yields at most one code point, so this capacity is enough under each policy.
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      out.push_back(static_cast<char32_t>(bytes[i]));
      ++i;
      continue;
    }
    char32_t code_point = 0;
    const std::size_t length = utf8_sequence_at(bytes, i, code_point);
    if (length == 0) {
      if (policy == InvalidBytes::fail) return false;
      if (policy == InvalidBytes::replace) out.push_back(U'\uFFFD');
      // Advances by one byte, not by the length the lead promised, so a valid character after a
      // broken sequence is kept. E2 82 followed by 'A' gives two U+FFFD and then 'A' under
      // replace.
      ++i;
      continue;
    }
    out.push_back(code_point);
    i += length;
  }
  return true;
}

}  // namespace

std::optional<std::u32string> decode_utf8_strict(std::string_view bytes) {
  std::u32string out;
  // On failure out may hold the part decoded so far, which is dropped here.
  if (!decode_utf8(bytes, InvalidBytes::fail, out)) return std::nullopt;
  return out;
}

std::u32string decode_utf8_dropping_invalid(std::string_view bytes) {
  std::u32string out;
  decode_utf8(bytes, InvalidBytes::drop, out);
  return out;
}

std::u32string decode_utf8_replacing_invalid(std::string_view bytes) {
  std::u32string out;
  decode_utf8(bytes, InvalidBytes::replace, out);
  return out;
}

// Expects Unicode scalar values, as the decoders above produce; the ranges are not checked here.
// U+AC00 takes the three-byte branch and becomes EA B0 80.
std::string encode_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace quarnel
