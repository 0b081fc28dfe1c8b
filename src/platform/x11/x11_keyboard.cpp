#include "platform/x11/x11_keyboard.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/input_layer.h"
#include "platform/x11/x11_connection.h"

namespace quarnel {

X11Keyboard::X11Keyboard(Display* display) : display_(display) {
  int opcode = 0, event_base = 0, error_base = 0;
  int major = XkbMajorVersion, minor = XkbMinorVersion;
  if (!XkbQueryExtension(display_, &opcode, &event_base, &error_base, &major, &minor)) {
    throw InputError("the X server has no XKEYBOARD extension");
  }
  // Without asking for them, a connection that uses XKB hears of no layout change at all
  // (setxkbmap), and would type with the keycodes of the layout before.
  const unsigned int notices = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
  XkbSelectEvents(display_, XkbUseCoreKbd, notices, notices);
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
  std::erase_if(lent_, [this](const Lent& l) { return at(l.code, l.level) != l.sym; });
}

void X11Keyboard::refresh_if_changed() {
  // Mapping notices (core and XKB) are the only events this connection receives; any of them
  // means the cached mapping may be stale. XPending reads without a round trip.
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

std::vector<KeyCode> X11Keyboard::lent_codes() const {
  std::vector<KeyCode> codes;
  for (const Lent& l : lent_) {
    if (std::find(codes.begin(), codes.end(), l.code) == codes.end()) codes.push_back(l.code);
  }
  return codes;
}

std::size_t X11Keyboard::capacity() const {
  return 2 * (free_spares().size() + lent_codes().size());
}

void X11Keyboard::write_codes(std::vector<KeyCode> codes, const char* what) {
  if (codes.empty()) return;
  // One change for all of them: each change makes every client read the mapping again, and a
  // client that is still reading it when the next notice comes may miss that one. The keys
  // between the changed ones go back to the server exactly as they are.
  X11ErrorTrap trap(display_);
  std::unique_ptr<XkbDescRec, void (*)(XkbDescPtr)> xkb(
      XkbGetMap(display_, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd),
      [](XkbDescPtr d) { XkbFreeKeyboard(d, 0, True); });
  if (!xkb || trap.failed()) throw InputError(std::string(what) + ": cannot read the keymap");
  int first = max_code_, last = min_code_;
  for (const KeyCode code : codes) {
    first = std::min<int>(first, code);
    last = std::max<int>(last, code);
    KeySym levels[2] = {NoSymbol, NoSymbol};
    for (const Lent& l : lent_) {
      if (l.code == code) levels[l.level] = l.sym;
    }
    XkbMapChangesRec ignored{};
    if (levels[0] == NoSymbol && levels[1] == NoSymbol) {
      XkbChangeTypesOfKey(xkb.get(), code, 0, XkbGroup1Mask, nullptr, &ignored);
      continue;
    }
    // A keysym alone fills both levels, so that Shift held by the operator changes nothing.
    if (levels[0] == NoSymbol) levels[0] = levels[1];
    if (levels[1] == NoSymbol) levels[1] = levels[0];
    // The type is set, not left to the server: from the keysyms alone it would pair a letter
    // with its other case (Ä typed as ä).
    int types[XkbNumKbdGroups] = {XkbTwoLevelIndex};
    if (XkbChangeTypesOfKey(xkb.get(), code, 1, XkbGroup1Mask, types, &ignored) != Success) {
      throw InputError(std::string(what) + ": cannot give a key two levels");
    }
    KeySym* row = XkbKeySymsPtr(xkb.get(), code);
    row[0] = levels[0];
    row[1] = levels[1];
  }
  XkbMapChangesRec changes{};
  changes.changed = XkbKeySymsMask;
  changes.first_key_sym = static_cast<KeyCode>(first);
  changes.num_key_syms = static_cast<unsigned char>(last - first + 1);
  XkbChangeMap(display_, xkb.get(), &changes);
  const bool refused = trap.sync_and_failed();
  // The cache is read back from the server rather than patched: it is what the clients see.
  // Loans the server did not take are dropped by it.
  const std::size_t wanted = lent_.size();
  load();
  if (refused || wanted != lent_.size()) {
    throw InputError(std::string(what) + ": the server did not take the new keyboard mapping");
  }
}

X11Keyboard::Prepared X11Keyboard::prepare(std::span<const KeySym> syms, Lend lend) {
  Prepared out;
  const auto now = Clock::now();
  const auto lent_for = [this](KeySym sym) {
    return std::find_if(lent_.begin(), lent_.end(), [sym](const Lent& l) { return l.sym == sym; });
  };
  const auto in_text = [&](KeySym sym) {
    return std::find(syms.begin(), syms.end(), sym) != syms.end();
  };

  // The keysyms this text needs lent, each once.
  std::vector<KeySym> to_lend;
  std::size_t lent_used = 0;
  for (auto it = syms.begin(); it != syms.end(); ++it) {
    if (std::find(syms.begin(), it, *it) != it) continue;
    X11Stroke stroke;
    if (lent_for(*it) != lent_.end()) {
      ++lent_used;
    } else if (lend == Lend::all || !layout_stroke(*it, stroke)) {
      to_lend.push_back(*it);
    }
  }
  if (to_lend.size() + lent_used > capacity()) {
    throw InputError("the text has " + std::to_string(to_lend.size() + lent_used) +
                     " different characters that the keyboard layout lacks, and the spare keys "
                     "can carry only " +
                     std::to_string(capacity()) + ": it cannot be typed exactly");
  }

  // Places for them: the free level of a lent keycode and free spare keycodes first, then
  // loans this text does not use, the ones that are safe to take first.
  struct Place {
    KeyCode code;
    int level;
    Lent* taken;  // the loan it replaces, or nullptr
  };
  lent_.reserve(lent_.size() + to_lend.size());  // keeps the pointers below valid
  std::vector<Place> places;
  for (const KeyCode code : lent_codes()) {
    bool used[2] = {false, false};
    for (const Lent& l : lent_) {
      if (l.code == code) used[l.level] = true;
    }
    for (int level = 0; level < 2; ++level) {
      if (!used[level]) places.push_back({code, level, nullptr});
    }
  }
  for (const KeyCode code : free_spares()) {
    places.push_back({code, 0, nullptr});
    places.push_back({code, 1, nullptr});
  }
  if (places.size() < to_lend.size()) {
    std::vector<Lent*> movable;
    for (Lent& l : lent_) {
      if (!in_text(l.sym) && !l.pinned) movable.push_back(&l);
    }
    std::sort(movable.begin(), movable.end(),
              [](const Lent* x, const Lent* y) { return x->safe_after < y->safe_after; });
    const std::size_t from_loans = to_lend.size() - places.size();
    if (movable.size() < from_loans) {
      throw InputError("the keys lent for this macro's texts leave too few spare keys for " +
                       std::to_string(to_lend.size()) + " more characters");
    }
    if (now < movable[from_loans - 1]->safe_after) {
      out.retry_at = movable[from_loans - 1]->safe_after;
      return out;
    }
    for (std::size_t i = 0; i < from_loans; ++i) {
      places.push_back({movable[i]->code, movable[i]->level, movable[i]});
    }
  }

  const std::uint64_t batch = ++batch_;
  std::vector<KeyCode> changed;
  for (std::size_t i = 0; i < to_lend.size(); ++i) {
    const Place& place = places[i];
    const Lent loan{place.code, place.level, to_lend[i], batch, now, pinned_};
    if (place.taken != nullptr) {
      *place.taken = loan;
    } else {
      lent_.push_back(loan);
    }
    if (std::find(changed.begin(), changed.end(), place.code) == changed.end()) {
      changed.push_back(place.code);
    }
  }
  write_codes(std::move(changed), "changing the keyboard mapping");
  out.lent_now = !to_lend.empty();

  out.strokes.reserve(syms.size());
  for (KeySym sym : syms) {
    if (auto lent = lent_for(sym); lent != lent_.end()) {
      lent->batch = batch;
      lent->pinned = lent->pinned || pinned_;
      out.strokes.push_back({lent->code, lent->level == 1});
      continue;
    }
    X11Stroke stroke;
    if (!layout_stroke(sym, stroke)) throw InputError("the keyboard mapping changed while lending");
    out.strokes.push_back(stroke);
  }
  return out;
}

void X11Keyboard::typed(Clock::time_point safe_after) {
  for (Lent& l : lent_) {
    if (l.batch == batch_) l.safe_after = std::max(l.safe_after, safe_after);
  }
}

void X11Keyboard::unpin() {
  pinned_ = false;
  for (Lent& l : lent_) l.pinned = false;
}

X11Keyboard::Clock::time_point X11Keyboard::restore_due() const {
  if (lent_.empty()) return Clock::time_point::max();
  Clock::time_point due = Clock::time_point::min();
  for (const Lent& l : lent_) {
    if (l.pinned) return Clock::time_point::max();
    due = std::max(due, l.safe_after);
  }
  return due;
}

KeyCode X11Keyboard::modifier_code(KeySym sym) {
  X11Stroke stroke;
  if (layout_stroke(sym, stroke)) return stroke.code;
  const char* name = XKeysymToString(sym);
  throw InputError(std::string("the keyboard layout has no key ") + (name ? name : "?"));
}

void X11Keyboard::restore() {
  if (lent_.empty()) return;
  // A layout change another program has just made must be seen, or it would be undone below.
  XSync(display_, False);
  refresh_if_changed();
  std::vector<KeyCode> codes = lent_codes();
  lent_.clear();
  write_codes(std::move(codes), "restoring the keyboard mapping");
}

}  // namespace quarnel
