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
// A failure of the search itself (no screen) means not found: the macros wait or go on as if
// the target showed nothing. A picture that is missing or cannot be read ends the worker with
// a MacroFailure: without it the paste would type on into a prompt it can never see.
bool probe(InputLayer& input, const char* image_name);

bool lot_input(InputLayer& input);
bool first_in(InputLayer& input);
bool alert_open(InputLayer& input);

}  // namespace quarnel
