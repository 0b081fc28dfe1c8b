#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/screen_point.h"

namespace quarnel {

// Every input-layer failure (unknown key name, lost display, clipboard unavailable...) is
// reported as this; a macro worker ends on it.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the macros need of the desktop: synthesized pointer and keyboard input, the
// clipboard and a look at the screen. Logic that drives the target application talks to
// nothing else, so a recording fake can stand in for it in tests. No operation adds a
// pause of its own; the callers' waits are the only ones.
class InputLayer {
 public:
  virtual ~InputLayer() = default;

  // Moves the pointer to p and clicks the left button once.
  virtual void click(ScreenPoint p) = 0;
  // Two left clicks at p, interval_seconds apart.
  virtual void double_click(ScreenPoint p, double interval_seconds) = 0;
  // Presses and releases one key, named as in key_names.h ("f2", "enter", "shift"...).
  virtual void key_press(const std::string& key_name) = 0;
  // Presses first then second, releases them in reverse order ("ctrl", "c").
  virtual void key_chord(const std::string& first, const std::string& second) = 0;
  // Sends a UTF-8 text as key strokes into whatever has the keyboard focus. A line break is
  // the Enter key ("\r\n" one), a tab the Tab key; other control characters fail the text.
  virtual void type_text(const std::string& utf8_text) = 0;
  // Makes ready, before a macro's first key, everything that typing `utf8_texts` later needs
  // (on X11: keys lent for the characters the layout lacks, kept until release_typing), so
  // that no text of the macro waits for it or is typed while it changes. Fails, before
  // anything is typed, for texts that could not all be typed exactly.
  virtual void reserve_typing(const std::vector<std::string>& utf8_texts) { (void)utf8_texts; }
  virtual void release_typing() noexcept {}
  // The clipboard's text, empty when it holds none. Right after a copy chord it first waits
  // (briefly, bounded) for the clipboard to change, as the target may be slow to copy.
  virtual std::string clipboard_read() = 0;
  virtual void clipboard_write(const std::string& utf8_text) = 0;
  virtual ScreenPoint pointer_position() = 0;
  // Whether the picture at image_path appears anywhere on the screen with at least the
  // given confidence (0..1).
  virtual bool screen_search(const std::string& image_path, double confidence) = 0;
  // For a loop of searches, between its passes. When the last two screen_search calls saw the
  // same frame: returns once the screen may have changed since, at the latest after
  // max_seconds. Otherwise at once. So the loop sees every change as soon as it would without
  // the call, and gives the processor back while nothing changes.
  virtual void wait_screen_change(double max_seconds) { (void)max_seconds; }

  // Gives back what the layer has borrowed from the desktop (keys lent for typing) when the
  // program ends without tearing the layer down. Safe while a worker still uses the layer.
  virtual void give_back_desktop() noexcept {}
};

}  // namespace quarnel
