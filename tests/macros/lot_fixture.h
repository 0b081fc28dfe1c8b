#pragma once

#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "macro_fixture.h"
#include "macros/lot_numbers_file.h"
#include "platform/message_box.h"
#include "platform/monotonic_clock.h"

namespace quarnel::testing {

// A clock that moves only when the test says so: by every wait and by every screen search.
class TestClock : public MonotonicClock {
 public:
  double now() override { return t_.load(); }
  void advance(double seconds) { t_.store(t_.load() + seconds); }

 private:
  std::atomic<double> t_{0};
};

// Records its waits and lets them pass on the test clock instead of sleeping.
class ClockedSleeper : public RecordingSleeper {
 public:
  ClockedSleeper(Trace& trace, TestClock& clock) : RecordingSleeper(trace), clock_(clock) {}
  void sleep_for(double seconds) override {
    clock_.advance(seconds);
    RecordingSleeper::sleep_for(seconds);
  }

 private:
  TestClock& clock_;
};

// What the screen shows, picture by picture: the answers to successive searches for one
// picture, then `then` for every later search.
class ScriptedScreen {
 public:
  void show(const std::string& image, std::vector<bool> answers, bool then = false) {
    scripts_[image] = Script{{answers.begin(), answers.end()}, then};
  }

  bool answer(const std::string& image_path) {
    auto it = scripts_.find(std::filesystem::path(image_path).filename().string());
    if (it == scripts_.end()) return false;
    Script& s = it->second;
    if (s.answers.empty()) return s.then;
    const bool a = s.answers.front();
    s.answers.pop_front();
    return a;
  }

 private:
  struct Script {
    std::deque<bool> answers;
    bool then = false;
  };
  std::map<std::string, Script> scripts_;
};

// The LOT macros' state per test: default lot settings, "3중 압출", a scripted screen whose
// every search costs one second on the test clock, boxes recorded in the trace and questions
// answered from `answers` (no when none is left), and a GUI thread that runs posted work at once,
// marked "gui".
class LotFixture : public MacroFixture {
 protected:
  void SetUp() override {
    MacroFixture::SetUp();
    reset_lot_state();
    input.on_search = [this](const std::string& image) {
      clock.advance(search_seconds);
      return screen.answer(image);
    };
    set_message_box_handler([this](const BoxRequest& r) {
      trace.push_back("box " + r.title);
      questions.push_back(r);
      if (answers.empty()) return false;
      const bool a = answers.front();
      answers.pop_front();
      return a;
    });
  }

  void TearDown() override {
    set_message_box_handler({});
    MacroFixture::TearDown();
  }

  void reset_lot_state() {
    lot_settings.replace(default_lot_settings);
    mode_var.set("3중 압출");
  }

  void set_lot(const std::string& key, Value value) {
    SettingsGroup group = *lot_settings.get();
    set_value(group, key, std::move(value));
    lot_settings.replace(std::move(group));
  }

  std::string search(const std::string& image) const {
    return "screen_search " + (folder / image).string() + " 0.8";
  }

  std::filesystem::path lot_file() const { return folder / LOT_NUMBERS_FILE; }

  std::string read_lot_file() const {
    std::ifstream in(lot_file(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  void write_lot_file(const std::string& bytes) const {
    std::ofstream(lot_file(), std::ios::binary) << bytes;
  }

  int count(const std::string& line) const {
    return static_cast<int>(std::count(trace.begin(), trace.end(), line));
  }
  int count_prefix(const std::string& prefix) const {
    return static_cast<int>(std::count_if(
        trace.begin(), trace.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
  }

  TestClock clock;
  ClockedSleeper timed_sleeper{trace, clock};
  ScriptedScreen screen;
  double search_seconds = 1.0;
  std::deque<bool> answers;
  std::vector<BoxRequest> questions;
  MacroEnv lot_env{input, timed_sleeper, &clock, [this](std::function<void()> fn) {
                     trace.push_back("gui");
                     fn();
                   }};
};

}  // namespace quarnel::testing
