/*
 * Classifies and names key events for the widgets' key handling: a lone modifier is recognised, a
 * chord is reduced to its four real modifiers, and a key gets a readable name, with its typed text
 * used when Qt has none.
 */
#include "sim_keys.h"

#include <QKeySequence>

namespace quarnel::sim {

bool is_modifier_key(int key) {
  return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
         key == Qt::Key_Meta || key == Qt::Key_AltGr || key == Qt::Key_Super_L ||
         key == Qt::Key_Super_R;
}

Qt::KeyboardModifiers chord_modifiers(const QKeyEvent& event) {
  return event.modifiers() &
         (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

std::string key_description(const QKeyEvent& event) {
  const QString name = QKeySequence(event.keyCombination()).toString(QKeySequence::PortableText);
  return (name.isEmpty() ? event.text() : name).toStdString();
}

}  // namespace quarnel::sim
