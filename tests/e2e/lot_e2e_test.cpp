// The LOT macros of the real program driving the target simulator's LOT screen, two separate
// processes on a desktop with a window manager, operated as the operator would: a click on
// the LOT panel's buttons, on the popup's stop button and on the buttons of the paste's
// time-out question. The paste is paced by the simulator's own pictures of its screen. What
// counts is lot_numbers.json byte for byte and what the simulator took, as its record shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_session.h"
#include "e2e_test.h"

namespace quarnel::e2e {
namespace {

using namespace std::chrono_literals;

// Four products. Row 1 has fewer LOT numbers than a copy takes, so its last one is copied
// again and again; row 2 holds what the file must escape or keep as it is; row 3 more than a
// copy takes; row 4 repeats a LOT number of row 1 and ends with a line break.
const char* const COPY_SCENARIO = R"({
  "busy_ms": 20,
  "products": [
    {"name": "내층", "lots": ["A24001", "A24002"]},
    {"name": "중층", "lots": ["B 17", "한글LOT-3", "x\"y\\z", "tab\there"]},
    {"name": "외층", "lots": ["C1", "C2", "C3", "C4", "C5", "C6"]},
    {"name": "보호층", "lots": ["A24001", "D9\r\n"]}]})";

const char* const ROW_1_FILE = R"([["A24001", "A24002"]])";
const char* const FOUR_ROWS_FILE =
    R"([["A24001", "A24002"], ["B 17", "한글LOT-3", "x\"y\\z", "tab\there"], )"
    R"(["C1", "C2", "C3", "C4", "C5"], ["A24001", "D9\r\n"]])";

// The time-out question's title with maximum_paste_delay 1.
const std::string TIMEOUT_TITLE = "입력 대기시간(1초) 초과";

class LotE2E : public E2ETest {
 protected:
  static SessionSetup setup_for(const std::string& tag) {
    return setup_with_programs("lot-" + tag);
  }
};

// The record as lines of text, for comparing whole sequences.
std::vector<std::string> lines(const std::vector<RecordEntry>& record) {
  std::vector<std::string> out;
  for (const auto& entry : record) {
    if (entry.is_error()) {
      out.push_back("error " + entry.error);
    } else if (!entry.shown.empty()) {
      out.push_back(entry.shown + " " + entry.lot);
    } else if (!entry.lot.empty()) {
      out.push_back(std::to_string(entry.product) + " " + entry.lot);
    } else {
      out.push_back("row " + std::to_string(entry.row) + " " + entry.text);
    }
  }
  return out;
}

struct CopyCase {
  const char* name;
  const char* extrusion_type;
  const char* file;
};

class LotCopyE2E : public LotE2E, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(LotCopyE2E, WritesTheCopiedLotNumbersOfEachProductRowByteForByte) {
  const CopyCase& c = GetParam();
  SessionSetup setup = setup_for(std::string("copy-") + c.name);
  setup.lot_scenario = COPY_SCENARIO;
  setup.extrusion_type = c.extrusion_type;
  setup.copy_count = 5;
  setup.lot_numbers = "[[\"old\"]]";
  Session session(setup);

  const auto record = run_macro(session, LotButton::copy);
  EXPECT_EQ(session.lot_numbers(), std::optional<std::string>(c.file));
  // A copy takes nothing into the LOT input and keeps to the simulator's rules.
  EXPECT_TRUE(record.empty()) << describe(record);
  EXPECT_TRUE(session.desktop().minimised(session.main_window()))
      << "the main window must stay minimised after the macro";
}

INSTANTIATE_TEST_SUITE_P(ProductRows, LotCopyE2E,
                         ::testing::Values(CopyCase{"one_row", "단일 압출", ROW_1_FILE},
                                           CopyCase{"four_rows", "4중 압출", FOUR_ROWS_FILE}),
                         [](const ::testing::TestParamInfo<CopyCase>& info) {
                           return std::string(info.param.name);
                         });

// The time of a file as the tool's boxes and log write it.
std::string local_time_text(std::filesystem::file_time_type when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(
          std::chrono::file_clock::to_sys(when)));
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", std::localtime(&t));
  return text;
}

// What a box copies for Ctrl+C: its title and its text between dashed lines, then its buttons.
std::string copied_box(const std::string& title, const std::string& text) {
  const std::string line = "---------------------------\n";
  return line + title + "\n" + line + text + "\n" + line + "확인\n" + line;
}

// Dismisses the box with Enter, which answers its only button.
void dismiss(Session& session, XId box) {
  ASSERT_TRUE(session.desktop().activate(box, 5s));
  session.desktop().press_keys("Return");
  EXPECT_TRUE(session.desktop().wait_until_gone(box, 5s)) << "Enter did not close the box";
}

// The operator's folder is read-only to the tool: the copy walks the product rows, then
// cannot replace the file. The next paste would type the older LOT numbers, so the box says
// which file holds them and since when.
TEST_F(LotE2E, ACopyThatCannotWriteItsFileSaysWhichLotNumbersTheFileStillHolds) {
  SessionSetup setup = setup_for("read-only");
  setup.lot_scenario = COPY_SCENARIO;
  setup.extrusion_type = "단일 압출";
  const std::string old_file = R"([["OLD001", "OLD002"], ["OLD003"]])";
  setup.lot_numbers = old_file;
  setup.ordinary_user = true;
  Session session(setup);
  const auto file = session.folder() / "lot_numbers.json";
  const auto last_copy = std::filesystem::last_write_time(file) - std::chrono::hours(26);
  std::filesystem::last_write_time(file, last_copy);

  const auto record = run_macro(session, LotButton::copy);
  const auto box = session.wait_for_box("오류", 10s);
  ASSERT_TRUE(box) << "no box after the copy";
  EXPECT_EQ(session.box_text(*box),
            copied_box("오류", "LOT 번호를 파일에 저장하지 못했습니다.\n파일: " + file.string() +
                                   "\n이유: 쓰기 권한이 없습니다. (Permission denied)\n\n"
                                   "이 파일에는 마지막으로 성공한 복사(" +
                                   local_time_text(last_copy) +
                                   ")의 LOT 번호가 그대로 남아 있습니다. 지금 붙여넣기를 하면 그 "
                                   "LOT 번호가 입력됩니다."));
  dismiss(session, *box);
  EXPECT_EQ(session.lot_numbers(), std::optional<std::string>(old_file));
  EXPECT_EQ(std::filesystem::last_write_time(file), last_copy);
  EXPECT_TRUE(record.empty()) << describe(record);
  EXPECT_TRUE(session.settled_record(300ms, 5s).empty()) << "the copy typed something";
}

// A product point that is no [x, y] pair: the copy ends before its first click and says why.
TEST_F(LotE2E, ACopyWithAnUnusableProductPointSaysSoAndClicksNothing) {
  SessionSetup setup = setup_for("bad-point");
  setup.lot_scenario = COPY_SCENARIO;
  setup.lot_settings_json = {{"product_position", "[341]"}};
  const std::string old_file = R"([["OLD001"]])";
  setup.lot_numbers = old_file;
  Session session(setup);

  // The popup may be gone again before anyone could see it.
  session.press(LotButton::copy);
  const std::string title = "LOT 스캔 복사 오류";
  const auto box = session.wait_for_box(title, 10s);
  ASSERT_TRUE(box) << "no box after the copy";
  EXPECT_EQ(
      session.box_text(*box),
      copied_box(title,
                 "매크로가 끝나기 전에 멈췄습니다.\n"
                 "원인: LOT 스캔 설정의 \"품번 좌표\" 값을 쓸 수 없습니다: 화면 좌표 [x, y]가 "
                 "아닙니다.\n"
                 "멈춘 곳: 첫 제품 행을 누르기 전\n"
                 "LOT 복사는 대상 프로그램에 아무것도 입력하지 않으며, lot_numbers.json 파일은 "
                 "바뀌지 않았습니다."));
  dismiss(session, *box);
  EXPECT_EQ(session.lot_numbers(), std::optional<std::string>(old_file));
  const auto record = session.settled_record(500ms, 10s);
  EXPECT_TRUE(record.empty()) << describe(record);
  std::ifstream log(session.folder() / "macro_errors.log");
  std::stringstream logged;
  logged << log.rdbuf();
  EXPECT_NE(
      logged.str().find("| LOT 스캔 복사 | lot_settings: product_position is not a screen point"),
      std::string::npos)
      << logged.str();
}

// The prompt's picture is damaged after the first LOT: the paste cannot see a first-in prompt
// and would type on into it, so it ends there and says which LOT was typed.
// The box at the end of a paste, with what went in and what did not.
void expect_summary(Session& session, const std::string& text) {
  const std::string title = "LOT 스캔 붙여넣기";
  const auto box = session.wait_for_box(title, 10s);
  ASSERT_TRUE(box) << "no summary at the end of the paste";
  EXPECT_EQ(session.box_text(*box), copied_box(title, text));
  dismiss(session, *box);
}

TEST_F(LotE2E, APasteWhosePictureCannotBeReadEndsAndSaysWhatWasTyped) {
  SessionSetup setup = setup_for("bad-picture");
  setup.lot_scenario = R"({"busy_ms": 40, "products": [{"lots": ["P1", "P2", "P3"]}]})";
  setup.lot_numbers = R"([["P1", "P2", "P3"]])";
  Session session(setup);
  std::ofstream(session.folder() / "first_in.png", std::ios::binary | std::ios::trunc)
      << "no picture";

  const auto record = run_macro(session, LotButton::paste);
  const std::string title = "LOT 스캔 붙여넣기 오류";
  const auto box = session.wait_for_box(title, 10s);
  ASSERT_TRUE(box) << "no box after the paste\n" << describe(record);
  EXPECT_EQ(session.box_text(*box),
            copied_box(title,
                       "매크로가 끝나기 전에 멈췄습니다.\n"
                       "원인: 그림 파일 first_in.png을(를) 읽을 수 없습니다. 파일이 없거나 그림 "
                       "파일이 아닙니다.\n"
                       "멈춘 곳: 1번째 제품 행의 LOT \"P1\"\n"
                       "입력된 LOT: 0개 (전체 3개)\n입력 후 확인하지 못한 LOT: P1\n"
                       "입력되지 않은 LOT 2개:\n  1번째 제품 행: P2, P3"));
  dismiss(session, *box);
  EXPECT_EQ(lines(session.settled_record(500ms, 10s)), (std::vector<std::string>{"1 P1"}));
}

// Two products. L102 asks for L099 to be entered first; L103's prompt names no LOT; L201 is
// refused with an alert.
const char* const PASTE_SCENARIO = R"({
  "busy_ms": 60,
  "products": [
    {"name": "내층", "lots": ["L101", "L102", "L103"]},
    {"name": "외층", "lots": ["L201", "L202"]}],
  "rules": [
    {"lot": "L102", "first_in": "L099"},
    {"lot": "L103", "prompt_text": "선입 재고가 있습니다.\n확인 후 진행하십시오."},
    {"lot": "L201", "alert": "이미 사용이 끝난 LOT 입니다."}]})";

TEST_F(LotE2E, PasteAnswersFirstInPromptsAndAlertsAndTypesEachLotIntoItsRow) {
  SessionSetup setup = setup_for("paste");
  setup.lot_scenario = PASTE_SCENARIO;
  // The file decides the rows, not the extrusion type shown.
  setup.extrusion_type = "단일 압출";
  const std::string file = R"([["L101", "L102", "L103"], ["L201", "L202"]])";
  setup.lot_numbers = file;
  Session session(setup);

  const auto record = run_macro(session, LotButton::paste);
  const std::vector<std::string> expected = {
      "1 L101",        "1 L102",     "first_in L102",
      "1 L099",  // the LOT the prompt named, then the one that caused it again
      "1 L102",        "1 L103",
      "first_in L103",  // names no LOT: closed and cleared, L103 is not entered again
      "2 L201",        "alert L201", "2 L202",
  };
  EXPECT_EQ(lines(record), expected) << describe(record);
  EXPECT_EQ(session.lot_numbers(), std::optional<std::string>(file)) << "the paste wrote the file";
  EXPECT_TRUE(session.desktop().minimised(session.main_window()));
  // One journal line per LOT the target was given, in the order the simulator took them.
  const std::string paste = "LOT 스캔 붙여넣기,";
  EXPECT_EQ(
      session.journal_entries(),
      (std::vector<std::string>{
          paste + "1번째 제품 행,L101,입력됨", paste + "1번째 제품 행,L102,선입 확인창에서 지움",
          paste + "1번째 제품 행 (선입),L099,입력됨", paste + "1번째 제품 행,L102,입력됨",
          paste + "1번째 제품 행,L103,선입 확인창에서 지움",
          paste + "2번째 제품 행,L201,알림으로 거부됨", paste + "2번째 제품 행,L202,입력됨"}));
  std::vector<std::string> taken;
  for (const auto& entry : record) {
    if (entry.is_lot()) taken.push_back(entry.lot);
  }
  EXPECT_EQ(taken,
            (std::vector<std::string>{"L101", "L102", "L099", "L102", "L103", "L201", "L202"}));
  expect_summary(session,
                 "LOT 붙여넣기를 마쳤습니다.\n입력된 LOT: 3개 (전체 5개)\n"
                 "선입으로 먼저 입력된 LOT: 1개\n알림으로 거부된 LOT 1개: L201\n"
                 "입력되지 않은 LOT 1개:\n  1번째 제품 행: L103");
}

// The push buttons along the bottom of a message box, left to right: the rows in its lower
// half that cross two or more lines of one colour at least 40 px long are their top and bottom
// edges (the faces may have the box's own colour).
std::vector<Box> message_box_buttons(XDesktop& desktop, XId box) {
  const auto until = Clock::now() + 5s;
  for (;;) {
    if (const auto rect = desktop.client_rect(box)) {
      const Pixels pixels = desktop.capture(*rect);
      const std::uint32_t background = pixels.at(pixels.width / 2, pixels.height - 2);
      struct Run {
        int left, right;
        std::uint32_t colour;
      };
      std::vector<Run> top_runs;
      int top = -1, bottom = -1;
      for (int y = pixels.height / 2; y < pixels.height; ++y) {
        std::vector<Run> runs;
        for (int x = 0; x < pixels.width;) {
          const std::uint32_t colour = pixels.at(x, y);
          int end = x;
          while (end + 1 < pixels.width && pixels.at(end + 1, y) == colour) ++end;
          if (colour != background && end - x + 1 >= 40) runs.push_back({x, end, colour});
          x = end + 1;
        }
        const bool edge = runs.size() >= 2 && std::all_of(runs.begin(), runs.end(), [&](auto& r) {
                            return r.colour == runs.front().colour;
                          });
        if (!edge) continue;
        if (top < 0) {
          top = y;
          top_runs = runs;
        }
        bottom = y;
      }
      if (top >= 0 && bottom - top >= 12) {
        std::vector<Box> buttons;
        for (const Run& run : top_runs) {
          buttons.push_back(
              {rect->x + run.left, rect->y + top, rect->x + run.right, rect->y + bottom});
        }
        return buttons;
      }
    }
    if (Clock::now() > until) return {};
    std::this_thread::sleep_for(20ms);
  }
}

// The operator's answer to the time-out question: a click on its Yes (left) or No (right).
void answer(Session& session, XId box, bool yes) {
  const auto buttons = message_box_buttons(session.desktop(), box);
  ASSERT_EQ(buttons.size(), 2u) << "the question's Yes and No buttons are not to be seen";
  // A decision that stops a paste, taken with a finger.
  for (const Box& b : buttons) {
    EXPECT_GE(b.right - b.left + 1, 96) << "button too narrow";
    EXPECT_GE(b.bottom - b.top + 1, 48) << "button too low";
  }
  EXPECT_GE(buttons[1].left - buttons[0].right - 1, 16) << "buttons too close";
  std::cout << "question buttons as drawn: " << buttons[0].right - buttons[0].left + 1 << "x"
            << buttons[0].bottom - buttons[0].top + 1 << ", "
            << buttons[1].right - buttons[1].left + 1 << "x"
            << buttons[1].bottom - buttons[1].top + 1 << ", "
            << buttons[1].left - buttons[0].right - 1 << " px apart\n";
  const Box& button = yes ? buttons[0] : buttons[1];
  session.desktop().click(button.centre_x(), button.centre_y(), 120ms);
}

TEST_F(LotE2E, ALotThatNeverBecomesReadyIsWaitedForOnYesAndStopsThePasteOnNo) {
  SessionSetup setup = setup_for("timeout");
  setup.lot_scenario = R"({"busy_ms": 40, "products": [{"lots": ["N1", "N0", "N2", "N3"]}],
                           "rules": [{"lot": "N0", "alert": "이미 사용이 끝난 LOT 입니다."},
                                     {"lot": "N2", "never_ready": true}]})";
  setup.maximum_paste_delay = 1;
  setup.lot_numbers = R"([["N1", "N0", "N2", "N3"]])";
  Session session(setup);

  session.press(LotButton::paste);
  const auto popup = session.wait_for_popup(10s);
  ASSERT_TRUE(popup) << "the running popup did not appear";
  const auto first = session.desktop().wait_for_window(TIMEOUT_TITLE, session.tool_pid(), 30s);
  ASSERT_TRUE(first) << "no time-out question\n" << describe(session.record());
  EXPECT_TRUE(session.desktop().viewable(*popup));
  answer(session, *first, true);
  const auto yes_at = Clock::now();
  ASSERT_TRUE(session.desktop().wait_until_gone(*first, 5s)) << "Yes did not close the question";

  // Yes waits on: the question comes again when another second has passed.
  const auto again = session.desktop().wait_for_window(TIMEOUT_TITLE, session.tool_pid(), 30s);
  ASSERT_TRUE(again) << "the question did not come again";
  EXPECT_GE(Clock::now() - yes_at, 900ms);
  EXPECT_TRUE(session.desktop().viewable(*popup)) << "the popup went on Yes";
  answer(session, *again, false);

  // No stops the paste: the popup goes, and N3 is never typed.
  ASSERT_TRUE(session.desktop().wait_until_gone(*popup, 10s)) << "the popup stayed after No";
  const auto record = session.settled_record(1500ms, 20s);
  EXPECT_EQ(lines(record), (std::vector<std::string>{"1 N1", "1 N0", "alert N0", "1 N2"}))
      << describe(record);
  // What went in and what did not, for the operator to finish by hand.
  expect_summary(session,
                 "LOT 붙여넣기를 중지했습니다.\n입력된 LOT: 1개 (전체 4개)\n"
                 "알림으로 거부된 LOT 1개: N0\n입력 후 확인하지 못한 LOT: N2\n"
                 "입력되지 않은 LOT 1개:\n  1번째 제품 행: N3");
  EXPECT_TRUE(session.desktop().windows_titled(TIMEOUT_TITLE, session.tool_pid()).empty());
  EXPECT_TRUE(session.desktop().windows_titled(POPUP_TITLE, session.tool_pid()).empty())
      << "the popup came back";
  EXPECT_TRUE(
      session.desktop().windows_titled("LOT 스캔 붙여넣기 오류", session.tool_pid()).empty())
      << "No is no failure";
  EXPECT_TRUE(session.desktop().minimised(session.main_window()));
}

TEST_F(LotE2E, StopMidPasteEndsBeforeTheNextLotAndLeavesTheRestUntyped) {
  SessionSetup setup = setup_for("stop");
  std::string lots;
  std::string file = "[[";
  for (int i = 1; i <= 30; ++i) {
    const std::string lot = "S" + std::to_string(100 + i);
    lots += (i > 1 ? ", \"" : "\"") + lot + "\"";
    file += (i > 1 ? ", \"" : "\"") + lot + "\"";
  }
  file += "]]";
  // Some 0.3 s a LOT: time to press the button in the middle of the run.
  setup.lot_scenario = R"({"busy_ms": 250, "products": [{"lots": [)" + lots + "]}]}";
  setup.lot_numbers = file;
  Session session(setup);

  session.press(LotButton::paste);
  const auto popup = session.wait_for_popup(10s);
  ASSERT_TRUE(popup) << "the running popup did not appear";
  const auto until = Clock::now() + 30s;
  while (session.record().size() < 3 && Clock::now() < until) std::this_thread::sleep_for(20ms);
  ASSERT_GE(session.record().size(), 3u) << describe(session.record());
  std::this_thread::sleep_for(100ms);  // into the wait after a LOT

  session.press_stop(*popup);
  const std::size_t taken_at_press = session.record().size();
  ASSERT_TRUE(session.desktop().wait_until_gone(*popup, 5s))
      << "the popup stayed after its stop button was pressed";

  const auto record = session.settled_record(1500ms, 30s);
  // At most the LOT whose typing had begun at the press; none after it, and in order.
  EXPECT_LE(record.size(), taken_at_press + 1) << describe(record);
  EXPECT_LT(record.size(), 30u);
  for (std::size_t i = 0; i < record.size(); ++i) {
    EXPECT_EQ(lines({record[i]}).front(), "1 S" + std::to_string(101 + i)) << describe(record);
  }
  EXPECT_EQ(session.simulator_messages().find("protocol error"), std::string::npos)
      << session.simulator_messages();
  EXPECT_TRUE(
      session.desktop().windows_titled("LOT 스캔 붙여넣기 오류", session.tool_pid()).empty())
      << "a stop is no failure";
}

}  // namespace
}  // namespace quarnel::e2e
