#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "text/unicode_text.h"

namespace quarnel {
namespace {

TEST(UnicodeText, DecimalDigitsOfEveryScriptAndNothingElse) {
  struct Case {
    char32_t c;
    int value;  // -1: not a decimal digit
  };
  const std::vector<Case> cases = {
      {U'7', 7},           // ASCII
      {U'\u0663', 3},      // Arabic-Indic
      {U'\uFF11', 1},      // fullwidth
      {U'\U0001D7D3', 5},  // mathematical bold, outside the BMP
      {U'\u0E52', 2},      // Thai
      {U'\u00B2', -1},     // superscript two: a number, not a decimal digit
      {U'\u2164', -1},     // Roman numeral five
      {U'\u4E00', -1},     // CJK "one"
      {U'a', -1},          // a letter
      {U'.', -1},          // the point
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_decimal_digit(c.c), c.value >= 0) << static_cast<unsigned>(c.c);
    if (c.value >= 0) {
      EXPECT_EQ(decimal_digit_value(c.c), c.value);
    }
  }
}

TEST(UnicodeText, WhiteSpaceIsUnicodeWhiteSpace) {
  for (char32_t c : {U' ', U'\t', U'\n', U'\r', U'\v', U'\f', U'\u0085', U'\u00A0', U'\u1680',
                     U'\u2000', U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'}) {
    EXPECT_TRUE(is_white_space(c)) << static_cast<unsigned>(c);
  }
  for (char32_t c : {U'\u200B', U'\uFEFF', U'\u0000', U'a', U'\u180E'}) {
    EXPECT_FALSE(is_white_space(c)) << static_cast<unsigned>(c);
  }
  EXPECT_EQ(trim_white_space(U"\u3000 12 \u00A0"), U"12");
}

TEST(UnicodeText, StrictUtf8RejectsEveryInvalidForm) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"abc", true},
      {"\xea\xb0\x80", true},      // 가
      {"\xf0\x9f\x98\x80", true},  // outside the BMP
      {"\xef\xbb\xbf", true},
      {"\x80", false},              // stray continuation
      {"\xc0\x80", false},          // overlong
      {"\xe0\x80\x80", false},      // overlong
      {"\xed\xa0\x80", false},      // surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xe2\x82", false},          // cut off
      {"\xff", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decode_utf8_strict(c.bytes).has_value(), c.valid) << c.bytes;
  EXPECT_EQ(decode_utf8_strict("\xea\xb0\x80"
                               "1"),
            U"가1");
  EXPECT_EQ(decode_utf8_dropping_invalid("1\xff"
                                         "2\xe2\x82"),
            U"12");
  EXPECT_EQ(decode_utf8_replacing_invalid("1\xff"
                                          "2"),
            U"1\uFFFD2");
  EXPECT_EQ(encode_utf8(U"가\U0001F600 1"), "\xea\xb0\x80\xf0\x9f\x98\x80 1");
}

TEST(Utf8, StrictValidation) {
  struct Case {
    const char* bytes;
    bool valid;
  } const cases[] = {
      {"plain", true},
      {"이전 측정값2", true},
      {"\xF0\x9F\x98\x80", true},   // U+1F600
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\xEF\xBF\xBE", true},       // U+FFFE is a character
      {"\xC0\xAF", false},          // overlong "/"
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\x80", false},              // lone continuation
      {"\xEC\x9D", false},          // cut short
      {"\xC0\xCC\xC0\xFC", false},  // "이전" in code page 949
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(Utf8Text, RepairKeepsValidTextAndReplacesEachBadByte) {
  const std::pair<std::string, std::string> cases[] = {
      {"측정 12.5", "측정 12.5"},
      {"ü€😀\r\n", "ü€😀\r\n"},
      {"1\x80"
       "2",
       "1\uFFFD"
       "2"},
      {"ab\xE2\x82", "ab\uFFFD\uFFFD"},        // cut off at the end
      {"\xC3\x28", "\uFFFD("},                 // the byte after a bad lead survives
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // surrogate
      {"\xFF가", "\uFFFD가"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(utf8_repaired(in), out) << testing::PrintToString(in);
    EXPECT_TRUE(decode_utf8_strict(utf8_repaired(in)).has_value());
  }
}

TEST(Utf8Text, InvalidAtNamesTheByteThatBreaksTheText) {
  const std::pair<std::string, std::optional<std::size_t>> cases[] = {
      {"", std::nullopt},    {"측정 12.5", std::nullopt}, {"ab\x80", 2},  // stray continuation
      {"ab\xE2\x82", 2},      // cut off: the byte that starts the sequence
      {"\xC3\x28", 1},        // bad continuation: the continuation
      {"x\xE0\x80\xAF", 1},   // overlong: the byte that starts it
      {"가\xED\xA0\x80", 3},  // surrogate
  };
  for (const auto& [in, at] : cases) {
    EXPECT_EQ(invalid_utf8_at(in), at) << testing::PrintToString(in);
  }
}

}  // namespace
}  // namespace quarnel
