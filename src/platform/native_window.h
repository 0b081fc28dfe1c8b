#pragma once

#include <cstdint>

namespace quarnel {

// Asks the window system to paint the caption of the top-level native window white.
// Returns quietly wherever that is not possible.
void paint_caption_white(std::uintptr_t native_handle) noexcept;

}  // namespace quarnel
