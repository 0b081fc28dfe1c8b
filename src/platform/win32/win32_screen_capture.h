#pragma once

#include "screen_search/screen_pixels.h"

namespace quarnel {

// The whole virtual desktop, every monitor, in physical pixels.
ScreenPixels capture_virtual_screen();

}  // namespace quarnel
