#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::e2e {

// A program started by the test, its standard output and error going to files. Killed, if it
// still runs, when the object goes.
class ChildProcess {
 public:
  explicit ChildProcess(const std::filesystem::path& program,
                        const std::vector<std::string>& args = {},
                        const std::filesystem::path& stdout_file = "/dev/null",
                        const std::filesystem::path& stderr_file = "/dev/null");
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // Its exit status, or nullopt while it runs on past the limit.
  std::optional<int> wait_exit(std::chrono::milliseconds limit);
  void kill_now();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Runs a program to its end and returns its standard output (std::runtime_error when it
// cannot be started or does not end with status 0).
std::string run_program(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace quarnel::e2e
