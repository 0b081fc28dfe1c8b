#include "settings/settings_store.h"

namespace quarnel {

// The defaults and the live groups share this file on purpose: within one translation unit
// the defaults are constructed first, so the live groups can start out as their copies.

const SettingsGroup default_plc_settings = {
    {"default_value", "이전 측정값2"},
    {"delay", 0.01},
    {"repeat_count", 35},
    {"use_random", true},
    {"random_range", 2},
    {"start_position1", Array{1616, 278}},
    {"start_position2", Array{1684, 273}},
    {"input_position", Array{1139, 437}},
};

const SettingsGroup default_lot_settings = {
    {"default_type", "3중 압출"},
    {"copy_count", 5},
    {"delay", 0.01},
    {"maximum_paste_delay", 15},
    {"input_check", false},
    {"product_position", Array{341, 263}},
    {"copy_position", Array{348, 635}},
    {"paste_position", Array{360, 524}},
    {"first_in_position", Array{967, 479}},
};

const SettingsGroup default_etc_settings = {
    {"prevent_sleep", false},
    {"wake_key", "shift"},
    {"wake_delay", 590},
};

LiveGroup plc_settings(default_plc_settings);
LiveGroup lot_settings(default_lot_settings);
LiveGroup etc_settings(default_etc_settings);

}  // namespace quarnel
