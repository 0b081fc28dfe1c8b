#include <windows.h>

#include "platform/native_window.h"

namespace quarnel {

namespace {
using DwmSetWindowAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
constexpr DWORD kCaptionColorAttribute = 35;  // DWMWA_CAPTION_COLOR, Windows 11 and later
}  // namespace

void paint_caption_white(std::uintptr_t native_handle) noexcept {
  HWND hwnd = reinterpret_cast<HWND>(native_handle);
  if (hwnd == nullptr) return;
  // Looked up at run time: older Windows lacks the attribute, and a missing dwmapi must not
  // keep the program from starting.
  HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
  if (dwm == nullptr) return;
  auto fn = reinterpret_cast<DwmSetWindowAttributeFn>(
      reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")));
  if (fn != nullptr) {
    const DWORD white = 0x00FFFFFF;  // 0x00BBGGRR
    (void)fn(hwnd, kCaptionColorAttribute, &white, sizeof(white));
  }
  // dwmapi stays loaded: it is part of every desktop session and cheap to keep.
}

}  // namespace quarnel
