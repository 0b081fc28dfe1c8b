#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

// One keystroke of a typed text: a character, or the Enter or Tab key that a line break or
// tab stands for ("\r\n" is one Enter, like a lone "\r" or "\n").
struct TypingUnit {
  enum Kind { character, enter, tab };
  Kind kind = character;
  char32_t ch = 0;  // for characters
  friend bool operator==(const TypingUnit&, const TypingUnit&) = default;
};

// Other control characters cannot be typed and make the whole text an InputError, before
// anything is sent.
std::vector<TypingUnit> typing_units(std::u32string_view text);

// Strict UTF-8 decoding for text about to be typed: overlong forms, surrogates, code points
// past U+10FFFF and cut-off sequences are an InputError, so nothing of a broken text is sent.
std::u32string utf8_to_code_points(std::string_view utf8);

}  // namespace quarnel
