#include "macros/work_standard.h"

#include <stdexcept>

#include "settings/settings_store.h"

namespace quarnel {

namespace {

double read_delay() {
  const auto group = plc_settings.get();
  const auto delay = as_number(find_value(*group, "delay"));
  if (!delay) throw std::runtime_error("plc_settings: delay is not a number");
  return *delay;
}

}  // namespace

std::optional<ScreenPoint> work_standard_start_point(const std::string& value_choice) {
  const auto group = plc_settings.get();
  const char* key = value_choice == VALUE_CHOICE_1 ? "start_position1" : "start_position2";
  return as_point(find_value(*group, key));
}

ScreenPoint require_start_point(const std::optional<ScreenPoint>& start) {
  if (!start) throw std::runtime_error("plc_settings: the start position is not a screen point");
  return *start;
}

PacedInput::PacedInput(const MacroEnv& env) : env_(env), delay_(read_delay()) {}

void PacedInput::wait() { env_.sleeper.sleep_for(delay_); }

void PacedInput::click(ScreenPoint p) {
  env_.input.click(p);
  wait();
}

void PacedInput::click_input_button() {
  const auto group = plc_settings.get();
  const auto point = as_point(find_value(*group, "input_position"));
  if (!point) throw std::runtime_error("plc_settings: input_position is not a screen point");
  click(*point);
}

void PacedInput::key(const std::string& key_name) {
  env_.input.key_press(key_name);
  wait();
}

void PacedInput::chord(const std::string& first, const std::string& second) {
  env_.input.key_chord(first, second);
  wait();
}

std::string PacedInput::read_clipboard() { return env_.input.clipboard_read(); }

void PacedInput::write_clipboard(const std::string& text) {
  env_.input.clipboard_write(text);
  wait();
}

}  // namespace quarnel
