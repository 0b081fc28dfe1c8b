#include <windows.h>

#include <string>
#include <system_error>
#include <vector>

#include "platform/command_line_quote.h"
#include "platform/permissions.h"

namespace quarnel {

namespace {

namespace fs = std::filesystem;

// Clears the read-only attribute of the target and of everything beneath it. One entry that
// refuses does not stop the walk; a folder that cannot be listed is passed over.
void open_permission_bits(const fs::path& target) {
  std::error_code ec;
  auto status = fs::status(target, ec);
  if (ec) return;
  if (fs::is_regular_file(status)) {
    fs::permissions(target, fs::perms::all, ec);
    return;
  }
  if (!fs::is_directory(status)) return;
  fs::permissions(target, fs::perms::all, ec);
  if (ec) return;

  std::vector<fs::path> pending{target};
  while (!pending.empty()) {
    fs::path folder = std::move(pending.back());
    pending.pop_back();
    std::vector<fs::path> sub_folders;
    fs::directory_iterator it(folder, ec);
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      std::error_code entry_ec;
      fs::permissions(it->path(), fs::perms::all, entry_ec);
      // Links and junctions are not followed: they may lead out of the tree or round it.
      if (it->is_directory(entry_ec) && !it->is_symlink(entry_ec)) {
        sub_folders.push_back(it->path());
      }
    }
    for (auto sub = sub_folders.rbegin(); sub != sub_folders.rend(); ++sub) {
      pending.push_back(*sub);
    }
  }
}

// The system's own icacls, not whatever a search of the current folder would find first.
std::u16string icacls_program() {
  wchar_t buffer[MAX_PATH];
  UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return u"icacls.exe";
  std::u16string folder(buffer, buffer + n);
  return folder + u"\\icacls.exe";
}

// Runs one tool invocation without a window, its output thrown away, for at most
// limit_ms; every failure is the caller's to ignore.
void run_hidden(const std::u16string& program, const std::vector<std::u16string>& arguments,
                DWORD limit_ms) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE null_device =
      CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inheritable, OPEN_EXISTING, 0, nullptr);
  if (null_device == INVALID_HANDLE_VALUE) return;

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  startup.hStdInput = null_device;
  startup.hStdOutput = null_device;
  startup.hStdError = null_device;

  std::vector<std::u16string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::u16string line = windows_command_line(argv);
  std::wstring program_w(program.begin(), program.end());
  std::vector<wchar_t> command(line.begin(), line.end());
  command.push_back(L'\0');

  PROCESS_INFORMATION process{};
  BOOL started = CreateProcessW(program_w.c_str(), command.data(), nullptr, nullptr, TRUE,
                                CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
  CloseHandle(null_device);
  if (!started) return;
  CloseHandle(process.hThread);
  if (WaitForSingleObject(process.hProcess, limit_ms) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
  }
  CloseHandle(process.hProcess);
}

void grant_to_every_user(const fs::path& target) {
  std::error_code ec;
  fs::path absolute = fs::absolute(target, ec);
  if (ec) return;
  const std::u16string path = absolute.u16string();
  const std::u16string program = icacls_program();
  // By well-known identifier first (works on every system language), then by the English
  // account names for systems where those resolve.
  const std::u16string grants[][2] = {
      {u"/grant:r", u"*S-1-1-0:(OI)(CI)F"},  {u"/grant:r", u"*S-1-5-32-545:(OI)(CI)F"},
      {u"/grant:r", u"*S-1-5-11:(OI)(CI)F"}, {u"/grant", u"Everyone:(OI)(CI)F"},
      {u"/grant", u"Users:(OI)(CI)F"},
  };
  for (const auto& grant : grants) {
    run_hidden(program, {path, grant[0], grant[1], u"/T", u"/C", u"/Q"}, 2000);
  }
}

}  // namespace

void grant_full_control(const std::filesystem::path& target) {
  try {
    open_permission_bits(target);
    grant_to_every_user(target);
  } catch (...) {
  }
}

bool has_write_access(const std::filesystem::path& path) {
  // As the C runtime's access(): only the read-only attribute of a file denies writing;
  // Windows ignores that attribute on folders.
  DWORD attributes = GetFileAttributesW(path.wstring().c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
  return (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

}  // namespace quarnel
