// CPU time of the real program while it sits idle for a minute with its main window open,
// sleep prevention on (wake_delay long enough that no key is pressed) and, for comparison,
// off. The time is what the scheduler has run its threads (schedstat, in nanoseconds).
// Needs a display (./dev bench provides a virtual one). QUARNEL_IDLE_BENCH_SECONDS shortens
// the minute for a trial run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "app_folder.h"
#include "child_process.h"
#include "x_desktop.h"

namespace {

using namespace std::chrono_literals;

const std::string kTitle = "작업표준, LOT 스캔 복사";

// Run time of every thread of the process so far.
std::uint64_t cpu_ns(pid_t pid) {
  std::uint64_t total = 0;
  const auto tasks = std::filesystem::path("/proc") / std::to_string(pid) / "task";
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
    std::ifstream in(task.path() / "schedstat");
    std::uint64_t ns = 0;
    if (in >> ns) total += ns;
  }
  return total;
}

double idle_seconds() {
  if (const char* text = std::getenv("QUARNEL_IDLE_BENCH_SECONDS")) {
    const double s = std::atof(text);
    if (s > 0) return s;
  }
  return 60.0;
}

void idle_program(benchmark::State& state, bool prevent_sleep) {
  const auto folder =
      quarnel::e2e::make_app_folder(prevent_sleep ? "idle-on" : "idle-off", QUARNEL_BINARY);
  std::ofstream(folder / "etc_settings.json", std::ios::binary)
      << "{\r\n\"prevent_sleep\": " << (prevent_sleep ? "true" : "false")
      << ",\r\n\"wake_key\": \"shift\",\r\n\"wake_delay\": 590\r\n}";
  const double seconds = idle_seconds();
  for (auto _ : state) {
    std::optional<quarnel::e2e::XDesktop> screen;
    try {
      screen.emplace();
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      break;
    }
    quarnel::e2e::ChildProcess tool(folder / "quarnel");
    if (!screen->wait_for_window(kTitle, tool.pid(), 20s)) {
      state.SkipWithError("the main window did not appear");
      break;
    }
    // Start-up work (the value folder's permission grant, the first paint) is over by then.
    std::this_thread::sleep_for(3s);
    const std::uint64_t before = cpu_ns(tool.pid());
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const std::uint64_t after = cpu_ns(tool.pid());
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(wall);
    state.counters["cpu_ms"] = static_cast<double>(after - before) / 1e6;
    state.counters["percent_of_one_core"] = static_cast<double>(after - before) / 1e9 / wall * 100;
  }
  std::filesystem::remove_all(folder);
}

void BM_IdleProgramSleepPreventionOn(benchmark::State& state) { idle_program(state, true); }
void BM_IdleProgramSleepPreventionOff(benchmark::State& state) { idle_program(state, false); }

BENCHMARK(BM_IdleProgramSleepPreventionOn)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleProgramSleepPreventionOff)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
