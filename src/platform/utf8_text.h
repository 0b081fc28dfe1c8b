#pragma once

#include <string>
#include <string_view>

namespace quarnel {

// Strict UTF-8 decoding for text about to be typed: overlong forms, surrogates, code points
// past U+10FFFF and cut-off sequences are an InputError, so nothing of a broken text is sent.
std::u32string utf8_to_code_points(std::string_view utf8);

// Text another program handed over as UTF-8, with every byte that is not part of a valid
// sequence replaced by U+FFFD, so what is passed on is always valid UTF-8.
std::string utf8_repaired(std::string_view bytes);

}  // namespace quarnel
