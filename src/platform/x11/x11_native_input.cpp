#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/input_layer.h"
#include "platform/native_input.h"
#include "platform/typing_units.h"
#include "platform/x11/x11_clipboard.h"
#include "platform/x11/x11_clipboard_watch.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_focus_ping.h"
#include "platform/x11/x11_keyboard.h"
#include "platform/x11/x11_native_input.h"
#include "platform/x11/x11_screen_capture.h"

namespace quarnel {

namespace {

// How long a lent keysym stays after its keys were sent, before it is given back or its
// keycode lent for another keysym, when the target has not told that it has read them. A
// target that reads the new mapping only after the keys turns the typed character into
// nothing or into another one; one at the lowest priority on a busy core has been seen to
// read keys 4.6 s late.
constexpr auto UNANSWERED_HOLD = std::chrono::milliseconds(10000);
// The same once the target has answered a ping sent after the keys: it has read them then,
// and the toolkits that answer pings turn keys into characters as they read them.
constexpr auto ANSWERED_HOLD = std::chrono::milliseconds(1000);

// How long typing waits in all for the focused program's answers to its pings before it goes
// on regardless, as it did before it asked.
constexpr auto TARGET_ANSWER_LIMIT = std::chrono::milliseconds(2000);
// Pings after the keys, one after the other (see X11FocusPing): each costs a round trip to the
// target and gives it more time to take the keys.
constexpr int TARGET_PING_ROUNDS = 3;
// After a change of the lent keysyms, before the first key: a target that answers a ping has
// read the change by its answer; one that does not (Tk, xterm) is given this long to read it,
// as Tk looks up the characters of keys that arrive in the same read as the notice with the
// mapping before it.
constexpr auto MAPPING_SETTLE = std::chrono::milliseconds(100);

// How long a click may take to reach its window before the operation fails. Only a window
// manager that does not answer, or a mouse button held down by hand, comes near it.
constexpr auto CLICK_DELIVERY_LIMIT = std::chrono::seconds(2);

KeySym named_keysym(Key key) {
  if (const char32_t ch = key_character(key)) return static_cast<KeySym>(ch);
  if (const int n = function_key_number(key)) return XK_F1 + (n - 1);
  if (const int d = numpad_digit(key); d >= 0) return XK_KP_0 + d;
  using enum Key;
  switch (key) {
    case up:
      return XK_Up;
    case down:
      return XK_Down;
    case left:
      return XK_Left;
    case right:
      return XK_Right;
    case home:
      return XK_Home;
    case end:
      return XK_End;
    case page_up:
      return XK_Prior;
    case page_down:
      return XK_Next;
    case insert:
      return XK_Insert;
    case delete_:
      return XK_Delete;
    case backspace:
      return XK_BackSpace;
    case tab:
      return XK_Tab;
    case enter:
      return XK_Return;
    case escape:
      return XK_Escape;
    case space:
      return XK_space;
    case shift:
    case shift_left:
      return XK_Shift_L;
    case shift_right:
      return XK_Shift_R;
    case ctrl:
    case ctrl_left:
      return XK_Control_L;
    case ctrl_right:
      return XK_Control_R;
    case alt:
    case alt_left:
      return XK_Alt_L;
    case alt_right:
      return XK_Alt_R;
    case win:
    case win_left:
      return XK_Super_L;
    case win_right:
      return XK_Super_R;
    case caps_lock:
      return XK_Caps_Lock;
    case num_lock:
      return XK_Num_Lock;
    case scroll_lock:
      return XK_Scroll_Lock;
    case print_screen:
      return XK_Print;
    case pause:
      return XK_Pause;
    case menu:
      return XK_Menu;
    case numpad_add:
      return XK_KP_Add;
    case numpad_subtract:
      return XK_KP_Subtract;
    case numpad_multiply:
      return XK_KP_Multiply;
    case numpad_divide:
      return XK_KP_Divide;
    case numpad_decimal:
      return XK_KP_Decimal;
    default:
      break;
  }
  throw InputError("no X keysym for key \"" + std::string(key_display_name(key)) + "\"");
}

bool is_modifier(Key key) {
  using enum Key;
  switch (key) {
    case shift:
    case shift_left:
    case shift_right:
    case ctrl:
    case ctrl_left:
    case ctrl_right:
    case alt:
    case alt_left:
    case alt_right:
    case win:
    case win_left:
    case win_right:
      return true;
    default:
      return false;
  }
}

// Keysyms of a text; Latin-1 characters have their own keysym numbers, every other character
// the Unicode keysym 0x01000000 + code point.
std::vector<KeySym> text_keysyms(const std::u32string& text) {
  std::vector<KeySym> syms;
  for (const TypingUnit& unit : typing_units(text)) {
    switch (unit.kind) {
      case TypingUnit::enter:
        syms.push_back(XK_Return);
        break;
      case TypingUnit::tab:
        syms.push_back(XK_Tab);
        break;
      case TypingUnit::character:
        syms.push_back(unit.ch < 0x100 ? unit.ch : 0x01000000 + unit.ch);
        break;
    }
  }
  return syms;
}

class X11NativeInput final : public NativeInput {
 public:
  explicit X11NativeInput(X11TypingHolds holds) : holds_(holds), keyboard_(display()) {
    // Input is sent without waiting for the server's answer (see README, Input layer): the
    // round trip would add a wait to every action of a macro. What the server refuses shows
    // at the next operation.
    connection_.keep_late_errors();
    int event_base, error_base, major, minor;
    if (!XTestQueryExtension(display(), &event_base, &error_base, &major, &minor)) {
      throw InputError("the X server has no XTEST extension");
    }
    // Synthesized keys must not be held back by a grab another client has on the server.
    XTestGrabControl(display(), True);
    restorer_ = std::thread([this] { restore_loop(); });
  }

  ~X11NativeInput() override {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    wake_.notify_all();
    restorer_.join();
    try {
      std::lock_guard lock(mutex_);
      keyboard_.restore();
    } catch (const InputError&) {
      // The server is gone or refused; nothing is left to restore on it.
    }
  }

  void give_back_desktop() noexcept override {
    try {
      std::lock_guard lock(mutex_);
      keyboard_.restore();
    } catch (...) {
      // The server is gone or refused; nothing is left to restore on it.
    }
  }

  void click(ScreenPoint p) override {
    std::lock_guard lock(mutex_);
    connection_.check_late_errors("an earlier input request");
    // A click waits for its delivery anyway (below), so it also waits for the server's answer.
    X11ErrorTrap trap(display());
    move_and_click(p);
    wait_click_delivered(trap, "click");
  }

  void double_click(ScreenPoint p, double interval_seconds) override {
    // Held across the interval, so no other thread's input lands between the two clicks.
    std::lock_guard lock(mutex_);
    connection_.check_late_errors("an earlier input request");
    X11ErrorTrap trap(display());
    move_and_click(p);
    wait_click_delivered(trap, "double click");
    if (interval_seconds > 0) {
      std::this_thread::sleep_for(std::chrono::duration<double>(interval_seconds));
    }
    move_and_click(p);
    wait_click_delivered(trap, "double click");
  }

  void key_press(Key key) override {
    std::lock_guard lock(mutex_);
    const X11Stroke stroke = stroke_for(key);
    const KeyCode shift_code = shift_code_for(std::span(&stroke, 1));
    connection_.check_late_errors("an earlier input request");
    send_stroke(stroke, true, shift_code);
    send_stroke(stroke, false, shift_code);
    XFlush(display());
  }

  void key_chord(Key first, Key second) override {
    std::lock_guard lock(mutex_);
    const X11Stroke strokes[] = {stroke_for(first), stroke_for(second)};
    const KeyCode shift_code = shift_code_for(strokes);
    connection_.check_late_errors("an earlier input request");
    send_stroke(strokes[0], true, shift_code);
    send_stroke(strokes[1], true, shift_code);
    send_stroke(strokes[1], false, shift_code);
    send_stroke(strokes[0], false, shift_code);
    XFlush(display());
  }

  void type_text(const std::u32string& text) override {
    const std::vector<KeySym> syms = text_keysyms(text);
    std::lock_guard lock(mutex_);
    bool caps_unlocked = false;
    try {
      const std::vector<X11Stroke> strokes = prepare(syms);
      const KeyCode shift_code = shift_code_for(strokes);
      connection_.check_late_errors("an earlier input request");
      caps_unlocked = unlock_caps();
      for (const X11Stroke& stroke : strokes) {
        send_stroke(stroke, true, shift_code);
        send_stroke(stroke, false, shift_code);
      }
      if (caps_unlocked) relock_caps();
      caps_unlocked = false;
      // The keys are handled by the server before the pings on the other connection go out.
      XSync(display(), False);
      const bool answered = focus_ping_.ping_focused(TARGET_PING_ROUNDS, TARGET_ANSWER_LIMIT);
      keyboard_.typed(std::chrono::steady_clock::now() +
                      (answered ? holds_.answered : holds_.unanswered));
    } catch (...) {
      if (caps_unlocked) relock_caps();
      keyboard_.typed(std::chrono::steady_clock::now() + holds_.unanswered);
      schedule_restore();
      throw;
    }
    schedule_restore();
  }

  void reserve_typing(const std::vector<std::u32string>& texts) override {
    std::vector<KeySym> syms;
    for (const std::u32string& text : texts) {
      for (KeySym sym : text_keysyms(text)) {
        if (std::find(syms.begin(), syms.end(), sym) == syms.end()) syms.push_back(sym);
      }
    }
    std::lock_guard lock(mutex_);
    keyboard_.pin();
    try {
      prepare(syms);
    } catch (...) {
      keyboard_.unpin();
      schedule_restore();
      throw;
    }
  }

  void release_typing() noexcept override {
    std::lock_guard lock(mutex_);
    keyboard_.unpin();
    schedule_restore();
  }

  ScreenPoint pointer_position() override {
    std::lock_guard lock(mutex_);
    Window root_return, child;
    int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display(), connection_.root(), &root_return, &child, &root_x, &root_y,
                       &win_x, &win_y, &mask)) {
      throw InputError("the pointer is on another screen");
    }
    return {root_x, root_y};
  }

  ScreenPixels capture_screen() override {
    ScreenPixels pixels;
    capture_.capture(pixels);
    return pixels;
  }

  void capture_screen_into(ScreenPixels& out) override { capture_.capture(out); }
  void look_at_screen(const std::function<void(const ScreenView&)>& look) override {
    capture_.look(look);
  }
  bool tells_screen_changes() override { return capture_.follows_changes(); }
  void wait_screen_change(std::chrono::steady_clock::time_point deadline) override {
    capture_.wait_change(deadline);
  }

  std::uint64_t clipboard_change_count() override { return clipboard_watch_.count(); }

  bool wait_clipboard_change(std::uint64_t since,
                             std::chrono::steady_clock::time_point deadline) override {
    return clipboard_watch_.wait_change(since, deadline);
  }

  NativeClipboard* clipboard() override { return &clipboard_; }

 private:
  Display* display() const { return connection_.get(); }

  void move_and_click(ScreenPoint p) {
    XTestFakeMotionEvent(display(), DefaultScreen(display()), p.x, p.y, CurrentTime);
    XTestFakeButtonEvent(display(), Button1, True, CurrentTime);
    XTestFakeButtonEvent(display(), Button1, False, CurrentTime);
  }

  // A window manager that focuses or raises a window on a click (openbox does) holds every
  // press on a window until it has looked at it, and lets keys through meanwhile: a key sent
  // as soon as the server has taken the click would reach the target before it. The server
  // keeps the release queued behind the held press, and the pointer's button state changes
  // only when the release goes out, after the press. So once button 1 shows up again, the
  // whole click has reached the window (openbox gives the window the focus before it lets
  // the press go on). Without a manager in between the first query already says so, and it
  // stands in for XSync: its reply comes after the server has handled the click's requests.
  void wait_click_delivered(X11ErrorTrap& trap, const char* what) {
    bool down = button1_down();
    trap.check(what);
    const auto limit = std::chrono::steady_clock::now() + CLICK_DELIVERY_LIMIT;
    auto pause = std::chrono::microseconds(50);
    while (down) {
      if (std::chrono::steady_clock::now() >= limit) {
        throw InputError(std::string(what) +
                         ": the click did not reach the window within 2 s (a mouse button is "
                         "held down, or the window manager does not answer)");
      }
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::microseconds(2000));
      down = button1_down();
    }
  }

  bool button1_down() {
    Window root_return, child;
    int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    unsigned int mask = 0;
    // On another screen the call returns False, but the button state is still the pointer's.
    XQueryPointer(display(), connection_.root(), &root_return, &child, &root_x, &root_y, &win_x,
                  &win_y, &mask);
    return (mask & Button1Mask) != 0;
  }

  X11Stroke stroke_for(Key key) {
    const KeySym sym = named_keysym(key);
    if (is_modifier(key)) return {keyboard_.modifier_code(sym), false};
    const X11Stroke stroke = prepare(std::span(&sym, 1), true).front();
    keyboard_.typed(std::chrono::steady_clock::now() + holds_.unanswered);
    schedule_restore();
    return stroke;
  }

  // Strokes for a whole text under one mapping, with the layout as it is now (another
  // program may just have switched it: the round trip brings its notice in). Waits while the
  // keycodes it needs carry keys that may be unread, and gives the target time to read a
  // change of the lent keysyms before the first key. Caller holds mutex_.
  std::vector<X11Stroke> prepare(std::span<const KeySym> syms, bool named_key = false) {
    for (;;) {
      XSync(display(), False);
      keyboard_.refresh_if_changed();
      X11Keyboard::Prepared prepared = keyboard_.prepare(syms, lend_rule(named_key));
      if (prepared.strokes.empty() && !syms.empty()) {
        std::this_thread::sleep_until(prepared.retry_at);
        continue;
      }
      if (prepared.lent_now) settle_after_change(!named_key);
      return std::move(prepared.strokes);
    }
  }

  // A target that reads a new mapping only when it next looks up a key (Tk, through Xlib) does
  // that reading in the middle of the text otherwise, and has been seen to leave the text's
  // last keys unhandled until some later event came. Before a text, a key with no keysym,
  // which types nothing, makes it read the mapping now (a named key is sent alone, as asked);
  // then the target is given time for it.
  void settle_after_change(bool blank_key_first) {
    if (const KeyCode blank = blank_key_first ? keyboard_.blank_code() : 0) {
      XTestFakeKeyEvent(display(), blank, True, CurrentTime);
      XTestFakeKeyEvent(display(), blank, False, CurrentTime);
      XSync(display(), False);
    }
    if (!focus_ping_.ping_focused(1, TARGET_ANSWER_LIMIT)) {
      std::this_thread::sleep_for(MAPPING_SETTLE);
    }
  }

  // The Shift key is looked up before anything is sent, so that a layout without one fails
  // the operation without leaving a key held down.
  KeyCode shift_code_for(std::span<const X11Stroke> strokes) {
    for (const X11Stroke& stroke : strokes) {
      if (stroke.shift) return keyboard_.modifier_code(XK_Shift_L);
    }
    return 0;
  }

  void send_stroke(const X11Stroke& stroke, bool down, KeyCode shift_code) {
    if (stroke.shift && down) XTestFakeKeyEvent(display(), shift_code, True, CurrentTime);
    XTestFakeKeyEvent(display(), stroke.code, down ? True : False, CurrentTime);
    if (stroke.shift && !down) XTestFakeKeyEvent(display(), shift_code, False, CurrentTime);
  }

  // A named key (Enter, F2, a letter of a shortcut) is the layout's own key, as the
  // operator's would be. For text: in another layout group the first group's keys give other
  // characters, and a lent keycode has one group only and gives its keysym in all.
  X11Keyboard::Lend lend_rule(bool named_key) {
    if (named_key) return X11Keyboard::Lend::missing;
    XkbStateRec state{};
    if (XkbGetState(display(), XkbUseCoreKbd, &state) != Success) return X11Keyboard::Lend::all;
    return state.group != 0 ? X11Keyboard::Lend::all : X11Keyboard::Lend::missing;
  }

  // Caps Lock turns the case of every letter typed, with the layout's keys and lent ones
  // alike (a client turns a keysym's case while Lock is on unless the key's type uses Lock
  // up). So it is unlocked for the text's keys and locked again after them, as it was.
  bool unlock_caps() {
    XkbStateRec state{};
    if (XkbGetState(display(), XkbUseCoreKbd, &state) != Success) return false;
    if ((state.locked_mods & LockMask) == 0) return false;
    XkbLockModifiers(display(), XkbUseCoreKbd, LockMask, 0);
    return true;
  }
  void relock_caps() noexcept { XkbLockModifiers(display(), XkbUseCoreKbd, LockMask, LockMask); }

  // Caller holds mutex_.
  void schedule_restore() {
    restore_at_ = keyboard_.restore_due();
    wake_.notify_all();
  }

  void restore_loop() {
    std::unique_lock lock(mutex_);
    while (!closing_) {
      if (restore_at_ == std::chrono::steady_clock::time_point::max()) {
        wake_.wait(lock);
        continue;
      }
      if (wake_.wait_until(lock, restore_at_) == std::cv_status::timeout && !closing_ &&
          std::chrono::steady_clock::now() >= keyboard_.restore_due()) {
        try {
          keyboard_.restore();
          restore_at_ = keyboard_.restore_due();
        } catch (const InputError&) {
          // Tried again a little later and at the end.
          restore_at_ = std::chrono::steady_clock::now() + holds_.answered;
        }
      }
    }
  }

  const X11TypingHolds holds_;
  X11Connection connection_;
  std::mutex mutex_;
  X11Keyboard keyboard_;
  X11ClipboardWatch clipboard_watch_;
  X11Clipboard clipboard_;
  X11ScreenCapture capture_;
  X11FocusPing focus_ping_;
  std::condition_variable wake_;
  std::chrono::steady_clock::time_point restore_at_ = std::chrono::steady_clock::time_point::max();
  bool closing_ = false;
  std::thread restorer_;
};

}  // namespace

std::unique_ptr<NativeInput> make_native_input() {
  return make_x11_native_input({UNANSWERED_HOLD, ANSWERED_HOLD});
}

std::unique_ptr<NativeInput> make_x11_native_input(X11TypingHolds holds) {
  return std::make_unique<X11NativeInput>(holds);
}

}  // namespace quarnel
