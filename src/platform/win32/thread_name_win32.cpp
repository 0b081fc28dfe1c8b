/*
 * Gives the calling thread a name converted from UTF-8, and quietly leaves it unnamed when the
 * system function is missing or the conversion fails.
 */
#include <windows.h>

#include <string>

#include "platform/thread_name.h"

namespace quarnel {

void set_current_thread_name(const char* name) noexcept {
  // SetThreadDescription came with Windows 10 1607; older systems simply go without names.
  using SetDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  FARPROC proc = GetProcAddress(kernel, "SetThreadDescription");
  if (proc == nullptr) return;
  auto set_description = reinterpret_cast<SetDescriptionFn>(reinterpret_cast<void (*)()>(proc));
  try {
    // The length of -1 makes the count include the terminating null, so "io" gives 3 and a result
    // of 0 can only mean failure.
    const int length = MultiByteToWideChar(CP_UTF8, 0, name, -1, nullptr, 0);
    if (length <= 0) return;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, name, -1, wide.data(), length);
    set_description(GetCurrentThread(), wide.c_str());
  } catch (...) {
  }
}

}  // namespace quarnel
