/*
 * Remembers prepared reference pictures and the answers of earlier searches, so that a repeated
 * search on an unchanged screen costs a comparison instead of a new search. prepared() returns one
 * shared object per kept picture, and found() recognises it by pointer. Answers carry the number
 * of the frame they were found on. One mutex guards all of this, but is released during the slow
 * preparation and search.
 */
#include "platform/screen_search_memory.h"

#include <algorithm>
#include <cstring>

namespace quarnel {

namespace {

// The probes use three pictures; an engineer trying some more keeps a few more in play.
constexpr std::size_t KEPT_PICTURES = 8;

bool same_pixels(const ScreenPixels& a, const ScreenPixels& b) {
  return a.width == b.width && a.height == b.height && a.bgra == b.bgra;
}

}  // namespace

std::shared_ptr<const PreparedReference> ScreenSearchMemory::prepared(ScreenPixels pixels) {
  {
    std::lock_guard lock(mutex_);
    for (auto it = answers_.begin(); it != answers_.end(); ++it) {
      if (!same_pixels(it->reference->pixels(), pixels)) continue;
      std::shared_ptr<const PreparedReference> kept = it->reference;
      // Moves the hit to the back: A B C becomes B C A. The pointer was copied first because the
      // iterator now refers to another entry.
      std::rotate(it, it + 1, answers_.end());
      return kept;
    }
  }
  // Prepared outside the lock: it takes a while for a large picture.
  auto made = std::make_shared<const PreparedReference>(std::move(pixels));
  // Another thread may have added the same picture meanwhile; returning its object keeps the
  // pointer comparison in found() working.
  std::lock_guard lock(mutex_);
  for (const Answer& a : answers_) {
    if (same_pixels(a.reference->pixels(), made->pixels())) return a.reference;
  }
  if (answers_.size() >= KEPT_PICTURES) answers_.erase(answers_.begin());
  // Frame 0 marks a place without an answer, as note_frame() leaves the number above 0.
  answers_.push_back({made, 0, 0, false});
  return made;
}

// The caller must hold mutex_. The number rises only when the content differs, which is what
// outdates stored answers.
void ScreenSearchMemory::note_frame(const ScreenView& screen) {
  const std::size_t bytes = static_cast<std::size_t>(std::max(screen.width, 0)) *
                            static_cast<std::size_t>(std::max(screen.height, 0)) * 4;
  unchanged_ = frame_number_ != 0 && screen.bgra != nullptr && frame_.width == screen.width &&
               frame_.height == screen.height && frame_.bgra.size() == bytes &&
               std::memcmp(frame_.bgra.data(), screen.bgra, bytes) == 0;
  if (unchanged_) return;
  frame_.width = screen.width;
  frame_.height = screen.height;
  if (screen.bgra == nullptr) {
    frame_.bgra.clear();
  } else {
    frame_.bgra.assign(screen.bgra, screen.bgra + bytes);
  }
  ++frame_number_;
}

bool ScreenSearchMemory::found(const ScreenView& screen,
                               const std::shared_ptr<const PreparedReference>& reference,
                               double confidence) {
  std::uint64_t frame = 0;
  {
    std::lock_guard lock(mutex_);
    note_frame(screen);
    frame = frame_number_;
    for (const Answer& a : answers_) {
      if (a.reference == reference && a.frame == frame && a.confidence == confidence) {
        return a.found;
      }
    }
  }
  // Searched unlocked, so another thread may advance the frame number; the answer is stored under
  // the number copied earlier.
  const bool found = find_reference(screen, *reference, confidence).found;
  std::lock_guard lock(mutex_);
  // The answer for this picture and confidence, or the picture's place kept by prepared().
  auto it = std::find_if(answers_.begin(), answers_.end(), [&](const Answer& a) {
    // A second confidence for the same picture gets an entry of its own, unless an unused place is
    // left.
    return a.reference == reference && (a.confidence == confidence || a.frame == 0);
  });
  if (it == answers_.end()) {
    if (answers_.size() >= KEPT_PICTURES) answers_.erase(answers_.begin());
    answers_.push_back({reference, 0, 0, false});
    it = answers_.end() - 1;
  }
  *it = {reference, confidence, frame, found};
  return found;
}

bool ScreenSearchMemory::last_frame_unchanged() const {
  std::lock_guard lock(mutex_);
  return unchanged_;
}

}  // namespace quarnel
