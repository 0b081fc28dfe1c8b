#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "screen_search/image_match.h"
#include "screen_search/screen_pixels.h"

namespace quarnel {

// The last answers of the screen search, each kept with the picture it was worked out for and
// with which parts of the screen differ from the frame it was worked out on, so that a probe
// gets the answer a fresh search of the whole screen would give while searching only what it
// must:
// - a frame equal to an answer's (every byte): the same answer, no search;
// - found before, at a place whose window is as it was then: still found there;
// - found before at a place whose window scores at least the confidence now: found, with one
//   score at that place instead of a search;
// - not found before: no place whose window is as it was then can match now either, so only
//   the places whose window meets a difference are searched.
// A picture keeps answers for a few frames: a waiting paste sees the screen go from ready to
// busy and back, and each state is much like the last time it was shown. A picture is the same
// only when every pixel of it is, however often its file was read again; a frame of another
// size is searched in full.
class ScreenSearchMemory {
 public:
  // `pixels` prepared for the search: the preparation kept for an equal picture, else a new
  // one (kept from now on). SearchError as PreparedReference has it.
  std::shared_ptr<const PreparedReference> prepared(ScreenPixels pixels);

  // find_reference(screen, *reference, confidence).found, searching only what the changes
  // since the last answers for this picture and confidence require. Failures are
  // find_reference's and leave the answers kept as they were.
  bool found(const ScreenView& screen, const std::shared_ptr<const PreparedReference>& reference,
             double confidence);

  // Whether the previous call's frame equalled the one before it.
  bool last_frame_unchanged() const;

 private:
  struct Answer {
    double confidence = 0;
    bool found = false;
    MatchPlace place;           // where it was found
    std::vector<bool> changed;  // tiles that differ from the answer's frame
    // The answer's frame in each changed tile, so that a tile changing back counts as unchanged.
    std::map<std::size_t, std::vector<std::uint8_t>> original;
    std::size_t changed_count = 0;
  };
  struct Picture {
    std::shared_ptr<const PreparedReference> reference;
    std::vector<Answer> answers;    // for different frames, the latest last
    std::vector<MatchPlace> found;  // places where it was found lately, the latest last
    struct Scoring;                 // what scoring at one place needs, made when first needed
    std::shared_ptr<const Scoring> scoring;
  };

  // Compares `screen` with the kept frame tile by tile and takes over the tiles that differ.
  void note_frame(const ScreenView& screen);
  bool scores_at(const ScreenView& screen, Picture& picture, const MatchPlace& place,
                 double confidence);
  Answer search(const ScreenView& screen, Picture& picture, double confidence);

  mutable std::mutex mutex_;
  ScreenPixels frame_;              // the frame of the previous call
  std::uint64_t frame_number_ = 0;  // its number from the backend, 0 if none
  int tiles_x_ = 0;
  int tiles_y_ = 0;
  bool unchanged_ = false;
  std::vector<Picture> pictures_;  // most recently used last
};

}  // namespace quarnel
