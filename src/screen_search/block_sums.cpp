#include "screen_search/block_sums.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

// SSE2 is part of every x86-64 processor; GCC and MSVC name it differently.
#if defined(__SSE2__) || defined(_M_X64)
#define QUARNEL_SSE2 1
#include <emmintrin.h>
#endif

namespace quarnel::match_parts {

namespace {

#if defined(QUARNEL_SSE2)
// Grey block sums of a BGRA picture for block widths of 2 or a multiple of 4, the common case
// by far: the sum of absolute differences against zero adds eight bytes at once, and the
// fourth byte is masked off first. Returns false for other widths.
bool grey_sums_sse2(const cv::Mat& picture, int kx, int ky, cv::Mat& out) {
  if (kx != 2 && kx % 4 != 0) return false;
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  const __m128i zero = _mm_setzero_si128();
  const int cols = out.cols;
  std::vector<std::uint32_t> sums(static_cast<std::size_t>(cols) + 1);
  for (int by = 0; by < out.rows; ++by) {
    std::fill(sums.begin(), sums.end(), 0u);
    for (int dy = 0; dy < ky; ++dy) {
      const std::uint8_t* in = picture.ptr<std::uint8_t>(by * ky + dy);
      if (kx == 2) {
        // Sixteen bytes are two blocks; an odd last block takes eight.
        int bx = 0;
        for (; bx + 2 <= cols; bx += 2) {
          __m128i v;
          std::memcpy(&v, in + bx * 8, 16);
          const __m128i s = _mm_sad_epu8(_mm_and_si128(v, colour), zero);
          sums[bx] += static_cast<std::uint32_t>(_mm_cvtsi128_si32(s));
          sums[bx + 1] += static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
        }
        if (bx < cols) {
          std::uint64_t half;
          std::memcpy(&half, in + bx * 8, 8);
          const __m128i v = _mm_cvtsi64_si128(static_cast<long long>(half));
          sums[bx] += static_cast<std::uint32_t>(
              _mm_cvtsi128_si32(_mm_sad_epu8(_mm_and_si128(v, colour), zero)));
        }
        continue;
      }
      const int loads = kx / 4;
      for (int bx = 0; bx < cols; ++bx) {
        __m128i total = zero;
        for (int i = 0; i < loads; ++i) {
          __m128i v;
          std::memcpy(&v, in + (bx * loads + i) * 16, 16);
          total = _mm_add_epi64(total, _mm_sad_epu8(_mm_and_si128(v, colour), zero));
        }
        sums[bx] += static_cast<std::uint32_t>(_mm_cvtsi128_si32(total)) +
                    static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(total, 8)));
      }
    }
    float* o = out.ptr<float>(by);
    for (int bx = 0; bx < cols; ++bx) o[bx] = static_cast<float>(sums[bx]);
  }
  return true;
}
#endif

}  // namespace

cv::Mat block_sums(const cv::Mat& picture, int kx, int ky, bool grey) {
  CV_Assert(picture.depth() == CV_8U && (picture.channels() == 3 || picture.channels() == 4));
  CV_Assert(kx >= 1 && ky >= 1 && kx * ky * 3 * 255 < (1 << 24));
  const int in_cn = picture.channels();
  const int cols = picture.cols / kx;
  const int rows = picture.rows / ky;
  cv::Mat out(rows, cols, CV_MAKETYPE(CV_32F, grey ? 1 : 3));
  if (cols == 0 || rows == 0) return out;
#if defined(QUARNEL_SSE2)
  if (grey && in_cn == 4 && grey_sums_sse2(picture, kx, ky, out)) return out;
#endif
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
  out.energy = values.dot(values);
  values.convertTo(out.values, CV_MAKETYPE(CV_32F, picture.channels()));
  cv::Mat rounded;
  out.values.convertTo(rounded, CV_MAKETYPE(CV_64F, picture.channels()));
  const cv::Scalar sums = cv::sum(rounded);
  for (int c = 0; c < 3; ++c) out.sums[c] = sums[c];
  std::vector<double> row_energy(static_cast<std::size_t>(rounded.rows));
  for (int y = 0; y < rounded.rows; ++y) row_energy[y] = rounded.row(y).dot(rounded.row(y));
  out.row_order.resize(row_energy.size());
  for (std::size_t y = 0; y < row_energy.size(); ++y) out.row_order[y] = static_cast<int>(y);
  std::stable_sort(out.row_order.begin(), out.row_order.end(),
                   [&](int a, int b) { return row_energy[a] > row_energy[b]; });
  out.rest_norm.resize(row_energy.size());
  double rest = 0;
  for (std::size_t k = row_energy.size(); k-- > 0;) {
    out.rest_norm[k] = std::sqrt(rest);
    rest += row_energy[static_cast<std::size_t>(out.row_order[k])];
  }
  return out;
}

namespace {

// Block sums less their mean rounded to a whole number: whole numbers stay whole, so the
// values, their sums and squares are exact, and they stay small.
cv::Mat less_whole_mean(const cv::Mat& block_sums) {
  cv::Scalar level = cv::mean(block_sums);
  for (int c = 0; c < 4; ++c) level[c] = std::round(level[c]);
  cv::Mat out;
  cv::subtract(block_sums, level, out);
  return out;
}

}  // namespace

ScoringArea scoring_area(const cv::Mat& block_sums) {
  ScoringArea out;
  out.values = less_whole_mean(block_sums);
  cv::integral(out.values, out.sums, out.squares, CV_64F, CV_64F);
  return out;
}

namespace {

// Sum of t (w - level) over a row of floats, eight at a time where the processor can.
double dot_row(const float* t, const float* w, int n, float level) {
  int i = 0;
  double sum = 0;
#if defined(QUARNEL_SSE2)
  const __m128 l = _mm_set1_ps(level);
  __m128 acc0 = _mm_setzero_ps(), acc1 = _mm_setzero_ps();
  for (; i + 8 <= n; i += 8) {
    acc0 = _mm_add_ps(acc0, _mm_mul_ps(_mm_loadu_ps(t + i), _mm_sub_ps(_mm_loadu_ps(w + i), l)));
    acc1 = _mm_add_ps(acc1,
                      _mm_mul_ps(_mm_loadu_ps(t + i + 4), _mm_sub_ps(_mm_loadu_ps(w + i + 4), l)));
  }
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, _mm_add_ps(acc0, acc1));
  sum = static_cast<double>(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
#endif
  float partial = 0;
  for (; i < n; ++i) partial += t[i] * (w[i] - level);
  return sum + partial;
}

// The same in doubles, for one or three interleaved channels.
double dot_row_exact(const float* t, const float* w, int n, const float* level, int cn) {
  double sum = 0;
  for (int i = 0; i < n; i += cn) {
    for (int c = 0; c < cn; ++c) {
      sum += static_cast<double>(t[i + c]) * (static_cast<double>(w[i + c]) - level[c]);
    }
  }
  return sum;
}

// One channel's total over the rows y0 .. y1 - 1 of a window `cols` wide at `at`, from an
// integral picture of `cn` channels.
double window_total(const cv::Mat& integral, cv::Point at, int cols, int cn, int c, int y0,
                    int y1) {
  const double* top = integral.ptr<double>(y0);
  const double* bottom = integral.ptr<double>(y1);
  const int a = at.x * cn + c;
  const int b = (at.x + cols) * cn + c;
  return bottom[b] - bottom[a] - top[b] + top[a];
}

// A window's exact sums and the whole-number level its products are taken about: the values
// less the window's own level stay small next to its contrast, so float sums of their products
// stay accurate.
struct WindowLevel {
  double sums[3] = {0, 0, 0};
  double squares[3] = {0, 0, 0};
  double level[3] = {0, 0, 0};
  double centred = 0;     // the contrast energy
  double spread = 0;      // the sum of squares about the level
  double correction = 0;  // sum of t (w - mean) less sum of t (w - level)
};

WindowLevel window_level(const ScoringArea& area, const CenteredPicture& reference, cv::Point at) {
  const int cn = reference.values.channels();
  const int rows = reference.values.rows;
  const int cols = reference.values.cols;
  const double n = static_cast<double>(reference.values.total());
  WindowLevel out;
  for (int c = 0; c < cn; ++c) {
    const double sum = window_total(area.sums, at, cols, cn, c, at.y, at.y + rows);
    const double sq = window_total(area.squares, at, cols, cn, c, at.y, at.y + rows);
    const double m = std::round(sum / n);
    out.sums[c] = sum;
    out.squares[c] = sq;
    out.level[c] = m;
    out.centred += sq - sum * sum / n;
    out.spread += sq - 2 * m * sum + n * m * m;
    // Sum of t (w - mean) = sum of t (w - m) + (m - mean) sum of t.
    out.correction += reference.sums[c] * (m - sum / n);
  }
  return out;
}

}  // namespace

double score_at(const ScoringArea& area, const CenteredPicture& reference, cv::Point at) {
  const int cn = reference.values.channels();
  const int rows = reference.values.rows;
  const int width = reference.values.cols * cn;
  const WindowLevel window = window_level(area, reference, at);
  // Any contrast between whole numbers leaves at least (n - 1) / n.
  if (window.centred < 0.5 || reference.energy <= 0) return 0;
  // Float products summed in rows lose about 1e-7 of the values' size; where that could still
  // show next to the contrast (a window of almost none), the sum is taken exactly.
  const bool exact = cn != 1 || window.spread > 100 * window.centred;
  const float level[3] = {static_cast<float>(window.level[0]), static_cast<float>(window.level[1]),
                          static_cast<float>(window.level[2])};
  double dot = 0;
  for (int y = 0; y < rows; ++y) {
    const float* t = reference.values.ptr<float>(y);
    const float* w = area.values.ptr<float>(at.y + y) + static_cast<std::ptrdiff_t>(at.x) * cn;
    dot += exact ? dot_row_exact(t, w, width, level, cn) : dot_row(t, w, width, level[0]);
  }
  return (dot + window.correction) / std::sqrt(window.centred * reference.energy);
}

bool score_reaches(const ScoringArea& area, const CenteredPicture& reference, cv::Point at,
                   double threshold) {
  const int cn = reference.values.channels();
  if (cn != 1 || reference.row_order.empty()) return score_at(area, reference, at) >= threshold;
  const int rows = reference.values.rows;
  const int width = reference.values.cols;
  const WindowLevel window = window_level(area, reference, at);
  if (window.centred < 0.5 || reference.energy <= 0) return 0 >= threshold;
  if (window.spread > 100 * window.centred) {
    return score_at(area, reference, at) >= threshold;  // the exact sums are needed
  }
  const double m = window.level[0];
  // score = (dot + correction) / norm, where dot = sum of t (w - level) over the rows.
  const double needed =
      threshold * std::sqrt(window.centred * reference.energy) - window.correction;
  double dot = 0;
  // What is left of the window's spread about its level in the rows not yet taken.
  double rest_sum = window.sums[0], rest_sq = window.squares[0];
  double rest_n = static_cast<double>(reference.values.total());
  for (int k = 0; k < rows; ++k) {
    const int y = reference.row_order[static_cast<std::size_t>(k)];
    const float* t = reference.values.ptr<float>(y);
    const float* w = area.values.ptr<float>(at.y + y) + at.x;
    dot += dot_row(t, w, width, static_cast<float>(m));
    rest_sum -= window_total(area.sums, at, width, 1, 0, at.y + y, at.y + y + 1);
    rest_sq -= window_total(area.squares, at, width, 1, 0, at.y + y, at.y + y + 1);
    rest_n -= width;
    const double spread = std::max(0.0, rest_sq - 2 * m * rest_sum + rest_n * m * m);
    if (dot + reference.rest_norm[static_cast<std::size_t>(k)] * std::sqrt(spread) < needed) {
      return false;
    }
  }
  return dot >= needed;
}

CenteredPicture centered_with_gap(const cv::Mat& reference_bgr) {
  CV_Assert(reference_bgr.type() == CV_8UC3);
  CenteredPicture three = centered(reference_bgr);
  CenteredPicture out;
  out.energy = three.energy;
  std::copy(std::begin(three.sums), std::end(three.sums), std::begin(out.sums));
  cv::Mat gap(three.values.size(), CV_32FC1, cv::Scalar(0));
  const cv::Mat parts[] = {three.values, gap};
  cv::merge(parts, 2, out.values);
  return out;
}

double full_score_at(const cv::Mat& screen_bgra, const CenteredPicture& reference, cv::Point at) {
  CV_Assert(reference.values.type() == CV_32FC4 && screen_bgra.type() == CV_8UC4);
  const int cols = reference.values.cols;
  // The products are taken of the values less 128, which keeps their float sums small.
  constexpr float centre = 128;
  double dot = 0;
  std::int64_t squares = 0;
  std::int64_t sums[3] = {0, 0, 0};
  for (int y = 0; y < reference.values.rows; ++y) {
    const float* t = reference.values.ptr<float>(y);
    const std::uint8_t* w =
        screen_bgra.ptr<std::uint8_t>(at.y + y) + static_cast<std::ptrdiff_t>(at.x) * 4;
    int x = 0;
    double d = 0;
    std::int64_t s0 = 0, s1 = 0, s2 = 0, q = 0;
#if defined(QUARNEL_SSE2)
    // Two pixels at a time: their bytes widened to 16 and 32 bits, the fourth one masked off
    // (the reference's fourth value is 0 as well).
    const __m128i zero = _mm_setzero_si128();
    const __m128i colour = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128 middle = _mm_set1_ps(centre);
    __m128 d0 = _mm_setzero_ps(), d1 = _mm_setzero_ps();
    __m128i sv = zero, qv = zero;
    for (; x + 2 <= cols; x += 2) {
      std::uint64_t bytes;
      std::memcpy(&bytes, w + 4 * x, 8);
      const __m128i wide = _mm_and_si128(
          _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(bytes)), zero), colour);
      qv = _mm_add_epi32(qv, _mm_madd_epi16(wide, wide));
      const __m128i p0 = _mm_unpacklo_epi16(wide, zero);
      const __m128i p1 = _mm_unpackhi_epi16(wide, zero);
      sv = _mm_add_epi32(sv, _mm_add_epi32(p0, p1));
      d0 = _mm_add_ps(d0,
                      _mm_mul_ps(_mm_loadu_ps(t + 4 * x), _mm_sub_ps(_mm_cvtepi32_ps(p0), middle)));
      d1 = _mm_add_ps(
          d1, _mm_mul_ps(_mm_loadu_ps(t + 4 * x + 4), _mm_sub_ps(_mm_cvtepi32_ps(p1), middle)));
    }
    alignas(16) float df[4];
    _mm_store_ps(df, _mm_add_ps(d0, d1));
    d = static_cast<double>(df[0]) + df[1] + df[2] + df[3];
    alignas(16) std::int32_t si[4], qi[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(si), sv);
    _mm_store_si128(reinterpret_cast<__m128i*>(qi), qv);
    s0 = si[0];
    s1 = si[1];
    s2 = si[2];
    q = static_cast<std::int64_t>(qi[0]) + qi[1] + qi[2] + qi[3];
#endif
    for (; x < cols; ++x) {
      const int b = w[4 * x], g = w[4 * x + 1], r = w[4 * x + 2];
      d += static_cast<double>(t[4 * x]) * (b - centre) +
           static_cast<double>(t[4 * x + 1]) * (g - centre) +
           static_cast<double>(t[4 * x + 2]) * (r - centre);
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
    // Sum of t (w - mean) = sum of t (w - centre) + (centre - mean) sum of t.
    dot += reference.sums[c] * (centre - static_cast<double>(sums[c]) / n);
  }
  // Whole numbers again: a flat window leaves no energy, any other at least (n - 1) / n.
  if (energy < 0.5 || reference.energy <= 0) return 0;
  return dot / std::sqrt(energy * reference.energy);
}

TransformMatcher::TransformMatcher(CenteredPicture reference) : reference_(std::move(reference)) {}

const std::vector<cv::Mat>& TransformMatcher::spectra(cv::Size size) const {
  std::shared_ptr<Spectra> entry;
  {
    std::lock_guard lock(mutex_);
    auto& slot = spectra_[{size.width, size.height}];
    if (!slot) slot = std::make_shared<Spectra>();
    entry = slot;
  }
  // Made outside the map's lock: areas of many sizes (the regions of a fine reduction) would
  // otherwise wait for each other's transforms, one at a time.
  std::call_once(entry->made, [&] {
    entry->channels.clear();  // of an attempt that threw
    std::vector<cv::Mat> channels;
    cv::split(reference_.values, channels);
    for (const cv::Mat& channel : channels) {
      cv::Mat padded(size, CV_32F, cv::Scalar(0));
      channel.copyTo(padded(cv::Rect(cv::Point(0, 0), channel.size())));
      cv::Mat spectrum;
      cv::dft(padded, spectrum, 0, channel.rows);
      entry->channels.push_back(spectrum);
    }
  });
  return entry->channels;
}

cv::Mat1f TransformMatcher::scores(const cv::Mat& area) const {
  const cv::Size t = reference_.values.size();
  const int cn = reference_.values.channels();
  CV_Assert(area.type() == reference_.values.type() && area.cols >= t.width &&
            area.rows >= t.height);
  const cv::Size out_size(area.cols - t.width + 1, area.rows - t.height + 1);
  // The cyclic correlation of a transform as large as the area wraps only into places
  // outside the area, which are not asked for.
  const cv::Size size(cv::getOptimalDFTSize(area.cols), cv::getOptimalDFTSize(area.rows));
  const cv::Mat values = less_whole_mean(area);
  const std::vector<cv::Mat>& reference_spectra = spectra(size);
  std::vector<cv::Mat> channels;
  cv::split(values, channels);
  cv::Mat sum_of_products;
  for (int c = 0; c < cn; ++c) {
    cv::Mat padded(size, CV_32F, cv::Scalar(0));
    channels[static_cast<std::size_t>(c)].copyTo(padded(cv::Rect(cv::Point(0, 0), area.size())));
    cv::Mat spectrum, product;
    cv::dft(padded, spectrum, 0, area.rows);
    cv::mulSpectrums(spectrum, reference_spectra[static_cast<std::size_t>(c)], product, 0, true);
    if (c == 0) {
      sum_of_products = product;
    } else {
      sum_of_products += product;
    }
  }
  cv::Mat products;
  cv::dft(sum_of_products, products, cv::DFT_INVERSE | cv::DFT_SCALE | cv::DFT_REAL_OUTPUT,
          out_size.height);

  // Every window's sums and sums of squares, sliding along the rows and then down: whole
  // numbers in doubles, so exact, and cheaper than integral pictures of the area.
  const int width = out_size.width;
  const std::size_t row_values = static_cast<std::size_t>(width) * cn;
  std::vector<double> row_sums(row_values * area.rows), row_squares(row_values * area.rows);
  for (int y = 0; y < area.rows; ++y) {
    const float* v = values.ptr<float>(y);
    double* rs = row_sums.data() + row_values * y;
    double* rq = row_squares.data() + row_values * y;
    for (int c = 0; c < cn; ++c) {
      double sum = 0, squares = 0;
      for (int x = 0; x < t.width; ++x) {
        const double value = v[x * cn + c];
        sum += value;
        squares += value * value;
      }
      rs[c] = sum;
      rq[c] = squares;
      for (int x = 1; x < width; ++x) {
        const double in = v[(x + t.width - 1) * cn + c];
        const double out = v[(x - 1) * cn + c];
        sum += in - out;
        squares += in * in - out * out;
        rs[x * cn + c] = sum;
        rq[x * cn + c] = squares;
      }
    }
  }
  std::vector<double> sums(row_values, 0.0), squares(row_values, 0.0);
  for (int y = 0; y < t.height; ++y) {
    for (std::size_t i = 0; i < row_values; ++i) {
      sums[i] += row_sums[row_values * y + i];
      squares[i] += row_squares[row_values * y + i];
    }
  }
  cv::Mat1f out(out_size);
  const double n = static_cast<double>(t.area());
  for (int y = 0; y < out_size.height; ++y) {
    if (y > 0) {
      const double* add_s = row_sums.data() + row_values * (y + t.height - 1);
      const double* add_q = row_squares.data() + row_values * (y + t.height - 1);
      const double* drop_s = row_sums.data() + row_values * (y - 1);
      const double* drop_q = row_squares.data() + row_values * (y - 1);
      for (std::size_t i = 0; i < row_values; ++i) {
        sums[i] += add_s[i] - drop_s[i];
        squares[i] += add_q[i] - drop_q[i];
      }
    }
    const float* dot = products.ptr<float>(y);
    float* o = out.ptr<float>(y);
    int x = 0;
#if defined(QUARNEL_SSE2)
    // One channel: two places at a time. A division and a square root for every place of a
    // screen are much of the matching's own work, and these pipeline where the scalar ones
    // wait for each other.
    if (cn == 1 && reference_.energy > 0) {
      const __m128d inv_n = _mm_set1_pd(1.0 / n);
      const __m128d reference_sum = _mm_set1_pd(reference_.sums[0]);
      const __m128d energy = _mm_set1_pd(reference_.energy);
      const __m128d flat = _mm_set1_pd(0.5);
      for (; x + 2 <= width; x += 2) {
        const __m128d sum = _mm_loadu_pd(sums.data() + x);
        const __m128d mean = _mm_mul_pd(sum, inv_n);
        const __m128d centred = _mm_sub_pd(_mm_loadu_pd(squares.data() + x), _mm_mul_pd(sum, mean));
        const __m128d offset = _mm_mul_pd(reference_sum, mean);
        const __m128d products_here = _mm_cvtps_pd(
            _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dot + x))));
        const __m128d score =
            _mm_div_pd(_mm_sub_pd(products_here, offset), _mm_sqrt_pd(_mm_mul_pd(centred, energy)));
        // A window without contrast scores 0 (the mask also drops what its square root made).
        const __m128d kept = _mm_and_pd(score, _mm_cmpge_pd(centred, flat));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o + x), _mm_castps_si128(_mm_cvtpd_ps(kept)));
      }
    }
#endif
    for (; x < width; ++x) {
      double centred = 0, offset = 0;
      for (int c = 0; c < cn; ++c) {
        const double sum = sums[static_cast<std::size_t>(x) * cn + c];
        centred += squares[static_cast<std::size_t>(x) * cn + c] - sum * sum / n;
        offset += reference_.sums[c] * sum / n;
      }
      o[x] = centred < 0.5 || reference_.energy <= 0
                 ? 0.f
                 : static_cast<float>((dot[x] - offset) / std::sqrt(centred * reference_.energy));
    }
  }
  return out;
}

}  // namespace quarnel::match_parts
