#pragma once

#include <chrono>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "screen_search/screen_pixels.h"

namespace quarnel {

// What the checker takes from its surroundings, so that tests can hand in their own.
struct ProbecheckEnvironment {
  std::function<ScreenPixels()> capture_screen;  // the whole desktop as it is now
  std::function<void(std::chrono::seconds)> wait;
  std::string default_folder;  // where the pictures are when no folder is given
};

// The reference picture checker: whether the LOT paste's probes would see their pictures.
//   probecheck [--json] [--delay N | --screen FILE] [FOLDER]
// For lot_input.png, first_in.png and alert.png of FOLDER it searches the current screen
// (after N seconds of countdown), or the screenshot FILE, as the probes do (confidence 0.8),
// and reports found or not, the best score and its place, and the times taken.
// Returns the exit status: 0 when every picture was found, 1 when one was not, 2 on a usage
// error, a picture that cannot be read or a screen that cannot be captured or read.
int run_probecheck(const std::vector<std::string>& arguments, const ProbecheckEnvironment& env,
                   std::ostream& out, std::ostream& err);

}  // namespace quarnel
