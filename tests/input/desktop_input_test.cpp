// The portable half of the desktop input layer over a recording backend: name parsing before
// anything is sent, the wait for the clipboard after a copy chord, the clipboard through the
// GUI thread and the screen search's picture loading.
#include "platform/desktop_input.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <random>
#include <utility>

#include "noise_image.h"
#include "off_gui.h"
#include "platform/reference_picture.h"
#include "screen_search/image_match.h"

namespace quarnel {
namespace {

using testing_support::off_gui;
using Clock = std::chrono::steady_clock;

class FakeNative : public NativeInput {
 public:
  struct Wait {
    std::uint64_t since;
    Clock::time_point deadline;
  };

  void click(ScreenPoint p) override {
    log("click " + std::to_string(p.x) + "," + std::to_string(p.y));
  }
  void double_click(ScreenPoint, double) override { log("double click"); }
  void key_press(Key key) override { log("press " + std::string(key_display_name(key))); }
  void key_chord(Key a, Key b) override {
    log("chord " + std::string(key_display_name(a)) + " " + std::string(key_display_name(b)));
    // A quick target: the copy has changed the clipboard by the time the chord returns.
    std::lock_guard lock(mutex_);
    ++changes_;
  }
  void type_text(const std::u32string& text) override {
    std::lock_guard lock(mutex_);
    typed_ = text;
    log_.push_back("type");
  }
  ScreenPoint pointer_position() override { return {7, 8}; }
  ScreenPixels capture_screen() override { return screen; }
  std::uint64_t clipboard_change_count() override {
    std::lock_guard lock(mutex_);
    log_.push_back("count");
    return changes_;
  }
  bool wait_clipboard_change(std::uint64_t since, Clock::time_point deadline) override {
    std::lock_guard lock(mutex_);
    waits_.push_back({since, deadline});
    return changes_ != since;
  }

  NativeClipboard* clipboard() override { return own_clipboard; }
  bool tells_screen_changes() override { return tells_changes; }
  void wait_screen_change(Clock::time_point) override { ++screen_waits; }

  std::vector<std::string> log_copy() {
    std::lock_guard lock(mutex_);
    return log_;
  }
  std::vector<Wait> waits() {
    std::lock_guard lock(mutex_);
    return waits_;
  }
  std::u32string typed() {
    std::lock_guard lock(mutex_);
    return typed_;
  }

  ScreenPixels screen;
  NativeClipboard* own_clipboard = nullptr;
  bool tells_changes = false;
  int screen_waits = 0;

  void log(std::string line) {
    std::lock_guard lock(mutex_);
    log_.push_back(std::move(line));
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> log_;
  std::vector<Wait> waits_;
  std::u32string typed_;
  std::uint64_t changes_ = 41;
};

class DesktopInputTest : public testing::Test {
 protected:
  DesktopInputTest() {
    auto fake = std::make_unique<FakeNative>();
    native = fake.get();
    layer = make_desktop_input_layer(std::move(fake));
  }
  FakeNative* native;
  std::unique_ptr<InputLayer> layer;
};

TEST_F(DesktopInputTest, BadKeyNamesSendNothing) {
  const std::pair<const char*, const char*> chords[] = {
      {"ctrl", "cc"}, {"ctr", "c"}, {"", "v"}, {"ctrl", ""}};
  for (auto [first, second] : chords) {
    EXPECT_THROW(layer->key_chord(first, second), InputError) << first << "+" << second;
  }
  EXPECT_THROW(layer->key_press("f25"), InputError);
  EXPECT_THROW(layer->type_text("ab\xC3"), InputError);
  EXPECT_TRUE(native->log_copy().empty());
}

TEST_F(DesktopInputTest, NamesAndTextReachTheBackend) {
  layer->key_press("F2");
  layer->key_chord("Ctrl", "V");
  layer->click({-5, 12});
  layer->type_text("LOT 가1");
  EXPECT_EQ(native->log_copy(),
            (std::vector<std::string>{"press f2", "chord ctrl v", "click -5,12", "type"}));
  EXPECT_EQ(native->typed(), U"LOT 가1");
  EXPECT_EQ(layer->pointer_position(), (ScreenPoint{7, 8}));
}

TEST_F(DesktopInputTest, ReadAfterACopyChordWaitsForTheChangeOnce) {
  const std::pair<const char*, const char*> copies[] = {
      {"ctrl", "c"}, {"ctrlleft", "c"}, {"ctrlright", "C"}, {"ctrl", "insert"}};
  for (auto [first, second] : copies) {
    SCOPED_TRACE(std::string(first) + "+" + second);
    const std::size_t waits_before = native->waits().size();
    const auto before = Clock::now();
    const std::uint64_t count_before = native->clipboard_change_count();
    layer->key_chord(first, second);
    off_gui([&] { return layer->clipboard_read(); });
    const auto waits = native->waits();
    ASSERT_EQ(waits.size(), waits_before + 1);
    // The count is taken before the chord is sent: a target quicker than the chord's return
    // must not be mistaken for no change.
    EXPECT_EQ(waits.back().since, count_before);
    EXPECT_GE(waits.back().deadline, before + std::chrono::milliseconds(500));
    EXPECT_LE(waits.back().deadline, Clock::now() + std::chrono::milliseconds(500));
    off_gui([&] { return layer->clipboard_read(); });
    EXPECT_EQ(native->waits().size(), waits_before + 1) << "second read waited again";
  }
}

TEST_F(DesktopInputTest, OtherChordsAndAWriteInBetweenMeanNoWait) {
  for (auto [first, second] :
       {std::pair{"ctrl", "v"}, {"ctrl", "a"}, {"shift", "c"}, {"alt", "c"}}) {
    layer->key_chord(first, second);
    off_gui([&] { return layer->clipboard_read(); });
  }
  layer->key_chord("ctrl", "c");
  off_gui([&] { layer->clipboard_write("mine"); });
  off_gui([&] { return layer->clipboard_read(); });
  EXPECT_TRUE(native->waits().empty());
}

TEST_F(DesktopInputTest, ClipboardGoesThroughTheGuiThreadFromAWorkerAndFromItself) {
  const std::string texts[] = {"12.5", "측정값 1,234\n", ""};
  for (const auto& text : texts) {
    off_gui([&] { layer->clipboard_write(text); });
    EXPECT_EQ(off_gui([&] { return layer->clipboard_read(); }), text);
    layer->clipboard_write(text + "x");
    EXPECT_EQ(layer->clipboard_read(), text + "x");
  }
}

// A backend clipboard of its own, as on X11.
class FakeClipboard : public NativeClipboard {
 public:
  explicit FakeClipboard(FakeNative& native) : native_(native) {}
  std::string read_text() override {
    native_.log("own read");
    if (fail) throw InputError("the owner did not answer");
    std::lock_guard lock(mutex_);
    return text_;
  }
  void write_text(const std::string& text) override {
    native_.log("own write " + text);
    std::lock_guard lock(mutex_);
    text_ = text;
  }
  std::uint64_t handovers() override {
    native_.log("own handovers");
    return 7;
  }
  bool wait_handover(std::uint64_t since, Clock::time_point deadline) override {
    native_.log("own wait handover since " + std::to_string(since));
    std::lock_guard lock(mutex_);
    handover_deadlines.push_back(deadline);
    return false;
  }
  std::atomic<bool> fail{false};
  std::vector<Clock::time_point> handover_deadlines;  // guarded by mutex_

 private:
  FakeNative& native_;
  std::mutex mutex_;
  std::string text_ = "held";
};

// A call from a plain thread while the GUI thread is blocked: a hop to the GUI thread would
// never come back.
template <class Fn>
auto without_gui(Fn fn) -> decltype(fn()) {
  auto result = std::async(std::launch::async, std::move(fn));
  if (result.wait_for(std::chrono::seconds(3)) != std::future_status::ready) {
    ADD_FAILURE() << "the call waited for the GUI thread";
    std::abort();  // the worker can never finish; nothing sound is left to test
  }
  return result.get();
}

TEST_F(DesktopInputTest, OwnClipboardServesWorkersWithoutTheGuiThread) {
  FakeClipboard own(*native);
  native->own_clipboard = &own;
  QGuiApplication::clipboard()->setText("toolkit's");

  EXPECT_EQ(without_gui([&] { return layer->clipboard_read(); }), "held");
  without_gui([&] { layer->clipboard_write("측정 12.5"); });
  EXPECT_EQ(without_gui([&] { return layer->clipboard_read(); }), "측정 12.5");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "toolkit's");

  // The wait after a copy chord comes first, once; a write in between cancels it.
  layer->key_chord("ctrl", "c");
  without_gui([&] { return layer->clipboard_read(); });
  EXPECT_EQ(native->waits().size(), 1u);
  const auto log = native->log_copy();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "chord ctrl c");
  EXPECT_EQ(log.back(), "own read");
  layer->key_chord("ctrl", "c");
  without_gui([&] { layer->clipboard_write("mine"); });
  EXPECT_EQ(without_gui([&] { return layer->clipboard_read(); }), "mine");
  EXPECT_EQ(native->waits().size(), 1u);

  // A write after a paste chord first waits, bounded, for the target to fetch the text the
  // paste asked for; other chords and a second write do not wait.
  const auto before_paste = Clock::now();
  without_gui([&] {
    layer->key_chord("ctrl", "v");
    layer->clipboard_write("next");
    layer->clipboard_write("after");
    layer->key_chord("shift", "insert");
    layer->key_chord("ctrl", "a");
    layer->clipboard_write("last");
  });
  const auto pasted = native->log_copy();
  ASSERT_GE(pasted.size(), 10u);
  const std::vector<std::string> tail(pasted.end() - 10, pasted.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "own handovers", "chord ctrl v", "own wait handover since 7",
                      "own write next", "own write after", "own handovers", "chord shift insert",
                      "chord ctrl a", "own wait handover since 7", "own write last"}));
  ASSERT_EQ(own.handover_deadlines.size(), 2u);
  EXPECT_GE(own.handover_deadlines[0], before_paste + std::chrono::milliseconds(500));
  EXPECT_LE(own.handover_deadlines[1], Clock::now() + std::chrono::milliseconds(500));

  own.fail = true;
  EXPECT_THROW(without_gui([&] { return layer->clipboard_read(); }), InputError);
  // On the GUI thread the toolkit serves, so a text held by a window of this program can
  // always be answered.
  EXPECT_EQ(layer->clipboard_read(), "toolkit's");
  layer->clipboard_write("from the GUI");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "from the GUI");
  native->own_clipboard = nullptr;
}

ScreenPixels screen_with(const QImage& picture, int left, int top, int width = 300,
                         int height = 200) {
  ScreenPixels screen{width, height,
                      std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, 90)};
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb px = picture.pixel(x, y);
      std::uint8_t* out = &screen.bgra[((top + y) * width + left + x) * 4];
      out[0] = static_cast<std::uint8_t>(qBlue(px));
      out[1] = static_cast<std::uint8_t>(qGreen(px));
      out[2] = static_cast<std::uint8_t>(qRed(px));
    }
  }
  return screen;
}

TEST_F(DesktopInputTest, ScreenSearchComparesTheFilesColoursWithTheScreens) {
  QTemporaryDir dir;
  const QImage picture = noise_image(30, 20, 5);
  const QString shown = dir.filePath("shown.png");
  const QString other = dir.filePath("other.png");
  ASSERT_TRUE(picture.save(shown));
  ASSERT_TRUE(noise_image(30, 20, 6).save(other));
  // Same pattern with red and blue swapped: a loader that mixed up the byte order would
  // find this one instead.
  ASSERT_TRUE(picture.rgbSwapped().save(dir.filePath("swapped.png")));
  native->screen = screen_with(picture, 123, 77);

  EXPECT_TRUE(layer->screen_search(shown.toStdString(), 0.8));
  EXPECT_TRUE(layer->screen_search(shown.toStdString(), 0.999));
  EXPECT_FALSE(layer->screen_search(shown.toStdString(), 1.01));
  EXPECT_FALSE(layer->screen_search(other.toStdString(), 0.8));
  EXPECT_FALSE(layer->screen_search(dir.filePath("swapped.png").toStdString(), 0.8));
  EXPECT_THROW(layer->screen_search(dir.filePath("missing.png").toStdString(), 0.8), InputError);
}

TEST_F(DesktopInputTest, ScreenSearchIgnoresAlphaAndRefusesPicturesItCannotUse) {
  QTemporaryDir dir;
  const QImage picture = noise_image(30, 20, 7);
  native->screen = screen_with(picture, 40, 50);
  // Transparent pixels keep their colour; a search that composited them onto black (or let
  // them out) would score this picture differently from the screen's copy.
  QImage see_through = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < see_through.height(); ++y) {
    for (int x = 0; x < see_through.width(); x += 2) {
      see_through.setPixel(x, y, see_through.pixel(x, y) & 0x00FFFFFFu);
    }
  }
  const QString alpha_path = dir.filePath("alpha.png");
  ASSERT_TRUE(see_through.save(alpha_path));
  ASSERT_TRUE(QImage(alpha_path).hasAlphaChannel());
  EXPECT_TRUE(layer->screen_search(alpha_path.toStdString(), 0.999));

  QFile garbage(dir.filePath("garbage.png"));
  ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
  garbage.write("\x89PNG\r\n\x1a\nnot really");
  garbage.close();
  ASSERT_TRUE(noise_image(301, 10, 8).save(dir.filePath("wide.png")));
  for (const char* name : {"garbage.png", "wide.png", "missing.png", ""}) {
    EXPECT_THROW(layer->screen_search(dir.filePath(name).toStdString(), 0.8), InputError) << name;
  }
}

TEST_F(DesktopInputTest, ScreenSearchSeesEveryChangeOfItsPictureFile) {
  QTemporaryDir dir;
  const QImage shown = noise_image(30, 20, 11);
  const QImage absent = noise_image(30, 20, 12);
  native->screen = screen_with(shown, 60, 30);
  const QString path = dir.filePath("lot_input.png");
  const QString neighbour = dir.filePath("alert.png");
  const auto search = [&](const QString& file) {
    return layer->screen_search(file.toStdString(), 0.8);
  };

  ASSERT_TRUE(shown.save(path));
  ASSERT_TRUE(absent.save(neighbour));
  const auto first_written = std::filesystem::last_write_time(path.toStdString());
  EXPECT_TRUE(search(path));
  EXPECT_FALSE(search(neighbour));
  EXPECT_TRUE(search(path));

  // Replaced by another picture with the old time stamp: still seen, the time tells nothing.
  ASSERT_TRUE(absent.save(path));
  std::filesystem::last_write_time(path.toStdString(), first_written);
  EXPECT_FALSE(search(path));
  ASSERT_TRUE(shown.save(path));
  EXPECT_TRUE(search(path));

  ASSERT_TRUE(QFile::remove(path));
  EXPECT_THROW(search(path), InputError);
  QFile damaged(path);
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  damaged.write("\x89PNG\r\n\x1a\nbroken");
  damaged.close();
  EXPECT_THROW(search(path), InputError);
  // A picture in another format under the PNG name is read by what its content is.
  ASSERT_TRUE(shown.save(path, "BMP"));
  EXPECT_TRUE(search(path));
  ASSERT_TRUE(absent.save(path, "BMP"));
  EXPECT_FALSE(search(path));
}

// A waiting paste probes the same screen over and over: a probe that finds the screen and its
// picture as they were answers as before without a search; any change of either, a changed
// picture file among them, is searched afresh.
TEST_F(DesktopInputTest, ScreenSearchSearchesOnlyWhatChanged) {
  QTemporaryDir dir;
  const QImage shown = noise_image(30, 20, 21);
  const QImage absent = noise_image(30, 20, 22);
  const QString path = dir.filePath("lot_input.png");
  const QString other_path = dir.filePath("alert.png");
  ASSERT_TRUE(shown.save(path));
  ASSERT_TRUE(absent.save(other_path));
  native->screen = screen_with(shown, 60, 30);
  std::uint64_t before = screen_searches_made();
  // Each search the probes made since the last call.
  const auto searched = [&] {
    const std::uint64_t now = screen_searches_made();
    return now - std::exchange(before, now);
  };
  const auto search = [&](const QString& file) {
    return layer->screen_search(file.toStdString(), 0.8);
  };

  EXPECT_TRUE(search(path));
  EXPECT_FALSE(search(other_path));
  EXPECT_EQ(searched(), 2u);
  // The loop's passes over a screen that stands still.
  for (int pass = 0; pass < 3; ++pass) {
    EXPECT_TRUE(search(path));
    EXPECT_FALSE(search(other_path));
  }
  EXPECT_EQ(searched(), 0u);
  // Another confidence is another question.
  EXPECT_FALSE(layer->screen_search(path.toStdString(), 1.01));
  EXPECT_EQ(searched(), 1u);

  // The file rewritten with the same picture: nothing to search. With another: searched.
  ASSERT_TRUE(shown.save(path));
  EXPECT_TRUE(search(path));
  EXPECT_EQ(searched(), 0u);
  ASSERT_TRUE(noise_image(30, 20, 24).save(path));
  EXPECT_FALSE(search(path));
  EXPECT_EQ(searched(), 1u);
  // The other probe's picture, already looked for on this screen: its answer.
  ASSERT_TRUE(absent.save(path));
  EXPECT_FALSE(search(path));
  EXPECT_EQ(searched(), 0u);
  ASSERT_TRUE(shown.save(path));
  EXPECT_TRUE(search(path));

  // One pixel of the screen changed, far from the picture: found where it was, no search;
  // the picture not found is searched for again.
  native->screen.bgra[4 * 5] ^= 0x40;
  EXPECT_TRUE(search(path));
  EXPECT_EQ(searched(), 0u);
  EXPECT_FALSE(search(other_path));
  EXPECT_EQ(searched(), 1u);
  // The other picture put where the first was: the first is searched for afresh (its place
  // changed) and is gone; the other is found in the changed part.
  native->screen = screen_with(absent, 60, 30);
  EXPECT_FALSE(search(path));
  EXPECT_TRUE(search(other_path));
  EXPECT_EQ(searched(), 2u);
  // ... and at the edge of the screen, its window only partly in the changed part.
  native->screen = screen_with(absent, 270, 180);
  EXPECT_TRUE(search(other_path));
  EXPECT_FALSE(search(path));
  native->screen = screen_with(absent, 60, 30);

  // A picture that cannot be read for a while, then can again; a screen of another size.
  ASSERT_TRUE(QFile::remove(other_path));
  EXPECT_THROW(search(other_path), InputError);
  ASSERT_TRUE(shown.save(other_path));
  EXPECT_FALSE(search(other_path));
  native->screen = screen_with(shown, 60, 30);
  EXPECT_TRUE(search(path));
  searched();
  // The same screen's first 250 x 150 pixels, as after a change of resolution.
  const ScreenPixels full = native->screen;
  ScreenPixels smaller{250, 150, {}};
  for (int y = 0; y < smaller.height; ++y) {
    const auto row = full.bgra.begin() + y * full.width * 4;
    smaller.bgra.insert(smaller.bgra.end(), row, row + smaller.width * 4);
  }
  native->screen = smaller;
  EXPECT_TRUE(search(path));
  EXPECT_EQ(searched(), 1u);
  native->screen = full;
  EXPECT_TRUE(search(path));
  EXPECT_EQ(searched(), 1u);
}

// A picture that was not on the screen is looked for again only where the screen changed, and
// that means every place whose window meets a change: here the change is the picture's last
// 14 columns coming up, more than half a window to the right of the place.
TEST_F(DesktopInputTest, ScreenSearchAfterAChangeLooksAtEveryPlaceWhoseWindowItMeets) {
  QTemporaryDir dir;
  const QImage picture = noise_image(30, 20, 25);
  const QString path = dir.filePath("lot_input.png");
  ASSERT_TRUE(picture.save(path));
  // A screen large enough for the change to be a small part of it.
  const ScreenPixels complete = screen_with(picture, 144, 40, 1000, 600);
  ScreenPixels partial = complete;
  for (int y = 40; y < 60; ++y) {
    for (int x = 160; x < 174; ++x) {
      for (int c = 0; c < 3; ++c) partial.bgra[(y * 1000 + x) * 4 + c] = 90;
    }
  }
  const ScreenPixels reference = read_reference_picture(path.toStdString());
  ASSERT_LT(best_match(partial, reference).score, 0.8);
  native->screen = partial;
  EXPECT_FALSE(layer->screen_search(path.toStdString(), 0.8));
  native->screen = complete;
  const std::uint64_t before = screen_searches_made();
  EXPECT_TRUE(layer->screen_search(path.toStdString(), 0.8));
  EXPECT_EQ(screen_searches_made() - before, 1u);
  native->screen = partial;
  EXPECT_FALSE(layer->screen_search(path.toStdString(), 0.8));
}

// Between two passes the layer waits for the screen to change only when the last two looks saw
// the same frame: otherwise the earlier look's picture was searched on a screen that has
// changed since, and the next pass must come at once.
TEST_F(DesktopInputTest, WaitForAChangeOnlyAfterTwoLooksAtTheSameFrame) {
  QTemporaryDir dir;
  const QImage picture = noise_image(30, 20, 23);
  const QString path = dir.filePath("lot_input.png");
  ASSERT_TRUE(picture.save(path));
  native->tells_changes = true;
  native->screen = screen_with(picture, 10, 10);
  layer->wait_screen_change(0.05);
  EXPECT_EQ(native->screen_waits, 0);  // nothing looked at yet

  layer->screen_search(path.toStdString(), 0.8);
  layer->screen_search(path.toStdString(), 0.8);
  layer->wait_screen_change(0.05);
  EXPECT_EQ(native->screen_waits, 1);
  layer->wait_screen_change(0);
  EXPECT_EQ(native->screen_waits, 1);

  native->screen = screen_with(picture, 11, 10);
  layer->screen_search(path.toStdString(), 0.8);
  layer->wait_screen_change(0.05);
  EXPECT_EQ(native->screen_waits, 1);
  layer->screen_search(path.toStdString(), 0.8);
  layer->wait_screen_change(0.05);
  EXPECT_EQ(native->screen_waits, 2);
}

}  // namespace
}  // namespace quarnel
