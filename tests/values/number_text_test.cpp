/*
 * Checks the number helpers where doubles get awkward: ties, the limits of int64, overflow, signed
 * zero and decimals with no exact binary form. Each helper is called on its own, with no state
 * carried between tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "values/number_text.h"

namespace quarnel {
namespace {

TEST(NumberText, RoundsHalfToEven) {
  struct Case {
    double value;
    double rounded;
  };
  // Only exact ties look at evenness: 2.4999999999999996 is just below 2.5 and simply goes down.
  // 4503599627370495.5 is 2^52 - 0.5, a tie that goes to 2^52; from there on doubles are whole.
  const std::vector<Case> cases = {
      {0.5, 0.0},
      {1.5, 2.0},
      {2.5, 2.0},
      {-0.5, -0.0},
      {-1.5, -2.0},
      {-2.5, -2.0},
      {2.4999999999999996, 2.0},
      {28.999999999999996, 29.0},
      {-12.000000000000002, -12.0},
      {4503599627370495.5, 4503599627370496.0},
      {4503599627370496.0, 4503599627370496.0},
      {1e300, 1e300},
  };
  for (const Case& c : cases) EXPECT_EQ(round_half_even(c.value), c.rounded) << c.value;
}

TEST(NumberText, Int64OnlyForIntegersInRange) {
  EXPECT_EQ(exact_int64(-9223372036854775808.0), INT64_MIN);
  // This is 2^63 - 1024, the largest double below 2^63; the next one up no longer fits.
  EXPECT_EQ(exact_int64(9223372036854774784.0), 9223372036854774784);
  EXPECT_FALSE(exact_int64(9223372036854775808.0));
  EXPECT_FALSE(exact_int64(1.5));
  EXPECT_FALSE(exact_int64(HUGE_VAL));
  EXPECT_FALSE(exact_int64(std::nan("")));
}

TEST(NumberText, PowersOfTen) {
  EXPECT_EQ(power_of_ten(0), 1.0);
  // 10^22 is the largest power of ten a double holds exactly.
  EXPECT_EQ(power_of_ten(22), 1e22);
  EXPECT_EQ(power_of_ten(23), 1e23);
  EXPECT_EQ(power_of_ten(308), 1e308);
  EXPECT_TRUE(std::isinf(power_of_ten(309)));
}

TEST(NumberText, ParsesDecimalsToTheNearestDouble) {
  EXPECT_EQ(parse_decimal("0.29"), 0.29);
  EXPECT_EQ(parse_decimal("-12.5"), -12.5);
  // 2^53 + 1 lies midway between two doubles, and the tie goes to the even one, 2^53.
  EXPECT_EQ(parse_decimal("9007199254740993"), 9007199254740992.0);
  EXPECT_TRUE(std::isinf(parse_decimal("1" + std::string(400, '0'))));
  const double tiny = parse_decimal("-0." + std::string(400, '0') + "1");
  EXPECT_EQ(tiny, 0.0);
  // -0.0 == 0.0 holds, so the sign needs its own check.
  EXPECT_TRUE(std::signbit(tiny));
}

TEST(NumberText, FormatsFixedDecimalsCorrectlyRounded) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const std::vector<Case> cases = {
      {12.5, 2, "12.50"},
      {0.1, 1, "0.1"},
      {0.3, 20, "0.29999999999999998890"},
      {2.675, 2, "2.67"},  // the double lies below 2.675
      {0.125, 2, "0.12"},  // an exact tie goes to even
      {-0.0, 1, "-0.0"},
      {-0.05, 1, "-0.1"},  // the double lies just beyond -0.05
      {1e22, 0, "10000000000000000000000"},
      {1234.5, 1, "1234.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_fixed(c.value, c.decimals), c.text) << c.value;
  EXPECT_EQ(format_fixed(HUGE_VAL, 1), "");
  // format_integer drops the sign of a negative zero, which format_fixed keeps.
  EXPECT_EQ(format_integer(-0.0), "0");
  EXPECT_EQ(format_integer(1e20), "100000000000000000000");
  EXPECT_EQ(format_integer(-7.0), "-7");
}

}  // namespace
}  // namespace quarnel
