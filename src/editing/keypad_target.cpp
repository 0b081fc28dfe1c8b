/*
 * Wraps a line edit or a TextVar as get and set functions for the keypad.
 */
#include "editing/keypad_target.h"

#include <QLineEdit>
#include <QPointer>

#include "platform/text_var.h"

namespace quarnel {

KeypadTarget line_edit_target(QLineEdit* edit) {
  // QPointer becomes null when the widget is destroyed.
  QPointer<QLineEdit> guard(edit);
  return {[guard] { return guard ? guard->text().toStdString() : std::string(); },
          [guard](const std::string& text) {
            if (guard) guard->setText(QString::fromStdString(text));
          }};
}

KeypadTarget text_var_target(TextVar& var) {
  // Captured by reference: var must outlive the target.
  return {[&var] { return var.get(); }, [&var](const std::string& text) { var.set(text); }};
}

}  // namespace quarnel
