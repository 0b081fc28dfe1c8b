// The plain and the fast screen search on small made-up screens: where they find a picture,
// flat pictures, pictures that cannot be looked for. Their agreement on real desktops is the
// corpus test's.
#include "screen_search/image_match.h"

#include <gtest/gtest.h>

#include <random>

#include "made_up_pictures.h"
#include "screen_search/search_error.h"

namespace quarnel {
namespace {

// Builds BGRA screens from seeded noise, flat fills and random rectangles, pastes a picture in,
// and puts the same pair through the plain and the fast search. Fixed seeds make each run see the
// same pixels. The plain search yields a best place and score, the fast one a decision at 0.8 and
// the place behind it; cutting that place out again lets the plain search confirm its score. Cuts
// are not bounds-checked, so callers must keep them inside the source.
ScreenPixels crop(const ScreenPixels& p, int left, int top, int width, int height) {
  ScreenPixels out{width, height, {}};
  for (int y = 0; y < height; ++y) {
    const auto from = p.bgra.begin() + (static_cast<std::ptrdiff_t>(top + y) * p.width + left) * 4;
    out.bgra.insert(out.bgra.end(), from, from + width * 4);
  }
  return out;
}

// Leaves the fourth byte as it was, so pixels drawn over a solid picture keep its grey value
// there.
void set_pixel(ScreenPixels& p, int x, int y, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  std::uint8_t* px = &p.bgra[(static_cast<std::size_t>(y) * p.width + x) * 4];
  px[0] = b;
  px[1] = g;
  px[2] = r;
}

// A picture with broad shapes as well as fine ones, as a piece of a window has: the fast
// search reduces it instead of falling back to the plain search.
ScreenPixels shapes(int width, int height, unsigned seed) {
  ScreenPixels p = solid(width, height, 230);
  std::mt19937 gen(seed);
  for (int i = 0; i < 12; ++i) {
    const int x0 = static_cast<int>(gen() % width), y0 = static_cast<int>(gen() % height);
    // Each rectangle is at least 4 wide and 3 high unless the picture's edge cuts it. At width
    // 160, x0 = 150 gives an end between 154 and 229, held to 160. Width and height must be at
    // least 2, or the modulo divides by zero.
    const int x1 = std::min(width, x0 + 4 + static_cast<int>(gen() % (width / 2)));
    const int y1 = std::min(height, y0 + 3 + static_cast<int>(gen() % (height / 2)));
    const auto b = static_cast<std::uint8_t>(gen()), g = static_cast<std::uint8_t>(gen()),
               r = static_cast<std::uint8_t>(gen());
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) set_pixel(p, x, y, b, g, r);
    }
  }
  return p;
}

struct Searched {
  MatchPlace plain;
  SearchResult fast;
};

// Only the fast search takes the threshold; tests that judge the plain score by a limit must use
// the same 0.8.
Searched search_both(const ScreenPixels& screen, const ScreenPixels& reference) {
  return {best_match(screen, reference), find_reference(screen, reference, 0.8)};
}

TEST(ImageMatch, BothSearchesFindAPictureWhereItIsAndNotAnAbsentOne) {
  struct Row {
    const char* what;
    ScreenPixels picture;
    ScreenPixels absent;
  };
  const Row rows[] = {
      {"noise, too fine to reduce", noise(40, 24, 1), noise(40, 24, 2)},
      {"window-like shapes", shapes(160, 90, 3), shapes(160, 90, 4)},
      {"a thin field", shapes(220, 26, 5), shapes(220, 26, 6)},
  };
  for (const Row& row : rows) {
    for (auto [left, top] : {std::pair{0, 0}, {440, 250}, {87, 33}, {301, 1}}) {
      // Leaves out places where the picture would overrun the screen, since paste does not clip.
      // At (440, 250) the 160x90 shapes end exactly at 600 and 340, while the 220 wide field would
      // reach 660 and is skipped.
      if (left + row.picture.width > 600 || top + row.picture.height > 340) continue;
      ScreenPixels screen = noise(600, 340, 9);
      paste(screen, row.picture, left, top);
      const Searched present = search_both(screen, row.picture);
      EXPECT_GT(present.plain.score, 0.999) << row.what;
      EXPECT_EQ(present.plain.x, left) << row.what;
      EXPECT_EQ(present.plain.y, top) << row.what;
      EXPECT_TRUE(present.fast.found) << row.what << " at " << left << "," << top;
      // The place it names scores there what it says.
      const MatchPlace named = present.fast.best;
      EXPECT_GE(named.score, 0.8) << row.what;
      // The cut is as large as the picture, so the plain search has a single place to score: the
      // one the fast search named. That place is not compared with left and top, only its score is
      // checked.
      EXPECT_NEAR(best_match(crop(screen, named.x, named.y, row.picture.width, row.picture.height),
                             row.picture)
                      .score,
                  named.score, 1e-4)
          << row.what;
      // The absent picture has the same size but another seed, and is looked for on the same
      // screen.
      const Searched absent = search_both(screen, row.absent);
      EXPECT_LT(absent.plain.score, 0.8) << row.what;
      EXPECT_FALSE(absent.fast.found) << row.what;
    }
  }
}

TEST(ImageMatch, FlatPictureIsFoundOnlyWhereThatExactPatchIs) {
  // One flat colour correlates with nothing (0/0); what counts is the patch itself.
  const ScreenPixels flat = solid(12, 8, 50);
  struct Row {
    const char* what;
    ScreenPixels screen;
    bool found;
  };
  ScreenPixels with_patch = noise(200, 100, 3);
  paste(with_patch, solid(12, 8, 50), 150, 80);
  ScreenPixels bigger_patch = noise(200, 100, 3);
  paste(bigger_patch, solid(40, 30, 50), 10, 60);
  ScreenPixels too_narrow = noise(200, 100, 3);
  // Tall enough at 20 rows, but 11 columns can never hold the 12 the picture needs.
  paste(too_narrow, solid(11, 20, 50), 20, 20);
  ScreenPixels one_pixel_off = noise(200, 100, 3);
  paste(one_pixel_off, solid(12, 8, 50), 30, 30);
  // The patch covers x 30 to 41 and y 30 to 37, so this pixel lies in its bottom row; only green
  // differs, 51 against 50.
  set_pixel(one_pixel_off, 36, 37, 50, 51, 50);
  ScreenPixels other_colour = solid(200, 100, 51);
  const Row rows[] = {
      {"the patch on noise", with_patch, true},
      {"inside a larger patch", bigger_patch, true},
      {"the whole screen that colour", solid(200, 100, 50), true},
      {"a patch one column too narrow", too_narrow, false},
      {"one pixel of the patch off by one", one_pixel_off, false},
      {"a flat screen of a nearby colour", other_colour, false},
  };
  for (const Row& row : rows) {
    const Searched s = search_both(row.screen, flat);
    // Compared exactly, because a flat picture is either there or not: no score in between is
    // allowed.
    EXPECT_EQ(s.plain.score, row.found ? 1.0 : 0.0) << row.what;
    EXPECT_EQ(s.fast.found, row.found) << row.what;
  }
  // The place is checked only where one is right. In the 40x30 patch the picture fits at 29 x 23 =
  // 667 places, and either search could name another.
  const Searched placed = search_both(with_patch, flat);
  EXPECT_EQ(placed.plain.x, 150);
  EXPECT_EQ(placed.plain.y, 80);
  EXPECT_EQ(placed.fast.best.x, 150);
  EXPECT_EQ(placed.fast.best.y, 80);
}

TEST(ImageMatch, FlatPartsOfTheScreenMatchNothing) {
  // The library's rounding on a flat place is noise; it must never pass for a match.
  const ScreenPixels picture = shapes(60, 40, 8);
  const ScreenPixels screen = solid(400, 300, 240);
  const Searched s = search_both(screen, picture);
  // Every window of this screen has zero variance, so the score must be exactly 0, not merely
  // below the threshold.
  EXPECT_EQ(s.plain.score, 0.0);
  EXPECT_FALSE(s.fast.found);
}

TEST(ImageMatch, TheFourthByteOfAPixelIsIgnored) {
  ScreenPixels picture = shapes(80, 50, 10);
  ScreenPixels screen = noise(300, 200, 11);
  paste(screen, picture, 100, 70);
  // Done after the paste, so the screen keeps 230 in the fourth bytes while the picture now has
  // 255; the colours still agree.
  for (std::size_t i = 3; i < picture.bgra.size(); i += 4) picture.bgra[i] = 255;
  const Searched s = search_both(screen, picture);
  EXPECT_GT(s.plain.score, 0.999);
  EXPECT_TRUE(s.fast.found);
}

TEST(ImageMatch, ImpossibleReferencesAreErrors) {
  ScreenPixels short_data = noise(4, 4, 4);
  // The size still says 4x4, which needs 64 bytes, but only 10 are left.
  short_data.bgra.resize(10);
  // On the 10x10 screen the first is one column too wide and the second one row too tall; then
  // come an empty picture and the one short of data.
  const ScreenPixels impossible[] = {noise(11, 5, 3), noise(5, 11, 3), ScreenPixels{}, short_data};
  for (const ScreenPixels& reference : impossible) {
    EXPECT_THROW(best_match(solid(10, 10, 0), reference), SearchError);
    EXPECT_THROW(find_reference(solid(10, 10, 0), reference, 0.8), SearchError);
  }
  // Here the reference is usable and the empty screen alone must cause the error.
  EXPECT_THROW(find_reference(ScreenPixels{}, noise(4, 4, 1), 0.8), SearchError);
}

}  // namespace
}  // namespace quarnel
