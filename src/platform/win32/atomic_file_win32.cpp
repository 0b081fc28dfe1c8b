/*
 * Replaces a file as a whole: the bytes go to a new temporary file beside the target, which is
 * flushed, closed and then moved over it. Calls run from write(), as often as needed, to commit(),
 * which does the work of finish() itself if nobody has. Until the move the target keeps its old
 * content, and a writer destroyed without a commit deletes its temporary file. Failures are thrown
 * as std::system_error with the Win32 code.
 */
#include <windows.h>

#include <random>
#include <string>
#include <system_error>

#include "platform/atomic_file.h"

namespace quarnel {

namespace fs = std::filesystem;

// The handle is open from construction until finish(), then INVALID_HANDLE_VALUE. finished bars
// further writes; committed means the temporary name no longer belongs to this writer.
struct AtomicFileWriter::State {
  fs::path target;
  fs::path temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  bool finished = false;
  bool committed = false;
};

namespace {

// The system's own wording of a Win32 error code, in UTF-8.
class Win32Category : public std::error_category {
 public:
  const char* name() const noexcept override { return "win32"; }
  std::string message(int code) const override {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
    // pointer, hence the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 alone,
    // since no arguments are given for them.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string result;
    if (length > 0 && text != nullptr) {
      const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                           nullptr, nullptr);
      result.resize(static_cast<std::size_t>(size > 0 ? size : 0));
      if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), result.data(), size,
                            nullptr, nullptr);
      }
    }
    if (text != nullptr) LocalFree(text);
    // System messages end in a full stop and a line break. "Access is denied.\r\n" becomes "Access
    // is denied", which fits inside a longer sentence.
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                               result.back() == ' ' || result.back() == '.')) {
      result.pop_back();
    }
    return result.empty() ? "error " + std::to_string(code) : result;
  }
  // The portable meaning of the codes a file replacement meets, so that the reason can be told
  // to the operator in Korean; the others keep their Win32 meaning.
  std::error_condition default_error_condition(int code) const noexcept override {
    switch (static_cast<DWORD>(code)) {
      case ERROR_ACCESS_DENIED:
        return std::errc::permission_denied;
      case ERROR_WRITE_PROTECT:
        return std::errc::read_only_file_system;
      case ERROR_DISK_FULL:
      case ERROR_HANDLE_DISK_FULL:
        return std::errc::no_space_on_device;
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
        return std::errc::no_such_file_or_directory;
      case ERROR_SHARING_VIOLATION:
      case ERROR_LOCK_VIOLATION:
        return std::errc::device_or_resource_busy;
      default:
        return std::error_condition(code, *this);
    }
  }
};

// Categories are compared by address and an error code keeps only a pointer to its category, so
// there is one object that lives until the process ends.
const std::error_category& win32_category() {
  static const Win32Category category;
  return category;
}

std::string utf8(const fs::path& p) {
  const auto u = p.u8string();
  return std::string(u.begin(), u.end());
}

// Takes the error as a value, read before the message is built, because the calls made for the
// message could change GetLastError.
[[noreturn]] void fail(DWORD error, const char* what, const fs::path& target) {
  throw std::system_error(static_cast<int>(error), win32_category(),
                          std::string(what) + " '" + utf8(target) + "'");
}

std::wstring random_suffix() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  static constexpr wchar_t digits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
  std::wstring suffix(8, L'0');
  // The array size counts the terminating null too: 37 elements less 1 leaves the 36 usable
  // characters.
  for (auto& c : suffix) c = digits[generator() % (sizeof digits / sizeof digits[0] - 1)];
  return suffix;
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(fs::path target) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.target = std::move(target);
  const DWORD attributes = GetFileAttributesW(s.target.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so it must be ruled out before the bits are tested.
  // A target that does not exist yet passes; a read-only file is refused before a temporary file
  // is made.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
      (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    fail(ERROR_ACCESS_DENIED, "cannot replace", s.target);
  }
  for (int attempt = 0; s.file == INVALID_HANDLE_VALUE; ++attempt) {
    s.temp = s.target;
    s.temp += L"." + random_suffix() + L".tmp";
    // CREATE_NEW fails on an existing name instead of opening that file, and share mode 0 keeps
    // others out while it is written. Being in the target's folder lets the final move be a
    // rename.
    s.file = CreateFileW(s.temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (s.file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      // Only a name clash is worth another suffix. Attempts count from 0, so the 17th clash in a
      // row is reported.
      if (error != ERROR_FILE_EXISTS || attempt >= 16) fail(error, "cannot write", s.target);
    }
  }
}

AtomicFileWriter::~AtomicFileWriter() {
  if (!state_) return;
  // Closed before the delete: the file was opened without sharing, so it could not be deleted
  // while the handle is open.
  if (state_->file != INVALID_HANDLE_VALUE) CloseHandle(state_->file);
  if (!state_->committed) DeleteFileW(state_->temp.c_str());
}

void AtomicFileWriter::write(std::string_view bytes) {
  State& s = *state_;
  if (s.finished) fail(ERROR_INVALID_HANDLE, "cannot write", s.target);
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit length, so large input goes out in pieces of at most 1 GiB.
    const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(s.file, bytes.data(), chunk, &written, nullptr)) {
      fail(GetLastError(), "cannot write", s.target);
    }
    // A successful call that wrote nothing would repeat this loop for ever, so it counts as a full
    // disk.
    if (written == 0) fail(ERROR_DISK_FULL, "cannot write", s.target);
    bytes.remove_prefix(written);
  }
}

void AtomicFileWriter::finish() {
  State& s = *state_;
  if (s.finished) return;
  if (!FlushFileBuffers(s.file)) fail(GetLastError(), "cannot write", s.target);
  const HANDLE file = s.file;
  // Cleared before the result of closing is known, so that the destructor does not close the same
  // handle again after a failure.
  s.file = INVALID_HANDLE_VALUE;
  if (!CloseHandle(file)) fail(GetLastError(), "cannot write", s.target);
  s.finished = true;
}

void AtomicFileWriter::commit() {
  State& s = *state_;
  finish();
  // The file must be closed by now, as its own handle would block the move. WRITE_THROUGH makes
  // the call return only once the move has reached the disk.
  if (!MoveFileExW(s.temp.c_str(), s.target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    fail(GetLastError(), "cannot replace", s.target);
  }
  s.committed = true;
}

const fs::path& AtomicFileWriter::target() const { return state_->target; }
const fs::path& AtomicFileWriter::temp_path() const { return state_->temp; }

// If writing or committing throws, the writer's destructor removes the temporary file on the way
// out.
void replace_file_atomically(const fs::path& target, std::string_view bytes) {
  AtomicFileWriter writer(target);
  writer.write(bytes);
  writer.commit();
}

}  // namespace quarnel
