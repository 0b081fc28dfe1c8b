#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quarnel {

// Every key the input layer can press, independent of any platform. Character keys (letters,
// digits, punctuation) stand for the key that types that character, shifted or not;
// key_character() gives the character, and a backend finds the key for it in the keyboard
// layout in force.
// clang-format off
enum class Key : std::uint16_t {
  // Character keys.
  a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z,
  digit0, digit1, digit2, digit3, digit4, digit5, digit6, digit7, digit8, digit9,
  grave, minus, equal, bracket_left, bracket_right, backslash, semicolon, apostrophe, comma,
  period, slash,
  tilde, exclam, at, number_sign, dollar, percent, caret, ampersand, asterisk, paren_left,
  paren_right, underscore, plus, brace_left, brace_right, bar, colon, quote_double, less,
  greater, question,
  // Function keys.
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24,
  // Navigation and editing.
  up, down, left, right, home, end, page_up, page_down, insert, delete_, backspace, tab, enter,
  escape, space,
  // Modifiers. The plain forms are the generic keys where a platform has them, otherwise the
  // left-hand ones.
  shift, shift_left, shift_right, ctrl, ctrl_left, ctrl_right, alt, alt_left, alt_right,
  win, win_left, win_right,
  // Locks and system keys.
  caps_lock, num_lock, scroll_lock, print_screen, pause, menu,
  // Numeric keypad.
  numpad0, numpad1, numpad2, numpad3, numpad4, numpad5, numpad6, numpad7, numpad8, numpad9,
  numpad_add, numpad_subtract, numpad_multiply, numpad_divide, numpad_decimal,
};
// clang-format on

inline constexpr int KEY_COUNT = static_cast<int>(Key::numpad_decimal) + 1;

struct KeyName {
  std::string_view name;  // lower case
  Key key;
};

// The whole vocabulary: every accepted name with its key. Several names may share a key
// ("esc" and "escape", "enter" and "return").
std::span<const KeyName> key_name_table();

// Looks a name up, ignoring the case of ASCII letters; nothing when the name is unknown.
std::optional<Key> find_key(std::string_view name);

// As find_key, but an unknown name is an InputError whose text names it.
Key key_from_name(std::string_view name);

// The character a character key stands for ('a', '7', '!'); 0 for every other key.
char32_t key_character(Key key);

// The first name of the key in the table, for messages.
std::string_view key_display_name(Key key);

// 1 to 24 for the function keys f1 to f24, else 0; the backends' key codes for them are
// consecutive.
int function_key_number(Key key);
// 0 to 9 for the numeric keypad's digit keys, else -1.
int numpad_digit(Key key);

}  // namespace quarnel
