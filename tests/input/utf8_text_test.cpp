#include "platform/utf8_text.h"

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

}  // namespace
}  // namespace quarnel
