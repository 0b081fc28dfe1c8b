/*
 * Turns a screen search for one named picture into a yes or no, with an unreadable picture as the
 * one outcome that throws.
 */
#include "macros/screen_probes.h"

#include "macros/macro_failure.h"
#include "platform/app_folder.h"
#include "platform/reference_picture.h"

namespace quarnel {

bool probe(InputLayer& input, const char* image_name) {
  try {
    return input.screen_search(path_text(get_path(image_name)), PROBE_CONFIDENCE);
  } catch (const PictureError& e) {
    // This handler has to stay ahead of the catch-all, which would turn the failure into a plain
    // false.
    throw MacroFailure(e.what(),
                       "그림 파일 " + std::string(image_name) +
                           "을(를) 읽을 수 없습니다. 파일이 없거나 그림 파일이 아닙니다.");
  } catch (...) {
    return false;
  }
}

bool lot_input(InputLayer& input) { return probe(input, LOT_INPUT_IMAGE); }
bool first_in(InputLayer& input) { return probe(input, FIRST_IN_IMAGE); }
bool alert_open(InputLayer& input) { return probe(input, ALERT_IMAGE); }

}  // namespace quarnel
