#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/key_names.h"
#include "platform/native_clipboard.h"
#include "platform/screen_point.h"
#include "screen_search/screen_pixels.h"

namespace quarnel {

// The operating-system half of the input layer: synthesized input, the pointer, the screen
// and the clipboard's change signal, on some platforms the clipboard's content as well. The
// key-name parsing stays in portable code. Every call is complete on return (the requests have
// reached the window system), adds no pause of its own and may be made from any thread. Failures
// are InputError.
class NativeInput {
 public:
  virtual ~NativeInput() = default;
  // See InputLayer::give_back_desktop.
  virtual void give_back_desktop() noexcept {}

  virtual void click(ScreenPoint p) = 0;
  virtual void double_click(ScreenPoint p, double interval_seconds) = 0;
  virtual void key_press(Key key) = 0;
  virtual void key_chord(Key first, Key second) = 0;
  // Line breaks are typed as the Enter key ("\r\n" as one), tabs as the Tab key.
  virtual void type_text(const std::u32string& text) = 0;
  // See InputLayer::reserve_typing and release_typing.
  virtual void reserve_typing(const std::vector<std::u32string>& texts) { (void)texts; }
  virtual void release_typing() noexcept {}
  virtual ScreenPoint pointer_position() = 0;
  // The whole desktop (every monitor) as it is now.
  virtual ScreenPixels capture_screen() = 0;
  // The same into `out`, whose memory a backend may reuse from one capture to the next.
  virtual void capture_screen_into(ScreenPixels& out) { out = capture_screen(); }
  // Captures the whole desktop and lets `look` see it, valid during the call only: a backend
  // may hand over its own capture memory instead of copying some megabytes out of it first.
  // Captures on other threads wait meanwhile.
  virtual void look_at_screen(const std::function<void(const ScreenView&)>& look) {
    thread_local ScreenPixels frame;  // its memory reused from capture to capture
    capture_screen_into(frame);
    look(view_of(frame));
  }
  // Whether the backend hears of changes to the screen's content, so that
  // wait_screen_change can wait for one.
  virtual bool tells_screen_changes() { return false; }
  // Returns when the screen may have changed since the last capture began, or at the
  // deadline. At once when the backend does not hear of changes.
  virtual void wait_screen_change(std::chrono::steady_clock::time_point deadline) {
    (void)deadline;
  }

  // A number that changes whenever the clipboard gets a new owner or content; 0 for ever
  // when the platform gives no such signal.
  virtual std::uint64_t clipboard_change_count() = 0;
  // Waits until clipboard_change_count() differs from `since` or the deadline passes; tells
  // which. Returns at once when the platform gives no signal.
  virtual bool wait_clipboard_change(std::uint64_t since,
                                     std::chrono::steady_clock::time_point deadline) = 0;
  // The backend's own clipboard, or nullptr when the clipboard's content goes through the
  // GUI toolkit. Lives as long as the backend.
  virtual NativeClipboard* clipboard() { return nullptr; }
  // Called on the GUI thread right after the toolkit has taken the clipboard with a text
  // (where clipboard() is nullptr). A toolkit may only promise the text and hand it out from
  // the GUI thread when a program asks; a backend may put the text itself there at once.
  virtual void settle_toolkit_clipboard() {}
};

// The backend of the platform this program was built for. Throws InputError when there is no
// desktop to talk to (for instance no X display).
std::unique_ptr<NativeInput> make_native_input();

}  // namespace quarnel
