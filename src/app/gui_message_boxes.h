#pragma once

namespace quarnel {

// Routes show_message_box to real modal dialogs owned by the main window (or by a hidden
// window while there is none yet).
void install_gui_message_boxes();

}  // namespace quarnel
