#pragma once

#include <string>

#include "platform/input_layer.h"

namespace quarnel {

// Pictures of the target's screen, supplied with the installation, in the application folder.
inline constexpr const char* LOT_INPUT_IMAGE = "lot_input.png";  // LOT input ready for a LOT
inline constexpr const char* FIRST_IN_IMAGE = "first_in.png";    // first-in prompt shown
inline constexpr const char* ALERT_IMAGE = "alert.png";          // an alert is open

// How sure the screen search must be before a picture counts as on the screen.
inline constexpr double PROBE_CONFIDENCE = 0.8;

// Searches the whole screen for one of the pictures, read afresh from the application folder.
// Any failure of the search (no picture, unreadable picture, no screen) means not found:
// the macros wait or go on as if the target showed nothing.
bool probe(InputLayer& input, const char* image_name) noexcept;

bool lot_input(InputLayer& input) noexcept;
bool first_in(InputLayer& input) noexcept;
bool alert_open(InputLayer& input) noexcept;

}  // namespace quarnel
