#include "macros/first_in_text.h"

#include "text/unicode_text.h"

namespace quarnel {

namespace {

constexpr std::u32string_view LOT_MARK = U"LOT:";
constexpr char32_t BEFORE_MARK = U'가';

// The characters Unicode counts as ending a line.
bool is_line_break(char32_t c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The LOT for the "LOT:" that ends just before `from`, if a "가" completes it.
std::optional<std::u32string_view> lot_after(std::u32string_view text, std::size_t from) {
  // A later "가" only makes the LOT longer, and a line break inside it stays inside: the
  // nearest "가" decides.
  const std::size_t mark = text.find(BEFORE_MARK, from);
  if (mark == std::u32string_view::npos) return std::nullopt;
  const std::u32string_view lot = trim_white_space(text.substr(from, mark - from));
  for (char32_t c : lot) {
    if (is_line_break(c)) return std::nullopt;
  }
  return lot;
}

}  // namespace

std::optional<std::string> extract_first_in_lot(std::string_view prompt_text) {
  // The clipboard gives valid UTF-8; anything else must not make a LOT out of stray bytes.
  const std::u32string text = decode_utf8_replacing_invalid(prompt_text);
  const std::u32string_view view(text);
  for (std::size_t at = view.find(LOT_MARK); at != std::u32string_view::npos;
       at = view.find(LOT_MARK, at + 1)) {
    if (const auto lot = lot_after(view, at + LOT_MARK.size())) return encode_utf8(*lot);
  }
  return std::nullopt;
}

}  // namespace quarnel
