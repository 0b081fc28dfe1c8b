// The simulator's LOT screen without a real desktop: its rules on a virtual clock, its
// scenario files, and its widgets with the pictures it writes of them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <sstream>

#include "lot_protocol.h"
#include "lot_scenario.h"
#include "lot_window.h"
#include "off_gui.h"
#include "qt_printers.h"
#include "screen_search/image_match.h"
#include "sim_record.h"

namespace quarnel::sim {
namespace {

using Field = LotProtocol::Field;
using Box = LotProtocol::Box;

// Z9, C1 and Q1 stand in no product's list and are known through the rules alone. A1 is also the
// beginning of A12, so typing A1 leaves open whether more is to come.
LotScenario small_scenario() {
  LotScenario scenario;
  scenario.products = {{"제품 1", {"A1", "A2", "A3"}}, {"제품 2", {"B1", "A12"}}};
  scenario.rules = {
      {.lot = "A2", .first_in = "Z9"},
      {.lot = "B1", .alert = "이미 사용된 LOT"},
      {.lot = "C1", .never_ready = true},
      {.lot = "A3", .busy_ms = 500},
      {.lot = "Q1", .prompt_text = "선입 재고 있음"},
  };
  scenario.busy_ms = 100;
  return scenario;
}

// Drives the protocol with a script of steps on a virtual clock and records what it reports.
struct LotRun {
  std::string clipboard = "before";
  std::vector<std::string> copies;
  // Products are counted from 1 here, while the clicks count from 0: a LOT taken after "product 0"
  // is recorded with a 1.
  std::vector<std::pair<int, std::string>> taken;
  std::vector<std::pair<std::string, std::string>> shown;
  std::vector<std::string> ready;
  std::vector<std::string> errors;
  // Keyed by the absolute time at which each is due. Timers due at the same time keep the order in
  // which they were added.
  std::multimap<long, std::function<void()>> timers;
  long now = 0;
  std::unique_ptr<LotProtocol> protocol;

  // The busy times handed to a busy hook, and what ends each, when the run has one.
  std::vector<std::pair<int, std::function<void()>>> busy;

  explicit LotRun(LotScenario scenario = small_scenario(), int take_after_ms = 100,
                  bool busy_hook = false) {
    // The hooks capture `this`, so a run must stay where it was built.
    LotProtocol::Hooks hooks;
    hooks.copy_to_clipboard = [this](const std::string& text) {
      clipboard = text;
      copies.push_back(text);
    };
    hooks.taken = [this](int product, const std::string& lot) { taken.emplace_back(product, lot); };
    hooks.shown = [this](const std::string& box, const std::string& lot) {
      shown.emplace_back(box, lot);
    };
    hooks.ready = [this](const std::string& lot) { ready.push_back(lot); };
    hooks.error = [this](const std::string& message) { errors.push_back(message); };
    hooks.schedule = [this](int ms, std::function<void()> fn) {
      timers.emplace(now + ms, std::move(fn));
    };
    // Without this hook the protocol times the busy state through `schedule`, so `advance` ends
    // it.
    if (busy_hook) {
      hooks.busy = [this](int ms, std::function<void()> fn) {
        busy.emplace_back(ms, std::move(fn));
      };
    }
    protocol = std::make_unique<LotProtocol>(std::move(scenario), take_after_ms, std::move(hooks));
  }

  // Runs the timers due up to and including the new time, earliest first. The clock stands at each
  // timer's own due time while it runs, so what it schedules counts from there and still runs in
  // this call if it falls within it. With a quiet time and a busy time of 100 each, advance(200)
  // after the last key runs the take at 100 and the ready state at 200.
  void advance(long ms) {
    const long until = now + ms;
    while (!timers.empty() && timers.begin()->first <= until) {
      auto first = timers.begin();
      now = first->first;
      // The entry leaves the map before its function runs, because the function may add timers
      // itself.
      auto fn = std::move(first->second);
      timers.erase(first);
      fn();
    }
    // The rest of the time passes even when no timer is left.
    now = until;
  }

  // Steps: "product N", "lot N" (-1: below the last), "copy", "down", "field", "type TEXT"
  // (one key per character), "ctrl+a", "delete", "backspace", "enter", "pclick", "pdouble",
  // "pcopy", "boxenter", "wait MS".
  void run(const std::string& script) {
    // Steps are split at white space, so a typed text cannot contain any.
    std::istringstream in(script);
    std::string step;
    while (in >> step) {
      if (step == "product" || step == "lot") {
        int n;
        in >> n;
        step == "product" ? protocol->click_product(n) : protocol->click_lot(n);
      } else if (step == "type") {
        std::string text;
        in >> text;
        // Goes through QString so that a Korean syllable is one key, although it takes three bytes
        // in UTF-8.
        for (const QChar c : QString::fromStdString(text)) {
          protocol->field_type(QString(c).toStdString());
        }
      } else if (step == "wait") {
        long ms;
        in >> ms;
        advance(ms);
      } else {
        // A step that is not in this table makes at() throw, so a misspelt script fails instead of
        // skipping the step.
        static const std::map<std::string, void (LotProtocol::*)()> steps = {
            {"copy", &LotProtocol::lot_copy},
            {"down", &LotProtocol::lot_down},
            {"field", &LotProtocol::click_field},
            {"ctrl+a", &LotProtocol::field_select_all},
            {"delete", &LotProtocol::field_delete},
            {"backspace", &LotProtocol::field_backspace},
            {"enter", &LotProtocol::field_enter},
            {"pclick", &LotProtocol::prompt_click},
            {"pdouble", &LotProtocol::prompt_double_click},
            {"pcopy", &LotProtocol::prompt_copy},
            {"boxenter", &LotProtocol::box_enter},
        };
        (protocol.get()->*steps.at(step))();
      }
    }
  }
};

using Taken = std::vector<std::pair<int, std::string>>;
using Shown = std::vector<std::pair<std::string, std::string>>;

TEST(LotProtocol, TheCopySequenceCopiesTheSelectedLotAndDownStopsAtTheLast) {
  LotRun run;
  run.run(
      "product 0 lot 0 copy down copy down copy down copy down copy "
      "product 1 lot 0 copy down copy");
  // Four times down in a list of three: the last two stay on A3, which is copied three times in
  // all.
  EXPECT_EQ(run.copies, (std::vector<std::string>{"A1", "A2", "A3", "A3", "A3", "B1", "A12"}));
  EXPECT_TRUE(run.errors.empty()) << run.errors.front();
  // A product click shows its LOT list with nothing selected.
  run.run("product 0");
  EXPECT_EQ(run.protocol->selected_product(), 0);
  EXPECT_EQ(run.protocol->selected_lot(), -1);
}

// One typing script, with what must have been taken and the state of the input right after its
// last step.
struct TakeCase {
  const char* name;
  const char* script;
  Taken taken;
  Field field;
  long ready_after;  // ms more until the ready state; -1: not ready by then
};

// Each case has a fresh run with a quiet time and a usual busy time of 100 ms. Where the quiet
// time restarts, X comes at 0 and 7 at 60; at 120 just 60 ms have passed since the last key, so
// nothing is taken yet.
TEST(LotProtocol, TypedTextIsTakenWithoutEnterThenBusyThenReady) {
  const TakeCase cases[] = {
      {"a known LOT at its last key", "product 0 field type Z9", {{1, "Z9"}}, Field::busy, 100},
      {"a known LOT that begins another waits for the quiet time",
       "product 1 field type A1 wait 99",
       {},
       Field::typing,
       -1},
      {"... and is taken when it has passed",
       "product 1 field type A1 wait 100",
       {{2, "A1"}},
       Field::busy,
       100},
      {"Enter takes at once", "product 1 field type A1 enter", {{2, "A1"}}, Field::busy, 100},
      {"an unknown text after the quiet time",
       "product 0 field type X7 wait 100",
       {{1, "X7"}},
       Field::busy,
       100},
      {"a key restarts the quiet time",
       "product 0 field type X wait 60 type 7 wait 60",
       {},
       Field::typing,
       -1},
      {"its own busy time", "product 0 field type A3", {{1, "A3"}}, Field::busy, 500},
      {"never ready again", "product 0 field type C1 wait 100000", {{1, "C1"}}, Field::busy, -1},
      {"Korean text", "product 0 field type 가나다 wait 100", {{1, "가나다"}}, Field::busy, 100},
      {"backspace edits before the take",
       "product 0 field type A1X backspace wait 100",
       {{1, "A1"}},
       Field::busy,
       100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LotRun run;
    run.run(c.script);
    EXPECT_EQ(run.taken, c.taken);
    EXPECT_EQ(run.protocol->field(), c.field);
    EXPECT_TRUE(run.errors.empty()) << run.errors.front();
    // Checks the end of the busy time to the millisecond: for A3 the input must still be busy
    // after 499 ms and ready after 500.
    if (c.ready_after > 0) {
      run.advance(c.ready_after - 1);
      EXPECT_EQ(run.protocol->field(), Field::busy);
      run.advance(1);
      EXPECT_EQ(run.protocol->field(), Field::ready);
      EXPECT_EQ(run.protocol->field_text(), "");
    }
  }
}

// With work of its own for the busy time, the input is busy until that work is done, however
// long the clock runs, and the typing's quiet time still goes by the clock.
TEST(LotProtocol, ABusyHookEndsTheBusyTimeInsteadOfTheClock) {
  LotRun run(small_scenario(), 100, true);
  run.run("product 1 field type A1 wait 100");
  ASSERT_EQ(run.taken, (Taken{{2, "A1"}}));
  // The time and the function are read by index below, so the test stops here if the hook was not
  // called exactly once.
  ASSERT_EQ(run.busy.size(), 1u);
  EXPECT_EQ(run.busy[0].first, 100);
  run.advance(100000);
  EXPECT_EQ(run.protocol->field(), Field::busy);
  EXPECT_TRUE(run.ready.empty());
  // Calling the stored function is how the window's own work reports that it is done.
  run.busy[0].second();
  EXPECT_EQ(run.protocol->field(), Field::ready);
  EXPECT_EQ(run.ready, std::vector<std::string>{"A1"});
  EXPECT_TRUE(run.errors.empty());
}

TEST(LotProtocol, BackspaceRemovesAWholeCharacter) {
  LotRun run;
  // Removing a single byte instead would leave two bytes of the syllable behind as broken text.
  run.run("product 0 field type X가 backspace");
  EXPECT_EQ(run.protocol->field_text(), "X");
  run.run("backspace");
  // Emptying the input by hand brings it back to ready, and the quiet time started by the earlier
  // keys must not take the empty text later.
  EXPECT_EQ(run.protocol->field(), Field::ready);
  run.advance(1000);
  EXPECT_TRUE(run.taken.empty());
}

TEST(LotProtocol, AFirstInPromptComesUntilTheLotItNamesHasBeenTaken) {
  LotRun run;
  // A2 is taken at its last key, as no known LOT continues it. The 100 ms are its busy time, and
  // the prompt opens when they end.
  run.run("product 0 field type A2 wait 100");
  ASSERT_EQ(run.protocol->box(), Box::first_in);
  EXPECT_EQ(run.shown, (Shown{{"first_in", "A2"}}));
  // The input is ready again behind the prompt, so that the wait after the LOT ends.
  EXPECT_EQ(run.protocol->field(), Field::ready);
  // The double click selects the prompt's text; without it the copy would be reported as an error.
  run.run("pdouble pcopy");
  EXPECT_EQ(run.clipboard, first_in_prompt_text("Z9"));
  EXPECT_NE(run.clipboard.find("LOT: Z9 가"), std::string::npos) << run.clipboard;
  // The macro's first-in pass.
  run.run("boxenter field ctrl+a delete type Z9 enter wait 100 type A2 wait 100");
  EXPECT_EQ(run.protocol->box(), Box::none);
  EXPECT_EQ(run.protocol->field(), Field::ready);
  // Z9 is listed once although Enter followed it: its last key had already taken it, and the Enter
  // that met a busy input caused neither a second take nor an error.
  EXPECT_EQ(run.taken, (Taken{{1, "A2"}, {1, "Z9"}, {1, "A2"}}));
  // The second A2 brought no prompt, because Z9 had been taken by then.
  EXPECT_EQ(run.shown.size(), 1u);
  EXPECT_EQ(run.protocol->accepted(), (std::set<std::string>{"Z9", "A2"}));
  // Ready again after each of them, the first time behind the prompt.
  EXPECT_EQ(run.ready, (std::vector<std::string>{"A2", "Z9", "A2"}));
  EXPECT_TRUE(run.errors.empty()) << run.errors.front();

  // A prompt that names no LOT comes every time.
  run.run("type Q1 wait 100 boxenter type Q1 wait 100");
  EXPECT_EQ(run.protocol->box(), Box::first_in);
  EXPECT_EQ(run.protocol->box_text(), "선입 재고 있음");
  // One prompt from A2 and two from Q1, whose rule gives a text but no LOT that could settle it.
  EXPECT_EQ(run.shown.size(), 3u);
}

TEST(LotProtocol, AnAlertKeepsTheRefusedLotInTheInputUntilItIsCleared) {
  LotRun run;
  run.run("product 1 field type B1 wait 100");
  ASSERT_EQ(run.protocol->box(), Box::alert);
  EXPECT_EQ(run.shown, (Shown{{"alert", "B1"}}));
  // Unlike the first-in prompt, an alert does not leave the input ready behind it.
  EXPECT_EQ(run.protocol->field(), Field::held);
  EXPECT_EQ(run.protocol->field_text(), "B1");
  run.run("boxenter field ctrl+a delete");
  EXPECT_EQ(run.protocol->field(), Field::ready);
  run.run("type A12 wait 100 wait 100");
  EXPECT_EQ(run.taken, (Taken{{2, "B1"}, {2, "A12"}}));
  // B1 must be missing here: a refused LOT does not lead to the ready report, even after the input
  // has been cleared by hand.
  EXPECT_EQ(run.ready, (std::vector<std::string>{"A12"})) << "ready after an alert";
  EXPECT_TRUE(run.errors.empty()) << run.errors.front();

  // Not cleared: the next LOT is added to the refused one, which is reported at its first key.
  LotRun careless;
  // Closing the alert leaves B1 in the input, so the typed A1 makes it "B1A1", which Enter then
  // takes as an unknown LOT.
  careless.run("product 1 field type B1 wait 100 boxenter type A1 enter");
  // Two keys were typed behind the refused LOT, but just the first is reported.
  ASSERT_EQ(careless.errors.size(), 1u);
  EXPECT_NE(careless.errors[0].find("before the refused LOT \"B1\" was cleared"), std::string::npos)
      << careless.errors[0];
  EXPECT_EQ(careless.taken.back(), (std::pair<int, std::string>{2, "B1A1"}));
}

// Part of the message is enough, so the cases need not repeat its full wording.
struct BadCase {
  const char* script;
  const char* error;  // part of the one message expected
};

// Each script must cause exactly one report. C1 never gets ready, so scripts that type it find the
// input busy at the next step; A2 and B1 followed by 100 ms open the first-in prompt and the
// alert.
TEST(LotProtocol, StepsOutOfOrderAreReported) {
  const BadCase cases[] = {
      {"copy", "ctrl+c in the LOT list with no LOT selected"},
      {"product 0 copy", "ctrl+c in the LOT list with no LOT selected"},
      {"down", "down in the LOT list with no LOT selected"},
      {"product -1", "click below the last product"},
      {"lot 0", "click on the LOT list with no product selected"},
      {"product 0 lot -1", "click below the last LOT of product 1"},
      {"field type Z9", "LOT \"Z9\" taken with no product selected"},
      {"product 0 type C1 type A", "typed \"A\" while the LOT input is busy with \"C1\""},
      {"product 0 type C1 ctrl+a", "ctrl+a while the LOT input is busy"},
      {"product 0 type C1 delete", "delete while the LOT input is busy"},
      {"product 0 type A2 wait 100 product 1", "click on the product list while the first-in"},
      {"product 0 type A2 wait 100 field", "click on the LOT input while the first-in prompt"},
      {"product 1 type B1 wait 100 lot 0", "click on the LOT list while the alert is open"},
      {"product 0 type A2 wait 100 pcopy", "ctrl+c on the first-in prompt with its text not"},
      {"product 0 type A2 wait 100 pdouble pclick pcopy", "with its text not selected"},
      {"pcopy", "ctrl+c with no first-in prompt open"},
      {"boxenter", "enter with no prompt or alert open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    LotRun run;
    run.run(c.script);
    // The text after << is built only if the count is not 1, so a list that is not empty then has
    // a second entry to show.
    ASSERT_EQ(run.errors.size(), 1u) << (run.errors.empty() ? "" : run.errors[1]);
    EXPECT_NE(run.errors[0].find(c.error), std::string::npos) << run.errors[0];
  }
}

TEST(LotScenario, AFileGivesProductsRulesAndTheBusyTime) {
  const auto scenario = parse_scenario(R"({
    "busy_ms": 150,
    "products": [{"name": "제품 가", "lots": ["A1", "A2"]}, {"lots": []}],
    "rules": [{"lot": "A2", "first_in": "Z9"},
              {"lot": "B1", "alert": "경고 문구", "busy_ms": 0},
              {"lot": "C1", "never_ready": true},
              {"lot": "Q1", "prompt_text": "LOT:\nQ7 가"}]})");
  EXPECT_EQ(scenario.busy_ms, 150);
  // The second product has no name in the file and gets one from its place in the list; its empty
  // LOT list is accepted.
  EXPECT_EQ(scenario.products, (std::vector<Product>{{"제품 가", {"A1", "A2"}}, {"제품 2", {}}}));
  // Whole rules are compared, so a field that the file leaves out must keep the default of
  // LotRule, and a busy time of 0 must be kept as given.
  EXPECT_EQ(scenario.rules, (std::vector<LotRule>{{.lot = "A2", .first_in = "Z9"},
                                                  {.lot = "B1", .busy_ms = 0, .alert = "경고 문구"},
                                                  {.lot = "C1", .never_ready = true},
                                                  {.lot = "Q1", .prompt_text = "LOT:\nQ7 가"}}));
  EXPECT_EQ(scenario.rule_for("B1")->alert, "경고 문구");
  // A LOT without a rule gives a null pointer, which callers have to check for.
  EXPECT_EQ(scenario.rule_for("A1"), nullptr);
}

// Each text is wrong in one way, and the message must name the place. Products and rules are
// counted from 1 in these messages, and seven products are one more than allowed.
TEST(LotScenario, BadFilesAreRefusedWithTheReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"[", "not JSON"},
      {"[]", "must be a JSON object"},
      {"{}", "needs a list of products"},
      {R"({"products": [{"lots": ["A"]}], "extra": 1})", "unknown key \"extra\""},
      {R"({"products": [{"lots": "A"}]})", "product 1 needs a list \"lots\""},
      {R"({"products": [{"lots": [1]}]})", "product 1 LOT must be a text"},
      {R"({"products": [{"lots": []},{"lots": []},{"lots": []},{"lots": []},{"lots": []},
           {"lots": []},{"lots": []}]})",
       "at most 6 products"},
      {R"({"products": [{"lots": []}], "busy_ms": -1})", "busy_ms must be a whole number"},
      {R"({"products": [{"lots": []}], "rules": [{"first_in": "A"}]})", "rule 1 \"lot\""},
      {R"({"products": [{"lots": []}], "rules": [{"lot": "A"}, {"lot": "A"}]})",
       "two rules for the LOT A"},
      {R"({"products": [{"lots": []}], "rules": [{"lot": "A", "alarm": "x"}]})",
       "unknown key \"alarm\""},
  };
  for (const auto& [text, reason] : cases) {
    SCOPED_TRACE(text);
    try {
      parse_scenario(text);
      // Reached only when the parser did not throw.
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(read_scenario_file("/nonexistent/scenario.json"), std::runtime_error);
}

TEST(LotScenario, TheBuiltInOneNamesItsFirstInLotInItsPrompt) {
  const auto scenario = builtin_scenario();
  ASSERT_EQ(scenario.products.size(), 4u);
  for (const auto& product : scenario.products) EXPECT_EQ(product.lots.size(), 6u);
  const LotRule* first_in = nullptr;
  for (const auto& rule : scenario.rules) {
    if (rule.first_in) first_in = &rule;
  }
  // The text below is built from this rule's LOT, so the test must stop here if no rule names one.
  ASSERT_NE(first_in, nullptr);
  EXPECT_NE(first_in_prompt_text(*first_in->first_in).find("LOT: " + *first_in->first_in + " 가"),
            std::string::npos);
}

// Turns a Qt picture into the packed form that the search reads: four bytes a pixel in the order
// blue, green, red, with the fourth set to 0, and rows that follow each other without padding.
ScreenPixels pixels_of(const QImage& source) {
  // In this format each pixel is one 32-bit value, which is what makes reading the lines as QRgb
  // below valid, whatever format the picture came in.
  const QImage image = source.convertToFormat(QImage::Format_RGB32);
  ScreenPixels pixels;
  pixels.width = image.width();
  pixels.height = image.height();
  pixels.bgra.resize(static_cast<std::size_t>(pixels.width) * pixels.height * 4);
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      std::uint8_t* out = pixels.bgra.data() + (static_cast<std::size_t>(y) * pixels.width + x) * 4;
      out[0] = static_cast<std::uint8_t>(qBlue(line[x]));
      out[1] = static_cast<std::uint8_t>(qGreen(line[x]));
      out[2] = static_cast<std::uint8_t>(qRed(line[x]));
      out[3] = 0;
    }
  }
  return pixels;
}

// The LOT window's widgets with Qt events as the X server would deliver them.
class LotWindowTest : public testing::Test {
 protected:
  // Also called in the middle of a test to start over with a new window. The old window has to go
  // first, since this replaces the record it was built with.
  void SetUp() override {
    record = std::make_unique<SimRecord>(dir.filePath("record.jsonl"));
    LotOptions options;
    options.scenario = small_scenario();
    // Real time passes in these tests, so the busy time is cut to 40 ms. It still has to be waited
    // for by handling events.
    options.scenario.busy_ms = 40;
    // Long: the text typed in these tests is taken at its last key or at Enter, and a
    // picture search must not see a half-typed text taken under its feet.
    options.take_after_ms = 5000;
    window = std::make_unique<LotWindow>(std::move(options), *record);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  QStringList record_lines() {
    QFile file(dir.filePath("record.jsonl"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Skipping empty parts drops the piece behind the last line break, so the list holds just the
    // record's lines.
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  }
  // With `twice`, a plain click comes first and the double click follows at the same point.
  void click(QWidget* widget, QPoint at, bool twice = false) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    if (twice) QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
  }
  void click_product(int row) {
    // Aims at the middle of the row, counted from 0: row 1 is hit one and a half row heights below
    // the top.
    click(window->products(), QPoint(100, row * PRODUCT_ROW_HEIGHT + PRODUCT_ROW_HEIGHT / 2));
  }
  void click_input() { click(window->input(), window->input()->rect().center()); }
  // Types as the input layer does, one key per character, into whatever has the focus.
  void type(const QString& text) {
    // The focus is asked for again at each character, because a key can open a box that takes the
    // keyboard.
    for (const QChar c : text) QTest::keyClicks(QApplication::focusWidget(), QString(c));
  }
  bool wait_for(LotProtocol::Field field) {
    // Handles events while it waits, as the window's timers would not fire otherwise, and gives up
    // after the default limit of three seconds.
    return testing_support::pump_until([&] { return window->protocol().field() == field; });
  }
  // Best scores of the three pictures on the window as it is drawn now.
  std::map<std::string, double> scores() {
    // Lets pending events be handled first, so that the window has caught up with the last step.
    QApplication::processEvents();
    // Draws the widget itself instead of reading the screen, so other windows on top do not
    // matter.
    const ScreenPixels screen = pixels_of(window->grab().toImage());
    std::map<std::string, double> result;
    for (const char* name : {"lot_input.png", "first_in.png", "alert.png"}) {
      const QImage picture(dir.filePath(name));
      // A picture that cannot be read gets -2, which would also pass for "not found"; the test
      // using these scores therefore checks first that all three can be read.
      result[name] = picture.isNull() ? -2 : best_match_score(screen, pixels_of(picture));
    }
    return result;
  }

  // Members are destroyed in reverse order: first the window, then the record it was given, and
  // last the directory with the record's file.
  QTemporaryDir dir;
  std::unique_ptr<SimRecord> record;
  std::unique_ptr<LotWindow> window;
};

TEST_F(LotWindowTest, EachPictureIsFoundInItsStateAndInNoOther) {
  // Written once, before any input. The files stay in the directory, so the second window further
  // down is compared with the pictures of the first.
  ASSERT_EQ(window->write_pictures(dir.path()), "");
  for (const char* name : {"lot_input.png", "first_in.png", "alert.png"}) {
    const QImage picture(dir.filePath(name));
    ASSERT_FALSE(picture.isNull()) << name;
    EXPECT_FALSE(picture.hasAlphaChannel()) << name;
  }
  // The three flags tell which picture must be found in the state. A score from 0.8 up to 0.99
  // fails either way, which keeps a clear gap between found and not found.
  const auto expect = [&](const char* state, bool input, bool first_in, bool alert) {
    SCOPED_TRACE(state);
    const auto s = scores();
    const auto check = [&](const char* name, bool found) {
      if (found) {
        EXPECT_GE(s.at(name), 0.99) << name;
      } else {
        EXPECT_LT(s.at(name), 0.8) << name;
      }
    };
    check("lot_input.png", input);
    check("first_in.png", first_in);
    check("alert.png", alert);
  };
  expect("ready", true, false, false);

  click_product(0);
  click_input();
  // X is no known LOT, so it stays in the typing state for the quiet time of 5 seconds, long
  // enough for the searches that follow.
  type("X");
  ASSERT_EQ(window->protocol().field(), LotProtocol::Field::typing);
  expect("typing", false, false, false);
  // A selection changes how the text is drawn, and the picture of the ready input must not match
  // that either.
  QTest::keyClick(window->input(), Qt::Key_A, Qt::ControlModifier);
  expect("typing, all selected", false, false, false);
  QTest::keyClick(window->input(), Qt::Key_Delete);
  // C1 is never ready again, so the busy state cannot end while its picture is searched for.
  type("C1");
  ASSERT_EQ(window->protocol().field(), LotProtocol::Field::busy);
  expect("busy", false, false, false);

  // The input would stay busy with C1 for good, so the other states need a new window.
  window = nullptr;
  SetUp();
  click_product(0);
  click_input();
  type("A2");
  // A2 is taken at its last key and the prompt opens after the busy time, so events must be
  // handled until then.
  ASSERT_TRUE(testing_support::pump_until(
      [&] { return window->protocol().box() == LotProtocol::Box::first_in; }));
  expect("first-in prompt, the input ready behind it", true, true, false);

  // Closes the prompt, as clicks on the lists or the input behind it would be recorded as errors.
  QTest::keyClick(window->first_in_box(), Qt::Key_Return);
  click_product(1);
  click_input();
  type("B1");
  ASSERT_TRUE(testing_support::pump_until(
      [&] { return window->protocol().box() == LotProtocol::Box::alert; }));
  // The input's picture shows the ready state, so it must not be found while the refused B1 is
  // still in the input.
  expect("alert, the refused LOT in the input", false, false, true);
  EXPECT_TRUE(record_lines().filter("error").isEmpty()) << record_lines().join("\n").toStdString();
}

TEST_F(LotWindowTest, TheMacrosKeysReachTheirElementsAndAreRecorded) {
  // Copy: the LOT list takes Ctrl+C and Down once clicked.
  click_product(1);
  // Half a row height down is the middle of the first LOT, B1; the Down key below moves on to A12.
  click(window->lots(), QPoint(100, LOT_ROW_HEIGHT / 2));
  QTest::keyClick(window->lots(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "B1");
  QTest::keyClick(window->lots(), Qt::Key_Down);
  QTest::keyClick(window->lots(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "A12");

  // Paste with a first-in prompt: it takes the keyboard when it opens, a double click and
  // Ctrl+C copy its text, Enter closes it and gives the keyboard back to the LOT input.
  click_product(0);
  click_input();
  type("A2");
  ASSERT_TRUE(testing_support::pump_until([&] { return window->first_in_box()->isVisible(); }));
  EXPECT_TRUE(window->first_in_box()->hasFocus());
  const QPoint in_text = window->first_in_box()->text_rect().topLeft() + QPoint(80, 10);
  // The point clicked in the prompt must be the one the window gives out as "first_in_position",
  // in screen coordinates, so the test clicks where a user of that position would.
  EXPECT_EQ(window->first_in_box()->mapToGlobal(in_text),
            QPoint(window->points().value("first_in_position").toArray().at(0).toInt(),
                   window->points().value("first_in_position").toArray().at(1).toInt()));
  click(window->first_in_box(), in_text, true);
  QTest::keyClick(window->first_in_box(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), first_in_prompt_text("Z9"));
  QTest::keyClick(window->first_in_box(), Qt::Key_Return);
  EXPECT_FALSE(window->first_in_box()->isVisible());
  EXPECT_TRUE(window->input()->hasFocus());
  // Typed without a click before it, which works only because closing the prompt gave the focus
  // back to the input.
  type("Z9");
  QTest::keyClick(window->input(), Qt::Key_Return);
  // Z9 was taken at its last key, so the input is already busy here and the wait cannot end on an
  // earlier ready state.
  ASSERT_TRUE(wait_for(LotProtocol::Field::ready));
  type("A2");
  ASSERT_TRUE(wait_for(LotProtocol::Field::ready));
  // Z9 has been taken, so the same LOT that opened the prompt before goes through without it.
  EXPECT_FALSE(window->first_in_box()->isVisible());

  // A key the LOT input does not know is an error.
  QTest::keyClick(window->input(), Qt::Key_F5);
  // The whole record is compared, so an extra line fails too: copies, ready states and the Enter
  // after Z9 must leave none.
  EXPECT_EQ(record_lines(),
            (QStringList{R"({"lot":"A2","product":1})", R"({"lot":"A2","shown":"first_in"})",
                         R"({"lot":"Z9","product":1})", R"({"lot":"A2","product":1})",
                         R"({"error":"unexpected key F5 in the LOT input"})"}));
}

}  // namespace
}  // namespace quarnel::sim
