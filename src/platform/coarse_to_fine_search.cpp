// The fast screen search. It gives the decision of the plain search (best_match) and only
// changes how much of the screen is looked at in full:
//
// 1. Both pictures are reduced by whole factors kx, ky (block means; chosen from the
//    reference's size so that the reduced reference keeps about ten blocks a side), and the
//    reduced reference is matched over the reduced screen.
// 2. Every place whose reduced score could belong to a full-resolution score at or above the
//    confidence is then matched at full resolution in a small window around it. Only those
//    full-resolution scores decide, so a "found" is always a place the plain search scores
//    the same; the one way to differ would be a true match whose reduced score fell below the
//    candidate threshold.
//
// Why a threshold and not a proven bound: an upper bound on the full score from reduced data
// needs the blocks aligned with the place tried, that is one reduced match per alignment
// (kx * ky of them), which costs as much as a full-resolution search divided by kx * ky only,
// ten times the budget of a probe. Instead the threshold is derived from the reference itself:
//  - Its blocks are matched in a few alignments (phases): a place on screen is then at most
//    `margin` pixels from one whose blocks line up with the screen's.
//  - The reference is reduced at every misalignment up to `margin` and correlated with its
//    own aligned reduction. The lowest of these, `agreement`, is what a perfect match can
//    score after reduction at worst. A reference whose fine detail does not survive the
//    reduction (noise, one-pixel lines) has a low agreement; its reduction is made smaller
//    until the agreement is good, down to the plain search when nothing else works.
//  - A match of full score s keeps about s * agreement after reduction: what it lacks of a
//    perfect match (a shift, a blur, a changed colour) lowers both scores alike. On the
//    corpus test's desktops (the simulator, this tool, noise; shifted, recoloured and blurred
//    near misses around the confidence) the best reduced score of a match at or above the
//    confidence was never more than 0.09 below that. The threshold confidence * agreement -
//    COARSE_SLACK allows 0.25; the closest true match of the corpus was 0.2 above the threshold.
//    The corpus test holds the fast decision to the plain one.
// When the candidates would cover a large part of the screen, the plain search is cheaper
// and is used.
#include <algorithm>
#include <mutex>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "platform/image_match.h"
#include "platform/image_match_parts.h"
#include "platform/input_layer.h"

namespace quarnel {

namespace {

using namespace match_parts;

constexpr int MAX_REDUCTION = 8;
constexpr int BLOCKS_PER_SIDE = 10;
constexpr double MIN_AGREEMENT = 0.6;
constexpr double COARSE_SLACK = 0.25;
// Candidates covering more than this share of all places: the plain search is cheaper.
constexpr double MAX_CANDIDATE_SHARE = 0.2;

// How the reference is cut into blocks along one axis.
struct AxisPlan {
  int k = 1;                // reduction factor: pixels per block
  std::vector<int> phases;  // offsets into the reference at which its blocks start
  int margin = 0;           // furthest any place lies from one whose blocks line up
  int blocks = 0;           // blocks of the reduced reference
  int step = 1;             // spacing of the candidate cells
};

AxisPlan plan_axis(int size, int k) {
  AxisPlan plan;
  plan.k = k;
  const int phase_count = k >= 4 ? 2 : 1;
  std::vector<int> base;
  std::vector<int> residues;
  for (int i = 0; i < phase_count; ++i) {
    base.push_back(i * k / phase_count);
    residues.push_back((k - base.back()) % k);
  }
  std::sort(residues.begin(), residues.end());
  int gap = residues.front() + k - residues.back();
  for (std::size_t i = 1; i < residues.size(); ++i)
    gap = std::max(gap, residues[i] - residues[i - 1]);
  plan.margin = gap / 2;
  // Starting every phase `margin` pixels in keeps the blocks inside the reference at every
  // misalignment up to `margin`, so that what they average is the reference's own pixels.
  for (int b : base) plan.phases.push_back(b + plan.margin);
  plan.blocks = (size - plan.phases.back() - plan.margin) / k;
  plan.step = std::max(1, k / phase_count);
  return plan;
}

// Means of the blocks of the reference starting at (left, top), three values per block.
std::vector<double> block_means(const cv::Mat& integral, int left, int top, const AxisPlan& ax,
                                const AxisPlan& ay) {
  std::vector<double> means;
  means.reserve(static_cast<std::size_t>(ax.blocks) * ay.blocks * 3);
  const double area = static_cast<double>(ax.k) * ay.k;
  for (int by = 0; by < ay.blocks; ++by) {
    const int y0 = top + by * ay.k;
    const int y1 = y0 + ay.k;
    for (int bx = 0; bx < ax.blocks; ++bx) {
      const int x0 = left + bx * ax.k;
      const int x1 = x0 + ax.k;
      const auto* a = integral.ptr<cv::Vec3d>(y0);
      const auto* b = integral.ptr<cv::Vec3d>(y1);
      for (int c = 0; c < 3; ++c) {
        means.push_back((b[x1][c] - b[x0][c] - a[x1][c] + a[x0][c]) / area);
      }
    }
  }
  return means;
}

// The three-channel normalised correlation coefficient, as TM_CCOEFF_NORMED computes it.
double correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const std::size_t n = a.size() / 3;
  double mean_a[3] = {0, 0, 0};
  double mean_b[3] = {0, 0, 0};
  for (std::size_t i = 0; i < a.size(); ++i) {
    mean_a[i % 3] += a[i];
    mean_b[i % 3] += b[i];
  }
  for (int c = 0; c < 3; ++c) {
    mean_a[c] /= static_cast<double>(n);
    mean_b[c] /= static_cast<double>(n);
  }
  double ab = 0, aa = 0, bb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double da = a[i] - mean_a[i % 3];
    const double db = b[i] - mean_b[i % 3];
    ab += da * db;
    aa += da * da;
    bb += db * db;
  }
  if (aa <= 0 || bb <= 0) return 0;
  return ab / std::sqrt(aa * bb);
}

// The lowest reduced score of a perfect match over every phase and misalignment.
double agreement(const cv::Mat& integral, const AxisPlan& ax, const AxisPlan& ay) {
  double lowest = 1;
  for (int ey : ay.phases) {
    for (int ex : ax.phases) {
      const std::vector<double> aligned = block_means(integral, ex, ey, ax, ay);
      for (int dy = -ay.margin; dy <= ay.margin; ++dy) {
        for (int dx = -ax.margin; dx <= ax.margin; ++dx) {
          if (dx == 0 && dy == 0) continue;
          lowest = std::min(lowest,
                            correlation(aligned, block_means(integral, ex + dx, ey + dy, ax, ay)));
        }
      }
      // A reduced reference without contrast can place nothing.
      if (correlation(aligned, aligned) <= 0) return 0;
    }
  }
  return lowest;
}

struct Plan {
  AxisPlan x;
  AxisPlan y;
  double agreement = 0;
};

// The largest reduction whose reduced reference still recognises itself when misaligned.
std::optional<Plan> choose_plan(const cv::Mat& reference_bgr) {
  cv::Mat integral;
  cv::integral(reference_bgr, integral, CV_64F);
  int kx = std::clamp(reference_bgr.cols / BLOCKS_PER_SIDE, 1, MAX_REDUCTION);
  int ky = std::clamp(reference_bgr.rows / BLOCKS_PER_SIDE, 1, MAX_REDUCTION);
  while (kx > 1 || ky > 1) {
    Plan plan{plan_axis(reference_bgr.cols, kx), plan_axis(reference_bgr.rows, ky), 0};
    if (plan.x.blocks >= 2 && plan.y.blocks >= 2) {
      plan.agreement = agreement(integral, plan.x, plan.y);
      if (plan.agreement >= MIN_AGREEMENT) return plan;
    }
    if (kx >= ky) {
      kx /= 2;
    } else {
      ky /= 2;
    }
  }
  return std::nullopt;
}

SearchResult full_search(const cv::Mat& screen_bgra, const cv::Mat& reference_bgr,
                         double confidence) {
  const cv::Mat1f scores = scores_over(screen_bgra, reference_bgr);
  double best = 0;
  cv::Point at;
  cv::minMaxLoc(scores, nullptr, &best, nullptr, &at);
  return {best >= confidence, {best, at.x, at.y}};
}

SearchResult search(const cv::Mat& screen_bgra, const cv::Mat& reference_bgr, double confidence) {
  const int w = reference_bgr.cols;
  const int h = reference_bgr.rows;
  const std::optional<Plan> chosen = choose_plan(reference_bgr);
  if (!chosen) return full_search(screen_bgra, reference_bgr, confidence);
  const Plan& plan = *chosen;
  const AxisPlan& ax = plan.x;
  const AxisPlan& ay = plan.y;

  const int coarse_cols = screen_bgra.cols / ax.k;
  const int coarse_rows = screen_bgra.rows / ay.k;
  if (coarse_cols < ax.blocks || coarse_rows < ay.blocks) {
    return full_search(screen_bgra, reference_bgr, confidence);
  }
  cv::Mat coarse_bgra;
  cv::resize(screen_bgra(cv::Rect(0, 0, coarse_cols * ax.k, coarse_rows * ay.k)), coarse_bgra,
             cv::Size(coarse_cols, coarse_rows), 0, 0, cv::INTER_AREA);
  cv::Mat coarse;
  cv::cvtColor(coarse_bgra, coarse, cv::COLOR_BGRA2BGR);

  struct Phase {
    int x, y;
  };
  std::vector<Phase> phases;
  for (int ey : ay.phases) {
    for (int ex : ax.phases) phases.push_back({ex, ey});
  }
  const double threshold = confidence * plan.agreement - COARSE_SLACK;

  // Candidate cells on a grid of the phase step: a place p is looked at when a cell within
  // `margin` of it holds a candidate.
  const int places_x = screen_bgra.cols - w + 1;
  const int places_y = screen_bgra.rows - h + 1;
  const int cells_x = (places_x + ax.step - 1) / ax.step;
  const int cells_y = (places_y + ay.step - 1) / ay.step;
  cv::Mat1b cells(cells_y, cells_x, std::uint8_t{0});
  std::mutex cells_mutex;
  cv::parallel_for_(cv::Range(0, static_cast<int>(phases.size())), [&](const cv::Range& range) {
    for (int i = range.start; i < range.end; ++i) {
      const Phase phase = phases[static_cast<std::size_t>(i)];
      cv::Mat block_reference;
      cv::resize(reference_bgr(cv::Rect(phase.x, phase.y, ax.blocks * ax.k, ay.blocks * ay.k)),
                 block_reference, cv::Size(ax.blocks, ay.blocks), 0, 0, cv::INTER_AREA);
      cv::Mat scores;
      cv::matchTemplate(coarse, block_reference, scores, cv::TM_CCOEFF_NORMED);
      cv::patchNaNs(scores, 0.0);
      std::vector<cv::Point> hits;
      for (int qy = 0; qy < scores.rows; ++qy) {
        const float* row = scores.ptr<float>(qy);
        for (int qx = 0; qx < scores.cols; ++qx) {
          if (row[qx] >= threshold) hits.push_back({qx, qy});
        }
      }
      std::lock_guard lock(cells_mutex);
      for (const cv::Point q : hits) {
        const int px = q.x * ax.k - phase.x;
        const int py = q.y * ay.k - phase.y;
        const int x0 = std::max(0, px - ax.margin);
        const int x1 = std::min(places_x - 1, px + ax.margin);
        const int y0 = std::max(0, py - ay.margin);
        const int y1 = std::min(places_y - 1, py + ay.margin);
        if (x0 > x1 || y0 > y1) continue;
        for (int cy = y0 / ay.step; cy <= y1 / ay.step; ++cy) {
          for (int cx = x0 / ax.step; cx <= x1 / ax.step; ++cx) cells(cy, cx) = 1;
        }
      }
    }
  });

  cv::Mat labels, stats, centroids;
  const int count = cv::connectedComponentsWithStats(cells, labels, stats, centroids, 8, CV_32S);
  std::vector<cv::Rect> regions;  // rectangles of places, in full-resolution pixels
  double area = 0;
  for (int i = 1; i < count; ++i) {
    const int x0 = stats.at<int>(i, cv::CC_STAT_LEFT) * ax.step;
    const int y0 = stats.at<int>(i, cv::CC_STAT_TOP) * ay.step;
    const int x1 = std::min(places_x, x0 + stats.at<int>(i, cv::CC_STAT_WIDTH) * ax.step);
    const int y1 = std::min(places_y, y0 + stats.at<int>(i, cv::CC_STAT_HEIGHT) * ay.step);
    regions.emplace_back(x0, y0, x1 - x0, y1 - y0);
    area += static_cast<double>(x1 - x0) * (y1 - y0);
  }
  if (area > MAX_CANDIDATE_SHARE * places_x * places_y) {
    return full_search(screen_bgra, reference_bgr, confidence);
  }

  SearchResult result;
  std::mutex result_mutex;
  cv::parallel_for_(cv::Range(0, static_cast<int>(regions.size())), [&](const cv::Range& range) {
    for (int i = range.start; i < range.end; ++i) {
      const cv::Rect places = regions[static_cast<std::size_t>(i)];
      const cv::Mat area_bgra =
          screen_bgra(cv::Rect(places.x, places.y, places.width + w - 1, places.height + h - 1));
      const cv::Mat1f scores = scores_over(area_bgra, reference_bgr);
      double best = 0;
      cv::Point at;
      cv::minMaxLoc(scores, nullptr, &best, nullptr, &at);
      std::lock_guard lock(result_mutex);
      if (best > result.best.score) result.best = {best, places.x + at.x, places.y + at.y};
    }
  });
  result.found = result.best.score >= confidence;
  return result;
}

}  // namespace

SearchResult find_reference(const ScreenPixels& screen, const ScreenPixels& reference,
                            double confidence) {
  check_pictures(screen, reference);
  try {
    const cv::Mat screen_bgra = bgra_view(screen);
    const cv::Mat reference_bgra = bgra_view(reference);
    if (const auto colour = flat_colour(reference_bgra)) {
      const MatchPlace place =
          find_flat_patch(screen_bgra, reference.width, reference.height, *colour);
      return {place.score >= confidence, place};
    }
    cv::Mat reference_bgr;
    cv::cvtColor(reference_bgra, reference_bgr, cv::COLOR_BGRA2BGR);
    return search(screen_bgra, reference_bgr, confidence);
  } catch (const cv::Exception& e) {
    throw InputError(std::string("screen search failed: ") + e.what());
  }
}

}  // namespace quarnel
