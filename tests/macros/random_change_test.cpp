/*
 * Checks calculate_random_value and parse_whole_number against tables of input and expected text.
 * In the fixture tests the random source is replaced by a function that records the interval it is
 * asked for and answers with the member k, so a test decides each draw and can also prove that
 * none took place. The test of the real source stands outside the fixture and draws for itself.
 */
#include "macros/random_change.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "macros/whole_number.h"
#include "text/unicode_text.h"
#include "values/random_source.h"

namespace quarnel {
namespace {

// Drives the random source through every k the change may draw, so a case lists all of its
// possible results, and checks the interval the change asked for.
class RandomChange : public ::testing::Test {
 protected:
  void SetUp() override {
    // The function captures this and so must not outlive the fixture, which is why TearDown
    // installs an empty one. It answers with k whatever a and b are; the interval is only noted,
    // for the test to compare.
    set_random_source_for_testing([this](std::int64_t a, std::int64_t b) {
      asked.emplace_back(a, b);
      return k;
    });
  }
  void TearDown() override { set_random_source_for_testing({}); }

  // The loop variable is the member k itself, which the installed source returns, so each pass
  // gives the result of one possible draw. For r = 2 the passes run from -2 to 2 and yield five
  // texts in ascending order. Exactly one draw per call is demanded.
  std::vector<std::string> all_outcomes(const std::string& raw, const Value& range, int r) {
    std::vector<std::string> out;
    for (k = -r; k <= r; ++k) {
      asked.clear();
      out.push_back(calculate_random_value(raw, range));
      EXPECT_EQ(asked.size(), 1u) << raw;
      // EXPECT_EQ carries on after a failure, so the element is read only if a draw was recorded.
      if (!asked.empty()) {
        EXPECT_EQ(asked[0].first, -r) << raw;
        EXPECT_EQ(asked[0].second, r) << raw;
      }
    }
    return out;
  }

  std::int64_t k = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> asked;
};

// r stands beside range because the two can differ: a range of 2.9 or the text "2.9" must draw
// from -2 to 2. results therefore holds 2r + 1 texts.
struct ChangedCase {
  const char* raw;
  Value range;
  int r;                             // the whole range the draw must cover
  std::vector<std::string> results;  // for k = -r .. r
};

// The draw counts units of the last decimal as written: with k = -2, "12.50" becomes 12.48 but
// "12.5" becomes 12.3. Commas, a plus sign, leading zeros and surrounding white space do not
// survive, and a result of zero has no minus sign: "-0.01" with k = 1 gives "0.00".
TEST_F(RandomChange, ChangedNumbersCoverTheWholeRangeInTheirOwnDecimals) {
  const std::vector<ChangedCase> cases = {
      {"1,234", 2, 2, {"1232", "1233", "1234", "1235", "1236"}},
      {"+007", 2, 2, {"5", "6", "7", "8", "9"}},
      {"12.50", 2, 2, {"12.48", "12.49", "12.50", "12.51", "12.52"}},
      {"12.5\n", 2, 2, {"12.3", "12.4", "12.5", "12.6", "12.7"}},
      {"1,234.5", 2, 2, {"1234.3", "1234.4", "1234.5", "1234.6", "1234.7"}},
      {"-0.01", 1, 1, {"-0.02", "-0.01", "0.00"}},
      {"0.1", 2, 2, {"-0.1", "0.0", "0.1", "0.2", "0.3"}},
      {"0.3", 1, 1, {"0.2", "0.3", "0.4"}},  // 0.3 - 0.1 is 0.19999999999999998 in doubles
      {"-1", 1, 1, {"-2", "-1", "0"}},
      {"-0", 1, 1, {"-1", "0", "1"}},
      {"0", 1, 1, {"-1", "0", "1"}},
      {"  42\t", 1, 1, {"41", "42", "43"}},
      {"4,2", 1, 1, {"41", "42", "43"}},
      {"\u00a012\u3000", 1, 1, {"11", "12", "13"}},
      {"\u0661\u0662\u0663", 1, 1, {"122", "123", "124"}},      // Arabic-Indic
      {"\uff11\uff12.\uff15", 1, 1, {"12.4", "12.5", "12.6"}},  // fullwidth
      {"\u0967\u0966", 1, 1, {"9", "10", "11"}},                // Devanagari
      {"123456789012345678901234567890",
       1,
       1,
       {"123456789012345678901234567889", "123456789012345678901234567890",
        "123456789012345678901234567891"}},
      {"-999", 1, 1, {"-1000", "-999", "-998"}},
      {"99.99", 1, 1, {"99.98", "99.99", "100.00"}},
      // The range as the settings file may hold it: a decimal or a text, truncated.
      {"10", Value(2.9), 2, {"8", "9", "10", "11", "12"}},
      {"10", Value("2.9"), 2, {"8", "9", "10", "11", "12"}},
      {"10", Value(" 1 "), 1, {"9", "10", "11"}},
      {"10", Value("\uff12"), 2, {"8", "9", "10", "11", "12"}},
      {"10", Value("1e0"), 1, {"9", "10", "11"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(all_outcomes(c.raw, c.range, c.r), c.results) << "raw " << c.raw;
  }
}

// There is no expected result here, since the output must equal raw byte for byte.
struct UnchangedCase {
  const char* raw;
  Value range;
};

// Two reasons to leave a text alone are mixed here: it is not a plain number, or the range gives
// no positive whole count. 0.9 truncates to 0, and 1e300 is finite but far beyond 64 bits.
TEST_F(RandomChange, AnythingElseIsReturnedExactlyAsCopied) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<UnchangedCase> cases = {
      {"abc", 2},
      {"", 2},
      {" \r\n", 2},
      {",,", 2},
      {"1.2e3", 2},
      {".5", 2},
      {"5.", 2},
      {"1.2.3", 2},
      {"1 2", 2},
      {"12a", 2},
      {"--5", 2},
      {"+-5", 2},
      {"1e5", 2},
      {"\u22125", 2},
      {"12\u00b0", 2},
      {"\xff"
       "12",
       2},
      {"0x10", 2},
      {"1_000", 2},
      // A range that is not a positive number of units leaves even a number alone, commas and
      // line break included.
      {"1,234\r\n", 0},
      {"1,234\r\n", -1},
      {"1,234\r\n", Value(0.9)},
      {"1,234\r\n", Value(-2.9)},
      {"12", Value("abc")},
      {"12", Value("")},
      {"12", Value(true)},
      {"12", Value(nullptr)},
      {"12", Value(nan)},
      {"12", Value(inf)},
      {"12", Value("inf")},
      {"12", Value("nan")},
      {"12", Value(Array{Value(1)})},
      {"12", Value(1e300)},
  };
  // A draw of 1 would show in the result; with 0, "12" would come back as "12" even if it had been
  // treated as a number.
  k = 1;
  for (const auto& c : cases) {
    asked.clear();
    EXPECT_EQ(calculate_random_value(c.raw, c.range), c.raw) << "raw " << c.raw;
    EXPECT_TRUE(asked.empty()) << "drew for " << c.raw;
  }
}

// Comparing the whole set catches both a value outside the range and one never reached. If the
// five results are equally likely, the chance that 2000 draws miss one is about 5 * 0.8^2000,
// which is negligible.
TEST(RandomChangeRealSource, DrawsStayWithinTheRangeAndReachBothEnds) {
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) seen.insert(calculate_random_value("7.0", 2));
  EXPECT_EQ(seen, (std::set<std::string>{"6.8", "6.9", "7.0", "7.1", "7.2"}));
}

// nullopt marks a text that must be refused.
struct WholeNumberCase {
  const char* text;
  std::optional<std::string> ascii;
};

TEST(WholeNumberText, SignDigitsOfAnyScriptAndWhiteSpaceAround) {
  const std::vector<WholeNumberCase> cases = {
      {"12", "12"},
      {"  12 ", "12"},
      {"+12", "12"},
      {"-12", "-12"},
      {"007", "7"},
      {"-0", "0"},
      {"0", "0"},
      {"\u0661\u0662", "12"},
      {"\uff13\uff15", "35"},
      {"\t35\r\n", "35"},
      {"\u300012\u3000", "12"},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"12.0", std::nullopt},
      {"1 2", std::nullopt},
      {"+", std::nullopt},
      {"- 12", std::nullopt},
      {"12a", std::nullopt},
      {"1,000", std::nullopt},
      {"++1", std::nullopt},
      {"\u22121", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto decoded = decode_utf8_strict(c.text);
    // ASSERT leaves the test here, so the next line never dereferences an empty optional.
    ASSERT_TRUE(decoded) << c.text;
    EXPECT_EQ(parse_whole_number(*decoded), c.ascii) << "text '" << c.text << "'";
  }
}

}  // namespace
}  // namespace quarnel
