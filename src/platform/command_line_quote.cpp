#include "platform/command_line_quote.h"

namespace quarnel {

std::u16string quote_windows_argument(std::u16string_view argument) {
  if (!argument.empty() && argument.find_first_of(u" \t\n\v\"") == std::u16string_view::npos) {
    return std::u16string(argument);
  }
  std::u16string out = u"\"";
  std::size_t backslashes = 0;
  for (char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them; then each must be doubled and
    // the quote itself escaped.
    if (c == u'"') {
      out.append(backslashes * 2 + 1, u'\\');
    } else {
      out.append(backslashes, u'\\');
    }
    backslashes = 0;
    out += c;
  }
  // The closing quote follows the trailing backslashes, so they are doubled too.
  out.append(backslashes * 2, u'\\');
  out += u'"';
  return out;
}

std::u16string windows_command_line(const std::vector<std::u16string>& arguments) {
  std::u16string line;
  for (const auto& argument : arguments) {
    if (!line.empty()) line += u' ';
    line += quote_windows_argument(argument);
  }
  return line;
}

}  // namespace quarnel
