#include "platform/x11/x11_keyboard.h"

#include <X11/keysym.h>

#include <algorithm>
#include <string>

#include "platform/input_layer.h"
#include "platform/x11/x11_connection.h"

namespace quarnel {

X11Keyboard::X11Keyboard(Display* display) : display_(display) {
  XDisplayKeycodes(display_, &min_code_, &max_code_);
  load();
}

void X11Keyboard::load() {
  X11ErrorTrap trap(display_);
  const int count = max_code_ - min_code_ + 1;
  int per = 0;
  KeySym* syms = XGetKeyboardMapping(display_, static_cast<KeyCode>(min_code_), count, &per);
  if (syms == nullptr || per <= 0) {
    if (syms) XFree(syms);
    throw InputError("cannot read the keyboard mapping");
  }
  per_code_ = per;
  map_.assign(syms, syms + static_cast<std::size_t>(count) * per);
  XFree(syms);
  // A lent keycode that another client has remapped meanwhile is no longer ours to restore.
  std::erase_if(lent_, [this](const Lent& l) { return at(l.code, 0) != l.sym; });
}

void X11Keyboard::refresh_if_changed() {
  // Mapping changes are the only events this connection receives; any of them means the
  // cached mapping may be stale. XPending reads without a round trip.
  bool changed = false;
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
    changed = true;
  }
  if (changed) load();
}

KeySym X11Keyboard::at(int code, int column) const {
  if (code < min_code_ || code > max_code_ || column >= per_code_) return NoSymbol;
  return map_[static_cast<std::size_t>(code - min_code_) * per_code_ + column];
}

bool X11Keyboard::layout_stroke(KeySym sym, X11Stroke& stroke) const {
  // Only the first group's two plain levels: other columns need modifiers (AltGr, a group
  // switch) that cannot be set up reliably from outside.
  for (int column = 0; column < std::min(per_code_, 2); ++column) {
    for (int code = min_code_; code <= max_code_; ++code) {
      if (at(code, column) == sym) {
        stroke = {static_cast<KeyCode>(code), column == 1};
        return true;
      }
    }
  }
  return false;
}

std::vector<KeyCode> X11Keyboard::free_spares() const {
  std::vector<KeyCode> spares;
  // From the top: the low end holds keycodes some toolkits treat as reserved.
  for (int code = max_code_; code > min_code_; --code) {
    bool empty = true;
    for (int column = 0; column < per_code_ && empty; ++column)
      empty = at(code, column) == NoSymbol;
    if (empty) spares.push_back(static_cast<KeyCode>(code));
  }
  return spares;
}

void X11Keyboard::write_codes(std::vector<std::pair<KeyCode, KeySym>> codes, const char* what) {
  if (codes.empty()) return;
  // Every change of the mapping makes every client on the server read the mapping again
  // (openbox reloads its keyboard settings, about a tenth of a second each). Neighbouring
  // keycodes go in one change and all changes share one round trip; spare keycodes lie
  // scattered in most layouts, so the changes stay about one per keysym all the same. The
  // layout's own keys between them are never rewritten: with XKB that could alter the layout.
  std::sort(codes.begin(), codes.end());
  X11ErrorTrap trap(display_);
  std::vector<KeySym> rows;
  for (std::size_t first = 0; first < codes.size();) {
    std::size_t end = first + 1;
    while (end < codes.size() && codes[end].first == codes[end - 1].first + 1) ++end;
    rows.assign((end - first) * static_cast<std::size_t>(per_code_), NoSymbol);
    for (std::size_t i = first; i < end; ++i) rows[(i - first) * per_code_] = codes[i].second;
    XChangeKeyboardMapping(display_, codes[first].first, per_code_, rows.data(),
                           static_cast<int>(end - first));
    first = end;
  }
  try {
    trap.sync_and_check(what);
  } catch (const InputError&) {
    // Some of the changes may have been made: what the server holds is read back over the
    // cache, and only the keycodes that hold our keysyms stay lent.
    try {
      load();
    } catch (const InputError&) {
    }
    throw;
  }
}

void X11Keyboard::set_row(KeyCode code, KeySym sym) {
  const auto row = map_.begin() + static_cast<std::ptrdiff_t>(code - min_code_) * per_code_;
  std::fill(row, row + per_code_, NoSymbol);
  *row = sym;
}

X11Keyboard::Prepared X11Keyboard::prepare(std::span<const KeySym> syms, bool spare_only,
                                           std::chrono::steady_clock::duration hold) {
  Prepared out;
  out.strokes.reserve(syms.size());
  const auto now = std::chrono::steady_clock::now();
  const std::uint64_t batch = ++batch_;
  std::vector<KeyCode> spares = free_spares();
  std::vector<std::pair<KeyCode, KeySym>> lending;
  for (KeySym sym : syms) {
    X11Stroke stroke;
    auto lent =
        std::find_if(lent_.begin(), lent_.end(), [sym](const Lent& l) { return l.sym == sym; });
    if (lent != lent_.end()) {
      lent->batch = batch;
      lent->used = now;
      last_use_ = now;
      out.strokes.push_back({lent->code, false});
      continue;
    }
    if (!spare_only && layout_stroke(sym, stroke)) {
      out.strokes.push_back(stroke);
      continue;
    }
    KeyCode code = 0;
    if (!spares.empty()) {
      code = spares.back();
      spares.pop_back();
      lent_.push_back({code, sym, batch, now});
    } else {
      // Only a keycode that this batch does not use and that has been left alone long
      // enough may take another keysym; otherwise the target could read the new keysym for
      // a key that was typed with the old one.
      auto oldest = std::min_element(lent_.begin(), lent_.end(),
                                     [](const Lent& x, const Lent& y) { return x.used < y.used; });
      if (oldest == lent_.end()) break;
      if (oldest->batch == batch || now < oldest->used + hold) {
        out.reuse_at = oldest->used + hold;
        break;
      }
      code = oldest->code;
      *oldest = {code, sym, batch, now};
    }
    // The cached mapping changes at once: a later keysym of this batch that the keycode held
    // before must not be typed with it.
    set_row(code, sym);
    lending.emplace_back(code, sym);
    last_use_ = now;
    out.strokes.push_back({code, false});
  }
  write_codes(std::move(lending), "changing the keyboard mapping");
  if (out.strokes.empty() && !syms.empty() && lent_.empty()) {
    throw InputError("the keyboard mapping has no spare keycode to type with");
  }
  return out;
}

KeyCode X11Keyboard::modifier_code(KeySym sym) {
  X11Stroke stroke;
  if (layout_stroke(sym, stroke)) return stroke.code;
  const char* name = XKeysymToString(sym);
  throw InputError(std::string("the keyboard layout has no key ") + (name ? name : "?"));
}

void X11Keyboard::restore() {
  if (lent_.empty()) return;
  refresh_if_changed();
  std::vector<std::pair<KeyCode, KeySym>> empty;
  for (const Lent& l : lent_) {
    set_row(l.code, NoSymbol);
    empty.emplace_back(l.code, NoSymbol);
  }
  lent_.clear();
  write_codes(std::move(empty), "restoring the keyboard mapping");
}

}  // namespace quarnel
