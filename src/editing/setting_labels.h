#pragma once

#include <map>
#include <string>

namespace quarnel {

// The label in front of each known key's control in the settings editor.
extern const std::map<std::string, std::string> SETTING_LABELS;

// The key's label, or the key itself for a key the table does not know.
std::string setting_label(const std::string& key);

}  // namespace quarnel
