/*
 * Checks the key names in both directions: sample names are looked up one by one, and then the
 * whole name table and the whole range of keys are walked to show that they agree. Both lookups
 * are covered, the one that returns an empty optional for an unknown name and the one that throws.
 */
#include "platform/key_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/input_layer.h"

namespace quarnel {
namespace {

struct NameCase {
  const char* name;
  Key key;
};

// The names the macros and sleep prevention send, plus a sample of the wider vocabulary.
const NameCase kNameCases[] = {
    {"f2", Key::f2},
    {"right", Key::right},
    {"left", Key::left},
    {"down", Key::down},
    {"space", Key::space},
    {"enter", Key::enter},
    {"delete", Key::delete_},
    {"ctrl", Key::ctrl},
    {"c", Key::c},
    {"v", Key::v},
    {"a", Key::a},
    {"shift", Key::shift},
    {"F2", Key::f2},
    {"CTRL", Key::ctrl},
    {"Shift", Key::shift},
    {"return", Key::enter},
    {"esc", Key::escape},
    {"escape", Key::escape},
    {"f24", Key::f24},
    {"f1", Key::f1},
    {"pageup", Key::page_up},
    {"pgdn", Key::page_down},
    {"shiftleft", Key::shift_left},
    {"shiftright", Key::shift_right},
    {"ctrlright", Key::ctrl_right},
    {"altleft", Key::alt_left},
    {"win", Key::win},
    {"winright", Key::win_right},
    {"capslock", Key::caps_lock},
    {"printscreen", Key::print_screen},
    {"num0", Key::numpad0},
    {"decimal", Key::numpad_decimal},
    {"0", Key::digit0},
    {"9", Key::digit9},
    {"Z", Key::z},
    {"!", Key::exclam},
    {",", Key::comma},
    {"\\", Key::backslash},
};

TEST(KeyNames, KnownNamesAreFoundWhateverTheirCase) {
  for (const auto& c : kNameCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(find_key(c.name), c.key);
    EXPECT_EQ(key_from_name(c.name), c.key);
  }
}

TEST(KeyNames, UnknownNameIsAnInputErrorNamingIt) {
  // Mostly near misses: "f0" and "f25" lie just outside f1 to f24, blanks around a name are not
  // trimmed, and a combination such as "ctrl+c" is not a key.
  const char* bad[] = {"", "f25", "ctrl+c", " shift", "shift ", "시프트", "enterr", "f0", "numpad"};
  for (const char* name : bad) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(find_key(name).has_value());
    // Caught by hand, because the message is checked too: it must hold the name in quotes, even an
    // empty one.
    try {
      key_from_name(name);
      ADD_FAILURE() << "no error";
    } catch (const InputError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("\"") + name + "\""), std::string::npos)
          << e.what();
    }
  }
}

TEST(KeyNames, TableIsLowerCaseUniqueAndCoversEveryKey) {
  std::set<std::string_view> names;
  std::set<Key> keys;
  for (const auto& entry : key_name_table()) {
    for (char ch : entry.name) EXPECT_FALSE(ch >= 'A' && ch <= 'Z') << entry.name;
    EXPECT_TRUE(names.insert(entry.name).second) << "twice: " << entry.name;
    keys.insert(entry.key);
  }
  // Several names may share a key, as "enter" and "return" do, so the distinct keys are counted
  // and not the entries.
  EXPECT_EQ(static_cast<int>(keys.size()), KEY_COUNT);
}

TEST(KeyNames, CharacterKeysStandForTheirCharacter) {
  int character_keys = 0;
  for (int k = 0; k < KEY_COUNT; ++k) {
    const Key key = static_cast<Key>(k);
    const char32_t ch = key_character(key);
    // Zero means that the key stands for no character.
    if (ch == 0) continue;
    ++character_keys;
    // Below 0x80 the cast to char keeps the value, and the character is a name of one byte.
    ASSERT_LT(ch, 0x80u);
    EXPECT_EQ(find_key(std::string(1, static_cast<char>(ch))), key) << key_display_name(key);
  }
  // 26 letters, 10 digits, 11 unshifted and 21 shifted punctuation keys.
  EXPECT_EQ(character_keys, 68);
  EXPECT_EQ(key_character(Key::f2), 0u);
  // The space key has a name, but does not count as a character key.
  EXPECT_EQ(key_character(Key::space), 0u);
  EXPECT_EQ(key_character(Key::numpad0), 0u);
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

// The backends compute the codes of these keys from their number, so the numbering must hold
// across the whole run and stop at its ends.
TEST(KeyNames, FunctionAndKeypadDigitKeysAreNumberedWithoutGaps) {
  for (int n = 1; n <= 24; ++n) {
    EXPECT_EQ(function_key_number(key_from_name("f" + std::to_string(n))), n);
  }
  for (int d = 0; d <= 9; ++d) {
    EXPECT_EQ(numpad_digit(key_from_name("num" + std::to_string(d))), d);
  }
  // The digits "0" and "9" of the main row are not keypad digits, and "decimal" is a keypad key
  // without a digit. "No digit" is -1 because 0 is a real answer; for function keys, which start
  // at 1, it is 0.
  for (const char* other : {"a", "0", "9", "enter", "space", "shift", "add", "decimal"}) {
    EXPECT_EQ(function_key_number(key_from_name(other)), 0) << other;
    EXPECT_EQ(numpad_digit(key_from_name(other)), -1) << other;
  }
}

}  // namespace
}  // namespace quarnel
