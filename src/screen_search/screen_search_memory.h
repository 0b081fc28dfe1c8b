#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "screen_search/image_match.h"
#include "screen_search/screen_pixels.h"

namespace quarnel {

// The last answers of the screen search, each kept with the picture it was worked out for and
// with which parts of the screen have changed since, so that a probe gets the answer a fresh
// search of the whole screen would give while searching only what it must:
// - nothing changed since (every byte of the frame the same): the same answer, no search;
// - found before, at a place whose window nothing changed in: still found there;
// - not found before: no place whose window is unchanged can match now either, so only the
//   places whose window meets a change are searched.
// A picture is the same only when every pixel of it is, however often its file was read
// again; a frame of another size is searched in full. A waiting paste looks at a still or
// almost still screen most of the time: each look then costs a comparison instead of a
// search of the whole screen on every core.
class ScreenSearchMemory {
 public:
  // `pixels` prepared for the search: the preparation kept for an equal picture, else a new
  // one (kept from now on). SearchError as PreparedReference has it.
  std::shared_ptr<const PreparedReference> prepared(ScreenPixels pixels);

  // find_reference(screen, *reference, confidence).found, searching only what the changes
  // since the last answer for this picture and confidence require. Failures are
  // find_reference's and leave no answer behind.
  bool found(const ScreenView& screen, const std::shared_ptr<const PreparedReference>& reference,
             double confidence);

  // Whether the previous call's frame equalled the one before it.
  bool last_frame_unchanged() const;

 private:
  struct Answer {
    std::shared_ptr<const PreparedReference> reference;
    double confidence = 0;
    bool known = false;  // an answer for the frame kept, give or take `changed`
    bool found = false;
    MatchPlace place;           // where it was found
    std::vector<bool> changed;  // tiles changed since the answer's frame
  };

  // Compares `screen` with the kept frame tile by tile and takes over the tiles that differ.
  void note_frame(const ScreenView& screen);
  bool search(const ScreenView& screen, Answer& answer);

  mutable std::mutex mutex_;
  ScreenPixels frame_;  // the frame of the previous call
  int tiles_x_ = 0;
  int tiles_y_ = 0;
  bool unchanged_ = false;
  std::vector<Answer> answers_;  // most recently used last
};

}  // namespace quarnel
