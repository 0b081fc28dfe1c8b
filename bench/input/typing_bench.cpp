// Typing speed into a Qt line edit of another process, through the X11 backend as a LOT paste
// types: characters the layout has, characters it lacks once their keys are lent, and texts
// that each need keys lent anew. Items are characters, so items_per_second is characters per
// second. Needs a display (./dev bench runs it under scripts/with-desktop.sh).
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/native_input.h"

extern char** environ;

namespace quarnel {
namespace {

constexpr const char* TITLE = "typing-bench-target";

// The target: started once, focused, left to the end of the process.
class Target {
 public:
  Target() {
    char out[] = "/tmp/quarnel-typing-bench-XXXXXX";
    const int fd = mkstemp(out);
    if (fd < 0) throw std::runtime_error("no temporary file");
    close(fd);
    out_ = out;
    const char* argv[] = {QT_CLIENT_PATH, TITLE, out, nullptr};
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      throw std::runtime_error("cannot start the Qt target");
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) throw std::runtime_error("no display");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!focused(display)) {
      if (std::chrono::steady_clock::now() > until) throw std::runtime_error("target not focused");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XCloseDisplay(display);
  }
  ~Target() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    std::remove(out_.c_str());
  }

 private:
  static bool focused(Display* display) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    for (Window w = focus; w != 0 && w != PointerRoot;) {
      char* name = nullptr;
      if (XFetchName(display, w, &name) && name) {
        const bool ours = std::string(name) == TITLE;
        XFree(name);
        if (ours) return true;
      }
      Window root = 0, parent = 0, *children = nullptr;
      unsigned int count = 0;
      if (!XQueryTree(display, w, &root, &parent, &children, &count)) return false;
      if (children) XFree(children);
      if (w == root) return false;
      w = parent;
    }
    return false;
  }

  pid_t pid_ = -1;
  std::string out_;
};

NativeInput& input() {
  static Target target;
  static const std::unique_ptr<NativeInput> instance = make_native_input();
  return *instance;
}

void type_each_time(benchmark::State& state, const std::u32string& text) {
  NativeInput& in = input();
  in.type_text(text);  // keys lent before the clock runs
  for (auto _ : state) in.type_text(text);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_TypeLatinLot(benchmark::State& state) { type_each_time(state, U"A24001-LOT"); }
BENCHMARK(BM_TypeLatinLot)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TypeHangulLot(benchmark::State& state) { type_each_time(state, U"한글로트-01가나"); }
BENCHMARK(BM_TypeHangulLot)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each text four syllables never typed before: keys lent at every text, and once the spare
// keys are all taken, lent anew as soon as the last text's keys are known to be read.
void BM_TypeAtEveryChangeOfLoans(benchmark::State& state) {
  NativeInput& in = input();
  char32_t next = U'갈';
  for (auto _ : state) {
    std::u32string text = U"L-";
    for (int i = 0; i < 4; ++i) text.push_back(next++);
    in.type_text(text);
  }
  state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(BM_TypeAtEveryChangeOfLoans)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30)
    ->UseRealTime();

}  // namespace
}  // namespace quarnel

BENCHMARK_MAIN();
