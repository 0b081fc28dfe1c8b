#pragma once

#include <string_view>

namespace quarnel {

// Comment and heading marks of spec lines. Both tests take a line already trimmed of white
// space.

// Whether the line evaluation turns the line away as a comment or heading: it begins with
// "#", "//", "--", "/*", "*", ";", "[", three double quotes or "'''", or with the letters "REM"
// in any case (no word boundary: 'Removal 5' is a remark too).
bool begins_as_spec_comment(std::u32string_view line);

// What the spec file filter skips a line as. Three quotes are not among its marks; the line
// evaluation turns such lines away later.
enum class SpecLineStart { text, comment, heading };
SpecLineStart spec_file_line_start(std::u32string_view line);

// The line before the earliest "#", "//", "--" or "/*", trimmed of white space.
std::u32string_view cut_trailing_comment(std::u32string_view line);

}  // namespace quarnel
