// The two LOT commands with real widgets (offscreen): what the paste refuses to start with,
// the start sequence, and the time-out question asked on the GUI thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include "lot_fixture.h"
#include "macros/lot_copy.h"
#include "macros/lot_paste.h"
#include "macros/macro_frame.h"
#include "macros/paste_pacing.h"
#include "platform/gui_thread.h"
#include "platform/reference_picture.h"

namespace quarnel::testing {
namespace {

class LotCommand : public LotFixture {
 protected:
  void SetUp() override {
    LotFixture::SetUp();
    main_window = std::make_unique<QWidget>();
    main_window->resize(500, 560);
    main_window->show();
    set_macro_host({main_window.get(), &input, &timed_sleeper, {}, &clock});
    running_macro.clear();
  }

  void TearDown() override {
    ASSERT_TRUE(wait_for_macro_end());
    close_running_popup();
    set_macro_host({});
    main_window.reset();
    LotFixture::TearDown();
  }

  static bool wait_for_macro_end() {
    return QTest::qWaitFor([] { return !macro_running(); }, 10000);
  }

  QString popup_title() const {
    auto* title =
        running_popup ? running_popup->findChild<QLabel*>("running_popup_title") : nullptr;
    return title != nullptr ? title->text() : QString();
  }

  std::unique_ptr<QWidget> main_window;
};

TEST_F(LotCommand, CopyRunsTheStartSequenceAndWritesTheFile) {
  mode_var.set("2중 압출");
  set_lot("copy_count", 2);
  input.copied_cells = {"A1", "A1", "B1", "B2"};
  stop_macro.store(true);  // left over from an earlier stop
  run_lot_copy();
  EXPECT_FALSE(stop_macro.load());
  EXPECT_TRUE(main_window->isMinimized());
  EXPECT_EQ(running_macro, "LOT 스캔 복사");
  EXPECT_EQ(popup_title(), QStringLiteral("LOT 스캔 복사  중"));
  ASSERT_TRUE(wait_for_macro_end());
  EXPECT_TRUE(running_popup.isNull());
  EXPECT_TRUE(main_window->isMinimized());
  EXPECT_EQ(read_lot_file(), R"([["A1"], ["B1", "B2"]])");
  EXPECT_TRUE(questions.empty());
}

TEST_F(LotCommand, AnUnknownExtrusionTypeClosesThePopupSaysSoAndLogs) {
  write_lot_file("[[\"OLD\"]]");
  mode_var.set("5중 압출");
  run_lot_copy();
  ASSERT_TRUE(wait_for_macro_end());
  EXPECT_TRUE(running_popup.isNull());
  EXPECT_EQ(trace, Trace{"box LOT 스캔 복사 오류"});  // nothing was sent
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0],
            (BoxRequest{BoxKind::error, "LOT 스캔 복사 오류",
                        "매크로가 끝나기 전에 멈췄습니다.\n"
                        "원인: 압출 타입 \"5중 압출\"을(를) 알 수 없습니다. \"단일 압출\", "
                        "\"2중 압출\", \"3중 압출\", \"4중 압출\" 가운데 하나여야 합니다.\n"
                        "멈춘 곳: 첫 제품 행을 누르기 전\n"
                        "LOT 복사는 대상 프로그램에 아무것도 입력하지 않으며, lot_numbers.json "
                        "파일은 바뀌지 않았습니다."}));
  EXPECT_EQ(read_lot_file(), "[[\"OLD\"]]");
  EXPECT_NE(read_log().find("| LOT 스캔 복사 | the extrusion type \"5중 압출\" is unknown"),
            std::string::npos)
      << read_log();
}

TEST_F(LotCommand, PasteRefusesToStartWithoutUsableLotData) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // nullopt: no file
    const char* says;                    // part of the box's text
  };
  const Case cases[] = {
      {"no file", std::nullopt, "복사된 LOT 데이터가 없습니다."},
      {"empty file", "", "JSON이 아닙니다"},
      {"cut off", "[[\"A1\"", "JSON이 아닙니다"},
      {"code page 949", "[[\"\xb0\xa1\"]]", "UTF-8 텍스트가 아닙니다"},
      {"an object", "{\"rows\": []}", "제품별 LOT 목록이 아닙니다"},
      {"a flat list", "[\"A1\"]", "1번째 제품 항목이 LOT 목록이 아닙니다"},
      {"a number among the LOTs", "[[\"A1\", 2]]", "2번째 값이 LOT 번호(문자열)가 아닙니다"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    trace.clear();
    std::filesystem::remove(lot_file());
    if (c.content) write_lot_file(*c.content);
    run_lot_paste();
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0], "box 오류");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].kind, BoxKind::error);
    EXPECT_NE(questions[0].text.find(c.says), std::string::npos) << questions[0].text;
    questions.clear();
    EXPECT_FALSE(macro_running());
    EXPECT_TRUE(running_popup.isNull());
    EXPECT_FALSE(main_window->isMinimized());
    if (c.content) {
      EXPECT_EQ(read_lot_file(), *c.content);
    }
  }
  EXPECT_EQ(running_macro, "");
}

TEST_F(LotCommand, PasteStartsWithTheFileAsReadAndLeavesItAsItWas) {
  mode_var.set("단일 압출");
  const std::string file = R"([["A1"], ["B1"]])";
  write_lot_file(file);
  screen.show("lot_input.png", {}, true);
  run_lot_paste();
  EXPECT_TRUE(main_window->isMinimized());
  EXPECT_EQ(running_macro, "LOT 스캔 붙여넣기");
  EXPECT_EQ(popup_title(), QStringLiteral("LOT 스캔 붙여넣기  중"));
  ASSERT_TRUE(wait_for_macro_end());
  EXPECT_TRUE(running_popup.isNull());
  EXPECT_EQ(count("type A1"), 1);
  EXPECT_EQ(count("click 341,313"), 1);  // the second row, whatever the panel shows
  EXPECT_EQ(count("type B1"), 1);
  EXPECT_EQ(read_lot_file(), file);
  // The summary, once the popup has closed.
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], (BoxRequest{BoxKind::information, "LOT 스캔 붙여넣기",
                                      "LOT 붙여넣기를 마쳤습니다.\n입력된 LOT: 2개 (전체 2개)"}));
  EXPECT_EQ(trace.back(), "box LOT 스캔 붙여넣기");
}

// What the box of a paste that ended early says: what stopped it, at which LOT, and which LOTs
// were typed before it. Nothing is typed after the failure.
TEST_F(LotCommand, APasteThatEndsEarlySaysWhereAndWhichLotsWereEntered) {
  struct Case {
    const char* name;
    int fail_at;                   // the failing input operation; 0: none
    const char* unreadable_image;  // a picture whose reading fails; null: none
    const char* reason;
    const char* place;
    std::string entered;
    bool untypable = false;  // the LOT numbers cannot all be typed exactly
  };
  // Every LOT is taken at once: typing, then the searches for the input, prompt and alert.
  const std::string NOTHING_ENTERED =
      "입력된 LOT: 0개 (전체 4개)\n입력되지 않은 LOT 4개:\n  1번째 제품 행: A1, A2\n"
      "  2번째 제품 행: B1, B2";
  const Case cases[] = {
      {"typing fails", 13, nullptr,
       "\"B1\"을(를) 입력하지 못했습니다. (simulated failure of operation 13 (type B1))",
       "2번째 제품 행의 LOT \"B1\"",
       "입력된 LOT: 2개 (전체 4개)\n입력되지 않은 LOT 2개:\n  2번째 제품 행: B1, B2"},
      {"first click fails", 1, nullptr,
       "(341, 263) 위치를 클릭하지 못했습니다. (simulated failure of operation 1 (click 341,263))",
       "첫 제품 행을 누르기 전", NOTHING_ENTERED},
      {"prompt picture unreadable", 0, "first_in.png",
       "그림 파일 first_in.png을(를) 읽을 수 없습니다. 파일이 없거나 그림 파일이 아닙니다.",
       "1번째 제품 행의 LOT \"A1\"",
       "입력된 LOT: 0개 (전체 4개)\n입력 후 확인하지 못한 LOT: A1\n입력되지 않은 LOT 3개:\n"
       "  1번째 제품 행: A2\n  2번째 제품 행: B1, B2"},
      {"LOT numbers that cannot be typed exactly", 0, nullptr,
       "입력할 글자를 정확히 입력할 수 있도록 준비하지 못했습니다. (simulated: these texts "
       "cannot be typed exactly)",
       "첫 제품 행을 누르기 전", NOTHING_ENTERED, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_lot_file(R"([["A1", "A2"], ["B1", "B2"]])");
    trace.clear();
    questions.clear();
    input.fail_at = c.fail_at;
    input.refuse_reservation = c.untypable;
    input.reset_operations();
    input.on_search = [&](const std::string& image) -> bool {
      if (c.unreadable_image != nullptr && image.ends_with(c.unreadable_image)) {
        throw PictureError("cannot read the picture \"" + image + "\"");
      }
      return image.ends_with("lot_input.png");
    };
    run_lot_paste();
    ASSERT_TRUE(wait_for_macro_end());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0],
              (BoxRequest{BoxKind::error, "LOT 스캔 붙여넣기 오류",
                          std::string("매크로가 끝나기 전에 멈췄습니다.\n원인: ") + c.reason +
                              "\n멈춘 곳: " + c.place + "\n" + c.entered}));
    EXPECT_EQ(trace.back(), "box LOT 스캔 붙여넣기 오류") << "input after the failure";
    if (c.untypable) {
      EXPECT_EQ(trace, (Trace{"box LOT 스캔 붙여넣기 오류"})) << "input before it";
    }
  }
  EXPECT_EQ(count("type B2"), 0);
}

TEST_F(LotCommand, NoToTheTimeOutQuestionStopsThePasteAndTakesThePopupAway) {
  write_lot_file(R"([["A1", "A2"]])");
  set_lot("maximum_paste_delay", 3);
  // Never ready and no alert: the clock moves a second per search until the question.
  bool asked_on_gui = false;
  bool popup_shown_while_asked = false;
  set_message_box_handler([&](const BoxRequest& r) {
    if (r.kind == BoxKind::question) {
      asked_on_gui = on_gui_thread();
      popup_shown_while_asked = running_popup && running_popup->isVisible();
    }
    questions.push_back(r);
    return false;
  });
  // The first look for a prompt after the answer: the popup must be gone already, before the
  // worker has ended and the end rule could have closed it.
  bool popup_gone_before_the_end = false;
  input.on_search = [&](const std::string& image) {
    clock.advance(1);
    if (image.ends_with("first_in.png")) {
      run_on_gui_and_wait([&] { popup_gone_before_the_end = running_popup.isNull(); });
    }
    return false;
  };
  run_lot_paste();
  ASSERT_TRUE(wait_for_macro_end());
  EXPECT_TRUE(popup_gone_before_the_end);
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[0], paste_timeout_question(3));
  EXPECT_EQ(questions[1], (BoxRequest{BoxKind::warning, "LOT 스캔 붙여넣기",
                                      "LOT 붙여넣기를 중지했습니다.\n입력된 LOT: 0개 (전체 2개)\n"
                                      "입력 후 확인하지 못한 LOT: A1\n입력되지 않은 LOT 1개:\n"
                                      "  1번째 제품 행: A2"}));
  EXPECT_TRUE(asked_on_gui);
  EXPECT_TRUE(popup_shown_while_asked);
  EXPECT_TRUE(stop_macro.load());
  EXPECT_TRUE(running_popup.isNull());
  EXPECT_TRUE(main_window->isMinimized());
  EXPECT_EQ(count("type A1"), 1);
  EXPECT_EQ(count("type A2"), 0);
}

TEST_F(LotCommand, YesKeepsWaitingUntilTheInputIsReady) {
  write_lot_file(R"([["A1", "A2"]])");
  set_lot("maximum_paste_delay", 3);
  // Not ready for the first three searches after A1: asked once at 3.01 s (after the opening
  // search and a pass), ready at 5.01 s.
  screen.show("lot_input.png", {false, false, false}, true);
  answers = {true};
  run_lot_paste();
  ASSERT_TRUE(wait_for_macro_end());
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[1].text, "LOT 붙여넣기를 마쳤습니다.\n입력된 LOT: 2개 (전체 2개)");
  EXPECT_FALSE(stop_macro.load());
  EXPECT_EQ(count("type A2"), 1);
}

}  // namespace
}  // namespace quarnel::testing
