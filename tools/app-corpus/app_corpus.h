#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "screen_search/screen_pixels.h"

namespace quarnel {

// Where the captured desktops are: QUARNEL_APP_CORPUS, else the build's app-corpus folder.
std::filesystem::path app_corpus_folder();

using SharedPixels = std::shared_ptr<const ScreenPixels>;

struct AppCorpusCase {
  std::string what;  // "present spreadsheet 120,40 16x16" and the like
  std::string kind;  // "present", "absent", "shifted", "recoloured", "blurred"
  SharedPixels screen;
  SharedPixels reference;
};

// The cases cut from the desktops in `folder`/screens (each a PNG of the whole screen): for
// every desktop and every size of picture an engineer cuts (a 12 x 12 icon to a 600 x 400
// panel), a piece with some contrast at a place picked by `seed`, looked for where it was cut
// (present) and on the next desktop (absent, unless that desktop happens to show it too), and
// near misses: the piece shifted, recoloured or blurred just enough that it scores between 0.70
// and 0.90 against itself, looked for where it was cut. Every `stride`-th piece only, for a
// quicker run. Empty when there are no desktops.
std::vector<AppCorpusCase> app_corpus_cases(const std::filesystem::path& folder, unsigned seed,
                                            int stride = 1);

}  // namespace quarnel
