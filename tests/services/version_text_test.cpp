/*
 * Runs is_version and compare_versions over tables of literal texts. The first table pins down
 * which texts count as a version: runs of decimal digits, of whatever length, joined by single
 * dots. The second gives the expected sign of each comparison, and the last test expects no result
 * when either side is not a version.
 */
#include "services/version_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quarnel {
namespace {

TEST(VersionText, TellsVersionsFromOtherTexts) {
  struct Case {
    const char* text;
    bool version;
  };
  const Case cases[] = {
      {"2.3.1", true},
      {"2", true},
      {"0.0", true},
      {"007.10", true},
      {"99999999999999999999.1", true},
      {"２.４", true},              // full-width digits count by their value
      {"\xd9\xa2.\xd9\xa4", true},  // Arabic-Indic ٢.٤
      {"", false},
      {".", false},
      {"2.", false},
      {".2", false},
      {"2..4", false},
      {"2.4.0/..", false},
      {"../2.4", false},
      {"2.4/x", false},
      {"2.4\\x", false},
      {"v2.4", false},
      {"2.4-rc1", false},
      {"2.4 ", false},
      {"2 .4", false},
      {"-1.0", false},
      {"+1.0", false},
      {"1e3", false},
      {"2.4\n", false},
      {"\xff.1", false},  // not UTF-8
      {"²", false},       // a superscript is no decimal digit
  };
  // The quotes around the text make an empty one or a trailing space visible in a failure message.
  for (const Case& c : cases) EXPECT_EQ(is_version(c.text), c.version) << '"' << c.text << '"';
}

TEST(VersionText, ComparesNumberByNumberWithoutLimit) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  const Case cases[] = {
      {"2.3.10", "2.3.9", 1},
      {"2.3.9", "2.3.10", -1},
      {"2.4", "2.3.1", 1},
      {"2.3.1.0", "2.3.1", 0},
      {"2.3.1", "2.3.1.0.0", 0},
      {"2.3.1.1", "2.3.1", 1},
      {"2.3.01", "2.3.1", 0},
      {"2.3.1", "2.3.1", 0},
      {"2.3.0", "2.3.1", -1},
      {"10", "9.99", 1},
      {"99999999999999999999.1", "2.3.1", 1},
      {"99999999999999999999.1", "99999999999999999999.2", -1},
      {"100000000000000000000", "99999999999999999999", 1},
      {"18446744073709551617", "18446744073709551616", 1},  // just past 64 bits
      {"０２.４", "2.4", 0},
      {"2.٤", "2.3.9", 1},
  };
  for (const Case& c : cases) {
    const std::optional<int> order = compare_versions(c.a, c.b);
    // Stops the test on an empty result, since the next line dereferences it.
    ASSERT_TRUE(order.has_value()) << c.a << " vs " << c.b;
    // Compares only the sign, so a result of 7 would count as 1 and -3 as -1.
    EXPECT_EQ((*order > 0) - (*order < 0), c.order) << c.a << " vs " << c.b;
  }
}

TEST(VersionText, NoOrderWithANonVersion) {
  EXPECT_FALSE(compare_versions("2.4", "").has_value());
  EXPECT_FALSE(compare_versions("x", "2.4").has_value());
  EXPECT_FALSE(compare_versions("2.4/../..", "2.3.1").has_value());
}

}  // namespace
}  // namespace quarnel
