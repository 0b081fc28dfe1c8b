/*
 * Checks the two parsers that turn typed text into a 64-bit integer or a double, with an empty
 * optional for text they do not take. Both drop surrounding white space, accept full-width digits
 * and allow single underscores between digits. They differ at the limits: an integer beyond 64
 * bits is refused, while a decimal too large becomes infinity and one too small becomes zero.
 */
#include "editing/number_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace quarnel {
namespace {

struct IntegerCase {
  const char* text;
  std::optional<std::int64_t> expected;
};

// An underscore counts just between two digits, so "1_0_0" is 100 but "_1", "1_" and "1__000" are
// refused. "1.0" and "1e3" are refused although they are whole numbers.
TEST(IntegerField, ReadsWhatAnOperatorMayTypeAndNothingElse) {
  const IntegerCase cases[] = {
      {"35", 35},
      {"035", 35},
      {"  35\t", 35},
      {"\u300035\u3000", 35},  // ideographic spaces
      {"+7", 7},
      {"-12", -12},
      {"-0", 0},
      {"１２", 12},  // full-width digits
      {"٣٥", 35},    // Arabic-Indic digits
      {"1_000", 1000},
      {"1_0_0", 100},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", std::nullopt},  // beyond 64 bits
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"+", std::nullopt},
      {"1.5", std::nullopt},
      {"1.0", std::nullopt},
      {"1e3", std::nullopt},
      {"1__000", std::nullopt},
      {"_1", std::nullopt},
      {"1_", std::nullopt},
      {"+-1", std::nullopt},
      {"- 1", std::nullopt},
      {"1 2", std::nullopt},
      {"0x10", std::nullopt},
      {"true", std::nullopt},
      {"\xff", std::nullopt},  // not UTF-8
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_integer_field(c.text), c.expected) << '"' << c.text << '"';
  }
}

struct DecimalCase {
  const char* text;
  std::optional<double> expected;  // NaN compares by being NaN
};

// Digits are needed on at least one side of the point: ".5" and "5." pass, "." does not.
TEST(DecimalField, ReadsNumbersWithFractionExponentAndWords) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const DecimalCase cases[] = {
      {"0.01", 0.01},
      {"1", 1.0},
      {" 0.010 ", 0.01},
      {"+2.5", 2.5},
      {"-2.5", -2.5},
      {".5", 0.5},
      {"5.", 5.0},
      {"1e-05", 1e-05},
      {"1E+16", 1e16},
      {"1_000.000_1", 1000.0001},
      {"1e1_0", 1e10},
      {"０.５", 0.5},  // full-width digits, ASCII point
      {"inf", inf},
      {"-Infinity", -inf},
      {"+INF", inf},
      {"nan", nan},
      {"NaN", nan},
      {"-nAn", nan},
      {"1e400", inf},
      {"-1e400", -inf},
      {"1e-400", 0.0},
      {"5e-324", 5e-324},
      {"0e999999999999999999999", 0.0},
      {"", std::nullopt},
      {".", std::nullopt},
      {"e5", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1..", std::nullopt},
      {"..", std::nullopt},
      {"1_.5", std::nullopt},
      {"1._5", std::nullopt},
      {"1__0", std::nullopt},
      {"infinit", std::nullopt},
      {"nana", std::nullopt},
      {"in f", std::nullopt},
      {"0,5", std::nullopt},  // the decimal point is "." only
      {"true", std::nullopt},
      {"0x1p3", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = parse_decimal_field(c.text);
    if (!c.expected) {
      EXPECT_FALSE(got.has_value()) << '"' << c.text << '"';
    } else if (std::isnan(*c.expected)) {
      ASSERT_TRUE(got.has_value()) << '"' << c.text << '"';
      EXPECT_TRUE(std::isnan(*got)) << '"' << c.text << '"';
    } else {
      // Stops the test before an empty optional is dereferenced.
      ASSERT_TRUE(got.has_value()) << '"' << c.text << '"';
      EXPECT_EQ(*got, *c.expected) << '"' << c.text << '"';
    }
  }
}

// 0.0 and -0.0 compare equal, so the table above cannot tell them apart; signbit can. "-1e-400"
// underflows to zero and must keep its minus.
TEST(DecimalField, KeepsTheSignOfZero) {
  EXPECT_TRUE(std::signbit(*parse_decimal_field("-0.0")));
  EXPECT_TRUE(std::signbit(*parse_decimal_field("-1e-400")));
  EXPECT_FALSE(std::signbit(*parse_decimal_field("0.0")));
}

}  // namespace
}  // namespace quarnel
