// The pieces the fast screen search scores with: block sums and the scores computed place by
// place, held to what the library computes, including the windows where arithmetic goes wrong
// first (almost no contrast on a bright background, one flat colour).
#include "screen_search/block_sums.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <random>

namespace quarnel::match_parts {
namespace {

cv::Mat random_picture(int width, int height, int type, unsigned seed, int low = 0,
                       int high = 255) {
  cv::Mat m(height, width, type);
  cv::RNG rng(seed);
  rng.fill(m, cv::RNG::UNIFORM, low, high + 1);
  return m;
}

// Block sums of 8-bit pictures, worked out with the library's integer area resize.
cv::Mat expected_sums(const cv::Mat& picture, int kx, int ky, bool grey) {
  cv::Mat bgr;
  if (picture.channels() == 4) {
    cv::cvtColor(picture, bgr, cv::COLOR_BGRA2BGR);
  } else {
    bgr = picture;
  }
  cv::Mat wide;
  bgr(cv::Rect(0, 0, bgr.cols / kx * kx, bgr.rows / ky * ky)).convertTo(wide, CV_64FC3);
  cv::Mat means;
  cv::resize(wide, means, cv::Size(bgr.cols / kx, bgr.rows / ky), 0, 0, cv::INTER_AREA);
  cv::Mat sums = means * static_cast<double>(kx * ky);
  if (grey) cv::transform(sums, sums, cv::Matx13d(1, 1, 1));
  cv::Mat out;
  sums.convertTo(out, grey ? CV_32FC1 : CV_32FC3);
  return out;
}

TEST(BlockSums, AreTheExactSumsOfEveryWholeBlock) {
  struct Case {
    int width, height, type, kx, ky;
    bool grey;
  };
  const Case cases[] = {
      {37, 23, CV_8UC4, 4, 2, true},  {37, 23, CV_8UC4, 4, 2, false},
      {64, 40, CV_8UC3, 16, 5, true}, {65, 41, CV_8UC3, 8, 3, false},
      {9, 7, CV_8UC4, 1, 1, false},   {33, 33, CV_8UC4, 16, 16, true},
  };
  unsigned seed = 1;
  for (const Case& c : cases) {
    const cv::Mat picture = random_picture(c.width, c.height, c.type, seed++);
    const cv::Mat got = block_sums(picture, c.kx, c.ky, c.grey);
    const cv::Mat want = expected_sums(picture, c.kx, c.ky, c.grey);
    ASSERT_EQ(got.size(), want.size()) << c.kx << "x" << c.ky;
    ASSERT_EQ(got.type(), want.type());
    // Whole numbers both: any difference at all is a fault.
    EXPECT_EQ(cv::norm(got, want, cv::NORM_INF), 0.0) << c.kx << "x" << c.ky << " grey " << c.grey;
  }
  // The fourth byte never counts.
  cv::Mat with_alpha = random_picture(8, 4, CV_8UC4, 99);
  cv::Mat other_alpha = with_alpha.clone();
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) other_alpha.at<cv::Vec4b>(y, x)[3] ^= 0xFF;
  }
  EXPECT_EQ(cv::norm(block_sums(with_alpha, 2, 2, true), block_sums(other_alpha, 2, 2, true),
                     cv::NORM_INF),
            0.0);
}

// The library's score at one place, for comparison.
double library_score(const cv::Mat& area, const cv::Mat& reference, cv::Point at) {
  cv::Mat scores;
  cv::matchTemplate(area(cv::Rect(at, reference.size())), reference, scores, cv::TM_CCOEFF_NORMED);
  return scores.at<float>(0, 0);
}

TEST(ScoreAt, IsTheCorrelationCoefficientOfBlockSumsEvenAtAlmostNoContrast) {
  for (const bool grey : {true, false}) {
    const int type = grey ? CV_32FC1 : CV_32FC3;
    cv::Mat reference;
    random_picture(40, 12, grey ? CV_8UC1 : CV_8UC3, 5).convertTo(reference, type, 24);
    // Sums of blocks of bright pixels: large values, as block sums of a real screen are.
    cv::Mat area;
    random_picture(120, 40, grey ? CV_8UC1 : CV_8UC3, 6, 200, 255).convertTo(area, type, 24);
    // A window of almost no contrast on that bright ground: one value differs by one.
    area(cv::Rect(60, 20, 40, 12)).setTo(cv::Scalar::all(5000));
    area.at<float>(25, 70 * area.channels()) += 1;
    // The reference drawn into the area faintly (a tenth of its contrast) over a flat ground.
    cv::Mat faint;
    reference.convertTo(faint, type, 0.1, 3000);
    cv::Mat rounded;
    faint.convertTo(rounded, grey ? CV_32SC1 : CV_32SC3);
    rounded.convertTo(faint, type);
    faint.copyTo(area(cv::Rect(5, 25, 40, 12)));
    // A flat window.
    area(cv::Rect(0, 0, 50, 14)).setTo(cv::Scalar::all(777));

    const ScoringArea scoring = scoring_area(area);
    const CenteredPicture centred = centered(reference);
    EXPECT_NEAR(score_at(scoring, centred, {5, 25}), library_score(area, reference, {5, 25}), 1e-4);
    EXPECT_GT(score_at(scoring, centred, {5, 25}), 0.99);
    EXPECT_EQ(score_at(scoring, centred, {0, 0}), 0.0);
    cv::RNG rng(7);
    for (int i = 0; i < 200; ++i) {
      const cv::Point at(rng.uniform(0, area.cols - 40 + 1), rng.uniform(0, area.rows - 12 + 1));
      if (at == cv::Point(60, 20)) continue;  // the library's own rounding decides there
      EXPECT_NEAR(score_at(scoring, centred, at), library_score(area, reference, at), 1e-4)
          << at << " grey " << grey;
    }
    // The window with a single step of contrast: the exact coefficient, which the library's
    // float transform cannot give, is the reference's own value at that pixel over its norm.
    const cv::Point step(60, 20);
    const double got = score_at(scoring, centred, step);
    const double want = centred.values.at<float>(5, 10 * area.channels()) /
                        std::sqrt(centred.energy * (1 - 1.0 / (40 * 12)));
    EXPECT_NEAR(got, want, 1e-4) << "grey " << grey;
  }
}

TEST(ScoreReaches, AnswersAsTheFullScoreDoesWhicheverRowsDecide) {
  for (const bool grey : {true, false}) {
    const int type = grey ? CV_32FC1 : CV_32FC3;
    // A reference whose contrast sits in a few rows, as a line of text on a bar does.
    cv::Mat reference(16, 40, type, cv::Scalar::all(3000));
    cv::Mat ink;
    random_picture(40, 5, grey ? CV_8UC1 : CV_8UC3, 31).convertTo(ink, type, 24);
    ink.copyTo(reference(cv::Rect(0, 6, 40, 5)));
    cv::Mat area;
    random_picture(140, 60, grey ? CV_8UC1 : CV_8UC3, 32).convertTo(area, type, 24);
    // The reference itself, and a copy whose ink rows alone were kept, over the random area.
    reference.copyTo(area(cv::Rect(3, 2, 40, 16)));
    ink.copyTo(area(cv::Rect(80, 36, 40, 5)));
    const ScoringArea scoring = scoring_area(area);
    const CenteredPicture centred = centered(reference);
    cv::RNG rng(33);
    int yes = 0, no = 0;
    for (int i = 0; i < 300; ++i) {
      cv::Point at(rng.uniform(0, 140 - 40 + 1), rng.uniform(0, 60 - 16 + 1));
      if (i == 0) at = {3, 2};
      if (i == 1) at = {80, 30};
      const double score = score_at(scoring, centred, at);
      for (const double threshold : {score - 1e-3, score + 1e-3, 0.2, 0.5, 0.8, 0.99}) {
        const bool reaches = score_reaches(scoring, centred, at, threshold);
        EXPECT_EQ(reaches, score >= threshold) << at << " score " << score << " grey " << grey;
        (reaches ? yes : no)++;
      }
    }
    EXPECT_GT(yes, 300);
    EXPECT_GT(no, 300);
  }
}

TEST(TransformMatcher, ScoresEveryPlaceAsTheLibraryDoesAndAsScoreAtDoes) {
  for (const bool grey : {true, false}) {
    const int type = grey ? CV_32FC1 : CV_32FC3;
    cv::Mat reference;
    random_picture(30, 9, grey ? CV_8UC1 : CV_8UC3, 21).convertTo(reference, type, 12);
    const TransformMatcher matcher(centered(reference));
    // Areas of two sizes, so that a kept transform of the wrong size would show.
    for (const cv::Size size : {cv::Size(97, 41), cv::Size(64, 20), cv::Size(97, 41)}) {
      cv::Mat area;
      random_picture(size.width, size.height, grey ? CV_8UC1 : CV_8UC3, 22, 100, 255)
          .convertTo(area, type, 12);
      reference.copyTo(area(cv::Rect(size.width - 30, size.height - 9, 30, 9)));
      area(cv::Rect(0, 0, 32, 10)).setTo(cv::Scalar::all(900));
      cv::Mat want;
      cv::matchTemplate(area, reference, want, cv::TM_CCOEFF_NORMED);
      const cv::Mat1f got = matcher.scores(area);
      ASSERT_EQ(got.size(), want.size());
      EXPECT_LT(cv::norm(got, want, cv::NORM_INF), 1e-3) << size << " grey " << grey;
      EXPECT_NEAR(got(size.height - 9, size.width - 30), 1.0, 1e-3);
      EXPECT_EQ(got(0, 0), 0.f) << "a flat window";
      const ScoringArea scoring = scoring_area(area);
      const CenteredPicture centred = centered(reference);
      for (const cv::Point at : {cv::Point(3, 7), cv::Point(20, 1), cv::Point(33, 11)}) {
        EXPECT_NEAR(got(at), score_at(scoring, centred, at), 1e-3) << at;
      }
    }
  }
}

TEST(FullScoreAt, ScoresAsThePlainSearchDoes) {
  const cv::Mat screen = random_picture(160, 60, CV_8UC4, 11);
  cv::Mat screen_bgr;
  cv::cvtColor(screen, screen_bgr, cv::COLOR_BGRA2BGR);
  const cv::Mat reference = screen_bgr(cv::Rect(30, 10, 50, 20)).clone();
  screen(cv::Rect(100, 30, 55, 25)).setTo(cv::Scalar(9, 8, 7, 1));
  cv::cvtColor(screen, screen_bgr, cv::COLOR_BGRA2BGR);
  const CenteredPicture centred = centered_with_gap(reference);
  EXPECT_NEAR(full_score_at(screen, centred, {30, 10}), 1.0, 1e-6);
  // One flat colour under the whole window scores 0, as the plain search scores it.
  EXPECT_EQ(full_score_at(screen, centred, {102, 32}), 0.0);
  cv::RNG rng(12);
  for (int i = 0; i < 100; ++i) {
    const cv::Point at(rng.uniform(0, 160 - 50 + 1), rng.uniform(0, 60 - 20 + 1));
    EXPECT_NEAR(full_score_at(screen, centred, at), library_score(screen_bgr, reference, at), 1e-4)
        << at;
  }
}

}  // namespace
}  // namespace quarnel::match_parts
