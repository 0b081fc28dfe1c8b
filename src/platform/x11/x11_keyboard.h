#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace quarnel {

// One key to press for a keysym: its keycode, with Shift held or not.
struct X11Stroke {
  KeyCode code = 0;
  bool shift = false;
};

// What the backend knows of the server's keyboard mapping, and the keysyms it has lent to
// spare keycodes (keycodes without any keysym) so that a character the layout lacks can be
// typed all the same. Not thread-safe: the backend calls it under its lock.
//
// A target reads a new mapping only when it gets round to the notice, and some (Tk) look up
// the characters of keys that came in the same read before they look at the notice. So a
// keycode's keysym never changes while keys typed with it may still be unread: a lent keycode
// is lent anew or given back only once its keys are known to be read (safe_after), and every
// text is typed under one mapping, lent in one change before its first key.
class X11Keyboard {
 public:
  using Clock = std::chrono::steady_clock;

  // Listens for the server's notices of mapping and layout changes on `display`, which must
  // not be read by anyone else. InputError without the XKEYBOARD extension.
  explicit X11Keyboard(Display* display);

  // Reads the mapping again when the server announced a change since the last look. A change
  // that another client has just made is seen only once a round trip has followed it.
  void refresh_if_changed();

  // Which keysyms are lent: those the layout lacks, or all when the layout's keys would not
  // give them as listed (another group is active).
  enum class Lend { missing, all };

  // How `syms` can be typed, all under one mapping. Lends spare keycodes for the keysyms the
  // layout lacks, and for those `lend` names. Throws InputError, before anything changes, when the
  // text holds more distinct keysyms to lend than there are spare keycodes. When the keycodes it
  // needs are not free yet, `strokes` is empty and `retry_at` says when to ask again.
  struct Prepared {
    std::vector<X11Stroke> strokes;
    bool lent_now = false;  // the mapping changed: the target needs a moment to read it
    Clock::time_point retry_at;
  };
  Prepared prepare(std::span<const KeySym> syms, Lend lend);

  // The keycodes lent for the last prepare() keep their keysyms at least until `safe_after`.
  void typed(Clock::time_point safe_after);

  // Keysyms lent while pinned are kept, whatever their safe_after, until unpin().
  void pin() { pinned_ = true; }
  void unpin();

  // When restore() gives everything back; Clock::time_point::max() while pinned or when no
  // loan is given back ever (nothing lent).
  Clock::time_point restore_due() const;

  // The layout's keycode for a modifier keysym (lending would not make it act as a
  // modifier); InputError when the layout has none.
  KeyCode modifier_code(KeySym sym);

  // Gives every lent keycode back its empty mapping, unless some other client has changed it
  // meanwhile.
  void restore();
  // A keycode with no keysym at all, or 0 when there is none.
  KeyCode blank_code() const {
    const std::vector<KeyCode> spares = free_spares();
    return spares.empty() ? 0 : spares.front();
  }
  // How many keysyms can be lent at once at most.
  std::size_t capacity() const;

 private:
  // A lent keycode carries up to two keysyms: one on its own, one with Shift.
  struct Lent {
    KeyCode code;
    int level;  // 0 or 1 (with Shift)
    KeySym sym;
    std::uint64_t batch;  // the prepare() call that used it last
    Clock::time_point safe_after;
    bool pinned;
  };

  void load();
  KeySym at(int code, int column) const;
  bool layout_stroke(KeySym sym, X11Stroke& stroke) const;
  std::vector<KeyCode> free_spares() const;
  std::vector<KeyCode> lent_codes() const;
  // Writes the keycodes' rows as the loans now say (no loan: no keysym) in one change.
  void write_codes(std::vector<KeyCode> codes, const char* what);

  Display* display_;
  int min_code_ = 0;
  int max_code_ = 0;
  int per_code_ = 0;
  std::vector<KeySym> map_;
  std::vector<Lent> lent_;
  std::uint64_t batch_ = 0;
  bool pinned_ = false;
};

}  // namespace quarnel
