/*
 * Opens a folder through the shell and turns a failure into an exception. The path goes to the
 * shell as UTF-16; if that fails, the error code is looked up as a system message, and both
 * message and path are converted to UTF-8 for the std::runtime_error that the caller must expect.
 */
#include <windows.h>
// shellapi.h needs the types of windows.h first.
#include <shellapi.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/open_folder.h"

namespace quarnel {

namespace {

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::string error_text(DWORD code) {
  wchar_t* message = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  // The count n leaves out the terminating null. FormatMessageW allocated the buffer, so the text
  // is copied before LocalFree releases it. A code without a message leaves only the bracketed
  // number.
  std::wstring text = n > 0 && message != nullptr ? std::wstring(message, n) : std::wstring();
  if (message != nullptr) LocalFree(message);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.pop_back();
  }
  return "[WinError " + std::to_string(code) + "] " + utf8(text);
}

}  // namespace

void open_folder(const std::filesystem::path& folder) {
  const std::wstring path = folder.wstring();
  HINSTANCE result = ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // Values above 32 mean success; anything else is an error code of its own kind.
  if (reinterpret_cast<std::intptr_t>(result) > 32) return;
  DWORD code = GetLastError();
  // With no last error set, the shell's own return value stands in: a result of 2 is reported as
  // [WinError 2].
  if (code == 0) code = static_cast<DWORD>(reinterpret_cast<std::intptr_t>(result));
  throw std::runtime_error(error_text(code) + ": '" + utf8(path) + "'");
}

}  // namespace quarnel
