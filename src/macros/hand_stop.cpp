#include "macros/hand_stop.h"

#include <atomic>
#include <mutex>

#include "macros/macro_runner.h"

namespace quarnel {

namespace {

// The watch calls from its own thread, the frame from the GUI thread.
std::mutex hand_mutex;
bool armed = false;
std::optional<std::string> seen_text;
std::optional<ScreenArea> popup_area;
std::function<void(std::function<void()>)> gui_post;
std::function<void()> hand_action;
std::atomic<bool> hand_came{false};
std::atomic<int> pauses{0};

const char* kind_text(HandInput::Kind kind) {
  switch (kind) {
    case HandInput::Kind::key:
      return "a key press";
    case HandInput::Kind::button:
      return "a click";
    case HandInput::Kind::touch:
      return "a touch";
  }
  return "input";
}

void check_no_hand() {
  if (hand_came.load()) {
    throw HandStopped("stopped by " + hand_seen().value_or("a hand on the desktop"));
  }
}

}  // namespace

void arm_hand_stop(std::function<void(std::function<void()>)> post, std::function<void()> on_hand) {
  std::lock_guard lock(hand_mutex);
  armed = true;
  seen_text.reset();
  hand_came.store(false);
  gui_post = std::move(post);
  hand_action = std::move(on_hand);
}

void disarm_hand_stop() {
  std::lock_guard lock(hand_mutex);
  armed = false;
  gui_post = nullptr;
  hand_action = nullptr;
}

void set_popup_area(std::optional<ScreenArea> area) {
  std::lock_guard lock(hand_mutex);
  popup_area = area;
}

HandPause::HandPause() { pauses.fetch_add(1); }
HandPause::~HandPause() { pauses.fetch_sub(1); }

void note_hand(const HandInput& input) {
  std::function<void(std::function<void()>)> post;
  std::function<void()> action;
  {
    std::lock_guard lock(hand_mutex);
    if (!armed || seen_text || pauses.load() > 0) return;
    if (input.kind != HandInput::Kind::key && input.at && popup_area &&
        popup_area->contains(*input.at)) {
      return;
    }
    seen_text = std::string(kind_text(input.kind)) + " not from this program: " + input.seen;
    // The stop flag first, so that a wait for the target ends; the flag the input layer tests
    // after it, so that a worker that sees the hand also sees the flag.
    stop_macro.store(true);
    hand_came.store(true);
    post = gui_post;
    action = hand_action;
  }
  try {
    if (post && action) post(action);
  } catch (...) {
    // The worker ends at its next action whether or not the popup goes now.
  }
}

std::optional<std::string> hand_seen() {
  std::lock_guard lock(hand_mutex);
  return seen_text;
}

void HandCheckedInput::click(ScreenPoint p) {
  check_no_hand();
  inner_.click(p);
}

void HandCheckedInput::double_click(ScreenPoint p, double interval_seconds) {
  check_no_hand();
  inner_.double_click(p, interval_seconds);
}

void HandCheckedInput::key_press(const std::string& key_name) {
  check_no_hand();
  inner_.key_press(key_name);
}

void HandCheckedInput::key_chord(const std::string& first, const std::string& second) {
  check_no_hand();
  inner_.key_chord(first, second);
}

void HandCheckedInput::type_text(const std::string& utf8_text) {
  check_no_hand();
  inner_.type_text(utf8_text);
}

void HandCheckedInput::clipboard_write(const std::string& utf8_text) {
  check_no_hand();
  inner_.clipboard_write(utf8_text);
}

}  // namespace quarnel
