#pragma once

#include <windows.h>

#include "platform/key_names.h"

namespace quarnel {

// How one key is sent with SendInput: a virtual-key code, with the extended-key flag and the
// modifiers it needs in the current layout; or, for a character the layout has no key for,
// the character itself as a Unicode keystroke.
struct Win32Key {
  WORD vk = 0;
  bool extended = false;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  wchar_t unicode = 0;  // set instead of vk when the layout lacks the character
};

Win32Key win32_key(Key key);

}  // namespace quarnel
