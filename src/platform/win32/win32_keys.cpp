/*
 * Translates a key into what SendInput needs. Keys without a character go through tables of fixed
 * virtual keys, while letters and digits are computed from their character. Other characters are
 * looked up in the layout of the foreground window, which yields a virtual key with its modifiers
 * or, failing that, a Unicode keystroke.
 */
#include "platform/win32/win32_keys.h"

#include <string>

#include "platform/input_layer.h"

namespace quarnel {

namespace {

// Sets extended on each path that returns, and throws InputError for a key that neither table
// holds.
WORD named_vk(Key key, bool& extended) {
  using enum Key;
  extended = false;
  // Zero means no function key, and 5 gives VK_F1 + 4. A numpad digit can itself be 0, hence the
  // test for d >= 0 below.
  if (const int n = function_key_number(key)) return static_cast<WORD>(VK_F1 + (n - 1));
  if (const int d = numpad_digit(key); d >= 0) return static_cast<WORD>(VK_NUMPAD0 + d);
  switch (key) {
    case backspace:
      return VK_BACK;
    case tab:
      return VK_TAB;
    case enter:
      return VK_RETURN;
    case escape:
      return VK_ESCAPE;
    case space:
      return VK_SPACE;
    case shift:
      return VK_SHIFT;
    case shift_left:
      return VK_LSHIFT;
    case shift_right:
      return VK_RSHIFT;
    case ctrl:
      return VK_CONTROL;
    case ctrl_left:
      return VK_LCONTROL;
    case alt:
      return VK_MENU;
    case alt_left:
      return VK_LMENU;
    case caps_lock:
      return VK_CAPITAL;
    case scroll_lock:
      return VK_SCROLL;
    case pause:
      return VK_PAUSE;
    case numpad_add:
      return VK_ADD;
    case numpad_subtract:
      return VK_SUBTRACT;
    case numpad_multiply:
      return VK_MULTIPLY;
    case numpad_decimal:
      return VK_DECIMAL;
    default:
      break;
  }
  // The keys of the navigation block and the right-hand modifiers share scan codes with
  // other keys and are told apart by the extended flag.
  extended = true;
  switch (key) {
    case up:
      return VK_UP;
    case down:
      return VK_DOWN;
    case left:
      return VK_LEFT;
    case right:
      return VK_RIGHT;
    case home:
      return VK_HOME;
    case end:
      return VK_END;
    case page_up:
      return VK_PRIOR;
    case page_down:
      return VK_NEXT;
    case insert:
      return VK_INSERT;
    case delete_:
      return VK_DELETE;
    case ctrl_right:
      return VK_RCONTROL;
    case alt_right:
      return VK_RMENU;
    case win:
    case win_left:
      return VK_LWIN;
    case win_right:
      return VK_RWIN;
    case menu:
      return VK_APPS;
    case num_lock:
      return VK_NUMLOCK;
    case print_screen:
      return VK_SNAPSHOT;
    case numpad_divide:
      return VK_DIVIDE;
    default:
      break;
  }
  throw InputError("no virtual key for \"" + std::string(key_display_name(key)) + "\"");
}

// The layout of the window that will receive the keys, not of this program's thread.
HKL target_layout() {
  // Without a foreground window the thread stays 0, which GetKeyboardLayout takes as the calling
  // thread.
  const HWND foreground = GetForegroundWindow();
  const DWORD thread = foreground ? GetWindowThreadProcessId(foreground, nullptr) : 0;
  return GetKeyboardLayout(thread);
}

}  // namespace

Win32Key win32_key(Key key) {
  Win32Key out;
  const char32_t ch = key_character(key);
  if (ch == 0) {
    out.vk = named_vk(key, out.extended);
    return out;
  }
  // Letters and digits have fixed virtual keys in every layout; shortcuts such as Ctrl+C are
  // defined on them.
  if (ch >= U'a' && ch <= U'z') {
    out.vk = static_cast<WORD>('A' + (ch - U'a'));
    return out;
  }
  // The character codes of the digits equal their virtual keys: '7' is 0x37 in both.
  if (ch >= U'0' && ch <= U'9') {
    out.vk = static_cast<WORD>(ch);
    return out;
  }
  const SHORT scan = VkKeyScanExW(static_cast<wchar_t>(ch), target_layout());
  // No key of the layout gives this character. It is sent as itself, with vk left at 0 and the
  // modifiers false.
  if (scan == -1 || LOBYTE(scan) == 0xFF) {
    out.unicode = static_cast<wchar_t>(ch);
    return out;
  }
  // The low byte is the virtual key, the high byte the modifier bits: 0x0131, the answer for '!'
  // on a US layout, gives vk 0x31 with shift alone.
  out.vk = LOBYTE(scan);
  out.shift = (HIBYTE(scan) & 1) != 0;
  out.ctrl = (HIBYTE(scan) & 2) != 0;
  out.alt = (HIBYTE(scan) & 4) != 0;
  return out;
}

}  // namespace quarnel
