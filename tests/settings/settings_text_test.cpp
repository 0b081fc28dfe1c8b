/*
 * Checks the settings text code in both directions: doubles and settings groups are turned into
 * text, and JSON text is read into values. Most tests walk a table of inputs with the expected
 * result and print the input when a case fails. Several send the written text through parse_json
 * again, so the writer and the reader must agree on number forms and escapes. Where the sign of
 * zero or the last digit counts, doubles are compared as bit patterns; elsewhere the equality of
 * Value decides, which has its own rules for NaN and for integers against decimals.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>

#include "settings/settings_json.h"

namespace quarnel {
namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// The rows pin the change from plain to exponent form on both sides: 0.0001 stays plain while
// 1e-05 does not, and 9999999999999998.0 stays plain while 1e16 becomes "1e+16". Whole numbers
// keep ".0" because "15" would be read back as an integer.
TEST(DecimalText, ShortestRoundTripFormWithFractionOrExponent) {
  struct Case {
    double d;
    const char* text;
  } const cases[] = {
      {0.01, "0.01"},
      {15.0, "15.0"},
      {1.0, "1.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1e-05, "1e-05"},
      {0.0001, "0.0001"},
      {0.00012, "0.00012"},
      {1e16, "1e+16"},
      {9999999999999998.0, "9999999999999998.0"},
      {12345678901234567.0, "1.2345678901234568e+16"},
      {123456.789, "123456.789"},
      {-2.5e-7, "-2.5e-07"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.5e300, "1.5e+300"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {nan, "NaN"},
      {inf, "Infinity"},
      {-inf, "-Infinity"},
  };
  for (const auto& c : cases) EXPECT_EQ(decimal_text(c.d), c.text);
}

TEST(DecimalText, ReadsBackAsTheSameDecimal) {
  // The fixed seed gives the same sequence on each run, so a failing number can be reproduced.
  std::mt19937_64 bits(20240611);
  for (int k = 0; k < 20000; ++k) {
    // Random bit patterns reach tiny, subnormal and huge doubles alike; drawing evenly from a
    // value range would give almost nothing but large ones.
    double d = std::bit_cast<double>(bits());
    // NaN has many bit patterns but only one text, so the bit comparison below could not hold for
    // it.
    if (std::isnan(d)) continue;
    std::string text = decimal_text(d);
    auto back = parse_json(text);
    ASSERT_TRUE(back && back->is_double()) << text;
    // Comparing bits also catches a lost minus sign, since 0.0 == -0.0 is true for doubles.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(std::get<double>(back->data)),
              std::bit_cast<std::uint64_t>(d))
        << text;
  }
}

TEST(SettingsJsonText, SpreadsContainersOverLinesWithCrLf) {
  SettingsGroup group{
      {"text", "이전 \"측정\"\\값"},
      {"point", Array{1616, -278}},
      {"empty_list", Array{}},
      {"empty_object", Object{}},
      {"nested", Object{{"a", Array{Array{1}, true}}, {"b", nullptr}}},
      {"last", 0.5},
  };
  // Members and elements stand on lines of their own, without indentation, and empty containers
  // stay closed on one line. Korean text is written as it is, and no line break follows the last
  // brace.
  const std::string expected =
      "{\r\n"
      "\"text\": \"이전 \\\"측정\\\"\\\\값\",\r\n"
      "\"point\": [\r\n1616,\r\n-278\r\n],\r\n"
      "\"empty_list\": [],\r\n"
      "\"empty_object\": {},\r\n"
      "\"nested\": {\r\n\"a\": [\r\n[\r\n1\r\n],\r\ntrue\r\n],\r\n\"b\": null\r\n},\r\n"
      "\"last\": 0.5\r\n"
      "}";
  EXPECT_EQ(settings_json_text(group), expected);
  EXPECT_EQ(settings_json_text({}), "{}");
}

TEST(SettingsJsonText, EscapesControlCharactersOnly) {
  // The length is given because the text holds a zero byte, at which a plain literal would end. It
  // counts bytes: eight control characters, the slash, two for é, the zero byte and the z make 13.
  SettingsGroup group{{"k\n", std::string("\b\f\n\r\t\x01\x1f\x7f/é\0z", 13)}};
  EXPECT_EQ(settings_json_text(group),
            "{\r\n\"k\\n\": \"\\b\\f\\n\\r\\t\\u0001\\u001f\x7f/é\\u0000z\"\r\n}");
}

TEST(TextForm, ShowsNumbersAndTextsAsFieldsDo) {
  EXPECT_EQ(text_form(Value(35)), "35");
  EXPECT_EQ(text_form(Value(-7)), "-7");
  EXPECT_EQ(text_form(Value(0.01)), "0.01");
  EXPECT_EQ(text_form(Value(15.0)), "15.0");
  EXPECT_EQ(text_form(Value("이전 측정값2")), "이전 측정값2");
  // Unlike the file form, a list is shown on one line with ", " between its elements.
  EXPECT_EQ(text_form(Value(Array{1616, 278})), "[1616, 278]");
}

TEST(ParseJson, KeepsIntegersAndDecimalsApart) {
  struct Case {
    const char* text;
    Value expected;
    // Needed beside the expected value, because 15 and 15.0 compare equal as Values and a wrong
    // kind would go unnoticed.
    bool is_int;
  } const cases[] = {
      {"15", 15, true},
      {"-0", 0, true},
      {"15.0", 15.0, false},
      {"1e2", 100.0, false},
      {"1E-5", 1e-05, false},
      {"9223372036854775807", std::int64_t{9223372036854775807}, true},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min(), true},
      {"NaN", nan, false},
      {"Infinity", inf, false},
      {"-Infinity", -inf, false},
  };
  for (const auto& c : cases) {
    auto v = parse_json(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(v->is_int(), c.is_int) << c.text;
    // The NaN row can pass only because Value treats NaN as equal to NaN, unlike plain doubles.
    EXPECT_EQ(*v, c.expected) << c.text;
    // An empty number_text means the parsed value alone is enough to write the number back.
    EXPECT_EQ(v->number_text, "") << c.text;
  }
}

// A number that no integer or decimal holds exactly is held as the nearest decimal, keeps its
// own text, and is written back and shown as that text; one that a decimal holds is written
// in the shortest form.
TEST(ParseJson, NumbersAreWrittenBackExactlyAsRead) {
  // An integer text outside the 64-bit range keeps its digits even when a double holds it exactly:
  // 100000000000000000000 comes back digit for digit, while the same number read from "1E+20"
  // comes back as "1e+20".
  struct Case {
    const char* text;
    double nearest;
    const char* written;
  } const cases[] = {
      {"100000000000000000000", 1e20, "100000000000000000000"},
      {"-100000000000000000000", -1e20, "-100000000000000000000"},
      {"9223372036854775808", 9223372036854775808.0, "9223372036854775808"},
      {"-9223372036854775809", -9223372036854775808.0, "-9223372036854775809"},
      {"123456789012345678901234567890", 1.2345678901234568e+29, "123456789012345678901234567890"},
      {"0.10000000000000000001", 0.1, "0.10000000000000000001"},
      {"1e-400", 0.0, "1e-400"},
      // These a decimal holds exactly: the usual form.
      {"0.01", 0.01, "0.01"},
      {"0.010", 0.01, "0.01"},
      {"1.5e1", 15.0, "15.0"},
      {"1E+20", 1e20, "1e+20"},
      {"-0.0", -0.0, "-0.0"},
  };
  for (const auto& c : cases) {
    const auto v = parse_json(c.text);
    ASSERT_TRUE(v && v->is_double()) << c.text;
    // Compared as bits so that the "-0.0" row has to keep its sign.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(std::get<double>(v->data)),
              std::bit_cast<std::uint64_t>(c.nearest))
        << c.text;
    EXPECT_EQ(text_form(*v), c.written) << c.text;
    const std::string file = settings_json_text({{"v", *v}});
    EXPECT_EQ(file, std::string("{\r\n\"v\": ") + c.written + "\r\n}") << c.text;
    // Read again, the same number: a second save changes nothing.
    const auto again = parse_json(file);
    ASSERT_TRUE(again);
    EXPECT_EQ(settings_json_text(std::get<Object>(again->data)), file) << c.text;
    EXPECT_EQ(*again, Value(Object{{"v", *v}})) << c.text;
  }

  // Inside a point list, as the file has it.
  const auto point = parse_json("{\"v\": [100000000000000000000, -5]}");
  ASSERT_TRUE(point);
  // The kept digits must survive inside a list too, next to an ordinary integer.
  EXPECT_EQ(settings_json_text(std::get<Object>(point->data)),
            "{\r\n\"v\": [\r\n100000000000000000000,\r\n-5\r\n]\r\n}");
  EXPECT_EQ(text_form(*point), "{\"v\": [100000000000000000000, -5]}");
}

TEST(ParseJson, WideNumbersCompareByTheirExactValue) {
  // Dereferences the result unchecked, so it may only be given texts that parse.
  const auto wide = [](const char* text) { return *parse_json(text); };
  // Two texts with the same nearest decimal are still two numbers.
  EXPECT_FALSE(wide("100000000000000000001") == wide("100000000000000000000"));
  // The nearest double of 100000000000000000001 is 1e20, so comparing the doubles alone would
  // wrongly call these equal.
  EXPECT_FALSE(wide("100000000000000000001") == Value(1e20));
  EXPECT_TRUE(wide("100000000000000000000") == Value(1e20));  // 10^20 is a decimal exactly
  // Different spellings of one number are equal: the comparison goes by value, not by the
  // characters of the text.
  EXPECT_TRUE(wide("100000000000000000000") == wide("1.00000000000000000000e20"));
  EXPECT_TRUE(wide("0.10000000000000000001") == wide("0.100000000000000000010"));
  EXPECT_FALSE(wide("1e-400") == Value(0.0));
  // Converted to a double, the largest 64-bit integer rounds up to 2^63, which would make the two
  // look the same.
  EXPECT_FALSE(wide("9223372036854775808") == Value(std::numeric_limits<std::int64_t>::max()));
  EXPECT_TRUE(wide("0.010") == Value(0.01));
  EXPECT_TRUE(wide("1.5e1") == Value(15));
}

TEST(ParseJson, ReadsStructureKeepingMemberOrder) {
  // The input mixes spaces, tabs, CR and LF between tokens, and puts "b" before "a" so that
  // sorting the keys would show.
  auto v = parse_json(
      " {\"b\": [1, \"x\", null, true, {}],\n\t\"a\" :\r{\"k\": false}, \"c\": "
      "\"\\u00e9\\ud55c\"} ");
  ASSERT_TRUE(v && v->is_object());
  const auto& o = std::get<Object>(v->data);
  ASSERT_EQ(o.size(), 3u);
  EXPECT_EQ(o[0].first, "b");
  EXPECT_EQ(o[1].first, "a");
  EXPECT_EQ(o[0].second, Value(Array{1, "x", nullptr, true, Object{}}));
  EXPECT_EQ(o[1].second, Value(Object{{"k", false}}));
  EXPECT_EQ(o[2].second, Value("é한"));
}

TEST(ParseJson, RepeatedKeyKeepsFirstPlaceAndLastValue) {
  auto v = parse_json("{\"a\": 1, \"b\": 2, \"a\": 3}");
  ASSERT_TRUE(v);
  const auto& o = std::get<Object>(v->data);
  ASSERT_EQ(o.size(), 2u);
  EXPECT_EQ(o[0].first, "a");
  EXPECT_EQ(o[0].second, Value(3));
}

TEST(ParseJson, RefusesWhatIsNotExactlyOneJsonValue) {
  // Held as std::string with explicit lengths where a zero byte occurs, since the bytes after it
  // must reach the parser. Note the uneven number limits: "1e400" is refused, although "1e-400" is
  // read as a tiny number elsewhere.
  const std::string cases[] = {
      "",
      "   \r\n\t",
      "{",
      "{\"a\": }",
      "{\"a\": 1,}",
      "{} x",
      "{}{}",
      "{'a': 1}",
      "Inf",
      "-Inf",
      "-NaN",
      "nan",
      "+1",
      "01",
      "1.",
      "{\"a\": \"tab\there\"}",
      std::string("{\"a\": 1}\0", 9),
      std::string("{\"a\": \"x\0y\"}", 12),
      "\"\\ud800\"",
      "{\"a\": \"\xC0\xAF\"}",
      "1e400",
  };
  for (const auto& text : cases) EXPECT_FALSE(parse_json(text)) << '"' << text << '"';
}

TEST(ParseJson, RefusesNestingBeyondTheLimit) {
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse_json(nested(max_json_depth)));
  EXPECT_FALSE(parse_json(nested(max_json_depth + 1)));
  // A reader that went down all the levels before checking the depth could exhaust the stack here
  // instead of returning a failure.
  EXPECT_FALSE(parse_json(nested(1000000)));
}

}  // namespace
}  // namespace quarnel
