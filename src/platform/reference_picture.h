#pragma once

#include <string>

#include "platform/input_layer.h"
#include "screen_search/screen_pixels.h"

namespace quarnel {

// A reference picture that is missing or that cannot be read as a picture, as opposed to a
// screen that cannot be looked at.
class PictureError : public InputError {
 public:
  using InputError::InputError;
};

// Reads a reference picture (PNG, or any format the GUI toolkit reads) afresh from its file.
// Its blue, green and red are taken as stored; an alpha channel is ignored, so a transparent
// pixel is compared by the colour it carries (a reference is a cut-out of a screenshot, and
// screenshots are opaque). PictureError when the file is missing or cannot be read as a picture.
ScreenPixels read_reference_picture(const std::string& path);

}  // namespace quarnel
