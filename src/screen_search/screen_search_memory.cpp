#include "screen_search/screen_search_memory.h"

#include <algorithm>
#include <cstring>
#include <opencv2/imgproc.hpp>

#include "screen_search/block_sums.h"
#include "screen_search/image_match_parts.h"

namespace quarnel {

namespace {

// The probes use three pictures; an engineer trying some more keeps a few more in play.
constexpr std::size_t KEPT_PICTURES = 8;
// Answers kept for each picture and confidence: the LOT screen ready, busy, with a prompt or
// an alert, each for the last time it was shown.
constexpr std::size_t KEPT_ANSWERS = 4;
// Side of the squares in which frames are compared: about a character of text, so that a
// changed digit in a field is not taken for a change of much more (each place whose window meets
// a changed square is searched again).
constexpr int TILE = 16;
// Areas to search covering more than this share of the screen: the whole screen is searched.
// A part of the screen is searched without the whole screen's shortcuts (the likeliest place
// looked at first), and on the LOT screen the places of a LOT picture whose window meets a
// change in the LOT field are some tenth of the screen: searched alone they cost more than the
// whole screen (measured: 13-15 ms against 2 ms for the ready input found). A small picture's
// (an icon's) are a small part, where the search of the whole screen gains little.
constexpr double MAX_PARTIAL_SHARE = 0.05;
// More separate changes than this are searched as the box around them all.
constexpr std::size_t MAX_AREAS = 16;
// An answer whose frame differs from the screen in more than this share of the tiles is
// dropped: no part of the screen would be searched on its strength, and what it keeps of its
// frame would grow towards a copy of the whole screen.
constexpr double MAX_KEPT_CHANGE = 0.1;

void copy_tile(const std::uint8_t* from, std::size_t from_row, std::uint8_t* to, std::size_t to_row,
               std::size_t bytes, int rows) {
  for (int y = 0; y < rows; ++y) std::memcpy(to + y * to_row, from + y * from_row, bytes);
}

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

struct ScreenSearchMemory::Picture::Scoring {
  std::optional<std::uint32_t> flat;  // the one colour of a flat picture
  match_parts::CenteredPicture centred;
};

std::shared_ptr<const PreparedReference> ScreenSearchMemory::prepared(ScreenPixels pixels) {
  {
    std::lock_guard lock(mutex_);
    for (auto it = pictures_.begin(); it != pictures_.end(); ++it) {
      if (!same_pixels(it->reference->pixels(), pixels)) continue;
      std::shared_ptr<const PreparedReference> kept = it->reference;
      std::rotate(it, it + 1, pictures_.end());
      return kept;
    }
  }
  // Prepared outside the lock: it takes a while for a large picture.
  auto made = std::make_shared<const PreparedReference>(std::move(pixels));
  std::lock_guard lock(mutex_);
  for (const Picture& p : pictures_) {
    if (same_pixels(p.reference->pixels(), made->pixels())) return p.reference;
  }
  if (pictures_.size() >= KEPT_PICTURES) pictures_.erase(pictures_.begin());
  pictures_.push_back({made, {}, {}, {}});
  return made;
}

void ScreenSearchMemory::note_frame(const ScreenView& screen) {
  const std::size_t bytes = static_cast<std::size_t>(std::max(screen.width, 0)) *
                            static_cast<std::size_t>(std::max(screen.height, 0)) * 4;
  const bool same_size = screen.bgra != nullptr && frame_.width == screen.width &&
                         frame_.height == screen.height && frame_.bgra.size() == bytes;
  // The backend's word that this is the frame looked at last, or where it can differ from it.
  const bool told = same_size && frame_number_ != 0 && screen.frame != 0;
  if (told && screen.frame == frame_number_) {
    unchanged_ = true;
    return;
  }
  const std::vector<ScreenRect>* told_changes =
      told && screen.previous_frame == frame_number_ ? screen.changed : nullptr;
  frame_number_ = screen.frame;
  if (!same_size) {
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
    for (Picture& p : pictures_) {
      p.answers.clear();
      p.found.clear();
    }
    unchanged_ = false;
    return;
  }
  const std::size_t tiles = static_cast<std::size_t>(tiles_x_) * tiles_y_;
  std::vector<bool> differs(tiles, false);
  std::vector<std::size_t> differing;
  // The tiles to compare: where the backend says the frame may differ, else all of them.
  std::vector<bool> compared;
  std::vector<bool> rows_compared;
  if (told_changes != nullptr) {
    compared.assign(tiles, false);
    rows_compared.assign(static_cast<std::size_t>(tiles_y_), false);
    for (const ScreenRect& r : *told_changes) {
      const int x0 = std::clamp(r.x0, 0, screen.width);
      const int x1 = std::clamp(r.x1, 0, screen.width);
      const int y0 = std::clamp(r.y0, 0, screen.height);
      const int y1 = std::clamp(r.y1, 0, screen.height);
      if (x0 >= x1 || y0 >= y1) continue;
      for (int ty = y0 / TILE; ty <= (y1 - 1) / TILE; ++ty) {
        rows_compared[static_cast<std::size_t>(ty)] = true;
        for (int tx = x0 / TILE; tx <= (x1 - 1) / TILE; ++tx) {
          compared[static_cast<std::size_t>(ty) * tiles_x_ + tx] = true;
        }
      }
    }
  }
  const std::size_t row_bytes = static_cast<std::size_t>(screen.width) * 4;
  for (int y = 0; y < screen.height; ++y) {
    if (told_changes != nullptr && !rows_compared[static_cast<std::size_t>(y / TILE)]) continue;
    const std::uint8_t* now = screen.bgra + y * row_bytes;
    const std::uint8_t* kept = frame_.bgra.data() + y * row_bytes;
    // Most rows are as they were: one comparison of the whole row first.
    if (told_changes == nullptr && std::memcmp(now, kept, row_bytes) == 0) continue;
    for (int tx = 0; tx < tiles_x_; ++tx) {
      const std::size_t t = static_cast<std::size_t>(y / TILE) * tiles_x_ + tx;
      if (differs[t] || (told_changes != nullptr && !compared[t])) continue;
      const std::size_t from = static_cast<std::size_t>(tx) * TILE * 4;
      const std::size_t length = std::min(row_bytes - from, static_cast<std::size_t>(TILE) * 4);
      if (std::memcmp(now + from, kept + from, length) == 0) continue;
      differs[t] = true;
      differing.push_back(t);
    }
  }
  unchanged_ = differing.empty();
  if (unchanged_) return;
  const auto kept_change = static_cast<std::size_t>(MAX_KEPT_CHANGE * static_cast<double>(tiles));
  for (Picture& p : pictures_) {
    std::erase_if(p.answers, [&](const Answer& a) {
      return a.changed_count + differing.size() > kept_change;
    });
  }
  for (const std::size_t t : differing) {
    const int x0 = static_cast<int>(t % tiles_x_) * TILE;
    const int y0 = static_cast<int>(t / tiles_x_) * TILE;
    const std::size_t tile_bytes = static_cast<std::size_t>(std::min(TILE, screen.width - x0)) * 4;
    const int tile_rows = std::min(TILE, screen.height - y0);
    const std::size_t offset = static_cast<std::size_t>(y0) * row_bytes + x0 * 4;
    std::uint8_t* kept = frame_.bgra.data() + offset;
    // What the tile showed in an answer's frame, kept the first time it differs from it.
    for (Picture& p : pictures_) {
      for (Answer& a : p.answers) {
        if (a.changed[t]) continue;
        std::vector<std::uint8_t>& original = a.original[t];
        original.resize(tile_bytes * tile_rows);
        copy_tile(kept, row_bytes, original.data(), tile_bytes, tile_bytes, tile_rows);
        a.changed[t] = true;
        ++a.changed_count;
      }
    }
    copy_tile(screen.bgra + offset, row_bytes, kept, row_bytes, tile_bytes, tile_rows);
    // ... and given up when the tile shows that again.
    for (Picture& p : pictures_) {
      for (Answer& a : p.answers) {
        const auto original = a.original.find(t);
        bool same = true;
        for (int y = 0; y < tile_rows && same; ++y) {
          same = std::memcmp(kept + y * row_bytes, original->second.data() + y * tile_bytes,
                             tile_bytes) == 0;
        }
        if (!same) continue;
        a.original.erase(original);
        a.changed[t] = false;
        --a.changed_count;
      }
    }
  }
}

bool ScreenSearchMemory::scores_at(const ScreenView& screen, Picture& picture,
                                   const MatchPlace& place, double confidence) {
  const ScreenPixels& pixels = picture.reference->pixels();
  if (place.x < 0 || place.y < 0 || place.x + pixels.width > screen.width ||
      place.y + pixels.height > screen.height) {
    return false;
  }
  if (!picture.scoring) {
    auto scoring = std::make_shared<Picture::Scoring>();
    const cv::Mat bgra = match_parts::bgra_view(pixels);
    scoring->flat = match_parts::flat_colour(bgra);
    if (!scoring->flat) {
      cv::Mat bgr;
      cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
      scoring->centred = match_parts::centered_with_gap(bgr);
    }
    picture.scoring = std::move(scoring);
  }
  const cv::Mat screen_bgra = match_parts::bgra_view(screen);
  double score = 0;
  if (picture.scoring->flat) {
    // A flat picture scores 1 on a window of exactly its colour and 0 on any other.
    score = 1;
    for (int y = 0; y < pixels.height && score == 1; ++y) {
      for (int x = 0; x < pixels.width; ++x) {
        if (match_parts::colour_at(screen_bgra, place.x + x, place.y + y) !=
            *picture.scoring->flat) {
          score = 0;
          break;
        }
      }
    }
  } else {
    // The score the search itself settles a match with.
    score = match_parts::full_score_at(screen_bgra, picture.scoring->centred, {place.x, place.y});
  }
  return score >= confidence;
}

ScreenSearchMemory::Answer ScreenSearchMemory::search(const ScreenView& screen, Picture& picture,
                                                      double confidence) {
  const PreparedReference& reference = *picture.reference;
  const int w = reference.pixels().width;
  const int h = reference.pixels().height;
  Answer answer;
  answer.confidence = confidence;
  answer.changed.assign(static_cast<std::size_t>(tiles_x_) * tiles_y_, false);
  const auto settle = [&](bool found, MatchPlace place) {
    answer.found = found;
    answer.place = place;
    return std::move(answer);
  };
  // The answer not found whose frame is the likest the screen: only the places whose window
  // meets a difference from it can match now.
  std::vector<Box> best_areas;
  long long best_covered = -1;
  for (const Answer& known : picture.answers) {
    if (known.confidence != confidence || known.found) continue;
    const std::vector<Box> changes =
        changed_boxes(known.changed, tiles_x_, tiles_y_, screen.width, screen.height);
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
    // Counted in places: the work of a search goes with them, not with the pixels around.
    long long covered = 0;
    for (const Box& a : areas) {
      covered += static_cast<long long>(a.x1 - a.x0 - w + 1) * (a.y1 - a.y0 - h + 1);
    }
    if (best_covered < 0 || covered < best_covered) {
      best_covered = covered;
      best_areas = std::move(areas);
    }
  }
  if (best_covered < 0 ||
      static_cast<double>(best_covered) >
          MAX_PARTIAL_SHARE * static_cast<double>(screen.width - w + 1) * (screen.height - h + 1)) {
    const SearchResult result = find_reference(screen, reference, confidence);
    return settle(result.found, result.best);
  }
  for (const Box& area : best_areas) {
    // On the calling thread alone: a part of the screen is searched in a few milliseconds,
    // and the library's threads, woken for its pieces, would spin for work meanwhile (a
    // region already running in parallel runs its inner loops on its own thread).
    SearchResult part;
    cv::parallel_for_(cv::Range(0, 1), [&](const cv::Range&) {
      part = find_reference(copy_of(screen, area), reference, confidence);
    });
    if (part.found) {
      return settle(true, {part.best.score, part.best.x + area.x0, part.best.y + area.y0});
    }
  }
  return settle(false, {});
}

bool ScreenSearchMemory::found(const ScreenView& screen,
                               const std::shared_ptr<const PreparedReference>& reference,
                               double confidence) {
  std::lock_guard lock(mutex_);
  note_frame(screen);
  auto it = std::find_if(pictures_.begin(), pictures_.end(),
                         [&](const Picture& p) { return p.reference == reference; });
  if (it == pictures_.end()) {
    if (pictures_.size() >= KEPT_PICTURES) pictures_.erase(pictures_.begin());
    pictures_.push_back({reference, {}, {}, {}});
    it = pictures_.end() - 1;
  } else {
    std::rotate(it, it + 1, pictures_.end());
    it = pictures_.end() - 1;
  }
  Picture& picture = *it;
  const int w = reference->pixels().width;
  const int h = reference->pixels().height;
  for (const Answer& a : picture.answers) {
    if (a.confidence != confidence) continue;
    if (a.changed_count == 0) return a.found;
    if (!a.found) continue;
    // The place found keeps its score while nothing in its window changed.
    const int tx1 = std::min(tiles_x_ - 1, (a.place.x + w - 1) / TILE);
    const int ty1 = std::min(tiles_y_ - 1, (a.place.y + h - 1) / TILE);
    bool touched = false;
    for (int ty = a.place.y / TILE; ty <= ty1 && !touched; ++ty) {
      for (int tx = a.place.x / TILE; tx <= tx1 && !touched; ++tx) {
        touched = a.changed[static_cast<std::size_t>(ty) * tiles_x_ + tx];
      }
    }
    if (!touched) return true;
  }
  const auto keep = [&](Answer answer) {
    if (answer.found) {
      std::erase_if(picture.found, [&](const MatchPlace& p) {
        return p.x == answer.place.x && p.y == answer.place.y;
      });
      picture.found.push_back(answer.place);
      if (picture.found.size() > KEPT_ANSWERS) picture.found.erase(picture.found.begin());
    }
    picture.answers.push_back(std::move(answer));
    if (picture.answers.size() > KEPT_ANSWERS) picture.answers.erase(picture.answers.begin());
    return picture.answers.back().found;
  };
  // Where it was found lately, it is likely to be again (the LOT input ready after busy).
  for (auto place = picture.found.rbegin(); place != picture.found.rend(); ++place) {
    if (!scores_at(screen, picture, *place, confidence)) continue;
    Answer answer;
    answer.confidence = confidence;
    answer.found = true;
    answer.place = *place;
    answer.changed.assign(static_cast<std::size_t>(tiles_x_) * tiles_y_, false);
    return keep(std::move(answer));
  }
  return keep(search(screen, picture, confidence));  // a failure keeps no answer
}

bool ScreenSearchMemory::last_frame_unchanged() const {
  std::lock_guard lock(mutex_);
  return unchanged_;
}

}  // namespace quarnel
