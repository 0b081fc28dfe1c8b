#include <windows.h>
// After windows.h, which it needs.
#include <ole2.h>

#include <string>
#include <vector>

#include "platform/input_layer.h"
#include "platform/native_input.h"
#include "platform/typing_units.h"
#include "platform/win32/win32_keys.h"
#include "platform/win32/win32_screen_capture.h"

namespace quarnel {

namespace {

// Screen points are physical pixels only in a process that is aware of each monitor's
// scaling; otherwise Windows scales them behind our back on any monitor above 100 %. The
// newest way is looked up at run time, as older systems lack it; a process that already has
// an awareness set (the GUI toolkit sets one at start) keeps it.
void make_process_dpi_aware() {
  using SetContextFn = BOOL(WINAPI*)(HANDLE);
  using SetAwarenessFn = HRESULT(WINAPI*)(int);
  const auto per_monitor_v2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
  const auto per_monitor = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-3));
  if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
    if (FARPROC proc = GetProcAddress(user32, "SetProcessDpiAwarenessContext")) {
      auto set_context = reinterpret_cast<SetContextFn>(reinterpret_cast<void (*)()>(proc));
      if (set_context(per_monitor_v2) || set_context(per_monitor)) return;
      if (GetLastError() == ERROR_ACCESS_DENIED) return;  // set already
    }
  }
  if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
    if (FARPROC proc = GetProcAddress(shcore, "SetProcessDpiAwareness")) {
      auto set_awareness = reinterpret_cast<SetAwarenessFn>(reinterpret_cast<void (*)()>(proc));
      const int process_per_monitor_dpi_aware = 2;
      if (SUCCEEDED(set_awareness(process_per_monitor_dpi_aware))) return;
    }
  }
  SetProcessDPIAware();
}

// The compilers for this platform do not all offer std::mutex; the system's lock serves.
class Lock {
 public:
  explicit Lock(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
  ~Lock() { ReleaseSRWLockExclusive(&lock_); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  SRWLOCK& lock_;
};

void send(std::vector<INPUT>& inputs, const char* what) {
  if (inputs.empty()) return;
  const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  if (sent != inputs.size()) {
    // Typically a window of a program running with higher rights has the focus.
    throw InputError(std::string(what) + " was blocked by the system (error " +
                     std::to_string(GetLastError()) + ")");
  }
}

INPUT vk_input(WORD vk, bool extended, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  in.ki.dwFlags = (extended ? KEYEVENTF_EXTENDEDKEY : 0) | (up ? KEYEVENTF_KEYUP : 0);
  return in;
}

INPUT unicode_input(wchar_t unit, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wScan = static_cast<WORD>(unit);
  in.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
  return in;
}

// A key goes down with the modifiers its layout position needs and comes up before them.
void add_down(std::vector<INPUT>& inputs, const Win32Key& key) {
  if (key.unicode) {
    inputs.push_back(unicode_input(key.unicode, false));
    return;
  }
  if (key.ctrl) inputs.push_back(vk_input(VK_CONTROL, false, false));
  if (key.alt) inputs.push_back(vk_input(VK_MENU, false, false));
  if (key.shift) inputs.push_back(vk_input(VK_SHIFT, false, false));
  inputs.push_back(vk_input(key.vk, key.extended, false));
}

void add_up(std::vector<INPUT>& inputs, const Win32Key& key) {
  if (key.unicode) {
    inputs.push_back(unicode_input(key.unicode, true));
    return;
  }
  inputs.push_back(vk_input(key.vk, key.extended, true));
  if (key.shift) inputs.push_back(vk_input(VK_SHIFT, false, true));
  if (key.alt) inputs.push_back(vk_input(VK_MENU, false, true));
  if (key.ctrl) inputs.push_back(vk_input(VK_CONTROL, false, true));
}

// Absolute mouse coordinates are 0..65535 across the virtual desktop; Windows turns a value
// n back into the pixel n * size / 65536, rounded down. The smallest n for pixel p is
// therefore p * 65536 / size rounded up, which lands on p exactly.
LONG normalise(int pixel, int origin, int size) {
  if (size <= 0) return 0;
  const long long offset = static_cast<long long>(pixel) - origin;
  long long n = (offset * 65536 + size - 1) / size;
  if (offset < 0) n = 0;
  return static_cast<LONG>(n > 65535 ? 65535 : n);
}

class Win32NativeInput final : public NativeInput {
 public:
  Win32NativeInput() { make_process_dpi_aware(); }

  void click(ScreenPoint p) override {
    Lock lock(lock_);
    std::vector<INPUT> inputs;
    add_click(inputs, p);
    send(inputs, "click");
  }

  void double_click(ScreenPoint p, double interval_seconds) override {
    Lock lock(lock_);
    std::vector<INPUT> inputs;
    add_click(inputs, p);
    send(inputs, "double click");
    if (interval_seconds > 0) Sleep(static_cast<DWORD>(interval_seconds * 1000 + 0.5));
    inputs.clear();
    add_click(inputs, p);
    send(inputs, "double click");
  }

  void key_press(Key key) override {
    const Win32Key k = win32_key(key);
    std::vector<INPUT> inputs;
    add_down(inputs, k);
    add_up(inputs, k);
    Lock lock(lock_);
    send(inputs, "key press");
  }

  void key_chord(Key first, Key second) override {
    const Win32Key a = win32_key(first);
    const Win32Key b = win32_key(second);
    std::vector<INPUT> inputs;
    add_down(inputs, a);
    add_down(inputs, b);
    add_up(inputs, b);
    add_up(inputs, a);
    Lock lock(lock_);
    send(inputs, "key chord");
  }

  void type_text(const std::u32string& text) override {
    // Unicode keystrokes bypass the layout and any input method, so a Korean IME in Hangul
    // mode cannot turn typed letters into syllables.
    std::vector<INPUT> inputs;
    for (const TypingUnit& unit : typing_units(text)) {
      if (unit.kind == TypingUnit::enter || unit.kind == TypingUnit::tab) {
        const WORD vk = unit.kind == TypingUnit::enter ? VK_RETURN : VK_TAB;
        inputs.push_back(vk_input(vk, false, false));
        inputs.push_back(vk_input(vk, false, true));
        continue;
      }
      wchar_t units[2];
      int count = 1;
      if (unit.ch >= 0x10000) {
        const char32_t v = unit.ch - 0x10000;
        units[0] = static_cast<wchar_t>(0xD800 + (v >> 10));
        units[1] = static_cast<wchar_t>(0xDC00 + (v & 0x3FF));
        count = 2;
      } else {
        units[0] = static_cast<wchar_t>(unit.ch);
      }
      for (int i = 0; i < count; ++i) {
        inputs.push_back(unicode_input(units[i], false));
        inputs.push_back(unicode_input(units[i], true));
      }
    }
    Lock lock(lock_);
    send(inputs, "typing");
  }

  ScreenPoint pointer_position() override {
    POINT p{};
    if (!GetCursorPos(&p)) {
      throw InputError("cannot read the pointer position (error " + std::to_string(GetLastError()) +
                       ")");
    }
    return {static_cast<int>(p.x), static_cast<int>(p.y)};
  }

  ScreenPixels capture_screen() override { return capture_virtual_screen(); }

  // The toolkit offers its text through OLE and renders it on the GUI thread only when a
  // program asks for it. Under Wine a target that asked while that thread was busy (at the
  // start of a value paste) got an empty text for the first two rows, now and then. Flushed,
  // the text itself is on the clipboard and no reader waits for us. A failed flush leaves the
  // offer as it was, which still works when the GUI thread answers.
  void settle_toolkit_clipboard() override { OleFlushClipboard(); }

  std::uint64_t clipboard_change_count() override { return GetClipboardSequenceNumber(); }

  bool wait_clipboard_change(std::uint64_t since,
                             std::chrono::steady_clock::time_point deadline) override {
    // The sequence number has no event to wait on without a window of our own; polling it
    // is cheap. Yielding first keeps a quick copy quick, sleeping later spares the CPU.
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      if (GetClipboardSequenceNumber() != since) return true;
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return false;
      if (now - start < std::chrono::milliseconds(20)) {
        SwitchToThread();
      } else {
        Sleep(1);
      }
    }
  }

 private:
  // The primary button, which is the right one when the user has swapped them.
  static void add_click(std::vector<INPUT>& inputs, ScreenPoint p) {
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
    INPUT move{};
    move.type = INPUT_MOUSE;
    move.mi.dx = normalise(p.x, left, width);
    move.mi.dy = normalise(p.y, top, height);
    move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
    INPUT down{};
    down.type = INPUT_MOUSE;
    down.mi.dwFlags = swapped ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
    INPUT up = down;
    up.mi.dwFlags = swapped ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
    inputs.push_back(move);
    inputs.push_back(down);
    inputs.push_back(up);
  }

  SRWLOCK lock_ = SRWLOCK_INIT;
};

}  // namespace

std::unique_ptr<NativeInput> make_native_input() { return std::make_unique<Win32NativeInput>(); }

}  // namespace quarnel
