#pragma once

#include <charconv>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/input_layer.h"
#include "platform/sleeper.h"

namespace quarnel::testing {

// One line per input action or wait, in the order the worker made them.
using Trace = std::vector<std::string>;

inline std::string seconds_text(double seconds) {
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, seconds);
  return ec == std::errc() ? std::string(text, end) : std::string("?");
}

// Stands in for the desktop: records every operation as text ("click 1616,278", "key f2",
// "chord ctrl+c", "clip_read", "clip_write 12.3", ...). A Ctrl+C puts the next of
// copied_cells on the clipboard, as the target application's table would. With fail_at = N
// the N-th operation (counted from 1) throws InputError instead of acting; it is recorded
// with " FAILED" so a trace shows where the worker stopped.
class RecordingInput : public InputLayer {
 public:
  explicit RecordingInput(Trace& trace) : trace_(trace) {}

  std::vector<std::string> copied_cells;
  int fail_at = 0;
  std::string clipboard;
  // What the screen shows: the answer to each screen search (not found when unset).
  std::function<bool(const std::string& image_path)> on_search;

  void click(ScreenPoint p) override { act("click " + point_text(p)); }
  void double_click(ScreenPoint p, double interval) override {
    act("double_click " + point_text(p) + " " + seconds_text(interval));
  }
  void key_press(const std::string& key_name) override { act("key " + key_name); }
  void key_chord(const std::string& first, const std::string& second) override {
    act("chord " + first + "+" + second);
    if (first == "ctrl" && second == "c" && !copied_cells.empty()) {
      clipboard = copied_cells[next_cell_ % copied_cells.size()];
      ++next_cell_;
    }
  }
  void type_text(const std::string& text) override { act("type " + text); }
  // Kept apart from the trace: where in it each reservation and release came.
  struct Reservation {
    std::vector<std::string> texts;
    std::size_t at = 0;
    std::optional<std::size_t> released_at;
  };
  std::vector<Reservation> reservations;
  bool refuse_reservation = false;
  // The bounds the waiting loop asked to rest for, kept apart from the trace as well.
  std::vector<double> screen_change_waits;
  void wait_screen_change(double max_seconds) override {
    screen_change_waits.push_back(max_seconds);
  }
  void reserve_typing(const std::vector<std::string>& texts) override {
    if (refuse_reservation) throw InputError("simulated: these texts cannot be typed exactly");
    reservations.push_back({texts, trace_.size(), std::nullopt});
  }
  void release_typing() noexcept override {
    if (!reservations.empty() && !reservations.back().released_at) {
      reservations.back().released_at = trace_.size();
    }
  }
  std::string clipboard_read() override {
    act("clip_read");
    return clipboard;
  }
  void clipboard_write(const std::string& text) override {
    act("clip_write " + text);
    clipboard = text;
  }
  ScreenPoint pointer_position() override {
    act("pointer_position");
    return {};
  }
  bool screen_search(const std::string& image, double confidence) override {
    act("screen_search " + image + " " + seconds_text(confidence));
    return on_search ? on_search(image) : false;
  }

  int operations() const { return operations_; }
  // Counts from 1 again, and the copies start again from the first cell.
  void reset_operations() {
    operations_ = 0;
    next_cell_ = 0;
  }

 private:
  static std::string point_text(ScreenPoint p) {
    return std::to_string(p.x) + "," + std::to_string(p.y);
  }
  void act(std::string line) {
    ++operations_;
    if (operations_ == fail_at) {
      trace_.push_back(line + " FAILED");
      throw InputError("simulated failure of operation " + std::to_string(operations_) + " (" +
                       line + ")");
    }
    trace_.push_back(std::move(line));
  }

  Trace& trace_;
  int operations_ = 0;
  std::size_t next_cell_ = 0;
};

// Records "wait 0.01" instead of sleeping. on_wait, when set, runs after the n-th wait
// (counted from 1) on the worker's thread: the hook through which a test acts "during" a
// run (presses stop, changes a setting).
class RecordingSleeper : public Sleeper {
 public:
  explicit RecordingSleeper(Trace& trace) : trace_(trace) {}

  std::function<void(int wait_number)> on_wait;

  void sleep_for(double seconds) override {
    trace_.push_back("wait " + seconds_text(seconds));
    ++waits_;
    if (on_wait) on_wait(waits_);
  }

 private:
  Trace& trace_;
  int waits_ = 0;
};

// Puts the wait d after every action, as the work-standard workers do.
inline Trace paced(const std::vector<std::string>& actions, const std::string& delay = "0.01") {
  Trace out;
  for (const auto& a : actions) {
    out.push_back(a);
    out.push_back("wait " + delay);
  }
  return out;
}

inline Trace concat(std::initializer_list<Trace> parts) {
  Trace out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace quarnel::testing
