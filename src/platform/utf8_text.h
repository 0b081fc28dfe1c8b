#pragma once

#include <string>
#include <string_view>

namespace quarnel {

// Strict UTF-8 decoding for text about to be typed: overlong forms, surrogates, code points
// past U+10FFFF and cut-off sequences are an InputError, so nothing of a broken text is sent.
std::u32string utf8_to_code_points(std::string_view utf8);

}  // namespace quarnel
