// Start-up time of the real program, from exec to its main window being mapped, and its peak
// resident memory. Needs a display (./dev bench provides a virtual one).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* kTitle = "작업표준, LOT 스캔 복사";

std::string window_name(Display* d, Window w) {
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(d, w, net_name, 0, 1024, False, utf8, &type, &format, &n, &after, &data) ==
          Success &&
      data != nullptr) {
    name.assign(reinterpret_cast<char*>(data), n);
    XFree(data);
  }
  return name;
}

// Whether a viewable window with our title exists anywhere below the root (the window
// manager reparents clients into frames, so walk two levels).
bool main_window_mapped(Display* d) {
  Window root = DefaultRootWindow(d), parent, *kids = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, root, &root, &parent, &kids, &count)) return false;
  bool found = false;
  for (unsigned i = 0; i < count && !found; ++i) {
    Window* inner = nullptr;
    unsigned int inner_count = 0;
    Window r2, p2;
    std::vector<Window> candidates{kids[i]};
    if (XQueryTree(d, kids[i], &r2, &p2, &inner, &inner_count)) {
      candidates.insert(candidates.end(), inner, inner + inner_count);
      if (inner) XFree(inner);
    }
    for (Window w : candidates) {
      XWindowAttributes a;
      if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable &&
          window_name(d, w) == kTitle) {
        found = true;
        break;
      }
    }
  }
  if (kids) XFree(kids);
  return found;
}

std::filesystem::path app_folder() {
  static std::filesystem::path folder = [] {
    auto f = std::filesystem::temp_directory_path() / ("quarnel-bench-" + std::to_string(getpid()));
    std::filesystem::remove_all(f);
    std::filesystem::create_directories(f);
    std::filesystem::copy_file(QUARNEL_BINARY, f / "quarnel");
    return f;
  }();
  return folder;
}

// Windows come and go while the tree is walked; a vanished one is simply not ours.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

void BM_StartupToMainWindowMapped(benchmark::State& state) {
  XSetErrorHandler(ignore_x_errors);
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    state.SkipWithError("no display");
    return;
  }
  const auto binary = (app_folder() / "quarnel").string();
  long peak_kib = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
      execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    bool seen = false;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
      if (main_window_mapped(d)) {
        seen = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    // Let it settle, then read its peak resident memory.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmHWM:", 0) == 0) peak_kib = std::max(peak_kib, std::stol(line.substr(6)));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (!seen) {
      state.SkipWithError("main window never appeared");
      break;
    }
  }
  state.counters["peak_rss_MB"] = static_cast<double>(peak_kib) / 1024.0;
  XCloseDisplay(d);
}
BENCHMARK(BM_StartupToMainWindowMapped)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false);

}  // namespace

BENCHMARK_MAIN();
