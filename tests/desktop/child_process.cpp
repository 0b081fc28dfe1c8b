/*
 * Runs programs for the tests and collects how they ended. The constructor spawns the child and
 * keeps its pid; wait_exit polls until it can reap it. The decoded status then stays in status_,
 * which later waits and kill_now consult first, so a reaped pid is neither waited for nor
 * signalled again. run_program builds on this with a temporary file for the output.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace quarnel::e2e {

namespace {

// Death by a signal gives 128 plus its number, as shells report it: SIGKILL (9) becomes 137.
int status_of(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& args,
                           const std::filesystem::path& stdout_file,
                           const std::filesystem::path& stderr_file) {
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not change or go before the spawn.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdout_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int error = posix_spawn(&pid_, words[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so strerror gets that and not errno.
  if (error != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + words[0] + ": " + std::strerror(error));
  }
}

ChildProcess::~ChildProcess() { kill_now(); }

// The zero limit makes this one non-blocking look, which also reaps a child that has ended.
bool ChildProcess::running() { return pid_ > 0 && !wait_exit(std::chrono::milliseconds(0)); }

std::optional<int> ChildProcess::wait_exit(std::chrono::milliseconds limit) {
  if (status_ || pid_ <= 0) return status_;
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int raw = 0;
    if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
      status_ = status_of(raw);
      return status_;
    }
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void ChildProcess::kill_now() {
  if (pid_ <= 0 || status_) return;
  ::kill(pid_, SIGKILL);
  int raw = 0;
  // The blocking wait reaps the killed child, so no zombie is left.
  if (::waitpid(pid_, &raw, 0) == pid_) status_ = status_of(raw);
}

std::string run_program(const std::filesystem::path& program,
                        const std::vector<std::string>& args) {
  char out_template[] = "/tmp/quarnel-e2e-out.XXXXXX";
  const int fd = ::mkstemp(out_template);
  if (fd < 0) throw std::runtime_error("cannot make a temporary file");
  ::close(fd);
  const std::filesystem::path out = out_template;
  std::string text;
  {
    ChildProcess child(program, args, out, "/dev/null");
    const auto status = child.wait_exit(std::chrono::seconds(30));
    std::ifstream in(out, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    std::filesystem::remove(out);
    // A timeout gives nullopt, which also differs from 0; the child's destructor then kills the
    // program as the exception leaves the block.
    if (status != std::optional<int>(0)) {
      throw std::runtime_error(program.string() + " did not end normally");
    }
  }
  return text;
}

}  // namespace quarnel::e2e
