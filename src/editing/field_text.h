#pragma once

#include <string>

#include "settings/settings_value.h"

namespace quarnel {

// What an editor field shows of a value: the same number forms as the settings files (1.0,
// 0.01, 1e-05, 1e+16, -0.0), except that the non-finite numbers show as "nan", "inf" and
// "-inf"; integers in decimal digits; texts unchanged; other kinds as one line of JSON.
std::string field_text_form(const Value& v);

}  // namespace quarnel
