#include "macros/lot_paste.h"

#include "macros/entry_journal.h"
#include "macros/first_in_text.h"
#include "macros/lot_settings_read.h"
#include "macros/lot_tally.h"
#include "macros/macro_frame.h"
#include "macros/paste_pacing.h"
#include "macros/screen_probes.h"
#include "platform/app_folder.h"

namespace quarnel {

namespace {

// The worker's own input, each action but typing followed by the delay read at its start.
class LotPaster {
 public:
  LotPaster(const MacroEnv& env, const LotRows& rows) : env_(env), tally_(rows) {}
  // A LOT typed whose outcome was never seen: the paste stopped or failed after it.
  ~LotPaster() { journal("중지되어 확인하지 못함"); }
  LotPaster(const LotPaster&) = delete;
  LotPaster& operator=(const LotPaster&) = delete;

  // The delay after the worker's own actions and the LOT input field, read at its start.
  void use(double delay, ScreenPoint lot_input_field) {
    delay_ = delay;
    field_ = lot_input_field;
  }

  // Where the paste is now and what became of its LOTs so far, for the box at its end: the
  // summary when it returns or a hand stops it, the early-end box when it fails.
  void note(std::string place) {
    place_ = std::move(place);
    tell();
  }

  // The paste is at LOT `index` of product row `row`.
  void at_lot(std::size_t row, std::size_t index) {
    row_ = row;
    index_ = index;
  }

  // Every LOT has had its turn.
  void finished() {
    finished_ = true;
    tell();
  }

  void click(ScreenPoint p) {
    env_.input.click(p);
    wait();
  }
  void key(const char* name) {
    env_.input.key_press(name);
    wait();
  }
  void chord(const char* first, const char* second) {
    env_.input.key_chord(first, second);
    wait();
  }

  // Acknowledges a prompt or an alert with Enter and leaves the LOT input empty.
  void close_and_clear() {
    key("enter");
    click(field_);
    chord("ctrl", "a");
    key("delete");
  }

  // Types one LOT exactly as stored and waits for the target to take it.
  void enter_lot(const std::string& lot) {
    lot_input_check(env_);
    env_.input.type_text(lot);
    typed(lot, false);
    outcome(LotOutcome::typed);
    paste_wait(env_);
  }

  // Answers first-in prompts for `lot` while one is on the screen; false when the stop flag
  // ended the worker at the start of a pass.
  bool answer_first_in_prompts(const std::string& lot) {
    first_in_refused_ = false;
    while (first_in(env_.input)) {
      // Asked again or for the first time: the target has not taken the LOT (yet).
      journal("선입 확인창에서 지움");
      outcome(LotOutcome::not_entered);
      if (stop_macro.load()) return false;
      env_.input.double_click(lot_point("first_in_position"), DOUBLE_CLICK_INTERVAL);
      wait();
      chord("ctrl", "c");
      const auto asked_for = extract_first_in_lot(env_.input.clipboard_read());
      close_and_clear();
      if (!asked_for) continue;  // a prompt that names no LOT: this LOT is not entered again
      env_.input.type_text(*asked_for);
      typed(*asked_for, true);
      tally_.first_in_typed(*asked_for);
      first_in_lot_ = *asked_for;
      tell();
      wait();
      env_.input.key_press("enter");
      paste_wait(env_);
      first_in_refused_ = alert_open(env_.input);
      journal(first_in_refused_ ? REFUSED : TAKEN);
      if (!first_in_refused_) enter_lot(lot);
    }
    return true;
  }

  // An alert answers what was typed last: the LOT, or the first-in LOT before it.
  void acknowledge_alert() {
    if (alert_open(env_.input)) {
      if (tally_.outcome(row_, index_) == LotOutcome::typed) {
        journal(REFUSED);
        outcome(LotOutcome::refused);
      } else if (first_in_refused_) {
        tally_.first_in_refused(first_in_lot_);
        first_in_refused_ = false;
        tell();
      }
      close_and_clear();
    } else if (tally_.outcome(row_, index_) == LotOutcome::typed && !stop_macro.load()) {
      // A stop cuts the wait short of the ready input: whether the target took the LOT then
      // is not known, and the operator is told to look.
      journal(TAKEN);
      outcome(LotOutcome::taken);
    }
  }

 private:
  static constexpr double DOUBLE_CLICK_INTERVAL = 0.1;
  static constexpr const char* TAKEN = "입력됨";
  static constexpr const char* REFUSED = "알림으로 거부됨";

  // The journal's line for a typed LOT waits for what the target makes of it, and is written
  // before the next input goes out.
  void typed(const std::string& lot, bool first_in) {
    journal("결과를 보기 전에 다시 입력함");  // never left pending: the flow resolves each LOT
    pending_ = JournalEntry{LOT_PASTE_NAME,
                            std::to_string(row_ + 1) + "번째 제품 행" + (first_in ? " (선입)" : ""),
                            lot, ""};
  }
  void journal(const char* outcome) noexcept {
    if (!pending_) return;
    pending_->outcome = outcome;
    write_journal(*pending_);
    pending_.reset();
  }

  void wait() { env_.sleeper.sleep_for(delay_); }

  void outcome(LotOutcome outcome) {
    tally_.set(row_, index_, outcome);
    tell();
  }

  void tell() {
    const std::string lines = tally_.summary_lines();
    note_progress(env_, place_, lines);
    const bool stopped = !finished_;
    const char* headline = stopped ? "LOT 붙여넣기를 중지했습니다." : "LOT 붙여넣기를 마쳤습니다.";
    note_end_box(env_, {tally_.all_taken() ? BoxKind::information : BoxKind::warning,
                        LOT_PASTE_NAME, std::string(headline) + "\n" + lines});
  }

  const MacroEnv& env_;
  LotTally tally_;
  double delay_ = 0;
  ScreenPoint field_;
  std::string place_;
  std::size_t row_ = 0;
  std::size_t index_ = 0;
  std::string first_in_lot_;       // the last LOT a prompt asked for
  bool first_in_refused_ = false;  // and an alert answered it
  bool finished_ = false;
  std::optional<JournalEntry> pending_;
};

}  // namespace

void run_lot_paste() {
  if (macro_running()) return;
  LotNumbersReading reading = read_lot_numbers(get_path(LOT_NUMBERS_FILE));
  if (reading.failure) {
    show_message_box(*reading.failure);
    return;
  }
  start_macro(LOT_PASTE_NAME,
              [rows = std::move(*reading.rows)](const MacroEnv& env) { paste_lot_no(rows, env); });
}

void paste_lot_no(const LotRows& rows, const MacroEnv& env) {
  LotPaster paster(env, rows);
  paster.note("첫 제품 행을 누르기 전");
  const double delay = lot_seconds("delay");
  const ScreenPoint first_row = lot_point("product_position");
  const ScreenPoint field = lot_point("paste_position");
  paster.use(delay, field);

  // Before the opening wait, so that the target has read whatever typing needs made ready
  // long before the first LOT, and a paste that could not be typed exactly types nothing.
  std::vector<std::string> lots;
  for (const auto& row : rows) lots.insert(lots.end(), row.begin(), row.end());
  env.input.reserve_typing(lots);
  struct Release {
    InputLayer& input;
    ~Release() { input.release_typing(); }
  } release{env.input};

  env.sleeper.sleep_for(OPENING_WAIT);
  paster.click(first_row);
  paster.click(field);
  for (std::size_t row = 0; row < rows.size(); ++row) {
    if (stop_macro.load()) return;
    const std::string product = std::to_string(row + 1) + "번째 제품 행";
    paster.note(product);
    if (row > 0) {
      paster.click(product_row_point(first_row, static_cast<std::int64_t>(row)));
      paster.click(field);
    }
    for (std::size_t index = 0; index < rows[row].size(); ++index) {
      if (stop_macro.load()) return;
      const std::string& lot = rows[row][index];
      paster.at_lot(row, index);
      paster.note(product + "의 LOT \"" + lot + "\"");
      paster.enter_lot(lot);
      // The loop looks again before each pass, so a prompt is seen twice before the first.
      if (first_in(env.input) && !paster.answer_first_in_prompts(lot)) return;
      paster.acknowledge_alert();
    }
  }
  paster.finished();
}

}  // namespace quarnel
