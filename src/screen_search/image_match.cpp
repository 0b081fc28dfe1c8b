/*
 * Finds where a reference picture fits a screen best by trying it at every place at full
 * resolution. best_match validates both pictures, wraps their pixels as OpenCV matrices without
 * copying, then takes one of two paths. A reference of one colour is looked up exactly through
 * single_colour_windows; any other is correlated by scores_over, which uses the same window map to
 * zero places with no pattern. The helpers rely on check_pictures having run first, since they do
 * not repeat its size checks.
 */
#include "screen_search/image_match.h"

#include <algorithm>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "screen_search/image_match_parts.h"
#include "screen_search/search_error.h"

namespace quarnel {

namespace match_parts {

// The matrix borrows the vector's memory, so the pixels must outlive it and nothing may write
// through it; the cast is there only because the constructor takes a non-const pointer.
cv::Mat bgra_view(const ScreenPixels& pixels) {
  return cv::Mat(pixels.height, pixels.width, CV_8UC4,
                 const_cast<std::uint8_t*>(pixels.bgra.data()));
}

cv::Mat bgra_view(const ScreenView& pixels) {
  return cv::Mat(pixels.height, pixels.width, CV_8UC4, const_cast<std::uint8_t*>(pixels.bgra));
}

void check_pictures(const ScreenPixels& screen, const ScreenPixels& reference) {
  // Clamping keeps a negative side from turning into a huge unsigned number. A negative size with
  // no bytes passes here and is rejected by the overload below.
  if (screen.bgra.size() != static_cast<std::size_t>(std::max(screen.width, 0)) *
                                static_cast<std::size_t>(std::max(screen.height, 0)) * 4) {
    throw SearchError("screen picture is empty or malformed");
  }
  check_pictures(view_of(screen), reference);
}

void check_pictures(const ScreenView& screen, const ScreenPixels& reference) {
  if (screen.width <= 0 || screen.height <= 0 || screen.bgra == nullptr) {
    throw SearchError("screen picture is empty or malformed");
  }
  if (reference.width <= 0 || reference.height <= 0 ||
      reference.bgra.size() != static_cast<std::size_t>(reference.width) * reference.height * 4) {
    throw SearchError("reference picture is empty or malformed");
  }
  // Equal sizes are allowed and leave exactly one place to try.
  if (reference.width > screen.width || reference.height > screen.height) {
    throw SearchError("reference picture " + std::to_string(reference.width) + "x" +
                      std::to_string(reference.height) + " is larger than the screen " +
                      std::to_string(screen.width) + "x" + std::to_string(screen.height));
  }
}

// Reads the pixel at 0,0 before looping, so the picture must not be empty.
std::optional<std::uint32_t> flat_colour(const cv::Mat& bgra) {
  const std::uint32_t first = colour_at(bgra, 0, 0);
  for (int y = 0; y < bgra.rows; ++y) {
    for (int x = 0; x < bgra.cols; ++x) {
      if (colour_at(bgra, x, y) != first) return std::nullopt;
    }
  }
  return first;
}

cv::Mat1b single_colour_windows(const cv::Mat& bgra, int width, int height,
                                std::optional<std::uint32_t> colour) {
  const int cols = bgra.cols;
  const int rows = bgra.rows;
  const int out_cols = cols - width + 1;
  const int out_rows = rows - height + 1;
  cv::Mat1b out(out_rows, out_cols, std::uint8_t{0});
  if (out_cols <= 0 || out_rows <= 0) return out;
  // Bottom-up: `down[x]` counts the rows from y downwards whose `width` pixels from x are all
  // x's colour in that row, the colour staying the same from row to row.
  std::vector<int> run(static_cast<std::size_t>(cols));
  std::vector<int> down(static_cast<std::size_t>(out_cols), 0);
  std::vector<std::uint32_t> below(static_cast<std::size_t>(out_cols), 0);
  for (int y = rows - 1; y >= 0; --y) {
    for (int x = cols - 1; x >= 0; --x) {
      const bool same_as_next = x + 1 < cols && colour_at(bgra, x, y) == colour_at(bgra, x + 1, y);
      // Going right to left, run[x + 1] already belongs to this row. With width 3, a row A A A B
      // gives 3, 2, 1, 1, so only x = 0 starts a flat stretch.
      run[x] = same_as_next ? std::min(run[x + 1] + 1, width) : 1;
    }
    for (int x = 0; x < out_cols; ++x) {
      const std::uint32_t here = colour_at(bgra, x, y);
      const bool row_flat = run[x] >= width && (!colour || here == *colour);
      if (!row_flat) {
        down[x] = 0;
      } else {
        // A flat row of another colour starts a new count at 1 instead of extending the one below.
        // The starting zeros in below are never compared, because down is 0 then.
        down[x] = (down[x] > 0 && below[x] == here) ? std::min(down[x] + 1, height) : 1;
      }
      below[x] = here;
      if (y < out_rows && down[x] >= height) out(y, x) = 1;
    }
  }
  return out;
}

// Scans row by row, so among several exact patches the topmost wins, then the leftmost. With none,
// the default score of 0 at 0,0 is returned.
MatchPlace find_flat_patch(const cv::Mat& screen_bgra, int width, int height,
                           std::uint32_t colour) {
  const cv::Mat1b places = single_colour_windows(screen_bgra, width, height, colour);
  for (int y = 0; y < places.rows; ++y) {
    for (int x = 0; x < places.cols; ++x) {
      if (places(y, x)) return {1.0, x, y};
    }
  }
  return {};
}

cv::Mat1f scores_over(const cv::Mat& area_bgra, const cv::Mat& reference_bgr) {
  cv::Mat area_bgr;
  cv::cvtColor(area_bgra, area_bgr, cv::COLOR_BGRA2BGR);
  cv::Mat scores;
  cv::matchTemplate(area_bgr, reference_bgr, scores, cv::TM_CCOEFF_NORMED);
  // Clears NaNs so that they cannot upset the search for the maximum.
  cv::patchNaNs(scores, 0.0);
  // Where the screen is one flat colour the coefficient is 0/0, and what the library makes of
  // its rounding there is noise: such a place shows no pattern, so it scores 0.
  scores.setTo(
      0.0, single_colour_windows(area_bgra, reference_bgr.cols, reference_bgr.rows, std::nullopt));
  return scores;
}

}  // namespace match_parts

using namespace match_parts;

MatchPlace best_match(const ScreenPixels& screen, const ScreenPixels& reference) {
  check_pictures(screen, reference);
  try {
    const cv::Mat screen_bgra = bgra_view(screen);
    const cv::Mat reference_bgra = bgra_view(reference);
    // A flat reference has zero variance, which would make the coefficient's denominator zero
    // everywhere, so it must not reach scores_over.
    if (const auto colour = flat_colour(reference_bgra)) {
      return find_flat_patch(screen_bgra, reference.width, reference.height, *colour);
    }
    cv::Mat reference_bgr;
    cv::cvtColor(reference_bgra, reference_bgr, cv::COLOR_BGRA2BGR);
    const cv::Mat1f scores = scores_over(screen_bgra, reference_bgr);
    double best = 0;
    cv::Point at;
    cv::minMaxLoc(scores, nullptr, &best, nullptr, &at);
    return {best, at.x, at.y};
  } catch (const cv::Exception& e) {
    throw SearchError(std::string("screen search failed: ") + e.what());
  }
}

double best_match_score(const ScreenPixels& screen, const ScreenPixels& reference) {
  return best_match(screen, reference).score;
}

}  // namespace quarnel
