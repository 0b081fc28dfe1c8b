#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

// Spec texts are handled as code points: the digit and white-space tests and the character
// replacements all work on whole characters, never on UTF-8 bytes.

bool is_white_space(char32_t c);
// Any character of general category Nd, in any script.
bool is_decimal_digit(char32_t c);
// The decimal value of a character for which is_decimal_digit holds.
int decimal_digit_value(char32_t c);

bool has_decimal_digit(std::u32string_view text);
std::u32string_view trim_white_space(std::u32string_view text);
bool starts_with(std::u32string_view text, std::u32string_view prefix);

// Strict UTF-8: nullopt on any invalid sequence (stray continuation byte, overlong form,
// surrogate, value above U+10FFFF, truncated sequence).
std::optional<std::u32string> decode_utf8_strict(std::string_view bytes);
// Whether decode_utf8_strict takes the bytes, without decoding them.
bool is_valid_utf8(std::string_view bytes);
// Where strict decoding fails: the continuation byte that breaks a sequence, else the byte
// that starts it. nullopt for valid UTF-8.
std::optional<std::size_t> invalid_utf8_at(std::string_view bytes);
// Invalid bytes left out one at a time.
std::u32string decode_utf8_dropping_invalid(std::string_view bytes);
// Invalid bytes become U+FFFD, which is neither a digit nor white space.
std::u32string decode_utf8_replacing_invalid(std::string_view bytes);

std::string encode_utf8(std::u32string_view text);

// Text another program handed over as UTF-8, with every byte that is not part of a valid
// sequence replaced by U+FFFD, so what is passed on is always valid UTF-8.
std::string utf8_repaired(std::string_view bytes);

}  // namespace quarnel
