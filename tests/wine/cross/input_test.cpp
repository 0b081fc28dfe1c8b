/*
 * Drives the native input object against real windows and the real clipboard: typed text is read
 * back from an EDIT control, clicks and chords come back as window messages, and a painted picture
 * is looked for in a screen capture. The tests share one input object. A test's window belongs to
 * the test's own thread, so posted messages reach it while pump_until runs, and the checks on
 * input wait there first. Clipboard changes come from a second thread instead, because the wait
 * under test blocks the first.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/native_input.h"
#include "platform/win32/win32_screen_capture.h"
#include "test_support.h"

namespace quarnel::wine_test {
namespace {

using namespace std::chrono_literals;

class Win32InputTest : public ::testing::Test {
 protected:
  // The pointer is released from its owner and kept for the whole process, so all tests of the
  // suite use the same object.
  static void SetUpTestSuite() { input_ = make_native_input().release(); }
  static NativeInput* input_;
};
NativeInput* Win32InputTest::input_ = nullptr;

TEST_F(Win32InputTest, TypedTextArrivesExactlyInAnEditControl) {
  TestWindow window(100, 100, 600, 300);
  HWND edit =
      CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN, 10, 10,
                      560, 260, window.hwnd(), nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(window.bring_to_front());
  // Keys go to the window with the focus, and bring_to_front gave that to the parent; without this
  // step the text would miss the edit control.
  SetFocus(edit);
  pump_until([&] { return GetFocus() == edit; }, 2000ms);
  ASSERT_EQ(GetFocus(), edit);

  // ASCII, Hangul, a character beyond U+FFFF (two UTF-16 halves) and a line break as Enter.
  input_->type_text(U"LOT A-17 한글 \U0001F600\nQ7");
  // The control keeps a line break as CR LF, so the single \n typed comes back as \r\n.
  const std::wstring expected = L"LOT A-17 \uD55C\uAE00 \U0001F600\r\nQ7";
  std::wstring seen;
  pump_until(
      [&] {
        // The text is read afresh on each round, since the characters arrive message by message.
        // The last reading stays in seen, so after a timeout the failure shows how far the typing
        // got.
        wchar_t buffer[256] = {};
        GetWindowTextW(edit, buffer, 255);
        seen = buffer;
        return seen == expected;
      },
      5000ms);
  EXPECT_EQ(utf8(seen), utf8(expected));
}

TEST_F(Win32InputTest, ClickLandsOnTheClientPointOfTheScreenPointAndChordsArriveAsChords) {
  std::vector<POINT> presses;
  std::vector<std::pair<UINT, WPARAM>> keys;
  TestWindow window(200, 150, 400, 300, [&](HWND, UINT msg, WPARAM w, LPARAM l, LRESULT&) {
    // The message packs x and y as signed 16-bit halves; the casts to short keep a negative
    // coordinate negative.
    if (msg == WM_LBUTTONDOWN)
      presses.push_back({static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))});
    if (msg == WM_KEYDOWN || msg == WM_KEYUP) keys.emplace_back(msg, w);
    return false;
  });
  ASSERT_TRUE(window.bring_to_front());
  // With a client area that starts at 200,150 the click goes to 237,203 on the screen, and the
  // message must bring back 37,53.
  POINT client_origin{0, 0};
  ClientToScreen(window.hwnd(), &client_origin);
  const ScreenPoint target{client_origin.x + 37, client_origin.y + 53};
  input_->click(target);
  ASSERT_TRUE(pump_until([&] { return !presses.empty(); }, 3000ms)) << "no button press";
  EXPECT_EQ(presses.front().x, 37);
  EXPECT_EQ(presses.front().y, 53);
  const ScreenPoint pointer = input_->pointer_position();
  EXPECT_EQ(pointer.x, target.x);
  EXPECT_EQ(pointer.y, target.y);

  keys.clear();
  input_->key_chord(Key::ctrl, Key::a);
  input_->key_chord(Key::ctrl, Key::c);
  // Two chords make four messages each. Waiting for at least eight, then comparing the whole list,
  // lets a surplus message fail the test too.
  ASSERT_TRUE(pump_until([&] { return keys.size() >= 8; }, 3000ms))
      << keys.size() << " key messages";
  const std::vector<std::pair<UINT, WPARAM>> chord = {
      {WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, 'A'}, {WM_KEYUP, 'A'}, {WM_KEYUP, VK_CONTROL},
      {WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, 'C'}, {WM_KEYUP, 'C'}, {WM_KEYUP, VK_CONTROL}};
  EXPECT_EQ(keys, chord);
}

// EmptyClipboard has to come before SetClipboardData: it drops the old content and makes the given
// window the owner.
bool write_clipboard(HWND owner, const std::wstring& text) {
  if (!OpenClipboard(owner)) return false;
  EmptyClipboard();
  // The format needs the closing zero, so "late" takes 5 * 2 = 10 bytes.
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (memory != nullptr) {
    memcpy(GlobalLock(memory), text.c_str(), bytes);
    GlobalUnlock(memory);
    // Once this succeeds the system owns the memory, so it is not freed here.
    SetClipboardData(CF_UNICODETEXT, memory);
  }
  CloseClipboard();
  return memory != nullptr;
}

// Writes from a window of a thread of its own, the way another program would. The test's
// thread then owns nothing, so a later change never waits for it to answer the system's
// messages to the old owner while it sits in the wait under test.
void write_clipboard_from_another_thread(const std::wstring& text,
                                         std::chrono::milliseconds after = {}) {
  std::this_thread::sleep_for(after);
  TestWindow owner(0, 0, 50, 50);
  write_clipboard(owner.hwnd(), text);
}

// Gives an empty string when the clipboard cannot be opened or holds no Unicode text. The handle
// stays the clipboard's: the text is copied out before closing, and the memory is unlocked but not
// freed.
std::wstring read_clipboard() {
  std::wstring text;
  if (!OpenClipboard(nullptr)) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    text = static_cast<const wchar_t*>(GlobalLock(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text;
}

TEST_F(Win32InputTest, ClipboardWaitReturnsOnALateChangeAndGivesUpAfterItsBound) {
  std::thread([] { write_clipboard_from_another_thread(L"값 12.5"); }).join();
  EXPECT_EQ(read_clipboard(), L"값 12.5");

  // Another window, on a thread of its own, changes the clipboard a while after the "copy".
  const std::uint64_t before = input_->clipboard_change_count();
  // The count was taken before this thread starts, so its write is sure to come after it.
  std::thread other([] { write_clipboard_from_another_thread(L"late", 200ms); });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(input_->wait_clipboard_change(before, start + 2s));
  const auto waited = std::chrono::steady_clock::now() - start;
  other.join();
  // The clock starts after the thread does, so the measured wait can be a little under the 200 ms
  // delay; the bound leaves room for that.
  EXPECT_GE(waited, 150ms);
  EXPECT_EQ(read_clipboard(), L"late");

  const std::uint64_t now = input_->clipboard_change_count();
  const auto give_up_start = std::chrono::steady_clock::now();
  // No thread of the test writes now, so the wait must last until its deadline.
  EXPECT_FALSE(input_->wait_clipboard_change(now, give_up_start + 300ms));
  const auto gave_up_after = std::chrono::steady_clock::now() - give_up_start;
  EXPECT_GE(gave_up_after, 300ms);
  EXPECT_LT(gave_up_after, 2s);
}

// A picture of distinct colours painted in a window must be found in the capture exactly
// where the window put it, and a picture nobody painted nowhere.
TEST_F(Win32InputTest, ScreenCaptureShowsAPaintedPictureAtItsPlace) {
  constexpr int size = 24;
  auto colour = [](int x, int y) {
    return RGB((x * 37) & 255, (y * 53) & 255, ((x + y) * 11) & 255);
  };
  TestWindow window(300, 200, size, size, [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT& r) {
    // BeginPaint also marks the area as painted; without it the system would keep asking for
    // WM_PAINT. Returning true keeps the default handling away.
    if (msg != WM_PAINT) return false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) SetPixel(dc, x, y, colour(x, y));
    EndPaint(hwnd, &ps);
    r = 0;
    return true;
  });
  ASSERT_TRUE(window.bring_to_front());
  RedrawWindow(window.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  // The condition never holds, so this pumps for the full 300 ms and gives the picture time to
  // reach the screen.
  pump_until([] { return false; }, 300ms);
  POINT origin{0, 0};
  ClientToScreen(window.hwnd(), &origin);

  const ScreenPixels screen = capture_virtual_screen();
  ASSERT_GT(screen.width, 0);
  ASSERT_EQ(screen.bgra.size(), static_cast<size_t>(screen.width) * screen.height * 4);
  // The virtual screen can start left of or above 0,0, while the capture counts from its own
  // corner. With left at -1920, a window at x 300 is found in column 2220.
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  auto matches_at = [&](int sx, int sy, int shift) {
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const size_t i = (static_cast<size_t>(sy + y) * screen.width + sx + x) * 4;
        const COLORREF c = colour(x + shift, y);
        // The capture stores blue, green, red; the fourth byte is not compared.
        if (screen.bgra[i] != GetBValue(c) || screen.bgra[i + 1] != GetGValue(c) ||
            screen.bgra[i + 2] != GetRValue(c))
          return false;
      }
    return true;
  };
  auto found_anywhere = [&](int shift) {
    for (int sy = 0; sy + size <= screen.height; ++sy)
      for (int sx = 0; sx + size <= screen.width; ++sx)
        if (matches_at(sx, sy, shift)) return std::pair{sx, sy};
    return std::pair{-1, -1};
  };
  const auto at = found_anywhere(0);
  EXPECT_EQ(at.first, origin.x - left);
  EXPECT_EQ(at.second, origin.y - top);
  // Shifted by 5, the picture starts with RGB 185,0,55 instead of 0,0,0, and its last five columns
  // lie beyond what was painted.
  EXPECT_EQ(found_anywhere(5).first, -1) << "a picture nobody painted was found";
}

}  // namespace
}  // namespace quarnel::wine_test
