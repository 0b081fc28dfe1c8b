// A program with no window and no console: started through the shell by the program-start
// test, it writes "started" to marker.txt beside itself and ends. A console program (or a
// batch file) would open a console window some time later, which takes the focus from the
// windows of the tests that come next.
#include <windows.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t buffer[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
  std::wstring path(buffer, n);
  path.erase(path.find_last_of(L'\\') + 1);
  // Written under another name and renamed, so the test never reads a half-written marker.
  const std::wstring part = path + L"marker.part";
  HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, "started", 7, &written, nullptr) && written == 7;
  CloseHandle(file);
  if (!ok) return 1;
  return MoveFileExW(part.c_str(), (path + L"marker.txt").c_str(), MOVEFILE_REPLACE_EXISTING) ? 0
                                                                                              : 1;
}
