#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace quarnel::testing_support {

// Runs check in a child process as an unprivileged user and returns its result (or -1 when
// the child could not run or was killed). Tests run as root, for whom the system grants every
// file access; permission behaviour can only be seen from an ordinary account.
inline int run_unprivileged(const std::function<int()>& check) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
    _exit(check());
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace quarnel::testing_support
