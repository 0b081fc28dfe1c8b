// Exact input of the two work-standard workers, called directly on the test thread with a
// recording input layer and sleeper.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "macro_fixture.h"
#include "macros/plc_copy.h"
#include "macros/plc_value_paste.h"

namespace quarnel::testing {
namespace {

// The start point is passed to the workers as an argument, while the number of sideways moves
// follows from selected_value: 3 for the first choice, 2 otherwise. A test has to keep the two in
// step.
constexpr ScreenPoint START1{1616, 278};
constexpr ScreenPoint START2{1684, 273};

// The first wait is a fixed 0.5 and does not follow the delay setting. The wait after the click
// does, and is taken here as the default 0.01, so a test with another delay builds its own
// opening.
Trace opening(const std::string& start_click) {
  return concat({{"wait 0.5"}, paced({start_click})});
}

// One table row of the copy: written is the text put back on the clipboard when the random
// change is on.
Trace copy_row(int moves, std::optional<std::string> written,
               const std::string& input_click = "click 1139,437",
               const std::string& delay = "0.01") {
  Trace row = paced({"key f2", "chord ctrl+c"}, delay);
  // Added outside paced() because the worker does not wait after reading the clipboard, though it
  // does after writing it.
  row.push_back("clip_read");
  // Without a written text both the write and its wait are missing. With two moves a row thus has
  // 10 waits, or 11 with the random change on; tests that act at a numbered wait depend on this
  // count.
  if (written) {
    row.push_back("clip_write " + *written);
    row.push_back("wait " + delay);
  }
  std::vector<std::string> rest;
  // As many "left" as "right", with "down" in between, so the row ends in the column where it
  // began, one row lower, ready for the next F2.
  for (int i = 0; i < moves; ++i) rest.push_back("key right");
  rest.insert(rest.end(), {"key space", "chord ctrl+v", input_click, "key down"});
  for (int i = 0; i < moves; ++i) rest.push_back("key left");
  return concat({row, paced(rest, delay)});
}

using WorkerTrace = MacroFixture;

// Written out by hand without paced() or copy_row(), so that a mistake in those helpers cannot
// hide in both the expected and the compared trace. 12.3 becomes 12.5 because the draw is the top
// of the range, 2 units of 0.1.
TEST_F(WorkerTrace, OneCopyRowSpelledOut) {
  selected_value.set("이전 측정값1");
  input.copied_cells = {"12.3"};
  copy_plc(1, START1, env);
  const Trace expected = {
      "wait 0.5",     "click 1616,278", "wait 0.01",       "key f2",    "wait 0.01", "chord ctrl+c",
      "wait 0.01",    "clip_read",      "clip_write 12.5", "wait 0.01", "key right", "wait 0.01",
      "key right",    "wait 0.01",      "key right",       "wait 0.01", "key space", "wait 0.01",
      "chord ctrl+v", "wait 0.01",      "click 1139,437",  "wait 0.01", "key down",  "wait 0.01",
      "key left",     "wait 0.01",      "key left",        "wait 0.01", "key left",  "wait 0.01"};
  EXPECT_EQ(trace, expected);
}

struct CopyCase {
  const char* name;
  const char* choice;
  std::int64_t rows;
  std::optional<Value> use_random;    // nullopt: key absent
  std::optional<Value> random_range;  // nullopt: key absent
  std::vector<std::string> cells;
  Trace expected;
};

// With the random change on, the clipboard is written even when the text stays the same: "abc" and
// a range of 0 both put the copied text back. A row count of 0 or below still makes the opening
// wait and click.
TEST_F(WorkerTrace, CopyTable) {
  const std::vector<CopyCase> cases = {
      {"column 2, random off",
       "이전 측정값2",
       2,
       Value(false),
       Value(2),
       {"12.3"},
       concat({opening("click 1684,273"), copy_row(2, {}), copy_row(2, {})})},
      {"column 1, random off",
       "이전 측정값1",
       1,
       Value(false),
       Value(2),
       {"12.3"},
       concat({opening("click 1616,278"), copy_row(3, {})})},
      {"column 2, random on",
       "이전 측정값2",
       3,
       Value(true),
       Value(2),
       {"12.3", "1,234", "abc"},
       concat({opening("click 1684,273"), copy_row(2, "12.5"), copy_row(2, "1236"),
               copy_row(2, "abc")})},
      {"random on with range 0 writes the copied text back",
       "이전 측정값2",
       1,
       Value(true),
       Value(0),
       {"1,234\r\n"},
       concat({opening("click 1684,273"), copy_row(2, "1,234\r\n")})},
      {"absent use_random and random_range mean on and 2",
       "이전 측정값2",
       1,
       std::nullopt,
       std::nullopt,
       {"10"},
       concat({opening("click 1684,273"), copy_row(2, "12")})},
      {"use_random 0 in the file means off",
       "이전 측정값2",
       1,
       Value(0),
       Value(2),
       {"1"},
       concat({opening("click 1684,273"), copy_row(2, {})})},
      {"use_random 1 in the file means on",
       "이전 측정값2",
       1,
       Value(1),
       Value(2),
       {"1"},
       concat({opening("click 1684,273"), copy_row(2, "3")})},
      {"any other value choice starts from column 2",
       "",
       1,
       Value(false),
       Value(2),
       {"1"},
       concat({opening("click 1684,273"), copy_row(2, {})})},
      {"row count 0", "이전 측정값2", 0, Value(true), Value(2), {"1"}, opening("click 1684,273")},
      {"negative row count",
       "이전 측정값1",
       -3,
       Value(true),
       Value(2),
       {"1"},
       opening("click 1616,278")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases change and remove settings, so each one starts from a fresh state and does not inherit
    // the previous one's.
    reset_state();
    selected_value.set(c.choice);
    if (c.use_random)
      set_plc("use_random", *c.use_random);
    else
      remove_plc("use_random");
    if (c.random_range)
      set_plc("random_range", *c.random_range);
    else
      remove_plc("random_range");
    // A new trace and new recorders for each case: their counters and the next cell to copy start
    // from zero again.
    Trace t;
    RecordingInput in{t};
    RecordingSleeper waits{t};
    in.copied_cells = c.cells;
    // Mirrors the worker's rule that any choice but the first means column 2, the empty one
    // included.
    const ScreenPoint start = std::string(c.choice) == "이전 측정값1" ? START1 : START2;
    copy_plc(c.rows, start, MacroEnv{in, waits});
    EXPECT_EQ(t, c.expected);
  }
}

// The stop flag takes effect between rows: the row under way is played to its last "left", and the
// two remaining rows never start.
TEST_F(WorkerTrace, StopDuringARowFinishesThatRowAndStartsNoOther) {
  // Keeps the clipboard write and its wait out of the row; otherwise wait 5 would be the one after
  // that write and not the first "right".
  set_plc("use_random", false);
  // Wait 5 falls inside the first row (0.5, start click, f2, ctrl+c, right...).
  sleeper.on_wait = [](int n) {
    if (n == 5) stop_macro.store(true);
  };
  copy_plc(3, START2, env);
  EXPECT_EQ(trace, concat({opening("click 1684,273"), copy_row(2, {})}));
}

// The flag is already set when the 0.5 wait ends, yet the start click follows. Only the rows are
// skipped.
TEST_F(WorkerTrace, StopDuringTheOpeningWaitStillMakesTheOpeningClick) {
  sleeper.on_wait = [](int n) {
    if (n == 1) stop_macro.store(true);
  };
  copy_plc(3, START2, env);
  EXPECT_EQ(trace, opening("click 1684,273"));
}

// All three settings change between the rows. The second row drops the random write and clicks
// 10,20, but still waits 0.01 and not 0.5, which shows that delay was read before the rows began.
TEST_F(WorkerTrace, CopyReadsDelayOnceAndTheOtherSettingsEveryRow) {
  input.copied_cells = {"5"};
  // Wait 13 is the last of the first row: 0.5, start click, then 11 in a random row.
  sleeper.on_wait = [this](int n) {
    if (n != 13) return;
    set_plc("delay", 0.5);
    set_plc("use_random", false);
    set_plc("input_position", Value(Array{Value(10), Value(20)}));
  };
  copy_plc(2, START2, env);
  EXPECT_EQ(trace,
            concat({opening("click 1684,273"), copy_row(2, "7"), copy_row(2, {}, "click 10,20")}));
}

// The first wait stays at 0.5 while the one after the start click is already 0.25.
TEST_F(WorkerTrace, CopyUsesTheConfiguredDelayAfterEveryAction) {
  set_plc("delay", 0.25);
  set_plc("use_random", false);
  copy_plc(1, START2, env);
  EXPECT_EQ(trace, concat({{"wait 0.5"},
                           paced({"click 1684,273"}, "0.25"),
                           copy_row(2, {}, "click 1139,437", "0.25")}));
}

// Waits do not count as operations, so the fifth is the clipboard write. The error leaves copy_plc
// with no wait after it and no further key or click.
TEST_F(WorkerTrace, AFailingOperationEndsTheCopyThere) {
  input.copied_cells = {"12.3"};
  input.fail_at = 5;  // start click, f2, ctrl+c, clipboard read, clipboard write
  EXPECT_THROW(copy_plc(3, START2, env), InputError);
  EXPECT_EQ(trace, concat({opening("click 1684,273"),
                           paced({"key f2", "chord ctrl+c"}),
                           {"clip_read", "clip_write 12.5 FAILED"}}));
}

// Shows how far the worker gets with each unusable setting. A missing start point or a delay that
// is text ends it after the opening wait, before the first click. The input position is looked up
// only when its click is due, so the keys of the row up to Ctrl+V have been sent by then.
TEST_F(WorkerTrace, SettingsThatCannotBeUsedEndTheWorkerBeforeTheirAction) {
  EXPECT_THROW(copy_plc(1, std::nullopt, env), std::runtime_error);
  EXPECT_EQ(trace, Trace{"wait 0.5"});

  trace.clear();
  set_plc("delay", "0.01");  // a text, not a number: no pace to keep
  EXPECT_THROW(copy_plc(1, START2, env), std::runtime_error);
  EXPECT_EQ(trace, Trace{"wait 0.5"});

  trace.clear();
  // Put back to a number, or the worker would fail on the delay again and never reach the input
  // position.
  set_plc("delay", 0.01);
  set_plc("use_random", false);
  set_plc("input_position", "somewhere");
  EXPECT_THROW(copy_plc(1, START2, env), std::runtime_error);
  EXPECT_EQ(trace, concat({opening("click 1684,273"),
                           paced({"key f2", "chord ctrl+c"}),
                           {"clip_read"},
                           paced({"key right", "key right", "key space", "chord ctrl+v"})}));
}

// --- value paste ---

Trace first_line(int moves, const std::string& value) {
  // The value is on the clipboard before the cursor moves. Unlike a copied row, this line does not
  // go back to the left: the cursor stays in the input column.
  std::vector<std::string> actions = {"clip_write " + value};
  for (int i = 0; i < moves; ++i) actions.push_back("key right");
  actions.insert(actions.end(), {"key space", "chord ctrl+v", "click 1139,437"});
  return paced(actions);
}

// The same for both start columns: the cursor is already in the input column, so one step down
// replaces the sideways moves.
Trace later_line(const std::string& value) {
  return paced(
      {"clip_write " + value, "key down", "key f2", "key space", "chord ctrl+v", "click 1139,437"});
}

// choice affects only the start click and the moves of the first line.
struct PasteCase {
  const char* choice;
  std::vector<std::string> lines;
  Trace expected;
};

TEST_F(WorkerTrace, PasteTable) {
  // With every draw at the top of its interval: 12.5 ±0.3 → 12.8, 10~12 → 12, 5;0.2 → 5.2.
  const std::vector<PasteCase> cases = {
      {"이전 측정값2", {"12.5 ±0.3"}, concat({opening("click 1684,273"), first_line(2, "12.8")})},
      {"이전 측정값1", {"12.5 ±0.3"}, concat({opening("click 1616,278"), first_line(3, "12.8")})},
      {"이전 측정값2",
       {"10~12", "5;0.2", "7"},
       concat(
           {opening("click 1684,273"), first_line(2, "12"), later_line("5.2"), later_line("7")})},
      {"이전 측정값1",
       {"10~12", "5;0.2", "7"},
       concat(
           {opening("click 1616,278"), first_line(3, "12"), later_line("5.2"), later_line("7")})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.choice) + " with " + std::to_string(c.lines.size()) + " lines");
    // No reset of the state is needed between these cases, as the selected value is all they
    // change and each case sets it.
    selected_value.set(c.choice);
    Trace t;
    RecordingInput in{t};
    RecordingSleeper waits{t};
    paste_plc_spec(c.lines, std::string(c.choice) == "이전 측정값1" ? START1 : START2,
                   MacroEnv{in, waits});
    EXPECT_EQ(t, c.expected);
  }
}

// Two runs over the same two lines must make four draws, so no value is kept from one line or run
// to the next. The source gives the low end in the first run and the high end in the second: 10,
// 10, 12, 12.
TEST_F(WorkerTrace, PasteDrawsEveryLineAfreshOnEveryRun) {
  std::vector<std::pair<std::int64_t, std::int64_t>> draws;
  bool low = true;
  set_random_source_for_testing([&](std::int64_t a, std::int64_t b) {
    draws.emplace_back(a, b);
    return low ? a : b;
  });
  const std::vector<std::string> lines = {"10~12", "10~12"};
  paste_plc_spec(lines, START2, env);
  low = false;
  paste_plc_spec(lines, START2, env);
  EXPECT_EQ(draws.size(), 4u);
  std::vector<std::string> written;
  for (const auto& line : trace) {
    // rfind with position 0 matches only at the start of the line. The prefix is 11 characters
    // long, so substr(11) leaves the value.
    if (line.rfind("clip_write ", 0) == 0) written.push_back(line.substr(11));
  }
  EXPECT_EQ(written, (std::vector<std::string>{"10", "10", "12", "12"}));
}

// One draw for three lines shows that a value is computed when its line comes up, not for all
// lines in advance.
TEST_F(WorkerTrace, StopDuringALineFinishesItAndComputesNoFurtherValue) {
  int draws = 0;
  set_random_source_for_testing([&](std::int64_t, std::int64_t b) {
    ++draws;
    return b;
  });
  // Wait 4 falls on the first line's first "right".
  sleeper.on_wait = [](int n) {
    if (n == 4) stop_macro.store(true);
  };
  paste_plc_spec({"10~12", "10~12", "10~12"}, START2, env);
  EXPECT_EQ(trace, concat({opening("click 1684,273"), first_line(2, "12")}));
  EXPECT_EQ(draws, 1);
}

// The change comes before the first click on the input button, so both lines click 5,6. The waits
// stay at 0.01 although delay is now 1.0.
TEST_F(WorkerTrace, PasteReadsDelayOnceAndTheInputButtonAtEveryClick) {
  sleeper.on_wait = [this](int n) {
    if (n != 3) return;  // right after the first clipboard write
    set_plc("delay", 1.0);
    set_plc("input_position", Value(Array{Value(5), Value(6)}));
  };
  paste_plc_spec({"7", "8"}, START2, env);
  const Trace expected = concat(
      {opening("click 1684,273"),
       paced({"clip_write 7", "key right", "key right", "key space", "chord ctrl+v", "click 5,6"}),
       paced({"clip_write 8", "key down", "key f2", "key space", "chord ctrl+v", "click 5,6"})});
  EXPECT_EQ(trace, expected);
}

// The second clipboard write still has its wait, the failed "down" has none, and the third value
// is never written.
TEST_F(WorkerTrace, AFailingOperationEndsThePasteThere) {
  input.fail_at = 9;  // start click, then 6 for the first line, then the second write, down
  EXPECT_THROW(paste_plc_spec({"7", "8", "9"}, START2, env), InputError);
  EXPECT_EQ(trace, concat({opening("click 1684,273"),
                           first_line(2, "7"),
                           paced({"clip_write 8"}),
                           {"key down FAILED"}}));
}

}  // namespace
}  // namespace quarnel::testing
