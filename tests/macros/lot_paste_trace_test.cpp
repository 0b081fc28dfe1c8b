// The screen probes, the paste pacing and the LOT scan paste worker, called directly on the
// test thread: a recording input layer with a scripted screen, a clock that moves by the waits
// and by one second per screen search, and questions answered as the test says.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "gui_queue.h"
#include "lot_fixture.h"
#include "macros/lot_paste.h"
#include "macros/lot_tally.h"
#include "macros/paste_pacing.h"
#include "macros/screen_probes.h"

namespace quarnel::testing {
namespace {

// Builds the expected traces from named pieces, so a test spells out only what differs from the
// normal course. The order inside each piece is part of the check, because traces are compared as
// whole sequences.
class LotPaste : public LotFixture {
 protected:
  std::string li() const { return search("lot_input.png"); }
  std::string fi() const { return search("first_in.png"); }
  std::string al() const { return search("alert.png"); }

  // The fixed half second comes before the first click. Then the first product row is selected at
  // 341,263 and the LOT input gets the focus at 360,524; each further row lies 50 lower, so the
  // second is at 341,313.
  static Trace opening() {
    return concat({{"wait 0.5"}, paced({"click 341,263", "click 360,524"})});
  }
  // Enter on a prompt or an alert, then the LOT input emptied.
  static Trace close_and_clear() {
    return paced({"key enter", "click 360,524", "chord ctrl+a", "key delete"});
  }
  // A LOT typed, taken at once, and neither a prompt nor an alert after it.
  Trace plain_lot(const std::string& lot) const {
    // The single lot_input search belongs to paste_wait, which returns at once when the input is
    // ready. The first-in and alert probes are made by the worker afterwards, in this order.
    return {"type " + lot, "wait 0.01", li(), fi(), al()};
  }
  static std::string question(const std::string& seconds) {
    return "box 입력 대기시간(" + seconds + "초) 초과";
  }
};

// --- probes ---

TEST_F(LotPaste, ProbesSearchTheirPictureInTheApplicationFolderAndFailuresMeanNotFound) {
  // The list holds the answers to successive searches; a picture that was not scripted, such as
  // first_in.png here, is not found.
  screen.show("lot_input.png", {true});
  screen.show("alert.png", {true});
  EXPECT_TRUE(lot_input(input));
  EXPECT_FALSE(first_in(input));
  EXPECT_TRUE(alert_open(input));
  EXPECT_EQ(trace, (Trace{li(), fi(), al()}));

  // The probes catch the error themselves, so a screen that cannot be searched looks the same as a
  // picture that is absent and does not end the worker.
  input.on_search = [](const std::string&) -> bool { throw InputError("no display"); };
  EXPECT_FALSE(lot_input(input));
  EXPECT_FALSE(first_in(input));
  EXPECT_FALSE(alert_open(input));
}

TEST(PasteTimeoutQuestion, TitleWithThePlainNumberAndFourLines) {
  const BoxRequest q = paste_timeout_question(15);
  EXPECT_EQ(q, (BoxRequest{BoxKind::question, "입력 대기시간(15초) 초과",
                           "LOT 스캔 입력이 지연되고 있습니다.\n계속 진행 하시겠습니까?\n"
                           "예 : 계속 대기\n아니요 : 붙여넣기 중지"}));
  // The text is the shortest plain decimal without an exponent: 1e-05 becomes 0.00001 and 1e16 is
  // written out in full. Negative zero loses its sign.
  const std::pair<double, const char*> numbers[] = {
      {15, "15"},         {15.0, "15"}, {1.5, "1.5"}, {0.25, "0.25"}, {0.1, "0.1"},
      {1e-05, "0.00001"}, {0, "0"},     {-0.0, "0"},  {100, "100"},   {1e16, "10000000000000000"},
  };
  for (const auto& [value, text] : numbers) {
    EXPECT_EQ(plain_decimal_text(value), text) << value;
  }
}

// --- lot_input_check ---

TEST_F(LotPaste, InputCheckClearsTheFieldOnlyWhenOnAndTheInputIsNotReady) {
  struct Case {
    const char* name;
    // A Value rather than a bool, because the setting is judged by truthiness: 1 switches the
    // check on and an empty text switches it off.
    Value input_check;
    bool ready;
    Value delay;
    Trace expected;
  };
  const Case cases[] = {
      {"off: no search, no key", Value(false), false, Value(0.01), {}},
      {"on and ready: only the search", Value(true), true, Value(0.01), {li()}},
      {"on and not ready: select all, delete",
       Value(true),
       false,
       Value(0.01),
       {li(), "chord ctrl+a", "wait 0.01", "key delete", "wait 0.01"}},
      {"the delay of the moment",
       Value(true),
       false,
       Value(0.2),
       {li(), "chord ctrl+a", "wait 0.2", "key delete", "wait 0.2"}},
      {"1 counts as on",
       Value(1),
       false,
       Value(0.01),
       {li(), "chord ctrl+a", "wait 0.01", "key delete", "wait 0.01"}},
      {"an empty text counts as off", Value(""), false, Value(0.01), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    trace.clear();
    set_lot("input_check", c.input_check);
    set_lot("delay", c.delay);
    // With no scripted answers the third argument answers each search, so the input stays ready or
    // not ready for the whole case.
    screen.show("lot_input.png", {}, c.ready);
    lot_input_check(lot_env);
    EXPECT_EQ(trace, c.expected);
  }
}

// --- paste_wait ---

TEST_F(LotPaste, PasteWaitEndsAtTheReadyInputAnAlertOrAStop) {
  struct Case {
    const char* name;
    std::vector<bool> ready;  // successive searches for the ready LOT input
    bool alert;
    // Counts the searches for both pictures together. Search 1 is the look right after the opening
    // wait, 2 is the input search of the first pass and 3 is its alert search.
    int stop_after_search;  // 0: never
    Trace expected;
  };
  // A pass looks for the ready input, tests the stop flag, then looks for an alert. A stop raised
  // by search 2 is therefore seen before the alert probe, while one raised by search 3 is noticed
  // only after the next pass has searched for the input once more.
  const Case cases[] = {
      {"ready right after the opening wait: one search", {true}, false, 0, {"wait 0.01", li()}},
      {"an alert while not ready: returns in the first pass",
       {false, false},
       true,
       0,
       {"wait 0.01", li(), li(), al()}},
      {"ready in the third pass",
       {false, false, false, true},
       false,
       0,
       {"wait 0.01", li(), li(), al(), li(), al(), li()}},
      {"stop seen after the first search of a pass",
       {false, false},
       false,
       2,
       {"wait 0.01", li(), li()}},
      {"stop seen after the alert search: the next pass looks once more",
       {false},
       false,
       3,
       {"wait 0.01", li(), li(), al(), li()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    trace.clear();
    stop_macro.store(false);
    screen.show("lot_input.png", c.ready);
    screen.show("alert.png", {}, c.alert);
    int searches = 0;
    // Replaces the handler that scripts the screen, so it has to advance the clock and ask the
    // screen itself. The answer is taken before the flag is set, as if the stop came just after
    // the search.
    input.on_search = [&](const std::string& image) {
      clock.advance(1);
      const bool found = screen.answer(image);
      if (++searches == c.stop_after_search) stop_macro.store(true);
      return found;
    };
    paste_wait(lot_env);
    EXPECT_EQ(trace, c.expected);
    EXPECT_TRUE(questions.empty());
  }
}

TEST_F(LotPaste, AStopDuringTheOpeningWaitEndsPasteWaitWithoutASearch) {
  // The flag is tested between the opening wait and the first search. The worker depends on this
  // when it types a LOT after a stop: the wait then adds no searches.
  timed_sleeper.on_wait = [](int) { stop_macro.store(true); };
  paste_wait(lot_env);
  EXPECT_EQ(trace, (Trace{"wait 0.01"}));
}

TEST_F(LotPaste, TheQuestionComesWhenTheMaximumHasPassedAndYesStartsTheTimerAgain) {
  // Each search costs a second: the passes end at 3.01, 5.01 (asked, yes), then 7.01, 9.01,
  // 11.01 (asked again: 6 s since the answer, no).
  set_lot("maximum_paste_delay", 5);
  // Answers are used up in order. Yes only restarts the timer and the passes go on, while no
  // raises stop_macro and ends the wait.
  answers = {true, false};
  paste_wait(lot_env);
  // The first gui entry is the question posted to the GUI thread. Only the no is followed by a
  // second one, which takes the popup away.
  const Trace expected = {"wait 0.01", li(),          li(),  al(),          li(), al(),
                          "gui",       question("5"), li(),  al(),          li(), al(),
                          li(),        al(),          "gui", question("5"), "gui"};
  EXPECT_EQ(trace, expected);
  EXPECT_TRUE(stop_macro.load());
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[0], paste_timeout_question(5));
}

TEST_F(LotPaste, TheWorkerWaitsForTheAnswerGivenOnTheGuiThread) {
  // With a maximum of zero the worker asks in its first pass, so no time has to be simulated
  // before the question appears in the queue.
  set_lot("maximum_paste_delay", 0);
  GuiQueue gui;
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    // Runs on a real second thread with a real queue. The worker blocks on the answer until this
    // thread runs the posted job, so the queue has to be served before the join.
    paste_wait(MacroEnv{input, timed_sleeper, &clock, gui.poster()});
    returned.store(true);
  });
  std::thread::id asked_on;
  // The handler runs inside run_next on this thread, which the recorded thread id proves.
  // Returning false is the no.
  set_message_box_handler([&](const BoxRequest& r) {
    asked_on = std::this_thread::get_id();
    questions.push_back(r);
    return false;
  });
  ASSERT_TRUE(gui.run_next());  // the question
  ASSERT_TRUE(gui.run_next());  // the popup taken away after the no
  worker.join();
  EXPECT_TRUE(returned.load());
  EXPECT_EQ(asked_on, std::this_thread::get_id());
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].title, "입력 대기시간(0초) 초과");
  EXPECT_TRUE(stop_macro.load());
  EXPECT_EQ(gui.pending(), 0u);
}

TEST_F(LotPaste, AQuestionTheGuiThreadDropsEndsTheWorkerInsteadOfHanging) {
  set_lot("maximum_paste_delay", 0);
  // This poster destroys the job without running it. The promise inside goes with it, and waiting
  // on its future throws a broken promise error instead of blocking for good. No answer was given,
  // so the stop flag stays down.
  const MacroEnv gone{input, timed_sleeper, &clock, [](std::function<void()>) {}};
  EXPECT_THROW(paste_wait(gone), std::future_error);
  EXPECT_FALSE(stop_macro.load());
}

TEST_F(LotPaste, TheTimerIncludesTheOpeningWait) {
  // With a 3 s delay the first pass ends at 6 s, past the 5 s maximum only when the
  // opening wait counts.
  set_lot("delay", 3);
  set_lot("maximum_paste_delay", 5);
  answers = {false};
  paste_wait(lot_env);
  // The wait of 3 s plus three searches of 1 s makes 6 s. Counted from the first search it would
  // be only 3 s, and another pass would follow.
  EXPECT_EQ(trace, (Trace{"wait 3", li(), li(), al(), "gui", question("5"), "gui"}));
}

TEST_F(LotPaste, MaximumZeroAsksInTheFirstPassThatSeesNeitherInputNorAlert) {
  set_lot("maximum_paste_delay", 0);
  // Not ready for the look after the opening wait and for the first pass, then ready. The yes
  // therefore leads to exactly one more search, which ends the wait.
  screen.show("lot_input.png", {false, false}, true);
  answers = {true};
  paste_wait(lot_env);
  EXPECT_EQ(trace, (Trace{"wait 0.01", li(), li(), al(), "gui", question("0"), li()}));
  EXPECT_FALSE(stop_macro.load());
}

TEST_F(LotPaste, TheTitleShowsADecimalMaximumAsWritten) {
  set_lot("maximum_paste_delay", 1.5);
  answers = {false};
  paste_wait(lot_env);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].title, "입력 대기시간(1.5초) 초과");
}

TEST_F(LotPaste, PasteWaitReadsItsSettingsAtEveryUse) {
  set_lot("maximum_paste_delay", 1000);
  int searches = 0;
  input.on_search = [&](const std::string&) {
    clock.advance(1);
    // Search 4 is the input search of the second pass. The first pass ended at about 3 s under the
    // maximum of 1000; the second ends at about 5 s and is measured against the new 2.5, which
    // also appears in the title.
    if (++searches == 4) set_lot("maximum_paste_delay", 2.5);
    return false;
  };
  answers = {false};
  paste_wait(lot_env);
  EXPECT_EQ(trace,
            (Trace{"wait 0.01", li(), li(), al(), li(), al(), "gui", question("2.5"), "gui"}));

  trace.clear();
  stop_macro.store(false);
  set_lot("delay", 0.02);
  input.on_search = [](const std::string&) { return true; };
  paste_wait(lot_env);
  EXPECT_EQ(trace, (Trace{"wait 0.02", li()}));
}

TEST_F(LotPaste, SettingsThatCannotBeUsedEndThePacing) {
  // A text is not taken as a number, even when it looks like one. The maximum is first read when a
  // pass ends without input or alert, so the wait and three searches still happen before the
  // throw.
  set_lot("maximum_paste_delay", "15");
  EXPECT_THROW(paste_wait(lot_env), std::runtime_error);
  set_lot("delay", Value(nullptr));
  EXPECT_THROW(paste_wait(lot_env), std::runtime_error);
  set_lot("input_check", true);
  EXPECT_THROW(lot_input_check(lot_env), std::runtime_error);
  // The first four entries come from the first call. The second reads the null delay before
  // waiting and leaves nothing. The last search is from lot_input_check, which reads the delay
  // before sending ctrl+a, so no key goes out when the delay cannot be used.
  EXPECT_EQ(trace, (Trace{"wait 0.01", li(), li(), al(), li()}));
}

// --- the worker ---

TEST_F(LotPaste, RowsAndLotsWithoutPromptsSpelledOut) {
  screen.show("lot_input.png", {}, true);
  paste_lot_no({{"A1", "A2"}, {"B1"}}, lot_env);
  EXPECT_EQ(trace, concat({opening(), plain_lot("A1"), plain_lot("A2"),
                           paced({"click 341,313", "click 360,524"}), plain_lot("B1")}));
  EXPECT_FALSE(stop_macro.load());
}

TEST_F(LotPaste, EveryLotIsMadeReadyForTypingBeforeTheFirstActionAndReleasedAtAnyEnd) {
  screen.show("lot_input.png", {}, true);
  paste_lot_no({{"A1", "한글-2"}, {}, {"B1"}}, lot_env);
  // One reservation covers the whole paste: the LOTs of the rows in typing order, with the empty
  // row adding nothing. It is made at trace position 0, before the opening wait, and held until
  // the last action.
  ASSERT_EQ(input.reservations.size(), 1u);
  EXPECT_EQ(input.reservations[0].texts, (std::vector<std::string>{"A1", "한글-2", "B1"}));
  EXPECT_EQ(input.reservations[0].at, 0u);
  EXPECT_EQ(input.reservations[0].released_at, trace.size());

  // A failing step still gives the reservation back.
  trace.clear();
  input.reservations.clear();
  // The third operation from here is the typing of A1, after the two opening clicks. Waits do not
  // count as operations.
  input.fail_at = input.operations() + 3;
  EXPECT_THROW(paste_lot_no({{"A1"}}, lot_env), InputError);
  ASSERT_EQ(input.reservations.size(), 1u);
  EXPECT_EQ(input.reservations[0].released_at, trace.size());

  // Texts that cannot be typed exactly end the worker before anything is sent.
  trace.clear();
  input.fail_at = 0;
  input.refuse_reservation = true;
  EXPECT_THROW(paste_lot_no({{"A1"}}, lot_env), InputError);
  EXPECT_TRUE(trace.empty());
}

TEST_F(LotPaste, TheFileDecidesTheProductRows) {
  // The selected mode has no influence on the rows. What counts is the number of lists in the
  // file, so D1 in the fourth list is typed into the fourth product row.
  mode_var.set("단일 압출");
  screen.show("lot_input.png", {}, true);
  struct Case {
    LotRows rows;
    Trace expected;
  };
  // An empty row is still selected, which keeps list position and product row in step, and even an
  // empty file gets the opening clicks. LOT texts are typed as they are, including line breaks and
  // the empty text.
  const Case cases[] = {
      {{}, opening()},
      {{{}, {"B1"}},
       concat({opening(), paced({"click 341,313", "click 360,524"}), plain_lot("B1")})},
      {{{}, {}, {}, {"D1"}},
       concat({opening(),
               paced({"click 341,313", "click 360,524", "click 341,363", "click 360,524",
                      "click 341,413", "click 360,524"}),
               plain_lot("D1")})},
      {{{"line\r\nbreak", ""}}, concat({opening(), plain_lot("line\r\nbreak"), plain_lot("")})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows.size());
    trace.clear();
    paste_lot_no(c.rows, lot_env);
    EXPECT_EQ(trace, c.expected);
  }
}

TEST_F(LotPaste, WithInputCheckTheFieldIsClearedBeforeALotWhenNotReady) {
  set_lot("input_check", true);
  // Before A1 not ready, then ready after it; before A2 ready.
  screen.show("lot_input.png", {false, true, true, true});
  paste_lot_no({{"A1", "A2"}}, lot_env);
  // The input is searched for twice per LOT here: by lot_input_check before typing and by
  // paste_wait after it. Before A2 the check finds the input ready and sends no keys.
  EXPECT_EQ(trace, concat({opening(),
                           {li(), "chord ctrl+a", "wait 0.01", "key delete", "wait 0.01"},
                           plain_lot("A1"),
                           {li()},
                           plain_lot("A2")}));
}

TEST_F(LotPaste, AFirstInPromptIsAnsweredWithItsLotThenTheLotAgain) {
  screen.show("lot_input.png", {}, true);
  // The first answer sends the worker into the prompt handling and the second starts its first
  // pass. The third, after A1 has been typed again, ends the loop.
  screen.show("first_in.png", {true, true, false});
  // The LOT to enter first is read from the copied prompt text, between "LOT: " and " 가", which
  // gives A123 here.
  input.copied_cells = {"선입 확인\nLOT: A123 가 먼저 입력되어야 합니다."};
  paste_lot_no({{"A1", "A2"}}, lot_env);
  // A123 is confirmed with Enter and gets its own paste_wait and alert probe. A1 is typed again
  // only because no alert followed; the prompt had prevented its first entry.
  const Trace expected = concat({
      opening(),
      {"type A1", "wait 0.01", li(), fi(), fi()},
      paced({"double_click 967,479 0.1", "chord ctrl+c"}),
      {"clip_read"},
      close_and_clear(),
      {"type A123", "wait 0.01", "key enter", "wait 0.01", li(), al()},
      {"type A1", "wait 0.01", li()},
      {fi(), al()},
      plain_lot("A2"),
  });
  EXPECT_EQ(trace, expected);
}

TEST_F(LotPaste, APromptThatNamesNoLotIsClosedAndTheLotNotEnteredAgain) {
  screen.show("lot_input.png", {}, true);
  // One answer leads into the handling, two are passes that still see the prompt, and the last
  // ends the loop.
  screen.show("first_in.png", {true, true, true, false});
  set_lot("input_check", true);
  // The second pass reads the prompt again; the point is moved while the first pass clears
  // the field (its ninth wait).
  input.copied_cells = {"lot: A123 가", "LOT: 가"};
  int waits = 0;
  timed_sleeper.on_wait = [&](int) {
    // The waits before it are the opening one, two clicks, A1, the double click, ctrl+c, Enter and
    // the click into the input; the ninth follows ctrl+a. The next pass uses 5,6, so the point is
    // read anew each time.
    if (++waits == 9) set_lot("first_in_position", Value(Array{Value(5), Value(6)}));
  };
  paste_lot_no({{"A1"}}, lot_env);
  // The input check runs before each typing of A1 but not before the first-in LOT, which goes into
  // a field that close_and_clear has just emptied.
  const Trace expected = concat({
      opening(),
      {li(), "type A1", "wait 0.01", li(), fi(), fi()},
      paced({"double_click 967,479 0.1", "chord ctrl+c"}),
      {"clip_read"},
      close_and_clear(),
      {fi()},
      paced({"double_click 5,6 0.1", "chord ctrl+c"}),
      {"clip_read"},
      close_and_clear(),
      // An empty LOT counts as found: nothing is typed, then Enter.
      {"type ", "wait 0.01", "key enter", "wait 0.01", li(), al()},
      {li(), "type A1", "wait 0.01", li()},
      {fi(), al()},
  });
  EXPECT_EQ(trace, expected);
}

TEST_F(LotPaste, AnAlertIsAcknowledgedAndTheFieldEmptied) {
  screen.show("lot_input.png", {}, true);
  screen.show("alert.png", {true, false});
  paste_lot_no({{"A1", "A2"}}, lot_env);
  // The refused A1 is not typed again; the worker empties the field and goes on with A2.
  EXPECT_EQ(trace, concat({opening(),
                           {"type A1", "wait 0.01", li(), fi(), al()},
                           close_and_clear(),
                           plain_lot("A2")}));
}

TEST_F(LotPaste, AnAlertAfterTheFirstInLotSkipsTheLotAndIsAcknowledged) {
  // Not ready after the first-in LOT: the wait ends at the alert.
  screen.show("lot_input.png", {true, false, false});
  screen.show("first_in.png", {true, true, false});
  // Three hits, each with its own reader: paste_wait ends at the first, the probe after B2 skips
  // the retyping of A1 at the second, and the probe that closes each LOT acknowledges the third.
  screen.show("alert.png", {true, true, true});
  input.copied_cells = {"LOT: B2 가"};
  paste_lot_no({{"A1"}}, lot_env);
  EXPECT_EQ(trace, concat({opening(),
                           {"type A1", "wait 0.01", li(), fi(), fi()},
                           paced({"double_click 967,479 0.1", "chord ctrl+c"}),
                           {"clip_read"},
                           close_and_clear(),
                           {"type B2", "wait 0.01", "key enter", "wait 0.01", li(), li(), al()},
                           {al(), fi(), al()},
                           close_and_clear()}));
}

TEST_F(LotPaste, NoAfterATypedLotStillAcknowledgesAnAlertThenEnds) {
  set_lot("maximum_paste_delay", 0);
  // The first search is made inside paste_wait, which then asks and gets the no. The second is the
  // worker's own probe after the LOT, so the alert is still closed before the stop takes effect.
  screen.show("alert.png", {false, true});
  answers = {false};
  paste_lot_no({{"A1", "A2"}, {"B1"}}, lot_env);
  EXPECT_EQ(trace, concat({opening(),
                           {"type A1", "wait 0.01", li(), li(), al(), "gui", question("0"), "gui"},
                           {fi(), al()},
                           close_and_clear()}));
  EXPECT_TRUE(stop_macro.load());
}

TEST_F(LotPaste, NoAfterAFirstInLotStillTypesTheLotOnceMore) {
  struct Case {
    const char* name;
    bool prompt_stays;
    Trace after;
  };
  const Case cases[] = {
      {"prompt gone: the alert probe follows, then the stop test", false, {fi(), al()}},
      {"prompt still shown: the next pass's stop test ends the worker", true, {fi()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    trace.clear();
    stop_macro.store(false);
    set_lot("maximum_paste_delay", 0);
    // Ready once, after the first typing of A1, and not ready from then on, so the wait after F1
    // runs into the question.
    screen.show("lot_input.png", {true}, false);
    screen.show("first_in.png", {true, true}, c.prompt_stays);
    answers = {false};
    input.copied_cells = {"LOT: F1 가"};
    paste_lot_no({{"A1", "A2"}}, lot_env);
    // The no raises the flag inside the wait after F1, but the worker tests it only later. A1 is
    // typed once more, and its paste_wait returns without a search because the flag is already up.
    EXPECT_EQ(trace, concat({opening(),
                             {"type A1", "wait 0.01", li(), fi(), fi()},
                             paced({"double_click 967,479 0.1", "chord ctrl+c"}),
                             {"clip_read"},
                             close_and_clear(),
                             {"type F1", "wait 0.01", "key enter"},
                             {"wait 0.01", li(), li(), al(), "gui", question("0"), "gui"},
                             {al(), "type A1", "wait 0.01"},
                             c.after}));
    EXPECT_TRUE(stop_macro.load());
  }
}

TEST_F(LotPaste, StopTestsBeforeEachRowAndEachLot) {
  struct Case {
    const char* name;
    int stop_after_wait;
    Trace expected;
  };
  // Wait 1 is the opening half second, 2 and 3 follow the opening clicks, 4 follows A1, 5 follows
  // A2 and 6 the click on the second product row. The flag is tested only before a row and before
  // a LOT, so steps already begun run to their end.
  const Case cases[] = {
      {"during the opening wait: the two opening clicks, nothing typed", 1, opening()},
      {"after the opening clicks", 3, opening()},
      {"in the wait after a LOT: its probes still follow", 4,
       concat({opening(), {"type A1", "wait 0.01", fi(), al()}})},
      {"in the wait after a row's last LOT: the next row is not selected", 5,
       concat({opening(), plain_lot("A1"), {"type A2", "wait 0.01", fi(), al()}})},
      {"while selecting a product row: the row is selected, nothing typed", 6,
       concat({opening(), plain_lot("A1"), plain_lot("A2"),
               paced({"click 341,313", "click 360,524"})})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    trace.clear();
    stop_macro.store(false);
    screen.show("lot_input.png", {}, true);
    // A new sleeper for each case restarts the wait count at 1.
    ClockedSleeper waits{trace, clock};
    waits.on_wait = [&](int n) {
      if (n == c.stop_after_wait) stop_macro.store(true);
    };
    paste_lot_no({{"A1", "A2"}, {"B1"}}, MacroEnv{input, waits, &clock, lot_env.post});
    EXPECT_EQ(trace, c.expected);
  }
}

TEST_F(LotPaste, TheWorkersOwnWaitsKeepTheDelayOfItsStartThePacingTakesTheNewOne) {
  screen.show("lot_input.png", {}, true);
  timed_sleeper.on_wait = [this](int n) {
    // Changed during the opening half second. The clicks that follow still use 0.01, taken when
    // the worker started, while paste_wait reads the setting at each call and waits 0.2.
    if (n == 1) set_lot("delay", 0.2);
  };
  paste_lot_no({{"A1"}}, lot_env);
  EXPECT_EQ(trace, concat({{"wait 0.5"},
                           paced({"click 341,263", "click 360,524"}),
                           {"type A1", "wait 0.2", li(), fi(), al()}}));
}

// The box at the end of a paste: what the target took, what an alert refused, what was never
// entered, per product row.
TEST_F(LotPaste, TheSummarySaysWhatWasTakenRefusedAndNeverEntered) {
  struct Case {
    const char* name;
    LotRows rows;
    std::vector<bool> ready, prompt, alert;  // successive answers of the three probes
    std::vector<std::string> prompt_texts;
    bool answer_no;  // 아니요 to the time-out question (maximum 0: asked at the first wait)
    BoxKind kind;
    std::string text;
  };
  // In the 아니요 case A24001 and A24002 are taken, B17002 meets the third alert answer and C9 is
  // typed without confirmation. That leaves B17004, D1 and D2, and 2 + 1 + 1 + 3 gives the 7 of
  // the total. First-in LOTs are listed but not part of the total, so B2 is refused while A1, the
  // only LOT of the file, counts as not entered.
  const Case cases[] = {
      {"every LOT taken",
       {{"A1", "A2"}, {"B1"}},
       {true, true, true},
       {},
       {},
       {},
       false,
       BoxKind::information,
       "LOT 붙여넣기를 마쳤습니다.\n입력된 LOT: 3개 (전체 3개)"},
      {"an alert, then 아니요 while the target does not take a LOT",
       {{"A24001", "A24002", "B17002"}, {"C9", "B17004"}, {"D1", "D2"}},
       {true, true, true},
       {},
       {false, false, true},
       {},
       true,
       BoxKind::warning,
       "LOT 붙여넣기를 중지했습니다.\n입력된 LOT: 2개 (전체 7개)\n"
       "알림으로 거부된 LOT 1개: B17002\n입력 후 확인하지 못한 LOT: C9\n"
       "입력되지 않은 LOT 3개:\n  2번째 제품 행: B17004\n  3번째 제품 행: D1, D2"},
      {"a first-in LOT entered first",
       {{"A1"}},
       {true, true},
       {true, true, false},
       {},
       {"LOT: A123 가"},
       false,
       BoxKind::information,
       "LOT 붙여넣기를 마쳤습니다.\n입력된 LOT: 1개 (전체 1개)\n선입으로 먼저 입력된 LOT: 1개"},
      {"an alert for the first-in LOT",
       {{"A1"}},
       {true, false, false},
       {true, true, false},
       {true, true, true},
       {"LOT: B2 가"},
       false,
       BoxKind::warning,
       "LOT 붙여넣기를 마쳤습니다.\n입력된 LOT: 0개 (전체 1개)\n알림으로 거부된 LOT 1개: "
       "B2(선입)\n입력되지 않은 LOT 1개:\n  1번째 제품 행: A1"},
      {"a prompt that names no LOT",
       {{"A1", "A2"}},
       {true, true},
       {true, true, false},
       {},
       {"no name"},
       false,
       BoxKind::warning,
       "LOT 붙여넣기를 마쳤습니다.\n입력된 LOT: 1개 (전체 2개)\n입력되지 않은 LOT 1개:\n"
       "  1번째 제품 행: A1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trace.clear();
    stop_macro.store(false);
    set_lot("maximum_paste_delay", c.answer_no ? 0 : 15);
    // Once the scripted answers are used up, the input stays ready in the normal cases and not
    // ready in the 아니요 case, which forces the question.
    screen.show("lot_input.png", c.ready, !c.answer_no);
    screen.show("first_in.png", c.prompt);
    screen.show("alert.png", c.alert);
    answers = {false};
    input.copied_cells = c.prompt_texts;
    input.reset_operations();
    MacroProgress progress;
    paste_lot_no(c.rows, MacroEnv{input, timed_sleeper, &clock, lot_env.post, &progress});
    ASSERT_TRUE(progress.end_box.has_value());
    // The kind is information only when every LOT of the file was taken, otherwise warning. The
    // first line depends on the stop alone, so a paste that ran to its end with a refusal still
    // reads as finished.
    EXPECT_EQ(*progress.end_box, (BoxRequest{c.kind, "LOT 스캔 붙여넣기", c.text}));
  }
}

TEST(LotTallyText, EightyLotsStayAFewLines) {
  LotRows rows(4);
  for (std::size_t r = 0; r < 4; ++r) {
    for (int i = 0; i < 20; ++i)
      rows[r].push_back(std::string(1, char('A' + r)) + std::to_string(i));
  }
  LotTally tally(rows);
  // Row 1 is all taken. Row 2 gets eight taken, one refused and one typed but unconfirmed, so
  // taken is 20 + 8 = 28. The untouched LOTs are 10 + 20 + 20 = 50.
  for (std::size_t i = 0; i < 20; ++i) tally.set(0, i, LotOutcome::taken);
  for (std::size_t i = 0; i < 9; ++i)
    tally.set(1, i, i == 4 ? LotOutcome::refused : LotOutcome::taken);
  tally.set(1, 9, LotOutcome::typed);
  // Only LOTs not entered are grouped by row, and a row without any is left out. Each row names
  // five and counts the rest: ten left in row 2 gives five names and 외 5개.
  EXPECT_EQ(tally.summary_lines(),
            "입력된 LOT: 28개 (전체 80개)\n알림으로 거부된 LOT 1개: B4\n"
            "입력 후 확인하지 못한 LOT: B9\n입력되지 않은 LOT 50개:\n"
            "  2번째 제품 행: B10, B11, B12, B13, B14 외 5개\n"
            "  3번째 제품 행: C0, C1, C2, C3, C4 외 15개\n"
            "  4번째 제품 행: D0, D1, D2, D3, D4 외 15개");
  EXPECT_FALSE(tally.all_taken());
}

TEST_F(LotPaste, AFailingActionOrAnUnusablePointEndsTheWorkerThere) {
  screen.show("lot_input.png", {}, true);
  input.fail_at = 7;  // two opening clicks, A1 and its three searches, then typing A2
  EXPECT_THROW(paste_lot_no({{"A1", "A2"}}, lot_env), InputError);
  EXPECT_EQ(trace, concat({opening(), plain_lot("A1"), {"type A2 FAILED"}}));

  // A failed search is no failed action: it only means the picture was not seen.
  trace.clear();
  RecordingInput flaky{trace};
  flaky.on_search = input.on_search;
  // The fourth operation is the input search after A1. Failing means not found, so paste_wait
  // starts a pass and its next search sees the ready input.
  flaky.fail_at = 4;
  paste_lot_no({{"A1"}}, MacroEnv{flaky, timed_sleeper, &clock, lot_env.post});
  EXPECT_EQ(trace,
            concat({opening(), {"type A1", "wait 0.01", li() + " FAILED", li(), fi(), al()}}));

  input.fail_at = 0;
  trace.clear();
  // A point needs exactly two coordinates. paste_position is read before the opening wait, so the
  // worker ends with an empty trace.
  set_lot("paste_position", Value(Array{Value(1), Value(2), Value(3)}));
  EXPECT_THROW(paste_lot_no({{"A1"}}, lot_env), std::runtime_error);
  EXPECT_TRUE(trace.empty());

  trace.clear();
  set_lot("paste_position", Value(Array{Value(360), Value(524)}));
  // This point is read only when a prompt is handled. The LOT is typed and the prompt found twice
  // before the null ends the worker.
  set_lot("first_in_position", Value(nullptr));
  screen.show("first_in.png", {}, true);
  EXPECT_THROW(paste_lot_no({{"A1"}}, lot_env), std::runtime_error);
  EXPECT_EQ(trace, concat({opening(), {"type A1", "wait 0.01", li(), fi(), fi()}}));
}

}  // namespace
}  // namespace quarnel::testing
