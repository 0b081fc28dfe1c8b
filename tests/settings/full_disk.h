#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quarnel::testing_support {

namespace full_disk_detail {

inline bool write_file(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// A mount namespace of this process alone, so the mount is seen by nobody else and goes away
// with the process. Root (as in CI) may make one directly; an ordinary user gets one inside a
// user namespace of its own, in which it is root.
inline std::string enter_private_mount_namespace() {
  if (geteuid() == 0) {
    if (unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
  } else {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return std::string("unshare with a user namespace: ") + std::strerror(errno);
    }
    write_file("/proc/self/setgroups", "deny");
    if (!write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return std::string("user namespace maps: ") + std::strerror(errno);
    }
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("making mounts private: ") + std::strerror(errno);
  }
  return {};
}

}  // namespace full_disk_detail

// Fills the filesystem that holds folder until it refuses another byte.
inline std::string fill_disk(const std::filesystem::path& folder) {
  const int fd =
      ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::string("filler: ") + std::strerror(errno);
  const std::vector<char> block(4096, 'f');
  for (;;) {
    const ssize_t n = ::write(fd, block.data(), block.size());
    if (n > 0) continue;
    const int error = errno;
    ::close(fd);
    if (n < 0 && error == ENOSPC) return {};
    return std::string("filling: ") + std::strerror(error);
  }
}

// Runs check in a child process whose folder is a small tmpfs of its own, mounted in a private
// mount namespace, and returns what check returned (empty for success) or why the child could
// not run it. A mount that fails is a failure of the test, never a reason to skip it.
inline std::string on_small_tmpfs(
    const std::function<std::string(const std::filesystem::path&)>& check) {
  int out[2];
  if (pipe(out) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    ::close(out[0]);
    std::string result = full_disk_detail::enter_private_mount_namespace();
    char folder[] = "/tmp/quarnel-full-disk-XXXXXX";
    if (result.empty() && mkdtemp(folder) == nullptr) result = "mkdtemp failed";
    if (result.empty() && mount("quarnel-test", folder, "tmpfs", 0, "size=64k,mode=0777") != 0) {
      result = std::string("mounting a tmpfs: ") + std::strerror(errno);
    }
    if (result.empty()) {
      try {
        result = check(folder);
      } catch (const std::exception& e) {
        result = std::string("exception: ") + e.what();
      }
      umount2(folder, MNT_DETACH);
      rmdir(folder);
    }
    const ssize_t written = ::write(out[1], result.data(), result.size());
    _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
  }
  ::close(out[1]);
  std::string result;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) result.append(buffer, n);
  ::close(out[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "child did not finish: " + result;
  }
  return result;
}

}  // namespace quarnel::testing_support
