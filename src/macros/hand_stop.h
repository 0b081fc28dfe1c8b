#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "macros/forwarding_input.h"
#include "platform/hand_watch.h"
#include "platform/input_layer.h"

namespace quarnel {

// A person who touches the desktop while a macro runs takes it over: a key, a click or a touch
// that this program did not send stops the macro as its stop button does, and more: the
// action under way is the last, no further input goes out. The worker's input layer throws
// this at its next action.
class HandStopped : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A rectangle in screen pixels.
struct ScreenArea {
  int x = 0, y = 0, width = 0, height = 0;
  bool contains(ScreenPoint p) const {
    return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height;
  }
};

// GUI thread, at a macro's start: from now on a hand stops it; on_hand is run once, on the
// GUI thread through `post`, when one does (it takes the popup off the screen).
void arm_hand_stop(std::function<void(std::function<void()>)> post, std::function<void()> on_hand);
// GUI thread, once the macro has ended.
void disarm_hand_stop();

// Where the running popup is, absent when none is shown. A press there is the operator using
// the popup (its stop button, its title bar), which keeps its own meaning.
void set_popup_area(std::optional<ScreenArea> area);

// While one lives, the macro waits for the operator's answer in a box of this program and
// sends nothing: the presses that answer it are no hand on the target.
class HandPause {
 public:
  HandPause();
  ~HandPause();
  HandPause(const HandPause&) = delete;
  HandPause& operator=(const HandPause&) = delete;
};

// What the hand watch saw; any thread, returns at once.
void note_hand(const HandInput& input);
// What stopped the running macro, or nothing while no hand has.
std::optional<std::string> hand_seen();

// The workers' input layer: the inner one's operations, but none that sends input once a hand
// has been seen: those throw HandStopped. Looking at the screen and the clipboard goes on.
class HandCheckedInput : public ForwardingInput {
 public:
  using ForwardingInput::ForwardingInput;

  void click(ScreenPoint p) override;
  void double_click(ScreenPoint p, double interval_seconds) override;
  void key_press(const std::string& key_name) override;
  void key_chord(const std::string& first, const std::string& second) override;
  void type_text(const std::string& utf8_text) override;
  void clipboard_write(const std::string& utf8_text) override;
};

}  // namespace quarnel
