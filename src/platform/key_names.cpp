/*
 * Translates between key names and Key values by scanning one constant table from the top, so the
 * order of its rows decides which name a key is shown by. Name lookups fold the case of the
 * caller's text and compare it with the table. The character, function key and keypad helpers rest
 * on the order of the enumerators in Key instead, so moving an enumerator can change their
 * results. Nothing here is modified after start-up.
 */
#include "platform/key_names.h"

#include <array>

#include "platform/input_layer.h"

namespace quarnel {

namespace {

using enum Key;

// The one table of key names. The first name listed for a key is its display name; the
// single-character name of a punctuation key is the character it stands for.
// clang-format off
constexpr auto kKeyNames = std::to_array<KeyName>({
    {"a", a}, {"b", b}, {"c", c}, {"d", d}, {"e", e}, {"f", f}, {"g", g}, {"h", h}, {"i", i},
    {"j", j}, {"k", k}, {"l", l}, {"m", m}, {"n", n}, {"o", o}, {"p", p}, {"q", q}, {"r", r},
    {"s", s}, {"t", t}, {"u", u}, {"v", v}, {"w", w}, {"x", x}, {"y", y}, {"z", z},

    {"0", digit0}, {"1", digit1}, {"2", digit2}, {"3", digit3}, {"4", digit4},
    {"5", digit5}, {"6", digit6}, {"7", digit7}, {"8", digit8}, {"9", digit9},

    {"`", grave}, {"grave", grave}, {"backquote", grave},
    {"-", minus}, {"minus", minus}, {"hyphen", minus},
    {"=", equal}, {"equal", equal}, {"equals", equal},
    {"[", bracket_left}, {"bracketleft", bracket_left},
    {"]", bracket_right}, {"bracketright", bracket_right},
    {"\\", backslash}, {"backslash", backslash},
    {";", semicolon}, {"semicolon", semicolon},
    {"'", apostrophe}, {"apostrophe", apostrophe}, {"quote", apostrophe},
    {",", comma}, {"comma", comma},
    {".", period}, {"period", period}, {"dot", period},
    {"/", slash}, {"slash", slash},
    {"~", tilde}, {"tilde", tilde},
    {"!", exclam}, {"exclam", exclam},
    {"@", at}, {"at", at},
    {"#", number_sign}, {"numbersign", number_sign}, {"hash", number_sign},
    {"$", dollar}, {"dollar", dollar},
    {"%", percent}, {"percent", percent},
    {"^", caret}, {"caret", caret},
    {"&", ampersand}, {"ampersand", ampersand},
    {"*", asterisk}, {"asterisk", asterisk},
    {"(", paren_left}, {"parenleft", paren_left},
    {")", paren_right}, {"parenright", paren_right},
    {"_", underscore}, {"underscore", underscore},
    {"+", plus}, {"plus", plus},
    {"{", brace_left}, {"braceleft", brace_left},
    {"}", brace_right}, {"braceright", brace_right},
    {"|", bar}, {"bar", bar}, {"pipe", bar},
    {":", colon}, {"colon", colon},
    {"\"", quote_double}, {"quotedbl", quote_double},
    {"<", less}, {"less", less},
    {">", greater}, {"greater", greater},
    {"?", question}, {"question", question},

    {"f1", f1}, {"f2", f2}, {"f3", f3}, {"f4", f4}, {"f5", f5}, {"f6", f6},
    {"f7", f7}, {"f8", f8}, {"f9", f9}, {"f10", f10}, {"f11", f11}, {"f12", f12},
    {"f13", f13}, {"f14", f14}, {"f15", f15}, {"f16", f16}, {"f17", f17}, {"f18", f18},
    {"f19", f19}, {"f20", f20}, {"f21", f21}, {"f22", f22}, {"f23", f23}, {"f24", f24},

    {"up", up}, {"down", down}, {"left", left}, {"right", right},
    {"home", home}, {"end", end},
    {"pageup", page_up}, {"pgup", page_up},
    {"pagedown", page_down}, {"pgdn", page_down},
    {"insert", insert}, {"ins", insert},
    {"delete", delete_}, {"del", delete_},
    {"backspace", backspace},
    {"tab", tab},
    {"enter", enter}, {"return", enter},
    {"esc", escape}, {"escape", escape},
    {"space", space}, {" ", space},

    {"shift", shift}, {"shiftleft", shift_left}, {"shiftright", shift_right},
    {"ctrl", ctrl}, {"control", ctrl}, {"ctrlleft", ctrl_left}, {"ctrlright", ctrl_right},
    {"alt", alt}, {"altleft", alt_left}, {"altright", alt_right},
    {"win", win}, {"super", win}, {"winleft", win_left}, {"winright", win_right},

    {"capslock", caps_lock}, {"numlock", num_lock}, {"scrolllock", scroll_lock},
    {"printscreen", print_screen}, {"prtsc", print_screen}, {"prntscrn", print_screen},
    {"pause", pause}, {"menu", menu}, {"apps", menu},

    {"num0", numpad0}, {"num1", numpad1}, {"num2", numpad2}, {"num3", numpad3},
    {"num4", numpad4}, {"num5", numpad5}, {"num6", numpad6}, {"num7", numpad7},
    {"num8", numpad8}, {"num9", numpad9},
    {"add", numpad_add}, {"subtract", numpad_subtract}, {"multiply", numpad_multiply},
    {"divide", numpad_divide}, {"decimal", numpad_decimal},
});
// clang-format on

char ascii_lower(char ch) {
  // Bytes outside A to Z pass unchanged whatever the locale, so UTF-8 sequences stay intact; 'F'
  // (70) becomes 70 - 65 + 97 = 102, 'f'.
  return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
}

// Folds only the second argument. A table name containing a capital letter would therefore never
// match.
bool equal_ignoring_ascii_case(std::string_view lower, std::string_view any) {
  if (lower.size() != any.size()) return false;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    if (lower[i] != ascii_lower(any[i])) return false;
  }
  return true;
}

// Holds because question is the last character key in Key and a the first; a new character key has
// to be inserted before question.
bool is_character_key(Key key) { return key <= question; }

}  // namespace

// The span views an array with static storage, so it stays valid for the whole run.
std::span<const KeyName> key_name_table() { return kKeyNames; }

// Nothing is trimmed: " " is the space key, while " f2" and an empty name are unknown.
std::optional<Key> find_key(std::string_view name) {
  for (const auto& entry : kKeyNames) {
    if (equal_ignoring_ascii_case(entry.name, name)) return entry.key;
  }
  return std::nullopt;
}

// The message quotes the name as the caller wrote it, before any case folding.
Key key_from_name(std::string_view name) {
  if (auto key = find_key(name)) return *key;
  throw InputError("unknown key name \"" + std::string(name) + "\"");
}

char32_t key_character(Key key) {
  // Matters for the space key, whose name " " is also one character long: without this test it
  // would give 32 instead of 0.
  if (!is_character_key(key)) return 0;
  for (const auto& entry : kKeyNames) {
    // The length picks the character out of a key's several names: for minus it takes "-" and
    // passes over "minus" and "hyphen".
    if (entry.key == key && entry.name.size() == 1) {
      // Going through unsigned char keeps a negative char from widening to a huge char32_t.
      return static_cast<char32_t>(static_cast<unsigned char>(entry.name[0]));
    }
  }
  return 0;
}

// With several names the topmost row wins, so escape gives "esc" and enter gives "enter". The view
// points at a string literal and needs no owner.
std::string_view key_display_name(Key key) {
  for (const auto& entry : kKeyNames) {
    if (entry.key == key) return entry.name;
  }
  return "?";
}

// Needs f1 to f24 to stay consecutive in Key. f5 is 4 past f1 and gives 5; up is 24 past it and
// gives 0, as do keys before f1, whose difference is negative.
int function_key_number(Key key) {
  const int n = static_cast<int>(key) - static_cast<int>(Key::f1);
  return n >= 0 && n < 24 ? n + 1 : 0;
}

// Failure is -1 because 0 is a real digit here. numpad7 gives 7, while numpad_add lies 10 past
// numpad0 and is refused.
int numpad_digit(Key key) {
  const int n = static_cast<int>(key) - static_cast<int>(Key::numpad0);
  return n >= 0 && n < 10 ? n : -1;
}

}  // namespace quarnel
