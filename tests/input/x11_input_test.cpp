// The X11 input layer against the real X server of the virtual desktop: other windows see
// exactly the pointer, keys, text and clipboard that the layer sends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include "desktop_windows.h"
#include "held_click_window.h"
#include "keyboard_mapping_probe.h"
#include "noise_image.h"
#include "off_gui.h"
#include "platform/desktop_input.h"
#include "platform/native_input.h"
#include "qt_printers.h"
#include "sim_values.h"

namespace quarnel {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;

// Shows a window at the given place and size with the keyboard focus. The geometry is checked
// and asked for again: a window made right after another program's window was destroyed can
// be taken by the window manager for that one, and be given its old place and size.
void show_active(QWidget& window, QPoint place, QSize size) {
  const QRect wanted(place, size);
  window.setGeometry(wanted);
  window.show();
  window.raise();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(pump_until([&] {
    if (window.geometry() == wanted) return true;
    window.setGeometry(wanted);
    QTest::qWait(20);
    return false;
  })) << "placed at "
      << window.geometry().x() << "," << window.geometry().y() << " " << window.geometry().width()
      << "x" << window.geometry().height();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

std::string run_command(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

class X11InputTest : public testing::Test {
 protected:
  std::unique_ptr<InputLayer> layer = make_desktop_input_layer();
};

TEST_F(X11InputTest, ClicksLandOnTheExactPoint) {
  ClickRecorder window;
  show_active(window, {200, 150}, {500, 400});
  const QPoint inside[] = {{0, 0}, {499, 399}, {250, 200}, {1, 398}, {498, 3}};
  for (const QPoint& local : inside) {
    const QPoint p = window.mapToGlobal(local);
    SCOPED_TRACE(p.x());
    window.presses.clear();
    layer->click({p.x(), p.y()});
    ASSERT_TRUE(pump_until([&] { return !window.presses.empty(); }));
    EXPECT_EQ(window.presses.front().global, p);
    EXPECT_EQ(layer->pointer_position(), (ScreenPoint{p.x(), p.y()}));
  }
  const std::string seen = run_command("xdotool getmouselocation");
  const QPoint last = window.mapToGlobal(QPoint(498, 3));
  EXPECT_EQ(seen.rfind("x:" + std::to_string(last.x()) + " y:" + std::to_string(last.y()), 0), 0u)
      << seen;
}

TEST_F(X11InputTest, DoubleClickIsTwoClicksTheIntervalApart) {
  ClickRecorder window;
  show_active(window, {200, 150}, {300, 200});
  const QPoint p = window.mapToGlobal(QPoint(150, 100));
  for (double interval : {0.1, 0.25}) {
    window.presses.clear();
    layer->double_click({p.x(), p.y()}, interval);
    ASSERT_TRUE(pump_until([&] { return window.presses.size() >= 2; }));
    QTest::qWait(50);
    ASSERT_EQ(window.presses.size(), 2u);
    EXPECT_EQ(window.presses[0].global, p);
    EXPECT_EQ(window.presses[1].global, p);
    EXPECT_GE(window.presses[1].timestamp - window.presses[0].timestamp,
              static_cast<unsigned long>(interval * 1000) - 2);
    QTest::qWait(500);  // no triple click with the next pair
  }
}

// A window manager that focuses on click holds each press on a window for a while and lets
// keys through meanwhile (openbox does, longer on a busy machine). The key sent right after
// the click must still come after it, both for a click and for a double click's second.
TEST_F(X11InputTest, AKeyAfterAClickComesAfterItWhenTheWindowManagerHoldsTheClick) {
  struct Case {
    const char* name;
    bool double_click;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"click", false, {"press", "release", "key", "key up"}},
      {"double click", true, {"press", "release", "press", "release", "key", "key up"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeldClickWindow window(700, 500, 200, 150, 150ms);
    ASSERT_TRUE(window.ready());
    const auto started = std::chrono::steady_clock::now();
    if (c.double_click) {
      layer->double_click({800, 575}, 0.05);
    } else {
      layer->click({800, 575});
    }
    const auto took = std::chrono::steady_clock::now() - started;
    layer->key_press("down");
    EXPECT_TRUE(window.held_a_press());
    EXPECT_EQ(window.events(c.events.size(), 3s), c.events);
    EXPECT_GE(took, 140ms) << "the click returned while its press was still held";
    // No triple click with the next case.
    std::this_thread::sleep_for(500ms);
  }
}

// A click that never reaches its window fails the operation instead of letting the next
// action go ahead of it.
TEST_F(X11InputTest, AClickHeldForGoodFailsAfterTheLimit) {
  HeldClickWindow window(700, 500, 200, 150, -1ms);
  ASSERT_TRUE(window.ready());
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(layer->click({800, 575}), InputError);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 1900ms);
  EXPECT_LT(took, 4s);
  EXPECT_TRUE(window.held_a_press());
  EXPECT_EQ(window.events(1, 100ms), std::vector<std::string>{});
}

struct KeyCase {
  const char* first;
  const char* second;  // nullptr: a key press
  QStringList events;
};

TEST_F(X11InputTest, KeysAndChordsReachTheFocusedWindow) {
  const KeyCase cases[] = {
      {"f2", nullptr, {"+F2", "-F2"}},
      {"right", nullptr, {"+Right", "-Right"}},
      {"left", nullptr, {"+Left", "-Left"}},
      {"down", nullptr, {"+Down", "-Down"}},
      {"up", nullptr, {"+Up", "-Up"}},
      {"space", nullptr, {"+Space", "-Space"}},
      {"enter", nullptr, {"+Return", "-Return"}},
      {"delete", nullptr, {"+Del", "-Del"}},
      {"tab", nullptr, {"+Tab", "-Tab"}},
      {"esc", nullptr, {"+Esc", "-Esc"}},
      {"backspace", nullptr, {"+Backspace", "-Backspace"}},
      {"home", nullptr, {"+Home", "-Home"}},
      {"pagedown", nullptr, {"+PgDown", "-PgDown"}},
      {"insert", nullptr, {"+Ins", "-Ins"}},
      {"F12", nullptr, {"+F12", "-F12"}},
      {"f24", nullptr, {"+F24", "-F24"}},  // not in the layout: typed through a lent keycode
      {"a", nullptr, {"+A", "-A"}},
      {"7", nullptr, {"+7", "-7"}},
      {"!", nullptr, {"+Shift", "+Shift+!", "-!", "-Shift"}},
      {"shift", nullptr, {"+Shift", "-Shift"}},
      {"ctrl", "c", {"+Control", "+Ctrl+C", "-C", "-Control"}},
      {"ctrl", "v", {"+Control", "+Ctrl+V", "-V", "-Control"}},
      {"ctrl", "a", {"+Control", "+Ctrl+A", "-A", "-Control"}},
      {"ctrl", "insert", {"+Control", "+Ctrl+Ins", "-Ins", "-Control"}},
      {"shift", "a", {"+Shift", "+Shift+A", "-A", "-Shift"}},
      {"ctrlright", "c", {"+Control", "+Ctrl+C", "-C", "-Control"}},
  };
  KeyRecorder window;
  show_active(window, {300, 200}, {200, 100});
  window.setFocus();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + (c.second ? std::string("+") + c.second : ""));
    window.events.clear();
    if (c.second) {
      layer->key_chord(c.first, c.second);
    } else {
      layer->key_press(c.first);
    }
    pump_until([&] { return window.events.size() >= c.events.size(); });
    QTest::qWait(20);
    EXPECT_EQ(window.events, c.events);
  }
  window.events.clear();
  EXPECT_THROW(layer->key_chord("ctrl", "nokey"), InputError);
  QTest::qWait(50);
  EXPECT_TRUE(window.events.isEmpty()) << window.events.join(" ").toStdString();
}

// Two threads at once, as a macro worker and the sleep prevention may be: every action of
// each arrives whole.
TEST_F(X11InputTest, CallsFromSeveralThreadsAreSerialised) {
  class Recorder : public KeyRecorder {
   public:
    int clicks = 0;

   protected:
    void mousePressEvent(QMouseEvent*) override { ++clicks; }
  } window;
  show_active(window, {300, 200}, {300, 200});
  const QPoint p = window.mapToGlobal(QPoint(150, 100));
  constexpr int kEach = 40;
  off_gui([&] {
    std::thread clicker([&] {
      for (int i = 0; i < kEach; ++i) layer->click({p.x(), p.y()});
    });
    for (int i = 0; i < kEach; ++i) layer->key_chord("shift", "a");
    clicker.join();
  });
  pump_until([&] { return window.events.size() >= 4 * kEach && window.clicks >= kEach; });
  QTest::qWait(50);
  EXPECT_EQ(window.clicks, kEach);
  ASSERT_EQ(window.events.size(), 4 * kEach);
  for (int i = 0; i < kEach; ++i) {
    EXPECT_EQ(window.events.mid(4 * i, 4), (QStringList{"+Shift", "+Shift+A", "-A", "-Shift"}))
        << i;
  }
}

TEST_F(X11InputTest, TypedTextArrivesExactly) {
  const char* texts[] = {
      "A24001",
      "안녕하세요",
      "LOT-가나다 123",
      "ü€😀 ñ",
      "Ab!@#$%^&*()_+{}|:\"<>?~`-=[]\\;',./",
      // More distinct lent characters than the layout has spare keycodes.
      "가각간갇갈갉갊감갑값갓갔강갖갗같갚갛개객갠갤갬갭갯갰갱갸",
  };
  QLineEdit edit;
  show_active(edit, {300, 200}, {700, 40});
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    edit.clear();
    const QString expected = QString::fromUtf8(text);
    // From a worker, as the macros do: the line edit here stands for another program, whose
    // events go on being handled while the text is typed.
    off_gui([&] { layer->type_text(text); });
    pump_until([&] { return edit.text().size() >= expected.size(); });
    QTest::qWait(30);
    EXPECT_EQ(edit.text().toStdString(), text);
  }
}

TEST_F(X11InputTest, KeyboardMappingIsRestoredAfterTyping) {
  const std::vector<unsigned long> before = server_keyboard_mapping();
  ASSERT_FALSE(before.empty());
  QLineEdit edit;
  show_active(edit, {300, 200}, {400, 40});

  off_gui([&] { layer->type_text("측정값 ü"); });
  EXPECT_NE(server_keyboard_mapping(), before) << "nothing was lent: the case tests nothing";
  ASSERT_TRUE(pump_until([&] { return edit.text() == "측정값 ü"; }));
  // While the layer lives it gives the keycodes back once typing has paused.
  EXPECT_TRUE(pump_until([&] { return server_keyboard_mapping() == before; }, 5000ms));

  edit.clear();
  off_gui([&] { layer->type_text("한글"); });
  ASSERT_TRUE(pump_until([&] { return edit.text() == "한글"; }));
  layer.reset();  // and at once when it ends
  EXPECT_EQ(server_keyboard_mapping(), before);
}

TEST_F(X11InputTest, ClipboardWriteIsSeenByOtherPrograms) {
  for (const std::string text : {"측정 12.5", "1,234\n", "plain"}) {
    const std::string seen = off_gui([&] {
      layer->clipboard_write(text);
      return run_command("xclip -o -selection clipboard");
    });
    EXPECT_EQ(seen, text);
    EXPECT_EQ(off_gui([&] { return layer->clipboard_read(); }), text);
  }
}

// The simulator as a separate program, with the points it prints.
class TargetSim {
 public:
  explicit TargetSim(QStringList args) {
    record_path_ = dir_.filePath("record.jsonl");
    process_.start(TARGET_SIM_PATH, QStringList{"--record", record_path_} + args);
    if (!process_.waitForStarted(5000)) return;
    for (int i = 0; i < 100 && !process_.canReadLine(); ++i) process_.waitForReadyRead(100);
    points_ = QJsonDocument::fromJson(process_.readLine()).object();
  }
  ~TargetSim() {
    process_.kill();
    process_.waitForFinished(3000);
  }
  bool ready() const { return points_.contains("input_position"); }
  ScreenPoint point(const char* name) const {
    const auto p = points_.value(name).toArray();
    return {p.at(0).toInt(), p.at(1).toInt()};
  }
  QStringList record() const {
    QFile file(record_path_);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  }

 private:
  QTemporaryDir dir_;
  QString record_path_;
  QProcess process_;
  QJsonObject points_;
};

TEST_F(X11InputTest, ReadAfterACopyReturnsTheTargetsNewContentEvenWhenLate) {
  const auto values = sim::builtin_values(40);
  for (int delay_ms : {0, 200}) {
    SCOPED_TRACE(delay_ms);
    TargetSim sim({"--copy-delay", QString::number(delay_ms)});
    ASSERT_TRUE(sim.ready());
    off_gui([&] {
      layer->clipboard_write("old");
      layer->click(sim.point("start_position2"));
      std::this_thread::sleep_for(10ms);  // the macros' wait after each action
      layer->key_press("f2");
      layer->key_chord("ctrl", "c");
      EXPECT_EQ(layer->clipboard_read(), values[0].value2);
      layer->key_press("left");
      layer->key_press("f2");
      layer->key_chord("ctrl", "c");
      EXPECT_EQ(layer->clipboard_read(), values[0].value1);
    });
    EXPECT_TRUE(sim.record().isEmpty()) << sim.record().join("\n").toStdString();
  }
}

TEST_F(X11InputTest, ReadAfterACopyThatChangesNothingGivesUpAfterTheLimit) {
  TargetSim sim({});
  ASSERT_TRUE(sim.ready());
  off_gui([&] {
    layer->clipboard_write("old");
    layer->click(sim.point("start_position2"));
    layer->key_chord("ctrl", "c");  // without f2 the target copies nothing
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(layer->clipboard_read(), "old");
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 450ms);
    EXPECT_LT(waited, 1500ms);
  });
  EXPECT_EQ(sim.record().size(), 1);
}

// A work-standard row from each previous-value column and a value paste row, key for key as
// the macros send them, with their default wait of 0.01 s after each action, through the
// points the simulator printed.
TEST_F(X11InputTest, TheSimulatorTakesTheMacrosSequencesThroughItsPoints) {
  const auto values = sim::builtin_values(40);
  TargetSim sim({});
  ASSERT_TRUE(sim.ready());
  off_gui([&] {
    auto wait = [] { std::this_thread::sleep_for(10ms); };
    auto press = [&](const char* key, int times = 1) {
      for (int i = 0; i < times; ++i) layer->key_press(key), wait();
    };
    auto chord = [&](const char* first, const char* second) {
      layer->key_chord(first, second);
      wait();
    };
    auto click = [&](const char* point) {
      layer->click(sim.point(point));
      wait();
    };
    auto write = [&](const std::string& text) {
      layer->clipboard_write(text);
      wait();
    };
    click("start_position1");
    for (int row = 0; row < 2; ++row) {
      press("f2");
      chord("ctrl", "c");
      write(layer->clipboard_read() + "0");
      press("right", 3);
      press("space");
      chord("ctrl", "v");
      click("input_position");
      press("down");
      press("left", 3);
    }
    click("start_position2");
    write("9.87");
    press("right", 2);
    press("space");
    chord("ctrl", "v");
    click("input_position");
    write("측정");
    press("down");
    press("f2");
    press("space");
    chord("ctrl", "v");
    click("input_position");
  });
  const QStringList expected = {
      QString(R"({"row":1,"text":"%1"})").arg(QString::fromStdString(values[0].value1 + "0")),
      QString(R"({"row":2,"text":"%1"})").arg(QString::fromStdString(values[1].value1 + "0")),
      R"({"row":1,"text":"9.87"})",
      R"({"row":2,"text":"측정"})",
  };
  EXPECT_TRUE(pump_until([&] { return sim.record().size() >= expected.size(); }));
  EXPECT_EQ(sim.record(), expected);
}

// The LOT macros' steps through the points the simulator printed, paced by its own pictures
// searched on the real screen: each is seen in its state and not in the others.
TEST_F(X11InputTest, TheSimulatorsLotScreenTakesTheLotStepsAndItsPicturesShowItsState) {
  QTemporaryDir dir;
  QFile scenario(dir.filePath("scenario.json"));
  ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
  scenario.write(R"({"busy_ms": 50, "products": [{"lots": ["A1", "A2"]}, {"lots": ["B1"]}],
                     "rules": [{"lot": "A2", "first_in": "Z9"},
                               {"lot": "B1", "alert": "경고"},
                               {"lot": "C1", "never_ready": true}]})");
  scenario.close();
  TargetSim sim({"--scenario", scenario.fileName(), "--pictures", dir.path()});
  ASSERT_TRUE(sim.ready());
  const std::string input = dir.filePath("lot_input.png").toStdString();
  const std::string first_in = dir.filePath("first_in.png").toStdString();
  const std::string alert = dir.filePath("alert.png").toStdString();
  off_gui([&] {
    auto wait = [] { std::this_thread::sleep_for(10ms); };
    auto click = [&](const char* point) {
      layer->click(sim.point(point));
      wait();
    };
    auto press = [&](const char* key) {
      layer->key_press(key);
      wait();
    };
    auto chord = [&](const char* first, const char* second) {
      layer->key_chord(first, second);
      wait();
    };
    // What a probe sees, with a few looks allowed for the screen to catch up.
    auto sees = [&](const std::string& picture, bool expected) {
      for (int look = 0; look < 20; ++look) {
        if (layer->screen_search(picture, 0.8) == expected) return true;
        std::this_thread::sleep_for(50ms);
      }
      return false;
    };
    // A look right after the last key can come before the simulator has taken the LOT and
    // shown itself busy, and see the ready input of before: the record says when it has.
    auto taken = [&](qsizetype lines) {
      for (int i = 0; i < 200; ++i) {
        if (sim.record().size() >= lines) return true;
        std::this_thread::sleep_for(10ms);
      }
      return false;
    };
    EXPECT_TRUE(sees(input, true));
    EXPECT_TRUE(sees(first_in, false));
    EXPECT_TRUE(sees(alert, false));

    // Copy: the product row, the first LOT, then copy and down; the last stays selected.
    click("product_position");
    click("copy_position");
    std::vector<std::string> copied;
    for (int i = 0; i < 3; ++i) {
      chord("ctrl", "c");
      copied.push_back(layer->clipboard_read());
      press("down");
    }
    EXPECT_EQ(copied, (std::vector<std::string>{"A1", "A2", "A2"}));

    // A2 asks for Z9 first; the input is ready again behind the prompt.
    click("paste_position");
    layer->type_text("A2");
    EXPECT_TRUE(sees(first_in, true));
    EXPECT_TRUE(sees(input, true));
    layer->double_click(sim.point("first_in_position"), 0.1);
    wait();
    chord("ctrl", "c");
    EXPECT_NE(layer->clipboard_read().find("LOT: Z9 가"), std::string::npos);
    press("enter");
    EXPECT_TRUE(sees(first_in, false));
    click("paste_position");
    chord("ctrl", "a");
    press("delete");
    layer->type_text("Z9");
    wait();
    layer->key_press("enter");
    EXPECT_TRUE(taken(3));
    EXPECT_TRUE(sees(input, true));
    layer->type_text("A2");
    EXPECT_TRUE(taken(4));
    EXPECT_TRUE(sees(input, true));
    EXPECT_TRUE(sees(first_in, false));

    // B1 is refused with an alert and stays in the input until cleared.
    click("product_position");
    layer->click({sim.point("product_position").x, sim.point("product_position").y + 50});
    wait();
    click("paste_position");
    layer->type_text("B1");
    EXPECT_TRUE(sees(alert, true));
    EXPECT_TRUE(sees(input, false));
    press("enter");
    EXPECT_TRUE(sees(alert, false));
    click("paste_position");
    chord("ctrl", "a");
    press("delete");
    EXPECT_TRUE(sees(input, true));

    // Busy for good.
    layer->type_text("C1");
    EXPECT_TRUE(sees(input, false));
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(layer->screen_search(input, 0.8));
  });
  const QStringList expected = {
      R"({"lot":"A2","product":1})", R"({"lot":"A2","shown":"first_in"})",
      R"({"lot":"Z9","product":1})", R"({"lot":"A2","product":1})",
      R"({"lot":"B1","product":2})", R"({"lot":"B1","shown":"alert"})",
      R"({"lot":"C1","product":2})",
  };
  EXPECT_EQ(sim.record(), expected);
}

TEST_F(X11InputTest, ScreenSearchFindsADrawnPictureAndNotAnAbsentOne) {
  QTemporaryDir dir;
  const QImage picture = noise_image(120, 80, 11);
  const std::string shown = dir.filePath("shown.png").toStdString();
  const std::string absent = dir.filePath("absent.png").toStdString();
  ASSERT_TRUE(picture.save(QString::fromStdString(shown)));
  ASSERT_TRUE(noise_image(120, 80, 12).save(QString::fromStdString(absent)));

  EXPECT_FALSE(layer->screen_search(shown, 0.8));
  QLabel window;
  window.setPixmap(QPixmap::fromImage(picture));
  window.setWindowFlag(Qt::WindowStaysOnTopHint);
  show_active(window, {640, 420}, {200, 160});
  EXPECT_TRUE(pump_until([&] { return layer->screen_search(shown, 0.8); }));
  EXPECT_FALSE(layer->screen_search(absent, 0.8));
  window.hide();
  EXPECT_TRUE(pump_until([&] { return !layer->screen_search(shown, 0.8); }));
  EXPECT_THROW(layer->screen_search(dir.filePath("missing.png").toStdString(), 0.8), InputError);
}

// The search looks at the capture's own memory: it must show what a copied capture shows, and
// stay as it is while it is looked at, though another thread captures meanwhile.
TEST_F(X11InputTest, ALookAtTheScreenSeesWhatACaptureCopiesAndHoldsOffOtherCaptures) {
  const QImage picture = noise_image(160, 120, 5);
  QLabel window;
  window.setPixmap(QPixmap::fromImage(picture));
  window.setWindowFlag(Qt::WindowStaysOnTopHint);
  show_active(window, {300, 200}, {160, 120});
  const QPoint origin = window.mapToGlobal(QPoint(0, 0));
  const std::unique_ptr<NativeInput> native = make_native_input();
  ASSERT_TRUE(pump_until([&] {
    const ScreenPixels copy = native->capture_screen();
    const std::uint8_t* p =
        copy.bgra.data() + (static_cast<std::size_t>(origin.y()) * copy.width + origin.x()) * 4;
    return (qRgb(p[2], p[1], p[0]) & 0xFFFFFF) == (picture.pixel(0, 0) & 0xFFFFFF);
  }));
  const ScreenPixels copy = native->capture_screen();
  std::atomic<bool> other_done = false;
  std::thread other;
  native->look_at_screen([&](const ScreenView& view) {
    ASSERT_EQ(view.width, copy.width);
    ASSERT_EQ(view.height, copy.height);
    int differing = 0;
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        const std::size_t at =
            (static_cast<std::size_t>(origin.y() + y) * view.width + origin.x() + x) * 4;
        const std::uint8_t* seen = view.bgra + at;
        if (std::memcmp(seen, copy.bgra.data() + at, 3) != 0 ||
            qRgb(seen[2], seen[1], seen[0]) != picture.pixel(x, y)) {
          ++differing;
        }
      }
    }
    EXPECT_EQ(differing, 0);
    const std::vector<std::uint8_t> before(view.bgra, view.bgra + copy.bgra.size());
    other = std::thread([&] {
      native->capture_screen();
      other_done = true;
    });
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(other_done);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), view.bgra));
  });
  if (other.joinable()) other.join();
  EXPECT_TRUE(other_done);
}

}  // namespace
}  // namespace quarnel
