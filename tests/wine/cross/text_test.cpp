/*
 * Checks two text services of the platform against fixed expectations: the shell's logical
 * comparison must restore a given order of names from shuffled copies, and the Korean decoder must
 * accept or refuse given bytes. The names come from a file named by an environment variable, so
 * that test fails when the variable is missing.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/logical_compare.h"
#include "platform/text_decode.h"
#include "test_support.h"

namespace quarnel::wine_test {
namespace {

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // The file is opened in binary mode, so a CR before the line break stays and has to be removed
    // here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::u16string utf16(const std::string& s) {
  const std::wstring w = wide(s);
  // Both types hold 16-bit units on Windows, so surrogate pairs are copied unchanged.
  return std::u16string(w.begin(), w.end());
}

// The host build writes the spec file names in our own natural order (the order used where
// the system has no logical comparison); the shell's comparison must give the same order, so
// the operator sees one list on either system.
TEST(LogicalCompare, ShellOrderAgreesWithOurNaturalOrderOnSpecFileNames) {
  const char* file = std::getenv("QUARNEL_NATURAL_ORDER_FILE");
  ASSERT_NE(file, nullptr) << "QUARNEL_NATURAL_ORDER_FILE is not set";
  const std::vector<std::string> expected = lines_of(file);
  ASSERT_GE(expected.size(), 10u) << "no names read from " << file;

  prepare_logical_compare();
  const auto compare = logical_string_compare();
  ASSERT_TRUE(compare.has_value()) << "StrCmpLogicalW was not found";
  std::vector<std::string> names = expected;
  // The fixed seed makes a failing shuffle repeatable.
  std::mt19937 random(7);
  for (int round = 0; round < 5; ++round) {
    std::shuffle(names.begin(), names.end(), random);
    // A stable sort leaves names that compare as equal in their shuffled order, so a tie the
    // expected order does not have can show up as a mismatch.
    std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
      return (*compare)(utf16(a), utf16(b)) < 0;
    });
    EXPECT_EQ(names, expected);
  }
}

// The same two bytes can be valid in one encoding and not in the other: 8C 63 is a syllable in
// 949, but 8C lies below A1, where the lead bytes of EUC-KR begin. Broken input must give no value
// at all, not a partly decoded text.
TEST(KoreanDecoding, StrictCodePages949And51949) {
  struct Case {
    const char* what;
    std::string bytes;
    KoreanEncoding encoding;
    bool valid;
    std::string utf8;
  } const cases[] = {
      {"Hangul in 949", "\xC7\xD1\xB1\xDB 12.5", KoreanEncoding::cp949, true, "한글 12.5"},
      {"Hangul in 51949", "\xC7\xD1\xB1\xDB 12.5", KoreanEncoding::euc_kr, true, "한글 12.5"},
      {"949 extension syllable", "\x8C\x63", KoreanEncoding::cp949, true, "똠"},
      {"949 extension is not EUC-KR", "\x8C\x63", KoreanEncoding::euc_kr, false, ""},
      {"cut-off pair in 949", "\xC7\xD1\xB1", KoreanEncoding::cp949, false, ""},
      {"cut-off pair in 51949", "\xC7\xD1\xB1", KoreanEncoding::euc_kr, false, ""},
      {"invalid lead byte in 949", "a\xFF\xFF", KoreanEncoding::cp949, false, ""},
      {"C1 byte in 51949", "\x85", KoreanEncoding::euc_kr, false, ""},
      {"ASCII", "LOT A1", KoreanEncoding::cp949, true, "LOT A1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto decoded = decode_korean_text(c.bytes, c.encoding);
    EXPECT_EQ(decoded.has_value(), c.valid);
    // A valid case without a result has already failed above; the test on decoded keeps it from
    // being dereferenced.
    if (c.valid && decoded) {
      EXPECT_EQ(*decoded, c.utf8);
    }
  }
}

}  // namespace
}  // namespace quarnel::wine_test
