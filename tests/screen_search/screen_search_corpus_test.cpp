// The fast screen search against the plain full-resolution one on pictures of real desktops:
// the simulator and this tool's own windows rendered as they are on screen, also over a noisy
// background. Pieces cut out of them are looked for as they are (present), on desktops that
// do not show them (absent) and changed just enough (shifted, recoloured, blurred, or the
// screen's copy changed instead) that the plain search scores them between 0.70 and 0.90.
// Every decision of the fast search must be the plain search's. So must every answer of the
// search's memory over sequences of frames, as a waiting paste sees them: the LOT window
// turning busy and ready, a prompt or an alert opening, the whole screen changing, the screen's
// size changing and a picture replaced between two probes. The desktops of real applications
// that scripts/capture-corpus.sh captures (./dev test and ./dev bench do) are held to the same,
// when they are there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <utility>

#include "app/main_window.h"
#include "app_corpus.h"
#include "look/look.h"
#include "lot_window.h"
#include "macros/panel_fields.h"
#include "macros/running_popup.h"
#include "noise_image.h"
#include "platform/app_folder.h"
#include "platform/reference_picture.h"
#include "screen_search/image_match.h"
#include "screen_search/screen_search_memory.h"
#include "settings/settings_store.h"
#include "sim_values.h"
#include "sim_window.h"

namespace quarnel {
namespace {

constexpr double CONFIDENCE = 0.8;

ScreenPixels pixels_of(const QImage& source) {
  const QImage image = source.convertToFormat(QImage::Format_RGB32);
  ScreenPixels out{image.width(), image.height(), {}};
  out.bgra.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  for (int y = 0; y < out.height; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < out.width; ++x) {
      std::uint8_t* px = &out.bgra[(static_cast<std::size_t>(y) * out.width + x) * 4];
      px[0] = static_cast<std::uint8_t>(qBlue(line[x]));
      px[1] = static_cast<std::uint8_t>(qGreen(line[x]));
      px[2] = static_cast<std::uint8_t>(qRed(line[x]));
      px[3] = 0;
    }
  }
  return out;
}

QImage grab(QWidget& widget) {
  widget.show();
  QApplication::processEvents();
  return widget.grab().toImage();
}

bool pump_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The simulator's LOT screen in a state reached by typing `lot` into its input (none: ready),
// and the three pictures it draws of itself, written where the tool would read them.
struct LotState {
  std::string name;
  std::string lot;
  sim::LotProtocol::Box box;
  sim::LotProtocol::Field field;
};

QImage lot_screen(const LotState& state, const std::filesystem::path& pictures) {
  sim::LotOptions options;
  // Busy for good unless a rule says otherwise; the prompt and the alert come at once.
  options.scenario.busy_ms = 600000;
  for (sim::LotRule& rule : options.scenario.rules) rule.busy_ms = 0;
  sim::SimRecord record{QString()};
  sim::LotWindow window(std::move(options), record);
  grab(window);
  if (!pictures.empty()) {
    EXPECT_EQ(window.write_pictures(QString::fromStdString(pictures.string())), QString());
  }
  window.protocol().click_product(0);
  if (!state.lot.empty()) {
    window.protocol().click_field();
    window.protocol().field_type(state.lot);
  }
  EXPECT_TRUE(pump_until([&] {
    return window.protocol().box() == state.box && window.protocol().field() == state.field;
  })) << state.name;
  return grab(window);
}

struct Desktop {
  std::string name;
  QImage image;
  std::vector<QRect> windows;  // where pieces with something on them can be cut
};

// The tool's windows and the simulator rendered once, then laid out on several desktops.
const char* const DESKTOP_NAMES[] = {"simulator", "tool",     "tool_settings", "noise",
                                     "lot_ready", "lot_busy", "lot_first_in",  "lot_alert"};

class CorpusTest : public ::testing::TestWithParam<std::size_t> {
 protected:
  static void SetUpTestSuite() {
    folder_ =
        std::filesystem::temp_directory_path() / ("quarnel-corpus-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    set_application_folder(folder_);
    load_all_settings();
    entry_repeat_count_var.set("35");
    selected_value.set("이전 측정값1");
    mode_var.set("2중 압출");

    sim::SimRecord record{QString()};
    sim::SimWindow simulator(sim::PanelOptions{sim::builtin_values(14), 0}, record);
    const QImage sim_image = grab(simulator);

    MainWindowActions actions;
    actions.get_value_files = [] { return std::vector<std::string>{"A-100", "B-200", "C"}; };
    actions.reload_settings = [] {};
    MainWindow window(actions);
    window.setFixedSize(500, 560);
    apply_theme_and_styles();
    window.build_content();
    std::vector<QImage> panels;
    for (const char* tab : {"plc", "lot", "settings"}) {
      window.show_panel(tab);
      panels.push_back(grab(window));
    }
    QWidget* popup = build_running_popup("LOT 스캔 붙여넣기", &window, [] {});
    QApplication::processEvents();
    const QImage popup_image = popup->grab().toImage();
    popup_image_ = popup_image;
    delete popup;

    using Box = sim::LotProtocol::Box;
    using Field = sim::LotProtocol::Field;
    const LotState lot_states[] = {{"lot_ready", "", Box::none, Field::ready},
                                   {"lot_busy", "A24001", Box::none, Field::busy},
                                   {"lot_first_in", "A24003", Box::first_in, Field::ready},
                                   {"lot_alert", "B17002", Box::alert, Field::held}};
    std::vector<QImage>& lot_images = lot_images_;
    for (const LotState& state : lot_states) {
      lot_images.push_back(
          lot_screen(state, lot_images.empty() ? folder_ : std::filesystem::path()));
    }
    for (const char* name : {"lot_input.png", "first_in.png", "alert.png"}) {
      pictures_.push_back({name, std::make_shared<const ScreenPixels>(
                                     read_reference_picture((folder_ / name).string()))});
    }

    const QSize size(1600, 900);
    const auto compose = [&](const std::string& name, const QImage& background,
                             std::vector<std::pair<QImage, QPoint>> parts) {
      Desktop d{name, QImage(size, QImage::Format_RGB32), {}};
      QPainter painter(&d.image);
      painter.drawImage(0, 0, background);
      for (const auto& [picture, at] : parts) {
        painter.drawImage(at, picture);
        d.windows.push_back(QRect(at, picture.size()).intersected(QRect(QPoint(0, 0), size)));
      }
      desktops_.push_back(std::move(d));
    };
    QImage plain(size, QImage::Format_RGB32);
    plain.fill(QColor("#3c4a5c"));
    QImage gradient(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
      for (int x = 0; x < size.width(); ++x) gradient.setPixel(x, y, qRgb(x / 8, 90 + y / 10, 160));
    }
    compose("simulator", plain, {{sim_image, {40, 30}}, {popup_image, {600, 27}}});
    compose("tool", gradient, {{panels[0], {900, 100}}, {panels[1], {120, 200}}});
    compose("tool_settings", plain, {{panels[2], {700, 300}}, {sim_image, {10, 10}}});
    compose("noise", noise_image(size.width(), size.height(), 77),
            {{sim_image, {500, 120}}, {popup_image, {60, 600}}});
    for (std::size_t i = 0; i < lot_images.size(); ++i) {
      const bool noisy = i % 2 == 1;
      compose(lot_states[i].name, noisy ? noise_image(size.width(), size.height(), 78) : plain,
              {{lot_images[i], {300 + 40 * static_cast<int>(i), 150}}, {popup_image, {600, 27}}});
    }
  }

  static void TearDownTestSuite() {
    desktops_.clear();
    pictures_.clear();
    lot_images_.clear();
    popup_image_ = QImage();
    std::filesystem::remove_all(folder_);
  }

  static inline std::filesystem::path folder_;
  static inline std::vector<Desktop> desktops_;
  // The LOT screen ready, busy, with the first-in prompt and with an alert.
  static inline std::vector<QImage> lot_images_;
  static inline QImage popup_image_;
  // The simulator's own lot_input.png, first_in.png and alert.png.
  static inline std::vector<std::pair<std::string, std::shared_ptr<const ScreenPixels>>> pictures_;
};

// The sizes of picture an engineer cuts: a LOT input field, a prompt's text, an alert's
// icon, a tall strip, a tiny corner.
const QSize PIECE_SIZES[] = {{200, 30}, {120, 80}, {300, 100}, {40, 24},
                             {64, 64},  {90, 200}, {16, 16},   {400, 44}};

bool has_contrast(const QImage& image) {
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != first) return true;
    }
  }
  return false;
}

std::vector<QRect> pieces_of(const Desktop& desktop, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<QRect> pieces;
  for (const QSize s : PIECE_SIZES) {
    for (int tries = 0; tries < 20; ++tries) {
      const QRect window = desktop.windows[gen() % desktop.windows.size()];
      if (window.width() < s.width() || window.height() < s.height()) continue;
      const QRect piece(window.x() + static_cast<int>(gen() % (window.width() - s.width() + 1)),
                        window.y() + static_cast<int>(gen() % (window.height() - s.height() + 1)),
                        s.width(), s.height());
      if (has_contrast(desktop.image.copy(piece))) {
        pieces.push_back(piece);
        break;
      }
    }
  }
  return pieces;
}

// Changes that turn a piece into a near miss, each with a strength from 0 (none) to 1.
QImage shifted(const QImage& piece, double strength) {
  // The lower part slides right, as when a field's text moves by a few pixels.
  QImage out = piece.copy();
  const int dx = 1 + static_cast<int>(strength * 6);
  const int from = piece.height() / 2;
  QPainter painter(&out);
  painter.drawImage(QPoint(dx, from), piece,
                    QRect(0, from, piece.width() - dx, piece.height() - from));
  return out;
}

QImage recoloured(const QImage& piece, double strength) {
  // A part of the piece takes another colour, as a field that turns from ready to busy.
  QImage out = piece.convertToFormat(QImage::Format_RGB32);
  const int right = static_cast<int>(piece.width() * (0.15 + 0.85 * strength));
  for (int y = 0; y < out.height(); ++y) {
    for (int x = 0; x < right; ++x) {
      const QRgb p = out.pixel(x, y);
      out.setPixel(x, y, qRgb(255 - qRed(p) / 2, qBlue(p), qGreen(p)));
    }
  }
  return out;
}

QImage blurred(const QImage& piece, double strength) {
  // A box blur of growing radius.
  const int r = 1 + static_cast<int>(strength * 5);
  const QImage in = piece.convertToFormat(QImage::Format_RGB32);
  QImage out(in.size(), QImage::Format_RGB32);
  for (int y = 0; y < in.height(); ++y) {
    for (int x = 0; x < in.width(); ++x) {
      int sum[3] = {0, 0, 0};
      int n = 0;
      for (int yy = std::max(0, y - r); yy <= std::min(in.height() - 1, y + r); ++yy) {
        for (int xx = std::max(0, x - r); xx <= std::min(in.width() - 1, x + r); ++xx) {
          const QRgb p = in.pixel(xx, yy);
          sum[0] += qRed(p);
          sum[1] += qGreen(p);
          sum[2] += qBlue(p);
          ++n;
        }
      }
      out.setPixel(x, y, qRgb(sum[0] / n, sum[1] / n, sum[2] / n));
    }
  }
  return out;
}

using Picture = std::shared_ptr<const ScreenPixels>;

Picture picture_of(const QImage& image) {
  return std::make_shared<const ScreenPixels>(pixels_of(image));
}

struct Case {
  std::string what;
  Picture screen;
  Picture reference;
};

struct Outcome {
  double full_score = 0;
  bool full_found = false;
  bool fast_found = false;
};

Outcome decide(const Case& c) {
  Outcome o;
  o.full_score = best_match(*c.screen, *c.reference).score;
  o.full_found = o.full_score >= CONFIDENCE;
  o.fast_found = find_reference(*c.screen, *c.reference, CONFIDENCE).found;
  return o;
}

TEST_P(CorpusTest, FastSearchDecidesAsThePlainSearchDoes) {
  std::vector<Case> cases;
  int near_misses = 0;
  ASSERT_EQ(desktops_.size(), std::size(DESKTOP_NAMES));
  {
    const std::size_t d = GetParam();
    const Desktop& desktop = desktops_[d];
    ASSERT_EQ(desktop.name, DESKTOP_NAMES[d]);
    const Picture screen = picture_of(desktop.image);
    const Picture other_screen = picture_of(desktops_[(d + 1) % desktops_.size()].image);
    const Desktop& other = desktops_[(d + 1) % desktops_.size()];
    const std::vector<QRect> pieces = pieces_of(desktop, 100 + static_cast<unsigned>(d));
    ASSERT_GE(pieces.size(), 6u) << desktop.name;
    for (const QRect& piece : pieces) {
      const QImage cut = desktop.image.copy(piece);
      const std::string where = desktop.name + " " + std::to_string(piece.x()) + "," +
                                std::to_string(piece.y()) + " " + std::to_string(piece.width()) +
                                "x" + std::to_string(piece.height());
      const Picture reference = picture_of(cut);
      cases.push_back({"present " + where, screen, reference});
      cases.push_back({"absent " + where + " on " + other.name, other_screen, reference});
      using Change = QImage (*)(const QImage&, double);
      const std::pair<const char*, Change> changes[] = {
          {"shifted", shifted}, {"recoloured", recoloured}, {"blurred", blurred}};
      for (const auto& [name, change] : changes) {
        for (double strength : {0.0, 0.25, 0.5, 0.75, 1.0}) {
          const QImage changed = change(cut, strength);
          // Scored where the piece was cut: close to the screen's best for such a change.
          const Picture changed_reference = picture_of(changed);
          const double there = best_match(*reference, *changed_reference).score;
          if (there < 0.70 || there > 0.90) continue;
          ++near_misses;
          cases.push_back({std::string(name) + " reference " + where, screen, changed_reference});
          // The same change made on the screen's copy instead.
          QImage changed_desktop = desktop.image.copy();
          QPainter(&changed_desktop).drawImage(piece.topLeft(), changed);
          cases.push_back(
              {std::string(name) + " on screen " + where, picture_of(changed_desktop), reference});
        }
      }
    }
  }

  // The simulator's three pictures on every desktop, the LOT screen's states among them: the
  // very decisions the paste makes.
  ASSERT_EQ(pictures_.size(), 3u);
  const Desktop& desktop = desktops_[GetParam()];
  const Picture screen = picture_of(desktop.image);
  for (const auto& [name, picture] : pictures_) {
    cases.push_back({name + " on " + desktop.name, screen, picture});
  }

  // A few threads share the cases; the plain search is slow and the corpus large.
  std::vector<Outcome> outcomes(cases.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 2; ++t) {
    workers.emplace_back([&] {
      for (std::size_t i = next++; i < cases.size(); i = next++) outcomes[i] = decide(cases[i]);
    });
  }
  for (std::thread& t : workers) t.join();
  int found = 0, not_found = 0, close_above = 0, close_below = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Outcome& o = outcomes[i];
    EXPECT_EQ(o.fast_found, o.full_found) << cases[i].what << ": plain best " << o.full_score;
    // A decision within rounding of the confidence is no test of the fast search.
    EXPECT_GT(std::abs(o.full_score - CONFIDENCE), 1e-4) << cases[i].what;
    (o.full_found ? found : not_found)++;
    if (cases[i].what.find(".png on ") != std::string::npos) {
      std::printf("%-32s plain best %.3f\n", cases[i].what.c_str(), o.full_score);
    }
    if (o.full_score >= 0.70 && o.full_score < CONFIDENCE) ++close_below;
    if (o.full_score >= CONFIDENCE && o.full_score <= 0.90) ++close_above;
  }
  // The corpus must hold decisions on both sides, and near misses close to the line on both.
  EXPECT_GE(near_misses, 8);
  EXPECT_GE(close_above, 3);
  EXPECT_GE(close_below, 3);
  EXPECT_GT(found, 5);
  EXPECT_GT(not_found, 5);
  std::printf(
      "corpus: %zu cases, %d found, %d not found, %d near misses (%d at 0.80-0.90, %d at "
      "0.70-0.80)\n",
      cases.size(), found, not_found, near_misses, close_above, close_below);
}

// Frames as a paste waiting on the LOT screen sees them, each looked at for the three pictures
// through one memory of the search; in some steps the LOT input's picture has been replaced.
TEST_F(CorpusTest, MemoryOfTheSearchAnswersAsAFreshSearchOverSequencesOfFrames) {
  ASSERT_EQ(lot_images_.size(), 4u);
  const QSize size(1600, 900);
  QImage plain(size, QImage::Format_RGB32);
  plain.fill(QColor("#3c4a5c"));
  // The LOT window in one place, so that going from one state to another changes only the
  // parts of it that the state changes.
  std::vector<QImage> frame_images;
  for (const QImage& lot : lot_images_) {
    QImage frame = plain.copy();
    QPainter painter(&frame);
    painter.drawImage(300, 150, lot);
    painter.drawImage(900, 27, popup_image_);
    painter.end();
    frame_images.push_back(frame);
  }
  enum { ready, busy, first_in, alert, elsewhere, smaller };
  frame_images.push_back(desktops_[3].image);  // the whole screen another
  frame_images.push_back(frame_images[ready].copy(0, 0, 1400, 800));
  std::vector<Picture> frames;
  for (const QImage& image : frame_images) frames.push_back(picture_of(image));

  ASSERT_EQ(pictures_.size(), 3u);
  // Pictures the engineer may put in place of the LOT input's: the prompt's, or the LOT
  // input's own a little recoloured (a near miss on the ready screen).
  const QImage lot_input_image(QString::fromStdString((folder_ / "lot_input.png").string()));
  ASSERT_FALSE(lot_input_image.isNull());
  const Picture replacements[] = {pictures_[1].second,
                                  picture_of(recoloured(lot_input_image, 0.5))};
  struct Step {
    int frame;
    int lot_picture;  // -1: the LOT input's own, else a replacement
  };
  const Step steps[] = {
      {ready, -1},     {ready, -1},     {busy, -1},     {busy, -1},    {ready, -1},   {ready, 1},
      {ready, 1},      {ready, -1},     {first_in, -1}, {first_in, 0}, {alert, 0},    {alert, -1},
      {elsewhere, -1}, {elsewhere, -1}, {ready, -1},    {smaller, -1}, {smaller, -1}, {ready, -1}};

  ScreenSearchMemory memory;
  int found = 0, not_found = 0, searched = 0;
  // What must be searched: a picture not yet looked for on the screen as it has been since
  // it last changed. Everything else is answered without a search.
  int run = -1;
  std::map<const ScreenPixels*, int> searched_in_run;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    const ScreenPixels& frame = *frames[static_cast<std::size_t>(step.frame)];
    if (i == 0 || step.frame != steps[i - 1].frame) ++run;
    for (std::size_t p = 0; p < pictures_.size(); ++p) {
      const Picture picture =
          p == 0 && step.lot_picture >= 0 ? replacements[step.lot_picture] : pictures_[p].second;
      const auto [last, fresh] = searched_in_run.try_emplace(picture.get(), run);
      const bool must_search = fresh || std::exchange(last->second, run) != run;
      const std::uint64_t searches_before = screen_searches_made();
      // As the probe has it: the picture as read afresh, a copy of the bytes.
      const auto reference = memory.prepared(ScreenPixels(*picture));
      const bool remembered = memory.found(view_of(frame), reference, CONFIDENCE);
      const std::uint64_t searches = screen_searches_made() - searches_before;
      const double plain_score = best_match(frame, *picture).score;
      const std::string what = "step " + std::to_string(i) + " picture " + std::to_string(p);
      EXPECT_EQ(remembered, plain_score >= CONFIDENCE) << what << ": plain best " << plain_score;
      EXPECT_GT(std::abs(plain_score - CONFIDENCE), 1e-4) << what;
      // Changed: searched in full, in the changed parts or not at all (found where nothing
      // changed), as the memory sees fit; the decision above is what counts.
      if (!must_search) {
        EXPECT_EQ(searches, 0u) << what;
      }
      (remembered ? found : not_found)++;
      searched += static_cast<int>(searches);
    }
  }
  std::printf("sequence: %zu probes, %d searched, %d found\n", std::size(steps) * pictures_.size(),
              searched, found);
  EXPECT_GT(found, 5);
  EXPECT_GT(not_found, 5);
}

// Pieces of every size cut from desktops of a spreadsheet, editors, terminals, a calculator and a
// settings dialog (other pieces than the benchmark's), present, absent and as near misses.
TEST(AppCorpusTest, FastSearchDecidesAsThePlainSearchDoesOnDesktopsOfRealApplications) {
  const std::filesystem::path folder = app_corpus_folder();
  // Every second piece: the plain search of a whole screen is slow, and this runs in a minute.
  const std::vector<AppCorpusCase> cases = app_corpus_cases(folder, 7, 2);
  if (cases.empty()) {
    // ./dev test captures them first: there, none is a failure, not a reason to skip.
    const char* required = std::getenv("QUARNEL_APP_CORPUS_REQUIRED");
    if (required != nullptr && *required != '\0') {
      FAIL() << "no captured desktops in " << folder;
    }
    GTEST_SKIP() << "no captured desktops in " << folder << " (scripts/capture-corpus.sh " << folder
                 << " makes them)";
  }
  std::vector<Outcome> outcomes(cases.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&] {
      for (std::size_t i = next++; i < cases.size(); i = next++) {
        outcomes[i] = decide({cases[i].what, cases[i].screen, cases[i].reference});
      }
    });
  }
  for (std::thread& t : workers) t.join();
  int found = 0, not_found = 0, close = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Outcome& o = outcomes[i];
    EXPECT_EQ(o.fast_found, o.full_found) << cases[i].what << ": plain best " << o.full_score;
    EXPECT_GT(std::abs(o.full_score - CONFIDENCE), 1e-4) << cases[i].what;
    (o.full_found ? found : not_found)++;
    if (std::abs(o.full_score - CONFIDENCE) <= 0.1) ++close;
  }
  // Pictures of both answers, and some of them close to the line.
  EXPECT_GT(found, 20);
  EXPECT_GT(not_found, 20);
  EXPECT_GT(close, 10);
  std::printf("real applications: %zu cases, %d found, %d not found, %d within 0.1 of the line\n",
              cases.size(), found, not_found, close);
}

INSTANTIATE_TEST_SUITE_P(Desktops, CorpusTest,
                         ::testing::Range<std::size_t>(0, std::size(DESKTOP_NAMES)),
                         [](const auto& info) { return std::string(DESKTOP_NAMES[info.param]); });

}  // namespace
}  // namespace quarnel
