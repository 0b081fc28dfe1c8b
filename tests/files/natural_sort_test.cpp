/*
 * Checks the sort key that orders names by the value of their digits and ignores case, then
 * sort_spec_names, which orders a whole list. That function uses the natural key when given no
 * comparison and the supplied LogicalCompare otherwise.
 */
#include <gtest/gtest.h>

#include "files/natural_sort.h"

namespace quarnel {
namespace {

// The pair of 20 and 21 digits exceeds a 64-bit integer, so a key that converted digits to such a
// number would fail here.
TEST(NaturalSortKey, OrdersByDigitValueAndCaseFreeText) {
  struct Case {
    const char* smaller;
    const char* larger;
  } const ordered[] = {
      {"No2", "No10"},
      {"A-3", "A-12"},
      {"7", "abc"},
      {"2a", "a2"},
      {"x", "x1"},
      {"Line 1", "Line 10"},
      {"No2", "No٣"},  // Arabic-Indic three counts as 3
      {"No٣", "No10"},
      {"a９", "a10"},  // full-width nine
      {"a𝟗", "a10"},   // mathematical bold nine, outside the basic plane
      {"99999999999999999999", "100000000000000000000"},
      {"a", "b"},
      {"a", "Z"},     // compared in lower case
      {"z", "é"},     // by code point, not by any alphabet
      {"a b", "ab"},  // space before letters by code point
  };
  for (const auto& c : ordered) {
    EXPECT_LT(natural_sort_key(c.smaller), natural_sort_key(c.larger))
        << c.smaller << " < " << c.larger;
    // Trying the pair the other way round catches an ordering that holds in both directions.
    EXPECT_FALSE(natural_sort_key(c.larger) < natural_sort_key(c.smaller)) << c.larger;
  }

  // Leading zeros do not count, so file007 and file7 have equal keys.
  const std::pair<const char*, const char*> equal[] = {
      {"b", "B"}, {"B2", "b2"}, {"file007", "file7"}, {"Ä", "ä"}, {"No٣", "No3"}, {"", ""},
  };
  for (const auto& [a, b] : equal) {
    EXPECT_EQ(natural_sort_key(a), natural_sort_key(b)) << a << " == " << b;
  }
}

TEST(NaturalSortKey, CutsIntoDigitAndTextRuns) {
  NaturalKey key = natural_sort_key("Ab12c007");
  ASSERT_EQ(key.size(), 4u);
  EXPECT_TRUE(key[0].is_text);
  EXPECT_EQ(key[0].text, U"ab");
  EXPECT_FALSE(key[1].is_text);
  EXPECT_EQ(key[1].number, "12");
  EXPECT_EQ(key[2].text, U"c");
  EXPECT_EQ(key[3].number, "7");
  EXPECT_TRUE(natural_sort_key("").empty());
  // Dropping leading zeros must leave one digit, or a run of zeros would have no number at all.
  EXPECT_EQ(natural_sort_key("000")[0].number, "0");
}

TEST(SortSpecNames, NaturalOrderIsStable) {
  // Names with equal keys keep their input order: a stays before A, and b2 before B2.
  EXPECT_EQ(sort_spec_names({"b2", "a", "B2", "A"}, std::nullopt),
            (std::vector<std::string>{"a", "A", "b2", "B2"}));
  EXPECT_EQ(sort_spec_names({"B2", "b2"}, std::nullopt), (std::vector<std::string>{"B2", "b2"}));
  EXPECT_EQ(sort_spec_names({"Line 10", "Line 2", "Line 1", "2a", "a2"}, std::nullopt),
            (std::vector<std::string>{"2a", "a2", "Line 1", "Line 2", "Line 10"}));
}

TEST(SortSpecNames, UsesTheSystemComparisonWhenThereIsOne) {
  std::vector<std::pair<std::u16string, std::u16string>> seen;
  // Plain code-unit order with case ignored, unlike the natural key: "x10" < "x9".
  LogicalCompare plain = [&](const std::u16string& a, const std::u16string& b) {
    seen.emplace_back(a, b);
    auto fold = [](std::u16string s) {
      for (auto& c : s) c = (c >= u'A' && c <= u'Z') ? c + 32 : c;
      return s;
    };
    return fold(a).compare(fold(b));
  };
  // X1 and x1 compare as equal and keep their input order. x10 comes before x9 because '1' is
  // below '9', which shows that the natural key was not used.
  EXPECT_EQ(sort_spec_names({"x9", "X1", "x10", "x1", "한"}, plain),
            (std::vector<std::string>{"X1", "x1", "x10", "x9", "한"}));
  bool saw_korean = false;
  for (const auto& [a, b] : seen) saw_korean |= a == u"한" || b == u"한";
  EXPECT_TRUE(saw_korean) << "names reach the comparison as UTF-16";
}

}  // namespace
}  // namespace quarnel
