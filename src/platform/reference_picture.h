#pragma once

#include <string>

#include "platform/screen_pixels.h"

namespace quarnel {

// Reads a reference picture (PNG, or any format the GUI toolkit reads) afresh from its file.
// Its blue, green and red are taken as stored; an alpha channel is ignored, so a transparent
// pixel is compared by the colour it carries (a reference is a cut-out of a screenshot, and
// screenshots are opaque). InputError when the file is missing or cannot be read as a picture.
ScreenPixels read_reference_picture(const std::string& path);

}  // namespace quarnel
