/*
 * Recognises comment and heading marks at the start of a spec line and cuts a comment off its end.
 * The start tests look at the very first characters, so the line must be trimmed beforehand.
 */
#include "values/spec_line_marks.h"

#include "text/unicode_text.h"

namespace quarnel {

namespace {

bool begins_with_rem(std::u32string_view line) {
  if (line.size() < 3) return false;
  // Folds ASCII letters only. Nothing checks what follows the three letters, so "remark 5" counts
  // as well.
  const auto upper = [](char32_t c) { return c >= U'a' && c <= U'z' ? c - U'a' + U'A' : c; };
  return upper(line[0]) == U'R' && upper(line[1]) == U'E' && upper(line[2]) == U'M';
}

bool begins_with_any(std::u32string_view line, std::initializer_list<std::u32string_view> marks) {
  for (std::u32string_view mark : marks) {
    if (starts_with(line, mark)) return true;
  }
  return false;
}

}  // namespace

bool begins_as_spec_comment(std::u32string_view line) {
  return begins_with_any(line, {U"#", U"//", U"--", U"/*", U"*", U";", U"[", U"\"\"\"", U"'''"}) ||
         begins_with_rem(line);
}

SpecLineStart spec_file_line_start(std::u32string_view line) {
  if (starts_with(line, U"[")) return SpecLineStart::heading;
  if (begins_with_any(line, {U"#", U"//", U"--", U"/*", U"*", U";"}) || begins_with_rem(line)) {
    return SpecLineStart::comment;
  }
  return SpecLineStart::text;
}

std::u32string_view cut_trailing_comment(std::u32string_view line) {
  // Each mark searches the line already shortened by the ones before, so the cut ends at the
  // earliest: "10 // a # b" becomes "10 // a", then "10".
  for (std::u32string_view mark : {U"#", U"//", U"--", U"/*"}) {
    const std::size_t at = line.find(std::u32string_view(mark));
    if (at != std::u32string_view::npos) line = trim_white_space(line.substr(0, at));
  }
  return line;
}

}  // namespace quarnel
