#include "macros/panel_fields.h"

namespace quarnel {

TextVar entry_repeat_count_var;
TextVar selected_value;
TextVar selected_spec_file;
TextVar mode_var;

}  // namespace quarnel
