/*
 * Lets tests start copies of their own program, drive windows and convert text. A copy made by
 * start_self finds its role on the command line, run_helper_role plays it, and the result returns
 * as an exit code through wait_exit_code. TestWindow offers its messages to a handler, and posted
 * ones arrive while pump_until empties the queue of the calling thread. A window must therefore be
 * pumped and destroyed on the thread that made it.
 */
#include "test_support.h"

#include <thread>

#include "platform/instance_guard.h"

namespace quarnel::wine_test {

std::wstring self_path() {
  wchar_t buffer[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
  return std::wstring(buffer, n);
}

HANDLE start_self(const std::wstring& arguments) {
  // The quotes keep a path with spaces in one piece. The string is not const because
  // CreateProcessW may write into the command line.
  std::wstring command = L"\"" + self_path() + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    return nullptr;
  }
  CloseHandle(info.hThread);
  // The process handle passes to the caller, who has to close it.
  return info.hProcess;
}

// A timeout of 0 just asks for the present state.
DWORD wait_exit_code(HANDLE process, DWORD timeout_ms) {
  WaitForSingleObject(process, timeout_ms);
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process, &code);
  return code;
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // Checked after the queue is empty, so it sees what the handlers have just recorded, and at
    // least once even with a limit of 0.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    // Sleeps until a message comes, but for 5 ms at most, so a condition that changes without any
    // message is still noticed.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

bool run_helper_role(int argc, wchar_t** argv, int& exit_code) {
  if (argc < 3) return false;
  const std::wstring role = argv[1];
  const std::string name = utf8(argv[2]);
  if (role == L"--probe-lock") {
    // 0: this copy got the lock; 1: another copy holds it; 2: no lock could be made.
    switch (acquire_instance_lock(name)) {
      case InstanceLock::acquired:
        exit_code = 0;
        break;
      case InstanceLock::already_running:
        exit_code = 1;
        break;
      default:
        exit_code = 2;
        break;
    }
    return true;
  }
  if (role == L"--hold-lock" && argc >= 4) {
    // Takes the lock, tells the test through the named event, then waits to be killed.
    exit_code = acquire_instance_lock(name) == InstanceLock::acquired ? 0 : 3;
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
    // Signalled even when the lock was not taken, so the test need not sit out its timeout and can
    // read exit code 3.
    if (ready != nullptr) SetEvent(ready);
    // The process has to stay alive to hold the lock; the 60 seconds bound its life if nobody
    // kills it.
    if (exit_code == 0) Sleep(60000);
    return true;
  }
  return false;
}

TestWindow::TestWindow(int x, int y, int width, int height, Handler on_message)
    : on_message_(std::move(on_message)) {
  // The static initializer runs once per process, so later windows reuse the registered class.
  static const wchar_t* class_name = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &TestWindow::procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = L"QuarnelWineTestWindow";
    RegisterClassW(&wc);
    return L"QuarnelWineTestWindow";
  }();
  // Messages already arrive during this call, before hwnd_ is set; a handler should use the window
  // handle it is given.
  hwnd_ = CreateWindowExW(WS_EX_TOPMOST, class_name, L"quarnel wine test", WS_POPUP | WS_VISIBLE, x,
                          y, width, height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
}

// Destroying the window still sends messages to the handler, so whatever the handler captures must
// outlive the window.
TestWindow::~TestWindow() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  pump_until([] { return false; }, std::chrono::milliseconds(20));
}

bool TestWindow::bring_to_front() {
  ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
  SetActiveWindow(hwnd_);
  SetFocus(hwnd_);
  return pump_until([&] { return GetForegroundWindow() == hwnd_; },
                    std::chrono::milliseconds(3000));
}

LRESULT CALLBACK TestWindow::procedure(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  // Null until WM_NCCREATE has stored the pointer; earlier messages get the default handling.
  auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  LRESULT result = 0;
  if (self != nullptr && self->on_message_ && self->on_message_(hwnd, msg, w, l, result)) {
    return result;
  }
  return DefWindowProcW(hwnd, msg, w, l);
}

// The first call measures and the second converts. Lengths are passed explicitly, so no closing
// zero is counted: two Hangul syllables give 6 bytes. Empty text returns early because the
// conversion rejects a length of 0.
std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::wstring wide(const std::string& utf8_text) {
  if (utf8_text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8_text.data(),
                                    static_cast<int>(utf8_text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8_text.data(), static_cast<int>(utf8_text.size()), out.data(),
                      n);
  return out;
}

}  // namespace quarnel::wine_test
