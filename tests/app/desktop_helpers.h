#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quarnel::testing {

// Runs a shell command of the test itself (xdotool, xprop: outside observers) and returns
// what it printed.
inline std::string run_capture(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// Polls until fn returns a value or the time is up.
template <typename Fn>
auto wait_for(Fn fn, std::chrono::milliseconds limit) -> decltype(fn()) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto v = fn();
    if (v || std::chrono::steady_clock::now() > until) return v;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

// Visible top-level windows whose title is exactly `title`, owned by process pid (0: any).
inline std::vector<std::string> windows_titled(const std::string& title, pid_t pid = 0) {
  std::string cmd = "xdotool search --all --onlyvisible";
  if (pid > 0) cmd += " --pid " + std::to_string(pid);
  cmd += " --name '^" + title + "$' 2>/dev/null";
  std::vector<std::string> ids;
  std::string out = run_capture(cmd);
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    if (end > start) ids.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  return ids;
}

inline std::optional<std::string> wait_for_window(const std::string& title, pid_t pid,
                                                  std::chrono::milliseconds limit) {
  return wait_for(
      [&]() -> std::optional<std::string> {
        auto ids = windows_titled(title, pid);
        if (ids.empty()) return std::nullopt;
        return ids.front();
      },
      limit);
}

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// The client area of a window in root coordinates (xwininfo; xdotool's position is off by
// the frame under some window managers).
inline Geometry window_geometry(const std::string& id) {
  Geometry g;
  const std::string out = run_capture("xwininfo -id " + id);
  auto field = [&out](const char* label) {
    const size_t at = out.find(label);
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + std::strlen(label));
  };
  g.x = field("Absolute upper-left X:");
  g.y = field("Absolute upper-left Y:");
  g.width = field("Width:");
  g.height = field("Height:");
  return g;
}

// The top-left corner of the window manager's frame around a window: where the program
// asked the window to be placed.
inline std::optional<std::pair<int, int>> frame_origin(const std::string& id) {
  const Geometry client = window_geometry(id);
  const std::string extents = run_capture("xprop -id " + id + " _NET_FRAME_EXTENTS");
  int left = 0, right = 0, top = 0, bottom = 0;
  const size_t eq = extents.find('=');
  if (eq == std::string::npos ||
      std::sscanf(extents.c_str() + eq + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom) != 4) {
    return std::nullopt;
  }
  return std::make_pair(client.x - left, client.y - top);
}

// A started program of ours; killed at the end of the test if still running.
class Process {
 public:
  Process(const std::filesystem::path& program, const std::vector<std::string>& args = {}) {
    pid_ = ::fork();
    if (pid_ == 0) {
      std::vector<char*> argv;
      std::string prog = program.string();
      argv.push_back(prog.data());
      std::vector<std::string> copy = args;
      for (auto& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(prog.c_str(), argv.data());
      _exit(127);
    }
  }
  ~Process() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  // Exit status, or nullopt if it has not ended within the limit.
  std::optional<int> wait_exit(std::chrono::milliseconds limit) {
    if (exited_) return status_;
    auto r = wait_for(
        [&]() -> std::optional<int> {
          int status = 0;
          if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return status_;
          }
          return std::nullopt;
        },
        limit);
    return r;
  }
  void kill_hard() {
    ::kill(pid_, SIGKILL);
    wait_exit(std::chrono::seconds(5));
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = -1;
};

// A scratch application folder holding a copy of the program, as an installation would.
inline std::filesystem::path make_app_folder(const std::string& tag,
                                             const std::filesystem::path& binary) {
  auto folder = std::filesystem::temp_directory_path() /
                ("quarnel-e2e-" + tag + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(binary, folder / "quarnel");
  std::filesystem::permissions(folder / "quarnel", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add);
  return folder;
}

}  // namespace quarnel::testing
