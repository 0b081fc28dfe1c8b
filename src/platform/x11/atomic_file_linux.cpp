#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

#include "platform/atomic_file.h"

namespace quarnel {

namespace fs = std::filesystem;

struct AtomicFileWriter::State {
  fs::path target;
  fs::path temp;
  int fd = -1;
  bool finished = false;
  bool committed = false;
};

namespace {

[[noreturn]] void fail(int error, const char* what, const fs::path& target) {
  throw std::system_error(error, std::generic_category(),
                          std::string(what) + " '" + target.string() + "'");
}

std::string random_suffix() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string suffix(8, '0');
  for (auto& c : suffix) c = digits[generator() % (sizeof digits - 1)];
  return suffix;
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(fs::path target) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.target = std::move(target);
  struct stat old {};
  const bool exists = ::stat(s.target.c_str(), &old) == 0;
  // Renaming over a file needs no write permission on it, but a file the operator made
  // read-only is meant to stay as it is, whoever runs the program.
  if (exists && S_ISREG(old.st_mode) && (old.st_mode & S_IWUSR) == 0) {
    fail(EACCES, "cannot replace", s.target);
  }
  for (int attempt = 0; s.fd < 0; ++attempt) {
    s.temp = s.target;
    s.temp += "." + random_suffix() + ".tmp";
    s.fd = ::open(s.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (s.fd < 0 && (errno != EEXIST || attempt >= 16)) fail(errno, "cannot write", s.target);
  }
  // The new file keeps the permissions the operator gave the old one.
  if (exists && S_ISREG(old.st_mode)) (void)::fchmod(s.fd, old.st_mode & 07777);
}

AtomicFileWriter::~AtomicFileWriter() {
  if (!state_) return;
  if (state_->fd >= 0) ::close(state_->fd);
  if (!state_->committed) ::unlink(state_->temp.c_str());
}

void AtomicFileWriter::write(std::string_view bytes) {
  State& s = *state_;
  if (s.finished) fail(EBADF, "cannot write", s.target);
  while (!bytes.empty()) {
    const ssize_t n = ::write(s.fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno, "cannot write", s.target);
    }
    // A write that takes nothing and reports no error has nowhere to put the bytes.
    if (n == 0) fail(ENOSPC, "cannot write", s.target);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void AtomicFileWriter::finish() {
  State& s = *state_;
  if (s.finished) return;
  // Delayed allocation reports a full disk only here, at the latest at close.
  if (::fsync(s.fd) != 0) fail(errno, "cannot write", s.target);
  const int fd = s.fd;
  s.fd = -1;
  if (::close(fd) != 0) fail(errno, "cannot write", s.target);
  s.finished = true;
}

void AtomicFileWriter::commit() {
  State& s = *state_;
  finish();
  if (::rename(s.temp.c_str(), s.target.c_str()) != 0) fail(errno, "cannot replace", s.target);
  s.committed = true;
  // The rename itself reaches the disk with the folder. The new content is in place whatever
  // this says, so there is nothing to undo and nothing to report.
  fs::path folder = s.target.parent_path();
  if (folder.empty()) folder = ".";
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
}

const fs::path& AtomicFileWriter::target() const { return state_->target; }
const fs::path& AtomicFileWriter::temp_path() const { return state_->temp; }

void replace_file_atomically(const fs::path& target, std::string_view bytes) {
  AtomicFileWriter writer(target);
  writer.write(bytes);
  writer.commit();
}

}  // namespace quarnel
