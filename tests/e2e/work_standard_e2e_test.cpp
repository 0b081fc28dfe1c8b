// The work-standard macros of the real program driving the target simulator, two separate
// processes on a desktop with a window manager, operated as the operator would: a click on
// the panel's button, a click on the popup's stop button. What counts is what the simulator
// received, as its record shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "allowed_values.h"
#include "e2e_session.h"
#include "e2e_test.h"
#include "second_hand.h"

namespace quarnel::e2e {
namespace {

using namespace std::chrono_literals;

const std::string VALUE_CHOICE_1 = "이전 측정값1";
const std::string VALUE_CHOICE_2 = "이전 측정값2";
constexpr int RANDOM_RANGE = 2;

// 40 rows of previous values in the forms the copy meets: one decimal, thousands separator,
// small negative, trailing zero, whole number, separator with decimals, sign with leading
// zeros, near zero, and two texts that are no plain number.
std::vector<PreviousValues> previous_values_mix() {
  const auto value = [](int form, int row) {
    char text[32];
    switch (form % 10) {
      case 0:
        std::snprintf(text, sizeof text, "%d.%d", 12 + row / 10, row % 10);
        break;
      case 1:
        std::snprintf(text, sizeof text, "1,%03d", 234 + row);
        break;
      case 2:
        std::snprintf(text, sizeof text, "-0.%02d", 1 + row % 9);
        break;
      case 3:
        std::snprintf(text, sizeof text, "%d.%d0", 12 + row / 10, row % 10);
        break;
      case 4:
        std::snprintf(text, sizeof text, "%d", 7 + row);
        break;
      case 5:
        std::snprintf(text, sizeof text, "1,%03d.5", 200 + row);
        break;
      case 6:
        std::snprintf(text, sizeof text, "+%03d", row % 20);
        break;
      case 7:
        std::snprintf(text, sizeof text, "0.0%d", row % 4);
        break;
      case 8:
        return std::string("n/a");
      default:
        return std::string("1.2e3");
    }
    return std::string(text);
  };
  std::vector<PreviousValues> rows;
  for (int row = 0; row < 40; ++row) rows.push_back({value(row, row), value(row + 3, row)});
  return rows;
}

class WorkStandardE2E : public E2ETest {
 protected:
  static SessionSetup setup_for(const std::string& tag) {
    SessionSetup setup = setup_with_programs(tag);
    setup.random_range = RANDOM_RANGE;
    return setup;
  }
};

// Rows 1..count, each entered once and in order, and nothing else.
void expect_rows_in_order(const std::vector<RecordEntry>& record, int count) {
  ASSERT_EQ(record.size(), static_cast<std::size_t>(count)) << describe(record);
  for (int i = 0; i < count; ++i) {
    ASSERT_FALSE(record[i].is_error()) << describe(record);
    ASSERT_EQ(record[i].row, i + 1) << describe(record);
  }
}

std::string listed(const std::set<std::string>& values) {
  std::string text;
  for (const auto& v : values) text += " \"" + v + "\"";
  return text;
}

struct CopyCase {
  const char* name;
  std::string value_choice;
  bool use_random;
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class WorkStandardCopyE2E : public WorkStandardE2E,
                            public ::testing::WithParamInterface<CopyCase> {};

TEST_P(WorkStandardCopyE2E, ThirtyFiveRowsEachEnteredOnceInOrderWithAnAllowedValue) {
  const CopyCase& c = GetParam();
  SessionSetup setup = setup_for(std::string("copy-") + c.name);
  setup.value_choice = c.value_choice;
  setup.use_random = c.use_random;
  setup.repeat_count = 35;
  setup.previous_values = previous_values_mix();
  Session session(setup);
  ASSERT_EQ(session.previous_values().size(), 40u);

  const auto record = run_macro(session, PanelButton::copy);
  expect_rows_in_order(record, 35);
  if (HasFatalFailure()) return;

  int changed = 0;
  for (const auto& entry : record) {
    const auto& row = session.previous_values()[static_cast<std::size_t>(entry.row - 1)];
    const std::string& copied = c.value_choice == VALUE_CHOICE_1 ? row.value1 : row.value2;
    const auto allowed = copied_results(copied, c.use_random, RANDOM_RANGE);
    EXPECT_TRUE(allowed.count(entry.text))
        << "row " << entry.row << ": copied \"" << copied << "\", entered \"" << entry.text
        << "\", allowed" << listed(allowed);
    if (entry.text != copied) ++changed;
  }
  // A change drawn as zero on every one of some 28 number rows would be one chance in 5^28.
  if (c.use_random) {
    EXPECT_GT(changed, 0) << "no row was changed at random";
  }
  // The journal says what went into each row, as the simulator received it.
  const auto journal = session.journal_entries();
  ASSERT_EQ(journal.size(), record.size());
  for (std::size_t i = 0; i < record.size(); ++i) {
    const std::string& text = record[i].text;
    const std::string field = text.find(',') != std::string::npos ? "\"" + text + "\"" : text;
    EXPECT_EQ(journal[i],
              "작업표준 복사," + std::to_string(record[i].row) + "번째 행," + field + ",입력");
  }

  EXPECT_TRUE(session.desktop().minimised(session.main_window()))
      << "the main window must stay minimised after the macro";
}

INSTANTIATE_TEST_SUITE_P(ValueChoiceAndRandomChange, WorkStandardCopyE2E,
                         ::testing::Values(CopyCase{"value1_random", VALUE_CHOICE_1, true},
                                           CopyCase{"value1_as_copied", VALUE_CHOICE_1, false},
                                           CopyCase{"value2_random", VALUE_CHOICE_2, true},
                                           CopyCase{"value2_as_copied", VALUE_CHOICE_2, false}),
                         [](const ::testing::TestParamInfo<CopyCase>& info) {
                           return std::string(info.param.name);
                         });

// A spec file line, what the reading keeps of it (nullptr: skipped) and, for a kept line, the
// values it allows, smallest and largest, and how many.
struct SpecFileLine {
  const char* text;
  const char* accepted;
  double smallest;
  double largest;
  std::size_t count;
};

const SpecFileLine SPEC_FILE[] = {
    {"# 압출 외경 규격 (단위 mm)", nullptr, 0, 0, 0},
    {"[1번 라인]", nullptr, 0, 0, 0},
    {"12.5 ±0.3", "12.5 ±0.3", 12.2, 12.8, 7},
    {"10~12", "10~12", 10, 12, 3},
    {"", nullptr, 0, 0, 0},
    {"5;+0.2", "5;+0.2", 5.0, 5.2, 3},
    {"3.0;+0.5 -0.1", "3.0;+0.5 -0.1", 2.9, 3.5, 7},
    {"1,234.5 ±1", "1,234.5 ±1", 1233.5, 1235.5, 21},
    {"   ", nullptr, 0, 0, 0},
    {"-0.1 ±0.2   # 영점 부근", "-0.1 ±0.2", -0.3, 0.1, 5},
    {"비고: 측정 없음", nullptr, 0, 0, 0},
    {"10.5 ; 0.2 ; 예전 값", "10.5;0.2", 10.3, 10.7, 5},
    {"7", "7", 7, 7, 1},
};

class WorkStandardValuePasteE2E : public WorkStandardE2E,
                                  public ::testing::WithParamInterface<std::string> {};

TEST_P(WorkStandardValuePasteE2E, OneRowPerAcceptedLineWithAValueTheLineAllows) {
  std::string file;
  std::vector<const SpecFileLine*> accepted;
  for (const auto& line : SPEC_FILE) {
    file += std::string(line.text) + "\r\n";
    if (line.accepted != nullptr) accepted.push_back(&line);
  }
  // The allowed sets, checked against the table before they judge the record.
  std::vector<std::set<std::string>> allowed;
  for (const SpecFileLine* line : accepted) {
    auto values = spec_line_results(line->accepted);
    ASSERT_EQ(values.size(), line->count) << line->accepted << ":" << listed(values);
    std::vector<double> numbers;
    for (const auto& v : values) numbers.push_back(std::stod(v));
    EXPECT_DOUBLE_EQ(*std::min_element(numbers.begin(), numbers.end()), line->smallest)
        << line->accepted;
    EXPECT_DOUBLE_EQ(*std::max_element(numbers.begin(), numbers.end()), line->largest)
        << line->accepted;
    allowed.push_back(std::move(values));
  }

  const bool column1 = GetParam() == VALUE_CHOICE_1;
  SessionSetup setup = setup_for(column1 ? "paste-value1" : "paste-value2");
  setup.value_choice = GetParam();
  setup.spec_files = {{"외경 규격.txt", file}};
  Session session(setup);

  const auto record = run_macro(session, PanelButton::paste);
  expect_rows_in_order(record, static_cast<int>(accepted.size()));
  if (HasFatalFailure()) return;
  for (std::size_t i = 0; i < record.size(); ++i) {
    EXPECT_TRUE(allowed[i].count(record[i].text))
        << "row " << record[i].row << " from \"" << accepted[i]->accepted << "\": entered \""
        << record[i].text << "\", allowed" << listed(allowed[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(ValueChoice, WorkStandardValuePasteE2E,
                         ::testing::Values(VALUE_CHOICE_1, VALUE_CHOICE_2),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param == VALUE_CHOICE_1 ? "value1" : "value2";
                         });

TEST_F(WorkStandardE2E, StopMidRunEndsAfterTheCurrentRowAndLeavesLaterRowsUntouched) {
  SessionSetup setup = setup_for("stop");
  setup.delay = 0.05;  // some 0.55 s a row: time to press the button in the middle of the run
  setup.repeat_count = 35;
  Session session(setup);

  session.press(PanelButton::copy);
  const auto popup = session.wait_for_popup(10s);
  ASSERT_TRUE(popup) << "the running popup did not appear";
  const auto some_rows = [&] { return session.record().size() >= 3; };
  const auto until = Clock::now() + 30s;
  while (!some_rows() && Clock::now() < until) std::this_thread::sleep_for(20ms);
  const std::size_t rows_before = session.record().size();
  ASSERT_GE(rows_before, 3u) << describe(session.record());
  // Into the middle of the next row, past its copy, before its paste: the finger rests on the
  // button while the row's keys go on being sent.
  std::this_thread::sleep_for(250ms);

  const auto pressed = session.press_stop(*popup);
  const std::size_t rows_at_press = session.record().size();
  const auto gone = session.desktop().wait_until_gone(*popup, 5s);
  ASSERT_TRUE(gone) << "the popup stayed after its stop button was pressed";
  // At once: well before the row in progress (11 waits of 0.05 s) could have ended.
  EXPECT_LT(*gone - pressed, 400ms);

  // Silence for three rows' time: the worker has ended, not merely paused.
  const auto record = session.settled_record(1700ms, 30s);
  ASSERT_FALSE(record.empty());
  const int last_row = static_cast<int>(record.size());
  expect_rows_in_order(record, last_row);
  if (HasFatalFailure()) return;
  EXPECT_GE(record.size(), rows_before);
  // The row in progress at the press is completed, and no later one is begun.
  EXPECT_LE(record.size(), rows_at_press + 1) << describe(record);
  EXPECT_LT(last_row, 35);
  for (const auto& entry : record) {
    const auto& copied = session.previous_values()[static_cast<std::size_t>(entry.row - 1)].value2;
    EXPECT_TRUE(copied_results(copied, true, RANDOM_RANGE).count(entry.text))
        << "row " << entry.row << ": copied \"" << copied << "\", entered \"" << entry.text << "\"";
  }
  EXPECT_EQ(session.simulator_messages().find("protocol error"), std::string::npos)
      << session.simulator_messages();
}

std::string macro_errors(const Session& session) {
  std::ifstream in(session.folder() / "macro_errors.log", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A person's key or click (through a second master pair's devices, which the X server names
// as their source) in the middle of a copy: the popup goes at once, and no more than the
// action under way reaches the target, not even the rest of its row.
TEST_F(WorkStandardE2E, AKeyOrAClickByTheOperatorStopsTheCopyWithinOneAction) {
  for (const bool by_key : {true, false}) {
    SCOPED_TRACE(by_key ? "key" : "click");
    SecondHand hand;
    SessionSetup setup = setup_for(by_key ? "hand-key" : "hand-click");
    setup.delay = 0.05;
    setup.repeat_count = 35;
    Session session(setup);

    session.press(PanelButton::copy);
    const auto popup = session.wait_for_popup(10s);
    ASSERT_TRUE(popup) << "the running popup did not appear";
    const auto until = Clock::now() + 30s;
    while (session.record().size() < 3 && Clock::now() < until) std::this_thread::sleep_for(20ms);
    ASSERT_GE(session.record().size(), 3u) << describe(session.record());
    std::this_thread::sleep_for(250ms);  // into the middle of a row

    const auto pressed = Clock::now();
    if (by_key) {
      hand.key(50);  // Shift: the focused target types nothing for it
    } else {
      // The desktop's bottom-left corner: the root window, clear of every window.
      hand.click(1, session.desktop().screen_height() - 2);
    }
    const std::size_t rows_at_press = session.record().size();
    const auto gone = session.desktop().wait_until_gone(*popup, 5s);
    ASSERT_TRUE(gone) << "the popup stayed after the operator's hand";
    EXPECT_LT(*gone - pressed, 400ms);

    const auto record = session.settled_record(1700ms, 30s);
    for (std::size_t i = 0; i < record.size(); ++i) {
      ASSERT_EQ(record[i].row, static_cast<int>(i) + 1) << describe(record);
    }
    // One action of 0.05 s at most after the press: the row under way, begun 250 ms earlier,
    // cannot have been finished by it.
    EXPECT_EQ(record.size(), rows_at_press) << describe(record);
    const std::string log = macro_errors(session);
    const std::string seen =
        by_key ? "a key press not from this program: key 50 on \"" + hand.keyboard_name() + "\""
               : "a click not from this program: button 1 on \"" + hand.pointer_name() + "\"";
    EXPECT_NE(log.find("작업표준 복사 | stopped by " + seen), std::string::npos) << log;
  }
}

// A touch screen's pointer may wander by itself: motion is no hand, and the copy goes on.
TEST_F(WorkStandardE2E, PointerMotionAloneLeavesTheCopyRunning) {
  SecondHand hand;
  SessionSetup setup = setup_for("hand-motion");
  setup.delay = 0.02;
  setup.repeat_count = 8;
  Session session(setup);
  session.press(PanelButton::copy);
  const auto popup = session.wait_for_popup(10s);
  ASSERT_TRUE(popup) << "the running popup did not appear";
  for (int i = 0; session.desktop().exists(*popup) && i < 400; ++i) {
    hand.move(100 + (i % 50) * 10, 700 + (i % 7) * 20);
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(session.desktop().wait_until_gone(*popup, 60s));
  expect_rows_in_order(session.settled_record(300ms, 10s), 8);
  EXPECT_EQ(macro_errors(session), "");
}

// The journal under a kill -9 in the middle of a copy: every line before the kill is whole, in
// row order, and only the last may have been cut off.
TEST_F(WorkStandardE2E, AKilledToolLeavesItsJournalWholeButForTheLastLine) {
  SessionSetup setup = setup_for("journal-kill");
  setup.delay = 0.02;
  setup.repeat_count = 35;
  Session session(setup);
  session.press(PanelButton::copy);
  ASSERT_TRUE(session.wait_for_popup(10s)) << "the running popup did not appear";
  const auto until = Clock::now() + 30s;
  while (session.record().size() < 5 && Clock::now() < until) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(::kill(session.tool_pid(), SIGKILL), 0);
  const auto record = session.settled_record(500ms, 10s);
  ASSERT_GE(record.size(), 5u);
  ASSERT_LT(record.size(), 35u) << "the kill came too late";
  const auto journal = session.journal_entries();
  ASSERT_FALSE(journal.empty());
  // A row's line is written after its paste, before its input button: at most one ahead.
  std::size_t whole = journal.size();
  if (journal.back().starts_with("(incomplete) ")) --whole;
  EXPECT_GE(whole + 1, record.size());
  EXPECT_LE(whole, record.size() + 1);
  for (std::size_t i = 0; i < whole; ++i) {
    EXPECT_EQ(journal[i].rfind("작업표준 복사," + std::to_string(i + 1) + "번째 행,", 0), 0u)
        << journal[i];
    EXPECT_TRUE(journal[i].ends_with(",입력")) << journal[i];
  }
}

TEST_F(WorkStandardE2E, PopupIs422By237WithItsFrameAt749And32OnA1920By1080Screen) {
  SessionSetup setup = setup_for("popup");
  setup.delay = 0.05;
  setup.repeat_count = 5;
  Session session(setup);
  if (session.desktop().screen_width() != 1920 || session.desktop().screen_height() != 1080) {
    GTEST_SKIP() << "the figures are those of a 1920 x 1080 screen";
  }

  session.press(PanelButton::copy);
  const auto popup = session.wait_for_popup(10s);
  ASSERT_TRUE(popup) << "the running popup did not appear";
  // The window manager puts its frame around the window a moment after mapping it.
  std::optional<Rect> client;
  std::optional<FrameExtents> frame;
  const auto until = Clock::now() + 3s;
  do {
    client = session.desktop().client_rect(*popup);
    frame = session.desktop().frame_extents(*popup);
    if (client && frame && client->x - frame->left == 749 && client->y - frame->top == 32) break;
    std::this_thread::sleep_for(20ms);
  } while (Clock::now() < until);
  ASSERT_TRUE(client && frame);
  // The size is that of the client area, without the window manager's frame; the place is
  // the top-left corner of the frame, where a window's position is set.
  EXPECT_EQ(client->width, 422);
  EXPECT_EQ(client->height, 237);
  EXPECT_EQ(client->x - frame->left, 749);
  EXPECT_EQ(client->y - frame->top, 32);
  ASSERT_TRUE(session.desktop().wait_until_gone(*popup, 60s));
  expect_rows_in_order(session.settled_record(300ms, 10s), 5);
}

}  // namespace
}  // namespace quarnel::e2e
