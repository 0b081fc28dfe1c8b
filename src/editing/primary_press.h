#pragma once

#include <functional>

class QWidget;

namespace quarnel {

// Runs action on every press of mouse button 1 or touch on the widget, before the widget
// handles the press itself (an entry still takes the focus and the text cursor).
void on_primary_press(QWidget* widget, std::function<void()> action);

}  // namespace quarnel
