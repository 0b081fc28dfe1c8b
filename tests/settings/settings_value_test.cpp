/*
 * Checks the value type behind the settings: how two values compare, how a group is searched and
 * changed, and how typed readers take a number, truth value, text or point out of a value. The
 * readers take a pointer and answer with an empty optional for a wrong kind, so callers need no
 * check of the kind first. The tests are independent of each other and touch no files.
 */
#include <gtest/gtest.h>

#include <limits>

#include "settings/settings_value.h"

namespace quarnel {
namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

struct EqualityCase {
  const char* what;
  Value a;
  Value b;
  bool equal;
};

TEST(ValueEquality, ComparesAsJsonValues) {
  // The 2^63-1 row demands an exact comparison, as turning that integer into a double would round
  // it up to 2^63. The row for 2^53 is the counterpart: a double holds that integer exactly, so
  // the two are equal.
  const EqualityCase cases[] = {
      {"integer and same decimal", 1, 1.0, true},
      {"integer and other decimal", 1, 1.5, false},
      {"NaN and NaN", nan, nan, true},
      {"NaN and a number", nan, 0.0, false},
      {"zero and negative zero", 0.0, -0.0, true},
      {"truth value is no number", true, 1, false},
      {"null and null", nullptr, nullptr, true},
      {"null and false", nullptr, false, false},
      {"text and text", "a", "a", true},
      {"text and number text", "1", 1, false},
      {"2^63-1 and 2^63 as decimal", std::int64_t{9223372036854775807}, 9223372036854775808.0,
       false},
      {"large exact integer and decimal", std::int64_t{1} << 53, 9007199254740992.0, true},
      {"lists element by element", Array{1, 2}, Array{1.0, 2.0}, true},
      {"lists in order", Array{1, 2}, Array{2, 1}, false},
      {"lists of other length", Array{1}, Array{1, 1}, false},
      {"objects in any order", Object{{"a", 1}, {"b", 2}}, Object{{"b", 2}, {"a", 1}}, true},
      {"objects with other values", Object{{"a", 1}}, Object{{"a", 2}}, false},
      {"objects with other keys", Object{{"a", 1}}, Object{{"a", 1}, {"b", 1}}, false},
      {"nested objects in any order", Object{{"o", Object{{"x", 1}, {"y", 2}}}},
       Object{{"o", Object{{"y", 2}, {"x", 1}}}}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.what;
    // Swapping the sides catches a one-sided comparison, such as one that finds all keys of {a} in
    // {a, b} and overlooks the extra b.
    EXPECT_EQ(c.b == c.a, c.equal) << c.what << " (swapped)";
  }
}

TEST(SettingsGroupAccess, FindsReplacesAndAppendsKeepingOrder) {
  SettingsGroup group{{"a", 1}, {"b", 2}};
  ASSERT_NE(find_value(group, "b"), nullptr);
  EXPECT_EQ(*find_value(group, "b"), Value(2));
  EXPECT_EQ(find_value(group, "c"), nullptr);

  // An existing key keeps its place and may change kind, here from integer to text; the new key on
  // the next line goes to the end.
  set_value(group, "a", "x");
  set_value(group, "c", 3);
  ASSERT_EQ(group.size(), 3u);
  EXPECT_EQ(group[0].first, "a");
  EXPECT_EQ(group[0].second, Value("x"));
  EXPECT_EQ(group[2].first, "c");
}

TEST(SettingsReaders, ReadOnlyTheKindTheyName) {
  Value integer = 35, decimal = 0.25, text = "shift", truth = true, null = nullptr;
  EXPECT_EQ(as_number(&integer), 35.0);
  EXPECT_EQ(as_number(&decimal), 0.25);
  EXPECT_EQ(as_number(&text), std::nullopt);
  EXPECT_EQ(as_number(&truth), std::nullopt);
  // A null pointer counts as "no value", the same answer as for a wrong kind.
  EXPECT_EQ(as_number(nullptr), std::nullopt);
  EXPECT_EQ(as_bool(&truth), true);
  EXPECT_EQ(as_bool(&integer), std::nullopt);
  EXPECT_EQ(as_string(&text), "shift");
  EXPECT_EQ(as_string(&integer), std::nullopt);
  EXPECT_EQ(as_string(&null), std::nullopt);
}

TEST(SettingsReaders, PointNeedsTwoIntegralNumbersInRange) {
  struct Case {
    Value v;
    std::optional<ScreenPoint> point;
  } const cases[] = {
      {Array{1616, 278}, ScreenPoint{1616, 278}},
      {Array{-1920, 0}, ScreenPoint{-1920, 0}},
      {Array{10.0, 20.0}, ScreenPoint{10, 20}},
      {Array{10.5, 20}, std::nullopt},
      {Array{1, 2, 3}, std::nullopt},
      {Array{1}, std::nullopt},
      {Array{"1", 2}, std::nullopt},
      {Array{true, 2}, std::nullopt},
      {Array{std::int64_t{1} << 40, 2}, std::nullopt},
      {Array{nan, 2}, std::nullopt},
      {Value("1616, 278"), std::nullopt},
  };
  // Whole decimals such as 10.0 are accepted as coordinates and negative ones are allowed, but
  // 10.5, NaN and 2^40 give no point rather than a rounded or truncated one.
  for (const auto& c : cases) {
    EXPECT_EQ(as_point(&c.v), c.point) << ::testing::PrintToString(c.v.data.index());
  }
}

}  // namespace
}  // namespace quarnel
