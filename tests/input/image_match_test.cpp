/*
 * Checks the score of the picture search on generated images. Seeded noise gives pictures with
 * contrast that are the same in each run, and solid grey gives backgrounds and references without
 * any.
 */
#include "platform/image_match.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/input_layer.h"

namespace quarnel {
namespace {

ScreenPixels solid(int width, int height, std::uint8_t grey) {
  ScreenPixels p{width, height, {}};
  p.bgra.assign(static_cast<std::size_t>(width) * height * 4, grey);
  return p;
}

ScreenPixels noise(int width, int height, unsigned seed) {
  ScreenPixels p = solid(width, height, 0);
  std::mt19937 gen(seed);
  for (auto& byte : p.bgra) byte = static_cast<std::uint8_t>(gen());
  return p;
}

void paste(ScreenPixels& screen, const ScreenPixels& picture, int left, int top) {
  for (int y = 0; y < picture.height; ++y) {
    // Copies row by row without clipping, so the picture must lie wholly inside the screen.
    std::copy_n(
        picture.bgra.begin() + static_cast<std::ptrdiff_t>(y) * picture.width * 4,
        picture.width * 4,
        screen.bgra.begin() + (static_cast<std::ptrdiff_t>(top + y) * screen.width + left) * 4);
  }
}

TEST(ImageMatch, FindsAPictureWhereverItIsAndNotAnAbsentOne) {
  const ScreenPixels picture = noise(40, 24, 1);
  // The second place is the bottom right corner: 160 + 40 = 200 and 96 + 24 = 120, so a search
  // that stops one step early misses it.
  for (auto [left, top] : {std::pair{0, 0}, {160, 96}, {87, 33}}) {
    ScreenPixels screen = solid(200, 120, 200);
    paste(screen, picture, left, top);
    EXPECT_GT(best_match_score(screen, picture), 0.99) << left << "," << top;
    EXPECT_LT(best_match_score(screen, noise(40, 24, 2)), 0.8);
  }
}

TEST(ImageMatch, FlatReferenceMatchesNothing) {
  // Without contrast there is nothing to correlate; a flat grey screen must not count as a
  // match for a flat grey reference.
  EXPECT_EQ(best_match_score(solid(100, 100, 50), solid(10, 10, 50)), 0.0);
}

TEST(ImageMatch, ImpossibleReferencesAreErrors) {
  // One pixel too wide is enough to be refused, although the height of 5 would fit.
  EXPECT_THROW(best_match_score(solid(10, 10, 0), noise(11, 5, 3)), InputError);
  EXPECT_THROW(best_match_score(solid(10, 10, 0), ScreenPixels{}), InputError);
  ScreenPixels short_data = noise(4, 4, 4);
  // A 4 x 4 picture needs 64 bytes.
  short_data.bgra.resize(10);
  EXPECT_THROW(best_match_score(solid(10, 10, 0), short_data), InputError);
}

}  // namespace
}  // namespace quarnel
