#pragma once

// Pieces shared by the plain and the fast screen search; not an interface of its own.

#include <cstdint>
#include <cstring>
#include <opencv2/core.hpp>
#include <optional>

#include "screen_search/image_match.h"

namespace quarnel::match_parts {

// A header over the picture's bytes (no copy).
cv::Mat bgra_view(const ScreenPixels& pixels);
cv::Mat bgra_view(const ScreenView& pixels);

// SearchError unless both pictures are well formed and the reference fits on the screen.
void check_pictures(const ScreenPixels& screen, const ScreenPixels& reference);
void check_pictures(const ScreenView& screen, const ScreenPixels& reference);

// Blue, green and red of one pixel of a BGRA picture, the fourth byte dropped.
inline std::uint32_t colour_at(const cv::Mat& bgra, int x, int y) {
  std::uint32_t value;
  std::memcpy(&value, bgra.ptr<std::uint8_t>(y) + static_cast<std::ptrdiff_t>(x) * 4, 4);
  return value & 0x00FFFFFFu;
}

// The one colour of a picture that has no other, if it is such a picture.
std::optional<std::uint32_t> flat_colour(const cv::Mat& bgra);

// For every place of a width x height window in `bgra`, 1 where the window shows a single
// colour (only `colour`, if given), else 0. Exact: no arithmetic on the pixel values.
cv::Mat1b single_colour_windows(const cv::Mat& bgra, int width, int height,
                                std::optional<std::uint32_t> colour);

// The first place where the screen holds a width x height patch of exactly `colour`, with
// score 1; score 0 when there is none.
MatchPlace find_flat_patch(const cv::Mat& screen_bgra, int width, int height, std::uint32_t colour);

// The reference's score at every place of `area_bgra` (places where the area is one flat
// colour score 0).
cv::Mat1f scores_over(const cv::Mat& area_bgra, const cv::Mat& reference_bgr);

}  // namespace quarnel::match_parts
