/*
 * Computes normalised correlation scores between a reference picture and windows of a screen. For
 * reduced pictures, block_sums shrinks the pixels to whole-number sums, scoring_area adds summed
 * tables, and score_at combines those with a reference prepared by centered. full_score_at works
 * straight from the screen's bytes and needs no tables. Whole window values keep their sums and
 * squares exact, which both flatness tests depend on.
 */
#include "platform/block_sums.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quarnel::match_parts {

cv::Mat block_sums(const cv::Mat& picture, int kx, int ky, bool grey) {
  CV_Assert(picture.depth() == CV_8U && (picture.channels() == 3 || picture.channels() == 4));
  // Floats hold whole numbers exactly up to 2^24, and the factor 3 leaves room for the grey sum; 8
  // x 8 blocks reach at most 48960.
  CV_Assert(kx >= 1 && ky >= 1 && kx * ky * 3 * 255 < (1 << 24));
  const int in_cn = picture.channels();
  // Pixels that do not fill a block at the right or bottom edge are dropped: 1366 columns with kx
  // 8 give 170 blocks and leave out 6.
  const int cols = picture.cols / kx;
  const int rows = picture.rows / ky;
  cv::Mat out(rows, cols, CV_MAKETYPE(CV_32F, grey ? 1 : 3));
  if (cols == 0 || rows == 0) return out;
  // Column sums of the block row first: the inner loop then runs along contiguous bytes.
  const int pixels = cols * kx;
  std::vector<std::uint32_t> column(static_cast<std::size_t>(pixels) * 3);
  for (int by = 0; by < rows; ++by) {
    std::fill(column.begin(), column.end(), 0u);
    std::uint32_t* sum = column.data();
    for (int dy = 0; dy < ky; ++dy) {
      const std::uint8_t* in = picture.ptr<std::uint8_t>(by * ky + dy);
      if (in_cn == 4) {
        for (int x = 0; x < pixels; ++x) {
          sum[3 * x] += in[4 * x];
          sum[3 * x + 1] += in[4 * x + 1];
          sum[3 * x + 2] += in[4 * x + 2];
        }
      } else {
        for (int i = 0; i < pixels * 3; ++i) sum[i] += in[i];
      }
    }
    float* o = out.ptr<float>(by);
    for (int bx = 0; bx < cols; ++bx) {
      const std::uint32_t* s = sum + static_cast<std::size_t>(bx) * kx * 3;
      std::uint32_t b = 0, g = 0, r = 0;
      for (int x = 0; x < kx; ++x) {
        b += s[3 * x];
        g += s[3 * x + 1];
        r += s[3 * x + 2];
      }
      if (grey) {
        o[bx] = static_cast<float>(b + g + r);
      } else {
        o[3 * bx] = static_cast<float>(b);
        o[3 * bx + 1] = static_cast<float>(g);
        o[3 * bx + 2] = static_cast<float>(r);
      }
    }
  }
  return out;
}

CenteredPicture centered(const cv::Mat& picture) {
  CenteredPicture out;
  cv::Mat values;
  picture.convertTo(values, CV_MAKETYPE(CV_64F, picture.channels()));
  values -= cv::mean(values);
  // Taken before the values are rounded to float; what that rounding leaves in each channel's
  // total is kept in sums for the scores to correct.
  out.energy = values.dot(values);
  values.convertTo(out.values, CV_MAKETYPE(CV_32F, picture.channels()));
  cv::Mat rounded;
  out.values.convertTo(rounded, CV_MAKETYPE(CV_64F, picture.channels()));
  const cv::Scalar sums = cv::sum(rounded);
  for (int c = 0; c < 3; ++c) out.sums[c] = sums[c];
  return out;
}

ScoringArea scoring_area(const cv::Mat& block_sums) {
  ScoringArea out;
  // A constant offset per channel leaves the correlation unchanged but keeps the values small,
  // which limits the rounding error of the float products.
  cv::Scalar offset = cv::mean(block_sums);
  for (int c = 0; c < 4; ++c) offset[c] = std::round(offset[c]);
  // Whole numbers stay whole: the values, their sums and squares are exact.
  cv::subtract(block_sums, offset, out.values);
  // Both tables have one row and one column more than the values, so a window touching the far
  // edge still has its corners.
  cv::integral(out.values, out.sums, out.squares, CV_64F, CV_64F);
  return out;
}

namespace {

using Floats4 = float __attribute__((vector_size(16)));

// Sum of the products of two rows of floats, four at a time.
double dot_row(const float* a, const float* b, int n) {
  Floats4 acc0 = {0, 0, 0, 0}, acc1 = {0, 0, 0, 0};
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    Floats4 a0, a1, b0, b1;
    // memcpy loads work at any address; a row inside a picture need not be 16-byte aligned.
    std::memcpy(&a0, a + i, sizeof a0);
    std::memcpy(&a1, a + i + 4, sizeof a1);
    std::memcpy(&b0, b + i, sizeof b0);
    std::memcpy(&b1, b + i + 4, sizeof b1);
    acc0 += a0 * b0;
    acc1 += a1 * b1;
  }
  const Floats4 acc = acc0 + acc1;
  double sum = static_cast<double>(acc[0]) + acc[1] + acc[2] + acc[3];
  // With n = 30, 24 products go through the vectors and the last 6 are added here.
  for (; i < n; ++i) sum += static_cast<double>(a[i]) * b[i];
  return sum;
}

double dot_row_exact(const float* a, const float* b, int n) {
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += static_cast<double>(a[i]) * b[i];
  return sum;
}

}  // namespace

// The window must lie inside the area, and both pictures need the same channel count.
double score_at(const ScoringArea& area, const CenteredPicture& reference, cv::Point at) {
  const int cn = reference.values.channels();
  const int rows = reference.values.rows;
  const int width = reference.values.cols * cn;
  const cv::Point end = at + cv::Point(reference.values.cols, rows);
  double squares = 0, centred = 0, offset = 0;
  const double n = static_cast<double>(reference.values.total());
  for (int c = 0; c < cn; ++c) {
    const auto corner = [&](const cv::Mat& m, cv::Point p) {
      return m.ptr<double>(p.y)[p.x * cn + c];
    };
    const auto window = [&](const cv::Mat& m) {
      return corner(m, end) - corner(m, {at.x, end.y}) - corner(m, {end.x, at.y}) + corner(m, at);
    };
    const double sum = window(area.sums);
    const double sq = window(area.squares);
    squares += sq;
    // Squared deviation from the window's mean: values 0 and 1 give sum 1 and squares 1, so 1 -
    // 1/2 = 0.5, just enough to pass the flatness test below.
    centred += sq - sum * sum / n;
    offset += reference.sums[c] * sum / n;
  }
  // Any contrast between whole numbers leaves at least (n - 1) / n.
  if (centred < 0.5 || reference.energy <= 0) return 0;
  // Float products summed in rows lose about 1e-7 of the values' size; where the window's
  // values are large next to its contrast that would show, and the sum is taken exactly.
  const bool exact = squares > 100 * centred;
  double dot = 0;
  for (int y = 0; y < rows; ++y) {
    const float* t = reference.values.ptr<float>(y);
    const float* w = area.values.ptr<float>(at.y + y) + static_cast<std::ptrdiff_t>(at.x) * cn;
    // Values of 20 plus or minus 1 have squares 401 times their contrast and take the exact path;
    // 5 plus or minus 1 gives 26 and stays with the fast one.
    dot += exact ? dot_row_exact(t, w, width) : dot_row(t, w, width);
  }
  return (dot - offset) / std::sqrt(centred * reference.energy);
}

// Scores like score_at, but from raw pixels: the window's mean is removed afterwards through the
// channel sums, so one pass is enough.
double full_score_at(const cv::Mat& screen_bgra, const CenteredPicture& reference, cv::Point at) {
  CV_Assert(reference.values.type() == CV_32FC3 && screen_bgra.type() == CV_8UC4);
  double dot = 0;
  std::int64_t squares = 0;
  std::int64_t sums[3] = {0, 0, 0};
  for (int y = 0; y < reference.values.rows; ++y) {
    const float* t = reference.values.ptr<float>(y);
    const std::uint8_t* w =
        screen_bgra.ptr<std::uint8_t>(at.y + y) + static_cast<std::ptrdiff_t>(at.x) * 4;
    double d = 0;
    std::int64_t s0 = 0, s1 = 0, s2 = 0, q = 0;
    for (int x = 0; x < reference.values.cols; ++x) {
      const int b = w[4 * x], g = w[4 * x + 1], r = w[4 * x + 2];
      d += static_cast<double>(t[3 * x]) * b + static_cast<double>(t[3 * x + 1]) * g +
           static_cast<double>(t[3 * x + 2]) * r;
      s0 += b;
      s1 += g;
      s2 += r;
      q += b * b + g * g + r * r;
    }
    dot += d;
    sums[0] += s0;
    sums[1] += s1;
    sums[2] += s2;
    squares += q;
  }
  const double n = static_cast<double>(reference.values.total());
  double energy = static_cast<double>(squares);
  for (int c = 0; c < 3; ++c) {
    energy -= static_cast<double>(sums[c]) * static_cast<double>(sums[c]) / n;
    // Corrects for reference values that no longer sum to exactly zero after rounding to float.
    dot -= reference.sums[c] * static_cast<double>(sums[c]) / n;
  }
  // Whole numbers again: a flat window leaves no energy, any other at least (n - 1) / n.
  if (energy < 0.5 || reference.energy <= 0) return 0;
  return dot / std::sqrt(energy * reference.energy);
}

}  // namespace quarnel::match_parts
