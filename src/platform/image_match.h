#pragma once

#include "platform/screen_pixels.h"

namespace quarnel {

// The best normalised correlation coefficient (-1..1) of the reference picture over every
// place in the screen picture, colours included. A reference that is empty or larger than
// the screen is an InputError. A reference without any contrast (one flat colour) matches
// nothing, as there is no pattern to correlate.
double best_match_score(const ScreenPixels& screen, const ScreenPixels& reference);

}  // namespace quarnel
