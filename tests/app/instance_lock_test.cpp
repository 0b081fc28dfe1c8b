/*
 * Checks the instance lock across real processes. The test process or a probe holds the lock, and
 * another probe, started by fork and exec, tries to take it and reports the InstanceLock value as
 * its exit status.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/instance_guard.h"

namespace quarnel {
namespace {

// Each test uses its own lock name so parallel runs of the suite never meet.
std::string unique_name(const char* what) {
  return std::string("quarnel-test-") + what + "-" + std::to_string(::getpid());
}

// Takes the lock in a separate process, as a second start of the program would.
int acquire_in_child(const std::string& name) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(INSTANCE_LOCK_PROBE, INSTANCE_LOCK_PROBE, name.c_str(), static_cast<char*>(nullptr));
    // Reached when exec fails. 101 sets that apart from a lock result, and _exit keeps the child
    // from running the test program's exit handlers.
    _exit(101);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status; -1 then matches none of the expected values.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(InstanceLock, SecondHolderInSameSessionIsRefusedUntilRelease) {
  const std::string name = unique_name("refuse");
  ASSERT_EQ(acquire_instance_lock(name), InstanceLock::acquired);
  EXPECT_EQ(acquire_in_child(name), static_cast<int>(InstanceLock::already_running));
  release_instance_lock();
  EXPECT_EQ(acquire_in_child(name), static_cast<int>(InstanceLock::acquired));
  release_instance_lock();  // a second release is harmless
}

TEST(InstanceLock, KilledHolderDoesNotBlockTheNextStart) {
  const std::string name = unique_name("killed");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t holder = ::fork();
  if (holder == 0) {
    ::dup2(ready[1], STDOUT_FILENO);
    ::execl(INSTANCE_LOCK_PROBE, INSTANCE_LOCK_PROBE, name.c_str(), "hold",
            static_cast<char*>(nullptr));
    _exit(101);
  }
  char got = 0;
  // Blocks until the holder has reported, so the next attempt cannot run before the lock is taken.
  ASSERT_EQ(::read(ready[0], &got, 1), 1);
  ASSERT_EQ(got, 'y');
  EXPECT_EQ(acquire_in_child(name), static_cast<int>(InstanceLock::already_running));
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  // The holder has been reaped by now, so its process is gone before the new attempt.
  EXPECT_EQ(acquire_in_child(name), static_cast<int>(InstanceLock::acquired));
}

// The child inherits XDG_SESSION_ID through exec. The same name is free under the second session
// and refused again under the first, while this process holds it throughout.
TEST(InstanceLock, OtherSessionsAreNotRefused) {
  const std::string name = unique_name("session");
  ::setenv("XDG_SESSION_ID", "first-test-session", 1);
  ASSERT_EQ(acquire_instance_lock(name), InstanceLock::acquired);
  ::setenv("XDG_SESSION_ID", "second-test-session", 1);
  EXPECT_EQ(acquire_in_child(name), static_cast<int>(InstanceLock::acquired));
  ::setenv("XDG_SESSION_ID", "first-test-session", 1);
  EXPECT_EQ(acquire_in_child(name), static_cast<int>(InstanceLock::already_running));
  release_instance_lock();
  ::unsetenv("XDG_SESSION_ID");
}

}  // namespace
}  // namespace quarnel
