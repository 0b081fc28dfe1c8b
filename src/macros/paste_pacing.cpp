#include "macros/paste_pacing.h"

#include <charconv>
#include <future>
#include <memory>

#include "macros/hand_stop.h"
#include "macros/lot_settings_read.h"
#include "macros/macro_frame.h"
#include "macros/screen_probes.h"
#include "platform/gui_thread.h"

namespace quarnel {

namespace {

// Longest rest between two passes of the waiting loop while the screen stands still: it bounds
// how late a stop, or a change the display server does not report, is seen.
constexpr double SCREEN_CHANGE_WAIT_SECONDS = 0.05;

GuiPoster poster(const MacroEnv& env) { return env.post ? env.post : GuiPoster(post_to_gui); }

MonotonicClock& clock_of(const MacroEnv& env) {
  return env.clock != nullptr ? *env.clock : real_monotonic_clock();
}

}  // namespace

std::string plain_decimal_text(double value) {
  if (value == 0) return "0";  // also for -0.0
  char text[400];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  if (ec != std::errc()) return "?";
  return std::string(text, end);
}

BoxRequest paste_timeout_question(double maximum_paste_delay) {
  return {BoxKind::question,
          "입력 대기시간(" + plain_decimal_text(maximum_paste_delay) + "초) 초과",
          "LOT 스캔 입력이 지연되고 있습니다.\n계속 진행 하시겠습니까?\n예 : 계속 대기\n"
          "아니요 : 붙여넣기 중지"};
}

bool ask_on_gui(const MacroEnv& env, const BoxRequest& request) {
  const HandPause answering;  // the click or key that answers the box is no hand on the target
  auto answer = std::make_shared<std::promise<bool>>();
  std::future<bool> answered = answer->get_future();
  // The posted function is the promise's only owner: if the GUI thread drops it (the program
  // is ending), the promise goes with it and the wait below ends with an error, not a hang.
  poster(env)([answer = std::move(answer), request] {
    try {
      answer->set_value(show_message_box(request));
    } catch (...) {
      answer->set_exception(std::current_exception());
    }
  });
  return answered.get();
}

void lot_input_check(const MacroEnv& env) {
  if (!lot_switch("input_check")) return;
  if (lot_input(env.input)) return;
  double delay = lot_seconds("delay");
  env.input.key_chord("ctrl", "a");
  env.sleeper.sleep_for(delay);
  delay = lot_seconds("delay");
  env.input.key_press("delete");
  env.sleeper.sleep_for(delay);
}

void paste_wait(const MacroEnv& env) {
  MonotonicClock& clock = clock_of(env);
  double started = clock.now();
  env.sleeper.sleep_for(lot_seconds("delay"));
  if (stop_macro.load()) return;
  if (lot_input(env.input)) return;
  for (;;) {
    if (lot_input(env.input)) return;
    if (stop_macro.load()) return;
    if (alert_open(env.input)) return;
    const double maximum = lot_seconds("maximum_paste_delay");
    if (clock.now() - started >= maximum) {
      if (ask_on_gui(env, paste_timeout_question(maximum))) {
        // The time the question stood open does not count against the next wait.
        started = clock.now();
        continue;
      }
      stop_macro.store(true);
      poster(env)(close_running_popup);
      return;
    }
    env.input.wait_screen_change(SCREEN_CHANGE_WAIT_SECONDS);
  }
}

}  // namespace quarnel
