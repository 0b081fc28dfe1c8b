#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

enum class SpecLineVerdict {
  accepted,
  comment,    // begins with a comment mark or "REM"
  heading,    // begins with "["
  no_digit,   // holds no digit anywhere
  not_valid,  // passed the file filter but the line evaluation gives no value
};

// One non-blank line of a spec file after the block comments are gone.
struct SpecFileLine {
  std::size_t line_number = 0;  // 1-based, where the line begins in the file
  std::string text;             // the line trimmed of white space (UTF-8)
  SpecLineVerdict verdict = SpecLineVerdict::not_valid;
  std::string accepted_text;  // the filtered form, kept when accepted: comments cut, two fields
};

// Removes the three kinds of block comment, splits into lines at every line break and judges
// each non-blank line, in file order.
std::vector<SpecFileLine> filter_spec_text(std::u32string_view text);

// The accepted lines alone, as the paste gets them.
std::vector<std::string> accepted_spec_lines(std::u32string_view text);

}  // namespace quarnel
