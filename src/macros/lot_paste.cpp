#include "macros/lot_paste.h"

#include "macros/first_in_text.h"
#include "macros/lot_settings_read.h"
#include "macros/macro_frame.h"
#include "macros/paste_pacing.h"
#include "macros/screen_probes.h"
#include "platform/app_folder.h"

namespace quarnel {

namespace {

// The worker's own input, each action but typing followed by the delay read at its start.
class LotPaster {
 public:
  LotPaster(const MacroEnv& env, double delay, ScreenPoint lot_input_field)
      : env_(env), delay_(delay), field_(lot_input_field) {}

  // Where the paste is now, for the box of an early end, with the LOTs typed so far.
  void note(std::string place) {
    place_ = std::move(place);
    note_progress(env_, place_, entered_text());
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
    type(lot, lot);
    paste_wait(env_);
  }

  // Answers first-in prompts for `lot` while one is on the screen; false when the stop flag
  // ended the worker at the start of a pass.
  bool answer_first_in_prompts(const std::string& lot) {
    while (first_in(env_.input)) {
      if (stop_macro.load()) return false;
      env_.input.double_click(lot_point("first_in_position"), DOUBLE_CLICK_INTERVAL);
      wait();
      chord("ctrl", "c");
      const auto asked_for = extract_first_in_lot(env_.input.clipboard_read());
      close_and_clear();
      if (!asked_for) continue;  // a prompt that names no LOT: this LOT is not entered again
      type(*asked_for, *asked_for + "(선입)");
      wait();
      env_.input.key_press("enter");
      paste_wait(env_);
      if (!alert_open(env_.input)) enter_lot(lot);
    }
    return true;
  }

  void acknowledge_alert() {
    if (alert_open(env_.input)) close_and_clear();
  }

 private:
  static constexpr double DOUBLE_CLICK_INTERVAL = 0.1;

  static constexpr std::size_t LOTS_NAMED = 10;

  void wait() { env_.sleeper.sleep_for(delay_); }

  void type(const std::string& text, std::string as_told) {
    env_.input.type_text(text);
    typed_.push_back(std::move(as_told));
    note(place_);
  }

  std::string entered_text() const {
    if (typed_.empty()) return "입력된 LOT은 없습니다.";
    std::string text = "이미 입력된 LOT " + std::to_string(typed_.size()) + "개";
    std::size_t from = 0;
    if (typed_.size() > LOTS_NAMED) {
      from = typed_.size() - LOTS_NAMED;
      text += ", 마지막 " + std::to_string(LOTS_NAMED) + "개";
    }
    text += ": ";
    for (std::size_t i = from; i < typed_.size(); ++i) {
      text += (i > from ? ", " : "") + typed_[i];
    }
    return text;
  }

  const MacroEnv& env_;
  const double delay_;
  const ScreenPoint field_;
  std::string place_;
  std::vector<std::string> typed_;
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
  note_progress(env, "첫 제품 행을 누르기 전", "입력된 LOT은 없습니다.");
  const double delay = lot_seconds("delay");
  const ScreenPoint first_row = lot_point("product_position");
  const ScreenPoint field = lot_point("paste_position");
  LotPaster paster(env, delay, field);

  // Before the opening wait, so that the target has read whatever typing needs made ready
  // long before the first LOT, and a paste that could not be typed exactly types nothing.
  std::vector<std::string> lots;
  for (const auto& row : rows) lots.insert(lots.end(), row.begin(), row.end());
  env.input.reserve_typing(lots);
  struct Release {
    InputLayer& input;
    ~Release() { input.release_typing(); }
  } release{env.input};

  paster.note("첫 제품 행을 누르기 전");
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
    for (const std::string& lot : rows[row]) {
      if (stop_macro.load()) return;
      paster.note(product + "의 LOT \"" + lot + "\"");
      paster.enter_lot(lot);
      // The loop looks again before each pass, so a prompt is seen twice before the first.
      if (first_in(env.input) && !paster.answer_first_in_prompts(lot)) return;
      paster.acknowledge_alert();
    }
  }
}

}  // namespace quarnel
