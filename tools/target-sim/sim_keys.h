#pragma once

#include <QKeyEvent>
#include <string>

namespace quarnel::sim {

// Shift, Ctrl, Alt, Meta on their own: the first half of a chord, nothing in itself.
bool is_modifier_key(int key);

// The modifiers that make a chord, without keypad and similar flags.
Qt::KeyboardModifiers chord_modifiers(const QKeyEvent& event);

// How a key shows in a protocol error: "Ctrl+A", "F5", or the text it types.
std::string key_description(const QKeyEvent& event);

}  // namespace quarnel::sim
