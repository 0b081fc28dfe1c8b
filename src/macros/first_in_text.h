#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

// The LOT that a first-in prompt asks for, from the prompt's copied text (UTF-8): what stands
// between the first "LOT:" (capitals, as written) and the nearest "가" after it that leaves
// no line break inside the LOT, without the white space around it. White space may hold line
// breaks; the LOT itself holds none. Nothing when no "LOT:" has such a "가"; an empty text
// (found) when only white space stands between them.
std::optional<std::string> extract_first_in_lot(std::string_view prompt_text);

}  // namespace quarnel
