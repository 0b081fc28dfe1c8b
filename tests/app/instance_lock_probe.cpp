// Takes the named instance lock in a fresh process. Exit code: the InstanceLock value.
// With "hold" as second argument it prints "y" once it holds the lock and waits to be killed.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/instance_guard.h"

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  const auto result = quarnel::acquire_instance_lock(argv[1]);
  if (argc > 2 && std::strcmp(argv[2], "hold") == 0) {
    std::puts(result == quarnel::InstanceLock::acquired ? "y" : "n");
    std::fflush(stdout);
    for (;;) ::pause();
  }
  return static_cast<int>(result);
}
