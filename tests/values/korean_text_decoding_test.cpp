/*
 * Runs decode_korean_text over a table of byte strings under CP949 and EUC-KR and compares the
 * results with hand-written UTF-8 text. The decoder is strict: one bad byte refuses the whole
 * input instead of yielding the part before it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/text_decode.h"

namespace quarnel {
namespace {

TEST(KoreanTextDecoding, IsStrict) {
  struct Case {
    std::string bytes;
    KoreanEncoding encoding;
    // An empty optional means the bytes are refused, which is distinct from the empty string that
    // empty input gives.
    std::optional<std::string> text;
  };
  const std::vector<Case> cases = {
      {"\xc0\xdb\xbe\xf7 12", KoreanEncoding::cp949, "작업 12"},
      {"\xc0\xdb\xbe\xf7 12", KoreanEncoding::euc_kr, "작업 12"},
      {"\x8c\x63", KoreanEncoding::cp949, "똠"},  // only in the Unified Hangul Code
      {"\x8c\x63", KoreanEncoding::euc_kr, std::nullopt},
      {"12\xc0", KoreanEncoding::cp949, std::nullopt},  // lead byte cut off at the end
      {"12\xc0", KoreanEncoding::euc_kr, std::nullopt},
      {"\xff\xff", KoreanEncoding::cp949, std::nullopt},
      {"", KoreanEncoding::cp949, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_korean_text(c.bytes, c.encoding), c.text) << c.bytes;
  }
}

}  // namespace
}  // namespace quarnel
