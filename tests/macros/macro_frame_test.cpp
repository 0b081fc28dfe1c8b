// The frame with real widgets (offscreen): the popup, its stop button, the start sequence and
// the two work-standard commands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

#include "files/value_folder.h"
#include "macro_fixture.h"
#include "macros/entry_journal.h"
#include "macros/hand_stop.h"
#include "macros/macro_frame.h"
#include "macros/plc_copy.h"
#include "macros/plc_value_paste.h"
#include "macros/running_popup.h"
#include "platform/gui_thread.h"
#include "platform/message_box.h"

namespace quarnel::testing {
namespace {

// Drives the macro commands with real Qt widgets, while a recording input and sleeper replace the
// desktop so that a test can compare the steps taken. A command started on the test thread, which
// is also the GUI thread, shows the popup and launches a worker; the worker's end is handed back
// to the GUI thread and needs its event loop. Tests therefore check the start state first, then
// wait for the end, then read trace, boxes and log. Popup, settings, stop flag and host are
// globals, so setup and teardown put them back.
class GuiMacro : public MacroFixture {
 protected:
  // The base setup goes first because it provides the scratch folder and the default settings that
  // the later steps and the commands rely on.
  void SetUp() override {
    MacroFixture::SetUp();
    main_window = std::make_unique<QWidget>();
    main_window->resize(500, 560);
    main_window->show();
    // The host holds plain pointers to the window and to the recorders of this fixture, so
    // commands started by a test send their input into the trace. They must stay valid until the
    // host is cleared in TearDown.
    set_macro_host({main_window.get(), &input, &sleeper, {}});
    // Replaces the real box, which would wait for an operator, by a record of the request. Whether
    // the popup was up is noted at that moment, since afterwards it could no longer be told.
    set_message_box_handler([this](const BoxRequest& r) {
      boxes.push_back(r);
      popup_at_box.push_back(!running_popup.isNull());
      return true;
    });
    // These variables outlive a test, so a row count, file choice or macro name left by the
    // previous one is overwritten here.
    entry_repeat_count_var.set("35");
    selected_spec_file.set("");
    running_macro.clear();
  }

  void TearDown() override {
    // The worker uses the recorders and the window through the host, so it has to be finished
    // before any of them is taken down.
    ASSERT_TRUE(QTest::qWaitFor([] { return !macro_running(); }, 10000));
    close_running_popup();
    set_message_box_handler({});
    // Cleared before the window is destroyed, so that the host does not keep a pointer to a
    // deleted widget.
    set_macro_host({});
    main_window.reset();
    MacroFixture::TearDown();
  }

  // Waits with the event loop running. A plain sleep would not do: the guard is released by the
  // end that runs on this thread, so macro_running() would stay true. Gives up after ten seconds
  // and returns false.
  static bool wait_for_macro_end() {
    return QTest::qWaitFor([] { return !macro_running(); }, 10000);
  }

  // Text of the settings file on disk, empty if the file does not exist. It shows what was saved,
  // whereas stored_repeat_count() shows what is held in memory.
  std::string plc_file() const {
    std::ifstream in(folder / "plc_settings.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The -999 marks a missing or non-numeric entry. It differs from the row counts used here, among
  // them 0 and -4, so a lost setting cannot pass for a stored one.
  std::int64_t stored_repeat_count() const {
    const auto n = as_number(find_value(*plc_settings.get(), "repeat_count"));
    return n ? static_cast<std::int64_t>(*n) : -999;
  }

  // Matches whole trace entries. A step that failed is recorded with " FAILED" behind it and is
  // therefore not counted.
  int count(const std::string& step) const {
    return static_cast<int>(std::count(trace.begin(), trace.end(), step));
  }

  std::unique_ptr<QWidget> main_window;
  std::vector<BoxRequest> boxes;
  std::vector<bool> popup_at_box;  // whether a popup was still up when each box came
};

QColor pixel(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

// Worked example for 1920 x 1080: the width is 422.4 cut to 422, the height 237.6 cut to 237, x is
// (1920 - 422) / 2 = 749 and y is 32.4 cut to 32. An odd remainder is cut as well: (1280 - 281) /
// 2 gives 499. A 1 x 1 screen comes down to zeros instead of failing.
TEST(RunningPopupGeometry, TwentyTwoPercentTruncatedCentredThreePercentFromTheTop) {
  struct Case {
    int w, h;
    PopupGeometry expected;
  };
  const Case cases[] = {
      {1920, 1080, {749, 32, 422, 237}}, {1366, 768, {533, 23, 300, 168}},
      {1280, 1024, {499, 30, 281, 225}}, {3840, 2160, {1498, 64, 844, 475}},
      {800, 600, {312, 18, 176, 132}},   {1, 1, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(running_popup_geometry(c.w, c.h), c.expected) << c.w << "x" << c.h;
  }
}

// The spacing left is the available height minus the content, held between 0 and the full 52. With
// 151 available for 100 of content 51 remain; with 80 the difference is negative and the result is
// 0.
TEST(RunningPopupSpacing, GivesWayOnlyAsMuchAsTheContentNeeds) {
  struct Case {
    int available, content;
    int total;  // the spacing that remains
  };
  const Case cases[] = {
      {176, 100, 52},  // 1920 x 1080: room to spare, the full spacing
      {152, 100, 52},  // exactly enough
      {151, 100, 51}, {120, 100, 20}, {107, 100, 7},
      {100, 100, 0},  {80, 100, 0},  // content alone is too tall: no spacing at all
  };
  for (const auto& c : cases) {
    const PopupBodySpacing s = fit_popup_body_spacing(c.available, c.content);
    EXPECT_EQ(s.total(), c.total) << c.available << " for " << c.content;
    // The total alone could hide one gap that grew while another went negative, so each part is
    // also held between 0 and its full size.
    const PopupBodySpacing full;
    EXPECT_TRUE(s.top <= full.top && s.above_warning <= full.above_warning &&
                s.below_warning <= full.below_warning && s.above_line <= full.above_line &&
                s.below_line <= full.below_line && s.bottom <= full.bottom && s.top >= 0 &&
                s.above_warning >= 0 && s.below_warning >= 0 && s.above_line >= 0 &&
                s.below_line >= 0 && s.bottom >= 0)
        << c.available << " for " << c.content;
  }
  // Pins the parts of the unshrunk layout. The four checked here add up to 32 of the 52, which
  // leaves 20 for the two gaps around the line.
  const PopupBodySpacing full = fit_popup_body_spacing(176, 100);
  EXPECT_EQ(full.top, 10);
  EXPECT_EQ(full.above_warning, 8);
  EXPECT_EQ(full.below_warning, 4);
  EXPECT_EQ(full.bottom, 10);
}

// Finds the parts by object name, so renaming a widget in the popup breaks this test even if it
// looks the same. The no-focus flag matters because the macro's keys go to whichever window has
// the focus.
TEST_F(GuiMacro, ThePopupShowsTheRunningMacroAWarningAndAStopButton) {
  running_macro = "작업표준 복사";
  QWidget* popup = show_running_popup();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(running_popup.data(), popup);
  EXPECT_EQ(popup->windowTitle(), QStringLiteral("조작금지"));
  EXPECT_TRUE(popup->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(popup->windowFlags() & Qt::WindowDoesNotAcceptFocus);
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  const PopupGeometry g = running_popup_geometry(screen.width(), screen.height());
  EXPECT_EQ(popup->size(), QSize(g.width, g.height));
  // Equal minimum and maximum sizes mean that the window cannot be resized.
  EXPECT_EQ(popup->minimumSize(), popup->maximumSize());

  auto* title = popup->findChild<QLabel*>("running_popup_title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), QStringLiteral("작업표준 복사  중"));
  EXPECT_TRUE(title->font().bold());
  EXPECT_EQ(title->font().pointSizeF(), 20);
  auto* header = popup->findChild<QWidget*>("running_popup_header");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->height(), 60);
  auto* warning = popup->findChild<QLabel*>("running_popup_warning");
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(warning->text(), QStringLiteral("화면 조작을 하지 마세요."));
  EXPECT_TRUE(warning->font().bold());
  EXPECT_EQ(warning->font().pointSizeF(), 18);
  auto* stop = popup->findChild<QPushButton*>("running_popup_stop");
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(stop->text(), QStringLiteral("중  지"));
  EXPECT_TRUE(stop->font().bold());
  EXPECT_EQ(stop->font().pointSizeF(), 13);

  // The colours as painted: header band, the line under it, the body.
  const QImage image = popup->grab().toImage();
  // The header is 60 high, so row 60 is the first one below it and shows the line; row 62 already
  // belongs to the body. The samples sit at x = 2, away from the centred text.
  EXPECT_EQ(pixel(image, 2, 2), QColor("#4a6fa5"));
  EXPECT_EQ(pixel(image, 2, 60), QColor("#6384b5"));
  EXPECT_EQ(pixel(image, 2, 62), QColor("#f4f6f9"));
}

// The first pointer is already null when the second call returns, with no wait in the test: the
// old popup is deleted during the call and not merely hidden. Otherwise two popups could exist
// while running_popup knows just one.
TEST_F(GuiMacro, AStillRecordedPopupIsClosedBeforeTheNextIsBuilt) {
  running_macro = "A";
  QPointer<QWidget> first = show_running_popup();
  running_macro = "B";
  QPointer<QWidget> second = show_running_popup();
  EXPECT_TRUE(first.isNull());
  ASSERT_FALSE(second.isNull());
  EXPECT_EQ(running_popup.data(), second.data());
  EXPECT_EQ(second->findChild<QLabel*>("running_popup_title")->text(), QStringLiteral("B  중"));
}

// Goes through three states: no popup yet, a popup closed by its title bar, and a second close
// after that. The title bar may delete the widget later through the event loop, hence the wait,
// and it must leave the stop flag alone.
TEST_F(GuiMacro, ClosingIsSafeWhenThePopupIsGoneOrNeverExisted) {
  close_running_popup();
  EXPECT_TRUE(running_popup.isNull());
  show_running_popup();
  running_popup->close();  // the title bar's close control
  EXPECT_TRUE(QTest::qWaitFor([] { return running_popup.isNull(); }, 5000));
  EXPECT_FALSE(stop_macro.load());
  close_running_popup();
  EXPECT_TRUE(running_popup.isNull());
}

// Hiding and deleting are checked apart. The popup must be invisible as soon as the click returns,
// but its deletion may wait for the event loop, because the click is still being handled by a
// button that belongs to it.
TEST_F(GuiMacro, TheStopButtonSetsTheFlagAndTakesThePopupAwayAtOnce) {
  show_running_popup();
  QPointer<QWidget> popup = running_popup;
  auto* stop = popup->findChild<QPushButton*>("running_popup_stop");
  QTest::mouseClick(stop, Qt::LeftButton);
  EXPECT_TRUE(stop_macro.load());
  EXPECT_FALSE(popup->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return popup.isNull(); }, 5000));
  close_running_popup();  // the worker's later end finds it gone
  EXPECT_TRUE(running_popup.isNull());
}

// The checks between the command and the wait cannot race with a fast worker: the end that closes
// the popup needs this thread's event loop, which does not run until wait_for_macro_end().
TEST_F(GuiMacro, CopyCommandRunsTheStartSequenceAndTheWorker) {
  entry_repeat_count_var.set(" 12 ");
  set_plc("use_random", false);
  stop_macro.store(true);  // left over from an earlier stop
  bool popup_seen_by_worker = false;
  sleeper.on_wait = [&](int n) {
    if (n == 1) popup_seen_by_worker = true;
  };
  run_plc_copy();
  EXPECT_FALSE(stop_macro.load());
  EXPECT_TRUE(main_window->isMinimized());
  EXPECT_EQ(running_macro, "작업표준 복사");
  ASSERT_FALSE(running_popup.isNull());
  EXPECT_EQ(running_popup->findChild<QLabel*>("running_popup_title")->text(),
            QStringLiteral("작업표준 복사  중"));
  // The blanks around " 12 " are ignored, and the number is both held in memory and written to the
  // file by the time the command returns.
  EXPECT_EQ(stored_repeat_count(), 12);
  EXPECT_NE(plc_file().find("\"repeat_count\": 12"), std::string::npos) << plc_file();

  ASSERT_TRUE(wait_for_macro_end());
  EXPECT_TRUE(popup_seen_by_worker);
  EXPECT_TRUE(running_popup.isNull());
  EXPECT_TRUE(main_window->isMinimized());  // the end does not restore it
  EXPECT_EQ(trace.front(), "wait 0.5");
  EXPECT_EQ(trace[1], "click 1684,273");
  // Each row sends f2 once, so this count stands for the number of rows worked through, here and
  // in the tests below.
  EXPECT_EQ(count("key f2"), 12);
  EXPECT_TRUE(boxes.empty());
}

// With zero rows just the opening remains, so the whole trace can be compared and the start click
// stands out: 1616,278 for choice 1 against 1684,273 for choice 2.
TEST_F(GuiMacro, CopyStartsFromTheColumnOfTheValueChoice) {
  entry_repeat_count_var.set("0");
  selected_value.set("이전 측정값1");
  run_plc_copy();
  ASSERT_TRUE(wait_for_macro_end());
  EXPECT_EQ(trace, (Trace{"wait 0.5", "click 1616,278", "wait 0.01"}));
  EXPECT_EQ(stored_repeat_count(), 0);
}

// The entry is checked before anything is changed: the stored count keeps its default 35, no file
// is written and the window is not minimised. The last entry consists of digits alone but exceeds
// 64 bits, and it is refused like the others instead of being cut or wrapped.
TEST_F(GuiMacro, ARowCountThatIsNoWholeNumberShowsTheErrorBoxAndStartsNothing) {
  for (const char* entry : {"12.0", "", "  ", "abc", "1 2", "1,000", "99999999999999999999"}) {
    SCOPED_TRACE(entry);
    boxes.clear();
    entry_repeat_count_var.set(entry);
    run_plc_copy();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0],
              (BoxRequest{BoxKind::error, "오류", "작업표준 마지막 번호는 정수여야 합니다."}));
    EXPECT_FALSE(macro_running());
    EXPECT_TRUE(running_popup.isNull());
    EXPECT_FALSE(main_window->isMinimized());
    EXPECT_EQ(stored_repeat_count(), 35);
    EXPECT_FALSE(std::filesystem::exists(folder / "plc_settings.json"));
    EXPECT_TRUE(trace.empty());
  }
}

// The first entry is a full-width 3 and the last an Arabic-Indic 1. A negative count is accepted
// and stored as it is, and its macro ends without a box.
TEST_F(GuiMacro, RowCountsInOtherScriptsAndWithSignsAreWholeNumbers) {
  for (const auto& [entry, rows] : std::vector<std::pair<const char*, std::int64_t>>{
           {"\uff13", 3}, {"+2", 2}, {"-4", -4}, {"\u0661", 1}}) {
    SCOPED_TRACE(entry);
    entry_repeat_count_var.set(entry);
    run_plc_copy();
    ASSERT_TRUE(wait_for_macro_end());
    EXPECT_EQ(stored_repeat_count(), rows);
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(GuiMacro, WhileAMacroRunsTheCommandsStartNothing) {
  set_plc("use_random", false);
  entry_repeat_count_var.set("2");
  // Hold the first worker inside its first row while the operator presses again.
  bool hold = true;
  std::mutex m;
  std::condition_variable cv;
  // Runs on the worker thread. The first wait opens the macro and the second follows the start
  // click, so the fourth lies inside the first row. Blocking here keeps the guard taken for as
  // long as the checks below need.
  sleeper.on_wait = [&](int n) {
    if (n != 4) return;
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return !hold; });
  };
  run_plc_copy();
  ASSERT_TRUE(macro_running());
  QPointer<QWidget> popup = running_popup;

  entry_repeat_count_var.set("7");
  run_plc_copy();
  // This entry would bring up the error box if it were read, so the empty box list below shows
  // that the guard is asked before the entry is checked.
  entry_repeat_count_var.set("12.0");
  run_plc_copy();
  run_plc_value_paste();
  EXPECT_TRUE(boxes.empty());                     // not even the error box
  EXPECT_EQ(stored_repeat_count(), 2);            // nothing stored
  EXPECT_EQ(running_popup.data(), popup.data());  // the same popup

  {
    // Changed under the mutex, since the worker tests it under the same lock; without that the
    // wake-up could be missed and the worker would wait for ever.
    std::lock_guard lock(m);
    hold = false;
  }
  cv.notify_all();
  ASSERT_TRUE(wait_for_macro_end());
  // Two rows and a single start click: the first macro kept its own count, and the refused presses
  // were not queued for later.
  EXPECT_EQ(count("key f2"), 2);
  EXPECT_EQ(count("click 1684,273"), 1);
}

// The second half shows that a failure leaves nothing behind: the guard is free, a new popup
// appears and the one row asked for is entered.
TEST_F(GuiMacro, AFailingOperationClosesThePopupLogsAndTheNextMacroStartsNormally) {
  entry_repeat_count_var.set("3");
  set_plc("use_random", false);
  input.fail_at = 5;  // start click, f2, ctrl+c, clipboard read, right
  run_plc_copy();
  ASSERT_TRUE(wait_for_macro_end());
  EXPECT_TRUE(running_popup.isNull());
  EXPECT_TRUE(main_window->isMinimized());
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(trace.back(), "key right FAILED");
  EXPECT_NE(read_log().find("| 작업표준 복사 | simulated failure of operation 5 (key right)"),
            std::string::npos)
      << read_log();

  // Zero turns the simulated failure off. The operation counter runs on from the first macro, so
  // it is already past any small number.
  input.fail_at = 0;
  trace.clear();
  boxes.clear();
  entry_repeat_count_var.set("1");
  run_plc_copy();
  ASSERT_FALSE(running_popup.isNull());
  ASSERT_TRUE(wait_for_macro_end());
  EXPECT_EQ(count("key f2"), 1);
  EXPECT_TRUE(boxes.empty()) << "a macro that ends normally shows nothing";
}

// The box of an early end comes once the popup is gone and tells what failed, at which row,
// and which rows were entered before it; nothing is sent after the failure.
TEST_F(GuiMacro, AnEarlyEndShowsWhatStoppedItWhereAndWhatWasEntered) {
  // Operation 1 is the start click and row r begins at 2 + 11 * (r - 1). So 5 is the fourth
  // operation of row 1, 16 = 1 + 11 + 4 is the same key in row 2, and 31 = 1 + 22 + 8 is the input
  // click of row 3. The cases also cover the wordings for no row, one row and a range of rows
  // entered before.
  struct Case {
    int fail_at;  // 1: the start click; then 11 operations per row
    const char* reason;
    const char* place;
    const char* entered;
  };
  const Case cases[] = {
      {1,
       "(1684, 273) 위치를 클릭하지 못했습니다. (simulated failure of operation 1 (click "
       "1684,273))",
       "첫 행을 시작하기 전", "입력된 값은 없습니다."},
      {5, "\"right\" 키를 누르지 못했습니다. (simulated failure of operation 5 (key right))",
       "1번째 행 (이 행은 다 입력되지 않았을 수 있으니 확인하세요)",
       "그 앞에 입력된 행은 없습니다."},
      {16, "\"right\" 키를 누르지 못했습니다. (simulated failure of operation 16 (key right))",
       "2번째 행 (이 행은 다 입력되지 않았을 수 있으니 확인하세요)", "1번째 행은 입력되었습니다."},
      {31,
       "(1139, 437) 위치를 클릭하지 못했습니다. (simulated failure of operation 31 (click "
       "1139,437))",
       "3번째 행 (이 행은 다 입력되지 않았을 수 있으니 확인하세요)",
       "1~2번째 행은 입력되었습니다."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fail_at);
    reset_state();
    set_plc("use_random", false);
    entry_repeat_count_var.set("5");
    boxes.clear();
    popup_at_box.clear();
    trace.clear();
    input.fail_at = c.fail_at;
    // Without this the count would run on from the previous case and fail_at would name a
    // different operation.
    input.reset_operations();
    run_plc_copy();
    ASSERT_TRUE(wait_for_macro_end());
    // The failing operation is counted too, so equality means that nothing was sent after it.
    EXPECT_EQ(input.operations(), c.fail_at);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], (BoxRequest{BoxKind::error, "작업표준 복사 오류",
                                    std::string("매크로가 끝나기 전에 멈췄습니다.\n원인: ") +
                                        c.reason + "\n멈춘 곳: " + c.place + "\n" + c.entered}));
    EXPECT_EQ(popup_at_box, std::vector<bool>{false}) << "the box came before the popup went";
  }
}

// A point with a single coordinate cannot be used. The operator's box names the setting by its
// label, while the log keeps the raw key, and the worker stops instead of clicking at the default
// position.
TEST_F(GuiMacro, ASettingTheWorkerCannotUseIsNamedByItsLabel) {
  set_setting_labels([](const std::string& key) {
    return key == "input_position" ? std::string("입력 버튼 좌표") : key;
  });
  entry_repeat_count_var.set("2");
  set_plc("use_random", false);
  set_plc("input_position", Value(Array{Value(1139)}));
  run_plc_copy();
  ASSERT_TRUE(wait_for_macro_end());
  // Taken back before the box checks, because a failing ASSERT leaves the test at once and the
  // labels would carry over to later tests.
  set_setting_labels({});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "매크로가 끝나기 전에 멈췄습니다.\n"
            "원인: 작업표준 설정의 \"입력 버튼 좌표\" 값을 쓸 수 없습니다: 화면 좌표 [x, y]가 "
            "아닙니다.\n"
            "멈춘 곳: 1번째 행 (이 행은 다 입력되지 않았을 수 있으니 확인하세요)\n"
            "그 앞에 입력된 행은 없습니다.");
  EXPECT_EQ(count("click 1139,437"), 0);
  EXPECT_NE(read_log().find("| 작업표준 복사 | plc_settings: input_position is not a screen point"),
            std::string::npos)
      << read_log();
}

// The hook runs on the worker thread, and widgets may be touched on the GUI thread alone, so the
// close is posted there. All three rows are still entered, since closing the window is not a stop.
TEST_F(GuiMacro, APopupClosedThroughItsTitleBarLeavesTheMacroRunning) {
  entry_repeat_count_var.set("3");
  set_plc("use_random", false);
  sleeper.on_wait = [](int n) {
    if (n == 1)
      post_to_gui([] {
        if (running_popup) running_popup->close();
      });
  };
  run_plc_copy();
  ASSERT_TRUE(wait_for_macro_end());
  EXPECT_FALSE(stop_macro.load());
  EXPECT_EQ(count("key f2"), 3);
}

TEST_F(GuiMacro, StopPressedDuringARowEndsTheMacroAfterThatRow) {
  entry_repeat_count_var.set("5");
  set_plc("use_random", false);
  sleeper.on_wait = [](int n) {
    // The worker waits until the stop has run on the GUI thread, so the flag is certain to be set
    // in the middle of the row. The row is still completed, with its two left keys, and the second
    // never begins.
    if (n == 6) run_on_gui_and_wait(stop_running);
  };
  run_plc_copy();
  ASSERT_TRUE(wait_for_macro_end());
  EXPECT_TRUE(stop_macro.load());
  EXPECT_TRUE(running_popup.isNull());
  EXPECT_EQ(count("key f2"), 1);
  EXPECT_EQ(count("key left"), 2);
  EXPECT_TRUE(boxes.empty()) << "a stop is no failure";
}

// A hand on the desktop, as the watch tells of it from its own thread, in the middle of the
// second action of a row: the action under way is the last one, whatever the row still needs.
TEST_F(GuiMacro, AHandOnTheDesktopEndsTheMacroAfterTheActionUnderWay) {
  enum class Where { nowhere, outside_popup, on_popup };
  struct Case {
    const char* name;
    HandInput::Kind kind;
    Where where;
    // While a HandPause object lives, input by hand counts as an answer to a box and does not stop
    // the macro.
    bool answering_a_box;
    bool stops;
  };
  const Case cases[] = {
      {"key", HandInput::Kind::key, Where::nowhere, false, true},
      {"click beside the popup", HandInput::Kind::button, Where::outside_popup, false, true},
      {"touch beside the popup", HandInput::Kind::touch, Where::outside_popup, false, true},
      {"click of unknown place", HandInput::Kind::button, Where::nowhere, false, true},
      {"key on the popup", HandInput::Kind::key, Where::on_popup, false, true},
      {"click on the popup", HandInput::Kind::button, Where::on_popup, false, false},
      {"key answering a box", HandInput::Kind::key, Where::nowhere, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trace.clear();
    reset_state();
    // Resetting the state does not touch files, and the cases that must not stop expect an empty
    // log.
    std::filesystem::remove(folder / "macro_errors.log");
    entry_repeat_count_var.set("5");
    set_plc("use_random", false);
    std::size_t trace_at_hand = 0;
    int waits = 0;  // the sleeper counts on from case to case
    sleeper.on_wait = [&](int) {
      if (++waits != 6) return;
      HandInput hand{c.kind, "key 38 on \"test keyboard\" (device 12)", std::nullopt};
      // The frame of the popup is read on the GUI thread, which is free to serve this call because
      // it is running its event loop in wait_for_macro_end().
      run_on_gui_and_wait([&] {
        const QRect frame = running_popup ? running_popup->frameGeometry() : QRect();
        if (c.where == Where::on_popup)
          hand.at = ScreenPoint{frame.center().x(), frame.center().y()};
        if (c.where == Where::outside_popup)
          hand.at = ScreenPoint{frame.left() - 5, frame.bottom() + 40};
      });
      // Taken while the worker stands in its wait, so an equal size at the end proves that no
      // further step was recorded after the hand.
      trace_at_hand = trace.size();
      if (c.answering_a_box) {
        // Must be a named object: it has to live until note_hand() has returned.
        const HandPause answering;
        note_hand(hand);
      } else {
        note_hand(hand);
      }
    };
    run_plc_copy();
    ASSERT_TRUE(wait_for_macro_end());
    EXPECT_TRUE(running_popup.isNull());
    EXPECT_TRUE(boxes.empty()) << "the operator stopped it: no failure";
    if (c.stops) {
      EXPECT_EQ(trace.size(), trace_at_hand) << "input went out after the hand: " << trace.back();
      EXPECT_EQ(count("key f2"), 1);
      EXPECT_TRUE(stop_macro.load());
      const std::string log = read_log();
      EXPECT_NE(log.find("작업표준 복사 | stopped by "), std::string::npos) << log;
      EXPECT_NE(log.find("not from this program: key 38 on \"test keyboard\" (device 12)"),
                std::string::npos)
          << log;
    } else {
      EXPECT_EQ(count("key f2"), 5);
      EXPECT_FALSE(stop_macro.load());
      EXPECT_EQ(read_log(), "");
    }
  }
  // The hook refers to variables of the loop that no longer exist, so it has to go before the next
  // macro waits.
  sleeper.on_wait = nullptr;
  // Between macros nothing is armed: a hand then leaves the next macro alone.
  note_hand({HandInput::Kind::key, "key 38", std::nullopt});
  trace.clear();
  run_plc_copy();
  ASSERT_TRUE(wait_for_macro_end());
  EXPECT_EQ(count("key f2"), 5);
}

// A journal that cannot be written stops nothing; the operator hears of it once, after the
// macro, never in the middle of it (a box would take the keys meant for the target).
TEST_F(GuiMacro, AJournalThatCannotBeWrittenIsToldOnceAfterTheMacroThatMetIt) {
  // The notice is given once per run of the program, so an earlier test may have used it up. A
  // plain file named journal then stands in the way of the folder and makes the writing fail.
  reset_journal_notice_for_testing();
  std::ofstream(folder / "journal") << "a file where the folder should be";
  entry_repeat_count_var.set("3");
  set_plc("use_random", false);
  bool box_during_macro = false;
  sleeper.on_wait = [&](int) { box_during_macro = box_during_macro || !boxes.empty(); };
  run_plc_copy();
  ASSERT_TRUE(wait_for_macro_end());
  EXPECT_EQ(count("key f2"), 3) << "the macro went on";
  EXPECT_FALSE(box_during_macro);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "경고");
  EXPECT_NE(boxes[0].text.find("입력 기록 파일을 쓰지 못했습니다."), std::string::npos);

  boxes.clear();
  trace.clear();
  run_plc_copy();
  ASSERT_TRUE(wait_for_macro_end());
  EXPECT_EQ(count("key f2"), 3);
  EXPECT_TRUE(boxes.empty()) << "told twice in one run";
  reset_journal_notice_for_testing();
}

// --- value paste command ---

class GuiValuePaste : public GuiMacro {
 protected:
  // The temporary stream is closed at the end of the statement, so the text is completely on disk
  // before a command reads it.
  void write_spec(const std::string& name, const std::string& text) {
    std::ofstream(get_value_folder() / name, std::ios::binary) << text;
  }
};

// Two different endings: no file chosen gives an error, while a file without a usable line gives a
// warning. The selection names the file without its .txt.
TEST_F(GuiValuePaste, AReadingThatEndsWithABoxStartsNothing) {
  selected_spec_file.set("");
  run_plc_value_paste();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "오류");
  EXPECT_EQ(boxes[0].text,
            "선택된 작업표준값 파일이 없습니다.\nvalue 폴더에 .txt 파일을 넣어주세요.");

  boxes.clear();
  write_spec("empty.txt", "# only a comment\n");
  selected_spec_file.set("empty");
  run_plc_value_paste();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, BoxKind::warning);
  EXPECT_FALSE(macro_running());
  EXPECT_TRUE(running_popup.isNull());
  EXPECT_FALSE(main_window->isMinimized());
  EXPECT_TRUE(trace.empty());
}

// The heading, the blank line and the note are dropped, which leaves 7 and 10~12. The fixture's
// random source draws the top of an interval, so the second value is exactly 12. The first row
// moves right from the start cell, and the next one goes down and opens its cell with f2.
TEST_F(GuiValuePaste, PastesTheAcceptedLinesFromTheStartOfTheValueChoice) {
  write_spec("spec.txt", "# heading\n7 # note\n\n10~12\n");
  selected_spec_file.set("spec");
  selected_value.set("이전 측정값1");
  entry_repeat_count_var.set("12.0");  // the paste neither reads nor stores the row count
  run_plc_value_paste();
  EXPECT_EQ(running_macro, "작업표준값 붙여넣기");
  EXPECT_TRUE(main_window->isMinimized());
  ASSERT_TRUE(wait_for_macro_end());
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(stored_repeat_count(), 35);
  EXPECT_EQ(entry_repeat_count_var.get(), "12.0");
  const Trace expected =
      concat({{"wait 0.5"},
              paced({"click 1616,278", "clip_write 7", "key right", "key right", "key right",
                     "key space", "chord ctrl+v", "click 1139,437", "clip_write 12", "key down",
                     "key f2", "key space", "chord ctrl+v", "click 1139,437"})});
  EXPECT_EQ(trace, expected);
}

}  // namespace
}  // namespace quarnel::testing
