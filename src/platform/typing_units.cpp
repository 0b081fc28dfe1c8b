/*
 * Splits code points into keystrokes in one pass, and decodes UTF-8 into the code points that such
 * a pass takes. Both throw InputError instead of returning part of a text.
 */
#include "platform/typing_units.h"

#include <cstdio>
#include <optional>
#include <string>

#include "platform/input_layer.h"
#include "text/unicode_text.h"

namespace quarnel {

std::vector<TypingUnit> typing_units(std::u32string_view text) {
  std::vector<TypingUnit> units;
  units.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t ch = text[i];
    if (ch == U'\r') {
      units.push_back({TypingUnit::enter});
      // Skips the second half of a pair, so "a\r\nb" gives a, Enter, b, while "\n\r" gives two
      // Enters.
      if (i + 1 < text.size() && text[i + 1] == U'\n') ++i;
    } else if (ch == U'\n') {
      units.push_back({TypingUnit::enter});
    } else if (ch == U'\t') {
      units.push_back({TypingUnit::tab});
    } else if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(ch));
      throw InputError(std::string("cannot type the control character ") + code);
    } else {
      units.push_back({TypingUnit::character, ch});
    }
  }
  return units;
}

std::u32string utf8_to_code_points(std::string_view utf8) {
  std::optional<std::u32string> text = decode_utf8_strict(utf8);
  if (!text) {
    throw InputError("text to type is not valid UTF-8 (byte " +
                     std::to_string(*invalid_utf8_at(utf8)) + ")");
  }
  return std::move(*text);
}

}  // namespace quarnel
