// The search's memory on small made-up screens: which probes it answers without a search, and
// that its answers stay those of a fresh search. The corpus test holds it to the plain search
// over sequences of real-looking frames; here the cases are the ones made to show a fault.
#include "screen_search/screen_search_memory.h"

#include <gtest/gtest.h>

#include <utility>

#include "made_up_pictures.h"

namespace quarnel {
namespace {

constexpr double CONFIDENCE = 0.8;

class MemoryTest : public testing::Test {
 protected:
  // The answer for `picture` on `screen`, and how many searches it took.
  std::pair<bool, std::uint64_t> probe(const ScreenView& screen, const ScreenPixels& picture) {
    const std::uint64_t before = screen_searches_made();
    const auto reference = memory.prepared(ScreenPixels(picture));
    const bool found = memory.found(screen, reference, CONFIDENCE);
    EXPECT_EQ(found, best_match_score_of(screen, picture) >= CONFIDENCE);
    return {found, screen_searches_made() - before};
  }

  static double best_match_score_of(const ScreenView& screen, const ScreenPixels& picture) {
    ScreenPixels copy{
        screen.width, screen.height,
        std::vector<std::uint8_t>(
            screen.bgra, screen.bgra + static_cast<std::size_t>(screen.width) * screen.height * 4)};
    return best_match(copy, picture).score;
  }

  ScreenSearchMemory memory;
  const ScreenPixels background = noise(400, 300, 1);
  const ScreenPixels ready = noise(60, 20, 2);  // the LOT input ready, say
  const ScreenPixels busy = noise(60, 20, 3);
  const ScreenPixels other = noise(40, 30, 4);  // a picture never shown
};

// The screen goes from ready to busy and back, as with every LOT: each state is compared with
// the last time it was shown, so a state shown again costs no search, however much changed
// in between; a picture found before is scored at its place alone, which is no search either.
TEST_F(MemoryTest, AStateShownAgainIsAnsweredWithoutASearch) {
  ScreenPixels ready_screen = background;
  paste(ready_screen, ready, 100, 200);
  ScreenPixels busy_screen = background;
  paste(busy_screen, busy, 100, 200);

  EXPECT_EQ(probe(view_of(ready_screen), ready), std::pair(true, std::uint64_t{1}));
  EXPECT_EQ(probe(view_of(ready_screen), other), std::pair(false, std::uint64_t{1}));
  // Busy: the ready input's place changed, so it is searched for anew; the other picture only
  // where the screen changed.
  EXPECT_EQ(probe(view_of(busy_screen), ready).first, false);
  EXPECT_EQ(probe(view_of(busy_screen), other), std::pair(false, std::uint64_t{1}));
  // Ready again: found at its old place without a search, the other one as it was.
  EXPECT_EQ(probe(view_of(ready_screen), ready), std::pair(true, std::uint64_t{0}));
  EXPECT_EQ(probe(view_of(ready_screen), other), std::pair(false, std::uint64_t{0}));
  // Busy again, byte for byte as before: the answers of that frame.
  EXPECT_EQ(probe(view_of(busy_screen), ready), std::pair(false, std::uint64_t{0}));
  EXPECT_EQ(probe(view_of(busy_screen), other), std::pair(false, std::uint64_t{0}));

  // Busy with another LOT number: a part of the field differs from both busy frames before.
  ScreenPixels busy_again = busy_screen;
  paste(busy_again, noise(12, 12, 5), 140, 204);
  EXPECT_FALSE(probe(view_of(busy_again), ready).first);
  // The ready input elsewhere: not at its old place, so searched, and found there.
  ScreenPixels moved = background;
  paste(moved, ready, 250, 40);
  const auto [found, searches] = probe(view_of(moved), ready);
  EXPECT_TRUE(found);
  EXPECT_GE(searches, 1u);
}

// A backend that follows the screen's changes numbers its frames and says where each differs
// from the one before: a frame it calls the same is not compared again, and only what it says
// was drawn on is. Without its word (an unknown previous frame, another size) every tile is
// compared.
TEST_F(MemoryTest, TheBackendsWordOfWhatChangedIsTakenAndItsAbsenceMeansAFullComparison) {
  ScreenPixels screen = background;
  ScreenView first = view_of(screen);
  first.frame = 101;
  EXPECT_EQ(probe(first, ready), std::pair(false, std::uint64_t{1}));
  EXPECT_FALSE(memory.last_frame_unchanged());

  // The same frame number: no comparison (a byte changed behind the backend's back goes
  // unseen), no search, and the loop may rest.
  screen.bgra[4 * 399] ^= 0x40;
  EXPECT_EQ(probe(first, ready), std::pair(false, std::uint64_t{0}));
  EXPECT_TRUE(memory.last_frame_unchanged());
  screen.bgra[4 * 399] ^= 0x40;

  // Drawn on within the rectangle told of: the picture comes up there and is found.
  paste(screen, ready, 200, 100);
  const std::vector<ScreenRect> drawn = {{200, 100, 260, 120}};
  ScreenView second = view_of(screen);
  second.frame = 102;
  second.previous_frame = 101;
  second.changed = &drawn;
  EXPECT_EQ(probe(second, ready).first, true);
  EXPECT_FALSE(memory.last_frame_unchanged());

  // A frame said to follow one the memory never saw: compared in full, so the picture's
  // disappearance is seen even though the rectangle told of is elsewhere.
  paste(screen, busy, 200, 100);
  const std::vector<ScreenRect> elsewhere = {{0, 0, 10, 10}};
  ScreenView third = view_of(screen);
  third.frame = 104;
  third.previous_frame = 103;
  third.changed = &elsewhere;
  EXPECT_EQ(probe(third, ready).first, false);

  // Another size: nothing of the last frames counts; searched in full.
  ScreenPixels smaller = noise(300, 200, 6);
  paste(smaller, ready, 10, 10);
  ScreenView resized = view_of(smaller);
  resized.frame = 105;
  resized.previous_frame = 104;
  resized.changed = &elsewhere;
  EXPECT_EQ(probe(resized, ready), std::pair(true, std::uint64_t{1}));
}

}  // namespace
}  // namespace quarnel
