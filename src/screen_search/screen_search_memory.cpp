#include "screen_search/screen_search_memory.h"

#include <algorithm>
#include <cstring>

namespace quarnel {

namespace {

// The probes use three pictures; an engineer trying some more keeps a few more in play.
constexpr std::size_t KEPT_PICTURES = 8;
// Side of the squares in which frames are compared: a text field's height, about, so that a
// change in one field is not taken for one of a large part of the screen.
constexpr int TILE = 32;
// Areas to search covering more than this share of the screen: the whole screen is searched.
// A part of the screen is searched without the whole screen's shortcuts (the likeliest place
// looked at first), and on the LOT screen the places of a LOT picture whose window meets a
// change in the LOT field are some tenth of the screen: searched alone they cost more than the
// whole screen (measured: 13-15 ms against 2 ms for the ready input found). A small picture's
// (an icon's) are a small part, where the search of the whole screen gains little.
constexpr double MAX_PARTIAL_SHARE = 0.05;
// More separate changes than this are searched as the box around them all.
constexpr std::size_t MAX_AREAS = 16;

bool same_pixels(const ScreenPixels& a, const ScreenPixels& b) {
  return a.width == b.width && a.height == b.height && a.bgra == b.bgra;
}

struct Box {
  int x0, y0, x1, y1;  // pixels, x1 and y1 past the end
  long long area() const { return static_cast<long long>(x1 - x0) * (y1 - y0); }
};

// The changed tiles as rectangles of pixels: runs along the rows, a run joined with the one
// of the row above when they cover the same columns.
std::vector<Box> changed_boxes(const std::vector<bool>& changed, int tiles_x, int tiles_y,
                               int width, int height) {
  std::vector<Box> boxes;
  std::vector<std::size_t> open;  // boxes that end in the row above
  for (int ty = 0; ty < tiles_y; ++ty) {
    std::vector<std::size_t> still_open;
    for (int tx = 0; tx < tiles_x;) {
      if (!changed[static_cast<std::size_t>(ty) * tiles_x + tx]) {
        ++tx;
        continue;
      }
      int end = tx;
      while (end < tiles_x && changed[static_cast<std::size_t>(ty) * tiles_x + end]) ++end;
      const Box run{tx * TILE, ty * TILE, std::min(width, end * TILE),
                    std::min(height, (ty + 1) * TILE)};
      const auto above = std::find_if(open.begin(), open.end(), [&](std::size_t i) {
        return boxes[i].x0 == run.x0 && boxes[i].x1 == run.x1;
      });
      if (above != open.end()) {
        boxes[*above].y1 = run.y1;
        still_open.push_back(*above);
      } else {
        boxes.push_back(run);
        still_open.push_back(boxes.size() - 1);
      }
      tx = end;
    }
    open = std::move(still_open);
  }
  return boxes;
}

// The part of the screen that holds every place whose w x h window meets `change`.
Box places_meeting(const Box& change, int w, int h, int width, int height) {
  return {std::max(0, change.x0 - w + 1), std::max(0, change.y0 - h + 1),
          std::min(width, change.x1 + w - 1), std::min(height, change.y1 + h - 1)};
}

ScreenPixels copy_of(const ScreenView& screen, const Box& box) {
  ScreenPixels out{box.x1 - box.x0, box.y1 - box.y0, {}};
  out.bgra.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  const std::size_t row = static_cast<std::size_t>(out.width) * 4;
  for (int y = 0; y < out.height; ++y) {
    std::memcpy(out.bgra.data() + y * row,
                screen.bgra + (static_cast<std::size_t>(box.y0 + y) * screen.width + box.x0) * 4,
                row);
  }
  return out;
}

}  // namespace

std::shared_ptr<const PreparedReference> ScreenSearchMemory::prepared(ScreenPixels pixels) {
  {
    std::lock_guard lock(mutex_);
    for (auto it = answers_.begin(); it != answers_.end(); ++it) {
      if (!same_pixels(it->reference->pixels(), pixels)) continue;
      std::shared_ptr<const PreparedReference> kept = it->reference;
      std::rotate(it, it + 1, answers_.end());
      return kept;
    }
  }
  // Prepared outside the lock: it takes a while for a large picture.
  auto made = std::make_shared<const PreparedReference>(std::move(pixels));
  std::lock_guard lock(mutex_);
  for (const Answer& a : answers_) {
    if (same_pixels(a.reference->pixels(), made->pixels())) return a.reference;
  }
  if (answers_.size() >= KEPT_PICTURES) answers_.erase(answers_.begin());
  answers_.push_back({made, 0, false, false, {}, {}});
  return made;
}

void ScreenSearchMemory::note_frame(const ScreenView& screen) {
  const std::size_t bytes = static_cast<std::size_t>(std::max(screen.width, 0)) *
                            static_cast<std::size_t>(std::max(screen.height, 0)) * 4;
  if (screen.bgra == nullptr || frame_.width != screen.width || frame_.height != screen.height ||
      frame_.bgra.size() != bytes) {
    // Another size (or the first frame): nothing is known of it.
    frame_.width = screen.width;
    frame_.height = screen.height;
    if (screen.bgra == nullptr) {
      frame_.bgra.clear();
    } else {
      frame_.bgra.assign(screen.bgra, screen.bgra + bytes);
    }
    tiles_x_ = (std::max(screen.width, 0) + TILE - 1) / TILE;
    tiles_y_ = (std::max(screen.height, 0) + TILE - 1) / TILE;
    for (Answer& a : answers_) a.known = false;
    unchanged_ = false;
    return;
  }
  std::vector<bool> changed(static_cast<std::size_t>(tiles_x_) * tiles_y_, false);
  bool any = false;
  const std::size_t row_bytes = static_cast<std::size_t>(screen.width) * 4;
  for (int y = 0; y < screen.height; ++y) {
    const std::uint8_t* now = screen.bgra + y * row_bytes;
    std::uint8_t* kept = frame_.bgra.data() + y * row_bytes;
    // Most rows are as they were: one comparison of the whole row first.
    if (std::memcmp(now, kept, row_bytes) == 0) continue;
    for (int tx = 0; tx < tiles_x_; ++tx) {
      const std::size_t from = static_cast<std::size_t>(tx) * TILE * 4;
      const std::size_t length = std::min(row_bytes - from, static_cast<std::size_t>(TILE) * 4);
      if (std::memcmp(now + from, kept + from, length) == 0) continue;
      std::memcpy(kept + from, now + from, length);
      changed[static_cast<std::size_t>(y / TILE) * tiles_x_ + tx] = true;
      any = true;
    }
  }
  unchanged_ = !any;
  if (!any) return;
  for (Answer& a : answers_) {
    if (!a.known) continue;
    for (std::size_t i = 0; i < changed.size(); ++i) {
      if (changed[i]) a.changed[i] = true;
    }
  }
}

bool ScreenSearchMemory::search(const ScreenView& screen, Answer& answer) {
  const PreparedReference& reference = *answer.reference;
  const int w = reference.pixels().width;
  const int h = reference.pixels().height;
  const auto whole = [&] {
    const SearchResult result = find_reference(screen, reference, answer.confidence);
    return std::pair(result.found, result.best);
  };
  std::pair<bool, MatchPlace> result;
  if (!answer.known) {
    result = whole();
  } else {
    const std::vector<Box> changes =
        changed_boxes(answer.changed, tiles_x_, tiles_y_, screen.width, screen.height);
    if (answer.found) {
      // The place found keeps its score while nothing in its window changed.
      const Box window{answer.place.x, answer.place.y, answer.place.x + w, answer.place.y + h};
      const bool touched = std::any_of(changes.begin(), changes.end(), [&](const Box& c) {
        return c.x0 < window.x1 && window.x0 < c.x1 && c.y0 < window.y1 && window.y0 < c.y1;
      });
      result = touched ? whole() : std::pair(true, answer.place);
    } else {
      std::vector<Box> areas;
      if (changes.size() > MAX_AREAS) {
        Box all = changes.front();
        for (const Box& c : changes) {
          all = {std::min(all.x0, c.x0), std::min(all.y0, c.y0), std::max(all.x1, c.x1),
                 std::max(all.y1, c.y1)};
        }
        areas.push_back(places_meeting(all, w, h, screen.width, screen.height));
      } else {
        for (const Box& c : changes) {
          areas.push_back(places_meeting(c, w, h, screen.width, screen.height));
        }
      }
      // The windows of neighbouring changes overlap: searched as one part, a place once.
      for (bool merging = true; merging;) {
        merging = false;
        for (std::size_t i = 0; i < areas.size() && !merging; ++i) {
          for (std::size_t j = i + 1; j < areas.size() && !merging; ++j) {
            Box& a = areas[i];
            const Box& b = areas[j];
            if (a.x0 >= b.x1 || b.x0 >= a.x1 || a.y0 >= b.y1 || b.y0 >= a.y1) continue;
            a = {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1),
                 std::max(a.y1, b.y1)};
            areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(j));
            merging = true;
          }
        }
      }
      long long covered = 0;
      for (const Box& a : areas) covered += a.area();
      if (static_cast<double>(covered) >
          MAX_PARTIAL_SHARE * static_cast<double>(screen.width) * screen.height) {
        result = whole();
      } else {
        result = {false, {}};
        for (const Box& area : areas) {
          const SearchResult part =
              find_reference(copy_of(screen, area), reference, answer.confidence);
          if (part.found) {
            result = {true, {part.best.score, part.best.x + area.x0, part.best.y + area.y0}};
            break;
          }
        }
      }
    }
  }
  answer.found = result.first;
  answer.place = result.second;
  answer.known = true;
  answer.changed.assign(static_cast<std::size_t>(tiles_x_) * tiles_y_, false);
  return answer.found;
}

bool ScreenSearchMemory::found(const ScreenView& screen,
                               const std::shared_ptr<const PreparedReference>& reference,
                               double confidence) {
  std::lock_guard lock(mutex_);
  note_frame(screen);
  // The answer for this picture and confidence, or the picture's place kept by prepared().
  auto it = std::find_if(answers_.begin(), answers_.end(), [&](const Answer& a) {
    return a.reference == reference && (a.confidence == confidence || !a.known);
  });
  if (it == answers_.end()) {
    if (answers_.size() >= KEPT_PICTURES) answers_.erase(answers_.begin());
    answers_.push_back({reference, confidence, false, false, {}, {}});
    it = answers_.end() - 1;
  }
  if (it->known && it->confidence == confidence &&
      std::none_of(it->changed.begin(), it->changed.end(), [](bool c) { return c; })) {
    return it->found;
  }
  // Whatever happens next, the old answer no longer stands for this frame.
  Answer attempt = *it;
  attempt.confidence = confidence;
  if (attempt.known && attempt.confidence != it->confidence) attempt.known = false;
  it->known = false;
  const bool found = search(screen, attempt);  // a failure leaves no answer
  *it = std::move(attempt);
  return found;
}

bool ScreenSearchMemory::last_frame_unchanged() const {
  std::lock_guard lock(mutex_);
  return unchanged_;
}

}  // namespace quarnel
