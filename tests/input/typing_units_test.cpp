/*
 * Checks the two steps that turn UTF-8 text into something to type: decoding bytes to code points,
 * then splitting these into characters, Enters and Tabs. Both steps throw InputError on input they
 * cannot represent, rather than skipping or replacing part of it.
 */
#include "platform/typing_units.h"

#include <gtest/gtest.h>

#include "platform/input_layer.h"

namespace quarnel {
namespace {

TEST(Utf8Text, DecodesEveryLength) {
  EXPECT_EQ(utf8_to_code_points(""), U"");
  EXPECT_EQ(utf8_to_code_points("A24001"), U"A24001");
  EXPECT_EQ(utf8_to_code_points("측정 12.5"), U"측정 12.5");
  EXPECT_EQ(utf8_to_code_points("ü€😀"), U"ü€😀");
  EXPECT_EQ(utf8_to_code_points("a\r\nb"), U"a\r\nb");
}

TEST(Utf8Text, BrokenSequencesAreRefused) {
  const std::string bad[] = {
      "\x80",              // continuation without lead
      "\xC3",              // cut off
      "ab\xE2\x82",        // cut off at the end
      "\xC0\xAF",          // overlong '/'
      "\xE0\x80\xAF",      // overlong
      "\xED\xA0\x80",      // surrogate
      "\xF4\x90\x80\x80",  // past U+10FFFF
      "\xFF",              // never valid
      "\xC3\x28",          // bad continuation
  };
  for (const auto& text : bad) {
    EXPECT_THROW(utf8_to_code_points(text), InputError) << testing::PrintToString(text);
  }
}

TEST(TypingUnits, LineBreaksAreOneEnterEachAndTabsATab) {
  using U = TypingUnit;
  const U enter{U::enter}, tab{U::tab};
  auto ch = [](char32_t c) { return U{U::character, c}; };
  EXPECT_EQ(typing_units(U"A1"), (std::vector<U>{ch(U'A'), ch(U'1')}));
  EXPECT_EQ(typing_units(U"a\r\nb\nc\rd"),
            (std::vector<U>{ch(U'a'), enter, ch(U'b'), enter, ch(U'c'), enter, ch(U'd')}));
  // The longest line break wins: LF, LF, a lone CR and then CR LF make four Enters from five
  // characters.
  EXPECT_EQ(typing_units(U"\n\n\r\r\n"), (std::vector<U>{enter, enter, enter, enter}));
  EXPECT_EQ(typing_units(U"가\t😀"), (std::vector<U>{ch(U'가'), tab, ch(U'😀')}));
  EXPECT_TRUE(typing_units(U"").empty());
}

TEST(TypingUnits, OtherControlCharactersRefuseTheWholeText) {
  for (const char32_t* text : {U"ab\x01", U"\x1b", U"x\x7f", U"\x85y", U"\b"}) {
    EXPECT_THROW(typing_units(text), InputError);
  }
  // U+00A0 is the first code point after the control range that includes the refused U+0085, so
  // this pins the upper edge of what is refused.
  EXPECT_NO_THROW(typing_units(U"\xa0\xff"));
}

}  // namespace
}  // namespace quarnel
