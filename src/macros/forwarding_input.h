#pragma once

#include <string>
#include <vector>

#include "platform/input_layer.h"

namespace quarnel {

// An input layer that hands every operation to another one. The workers' layers that add to
// some operations derive from it, so an operation added to InputLayer reaches the desktop
// through them without each having to be taught it (a missed one falls back to the do-nothing
// default silently).
class ForwardingInput : public InputLayer {
 public:
  explicit ForwardingInput(InputLayer& inner) : inner_(inner) {}

  void click(ScreenPoint p) override { inner_.click(p); }
  void double_click(ScreenPoint p, double interval_seconds) override {
    inner_.double_click(p, interval_seconds);
  }
  void key_press(const std::string& key_name) override { inner_.key_press(key_name); }
  void key_chord(const std::string& first, const std::string& second) override {
    inner_.key_chord(first, second);
  }
  void type_text(const std::string& utf8_text) override { inner_.type_text(utf8_text); }
  void reserve_typing(const std::vector<std::string>& utf8_texts) override {
    inner_.reserve_typing(utf8_texts);
  }
  void release_typing() noexcept override { inner_.release_typing(); }
  std::string clipboard_read() override { return inner_.clipboard_read(); }
  void clipboard_write(const std::string& utf8_text) override { inner_.clipboard_write(utf8_text); }
  ScreenPoint pointer_position() override { return inner_.pointer_position(); }
  bool screen_search(const std::string& image_path, double confidence) override {
    return inner_.screen_search(image_path, confidence);
  }
  void wait_screen_change(double max_seconds) override { inner_.wait_screen_change(max_seconds); }
  void give_back_desktop() noexcept override { inner_.give_back_desktop(); }

 protected:
  InputLayer& inner_;
};

}  // namespace quarnel
