/*
 * Checks how arguments are quoted into a single Windows command line, without calling Windows
 * itself. One test compares single arguments with their expected quoted form; the other joins a
 * list and takes it apart again with the splitter written here, which must return the same list.
 */
#include <gtest/gtest.h>

#include "platform/command_line_quote.h"

namespace quarnel {
namespace {

// Splits a command line by the documented rules of CommandLineToArgvW for arguments after
// the first: 2n backslashes before a quote give n and toggle quoting, 2n+1 give n and a
// literal quote, other backslashes are literal, white space outside quotes separates.
std::vector<std::u16string> split_like_windows(const std::u16string& line) {
  std::vector<std::u16string> args;
  std::u16string current;
  // An argument can exist while its text is empty: for a bare pair of quotes, have is set and
  // current stays empty, so an empty argument is still pushed.
  bool in_quotes = false, have = false;
  for (std::size_t k = 0; k < line.size();) {
    char16_t c = line[k];
    if (c == u'\\') {
      std::size_t n = 0;
      while (k < line.size() && line[k] == u'\\') ++n, ++k;
      if (k < line.size() && line[k] == u'"') {
        // Three backslashes and a quote give one backslash and a literal quote. With two, one
        // backslash is added and the quote is left for the next pass, which toggles in_quotes.
        current.append(n / 2, u'\\');
        if (n % 2 == 1) {
          current += u'"';
          ++k;
        }
      } else {
        current.append(n, u'\\');
      }
      have = true;
    } else if (c == u'"') {
      in_quotes = !in_quotes;
      have = true;
      ++k;
    } else if ((c == u' ' || c == u'\t') && !in_quotes) {
      if (have) args.push_back(current);
      current.clear();
      have = false;
      ++k;
    } else {
      current += c;
      have = true;
      ++k;
    }
  }
  // The last argument has no white space after it to push it.
  if (have) args.push_back(current);
  return args;
}

// A backslash at the end is doubled once quotes are added, as it would otherwise escape the
// closing quote.
TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt) {
  struct Case {
    std::u16string argument;
    std::u16string quoted;
  } const cases[] = {
      {u"/grant:r", u"/grant:r"},
      {u"*S-1-1-0:(OI)(CI)F", u"*S-1-1-0:(OI)(CI)F"},
      {u"C:\\Tools\\value", u"C:\\Tools\\value"},
      {u"C:\\Program Files\\값\\value", u"\"C:\\Program Files\\값\\value\""},
      {u"C:\\My Folder\\", u"\"C:\\My Folder\\\\\""},
      {u"a\"b", u"\"a\\\"b\""},
      {u"a\\\\\"b", u"\"a\\\\\\\\\\\"b\""},
      {u"tab\there", u"\"tab\there\""},
      {u"", u"\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_windows_argument(c.argument), c.quoted);
}

TEST(WindowsCommandLine, SplitsBackIntoTheSameArguments) {
  const std::vector<std::u16string> arguments{u"C:\\Program Files\\quarnel\\value\\",
                                              u"/grant:r",
                                              u"*S-1-5-32-545:(OI)(CI)F",
                                              u"",
                                              u"\\\\server\\share dir\\",
                                              u"say \"hi\"\\",
                                              u"\\\"",
                                              u"trailing\\\\"};
  EXPECT_EQ(split_like_windows(windows_command_line(arguments)), arguments);
}

}  // namespace
}  // namespace quarnel
