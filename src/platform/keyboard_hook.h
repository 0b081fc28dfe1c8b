#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace quarnel {

// Why the system-wide keyboard hook could not be put in place.
class KeyboardHookError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Called for every key event, on the hook's own thread. It must return at once: a platform
// may drop a hook whose callback keeps it waiting.
using KeyEventCallback = void (*)() noexcept;

// A system-wide keyboard hook that only observes: every key event, down and up, physical or
// synthesized (by this program or another), whatever window has the focus, reaches the
// callback, and every event goes on to its target unchanged. It runs on a thread of its own.
class KeyboardHook {
 public:
  virtual ~KeyboardHook() = default;  // removes the hook and ends its thread

  // Key events reported so far.
  virtual std::uint64_t key_events() const = 0;
  // When the last key event was reported (steady clock); the epoch before the first.
  virtual std::chrono::steady_clock::time_point last_report() const = 0;
  // How often the hook was put back after the system dropped it (some systems remove a hook
  // silently); 0 where that never happens.
  virtual std::uint64_t reinstalls() const = 0;
};

// Puts the hook in place and returns once it reports. KeyboardHookError when it cannot be
// installed (no desktop, the window system lacks what it needs).
std::unique_ptr<KeyboardHook> install_keyboard_hook(KeyEventCallback callback);

}  // namespace quarnel
