#include <windows.h>

#include <string>

#include "platform/instance_guard.h"

namespace quarnel {

namespace {

HANDLE mutex = nullptr;

std::wstring widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

}  // namespace

InstanceLock acquire_instance_lock(const std::string& name) {
  if (mutex != nullptr) return InstanceLock::acquired;
  // No "Global\" prefix: the guard is per log-on session, like the operator's desktop.
  HANDLE handle = CreateMutexW(nullptr, TRUE, widen(name).c_str());
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS) {  // 183
    if (handle != nullptr) CloseHandle(handle);
    return InstanceLock::already_running;
  }
  if (handle == nullptr) return InstanceLock::unavailable;
  mutex = handle;
  return InstanceLock::acquired;
}

void release_instance_lock() noexcept {
  if (mutex == nullptr) return;
  ReleaseMutex(mutex);
  // The handle itself is left to the system, which closes it when the process ends.
  mutex = nullptr;
}

}  // namespace quarnel
