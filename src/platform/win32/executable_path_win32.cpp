#include <windows.h>

#include <vector>

#include "platform/executable_path.h"

namespace quarnel {

std::filesystem::path executable_path() {
  // Paths can be longer than MAX_PATH; grow until the whole name fits.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::filesystem::path(L"quarnel.exe");
    if (n < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), n));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace quarnel
