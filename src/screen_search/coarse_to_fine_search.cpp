// The fast screen search. It gives the decision of the plain search (best_match) and only
// changes how much of the screen is looked at in full:
//
// 1. The reference and the screen are reduced: block sums of kx x ky pixels (exact whole
//    numbers), in grey (the sum of the three channels) unless the reference's pattern is
//    mostly one of hues. The first reduction is the cheapest to match (up to 16, about eight
//    blocks a side, in up to four phases an axis) that keeps enough of the reference; the
//    reduced reference is matched over the whole reduced screen.
// 2. Every place whose reduced score reaches the level's threshold, with the places around
//    it, stays in question.
// 3. Once few enough places are left, each is scored exactly at that reduction, in the blocks
//    that line up with it (confirm), and dropped only where the bound below rules it out.
//    An absent picture usually ends here. Otherwise the next, about half as large, reduction
//    looks only at what is left.
// 4. What is left is matched at full resolution in colour. Only those full-resolution scores
//    decide, so a "found" is always a place the plain search scores the same; the one way to
//    differ would be a true match that some level's threshold let go.
// Where the reductions cannot help (no reduction keeps enough of the reference, the first
// would cost too much, too much is left), the whole screen is matched at full resolution at
// once, in tiles on several cores, so that the search never takes longer than the plain one.
//
// The bound: write the reference and a window of the screen, each channel's mean removed, as
// their projection onto pictures constant on each block (with mean 0 over the blocks) plus
// the rest. With a^2 the share of the reference's contrast in its projection, b^2 the
// window's and c the correlation of the two projections (the reduced score), the full score
// is at most a b c + sqrt(1 - a^2) sqrt(1 - b^2) <= sqrt(a^2 c^2 + 1 - a^2), so a full score s
// needs c >= sqrt(s^2 - 1 + a^2) / a. That holds exactly where the blocks line up with the
// place tried, which is how confirm uses it. A reduction keeping too little (a reference made
// of fine detail: dotted lines, single-pixel patterns) is not used, down to the plain search
// when none is left. Lining the blocks up with every place of the whole screen would take
// kx * ky reduced matches, about the cost of the plain search; instead step 2 matches the
// reference in one or two alignments (phases) per axis, so a place lies at most `margin`
// pixels from one whose blocks line up, and its threshold (threshold_for) is scaled by the
// `agreement`: the lowest reduced score the reference gets against itself moved by up to
// `margin` pixels. A reduction whose agreement is low is not used either. COARSE_SLACK allows
// for what the misalignment does beyond that. The corpus test (the simulator's screens and
// pictures, this tool's windows, noise; shifted, recoloured and blurred near misses around
// the confidence) holds the fast decision to the plain one; it also caught a dotted focus
// frame that grey reductions without the contrast bound lost.
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <string>
#include <vector>

#include "screen_search/block_sums.h"
#include "screen_search/image_match.h"
#include "screen_search/image_match_parts.h"
#include "screen_search/search_error.h"

namespace quarnel {

namespace {

using namespace match_parts;

constexpr int MAX_REDUCTION = 16;
constexpr int BLOCKS_PER_SIDE = 8;
// From this reduction on, an axis is matched in two phases (half a block apart), below in one.
constexpr int PHASES_FROM = 8;
// The first reduction's matching may cost up to this share of the full-resolution search (in
// pixels times channels times phases); beyond it the full search is cheaper once the finer
// reductions and the check of what is left are counted in.
constexpr double MAX_FIRST_COST = 0.34;
// A first reduction of the usual kind costing at most this share is taken without looking for
// a cheaper one.
constexpr double COARSE_ENOUGH = 1.0 / 24;
constexpr double MIN_AGREEMENT = 0.6;
// Misalignment beyond the agreement (it once allowed for rounded block means too); the corpus
// test also passes with half.
constexpr double COARSE_SLACK = 0.1;
// Share of the reference's contrast that must survive in grey for grey reductions.
constexpr double MIN_GREY_SHARE = 0.5;
// A reduction must keep more of the reference's contrast than 1 - confidence^2 (0.36 at 0.8),
// below which the bound lets every place pass.
constexpr double MIN_KEPT = 0.37;
// Candidates covering more than this share of all places: the plain search is cheaper.
constexpr double MAX_CANDIDATE_SHARE = 0.2;
// Candidates are narrowed at the next finer reduction until checking them all at full
// resolution costs about this many pixel comparisons: about a millisecond on several cores,
// which is what a finer reduction's own set-up costs before it has looked at a place.
constexpr double VERIFY_BUDGET = 3e6;
// Grids of candidate cells larger than this are labelled by the library.
constexpr std::size_t LIBRARY_LABELLING_FROM = 65536;
// Regions of up to this many places are scored place by place at full resolution.
constexpr int DIRECT_PLACES = 64;
// The first reduction runs in about one band per core: more bands cost more transforms.
constexpr int MIN_BANDS = 4;
constexpr int MAX_BANDS = 16;
// Exact scoring of the places left at a reduction, in multiplications: a few milliseconds.
constexpr double CONFIRM_BUDGET = 6e7;
constexpr int MAX_THREADS = 8;
// The full-resolution search in tiles may match up to this much more than the whole screen
// (the overlaps of the tiles), for the tiles to come sooner on several cores.
constexpr double MAX_TILED_WORK = 2.0;

std::atomic<std::uint64_t> searches_made{0};

// How the reference is cut into blocks along one axis.
struct AxisPlan {
  int k = 1;                // reduction factor: pixels per block
  std::vector<int> phases;  // offsets into the reference at which its blocks start
  int margin = 0;           // furthest any place lies from one whose blocks line up
  int blocks = 0;           // blocks of the reduced reference
  int step = 1;             // spacing of the candidate cells
};

AxisPlan plan_axis(int size, int k, int phase_count) {
  AxisPlan plan;
  plan.k = k;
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

// Means of the blocks of the reference starting at (left, top), one value per block and
// channel, into `means`.
void block_means_into(const cv::Mat& integral, int left, int top, const AxisPlan& ax,
                      const AxisPlan& ay, std::vector<double>& means) {
  const int cn = integral.channels();
  means.resize(static_cast<std::size_t>(ax.blocks) * ay.blocks * cn);
  const double per_pixel = 1.0 / (static_cast<double>(ax.k) * ay.k);
  double* out = means.data();
  for (int by = 0; by < ay.blocks; ++by) {
    const int y0 = top + by * ay.k;
    const int y1 = y0 + ay.k;
    const double* a = integral.ptr<double>(y0);
    const double* b = integral.ptr<double>(y1);
    for (int bx = 0; bx < ax.blocks; ++bx) {
      const int x0 = (left + bx * ax.k) * cn;
      const int x1 = x0 + ax.k * cn;
      for (int c = 0; c < cn; ++c) {
        *out++ = (b[x1 + c] - b[x0 + c] - a[x1 + c] + a[x0 + c]) * per_pixel;
      }
    }
  }
}

std::vector<double> block_means(const cv::Mat& integral, int left, int top, const AxisPlan& ax,
                                const AxisPlan& ay) {
  std::vector<double> means;
  block_means_into(integral, left, top, ax, ay, means);
  return means;
}

// Values of `cn` interleaved channels, each channel's mean taken off, and their sum of squares.
struct Centred {
  std::vector<double> values;
  double energy = 0;
};

template <int CN>
Centred centred_values(const std::vector<double>& v) {
  const std::size_t n = v.size() / CN;
  double mean[CN] = {};
  for (std::size_t i = 0; i < n; ++i) {
    for (int c = 0; c < CN; ++c) mean[c] += v[i * CN + c];
  }
  for (int c = 0; c < CN; ++c) mean[c] /= static_cast<double>(n);
  Centred out;
  out.values.resize(v.size());
  for (std::size_t i = 0; i < n; ++i) {
    for (int c = 0; c < CN; ++c) {
      const double d = v[i * CN + c] - mean[c];
      out.values[i * CN + c] = d;
      out.energy += d * d;
    }
  }
  return out;
}

// The normalised correlation coefficient of the centred `a` with `b`, as TM_CCOEFF_NORMED
// computes it: with a's means taken off, b's drop out of the products.
template <int CN>
double correlation(const Centred& a, const std::vector<double>& b) {
  const std::size_t n = b.size() / CN;
  double sums[CN] = {};
  double ab = 0, bb = 0;
  for (std::size_t i = 0; i < n; ++i) {
    for (int c = 0; c < CN; ++c) {
      const double value = b[i * CN + c];
      sums[c] += value;
      bb += value * value;
      ab += a.values[i * CN + c] * value;
    }
  }
  for (int c = 0; c < CN; ++c) bb -= sums[c] * sums[c] / static_cast<double>(n);
  if (a.energy <= 0 || bb <= 0) return 0;
  return ab / std::sqrt(a.energy * bb);
}

// The lowest reduced score of a perfect match over every phase and misalignment.
template <int CN>
double agreement_of(const cv::Mat& integral, const AxisPlan& ax, const AxisPlan& ay) {
  double lowest = 1;
  std::vector<double> shifted;
  for (int ey : ay.phases) {
    for (int ex : ax.phases) {
      const Centred aligned = centred_values<CN>(block_means(integral, ex, ey, ax, ay));
      // A reduced reference without contrast can place nothing.
      if (aligned.energy <= 0) return 0;
      for (int dy = -ay.margin; dy <= ay.margin; ++dy) {
        for (int dx = -ax.margin; dx <= ax.margin; ++dx) {
          if (dx == 0 && dy == 0) continue;
          block_means_into(integral, ex + dx, ey + dy, ax, ay, shifted);
          lowest = std::min(lowest, correlation<CN>(aligned, shifted));
        }
      }
    }
  }
  return lowest;
}

double agreement(const cv::Mat& integral, const AxisPlan& ax, const AxisPlan& ay) {
  return integral.channels() == 1 ? agreement_of<1>(integral, ax, ay)
                                  : agreement_of<3>(integral, ax, ay);
}

struct Plan {
  AxisPlan x;
  AxisPlan y;
  double agreement = 0;
  double kept = 0;  // share of the reference's contrast (energy) its reduction keeps
};

// Contrast energy of the reference's blocks (per-channel means removed, each block counted
// with its pixels), times `scale`.
double block_energy(const cv::Mat& integral, const Plan& plan, double scale) {
  const int cn = integral.channels();
  const std::vector<double> means =
      block_means(integral, plan.x.phases.front(), plan.y.phases.front(), plan.x, plan.y);
  const std::size_t n = means.size() / cn;
  double energy = 0;
  for (int c = 0; c < cn; ++c) {
    double sum = 0, squares = 0;
    for (std::size_t i = c; i < means.size(); i += cn) {
      sum += means[i];
      squares += means[i] * means[i];
    }
    energy += squares - sum * sum / static_cast<double>(n);
  }
  return energy * plan.x.k * plan.y.k * scale;
}

// The phases an axis reduced by k is matched in unless chosen otherwise.
int default_phases(int k) { return k >= PHASES_FROM ? 2 : 1; }

std::optional<Plan> plan_for(const cv::Mat& integral, double energy, double scale, int width,
                             int height, int kx, int ky, int phases_x, int phases_y) {
  Plan plan{plan_axis(width, kx, phases_x), plan_axis(height, ky, phases_y), 0, 0};
  if (plan.x.blocks < 2 || plan.y.blocks < 2) return std::nullopt;
  plan.kept = energy > 0 ? block_energy(integral, plan, scale) / energy : 0;
  if (plan.kept < MIN_KEPT) return std::nullopt;
  plan.agreement = agreement(integral, plan.x, plan.y);
  if (plan.agreement < MIN_AGREEMENT) return std::nullopt;
  return plan;
}

// The reductions to look through, coarsest first: the largest one whose reduced reference
// still recognises itself when misaligned, then about halved step by step. All are worked out
// with the reference, while the screen is captured, so that a search that needs the finer ones
// does not stop for them.
class Plans {
  // The first reduction, which is matched over the whole screen: of those that keep enough of
  // the reference and whose reduced reference recognises itself when misaligned, the one whose
  // matching costs least (the reduced screen's size times the phases). More phases cost more
  // transforms but leave smaller misalignments, which is what lets a reference of text or
  // fine lines be reduced at all. None when even the cheapest would cost more than
  // MAX_FIRST_COST of the full-resolution search: that search is then made at once.
  static std::optional<Plan> first_plan(const cv::Mat& integral, double energy, double scale,
                                        int width, int height) {
    const auto reductions = [](int size) {
      std::vector<int> ks;
      // Small references are reduced by 2 even below BLOCKS_PER_SIDE blocks a side.
      for (int k = std::clamp(size / BLOCKS_PER_SIDE, std::min(2, size / 4), MAX_REDUCTION); k >= 1;
           k /= 2) {
        ks.push_back(k);
      }
      if (ks.empty()) ks.push_back(1);
      return ks;
    };
    struct Choice {
      int kx, ky, px, py;
      double cost;
    };
    const double channels = integral.channels();
    const auto cost_of = [&](const Plan& p) {
      return static_cast<double>(p.x.phases.size() * p.y.phases.size()) * channels /
             (3.0 * p.x.k * p.y.k);
    };
    // The largest reduction that keeps enough, in its usual phases: where it is coarse it is
    // also the most selective (its thresholds allow for the least misalignment), as on the
    // simulator's screens; the cheapest of all is only looked for where it is not.
    int kx = std::clamp(width / BLOCKS_PER_SIDE, 1, MAX_REDUCTION);
    int ky = std::clamp(height / BLOCKS_PER_SIDE, 1, MAX_REDUCTION);
    while (kx > 1 || ky > 1) {
      const auto plan = plan_for(integral, energy, scale, width, height, kx, ky, default_phases(kx),
                                 default_phases(ky));
      if (plan && cost_of(*plan) <= COARSE_ENOUGH) return plan;
      if (plan) break;
      (kx >= ky ? kx : ky) /= 2;
    }
    std::vector<Choice> choices;
    for (const int kx : reductions(width)) {
      for (const int ky : reductions(height)) {
        if (kx * ky == 1) continue;
        for (const int px : {1, 2, 4}) {
          for (const int py : {1, 2, 4}) {
            if (px > kx || py > ky) continue;
            const double cost = px * py * channels / (3.0 * kx * ky);
            if (cost <= MAX_FIRST_COST) choices.push_back({kx, ky, px, py, cost});
          }
        }
      }
    }
    // Cheapest first; of equal cost, the coarser reduction, whose matching has less to set up.
    std::stable_sort(choices.begin(), choices.end(), [](const Choice& a, const Choice& b) {
      if (a.cost != b.cost) return a.cost < b.cost;
      return a.kx * a.ky > b.kx * b.ky;
    });
    for (const Choice& c : choices) {
      if (auto plan = plan_for(integral, energy, scale, width, height, c.kx, c.ky, c.px, c.py)) {
        return plan;
      }
    }
    return std::nullopt;
  }

 public:
  // `energy`: the full reference's contrast energy in colour; `scale`: what one unit of the
  // reduced source's energy is worth in colour (3 for the channel mean, 1 for colour).
  Plans(const cv::Mat& reference, double energy, double scale) {
    const int width = reference.cols;
    const int height = reference.rows;
    cv::Mat integral;
    cv::integral(reference, integral, CV_64F);
    std::optional<Plan> plan = first_plan(integral, energy, scale, width, height);
    while (plan) {
      plans_.push_back(*plan);
      int kx = plan->x.k;
      int ky = plan->y.k;
      plan.reset();
      while (!plan && (kx > 2 || ky > 2)) {
        kx = (kx + 1) / 2;
        ky = (ky + 1) / 2;
        if (kx == 1 && ky == 1) break;  // that is the full-resolution check
        plan = plan_for(integral, energy, scale, width, height, kx, ky, default_phases(kx),
                        default_phases(ky));
      }
    }
  }

  // The plan in turn; none when the places left must be checked at full resolution.
  const Plan* current() const { return next_ < plans_.size() ? &plans_[next_] : nullptr; }
  void next() { ++next_; }

 private:
  std::vector<Plan> plans_;
  std::size_t next_ = 0;
};

// The bounding boxes of the 8-connected parts of the set cells; clears the cells. The grids are
// mostly small (the parts of the screen still in question), where the library's labelling cost
// more to set up than to run.
std::vector<cv::Rect> connected_boxes(cv::Mat1b& cells) {
  std::vector<cv::Rect> out;
  // A grid of much of the screen (a picture with many lookalikes when reduced): there the
  // library's labelling is the faster.
  if (cells.total() > LIBRARY_LABELLING_FROM) {
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(cells, labels, stats, centroids, 8, CV_32S);
    for (int i = 1; i < count; ++i) {
      out.emplace_back(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                       stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
    }
    cells.setTo(0);
    return out;
  }
  std::vector<cv::Point> pending;
  for (int y = 0; y < cells.rows; ++y) {
    for (int x = 0; x < cells.cols; ++x) {
      if (cells(y, x) == 0) continue;
      cells(y, x) = 0;
      pending.emplace_back(x, y);
      int x0 = x, y0 = y, x1 = x, y1 = y;
      while (!pending.empty()) {
        const cv::Point p = pending.back();
        pending.pop_back();
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
        for (int ny = std::max(0, p.y - 1); ny <= std::min(cells.rows - 1, p.y + 1); ++ny) {
          for (int nx = std::max(0, p.x - 1); nx <= std::min(cells.cols - 1, p.x + 1); ++nx) {
            if (cells(ny, nx) == 0) continue;
            cells(ny, nx) = 0;
            pending.emplace_back(nx, ny);
          }
        }
      }
      out.emplace_back(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    }
  }
  return out;
}

// Many small rectangles of places as few larger ones (their connected parts' bounding
// boxes), so that what follows pays its per-region cost a few times only.
std::vector<cv::Rect> merged(const std::vector<cv::Rect>& rects) {
  if (rects.size() <= 16) return rects;
  cv::Rect box = rects.front();
  for (const cv::Rect& r : rects) box |= r;
  cv::Mat1b mask(box.size(), std::uint8_t{0});
  for (const cv::Rect& r : rects) mask(r - box.tl()).setTo(1);
  std::vector<cv::Rect> out = connected_boxes(mask);
  for (cv::Rect& r : out) r += box.tl();
  return out;
}

double area_of(const std::vector<cv::Rect>& regions) {
  double area = 0;
  for (const cv::Rect& r : regions) area += static_cast<double>(r.area());
  return area;
}

// The regions cut in slices of whole rows, about as many in all as there are cores, for a
// reduction's matching, which takes a region at a time: a single large region left at a fine
// reduction would be matched on one core. A slice is matched over the reference's height beyond
// its rows, so slices are kept at least that high, which at most doubles the work.
std::vector<cv::Rect> for_cores(const std::vector<cv::Rect>& regions, int reference_height) {
  const double total = area_of(regions);
  const int threads = std::max(1, cv::getNumThreads());
  std::vector<cv::Rect> out;
  for (const cv::Rect& r : regions) {
    const int wanted = static_cast<int>(std::lround(threads * r.area() / std::max(total, 1.0)));
    const int slices = std::clamp(wanted, 1, std::max(1, r.height / reference_height));
    const int rows = (r.height + slices - 1) / slices;
    for (int y = r.y; y < r.br().y; y += rows) {
      out.emplace_back(r.x, y, r.width, std::min(rows, r.br().y - y));
    }
  }
  return out;
}

// The lowest reduced score a place of full score `confidence` can have. Write the reference
// and a place on screen, means removed and scaled to length 1, as their reduced part (what
// the block means and the channel mean keep: an orthogonal projection) plus the rest. With
// `kept` = a^2 the share of the reference in its reduced part, b^2 the place's and c the
// reduced correlation, the full score is at most a b c + sqrt(1 - a^2) sqrt(1 - b^2), hence
// at most sqrt(a^2 c^2 + 1 - a^2), so c >= sqrt(confidence^2 - 1 + a^2) / a. That holds where
// the blocks line up with the place; the misaligned places of a phase are allowed for by the
// agreement, and the rounding of the block means and what the corpus showed by the slack.
double threshold_for(const Plan& plan, double confidence) {
  const double a2 = plan.kept;
  const double aligned = std::sqrt(std::max(0.0, confidence * confidence - 1 + a2) / a2);
  return aligned * plan.agreement - COARSE_SLACK;
}

// The lowest reduced score a place of full score `confidence` has where the blocks of the
// plan's first phase line up with it (threshold_for without the allowances).
double aligned_bound(const Plan& plan, double confidence) {
  const double floor = confidence * confidence - 1 + plan.kept;
  return floor > 0 ? std::sqrt(floor / plan.kept) : -1;
}

// One reduction of the search: the screen and the reference reduced by plan.x.k, plan.y.k.
// Only the parts of the screen around the regions still in question are reduced.
class Level {
 public:
  // `screen` and `reference` are BGRA; both are reduced in grey or in colour.
  // `energy`: the reference's contrast energy in colour.
  Level(const Plan& plan, const cv::Mat& screen, const cv::Mat& reference, bool grey,
        double confidence, double energy)
      : plan_(plan),
        screen_(screen),
        reference_(reference),
        grey_(grey),
        confidence_(confidence),
        energy_(energy),
        threshold_(threshold_for(plan, confidence)) {
    const AxisPlan& ax = plan_.x;
    const AxisPlan& ay = plan_.y;
    for (int ey : ay.phases) {
      for (int ex : ax.phases) {
        phases_.push_back({ex, ey,
                           std::make_shared<const TransformMatcher>(centered(reduce(
                               reference(cv::Rect(ex, ey, ax.blocks * ax.k, ay.blocks * ay.k)))))});
      }
    }
  }

  // The places within `regions` (rectangles of places: top-left corners of the reference in
  // screen pixels) whose reduced score reaches the threshold, each with every place within
  // the margin of it, as rectangles; `places` is the whole range of places.
  // Before the places are gathered into rectangles, `likeliest` is given the places around the
  // reduced place that scored highest and its reduced score; when it answers the search (true),
  // nothing more is done and the result is empty.
  std::vector<cv::Rect> candidates(const std::vector<cv::Rect>& regions, cv::Size places,
                                   const std::function<bool(cv::Rect, float)>& likeliest) const {
    float best_score = -2;
    cv::Rect best;
    const AxisPlan& ax = plan_.x;
    const AxisPlan& ay = plan_.y;
    // Whole blocks of the screen: block (bx, by) covers pixels k * b .. k * b + k - 1.
    const int blocks_x = screen_.cols / ax.k;
    const int blocks_y = screen_.rows / ay.k;
    if (regions.empty()) return {};
    std::vector<cv::Rect> all_hits;
    std::mutex hits_mutex;
    cv::parallel_for_(cv::Range(0, static_cast<int>(regions.size())), [&](const cv::Range& range) {
      std::vector<cv::Rect> hits;
      float top_score = -2;
      cv::Rect top;
      for (int i = range.start; i < range.end; ++i) {
        const cv::Rect region = regions[static_cast<std::size_t>(i)];
        // Reduced places q of a phase e stand for the place k * q - e; those within the
        // margin of the region matter. The blocks they need, over all phases:
        const auto first = [](int lowest, int e, int k) {
          return std::max(0, (lowest + e + k - 1) / k);
        };
        const auto last = [](int highest, int e, int k) { return (highest + e) / k; };
        int bx0 = blocks_x, by0 = blocks_y, bx1 = -1, by1 = -1;
        struct Span {
          int qx0, qy0, qx1, qy1;
        };
        std::vector<Span> spans;
        for (const Phase& phase : phases_) {
          Span span{
              first(region.x - ax.margin, phase.x, ax.k),
              first(region.y - ay.margin, phase.y, ay.k),
              std::min(blocks_x - ax.blocks, last(region.br().x - 1 + ax.margin, phase.x, ax.k)),
              std::min(blocks_y - ay.blocks, last(region.br().y - 1 + ay.margin, phase.y, ay.k))};
          spans.push_back(span);
          if (span.qx0 > span.qx1 || span.qy0 > span.qy1) continue;
          bx0 = std::min(bx0, span.qx0);
          by0 = std::min(by0, span.qy0);
          bx1 = std::max(bx1, span.qx1 + ax.blocks);
          by1 = std::max(by1, span.qy1 + ay.blocks);
        }
        if (bx1 < 0) continue;
        const cv::Mat reduced = reduce(
            screen_(cv::Rect(bx0 * ax.k, by0 * ay.k, (bx1 - bx0) * ax.k, (by1 - by0) * ay.k)));
        for (std::size_t p = 0; p < phases_.size(); ++p) {
          const Phase& phase = phases_[p];
          const Span& span = spans[p];
          if (span.qx0 > span.qx1 || span.qy0 > span.qy1) continue;
          const cv::Mat1f scores = phase.matcher->scores(
              reduced(cv::Rect(span.qx0 - bx0, span.qy0 - by0, span.qx1 - span.qx0 + ax.blocks,
                               span.qy1 - span.qy0 + ay.blocks)));
          for (int y = 0; y < scores.rows; ++y) {
            const float* row = scores.ptr<float>(y);
            for (int x = 0; x < scores.cols; ++x) {
              if (row[x] < threshold_) continue;
              const int px = (span.qx0 + x) * ax.k - phase.x;
              const int py = (span.qy0 + y) * ay.k - phase.y;
              const cv::Rect around =
                  cv::Rect(px - ax.margin, py - ay.margin, 2 * ax.margin + 1, 2 * ay.margin + 1) &
                  region;
              if (around.empty()) continue;
              hits.push_back(around);
              if (row[x] > top_score) {
                top_score = row[x];
                top = around;
              }
            }
          }
        }
      }
      std::lock_guard lock(hits_mutex);
      if (top_score > best_score) {
        best_score = top_score;
        best = top;
      }
      all_hits.insert(all_hits.end(), hits.begin(), hits.end());
    });
    if (all_hits.empty() || likeliest(best, best_score)) return {};
    // Cells over the hits' bounding box only: the hits of a picture that is not on screen lie
    // in a few small parts of it, and cells of the whole screen would cost more to clear and
    // label than the matching.
    cv::Rect bounds = all_hits.front();
    for (const cv::Rect& r : all_hits) bounds |= r;
    const cv::Point cell0(bounds.x / ax.step, bounds.y / ay.step);
    cv::Mat1b cells((bounds.br().y - 1) / ay.step + 1 - cell0.y,
                    (bounds.br().x - 1) / ax.step + 1 - cell0.x, std::uint8_t{0});
    for (const cv::Rect& r : all_hits) {
      for (int cy = r.y / ay.step; cy <= (r.br().y - 1) / ay.step; ++cy) {
        for (int cx = r.x / ax.step; cx <= (r.br().x - 1) / ax.step; ++cx) {
          cells(cy - cell0.y, cx - cell0.x) = 1;
        }
      }
    }
    std::vector<cv::Rect> found;
    for (const cv::Rect& c : connected_boxes(cells)) {
      const cv::Rect box((cell0.x + c.x) * ax.step, (cell0.y + c.y) * ay.step, c.width * ax.step,
                         c.height * ay.step);
      found.push_back(box & cv::Rect(cv::Point(0, 0), places));
    }
    return found;
  }

 private:
  struct Phase {
    int x;
    int y;
    std::shared_ptr<const TransformMatcher> matcher;
  };

  // Block sums, in grey (the channels' sum) or colour: the full-resolution screen is never
  // converted as a whole.
  cv::Mat reduce(const cv::Mat& picture) const {
    return block_sums(picture, plan_.x.k, plan_.y.k, grey_);
  }

  // The reference reduced in blocks starting at one offset, and the lowest score a place
  // whose blocks start there must reach.
  struct Offset {
    CenteredPicture reduced;
    double threshold = -2;
  };

  // For every offset into the reference at which its blocks can start: the bound of
  // threshold_for without any allowance, as the blocks line up with the place exactly. The
  // reduced window and reference are the projections of the two onto pictures constant on each
  // block (and of mean 0 over the blocks), which is what makes the bound hold.
  std::vector<Offset> offsets() const {
    const int kx = plan_.x.k;
    const int ky = plan_.y.k;
    const double to_pixels = 1.0 / (static_cast<double>(kx) * ky * (grey_ ? 3 : 1));
    std::vector<Offset> out(static_cast<std::size_t>(kx) * ky);
    // Up to 256 reductions of the reference: on several cores.
    cv::parallel_for_(cv::Range(0, kx * ky), [&](const cv::Range& range) {
      for (int i = range.start; i < range.end; ++i) {
        const int ex = i % kx;
        const int ey = i / kx;
        const int bw = (reference_.cols - ex) / kx;
        const int bh = (reference_.rows - ey) / ky;
        if (bw * bh < 2) continue;
        Offset& o = out[static_cast<std::size_t>(i)];
        o.reduced = centered(reduce(reference_(cv::Rect(ex, ey, bw * kx, bh * ky))));
        const double a2 = energy_ > 0 ? o.reduced.energy * to_pixels / energy_ : 0;
        const double floor = confidence_ * confidence_ - 1 + a2;
        // What the float arithmetic of score_at can be off by.
        if (floor > 0) o.threshold = std::sqrt(floor / a2) - 1e-4;
      }
    });
    return out;
  }

 public:
  // What confirm() costs: multiplications, about.
  double confirm_cost(const std::vector<cv::Rect>& regions) const {
    const double blocks = static_cast<double>(reference_.cols / plan_.x.k) *
                          (reference_.rows / plan_.y.k) * (grey_ ? 1 : 3);
    return area_of(regions) * blocks;
  }

  // The places of `regions` that can still reach the confidence: each scored at this
  // reduction in the blocks that line up with it, directly, against its exact bound. The
  // phases and allowances of candidates() are for speed over the whole screen; here nothing
  // is allowed for, so no place that could match is dropped and most that cannot are.
  std::vector<cv::Rect> confirm(const std::vector<cv::Rect>& regions) const {
    const std::vector<Offset> table = offsets();
    const int kx = plan_.x.k;
    const int ky = plan_.y.k;
    const int w = reference_.cols;
    const int h = reference_.rows;
    // The regions in slices of whole rows, about two for every core, each reduced (the whole
    // blocks under all of its windows) and scored on its own: one stage of like pieces of work
    // spreads over the cores better than a reduction for each region (of very different sizes)
    // and then the scoring. A slice's windows reach the reference's size beyond it, so slices
    // of whole rows reduce the least twice.
    const double per_slice =
        std::max(256.0, area_of(regions) / (2.0 * std::max(1, cv::getNumThreads())));
    std::vector<cv::Rect> slices;
    for (const cv::Rect& r : regions) {
      const int rows = std::clamp(static_cast<int>(per_slice / r.width), 1, r.height);
      for (int y = r.y; y < r.br().y; y += rows) {
        slices.emplace_back(r.x, y, r.width, std::min(rows, r.br().y - y));
      }
    }
    std::vector<std::vector<cv::Rect>> kept(slices.size());
    cv::parallel_for_(cv::Range(0, static_cast<int>(slices.size())), [&](const cv::Range& range) {
      for (int i = range.start; i < range.end; ++i) {
        const cv::Rect slice = slices[static_cast<std::size_t>(i)];
        const int bx0 = slice.x / kx;
        const int by0 = slice.y / ky;
        const int bx1 = std::min(screen_.cols / kx, (slice.br().x - 1 + w) / kx);
        const int by1 = std::min(screen_.rows / ky, (slice.br().y - 1 + h) / ky);
        const ScoringArea area = scoring_area(
            reduce(screen_(cv::Rect(bx0 * kx, by0 * ky, (bx1 - bx0) * kx, (by1 - by0) * ky))));
        for (int y = slice.y; y < slice.br().y; ++y) {
          const int ey = (ky - y % ky) % ky;
          int run_start = -1;
          for (int x = slice.x; x <= slice.br().x; ++x) {
            bool keep = false;
            if (x < slice.br().x) {
              const int ex = (kx - x % kx) % kx;
              const Offset& o = table[static_cast<std::size_t>(ey) * kx + ex];
              keep = o.threshold <= -1 ||
                     score_reaches(area, o.reduced, {(x + ex) / kx - bx0, (y + ey) / ky - by0},
                                   o.threshold);
            }
            if (keep && run_start < 0) run_start = x;
            if (!keep && run_start >= 0) {
              kept[static_cast<std::size_t>(i)].emplace_back(run_start, y, x - run_start, 1);
              run_start = -1;
            }
          }
        }
      }
    });
    std::vector<cv::Rect> out;
    for (const auto& k : kept) out.insert(out.end(), k.begin(), k.end());
    return merged(out);
  }

 private:
  Plan plan_;
  const cv::Mat& screen_;
  const cv::Mat& reference_;
  bool grey_;
  double confidence_;
  double energy_;
  double threshold_;
  std::vector<Phase> phases_;
};

// `centred`: the reference as centered_with_gap makes it.
SearchResult verify(const cv::Mat& screen_bgra, const cv::Mat& reference_bgr,
                    const CenteredPicture& centred, const std::vector<cv::Rect>& regions,
                    double confidence) {
  const int w = reference_bgr.cols;
  const int h = reference_bgr.rows;
  // A region of a few places is scored place by place; a larger one through the library's
  // matching, whose transforms cost about as much as scoring some dozens of places directly.
  std::vector<cv::Point> single;
  std::vector<cv::Rect> large;
  for (const cv::Rect& r : regions) {
    if (r.area() > DIRECT_PLACES) {
      large.push_back(r);
      continue;
    }
    for (int y = r.y; y < r.br().y; ++y) {
      for (int x = r.x; x < r.br().x; ++x) single.emplace_back(x, y);
    }
  }
  SearchResult result;
  std::mutex result_mutex;
  const int items = static_cast<int>(large.size() + single.size());
  cv::parallel_for_(cv::Range(0, items), [&](const cv::Range& range) {
    for (int i = range.start; i < range.end; ++i) {
      MatchPlace place;
      if (i < static_cast<int>(large.size())) {
        const cv::Rect places = large[static_cast<std::size_t>(i)];
        const cv::Mat area =
            screen_bgra(cv::Rect(places.x, places.y, places.width + w - 1, places.height + h - 1));
        const cv::Mat1f scores = scores_over(area, reference_bgr);
        cv::Point at;
        cv::minMaxLoc(scores, nullptr, &place.score, nullptr, &at);
        place.x = places.x + at.x;
        place.y = places.y + at.y;
      } else {
        const cv::Point at = single[static_cast<std::size_t>(i) - large.size()];
        place = {full_score_at(screen_bgra, centred, at), at.x, at.y};
      }
      std::lock_guard lock(result_mutex);
      if (place.score > result.best.score) result.best = place;
    }
  });
  result.found = result.best.score >= confidence;
  return result;
}

// The places of the whole screen in tiles, as many as there are threads at most, for the search
// at full resolution where the reductions cannot help. Each tile is matched on its own, over the
// reference's size beyond its places: the tiling that comes soonest on that many threads
// without matching more than MAX_TILED_WORK times the screen in all (a large reference's tiles
// overlap much).
std::vector<cv::Rect> full_search_tiles(cv::Size screen, cv::Size reference) {
  const cv::Size places(screen.width - reference.width + 1, screen.height - reference.height + 1);
  const int threads = std::max(1, cv::getNumThreads());
  const double screen_area = static_cast<double>(screen.area());
  cv::Size best(1, 1);
  double best_tile = screen_area;
  for (int tx = 1; tx <= threads; ++tx) {
    for (int ty = 1; tx * ty <= threads; ++ty) {
      const int tile_w = (places.width + tx - 1) / tx;
      const int tile_h = (places.height + ty - 1) / ty;
      if (tile_w < 1 || tile_h < 1) continue;
      const double tile =
          static_cast<double>(tile_w + reference.width - 1) * (tile_h + reference.height - 1);
      if (tile * tx * ty > MAX_TILED_WORK * screen_area) continue;
      if (tile < best_tile) {
        best_tile = tile;
        best = {tx, ty};
      }
    }
  }
  const int tile_w = (places.width + best.width - 1) / best.width;
  const int tile_h = (places.height + best.height - 1) / best.height;
  std::vector<cv::Rect> tiles;
  for (int y = 0; y < places.height; y += tile_h) {
    for (int x = 0; x < places.width; x += tile_w) {
      tiles.emplace_back(x, y, std::min(tile_w, places.width - x),
                         std::min(tile_h, places.height - y));
    }
  }
  return tiles;
}

// The pixels that matching `regions` of places one by one looks at: each region's places and
// the reference's size beyond them. Regions small enough to be scored place by place count
// for nothing: they are cheap beside the others.
double matched_area(const std::vector<cv::Rect>& regions, cv::Size reference) {
  double area = 0;
  for (const cv::Rect& r : regions) {
    if (r.area() <= DIRECT_PLACES) continue;
    area += static_cast<double>(r.width + reference.width - 1) * (r.height + reference.height - 1);
  }
  return area;
}

// The plain search's decision at every place of the screen, on several cores.
SearchResult full_search(const cv::Mat& screen_bgra, const cv::Mat& reference_bgr,
                         const CenteredPicture& centred, double confidence) {
  return verify(screen_bgra, reference_bgr, centred,
                full_search_tiles(screen_bgra.size(), reference_bgr.size()), confidence);
}

// Whether the reference's pattern is mostly one of brightness, so that the reduced copies can
// be grey (a third of the work). A pattern of hues at one brightness (red text on green) all
// but vanishes in grey: such a reference is reduced in colour.
double contrast_energy(const cv::Mat& picture) {
  cv::Scalar mean, deviation;
  cv::meanStdDev(picture, mean, deviation);
  double energy = 0;
  for (int c = 0; c < picture.channels(); ++c) energy += deviation[c] * deviation[c];
  return energy * picture.total();
}

// What the search works out from the reference alone.
struct ReferenceParts {
  // The same picture twice: the first is what is reduced (the reductions' fast path reads four
  // bytes a pixel), the second what is scored at full resolution.
  cv::Mat bgra;  // over the prepared reference's pixels
  cv::Mat bgr;
  std::optional<std::uint32_t> flat;  // its one colour, for a flat reference
  double energy = 0;
  bool grey = false;
  std::optional<Plans> plans;  // none for a flat reference
  CenteredPicture centred;     // bgr for scoring at full resolution
};

ReferenceParts reference_parts(const ScreenPixels& reference) {
  ReferenceParts parts;
  parts.bgra = bgra_view(reference);
  parts.flat = flat_colour(parts.bgra);
  if (parts.flat) return parts;
  cv::cvtColor(parts.bgra, parts.bgr, cv::COLOR_BGRA2BGR);
  // Grey is the mean of the three channels: an orthogonal projection of the colours, so what
  // it keeps of the reference's contrast is measured exactly. A pattern of hues at one
  // brightness (red text on green) all but vanishes in grey: such a reference is reduced in
  // colour, at three times the work.
  cv::Mat reference_grey;
  cv::transform(parts.bgr, reference_grey, cv::Matx13f(1.f / 3, 1.f / 3, 1.f / 3));
  parts.energy = contrast_energy(parts.bgr);
  parts.grey = 3 * contrast_energy(reference_grey) >= MIN_GREY_SHARE * parts.energy;
  parts.plans.emplace(parts.grey ? reference_grey : parts.bgr, parts.energy,
                      parts.grey ? 3.0 : 1.0);
  parts.centred = centered_with_gap(parts.bgr);
  return parts;
}

SearchResult search(const cv::Mat& screen_bgra, const ReferenceParts& reference,
                    double confidence) {
  const cv::Mat& reference_bgra = reference.bgra;
  const cv::Mat& reference_bgr = reference.bgr;
  const int w = reference_bgr.cols;
  const int h = reference_bgr.rows;
  const double energy = reference.energy;
  const bool grey = reference.grey;
  Plans plans = *reference.plans;
  if (!plans.current())
    return full_search(screen_bgra, reference_bgr, reference.centred, confidence);

  const cv::Size places(screen_bgra.cols - w + 1, screen_bgra.rows - h + 1);
  // The whole screen in bands, so that the first reduction runs on several cores.
  std::vector<cv::Rect> regions;
  const int bands = std::clamp(cv::getNumThreads(), MIN_BANDS, MAX_BANDS);
  const int band = std::max(1, (places.height + bands - 1) / bands);
  for (int y = 0; y < places.height; y += band) {
    regions.emplace_back(0, y, places.width, std::min(band, places.height - y));
  }
  std::vector<cv::Rect> verified;  // the likeliest places looked at closely so far
  for (; plans.current(); plans.next()) {
    const Plan& plan = *plans.current();
    const Level level(plan, screen_bgra, reference_bgra, grey, confidence, energy);
    // Few places left: scoring each exactly at this reduction costs less than the level's
    // matching, and it drops only places that cannot reach the confidence.
    if (level.confirm_cost(regions) <= CONFIRM_BUDGET) {
      regions = level.confirm(regions);
    } else {
      float best_score = -2;
      std::optional<SearchResult> answer;
      regions =
          level.candidates(for_cores(regions, h), places, [&](const cv::Rect& best, float score) {
            best_score = score;
            // The likeliest place first, when it looks like a match: if it is one, the answer
            // is known (a full-resolution score at or above the confidence is never wrong),
            // and the picture that the paste waits for is answered without looking through
            // the rest. A lookalike stays the likeliest place through several reductions, a
            // few pixels this way or that: it is looked at closely once. (The last check
            // still looks at everything left, so skipping this one never loses a match.)
            const bool seen = std::any_of(verified.begin(), verified.end(),
                                          [&](const cv::Rect& v) { return !(best & v).empty(); });
            if (best.empty() || seen || score < confidence * plan.agreement) return false;
            verified.push_back(best);
            SearchResult likeliest =
                verify(screen_bgra, reference_bgr, reference.centred, {best}, confidence);
            if (likeliest.found) answer = likeliest;
            return likeliest.found;
          });
      if (answer) return *answer;
      if (regions.empty()) break;
      // A picture that is not on screen usually leaves nothing once the places left are
      // scored exactly; not when the best place already reaches the bound where its blocks
      // line up (a screen with much that looks alike when reduced this far), as then the
      // scoring keeps much of what it costs to look at.
      if (best_score < aligned_bound(plan, confidence) &&
          level.confirm_cost(regions) <= CONFIRM_BUDGET) {
        regions = level.confirm(regions);
      }
    }
    if (regions.empty() || area_of(regions) * w * h <= VERIFY_BUDGET) break;
  }
  // What is left is matched region by region over the reference's size beyond it: more than
  // the tiles of the whole screen come to, and the whole screen is cheaper.
  const std::vector<cv::Rect> tiles = full_search_tiles(screen_bgra.size(), reference_bgr.size());
  if (area_of(regions) > MAX_CANDIDATE_SHARE * places.area() ||
      matched_area(regions, reference_bgr.size()) > matched_area(tiles, reference_bgr.size())) {
    return full_search(screen_bgra, reference_bgr, reference.centred, confidence);
  }
  return verify(screen_bgra, reference_bgr, reference.centred, regions, confidence);
}

}  // namespace

struct PreparedReference::Parts : ReferenceParts {};

PreparedReference::PreparedReference(ScreenPixels reference) : pixels_(std::move(reference)) {
  check_pictures(pixels_, pixels_);
  try {
    parts_ = std::make_unique<Parts>(Parts{reference_parts(pixels_)});
  } catch (const cv::Exception& e) {
    throw SearchError(std::string("screen search failed: ") + e.what());
  }
}

PreparedReference::~PreparedReference() = default;

SearchResult find_reference(const ScreenPixels& screen, const PreparedReference& reference,
                            double confidence) {
  check_pictures(screen, reference.pixels());
  return find_reference(view_of(screen), reference, confidence);
}

SearchResult find_reference(const ScreenView& screen, const PreparedReference& reference,
                            double confidence) {
  // The search's pieces of work last a millisecond or two. Past about eight threads they come
  // no sooner, and the library's idle threads spin for work meanwhile: on a machine whose cores
  // are busy with other programs (the target among them) that spinning made a search several
  // times slower. This program uses the library for the search alone.
  static std::once_flag set_up;
  std::call_once(set_up, [] { cv::setNumThreads(std::min(cv::getNumThreads(), MAX_THREADS)); });
  check_pictures(screen, reference.pixels());
  searches_made.fetch_add(1, std::memory_order_relaxed);
  try {
    const cv::Mat screen_bgra = bgra_view(screen);
    const ReferenceParts& parts = reference.parts();
    if (parts.flat) {
      const MatchPlace place = find_flat_patch(screen_bgra, reference.pixels().width,
                                               reference.pixels().height, *parts.flat);
      return {place.score >= confidence, place};
    }
    return search(screen_bgra, parts, confidence);
  } catch (const cv::Exception& e) {
    throw SearchError(std::string("screen search failed: ") + e.what());
  }
}

std::uint64_t screen_searches_made() { return searches_made.load(std::memory_order_relaxed); }

SearchResult find_reference(const ScreenPixels& screen, const ScreenPixels& reference,
                            double confidence) {
  check_pictures(screen, reference);
  return find_reference(screen, PreparedReference(reference), confidence);
}

}  // namespace quarnel
