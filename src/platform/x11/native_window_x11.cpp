#include "platform/native_window.h"

namespace quarnel {

// X11 window managers draw their own decorations and offer no caption colour request;
// the title bar keeps the window manager's colours.
void paint_caption_white(std::uintptr_t) noexcept {}

}  // namespace quarnel
