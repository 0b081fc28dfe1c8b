#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "../input/qt_printers.h"
#include "../settings/temp_folder.h"
#include "editing/editing_host.h"
#include "editing/touch_keypad.h"
#include "look/look.h"
#include "platform/app_folder.h"
#include "platform/input_layer.h"
#include "platform/message_box.h"
#include "platform/sleeper.h"
#include "settings/settings_store.h"

namespace quarnel::testing {

// Every box the code under test shows, answered from a queue of answers (yes when empty).
class BoxRecorder {
 public:
  BoxRecorder() {
    set_message_box_handler([this](const BoxRequest& request) {
      boxes.push_back(request);
      if (on_box) on_box(request);
      if (answers.empty()) return true;
      const bool answer = answers.front();
      answers.pop_front();
      return answer;
    });
  }
  ~BoxRecorder() { set_message_box_handler(nullptr); }

  std::vector<BoxRequest> boxes;
  std::deque<bool> answers;
  std::function<void(const BoxRequest&)> on_box;
};

// Only the pointer: the capture reads nothing else of the desktop.
class PointerInput : public InputLayer {
 public:
  std::optional<ScreenPoint> point;  // none: reading the pointer fails
  std::thread::id read_on;

  ScreenPoint pointer_position() override {
    read_on = std::this_thread::get_id();
    if (!point) throw InputError("display lost");
    return *point;
  }
  void click(ScreenPoint) override { unexpected(); }
  void double_click(ScreenPoint, double) override { unexpected(); }
  void key_press(const std::string&) override { unexpected(); }
  void key_chord(const std::string&, const std::string&) override { unexpected(); }
  void type_text(const std::string&) override { unexpected(); }
  std::string clipboard_read() override {
    unexpected();
    return {};
  }
  void clipboard_write(const std::string&) override { unexpected(); }
  bool screen_search(const std::string&, double) override {
    unexpected();
    return false;
  }

 private:
  static void unexpected() { throw InputError("the capture used more than the pointer"); }
};

// Records each wait and holds it until the test opens the gate, so a test sees the state in
// the middle of the delay without waiting for real time.
class GateSleeper : public Sleeper {
 public:
  void sleep_for(double seconds) override {
    std::unique_lock lock(mutex_);
    waits_.push_back(seconds);
    slept_on_ = std::this_thread::get_id();
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Blocks until a wait has begun (or the limit passed).
  bool wait_started(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return !waits_.empty(); });
  }
  std::vector<double> waits() {
    std::lock_guard lock(mutex_);
    return waits_;
  }
  std::thread::id slept_on() {
    std::lock_guard lock(mutex_);
    return slept_on_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<double> waits_;
  std::thread::id slept_on_;
  bool open_ = false;
};

// Processes events until cond holds or the limit passes; returns whether it holds.
template <typename Cond>
bool settle_until(Cond cond, int limit_ms = 3000) {
  QElapsedTimer timer;
  timer.start();
  while (!cond()) {
    if (timer.elapsed() > limit_ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

// A scratch application folder with the three settings files, a shown stand-in for the main
// window, recorded boxes, and an editing host whose reload is counted.
class EditingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_application_folder(folder_.path());
    load_all_settings();
    apply_theme_and_styles();
    main_window_ = std::make_unique<QWidget>();
    main_window_->setWindowTitle(QStringLiteral("main"));
    main_window_->resize(500, 560);
    main_window_->show();
    EditingHost host;
    host.main_window = main_window_.get();
    host.refresh_main_values = [this] {
      ++refreshes_;
      load_all_settings();
    };
    host.input = &input_;
    host.sleeper = &sleeper_;
    set_editing_host(std::move(host));
  }
  void TearDown() override {
    sleeper_.open();  // a capture thread still waiting ends before its fakes go
    main_window_.reset();
    settle_until([] { return TouchKeypad::instance() == nullptr; }, 500);
    set_editing_host({});
  }

  std::string file_text(const std::string& name) const {
    return testing_support::read_bytes(folder_.path() / name);
  }
  void write_file(const std::string& name, const std::string& text) const {
    testing_support::write_bytes(folder_.path() / name, text);
  }

  testing_support::TempFolder folder_;
  std::unique_ptr<QWidget> main_window_;
  BoxRecorder boxes_;
  PointerInput input_;
  GateSleeper sleeper_;
  int refreshes_ = 0;
};

}  // namespace quarnel::testing
