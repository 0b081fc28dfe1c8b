#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

namespace quarnel::wine_test {

// The path of this test program, for starting copies of it in a helper role.
std::wstring self_path();

// Starts this program with the given arguments; the handle of the new process, or null.
HANDLE start_self(const std::wstring& arguments);

// Exit code of a process after waiting for it at most timeout; STILL_ACTIVE when it did not end.
DWORD wait_exit_code(HANDLE process, DWORD timeout_ms);

// Runs the message loop of this thread until done() holds or the time is up; tells which.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

// Runs helper roles (started through start_self); returns true when argv named one, having
// set exit_code.
bool run_helper_role(int argc, wchar_t** argv, int& exit_code);

// A top-level test window of its own class; every message it gets goes to on_message first.
class TestWindow {
 public:
  using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)>;
  TestWindow(int x, int y, int width, int height, Handler on_message = {});
  ~TestWindow();
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  HWND hwnd() const { return hwnd_; }
  // Shows the window, brings it to the front and waits until it has the focus.
  bool bring_to_front();

 private:
  static LRESULT CALLBACK procedure(HWND, UINT, WPARAM, LPARAM);
  HWND hwnd_ = nullptr;
  Handler on_message_;
};

std::string utf8(const std::wstring& text);
std::wstring wide(const std::string& utf8_text);

}  // namespace quarnel::wine_test
