#pragma once

#include "platform/text_var.h"

namespace quarnel {

// The main window's fields that the macros read. The main window binds its widgets to
// these; workers read them from here instead of touching a widget.
extern TextVar entry_repeat_count_var;  // repeat-count entry text
extern TextVar selected_value;          // "이전 측정값1" / "이전 측정값2"
extern TextVar selected_spec_file;      // spec file name without ".txt"
extern TextVar mode_var;                // extrusion type

// Sets the repeat-count entry, the value choice and the extrusion type to what the live
// settings hold (start-up and every reload); the spec file choice is left alone.
void preset_panel_fields_from_settings();

}  // namespace quarnel
