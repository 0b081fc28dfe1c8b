#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "values/random_source.h"
#include "values/spec_line.h"
#include "values/spec_line_reading.h"

namespace quarnel {
namespace {

using Results = std::set<std::string>;

// Every multiple of 10^-decimals from low/10^decimals to high/10^decimals, written by hand so
// that the expectation does not lean on the formatting under test.
Results grid(std::int64_t low, std::int64_t high, int decimals) {
  std::int64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  Results results;
  for (std::int64_t n = low; n <= high; ++n) {
    const std::int64_t magnitude = n < 0 ? -n : n;
    std::string text = (n < 0 ? "-" : "") + std::to_string(magnitude / scale);
    if (decimals > 0) {
      std::string fraction = std::to_string(magnitude % scale);
      text +=
          "." + std::string(static_cast<std::size_t>(decimals) - fraction.size(), '0') + fraction;
    }
    results.insert(text);
  }
  return results;
}

const Results not_valid;

class WalkedRandomSource : public ::testing::Test {
 protected:
  void TearDown() override { set_random_source_for_testing({}); }

  // Every result the line can give: the draw is forced to each integer of the interval the
  // evaluation asks for, which are exactly the draws a real source could make.
  Results possible_results(const std::string& line) {
    std::optional<std::pair<std::int64_t, std::int64_t>> interval;
    set_random_source_for_testing([&](std::int64_t a, std::int64_t b) {
      interval = {a, b};
      return a;
    });
    const std::string first = calculate_spec_value(line);
    Results results;
    if (first.empty()) return results;
    if (!interval) {
      results.insert(first);
      return results;
    }
    const auto [a, b] = *interval;
    EXPECT_LE(a, b) << line;
    EXPECT_LE(b - a, 100000) << line;
    for (std::int64_t k = a; k <= b && b - a <= 100000; ++k) {
      set_random_source_for_testing([k](std::int64_t, std::int64_t) { return k; });
      results.insert(calculate_spec_value(line));
    }
    // Equally likely: no two draws may give the same text.
    EXPECT_EQ(results.size(), static_cast<std::size_t>(b - a + 1)) << line;
    return results;
  }
};

struct LineCase {
  std::string line;
  Results expected;
};

const std::vector<LineCase>& line_cases() {
  static const std::vector<LineCase> cases = {
      // The worked examples.
      {"12.5 ±0.3", grid(122, 128, 1)},
      {"10 +-2", grid(8, 12, 0)},
      {"10~12", grid(10, 12, 0)},
      {"1.5~2", grid(15, 20, 1)},
      {"5~-5", grid(-5, 5, 0)},
      {"5;0.2", grid(48, 52, 1)},
      {"12.34 ±0.1", grid(1224, 1244, 2)},
      {"10 ±0.5", grid(95, 105, 1)},
      {"-12.5 ±0.3", grid(-128, -122, 1)},
      {"-0.1 ±0.2", grid(-3, 1, 1)},
      {"+0.5", {"0.5"}},
      {"5 -0.2", grid(48, 50, 1)},
      {"5 +0.2", grid(50, 52, 1)},
      {"12.5 +0.3/-0.1", grid(124, 128, 1)},
      {"2.5;+0.1 +0.2", grid(26, 27, 1)},
      {"3.0;+0.5 -0.1", grid(29, 35, 1)},
      {"3.0 +0.5 -0.1", {"3.0"}},
      {"1,234.5 ±1", grid(12335, 12355, 1)},
      {"12,5", {"125"}},
      {"1,000~1,200", {"1"}},
      {"1~2~3", {"1"}},
      {"10 +-", {"10"}},
      {"12.5;0.00", {"12.50"}},
      {"M6 x 1.0", {"6"}},
      {".5", {"5"}},
      {"±0.3", not_valid},
      {"REMARK 5", not_valid},
      // Blank lines and every rejected start, also after leading white space.
      {"", not_valid},
      {" \t\u3000\u00a0", not_valid},
      {"# 5", not_valid},
      {"  // 5", not_valid},
      {"-- 5", not_valid},
      {"/* 5 */", not_valid},
      {"* 5", not_valid},
      {"; 5", not_valid},
      {"[5]", not_valid},
      {"\"\"\"5", not_valid},
      {"'''5", not_valid},
      {"rem 5", not_valid},
      {"Removal 5", not_valid},
      {"Rem12", not_valid},
      // A single "-" or "/" starts a value, not a comment.
      {"-5", {"-5"}},
      {"/5", {"5"}},
      // Trailing comments are cut before any tolerance is read.
      {"10 # note", {"10"}},
      {"5 -- 3", {"5"}},
      {"5--3", {"5"}},
      {"5 // 3", {"5"}},
      {"5 /* 3", {"5"}},
      // No digit, or none in the base text.
      {"abc", not_valid},
      {"±", not_valid},
      {"x;5", not_valid},
      {"²", not_valid},  // a superscript is a number but not a decimal digit
      // Fullwidth forms and digits of other scripts.
      {"１０～１２", grid(10, 12, 0)},
      {"10 ＋0.5", grid(100, 105, 1)},
      {"10－12", {"10"}},
      {"10〜12", {"10"}},
      {"１２.５", {"12.5"}},
      {"٥ ±١", grid(4, 6, 0)},
      {"5 ∓0.2", grid(48, 52, 1)},
      {"5 −0.2", grid(48, 52, 1)},  // U+2212 is text: an unsigned tolerance
      {"5 +/-0.2", grid(48, 52, 1)},
      // ";" blocks the range form; two "~" pieces win over a tolerance.
      {"10~12;1", grid(9, 11, 0)},
      {"10~12 ±1", grid(10, 12, 0)},
      // Blanks are removed from the tolerance text before it is read.
      {"5 + -0.2", {"5"}},
      {"5;+ -0.2", grid(48, 52, 1)},
      {"5;0.2 0.15", grid(480, 520, 2)},
      // Zero tolerance keeps the base, padded to the larger decimal count.
      {"5 0.00", {"5.00"}},
      {"5 -0.00", {"5.00"}},
      {"5 0", {"5"}},
      {"5;", {"5"}},
      {"-0", {"0"}},
      {"-0.0", {"-0.0"}},
      {"-0.1~0.1", grid(-1, 1, 1)},
      {"1e3", {"1"}},
      // 0.29 × 100 is taken as 29.
      {"0.29 ±0.01", grid(28, 30, 2)},
      {"0.29~0.31", grid(29, 31, 2)},
      // Numbers beyond what the arithmetic holds.
      {"99999999999999999999", {"100000000000000000000"}},
      {"1" + std::string(400, '0'), not_valid},
      {"1" + std::string(400, '0') + " ±1", not_valid},
      {"9223372036854775807 ±1", not_valid},
      {"1~99999999999999999999", not_valid},
      {"0.5 ±0.00000000000000000000000001", not_valid},
  };
  return cases;
}

TEST_F(WalkedRandomSource, EveryLineGivesExactlyItsSetOfResults) {
  for (const LineCase& c : line_cases()) {
    EXPECT_EQ(possible_results(c.line), c.expected) << "line: " << c.line;
  }
}

TEST_F(WalkedRandomSource, TheDrawIsAskedForTheOffsetInterval) {
  std::vector<std::pair<std::int64_t, std::int64_t>> asked;
  set_random_source_for_testing([&](std::int64_t a, std::int64_t b) {
    asked.emplace_back(a, b);
    return b;
  });
  EXPECT_EQ(calculate_spec_value("12.5 +0.3/-0.1"), "12.8");
  EXPECT_EQ(calculate_spec_value("10 +-2"), "12");
  EXPECT_EQ(calculate_spec_value("1.5~2"), "2.0");
  const std::vector<std::pair<std::int64_t, std::int64_t>> expected = {{-1, 3}, {-2, 2}, {15, 20}};
  EXPECT_EQ(asked, expected);
}

TEST(SpecLine, RealDrawsCoverTheWholeSetAndNothingElse) {
  const Results expected = grid(1224, 1244, 2);
  Results seen;
  for (int i = 0; i < 3000; ++i) {
    const std::string value = calculate_spec_value("12.34 ±0.1");
    ASSERT_TRUE(expected.count(value)) << value;
    seen.insert(value);
  }
  EXPECT_EQ(seen, expected);
}

TEST(SpecLine, InvalidUtf8IsTextNotAFailure) {
  EXPECT_EQ(calculate_spec_value("\xff"
                                 "5"),
            "5");
  EXPECT_EQ(calculate_spec_value("\xc0\x80"), "");
}

TEST(SpecLineReading, DescribesWhatTheLineAllows) {
  const auto tolerance = read_spec_line(std::string_view("12.5 +0.3/-0.1"));
  ASSERT_TRUE(tolerance);
  EXPECT_EQ(tolerance->form, SpecLineForm::tolerance);
  EXPECT_EQ(tolerance->decimals, 1);
  EXPECT_DOUBLE_EQ(tolerance->base, 12.5);
  EXPECT_DOUBLE_EQ(tolerance->lower, -0.1);
  EXPECT_DOUBLE_EQ(tolerance->upper, 0.3);
  EXPECT_EQ(smallest_spec_value(*tolerance), "12.4");
  EXPECT_EQ(largest_spec_value(*tolerance), "12.8");
  EXPECT_EQ(spec_value_step(*tolerance), "0.1");
  EXPECT_EQ(spec_value_count(*tolerance), "5");

  const auto range = read_spec_line(std::string_view("5~-5"));
  ASSERT_TRUE(range);
  EXPECT_EQ(range->form, SpecLineForm::range);
  EXPECT_EQ(smallest_spec_value(*range), "-5");
  EXPECT_EQ(largest_spec_value(*range), "5");
  EXPECT_EQ(spec_value_step(*range), "1");
  EXPECT_EQ(spec_value_count(*range), "11");

  const auto fixed = read_spec_line(std::string_view("12.5;0.00"));
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->fixed_text, "12.50");
  EXPECT_EQ(spec_value_count(*fixed), "1");
  EXPECT_EQ(spec_value_step(*fixed), "0.01");

  const auto full = read_spec_line(std::string_view("-9223372036854775808~9223372036854774784"));
  ASSERT_TRUE(full);
  EXPECT_EQ(spec_value_count(*full), "18446744073709550593");

  EXPECT_FALSE(read_spec_line(std::string_view("x;5")));
}

}  // namespace
}  // namespace quarnel
