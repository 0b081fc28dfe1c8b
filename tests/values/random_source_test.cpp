/*
 * Checks that random_int draws evenly from a closed interval, and that a replacement source can be
 * set and removed again. A replacement outlasts the call that sets it, so an empty function must
 * be passed afterwards.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "values/random_source.h"

namespace quarnel {
namespace {

TEST(RandomSource, UniformOverTheClosedInterval) {
  std::array<int, 6> counts{};
  const int draws = 60000;
  for (int i = 0; i < draws; ++i) {
    const std::int64_t v = random_int(1, 6);
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 6);
    ++counts[static_cast<std::size_t>(v - 1)];
  }
  // 10000 expected each; the standard deviation is about 91, so 600 is over six of them.
  for (int c : counts) EXPECT_NEAR(c, draws / 6, 600);
}

TEST(RandomSource, WholeInt64RangeAndSingleValue) {
  EXPECT_EQ(random_int(5, 5), 5);
  EXPECT_EQ(random_int(INT64_MIN, INT64_MIN), INT64_MIN);
  // With both signs about equally likely, the chance that 64 draws all share one is around 2^-63.
  bool negative = false;
  bool positive = false;
  for (int i = 0; i < 64; ++i) {
    const std::int64_t v = random_int(INT64_MIN, INT64_MAX);
    negative = negative || v < 0;
    positive = positive || v > 0;
  }
  EXPECT_TRUE(negative && positive);
}

TEST(RandomSource, TestSourceReplacesAndRestores) {
  set_random_source_for_testing([](std::int64_t a, std::int64_t b) { return a + b; });
  // 7 lies outside 3 to 4, so it can only come from the replacement.
  EXPECT_EQ(random_int(3, 4), 7);
  set_random_source_for_testing({});
  EXPECT_EQ(random_int(3, 3), 3);
  const std::int64_t v = random_int(100, 200);
  EXPECT_TRUE(v >= 100 && v <= 200);
}

}  // namespace
}  // namespace quarnel
