#pragma once

#include <cstdint>
#include <memory>

#include "screen_search/screen_pixels.h"
#include "screen_search/search_error.h"

namespace quarnel {

// Where a reference picture fits the screen best and how well: the normalised correlation
// coefficient (OpenCV TM_CCOEFF_NORMED, -1..1) of the reference's blue, green and red over the
// screen's at that place. x and y are the top-left corner of the place in screen pixels.
struct MatchPlace {
  double score = 0;
  int x = 0;
  int y = 0;
};

// The plain full-resolution search: the reference tried at every place of the screen.
// - A reference that is empty, malformed or larger than the screen is a SearchError.
// - A place where the screen is one flat colour scores 0: there is no pattern to correlate.
// - A flat reference (every pixel one colour) has no pattern either; it scores 1 where the
//   screen holds exactly that patch and 0 everywhere else.
// The fourth byte of each pixel is ignored.
MatchPlace best_match(const ScreenPixels& screen, const ScreenPixels& reference);

// best_match(...).score.
double best_match_score(const ScreenPixels& screen, const ScreenPixels& reference);

struct SearchResult {
  bool found = false;
  // The best of the places looked at closely: when found, one that scores at least the
  // confidence (not always the screen's best); when not found, possibly lower than the
  // screen's best.
  MatchPlace best;
};

// The fast search: found exactly when best_match(screen, reference).score >= confidence, but
// in a few milliseconds. It matches reduced copies first and looks at full resolution only
// around the places that could reach the confidence.
SearchResult find_reference(const ScreenPixels& screen, const ScreenPixels& reference,
                            double confidence);

// A reference picture with what the fast search works out from it alone, so that this can be
// done while the screen is being captured. SearchError when the picture is empty or malformed.
class PreparedReference {
 public:
  explicit PreparedReference(ScreenPixels reference);
  ~PreparedReference();
  PreparedReference(const PreparedReference&) = delete;
  PreparedReference& operator=(const PreparedReference&) = delete;

  const ScreenPixels& pixels() const { return pixels_; }
  struct Parts;  // the search's own
  const Parts& parts() const { return *parts_; }

 private:
  ScreenPixels pixels_;
  std::unique_ptr<Parts> parts_;
};

// find_reference for a prepared reference, on a screen in memory of its own or a backend's.
SearchResult find_reference(const ScreenPixels& screen, const PreparedReference& reference,
                            double confidence);
SearchResult find_reference(const ScreenView& screen, const PreparedReference& reference,
                            double confidence);

// How many times find_reference has begun a search in this process: tests and benchmarks see by
// it which probes were answered without one.
std::uint64_t screen_searches_made();

}  // namespace quarnel
