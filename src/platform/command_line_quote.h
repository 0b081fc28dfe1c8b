#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

// Windows passes a process one command line that the program splits again by the rules of
// CommandLineToArgvW. These build a line that splits back into exactly the given arguments,
// however many spaces, quotes or trailing backslashes a path holds. Plain code so that the
// rules can be checked on any system.
std::u16string quote_windows_argument(std::u16string_view argument);
std::u16string windows_command_line(const std::vector<std::u16string>& arguments);

}  // namespace quarnel
