/*
 * Slides a reference picture over a screen picture with OpenCV and reduces the scores of all
 * positions to the highest one. Both shapes are checked first, then each picture loses its fourth
 * byte before the correlation. An OpenCV exception raised on the way leaves as an InputError.
 */
#include "platform/image_match.h"

#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "platform/input_layer.h"

namespace quarnel {

namespace {

// Relies on check_shape having passed, as the cv::Mat header reads height * width * 4 bytes
// unchecked.
cv::Mat as_bgr(const ScreenPixels& pixels) {
  // The header only borrows the bytes; cvtColor makes the copy that matching needs anyway.
  const cv::Mat bgra(pixels.height, pixels.width, CV_8UC4,
                     const_cast<std::uint8_t*>(pixels.bgra.data()));
  cv::Mat bgr;
  cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
  return bgr;
}

void check_shape(const ScreenPixels& pixels, const char* what) {
  // Casting the width first makes the product a std::size_t, so a large picture cannot overflow
  // int; 2x3 pixels must come with 24 bytes.
  if (pixels.width <= 0 || pixels.height <= 0 ||
      pixels.bgra.size() != static_cast<std::size_t>(pixels.width) * pixels.height * 4) {
    throw InputError(std::string(what) + " picture is empty or malformed");
  }
}

}  // namespace

double best_match_score(const ScreenPixels& screen, const ScreenPixels& reference) {
  check_shape(screen, "screen");
  check_shape(reference, "reference");
  if (reference.width > screen.width || reference.height > screen.height) {
    throw InputError("reference picture " + std::to_string(reference.width) + "x" +
                     std::to_string(reference.height) + " is larger than the screen " +
                     std::to_string(screen.width) + "x" + std::to_string(screen.height));
  }
  try {
    const cv::Mat haystack = as_bgr(screen);
    const cv::Mat needle = as_bgr(reference);
    cv::Scalar mean, stddev;
    cv::meanStdDev(needle, mean, stddev);
    if (stddev[0] + stddev[1] + stddev[2] == 0) return 0.0;
    cv::Mat scores;
    cv::matchTemplate(haystack, needle, scores, cv::TM_CCOEFF_NORMED);
    // Flat parts of the screen give 0/0; they must not count as a match.
    cv::patchNaNs(scores, 0.0);
    double best = 0;
    cv::minMaxLoc(scores, nullptr, &best);
    // patchNaNs replaces NaN only, so an infinite score is caught here.
    return std::isfinite(best) ? best : 0.0;
  } catch (const cv::Exception& e) {
    throw InputError(std::string("screen search failed: ") + e.what());
  }
}

}  // namespace quarnel
