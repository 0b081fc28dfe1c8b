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
class X11Keyboard {
 public:
  explicit X11Keyboard(Display* display);

  // Reads the mapping again when the server announced a change since the last look.
  void refresh_if_changed();

  // Strokes for the longest leading part of `syms` whose keysyms can all be present at once;
  // lends spare keycodes where the layout lacks a keysym (for every keysym when
  // `spare_only`, used when the layout's own keys would not give the keysym as listed).
  // A lent keycode keeps its keysym for `hold` after its last use, as the target reads the
  // new mapping only when it gets round to it. When the text needs more distinct lent
  // keysyms than there are spare keycodes, the strokes stop short; if none could be given,
  // `reuse_at` says when a keycode may be lent anew and the caller asks again then.
  struct Prepared {
    std::vector<X11Stroke> strokes;
    std::chrono::steady_clock::time_point reuse_at;
  };
  Prepared prepare(std::span<const KeySym> syms, bool spare_only,
                   std::chrono::steady_clock::duration hold);

  // When the last lent keycode may be given back.
  std::chrono::steady_clock::time_point last_use() const { return last_use_; }

  // The layout's keycode for a modifier keysym (lending would not make it act as a
  // modifier); InputError when the layout has none.
  KeyCode modifier_code(KeySym sym);

  // Gives every lent keycode back its empty mapping, unless some other client has changed it
  // meanwhile.
  void restore();
  bool has_lent() const { return !lent_.empty(); }

 private:
  struct Lent {
    KeyCode code;
    KeySym sym;
    std::uint64_t batch;  // the prepare() call that used it last
    std::chrono::steady_clock::time_point used;
  };

  void load();
  KeySym at(int code, int column) const;
  bool layout_stroke(KeySym sym, X11Stroke& stroke) const;
  std::vector<KeyCode> free_spares() const;
  // Gives each keycode the keysym (NoSymbol: none) in its first column and nothing else, on
  // the server; set_row does it in the cache.
  void set_row(KeyCode code, KeySym sym);
  void write_codes(std::vector<std::pair<KeyCode, KeySym>> codes, const char* what);

  Display* display_;
  int min_code_ = 0;
  int max_code_ = 0;
  int per_code_ = 0;
  std::vector<KeySym> map_;
  std::vector<Lent> lent_;
  std::uint64_t batch_ = 0;
  std::chrono::steady_clock::time_point last_use_;
};

}  // namespace quarnel
