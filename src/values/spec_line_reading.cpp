/*
 * Turns one line of text into the grid of numbers it allows, then writes values from that grid.
 * read_spec_line drops comments, unifies the signs, decides between a range and a base with a
 * tolerance, and hands the numbers it finds to range_values or tolerance_values. Those two scale
 * by a power of ten to whole units of the last decimal, so drawing and counting work on integers.
 * Input that has no usable number or does not fit the arithmetic ends as nullopt. The writing
 * functions at the end expect a SpecLineValues filled in by a successful read.
 */
#include "values/spec_line_reading.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "text/unicode_text.h"
#include "values/number_text.h"
#include "values/random_source.h"
#include "values/spec_line_marks.h"

namespace quarnel {

namespace {

bool is_sign(char32_t c) { return c == U'+' || c == U'-'; }

struct NumberMatch {
  std::size_t begin = 0;
  std::size_t end = 0;
  double value = 0.0;
  std::size_t decimals = 0;
};

// The number whose digits start at digits_begin; begin is digits_begin or the sign before it.
NumberMatch number_at(std::u32string_view text, std::size_t begin, std::size_t digits_begin) {
  // The digits are collected as ASCII so that parse_decimal sees one form whatever script they
  // came in. A leading '+' is left out and a '-' is kept. For '-1.25' the result is value -1.25
  // with 2 decimals, and end lies just past the 5.
  std::string ascii;
  ascii.reserve(text.size() - begin + 1);
  if (begin < digits_begin && text[begin] == U'-') ascii.push_back('-');
  const auto take_digit = [&](char32_t c) {
    ascii.push_back(static_cast<char>('0' + decimal_digit_value(c)));
  };
  std::size_t i = digits_begin;
  while (i < text.size() && is_decimal_digit(text[i])) take_digit(text[i++]);
  std::size_t decimals = 0;
  // A point counts only with a digit after it.
  if (i + 1 < text.size() && text[i] == U'.' && is_decimal_digit(text[i + 1])) {
    ascii.push_back('.');
    ++i;
    while (i < text.size() && is_decimal_digit(text[i])) {
      take_digit(text[i++]);
      ++decimals;
    }
  }
  return {begin, i, parse_decimal(ascii), decimals};
}

// Leftmost match of "[-+]?\d+(?:\.\d+)?" (with_sign) or "\d+(?:\.\d+)?" starting at or after
// from.
std::optional<NumberMatch> first_number(std::u32string_view text, bool with_sign,
                                        std::size_t from = 0) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (!is_decimal_digit(text[i])) continue;
    // The sign has to touch the digit, so '- 5' reads as 5. Requiring i > from keeps the look back
    // inside the searched part.
    const std::size_t begin = with_sign && i > from && is_sign(text[i - 1]) ? i - 1 : i;
    return number_at(text, begin, i);
  }
  return std::nullopt;
}

// All non-overlapping matches of "[+-]\d+(?:\.\d+)?", left to right.
std::vector<NumberMatch> signed_tokens(std::u32string_view text) {
  std::vector<NumberMatch> tokens;
  std::size_t i = 0;
  // Stopping one short of the end keeps text[i + 1] in bounds; a lone sign at the end is no token.
  // A match holds at least one digit, so end lies beyond i and the loop moves on.
  while (i + 1 < text.size()) {
    if (is_sign(text[i]) && is_decimal_digit(text[i + 1])) {
      tokens.push_back(number_at(text, i, i + 1));
      i = tokens.back().end;
    } else {
      ++i;
    }
  }
  return tokens;
}

bool contains(std::u32string_view text, std::u32string_view part) {
  return text.find(part) != std::u32string_view::npos;
}

// The search goes on behind the inserted text, so a replacement is not scanned again. from must
// not be empty, because an empty match would be found without end.
std::u32string replace_all(std::u32string text, std::u32string_view from, std::u32string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::u32string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

std::u32string remove_all(std::u32string_view text, char32_t c) {
  std::u32string out;
  out.reserve(text.size());
  for (char32_t x : text) {
    if (x != c) out.push_back(x);
  }
  return out;
}

// Empty pieces are kept and the result has at least one piece: 'a;;b' gives 'a', '' and 'b'. The
// pieces are views, so the text must outlive them.
std::vector<std::u32string_view> split_at(std::u32string_view text, char32_t separator) {
  std::vector<std::u32string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    if (at == std::u32string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// Runs of white space count as one separator, so unlike split_at this yields no empty fields. The
// fields are views into text.
std::vector<std::u32string_view> split_at_white_space(std::u32string_view text) {
  std::vector<std::u32string_view> fields;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_white_space(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_white_space(text[i])) ++i;
    if (i > start) fields.push_back(text.substr(start, i - start));
  }
  return fields;
}

// Fullwidth signs and tilde count as their ASCII forms, the plus-minus signs as "+-". Nothing
// else is translated: U+2212 and U+301C stay text on purpose.
std::u32string translate_signs(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size() + 4);
  for (char32_t c : text) {
    switch (c) {
      case U'\u00B1':
      case U'\u2213':
        // One character becomes two here, so positions in the result do not match those in the
        // input. '12.5 ±0.3' turns into '12.5 +-0.3', the form the later searches look for.
        out += U"+-";
        break;
      case U'\uFF0B':
        out.push_back(U'+');
        break;
      case U'\uFF0D':
        out.push_back(U'-');
        break;
      case U'\uFF5E':
        out.push_back(U'~');
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::optional<int> decimal_count(std::size_t decimals) {
  // Checked before the cast, which could not hold a larger count in an int.
  if (decimals > static_cast<std::size_t>(INT_MAX / 2)) return std::nullopt;
  return static_cast<int>(decimals);
}

// Rounding comes before the conversion because the product may miss the whole number slightly:
// 0.29 * 100 is 28.999999999999996 in binary floating point and has to become 29. A nullopt from
// exact_int64 is passed on and makes the line invalid.
std::optional<std::int64_t> scaled_units(double value, double scale) {
  return exact_int64(round_half_even(value * scale));
}

// Tests the sum without forming it, since signed overflow is undefined. Neither subtraction can
// overflow, as b has the matching sign in each branch.
bool sum_fits(std::int64_t a, std::int64_t b) {
  if (b > 0) return a <= INT64_MAX - b;
  return a >= INT64_MIN - b;
}

// The bounds may come in either order, and the finer one sets the decimals. '12~10.5' gives 1
// decimal, low_offset 105 and high_offset 120; base_units stays 0, so the offsets are the results
// themselves.
std::optional<SpecLineValues> range_values(const NumberMatch& a, const NumberMatch& b) {
  const auto d = decimal_count(std::max(a.decimals, b.decimals));
  if (!d) return std::nullopt;
  SpecLineValues values;
  values.form = SpecLineForm::range;
  values.decimals = *d;
  values.lower = std::min(a.value, b.value);
  values.upper = std::max(a.value, b.value);
  const double scale = power_of_ten(*d);
  // With very many decimals the power of ten exceeds the range of a double, and no grid can be
  // built.
  if (!std::isfinite(scale)) return std::nullopt;
  const auto low = scaled_units(values.lower, scale);
  const auto high = scaled_units(values.upper, scale);
  if (!low || !high) return std::nullopt;
  values.low_offset = *low;
  values.high_offset = *high;
  return values;
}

std::optional<SpecLineValues> tolerance_values(const NumberMatch& base, double lower, double upper,
                                               std::size_t tolerance_decimals) {
  const auto d = decimal_count(std::max(base.decimals, tolerance_decimals));
  if (!d) return std::nullopt;
  if (!std::isfinite(base.value) || !std::isfinite(lower) || !std::isfinite(upper)) {
    return std::nullopt;
  }
  SpecLineValues values;
  values.form = SpecLineForm::tolerance;
  values.decimals = *d;
  values.base = base.value;
  values.lower = lower;
  values.upper = upper;
  // A tolerance written '+-0' arrives with a lower offset of -0.0, which compares equal to 0.0 and
  // so takes this branch as well. Being ahead of the scaling, the branch does not need the base to
  // fit the integer grid.
  if (lower == 0.0 && upper == 0.0) {
    // No draw: the base is written as it stands, so '-0.0' keeps its sign.
    values.fixed_text =
        *d == 0 ? format_integer(round_half_even(base.value)) : format_fixed(base.value, *d);
    if (values.fixed_text->empty()) return std::nullopt;
    return values;
  }
  const double scale = power_of_ten(*d);
  if (!std::isfinite(scale)) return std::nullopt;
  const auto base_units = scaled_units(base.value, scale);
  const auto low = scaled_units(lower, scale);
  const auto high = scaled_units(upper, scale);
  if (!base_units || !low || !high) return std::nullopt;
  // Both ends are checked here, so base_units + k cannot overflow for a k between them.
  if (!sum_fits(*base_units, *low) || !sum_fits(*base_units, *high)) return std::nullopt;
  values.base_units = *base_units;
  values.low_offset = *low;
  values.high_offset = *high;
  return values;
}

struct Offsets {
  double lower = 0.0;
  double upper = 0.0;
  std::size_t decimals = 0;
};

// Tries three notations in turn: plus-minus, signed parts, then a bare number. '+-0.3' and '0.3'
// both give -0.3 to 0.3, while '+0.05-0.1' gives -0.1 to 0.05 with 2 decimals. Text without a
// number leaves both offsets at zero.
Offsets read_offsets(std::u32string_view tolerance_text) {
  const std::u32string text = replace_all(remove_all(tolerance_text, U' '), U"+/-", U"+-");
  Offsets offsets;
  if (contains(text, U"+-")) {
    if (const auto v = first_number(text, false)) {
      offsets = {-v->value, v->value, v->decimals};
    }
    return offsets;
  }
  const std::vector<NumberMatch> tokens = signed_tokens(text);
  if (!tokens.empty()) {
    for (const NumberMatch& t : tokens) offsets.decimals = std::max(offsets.decimals, t.decimals);
    // A single signed part opens one side and leaves the other at zero: '+0.2' allows 0 to 0.2
    // above the base.
    if (tokens.size() == 1) {
      const NumberMatch& t = tokens.front();
      if (text[t.begin] == U'+') {
        offsets.upper = t.value;
      } else {
        offsets.lower = t.value;
      }
      return offsets;
    }
    // Starting from the first token instead of zero lets both offsets lie on the same side:
    // '+0.5+0.2' gives 0.2 to 0.5.
    offsets.lower = tokens.front().value;
    offsets.upper = tokens.front().value;
    for (const NumberMatch& t : tokens) {
      offsets.lower = std::min(offsets.lower, t.value);
      offsets.upper = std::max(offsets.upper, t.value);
    }
    return offsets;
  }
  if (const auto v = first_number(text, false)) {
    offsets.decimals = v->decimals;
    if (v->value != 0.0) {
      offsets.lower = -v->value;
      offsets.upper = v->value;
    }
  }
  return offsets;
}

}  // namespace

std::optional<SpecLineValues> read_spec_line(std::u32string_view line_text) {
  std::u32string_view trimmed = trim_white_space(line_text);
  if (trimmed.empty() || begins_as_spec_comment(trimmed)) return std::nullopt;
  trimmed = cut_trailing_comment(trimmed);
  if (!has_decimal_digit(trimmed)) return std::nullopt;
  // This string owns the characters behind view and the pieces cut from it, so it must stay alive
  // until the numbers are read.
  const std::u32string line = translate_signs(trimmed);
  const std::u32string_view view = line;

  if (contains(view, U"~") && !contains(view, U";")) {
    const auto pieces = split_at(view, U'~');
    if (pieces.size() == 2 && has_decimal_digit(pieces[0]) && has_decimal_digit(pieces[1])) {
      // Both pieces were just seen to hold a digit, so first_number finds a match in each and the
      // optionals may be dereferenced.
      return range_values(*first_number(pieces[0], true), *first_number(pieces[1], true));
    }
  }

  std::u32string_view base_text = view;
  std::u32string_view tolerance_text = U"0";
  std::size_t at;
  if (contains(view, U";")) {
    const auto pieces = split_at(view, U';');
    base_text = pieces[0];
    tolerance_text = pieces[1];
  } else if ((at = view.find(U"+-")) != std::u32string_view::npos ||
             (at = view.find(U"+/-")) != std::u32string_view::npos) {
    // The plus-minus mark stays in the tolerance part, because read_offsets recognises the
    // symmetric form by it.
    base_text = view.substr(0, at);
    tolerance_text = view.substr(at);
  } else {
    const auto fields = split_at_white_space(view);
    // Two fields with digits are base and tolerance, as in '12.5 0.3'. With '12.5 mm' the second
    // field has no digit, so the tolerance stays '0' and the result is the fixed text '12.5'.
    if (fields.size() == 2 && has_decimal_digit(fields[0]) && has_decimal_digit(fields[1])) {
      base_text = fields[0];
      tolerance_text = fields[1];
    }
  }
  // Commas are dropped as digit grouping, so '1,250' reads as 1250 and not as 1.
  const std::u32string base_clean = remove_all(base_text, U',');
  const std::u32string tolerance_clean = remove_all(tolerance_text, U',');

  const auto base = first_number(trim_white_space(base_clean), true);
  // The digit seen earlier may lie in the tolerance alone: '±0.3' leaves an empty base part and is
  // refused.
  if (!base) return std::nullopt;
  const Offsets offsets = read_offsets(trim_white_space(tolerance_clean));
  return tolerance_values(*base, offsets.lower, offsets.upper, offsets.decimals);
}

std::optional<SpecLineValues> read_spec_line(std::string_view line_text) {
  return read_spec_line(decode_utf8_replacing_invalid(line_text));
}

std::string spec_value_text(const SpecLineValues& values, std::int64_t units) {
  // Whole numbers skip the division, since a double cannot hold every integer above 2^53.
  if (values.decimals == 0) return format_int64(units);
  return format_fixed(static_cast<double>(units) / power_of_ten(values.decimals), values.decimals);
}

std::string draw_spec_value(const SpecLineValues& values) {
  if (values.fixed_text) return *values.fixed_text;
  const std::int64_t k = random_int(values.low_offset, values.high_offset);
  return spec_value_text(values, values.base_units + k);
}

std::string smallest_spec_value(const SpecLineValues& values) {
  if (values.fixed_text) return *values.fixed_text;
  return spec_value_text(values, values.base_units + values.low_offset);
}

std::string largest_spec_value(const SpecLineValues& values) {
  if (values.fixed_text) return *values.fixed_text;
  return spec_value_text(values, values.base_units + values.high_offset);
}

// For 3 decimals this joins '0.', two zeros and '1' into '0.001'. Zero decimals must return
// earlier, or the count of zeros would wrap around.
std::string spec_value_step(const SpecLineValues& values) {
  if (values.decimals == 0) return "1";
  std::string step = "0.";
  step.append(static_cast<std::size_t>(values.decimals) - 1, '0');
  step.push_back('1');
  return step;
}

std::string spec_value_count(const SpecLineValues& values) {
  if (values.fixed_text) return "1";
  // The unsigned subtraction gives the right distance even where the signed one would overflow.
  // Offsets -3 and 3 give a span of 6 and so 7 results. At the full span, adding 1 would wrap to
  // 0, hence the literal text.
  const std::uint64_t span = static_cast<std::uint64_t>(values.high_offset) -
                             static_cast<std::uint64_t>(values.low_offset);
  if (span == UINT64_MAX) return "18446744073709551616";
  return std::to_string(span + 1);
}

}  // namespace quarnel
