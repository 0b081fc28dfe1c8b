#pragma once

class QLineEdit;
class QWidget;

namespace quarnel {

// The "캡처" button of a point row: hides the editor, its parent and the main window, asks
// for confirmation and, on "확인", reads the pointer three seconds later on a background
// thread; the displays are filled and the windows brought back on the GUI thread. Without
// confirmation, or when the pointer cannot be read, the windows come back and the displays
// keep their texts. Returns at once.
void capture(QLineEdit* x_display, QLineEdit* y_display, QWidget* editor, QWidget* parent);

// The confirmation window of the capture in progress, or nullptr.
QWidget* capture_confirmation_window();

}  // namespace quarnel
