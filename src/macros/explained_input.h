#pragma once

#include "macros/forwarding_input.h"

namespace quarnel {

// The workers' input layer: every operation as the layer underneath does it, but a failure
// comes out as a MacroFailure that says in Korean which operation failed, followed by the
// layer's own words. The screen search is passed through unchanged: the probes decide what a
// failed search means.
class ExplainedInput : public ForwardingInput {
 public:
  using ForwardingInput::ForwardingInput;

  void click(ScreenPoint p) override;
  void double_click(ScreenPoint p, double interval_seconds) override;
  void key_press(const std::string& key_name) override;
  void key_chord(const std::string& first, const std::string& second) override;
  void type_text(const std::string& utf8_text) override;
  void reserve_typing(const std::vector<std::string>& utf8_texts) override;
  std::string clipboard_read() override;
  void clipboard_write(const std::string& utf8_text) override;
  ScreenPoint pointer_position() override;
};

}  // namespace quarnel
