#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace quarnel::testing_support {

// A bare window with the keyboard focus, and beside it a stand-in for a window manager that
// focuses on click: a second connection holds every press of button 1 on the window (a
// synchronous button grab) for `hold`, then lets it go on to the window; keys pass at once.
// A hold below zero keeps the press until the object goes. Kept apart from Qt code, whose
// headers clash with Xlib's macros.
class HeldClickWindow {
 public:
  HeldClickWindow(int x, int y, int width, int height, std::chrono::milliseconds hold);
  ~HeldClickWindow();
  HeldClickWindow(const HeldClickWindow&) = delete;
  HeldClickWindow& operator=(const HeldClickWindow&) = delete;

  // False when the window could not be shown with the focus, or the grab was refused.
  bool ready() const;
  // The events the window received, in order ("press", "release", "key", "key up"), read
  // until `count` have come or `limit` passed.
  std::vector<std::string> events(std::size_t count, std::chrono::milliseconds limit);
  // Whether the stand-in has seen a press and held it.
  bool held_a_press() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quarnel::testing_support
