/*
 * Hands input operations to the wrapped layer and turns a failure into a MacroFailure that the
 * operator can read. The overrides build their own Korean sentence and pass it, with a lambda that
 * calls inner_, to explained(), which holds the one try block. Operations not overridden here go
 * through ForwardingInput, so their exceptions arrive unchanged.
 */
#include "macros/explained_input.h"

#include <exception>

#include "macros/macro_failure.h"

namespace quarnel {

namespace {

std::string point_text(ScreenPoint p) {
  return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

// Runs the operation; a failure becomes the Korean sentence, then the layer's words.
template <typename Operation>
auto explained(const std::string& sentence, Operation&& operation) -> decltype(operation()) {
  // The raw text stays as the first argument of MacroFailure; the second is the sentence plus that
  // text in brackets, so "timeout" ends up as "... (timeout)". Any std::exception is converted
  // here, HandStopped included: a layer that throws it keeps its type only when it wraps this one
  // from outside.
  try {
    return operation();
  } catch (const std::exception& e) {
    throw MacroFailure(e.what(), sentence + " (" + e.what() + ")");
  }
}

}  // namespace

void ExplainedInput::click(ScreenPoint p) {
  explained(point_text(p) + " 위치를 클릭하지 못했습니다.", [&] { inner_.click(p); });
}

void ExplainedInput::double_click(ScreenPoint p, double interval_seconds) {
  explained(point_text(p) + " 위치를 두 번 클릭하지 못했습니다.",
            [&] { inner_.double_click(p, interval_seconds); });
}

void ExplainedInput::key_press(const std::string& key_name) {
  explained("\"" + key_name + "\" 키를 누르지 못했습니다.", [&] { inner_.key_press(key_name); });
}

void ExplainedInput::key_chord(const std::string& first, const std::string& second) {
  explained("\"" + first + "+" + second + "\" 키를 누르지 못했습니다.",
            [&] { inner_.key_chord(first, second); });
}

void ExplainedInput::type_text(const std::string& utf8_text) {
  explained("\"" + utf8_text + "\"을(를) 입력하지 못했습니다.",
            [&] { inner_.type_text(utf8_text); });
}

void ExplainedInput::reserve_typing(const std::vector<std::string>& utf8_texts) {
  explained("입력할 글자를 정확히 입력할 수 있도록 준비하지 못했습니다.",
            [&] { inner_.reserve_typing(utf8_texts); });
}

std::string ExplainedInput::clipboard_read() {
  return explained("클립보드의 글자를 읽지 못했습니다.", [&] { return inner_.clipboard_read(); });
}

void ExplainedInput::clipboard_write(const std::string& utf8_text) {
  explained("클립보드에 \"" + utf8_text + "\"을(를) 넣지 못했습니다.",
            [&] { inner_.clipboard_write(utf8_text); });
}

ScreenPoint ExplainedInput::pointer_position() {
  return explained("마우스 위치를 읽지 못했습니다.", [&] { return inner_.pointer_position(); });
}


}  // namespace quarnel
