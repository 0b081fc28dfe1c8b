#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/image_match.h"
#include "platform/screen_pixels.h"

namespace quarnel {

// The last answers of the screen search, each kept with the frame and the picture it was
// worked out for, so that a probe that finds the screen as it was and its picture as it was
// gets the same answer without a search. Nothing is taken on trust: a frame is the same only
// when every byte of it is, a picture only when every pixel of it is, however often its file
// was read again. A waiting paste looks at an unchanged screen most of the time; each look
// then costs a comparison instead of a search on every core.
class ScreenSearchMemory {
 public:
  // `pixels` prepared for the search: the preparation kept for an equal picture, else a new
  // one (kept from now on). InputError as PreparedReference has it.
  std::shared_ptr<const PreparedReference> prepared(ScreenPixels pixels);

  // find_reference(screen, *reference, confidence).found. Without a search when `screen`
  // equals the frame of the previous call and that frame was searched for an equal picture
  // at this confidence. Failures are find_reference's and leave no answer behind.
  bool found(const ScreenView& screen, const std::shared_ptr<const PreparedReference>& reference,
             double confidence);

  // Whether the previous call's frame equalled the one before it.
  bool last_frame_unchanged() const;

 private:
  struct Answer {
    std::shared_ptr<const PreparedReference> reference;
    double confidence = 0;
    std::uint64_t frame = 0;  // the frame's number, 0 for none yet
    bool found = false;
  };

  // Compares `screen` with the kept frame, takes a copy when it differs and numbers it anew.
  void note_frame(const ScreenView& screen);

  mutable std::mutex mutex_;
  ScreenPixels frame_;  // the frame of the previous call
  std::uint64_t frame_number_ = 0;
  bool unchanged_ = false;
  std::vector<Answer> answers_;  // most recently used last
};

}  // namespace quarnel
