// Wall time of a work-standard copy of the real program against the target simulator, from
// the operator's click on "복  사" to the running popup gone, set against the ideal: the
// worker's opening 0.5 s plus one `delay` per waited step of the copy's sequence. Needs a
// display (./dev bench runs it on a virtual one).
//
// Derived at the end from the runs of this binary: the fixed cost of a macro (from a copy of
// no rows), the cost of one input action beyond its wait (from a copy without the random
// change, where every waited step is an input action), how much of that the wait itself
// overshoots, what is left for the input layer, and what the random change's clipboard read
// and write add to a row.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e_session.h"

namespace quarnel::e2e {
namespace {

using namespace std::chrono_literals;

constexpr double DELAY = 0.01;
constexpr double OPENING_WAIT = 0.5;

struct CopyRun {
  const char* name;
  const char* value_choice;
  bool use_random;
  int rows;
};

const CopyRun RUNS[] = {
    {"35_rows/value2/random", "이전 측정값2", true, 35},
    {"35_rows/value2/as_copied", "이전 측정값2", false, 35},
    {"35_rows/value1/random", "이전 측정값1", true, 35},
    {"35_rows/value1/as_copied", "이전 측정값1", false, 35},
    {"0_rows/value2/random", "이전 측정값2", true, 0},
};

// The waited steps of the copy: the click on the start point, then per row f2, the copy
// chord, the moves right (two from column 2, three from column 1), space, the paste chord,
// the click on the input button, down and the moves left; with the random change one more,
// the clipboard write after the read.
int waited_steps(const CopyRun& run) {
  const bool column1 = std::string(run.value_choice) == "이전 측정값1";
  const int per_row = 10 + (column1 ? 2 : 0) + (run.use_random ? 1 : 0);
  return 1 + run.rows * per_row;
}

double ideal_seconds(const CopyRun& run) { return OPENING_WAIT + waited_steps(run) * DELAY; }

struct Measured {
  double mean_seconds = 0;
  int steps = 0;
  double ideal = 0;
};
std::map<std::string, Measured>& results() {
  static std::map<std::string, Measured> all;
  return all;
}

void BM_WorkStandardCopy(benchmark::State& state, const CopyRun& run) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs a display");
    return;
  }
  SessionSetup setup;
  setup.tag = "bench-" + std::string(run.name);
  std::replace(setup.tag.begin(), setup.tag.end(), '/', '-');
  setup.quarnel_binary = QUARNEL_BINARY;
  setup.target_sim_binary = TARGET_SIM_BINARY;
  setup.value_choice = run.value_choice;
  setup.use_random = run.use_random;
  setup.delay = DELAY;
  setup.repeat_count = run.rows;
  std::unique_ptr<Session> session;
  try {
    session = std::make_unique<Session>(setup);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }

  double total = 0;
  std::size_t seen = 0;
  for (auto _ : state) {
    const auto pressed = session->press(PanelButton::copy);
    const auto popup = session->wait_for_popup(10s);
    if (!popup) {
      state.SkipWithError("the running popup did not appear");
      break;
    }
    const auto gone = session->desktop().wait_until_gone(*popup, 60s);
    if (!gone) {
      state.SkipWithError("the running popup did not go");
      break;
    }
    const double seconds = std::chrono::duration<double>(*gone - pressed).count();
    state.SetIterationTime(seconds);
    total += seconds;

    // A fast run that entered the wrong thing would be no result: every row once, in order.
    const auto record = session->settled_record(200ms, 10s);
    bool sound = record.size() == seen + static_cast<std::size_t>(run.rows);
    for (std::size_t i = seen; sound && i < record.size(); ++i) {
      sound = !record[i].is_error() && record[i].row == static_cast<int>(i - seen) + 1;
    }
    seen = record.size();
    if (!sound) {
      state.SkipWithError(
          ("the simulator's record is not one clean run:\n" + describe(record)).c_str());
      break;
    }
  }
  if (state.iterations() == 0 || state.error_occurred()) return;

  const double mean = total / static_cast<double>(state.iterations());
  const double ideal = ideal_seconds(run);
  const int steps = waited_steps(run);
  results()[run.name] = {mean, steps, ideal};
  state.counters["ideal_s"] = ideal;
  state.counters["wall_s"] = mean;
  state.counters["steps"] = steps;
  state.counters["over_ideal_%"] = (mean - ideal) / ideal * 100.0;
  state.counters["over_per_step_ms"] = (mean - ideal) / steps * 1000.0;
}

// How far a wait of `delay` overshoots on this machine: the same sleep the workers use.
void BM_SleepOvershoot(benchmark::State& state) {
  double over = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(DELAY));
    const double slept =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(slept);
    over += slept - DELAY;
  }
  const double mean_over = over / static_cast<double>(state.iterations());
  results()["sleep"] = {mean_over, 1, DELAY};
  state.counters["overshoot_ms"] = mean_over * 1000.0;
}

void print_summary() {
  auto& r = results();
  const auto find = [&](const char* name) -> const Measured* {
    auto it = r.find(name);
    return it == r.end() ? nullptr : &it->second;
  };
  std::printf("\nWork-standard copy, delay %.2f s: wall time from the click to the popup gone\n",
              DELAY);
  for (const CopyRun& run : RUNS) {
    if (const Measured* m = find(run.name)) {
      std::printf("  %-26s %4d steps  ideal %.3f s  measured %.3f s  %+.2f %%\n", run.name,
                  m->steps, m->ideal, m->mean_seconds,
                  (m->mean_seconds - m->ideal) / m->ideal * 100.0);
    }
  }
  const Measured* fixed = find("0_rows/value2/random");
  const Measured* copied = find("35_rows/value2/as_copied");
  const Measured* random = find("35_rows/value2/random");
  const Measured* sleep = find("sleep");
  if (fixed == nullptr || copied == nullptr) return;
  // Without the random change every waited step is an input action.
  const double fixed_over = fixed->mean_seconds - fixed->ideal;
  const double per_step =
      ((copied->mean_seconds - copied->ideal) - fixed_over) / (copied->steps - fixed->steps);
  std::printf("  fixed cost of a macro (start, popup, end, opening click): %.1f ms\n",
              fixed_over * 1000.0);
  std::printf("  cost of one input action beyond its wait:                 %.3f ms\n",
              per_step * 1000.0);
  if (sleep != nullptr) {
    std::printf("    of which the wait's own overshoot:                      %.3f ms\n",
                sleep->mean_seconds * 1000.0);
    std::printf("    left for the input layer:                               %.3f ms\n",
                (per_step - sleep->mean_seconds) * 1000.0);
  }
  if (random != nullptr) {
    // The random change adds per row a clipboard read and a write with its wait.
    const double rows = (random->steps - copied->steps);
    const double per_row =
        ((random->mean_seconds - random->ideal) - (copied->mean_seconds - copied->ideal)) / rows;
    std::printf("  random change's clipboard read and write, beyond its wait: %.3f ms a row\n",
                per_row * 1000.0);
  }
}

}  // namespace
}  // namespace quarnel::e2e

int main(int argc, char** argv) {
  using namespace quarnel::e2e;
  benchmark::RegisterBenchmark("SleepOvershoot/10ms", BM_SleepOvershoot)
      ->UseManualTime()
      ->Iterations(300)
      ->Unit(benchmark::kMillisecond);
  for (const CopyRun& run : RUNS) {
    benchmark::RegisterBenchmark((std::string("WorkStandardCopy/") + run.name).c_str(),
                                 BM_WorkStandardCopy, run)
        ->UseManualTime()
        ->Iterations(run.rows == 0 ? 8 : 4)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  print_summary();
  benchmark::Shutdown();
  return 0;
}
