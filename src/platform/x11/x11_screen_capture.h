#pragma once

#include <X11/Xlib.h>

#include "platform/screen_pixels.h"

namespace quarnel {

// The root window's pixels: through shared memory when the server offers it (a local
// server), else through the ordinary image request. Caller holds the connection's lock.
ScreenPixels capture_root_window(Display* display);

}  // namespace quarnel
