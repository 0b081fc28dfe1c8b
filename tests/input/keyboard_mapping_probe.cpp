/*
 * Returns the mapping as one flat list, `per` keysyms for each keycode from `min` up to `max`, or
 * an empty list when no display can be opened.
 */
#include "keyboard_mapping_probe.h"

#include <X11/Xlib.h>

namespace quarnel::testing_support {

std::vector<unsigned long> server_keyboard_mapping() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return {};
  int min = 0, max = 0, per = 0;
  XDisplayKeycodes(display, &min, &max);
  KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(min), max - min + 1, &per);
  std::vector<unsigned long> out(syms, syms + static_cast<std::size_t>(max - min + 1) * per);
  XFree(syms);
  XCloseDisplay(display);
  return out;
}

}  // namespace quarnel::testing_support
