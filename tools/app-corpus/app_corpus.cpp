/*
 * Builds labelled pairs of a screen and a reference picture from a folder of PNG screens. Pieces
 * are cut at random places; a kept piece gives a case on its own screen, one on the next screen if
 * it fits there, and up to three changed copies that still resemble it. Files are sorted and the
 * generator is seeded, so the same folder, seed and stride pick the same pieces. Cases share their
 * pictures through pointers instead of copying the pixels.
 */
#include "app_corpus.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>

#include "platform/reference_picture.h"
#include "screen_search/image_match.h"

namespace quarnel {

namespace {

struct Size {
  int width;
  int height;
};

// Icons, buttons, fields, text, panels and strips, as an engineer cuts them.
const Size PIECE_SIZES[] = {{12, 12},  {16, 16},  {20, 14},   {24, 24},   {32, 32},
                            {48, 20},  {64, 24},  {80, 28},   {100, 30},  {64, 64},
                            {200, 24}, {260, 30}, {120, 80},  {160, 120}, {300, 200},
                            {40, 300}, {500, 40}, {400, 300}, {600, 400}};

// The rectangle must lie inside the screen; nothing here checks it. On a screen 100 wide, a cut at
// 10,2 starts at byte (2 * 100 + 10) * 4 = 840.
ScreenPixels crop(const ScreenPixels& screen, int x, int y, int width, int height) {
  ScreenPixels out{width, height, {}};
  out.bgra.resize(static_cast<std::size_t>(width) * height * 4);
  for (int row = 0; row < height; ++row) {
    const auto* from = &screen.bgra[(static_cast<std::size_t>(y + row) * screen.width + x) * 4];
    std::copy(from, from + static_cast<std::ptrdiff_t>(width) * 4,
              &out.bgra[static_cast<std::size_t>(row) * width * 4]);
  }
  return out;
}

std::uint8_t* pixel(ScreenPixels& p, int x, int y) {
  return &p.bgra[(static_cast<std::size_t>(y) * p.width + x) * 4];
}

// Compares each pixel's three colours with those of the first and ignores the fourth byte. A piece
// of a single colour is refused, as it could match in many places.
bool has_contrast(const ScreenPixels& piece) {
  for (std::size_t i = 4; i < piece.bgra.size(); i += 4) {
    if (!std::equal(&piece.bgra[i], &piece.bgra[i] + 3, piece.bgra.begin())) return true;
  }
  return false;
}

// Changes that turn a piece into a near miss, with a strength from 0 to 1.
ScreenPixels shifted(const ScreenPixels& piece, double strength) {
  // The lower half slides right, as a field's text that moved by a few pixels.
  ScreenPixels out = piece;
  // Strengths 0, 0.5 and 1 move the half by 1, 4 and 7 pixels, less where the piece is too narrow.
  const int dx = std::min(piece.width - 1, 1 + static_cast<int>(strength * 6));
  for (int y = piece.height / 2; y < piece.height; ++y) {
    // Goes from right to left because it works in place: each source pixel is read before it is
    // overwritten. The first dx columns keep their old pixels.
    for (int x = piece.width - 1; x >= dx; --x) {
      std::copy(pixel(out, x - dx, y), pixel(out, x - dx, y) + 4, pixel(out, x, y));
    }
  }
  return out;
}

ScreenPixels recoloured(const ScreenPixels& piece, double strength) {
  // A part takes other colours, as a field that turns from ready to busy.
  ScreenPixels out = piece;
  // At strength 0.5 a piece 100 wide changes its left 57 columns; even strength 0 changes about 15
  // percent.
  const int right = static_cast<int>(piece.width * (0.15 + 0.85 * strength));
  for (int y = 0; y < piece.height; ++y) {
    for (int x = 0; x < right; ++x) {
      std::uint8_t* p = pixel(out, x, y);
      // Copied first, since the writes below overwrite the values they swap. A red of 200 becomes
      // 155.
      const std::uint8_t b = p[0], g = p[1], r = p[2];
      p[0] = g;
      p[1] = b;
      p[2] = static_cast<std::uint8_t>(255 - r / 2);
    }
  }
  return out;
}

// Strength 0 averages 3 by 3 pixels and strength 1 averages 11 by 11.
ScreenPixels blurred(const ScreenPixels& piece, double strength) {
  // A box blur of growing radius.
  const int r = 1 + static_cast<int>(strength * 4);
  ScreenPixels out = piece;
  for (int y = 0; y < piece.height; ++y) {
    for (int x = 0; x < piece.width; ++x) {
      int sum[3] = {0, 0, 0};
      int n = 0;
      // The box is clipped at the edges, so n varies: with radius 1 a corner averages 4 pixels.
      // Reading from piece, not out, keeps blurred values out of later sums.
      for (int yy = std::max(0, y - r); yy <= std::min(piece.height - 1, y + r); ++yy) {
        for (int xx = std::max(0, x - r); xx <= std::min(piece.width - 1, x + r); ++xx) {
          const std::uint8_t* p =
              &piece.bgra[(static_cast<std::size_t>(yy) * piece.width + xx) * 4];
          for (int c = 0; c < 3; ++c) sum[c] += p[c];
          ++n;
        }
      }
      for (int c = 0; c < 3; ++c) pixel(out, x, y)[c] = static_cast<std::uint8_t>(sum[c] / n);
    }
  }
  return out;
}

}  // namespace

std::filesystem::path app_corpus_folder() {
  // An empty variable counts as unset.
  if (const char* set = std::getenv("QUARNEL_APP_CORPUS"); set != nullptr && *set != 0) return set;
  return QUARNEL_APP_CORPUS_DEFAULT;
}

// Keeps one piece in every stride, so 3 takes pieces 0, 3, 6 and so on; stride must not be 0. A
// folder that cannot be listed gives no cases instead of an exception.
std::vector<AppCorpusCase> app_corpus_cases(const std::filesystem::path& folder, unsigned seed,
                                            int stride) {
  std::vector<std::pair<std::string, SharedPixels>> screens;
  std::error_code error;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder / "screens", error)) {
    if (entry.path().extension() == ".png") files.push_back(entry.path());
  }
  // The directory gives its entries in no fixed order; unsorted, the same seed could cut other
  // pieces.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    screens.emplace_back(file.stem().string(), std::make_shared<const ScreenPixels>(
                                                   read_reference_picture(file.string())));
  }
  std::vector<AppCorpusCase> cases;
  if (screens.empty()) return cases;
  std::mt19937 gen(seed);
  int count = 0;
  for (std::size_t d = 0; d < screens.size(); ++d) {
    const auto& [name, screen] = screens[d];
    const auto& [other_name, other] = screens[(d + 1) % screens.size()];
    for (const Size s : PIECE_SIZES) {
      if (s.width > screen->width || s.height > screen->height) continue;
      std::optional<ScreenPixels> piece;
      int x = 0, y = 0;
      for (int tries = 0; tries < 50 && !piece; ++tries) {
        // The + 1 makes the last position reachable and avoids a division by zero when the piece
        // is as wide as the screen. A piece 600 wide on a screen of 1920 starts at 0 to 1320.
        x = static_cast<int>(gen() % static_cast<unsigned>(screen->width - s.width + 1));
        y = static_cast<int>(gen() % static_cast<unsigned>(screen->height - s.height + 1));
        ScreenPixels cut = crop(*screen, x, y, s.width, s.height);
        if (has_contrast(cut)) piece = std::move(cut);
      }
      // count rises just for pieces that were found. The random draws are already done here, so a
      // larger stride thins out the pieces without moving the others.
      if (!piece || count++ % stride != 0) continue;
      const std::string where = name + " " + std::to_string(x) + "," + std::to_string(y) + " " +
                                std::to_string(s.width) + "x" + std::to_string(s.height);
      const auto reference = std::make_shared<const ScreenPixels>(*piece);
      cases.push_back({"present " + where, "present", screen, reference});
      if (other->width >= s.width && other->height >= s.height) {
        cases.push_back({"absent " + where + " on " + other_name, "absent", other, reference});
      }
      using Change = ScreenPixels (*)(const ScreenPixels&, double);
      const std::pair<const char*, Change> changes[] = {
          {"shifted", shifted}, {"recoloured", recoloured}, {"blurred", blurred}};
      for (const auto& [change_name, change] : changes) {
        // The weakest change that brings the piece below 0.90 against itself, if it stays
        // above 0.70: a near miss close to the confidence.
        for (double strength : {0.0, 0.25, 0.5, 0.75, 1.0}) {
          auto changed = std::make_shared<const ScreenPixels>(change(*piece, strength));
          const double there = best_match(*reference, *changed).score;
          if (there > 0.90) continue;
          if (there >= 0.70) {
            // The changed copy is the reference here, while the screen still shows the original.
            cases.push_back(
                {std::string(change_name) + " " + where, change_name, screen, std::move(changed)});
          }
          // Stops at the first strength that reaches 0.90 or less, even when it falls too far:
          // scores of 0.96 and then 0.65 give no case for this change.
          break;
        }
      }
    }
  }
  return cases;
}

}  // namespace quarnel
