/*
 * Splits a decoded spec file into trimmed lines and judges each one. Line ends are unified first,
 * then block comments are taken out, then for_each_line hands every non-blank line to a callback.
 * With trace on, an origin index travels beside each character through these steps, so a line
 * number can be worked out at the end. The paste needs only the accepted texts and runs without
 * it. Both entry points share judge_line, so they agree on what is accepted.
 */
#include "values/spec_file_lines.h"

#include <algorithm>

#include "text/unicode_text.h"
#include "values/spec_line_marks.h"
#include "values/spec_line_reading.h"

namespace quarnel {

namespace {

// Characters of the text with the position each had in the file, so that a line joined by a
// block comment can still be traced to where it began.
struct TracedText {
  // With tracing, origin has one entry for each element of chars, and every step must keep the two
  // in step; without tracing it stays empty.
  std::u32string chars;
  std::vector<std::size_t> origin;
};

// Text mode reading: CR LF and a lone CR are both one LF.
TracedText unify_line_ends(std::u32string_view text, bool trace) {
  TracedText out;
  out.chars.reserve(text.size());
  if (trace) out.origin.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c == U'\r') {
      c = U'\n';
      if (i + 1 < text.size() && text[i + 1] == U'\n') ++i;
    }
    out.chars.push_back(c);
    if (trace) out.origin.push_back(i);
  }
  return out;
}

// Every block from an opening mark to the first closing mark after it goes, marks and line
// breaks included. An opening mark without a closing one stays, and so does all after it.
TracedText remove_blocks(TracedText in, std::u32string_view open, std::u32string_view close,
                         bool trace) {
  const std::u32string_view chars = in.chars;
  std::size_t start = chars.find(open);
  if (start == std::u32string_view::npos) return in;
  TracedText out;
  out.chars.reserve(chars.size());
  std::size_t copied = 0;
  while (start != std::u32string_view::npos) {
    const std::size_t end = chars.find(close, start + open.size());
    if (end == std::u32string_view::npos) break;
    out.chars.append(chars.substr(copied, start - copied));
    if (trace) {
      out.origin.insert(out.origin.end(), in.origin.begin() + static_cast<std::ptrdiff_t>(copied),
                        in.origin.begin() + static_cast<std::ptrdiff_t>(start));
    }
    copied = end + close.size();
    start = chars.find(open, copied);
  }
  // Carries over the text behind the last removed block, which includes an opening mark that never
  // closes.
  out.chars.append(chars.substr(copied));
  if (trace) {
    out.origin.insert(out.origin.end(), in.origin.begin() + static_cast<std::ptrdiff_t>(copied),
                      in.origin.end());
  }
  return out;
}

// CR is absent because unify_line_ends has already replaced it; the scan over the raw text in
// for_each_line has to test for it separately.
bool is_line_break(char32_t c) {
  switch (c) {
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\x1C':
    case U'\x1D':
    case U'\x1E':
    case U'\x85':
    case U'\u2028':
    case U'\u2029':
      return true;
    default:
      return false;
  }
}

// The ";" rule: with a digit before the first ";", the line keeps only its first two fields,
// each trimmed.
std::u32string keep_two_fields(std::u32string_view line) {
  // "10; 0.5 ;x" has its separators at 2 and 8 and becomes "10;0.5". "A;10" has no digit before
  // the first separator and is returned unchanged.
  const std::size_t first = line.find(U';');
  if (first == std::u32string_view::npos || !has_decimal_digit(line.substr(0, first))) {
    return std::u32string(line);
  }
  const std::size_t second = line.find(U';', first + 1);
  const std::u32string_view rest = second == std::u32string_view::npos
                                       ? line.substr(first + 1)
                                       : line.substr(first + 1, second - first - 1);
  std::u32string kept(trim_white_space(line.substr(0, first)));
  kept.push_back(U';');
  kept.append(trim_white_space(rest));
  return kept;
}

// accepted is filled only for the accepted verdict.
struct Judged {
  SpecLineVerdict verdict;
  std::u32string accepted;
};

// Expects a trimmed, non-empty line, since the start marks are looked for at its first character.
Judged judge_line(std::u32string_view line) {
  switch (spec_file_line_start(line)) {
    case SpecLineStart::comment:
      return {SpecLineVerdict::comment, {}};
    case SpecLineStart::heading:
      return {SpecLineVerdict::heading, {}};
    case SpecLineStart::text:
      break;
  }
  // Looks at the whole line, trailing comment included: "abc # 5" gets past this test, and what is
  // left after the cut, "abc", is then judged by read_spec_line.
  if (!has_decimal_digit(line)) return {SpecLineVerdict::no_digit, {}};
  // The comment goes first, so a ";" inside it cannot count as a field separator.
  std::u32string kept = keep_two_fields(cut_trailing_comment(line));
  if (!read_spec_line(kept)) return {SpecLineVerdict::not_valid, {}};
  return {SpecLineVerdict::accepted, std::move(kept)};
}

template <typename OnLine>
void for_each_line(std::u32string_view text, bool trace, OnLine on_line) {
  TracedText traced = unify_line_ends(text, trace);
  traced = remove_blocks(std::move(traced), U"\"\"\"", U"\"\"\"", trace);
  traced = remove_blocks(std::move(traced), U"'''", U"'''", trace);
  traced = remove_blocks(std::move(traced), U"/*", U"*/", trace);

  // Where each line of the file begins, for the line numbers.
  std::vector<std::size_t> line_starts;
  // Built from the untouched text, because the origins are indexes into it as well. A CR LF pair
  // must yield one start, hence the step onto the LF before the test.
  if (trace) {
    line_starts.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
      const bool crlf = text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n';
      if (crlf) ++i;
      if (text[i] == U'\r' || is_line_break(text[i])) line_starts.push_back(i + 1);
    }
  }

  const std::u32string_view chars = traced.chars;
  std::size_t begin = 0;
  // The bound is inclusive so that begin may equal the size after a final line break; the line is
  // then empty and the loop ends at the check below.
  while (begin <= chars.size()) {
    std::size_t end = begin;
    while (end < chars.size() && !is_line_break(chars[end])) ++end;
    const std::u32string_view line = trim_white_space(chars.substr(begin, end - begin));
    if (!line.empty()) {
      std::size_t line_number = 0;
      if (trace) {
        // Works because trimming returns a view into chars. The line is not empty, so the offset
        // is a valid index.
        const std::size_t offset = static_cast<std::size_t>(line.data() - chars.data());
        const std::size_t origin = traced.origin[offset];
        line_number = static_cast<std::size_t>(
            std::upper_bound(line_starts.begin(), line_starts.end(), origin) - line_starts.begin());
      }
      on_line(line, line_number);
    }
    if (end == chars.size()) break;
    begin = end + 1;
  }
}

}  // namespace

std::vector<SpecFileLine> filter_spec_text(std::u32string_view text) {
  std::vector<SpecFileLine> lines;
  for_each_line(text, true, [&](std::u32string_view line, std::size_t line_number) {
    Judged judged = judge_line(line);
    SpecFileLine entry;
    entry.line_number = line_number;
    // The line views characters owned by for_each_line, so it has to be copied out before the
    // callback returns.
    entry.text = encode_utf8(line);
    entry.verdict = judged.verdict;
    if (judged.verdict == SpecLineVerdict::accepted)
      entry.accepted_text = encode_utf8(judged.accepted);
    lines.push_back(std::move(entry));
  });
  return lines;
}

std::vector<std::string> accepted_spec_lines(std::u32string_view text) {
  std::vector<std::string> accepted;
  for_each_line(text, false, [&](std::u32string_view line, std::size_t) {
    const Judged judged = judge_line(line);
    if (judged.verdict == SpecLineVerdict::accepted)
      accepted.push_back(encode_utf8(judged.accepted));
  });
  return accepted;
}

}  // namespace quarnel
