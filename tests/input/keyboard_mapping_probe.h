#pragma once

#include <vector>

namespace quarnel::testing_support {

// The X server's whole keyboard mapping (keysyms of every keycode), read over a connection
// of the test's own. Kept apart from Qt code, whose headers clash with Xlib's macros.
std::vector<unsigned long> server_keyboard_mapping();

}  // namespace quarnel::testing_support
