#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/instance_guard.h"

namespace quarnel {

namespace {

int lock_fd = -1;

// The operator's log-on session: the login session where logind names one, else the X
// display the program shows on (one graphical session per display).
std::string session_key() {
  if (const char* id = std::getenv("XDG_SESSION_ID"); id != nullptr && *id != '\0') {
    return std::string("session-") + id;
  }
  std::string display = "none";
  if (const char* d = std::getenv("DISPLAY"); d != nullptr && *d != '\0') display = d;
  std::string key = "display-";
  for (char c : display) key += (c == '/' ? '_' : c);
  return key;
}

// A folder only this user can write, so nobody else can plant or hold our lock file.
std::string private_folder() {
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run != nullptr && *run == '/') {
    struct stat st {};
    if (::stat(run, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) {
      return run;
    }
  }
  std::string folder = "/tmp/quarnel-" + std::to_string(::getuid());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & 0077) != 0) {
    return {};
  }
  return folder;
}

}  // namespace

InstanceLock acquire_instance_lock(const std::string& name) {
  if (lock_fd >= 0) return InstanceLock::acquired;
  const std::string folder = private_folder();
  if (folder.empty()) return InstanceLock::unavailable;
  const std::string path = folder + "/" + name + "-" + session_key() + ".lock";
  // Close-on-exec: a program we start (the file manager) must not inherit and keep the lock.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return InstanceLock::unavailable;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK ? InstanceLock::already_running : InstanceLock::unavailable;
  }
  lock_fd = fd;
  return InstanceLock::acquired;
}

void release_instance_lock() noexcept {
  if (lock_fd < 0) return;
  ::flock(lock_fd, LOCK_UN);
  ::close(lock_fd);
  lock_fd = -1;
}

}  // namespace quarnel
