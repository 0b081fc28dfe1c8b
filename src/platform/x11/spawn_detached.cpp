/*
 * Builds the argument vector and the child's signal and session attributes, spawns the program,
 * then leaves its pid to a detached thread that waits for it. A failed setup or spawn returns its
 * error number before that thread exists. The argument strings and attributes need to last only
 * until the spawn call returns.
 */
#include "platform/x11/spawn_detached.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

extern char** environ;

namespace quarnel {

int spawn_detached(const std::string& program, const std::vector<std::string>& arguments,
                   bool search_path) {
  std::vector<std::string> strings;
  strings.reserve(arguments.size() + 1);
  strings.push_back(program);
  strings.insert(strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  if (const int rc = posix_spawnattr_init(&attributes); rc != 0) return rc;
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  // Exec resets handled signals by itself but keeps ignored ones ignored, so these are put back to
  // default explicitly.
  for (int sig : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int rc =
      search_path ? posix_spawnp(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ)
                  : posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) return rc;
  try {
    // The pid is captured by value because the thread outlives this call.
    std::thread([pid] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // Without the thread the program still runs; only its exit stays uncollected.
  }
  return 0;
}

}  // namespace quarnel
