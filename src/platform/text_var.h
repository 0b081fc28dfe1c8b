#pragma once

#include <functional>
#include <mutex>
#include <string>

namespace quarnel {

// A text shared between a widget (GUI thread) and readers on worker threads: the widget
// writes every change here and listens for changes made elsewhere (a reload), so a worker
// reads the operator's current choice without touching the widget.
class TextVar {
 public:
  explicit TextVar(std::string initial = {}) : value_(std::move(initial)) {}

  std::string get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

  void set(const std::string& value) {
    std::function<void(const std::string&)> listener;
    {
      std::lock_guard lock(mutex_);
      if (value_ == value) return;
      value_ = value;
      listener = listener_;
    }
    if (listener) listener(value);
  }

  // One listener (the bound widget); called on the thread that calls set().
  void on_change(std::function<void(const std::string&)> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
  }

 private:
  mutable std::mutex mutex_;
  std::string value_;
  std::function<void(const std::string&)> listener_;
};

}  // namespace quarnel
