#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include "platform/start_program.h"

namespace quarnel {

bool start_program_detached(const std::filesystem::path& program) noexcept {
  try {
    // The shell's execute may use COM; a thread that has not set it up gets it here.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const std::wstring file = program.wstring();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // The caller ends right after this: the start must be complete before it returns.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    const BOOL started = ShellExecuteExW(&info);
    if (SUCCEEDED(com)) CoUninitialize();
    return started != FALSE;
  } catch (...) {
    return false;
  }
}

}  // namespace quarnel
