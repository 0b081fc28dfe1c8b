#pragma once

// Reduced copies of pictures for the fast screen search, and the scores it computes at a few
// places itself instead of over a whole area.

#include <map>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <utility>
#include <vector>

namespace quarnel::match_parts {

// The sums of the kx x ky blocks of a BGR or BGRA picture (the fourth byte ignored), as
// floats: one channel, blue + green + red, when `grey`; else blue, green, red. The correlation
// coefficient does not change with the scale, so sums serve as block means do, and as whole
// numbers below 2^24 they are exact. Trailing pixels that fill no whole block are left out.
cv::Mat block_sums(const cv::Mat& picture, int kx, int ky, bool grey);

// A picture ready to be scored against: its values with each channel's mean removed, and the
// contrast energy that leaves (the sum of their squares).
struct CenteredPicture {
  cv::Mat values;  // CV_32FC1 or CV_32FC3
  double energy = 0;
  // What each channel of `values` adds up to: not quite 0 once rounded to floats, and a
  // window's large values would multiply that into a visible error.
  double sums[3] = {0, 0, 0};
  // The rows by their share of the energy, largest first, and after each of them (in that
  // order) the square root of the energy of the rows still to come.
  std::vector<int> row_order;
  std::vector<double> rest_norm;
};
// `picture`: CV_32FC1, CV_32FC3 or CV_8UC3.
CenteredPicture centered(const cv::Mat& picture);

// A picture of block_sums made ready to score many windows of it: a whole number taken off
// every value (so that the products stay small and exact enough in floats), and the exact sums
// and sums of squares of what is left.
struct ScoringArea {
  cv::Mat values;   // CV_32FC1 or CV_32FC3
  cv::Mat sums;     // integral, CV_64F, per channel
  cv::Mat squares;  // integral of the squares, CV_64F, per channel
};
ScoringArea scoring_area(const cv::Mat& block_sums);

// The normalised correlation coefficient (TM_CCOEFF_NORMED) of `reference` over the window of
// `area` whose top-left corner is `at`, computed directly; the reference has the area's
// channels. A window without contrast scores 0. The result is within 1e-4 of the exact one.
double score_at(const ScoringArea& area, const CenteredPicture& reference, cv::Point at);

// Whether score_at(area, reference, at) >= threshold, usually found out sooner: the rows that
// carry most of the reference's contrast are taken first, and once what the rest could add at
// most (the Cauchy-Schwarz bound of their products) cannot reach the threshold any more, the
// answer is no.
bool score_reaches(const ScoringArea& area, const CenteredPicture& reference, cv::Point at,
                   double threshold);

// A BGR reference centred for full_score_at: four floats a pixel, the fourth 0, as the screen
// has four bytes a pixel.
CenteredPicture centered_with_gap(const cv::Mat& reference_bgr);

// The same for a reference made by centered_with_gap over a BGRA screen at full resolution. A
// window of one flat colour scores 0, as the plain search scores it.
double full_score_at(const cv::Mat& screen_bgra, const CenteredPicture& reference, cv::Point at);

// The scores of one reduced reference at every place of areas of block sums, through the
// discrete Fourier transform, as TM_CCOEFF_NORMED gives them (within about 1e-3). The
// reference's transform is made once for each size of area and kept, so that many areas of one
// size (bands of a screen) pay for it once; areas may be scored from several threads at once.
class TransformMatcher {
 public:
  explicit TransformMatcher(CenteredPicture reference);
  cv::Mat1f scores(const cv::Mat& area) const;

 private:
  // The transform for one size, made by the first thread that needs it; others needing the
  // same size wait for it, those needing another go on.
  struct Spectra {
    std::once_flag made;
    std::vector<cv::Mat> channels;
  };
  const std::vector<cv::Mat>& spectra(cv::Size size) const;

  CenteredPicture reference_;
  mutable std::mutex mutex_;  // for the map only
  mutable std::map<std::pair<int, int>, std::shared_ptr<Spectra>> spectra_;
};

}  // namespace quarnel::match_parts
