// The LOT scan copy worker, called directly on the test thread with a recording input layer:
// its exact input, its waits, where it tests the stop flag and what it leaves in the file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "lot_fixture.h"
#include "macros/lot_copy.h"
#include "failure_log/macro_error_log.h"
#include "macros/macro_runner.h"

namespace quarnel::testing {
namespace {

// One copy from the LOT list: the chord, the read (its wait comes after it), the next LOT.
Trace one_copy() {
  return Trace{"chord ctrl+c", "wait 0.01", "clip_read", "wait 0.01", "key down", "wait 0.01"};
}

// Each copy adds three short waits, which is what the wait numbers further down are counted from.
// Zero copies give an empty trace.
Trace copies(int n) {
  Trace out;
  for (int k = 0; k < n; ++k) out = concat({out, one_copy()});
  return out;
}

using LotCopy = LotFixture;

TEST_F(LotCopy, TwoProductRowsSpelledOut) {
  mode_var.set("2중 압출");
  set_lot("copy_count", 2);
  input.copied_cells = {"A1", "A2", "B1", "B2"};
  copy_lot_no(env);
  // Written out in full rather than built from copies() and paced(), so that one test pins the
  // exact sequence without relying on the helpers the other tests use.
  const Trace expected = {
      "wait 0.5",  "click 341,263", "wait 0.01", "click 348,635", "wait 0.01", "chord ctrl+c",
      "wait 0.01", "clip_read",     "wait 0.01", "key down",      "wait 0.01", "chord ctrl+c",
      "wait 0.01", "clip_read",     "wait 0.01", "key down",      "wait 0.01", "click 341,313",
      "wait 0.01", "click 348,635", "wait 0.01", "chord ctrl+c",  "wait 0.01", "clip_read",
      "wait 0.01", "key down",      "wait 0.01", "chord ctrl+c",  "wait 0.01", "clip_read",
      "wait 0.01", "key down",      "wait 0.01"};
  EXPECT_EQ(trace, expected);
  EXPECT_EQ(read_lot_file(), R"([["A1", "A2"], ["B1", "B2"]])");
}

TEST_F(LotCopy, CountsOfEachKindOfActionAndWait) {
  struct Case {
    const char* type;
    int copy_count;
    int clicks, chords, presses, reads, delays;
  };
  // Each product row costs two clicks, and each copy one chord, one read and one key press, with a
  // short wait after every action. For "3중 압출" and 5 copies that is 3 * 2 = 6 clicks, 3 * 5 = 15
  // copies and 6 + 3 * 15 = 51 waits.
  const Case cases[] = {
      {"3중 압출", 5, 6, 15, 15, 15, 51},
      {"단일 압출", 5, 2, 5, 5, 5, 17},
      {"4중 압출", 3, 8, 12, 12, 12, 44},
      {"2중 압출", 0, 4, 0, 0, 0, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    trace.clear();
    mode_var.set(c.type);
    set_lot("copy_count", c.copy_count);
    copy_lot_no(env);
    EXPECT_EQ(count_prefix("click "), c.clicks);
    EXPECT_EQ(count_prefix("chord "), c.chords);
    // Equal to the prefix count, so no chord other than ctrl+c was sent.
    EXPECT_EQ(count("chord ctrl+c"), c.chords);
    EXPECT_EQ(count_prefix("key "), c.presses);
    EXPECT_EQ(count("key down"), c.presses);
    EXPECT_EQ(count("clip_read"), c.reads);
    EXPECT_EQ(count("wait 0.5"), 1);
    EXPECT_EQ(trace.front(), "wait 0.5");
    EXPECT_EQ(count("wait 0.01"), c.delays);
    // The counted kinds must add up to the whole trace; an action of some other kind would make it
    // longer.
    EXPECT_EQ(trace.size(),
              static_cast<std::size_t>(c.clicks + c.chords + c.presses + c.reads + 1 + c.delays));
  }
}

TEST_F(LotCopy, ProductRowsLie50PixelsApartAndEachIsFollowedByTheLotList) {
  mode_var.set("4중 압출");
  set_lot("copy_count", 0);
  set_lot("copy_position", Value(Array{Value(900), Value(10)}));
  copy_lot_no(env);
  // Row k is clicked at y = 263 + 50 * k, so the fourth lies at 413, while the LOT list stays at
  // one point. With no copies to make, the rows are still visited and each leaves an empty list in
  // the file.
  EXPECT_EQ(trace,
            concat({{"wait 0.5"},
                    paced({"click 341,263", "click 900,10", "click 341,313", "click 900,10",
                           "click 341,363", "click 900,10", "click 341,413", "click 900,10"})}));
  EXPECT_EQ(read_lot_file(), "[[], [], [], []]");
}

TEST_F(LotCopy, RepeatsAreDroppedWithinARowOnly) {
  struct Case {
    const char* type;
    int copy_count;
    std::vector<std::string> clipboard;  // what the successive copies read
    std::string file;
  };
  // A repeat is dropped even when it is not next to its first occurrence, and the comparison is
  // exact: case, a trailing blank or a line end makes a different LOT. The second row starts
  // afresh, so it keeps an A1 the first row already has. The last case checks the JSON escapes,
  // with Hangul written as it is.
  const Case cases[] = {
      {"단일 압출", 5, {"A1", "A2", "A2", "A2", "A2"}, R"([["A1", "A2"]])"},
      {"단일 압출", 3, {"A1", "A2", "A1"}, R"([["A1", "A2"]])"},
      {"단일 압출", 2, {"a1", "A1"}, R"([["a1", "A1"]])"},
      {"단일 압출", 3, {"A1", "A1 ", "A1"}, R"([["A1", "A1 "]])"},
      {"2중 압출", 2, {"A1", "X", "A1", "A1"}, R"([["A1", "X"], ["A1"]])"},
      {"단일 압출", 3, {"", "A1", ""}, R"([["", "A1"]])"},
      {"단일 압출", 2, {"A1\r\n", "A1"}, R"([["A1\r\n", "A1"]])"},
      {"2중 압출", 1, {"가나\t\"다\"", "\\\x01"}, "[[\"가나\\t\\\"다\\\"\"], [\"\\\\\\u0001\"]]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Each case records into its own trace and starts at the first of its own cells.
    Trace t;
    RecordingInput in{t};
    RecordingSleeper waits{t};
    in.copied_cells = c.clipboard;
    mode_var.set(c.type);
    set_lot("copy_count", c.copy_count);
    copy_lot_no(MacroEnv{in, waits});
    EXPECT_EQ(read_lot_file(), c.file);
  }
}

TEST_F(LotCopy, AClipboardWithoutTextGivesAnEmptyLot) {
  mode_var.set("단일 압출");
  set_lot("copy_count", 2);
  copy_lot_no(env);  // the fake's clipboard stays empty: no cells to copy
  // Both reads give empty text and the second is dropped as a repeat, so one empty LOT remains,
  // not two.
  EXPECT_EQ(read_lot_file(), R"([[""]])");
}

TEST_F(LotCopy, TheLotListAndCountAreReadAtEveryProductRowTheDelayOnce) {
  mode_var.set("2중 압출");
  set_lot("copy_count", 1);
  input.copied_cells = {"A", "B", "C"};
  // Wait 3 is the one after row 0's click on the LOT list: the rest of the row keeps its
  // values, row 1 takes the new ones.
  sleeper.on_wait = [this](int n) {
    if (n != 3) return;
    set_lot("copy_count", 2);
    set_lot("copy_position", Value(Array{Value(1), Value(2)}));
    // The new delay and product point must have no effect: the waits stay at 0.01 and row 1 is
    // still clicked at 341,313, 50 pixels below the old point.
    set_lot("delay", 0.3);
    set_lot("product_position", Value(Array{Value(7), Value(8)}));
  };
  copy_lot_no(env);
  EXPECT_EQ(trace, concat({{"wait 0.5"},
                           paced({"click 341,263", "click 348,635"}),
                           copies(1),
                           paced({"click 341,313", "click 1,2"}),
                           copies(2)}));
  EXPECT_EQ(read_lot_file(), R"([["A"], ["B", "C"]])");
}

TEST_F(LotCopy, AStopLeavesTheOldFileByteForByte) {
  struct Case {
    const char* name;
    int stop_after_wait;  // the stop flag is set after this wait
    Trace expected;
  };
  // Waits are counted from 1: the opening wait, one after each of the row's two clicks, then three
  // per copy. Wait 4 therefore falls right after the first ctrl+c, and wait 1 + 2 + 3 * 5 = 18 is
  // the last of the first row. Wait 52 is the last of all, and its empty trace stands for a copy
  // that finishes and writes the file.
  const Case cases[] = {
      {"during the opening wait the first product row is still clicked", 1,
       concat({{"wait 0.5"}, paced({"click 341,263"})})},
      {"inside a copy: it is completed, the next is not begun", 4,
       concat({{"wait 0.5"}, paced({"click 341,263", "click 348,635"}), copies(1)})},
      {"after the last copy of a row: the next row is not clicked", 1 + 2 + 3 * 5,
       concat({{"wait 0.5"}, paced({"click 341,263", "click 348,635"}), copies(5)})},
      {"after the last copy of the last row nothing is left to stop", 1 + 2 * 3 + 3 * 15, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case raises the global stop flag, so the state is reset before the next one runs.
    reset_state();
    reset_lot_state();
    // The line end after the JSON is not something the copy writes, so even a rewrite with the
    // same LOT numbers would be noticed.
    write_lot_file("[[\"OLD\"]]\n");
    Trace t;
    RecordingInput in{t};
    RecordingSleeper waits{t};
    in.copied_cells = {"N1", "N2"};
    waits.on_wait = [&](int n) {
      if (n == c.stop_after_wait) stop_macro.store(true);
    };
    copy_lot_no(MacroEnv{in, waits});
    if (c.expected.empty()) {
      // The two cells are handed out in turn across the rows. With five copies per row, the first
      // row reads N1 N2 N1 N2 N1 and the second begins with N2, which is why its order is
      // reversed.
      EXPECT_EQ(read_lot_file(), R"([["N1", "N2"], ["N2", "N1"], ["N1", "N2"]])");
    } else {
      EXPECT_EQ(t, c.expected);
      EXPECT_EQ(read_lot_file(), "[[\"OLD\"]]\n");
    }
  }
}

TEST_F(LotCopy, AFailingActionEndsTheWorkerThereAndTheFileStays) {
  write_lot_file("[[\"OLD\"]]");
  input.copied_cells = {"A"};
  // Only input operations count towards fail_at, not waits. The failed read is the last line of
  // the trace, without the wait that would follow a successful one.
  input.fail_at = 4;  // product row, LOT list, ctrl+c, clipboard read
  EXPECT_THROW(copy_lot_no(env), InputError);
  EXPECT_EQ(trace, concat({{"wait 0.5"},
                           paced({"click 341,263", "click 348,635", "chord ctrl+c"}),
                           {"clip_read FAILED"}}));
  EXPECT_EQ(read_lot_file(), "[[\"OLD\"]]");
}

TEST_F(LotCopy, SettingsThatCannotBeUsedEndTheWorkerBeforeTheirAction) {
  struct Case {
    const char* name;
    const char* type;
    const char* key;
    Value value;
    Trace expected;
  };
  const Trace first_row = concat({{"wait 0.5"}, paced({"click 341,263"})});
  // The expected trace shows when each setting is checked. Type, delay and product point are
  // needed before the opening wait, so nothing is recorded. The LOT list point and the count are
  // read after the product row's click, and a bad count stops the worker before the LOT list is
  // clicked.
  const Case cases[] = {
      {"unknown extrusion type: nothing at all", "5중 압출", "copy_count", Value(5), {}},
      {"empty extrusion type", "", "copy_count", Value(5), {}},
      {"delay as text", "단일 압출", "delay", Value("0.01"), {}},
      {"product point not a point", "단일 압출", "product_position", Value(Array{Value(1)}), {}},
      {"LOT list not a point", "단일 압출", "copy_position", Value("here"), first_row},
      {"copy count as text", "단일 압출", "copy_count", Value("5"), first_row},
      {"copy count with a fraction", "단일 압출", "copy_count", Value(2.5), first_row},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts back the setting the previous case spoiled, so that each case fails for its own reason
    // alone.
    reset_lot_state();
    write_lot_file("[[\"OLD\"]]");
    mode_var.set(c.type);
    set_lot(c.key, c.value);
    Trace t;
    RecordingInput in{t};
    RecordingSleeper waits{t};
    EXPECT_THROW(copy_lot_no(MacroEnv{in, waits}), std::runtime_error);
    EXPECT_EQ(t, c.expected);
    EXPECT_EQ(read_lot_file(), "[[\"OLD\"]]");
  }
}

TEST_F(LotCopy, WholeDecimalAndNegativeCopyCounts) {
  mode_var.set("단일 압출");
  input.copied_cells = {"A", "B"};
  // A decimal without a fraction counts as a whole number, unlike the 2.5 refused above. A
  // negative count makes no copies, yet the row still gets its empty list.
  set_lot("copy_count", 2.0);
  copy_lot_no(env);
  EXPECT_EQ(read_lot_file(), R"([["A", "B"]])");
  set_lot("copy_count", -3);
  copy_lot_no(env);
  EXPECT_EQ(read_lot_file(), "[[]]");
}

// The copy ran, but its LOT numbers are not in the file: the box says so after the popup has
// closed, with the file's time, because the next paste would type the older LOT numbers.
TEST_F(LotCopy, AFileThatCannotBeReplacedIsToldWithTheTimeOfTheCopyItStillHolds) {
  mode_var.set("단일 압출");
  set_lot("copy_count", 1);
  input.copied_cells = {"NEW"};
  write_lot_file("[[\"OLD\"]]");
  const std::time_t last_copy = 1796371200;  // some days before this was written
  // Set after the file is written, since writing would move the time again. The box is expected to
  // quote exactly this time.
  std::filesystem::last_write_time(
      lot_file(),
      std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(last_copy)));
  ::chmod(lot_file().c_str(), 0444);  // the owner's word that it stays
  std::mutex m;
  std::condition_variable cv;
  bool ended = false;
  // Runs the posted function on the calling thread and sets `ended` only afterwards, so the trace
  // and the box are complete when the test thread wakes. Notifying under the lock keeps the
  // condition variable, a local of this test, alive until the call is done.
  GuiPoster post = [&](std::function<void()> fn) {
    fn();
    std::lock_guard lock(m);
    ended = true;
    cv.notify_all();
  };
  // Used twice, hence the reset of `ended`. The predicate covers a worker that finishes before the
  // wait begins, and the time limit turns a hang into a failed assertion.
  const auto run = [&] {
    ended = false;
    launch_macro_worker("LOT 스캔 복사", copy_lot_no, env, post,
                        [&] { trace.push_back("closed"); });
    std::unique_lock lock(m);
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return ended; });
  };
  ASSERT_TRUE(run());
  EXPECT_EQ(read_lot_file(), "[[\"OLD\"]]");
  // The copy itself went through; only saving its result failed.
  EXPECT_EQ(count("clip_read"), 1);
  EXPECT_NE(read_log().find(" | LOT 스캔 복사 | "), std::string::npos) << read_log();
  EXPECT_NE(read_log().find("lot_numbers.json"), std::string::npos) << read_log();
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(Trace(trace.end() - 2, trace.end()), (Trace{"closed", "box 오류"}));
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0],
            (BoxRequest{BoxKind::error, "오류",
                        "LOT 번호를 파일에 저장하지 못했습니다.\n파일: " + lot_file().string() +
                            "\n이유: 쓰기 권한이 없습니다. (Permission denied)\n\n"
                            "이 파일에는 마지막으로 성공한 복사(" +
                            local_time_text(last_copy) +
                            ")의 LOT 번호가 그대로 남아 있습니다. 지금 붙여넣기를 하면 그 LOT "
                            "번호가 입력됩니다."}));
  ::chmod(lot_file().c_str(), 0644);

  // No copy has succeeded yet, and the folder itself is gone.
  const auto gone = folder / "gone";
  // The settings are held in memory, so the copy still runs and only the save meets the absent
  // folder. Saving must not create that folder, and with no older file the box has no time to
  // give.
  set_application_folder(gone);
  questions.clear();
  input.reset_operations();
  ASSERT_TRUE(run());
  EXPECT_FALSE(std::filesystem::exists(gone));
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].text, "LOT 번호를 파일에 저장하지 못했습니다.\n파일: " +
                                   (gone / "lot_numbers.json").string() +
                                   "\n이유: 파일이나 폴더가 없습니다. (No such file or directory)"
                                   "\n\n성공한 복사가 아직 없어 이 파일은 없습니다.");
}

}  // namespace
}  // namespace quarnel::testing
