// The worker frame without any window: one detached thread per macro, its end posted to the
// GUI thread (played here by the test thread), the guard, the stop flag across threads and
// the failure log.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>

#include "gui_queue.h"
#include "macro_fixture.h"
#include "macros/explained_input.h"
#include "macros/hand_stop.h"
#include "macros/macro_error_log.h"
#include "macros/plc_copy.h"

namespace quarnel::testing {
namespace {

class MacroRunner : public MacroFixture {
 protected:
  void TearDown() override {
    // A test that failed half-way must not leave the guard taken for the next one.
    while (gui.pending() > 0) gui.run_next();
    release_macro();
    MacroFixture::TearDown();
  }

  // Claims the guard and starts worker as the start sequence does.
  void launch(MacroWorker worker) {
    ASSERT_TRUE(try_claim_macro());
    launch_macro_worker(PLC_COPY_NAME, std::move(worker), env, gui.poster(), [this] {
      end_thread = std::this_thread::get_id();
      ++ends;
    });
  }

  GuiQueue gui;
  std::thread::id end_thread;
  int ends = 0;
};

TEST_F(MacroRunner, WorkerRunsOnItsOwnThreadAndItsEndRunsOnTheGuiThread) {
  std::thread::id worker_thread;
  launch([&](const MacroEnv& e) {
    worker_thread = std::this_thread::get_id();
    e.input.key_press("f2");
  });
  // The guard holds until the GUI thread has run the end, not merely until the worker returns.
  EXPECT_TRUE(macro_running());
  ASSERT_TRUE(gui.run_next());
  EXPECT_NE(worker_thread, std::this_thread::get_id());
  EXPECT_EQ(end_thread, std::this_thread::get_id());
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(macro_running());
  EXPECT_EQ(trace, Trace{"key f2"});
  EXPECT_EQ(read_log(), "");  // a normal end logs nothing
}

// The layers the runner puts between a worker and the desktop hand every operation on,
// those added to the input layer later too.
TEST_F(MacroRunner, TheWorkersInputLayersPassEveryOperationOn) {
  ExplainedInput explained(input);
  HandCheckedInput worker_input(explained);
  InputLayer& layer = worker_input;
  layer.reserve_typing({"A1", "한글"});
  layer.click({1, 2});
  layer.double_click({3, 4}, 0.1);
  layer.key_press("f2");
  layer.key_chord("ctrl", "c");
  layer.type_text("A1");
  layer.clipboard_write("x");
  (void)layer.clipboard_read();
  (void)layer.pointer_position();
  (void)layer.screen_search("p.png", 0.8);
  layer.wait_screen_change(0.05);
  layer.release_typing();
  EXPECT_EQ(trace, (Trace{"click 1,2", "double_click 3,4 0.1", "key f2", "chord ctrl+c",
                          "type A1", "clip_write x", "clip_read", "pointer_position",
                          "screen_search p.png 0.8"}));
  ASSERT_EQ(input.reservations.size(), 1u);
  EXPECT_EQ(input.reservations[0].texts, (std::vector<std::string>{"A1", "한글"}));
  EXPECT_TRUE(input.reservations[0].released_at.has_value());
  EXPECT_EQ(input.screen_change_waits, (std::vector<double>{0.05}));
}

TEST_F(MacroRunner, TheGuardLetsOneMacroRunAtATime) {
  ASSERT_TRUE(try_claim_macro());
  EXPECT_TRUE(macro_running());
  EXPECT_FALSE(try_claim_macro());
  release_macro();
  EXPECT_FALSE(macro_running());
  EXPECT_TRUE(try_claim_macro());
  release_macro();
}

TEST_F(MacroRunner, AFailedStepEndsTheWorkerIsLoggedAndStillClosesThePopup) {
  input.copied_cells = {"12.3"};
  input.fail_at = 5;
  launch([](const MacroEnv& e) { copy_plc(3, ScreenPoint{1684, 273}, e); });
  ASSERT_TRUE(gui.run_next());
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(macro_running());
  EXPECT_EQ(trace.back(), "clip_write 12.5 FAILED");
  EXPECT_EQ(input.operations(), 5);  // nothing was sent after the failure
  const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \| 작업표준 복사 \| )"
                        R"(simulated failure of operation 5 \(clip_write 12\.5\)\n)");
  EXPECT_TRUE(std::regex_match(read_log(), line)) << read_log();
}

TEST_F(MacroRunner, AnyKindOfFailureIsCaught) {
  launch([](const MacroEnv&) { throw 42; });
  ASSERT_TRUE(gui.run_next());
  EXPECT_EQ(ends, 1);
  EXPECT_NE(read_log().find("| 작업표준 복사 | unknown failure\n"), std::string::npos);
}

TEST_F(MacroRunner, AnEndThatThrowsStillReleasesTheGuard) {
  ASSERT_TRUE(try_claim_macro());
  launch_macro_worker(
      "x", [](const MacroEnv&) {}, env, gui.poster(),
      [] { throw std::runtime_error("popup trouble"); });
  ASSERT_TRUE(gui.run_next());
  EXPECT_FALSE(macro_running());
}

// The operator presses stop on the GUI thread while the worker is inside a row.
TEST_F(MacroRunner, StopFromTheGuiThreadDuringARow) {
  set_plc("use_random", false);
  std::mutex m;
  std::condition_variable cv;
  bool in_row = false;
  bool pressed = false;
  sleeper.on_wait = [&](int n) {
    if (n != 5) return;  // inside the first row
    std::unique_lock lock(m);
    in_row = true;
    cv.notify_all();
    cv.wait(lock, [&] { return pressed; });
  };
  launch([](const MacroEnv& e) { copy_plc(3, ScreenPoint{1684, 273}, e); });
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return in_row; }));
    stop_macro.store(true);
    pressed = true;
  }
  cv.notify_all();
  ASSERT_TRUE(gui.run_next());
  // Opening wait and click, then exactly one row of 10 actions and its clipboard read.
  EXPECT_EQ(input.operations(), 12);
  EXPECT_EQ(trace.back(), "wait 0.01");
  EXPECT_EQ(trace[trace.size() - 2], "key left");
}

// Settings are replaced as a whole on the GUI thread while a worker reads them every row.
TEST_F(MacroRunner, SettingsReplacedWhileTheWorkerReadsThem) {
  set_plc("use_random", false);
  set_plc("delay", 0.0);
  constexpr int rows = 300;
  std::atomic<bool> done{false};
  launch([&](const MacroEnv& e) {
    copy_plc(rows, ScreenPoint{1, 1}, e);
    done.store(true);
  });
  int flips = 0;
  while (!done.load()) {
    set_plc("input_position", flips % 2 == 0 ? Value(Array{Value(10), Value(20)})
                                             : Value(Array{Value(30), Value(40)}));
    ++flips;
    std::this_thread::yield();
  }
  ASSERT_TRUE(gui.run_next());
  int input_clicks = 0;
  for (const auto& step : trace) {
    if (step.rfind("click ", 0) != 0 || step == "click 1,1") continue;
    ++input_clicks;
    EXPECT_TRUE(step == "click 10,20" || step == "click 30,40" || step == "click 1139,437") << step;
  }
  EXPECT_EQ(input_clicks, rows);
}

// --- failure log ---

using MacroErrorLog = MacroFixture;

TEST_F(MacroErrorLog, OneLinePerFailureWhateverTheErrorTextHolds) {
  log_macro_failure("작업표준값 붙여넣기", "first line\nsecond\r\nthird");
  log_macro_failure("LOT 스캔 복사", "again");
  const std::string text = read_log();
  const std::regex lines(R"(\S+ \S+ \| 작업표준값 붙여넣기 \| first line second  third\n)"
                         R"(\S+ \S+ \| LOT 스캔 복사 \| again\n)");
  EXPECT_TRUE(std::regex_match(text, lines)) << text;
}

TEST_F(MacroErrorLog, AFullLogIsMovedAsideReplacingTheOlderOne) {
  const auto log = folder / MACRO_ERROR_LOG;
  const auto old = folder / MACRO_ERROR_LOG_OLD;
  {
    std::ofstream(old) << "oldest\n";
    std::ofstream full(log);
    full << std::string(MACRO_ERROR_LOG_LIMIT - 1, 'x') << "\n";  // exactly at the limit
  }
  log_macro_failure("a", "kept within the limit");  // at the limit: still appended
  EXPECT_GT(std::filesystem::file_size(log), MACRO_ERROR_LOG_LIMIT);

  log_macro_failure("b", "fresh");
  EXPECT_GT(std::filesystem::file_size(old), MACRO_ERROR_LOG_LIMIT);
  const std::string text = read_log();
  EXPECT_NE(text.find("| b | fresh\n"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

TEST_F(MacroErrorLog, AnUnwritableLogIsGivenUpQuietly) {
  set_application_folder(folder / "missing" / "deeper");
  EXPECT_NO_THROW(log_macro_failure("a", "nowhere to go"));
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

}  // namespace
}  // namespace quarnel::testing
