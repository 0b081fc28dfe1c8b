#pragma once

#include <functional>
#include <string>

class QLineEdit;

namespace quarnel {

class TextVar;

// The text field a touch keypad fills: read once when the keypad opens, written on "입  력".
struct KeypadTarget {
  std::function<std::string()> get;
  std::function<void(const std::string&)> set;
};

// A line edit of a window; a target whose widget is gone reads empty and ignores writes.
KeypadTarget line_edit_target(QLineEdit* edit);
// A shared field that a widget shows (the repeat-count entry's text).
KeypadTarget text_var_target(TextVar& var);

}  // namespace quarnel
