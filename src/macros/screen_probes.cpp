#include "macros/screen_probes.h"

#include "platform/app_folder.h"

namespace quarnel {

namespace {

// The input layer takes UTF-8 paths; a folder with Korean letters must still be found.
std::string utf8_path(const std::filesystem::path& path) {
  const std::u8string u = path.u8string();
  return std::string(u.begin(), u.end());
}

}  // namespace

bool probe(InputLayer& input, const char* image_name) noexcept {
  try {
    return input.screen_search(utf8_path(get_path(image_name)), PROBE_CONFIDENCE);
  } catch (...) {
    return false;
  }
}

bool lot_input(InputLayer& input) noexcept { return probe(input, LOT_INPUT_IMAGE); }
bool first_in(InputLayer& input) noexcept { return probe(input, FIRST_IN_IMAGE); }
bool alert_open(InputLayer& input) noexcept { return probe(input, ALERT_IMAGE); }

}  // namespace quarnel
