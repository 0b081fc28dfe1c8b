// Wall time of a LOT scan paste of the real program against the target simulator, from the
// operator's click on "붙여넣기" to the running popup gone. The simulator's LOT input is busy
// for 100 ms with every LOT number and takes each at its last key; `delay` is 0.01 s. Needs a
// display (./dev bench runs it on a virtual one).
//
// Derived at the end: the fixed cost of a paste (from a paste of one empty product row: the
// opening wait, two clicks, start and end), and the cost of one LOT number beyond the
// simulator's busy time and the macro's own wait after it (the opening `delay` of the wait for
// the ready LOT input): what typing it, looking at the screen until the input is ready again
// and the two looks for a first-in prompt and an alert take. The simulator stamps its record,
// which splits each LOT into the time it was busy (taken to ready again) and the macro's
// reaction (ready again to the next LOT taken: seeing the ready input, the looks for a prompt
// and an alert, typing the next LOT). The opening `delay` falls within the busy time: the
// target is still busy when it ends, so it costs the paste nothing, and the figure that takes
// it off as well is that much kinder than the one beside it that takes off only the busy time
// the simulator measured (its timer runs a little late, which is not the macro's either).
//
// The 40-LOT paste also runs side by side with the search as it was (every probe searching
// afresh, the waiting loop never resting: QUARNEL_SEARCH_EVERY_PROBE), quiet and with every
// core busy with other work, on all cores and on two (the simulator and the tool kept to
// cores 0 and 1; the X server is not). For each: the tool's processor time (user and system,
// from /proc) per LOT, and the reaction by the simulator's clock.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "e2e_session.h"
#include "platform/desktop_input.h"

namespace quarnel::e2e {
namespace {

using namespace std::chrono_literals;

constexpr double DELAY = 0.01;
constexpr int BUSY_MS = 100;
// The running-macro name, which is also the title of the summary box at the paste's end.
const std::string LOT_PASTE_TITLE = "LOT 스캔 붙여넣기";

// How a paste is run: the tool's search, other work on every core, two cores only.
struct Variant {
  std::string name;
  bool search_every_probe = false;
  bool loaded = false;
  bool two_cores = false;
};

struct Measured {
  double mean_seconds = 0;
  double cpu_seconds = 0;  // the tool's, per paste
  int lots = 0;
  std::vector<double> busy_ms;      // per LOT: taken to ready again, by the simulator's clock
  std::vector<double> reaction_ms;  // per LOT but the last: ready again to the next LOT taken
  int set_aside = 0;                // pastes that were not clean, tried again
};
std::map<std::pair<std::string, int>, Measured>& results() {
  static std::map<std::pair<std::string, int>, Measured> all;
  return all;
}

// User and system time of a process so far, in seconds.
double cpu_seconds_of(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The command name, in parentheses, may hold spaces: the fields are counted after it.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Every core the process may use kept busy with plain arithmetic while it lives.
class Load {
 public:
  explicit Load(bool on) {
    if (!on) return;
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    int count = 1;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) count = std::max(1, CPU_COUNT(&cpus));
    for (int i = 0; i < count; ++i) {
      workers_.emplace_back([this] {
        volatile double x = 1;
        while (!stop_.load(std::memory_order_relaxed)) {
          for (int k = 0; k < 10000; ++k) x = x * 1.0000001 + 1e-9;
        }
      });
    }
  }
  ~Load() {
    stop_ = true;
    for (std::thread& t : workers_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> workers_;
};

// The process kept to two cores while it lives (the programs it starts as well).
class TwoCores {
 public:
  explicit TwoCores(bool on) {
    if (!on || sched_getaffinity(0, sizeof before_, &before_) != 0) return;
    cpu_set_t two;
    CPU_ZERO(&two);
    CPU_SET(0, &two);
    CPU_SET(1, &two);
    active_ = sched_setaffinity(0, sizeof two, &two) == 0;
  }
  ~TwoCores() {
    if (active_) sched_setaffinity(0, sizeof before_, &before_);
  }

 private:
  cpu_set_t before_{};
  bool active_ = false;
};

std::vector<std::string> lot_numbers(int count) {
  std::vector<std::string> lots;
  for (int i = 1; i <= count; ++i) lots.push_back("K" + std::to_string(24000 + i));
  return lots;
}

std::string json_list(const std::vector<std::string>& lots) {
  std::string text = "[";
  for (std::size_t i = 0; i < lots.size(); ++i) text += (i ? ", \"" : "\"") + lots[i] + "\"";
  return text + "]";
}

// The paste ends with its summary box, which holds the main window until it is answered.
// Empty when it was answered; else what went wrong.
std::string answer_summary(Session& session) {
  const auto box = session.wait_for_box(LOT_PASTE_TITLE, 10s);
  if (!box) return "no summary box at the end of the paste";
  if (!session.desktop().activate(*box, 5s)) return "the summary box could not be activated";
  session.desktop().press_keys("Return");
  if (!session.desktop().wait_until_gone(*box, 5s)) return "Enter did not close the summary";
  return {};
}

void BM_LotPaste(benchmark::State& state, int count, const Variant& variant) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs a display");
    return;
  }
  const TwoCores cores(variant.two_cores);
  const auto lots = lot_numbers(count);
  SessionSetup setup;
  setup.tag = "bench-lot-paste-" + std::to_string(count);
  setup.quarnel_binary = QUARNEL_BINARY;
  setup.target_sim_binary = TARGET_SIM_BINARY;
  // The simulator lists the LOT numbers, so it takes each at its last key.
  setup.lot_scenario = R"({"products": [{"name": "제품", "lots": )" +
                       json_list(lot_numbers(std::max(count, 1))) + "}]}";
  setup.lot_busy_ms = BUSY_MS;
  setup.simulator_args = {"--timestamps"};
  setup.lot_delay = DELAY;
  setup.lot_numbers = "[" + json_list(lots) + "]";
  std::unique_ptr<Session> session;
  // The tool takes the environment of the benchmark when it starts.
  if (variant.search_every_probe) setenv(SEARCH_EVERY_PROBE_VARIABLE, "1", 1);
  try {
    session = std::make_unique<Session>(setup);
  } catch (const std::exception& e) {
    unsetenv(SEARCH_EVERY_PROBE_VARIABLE);
    state.SkipWithError(e.what());
    return;
  }
  unsetenv(SEARCH_EVERY_PROBE_VARIABLE);
  const Load load(variant.loaded);

  // One paste from the click to the popup gone, in seconds; an error text when it went wrong.
  const auto paste = [&session]() -> std::variant<double, std::string> {
    const auto pressed = session->press(LotButton::paste);
    const auto popup = session->wait_for_popup(10s);
    if (!popup) return "the running popup did not appear";
    const auto gone = session->desktop().wait_until_gone(*popup, 600s);
    if (!gone) return "the running popup did not go";
    return std::chrono::duration<double>(*gone - pressed).count();
  };
  const auto dismiss_summary = [&session] { return answer_summary(*session); };
  // A fresh simulator gets round to its very first keys several milliseconds later than to
  // any after them, and a fresh tool's first look at the screen sets up what later looks
  // reuse. Both are costs of a start, not of a LOT: one paste goes first, unmeasured and
  // whatever its record.
  if (const auto warm_up = paste(); std::holds_alternative<std::string>(warm_up)) {
    state.SkipWithError(("warm-up paste: " + std::get<std::string>(warm_up)).c_str());
    return;
  }
  if (const std::string fault = dismiss_summary(); !fault.empty()) {
    state.SkipWithError(("warm-up paste: " + fault).c_str());
    return;
  }
  std::size_t seen = session->settled_record(300ms, 10s).size();

  // Every LOT once, in order, and the input ready again after each: a fast paste that typed
  // the wrong thing would be no result. Empty when the record since `from` is that.
  const auto unclean = [&lots](const std::vector<RecordEntry>& record, std::size_t from,
                               Measured& into) -> std::string {
    std::vector<const RecordEntry*> taken, ready;
    bool sound = true;
    for (std::size_t i = from; i < record.size(); ++i) {
      if (record[i].is_lot()) {
        taken.push_back(&record[i]);
      } else if (record[i].shown == "ready") {
        ready.push_back(&record[i]);
      } else {
        sound = false;
      }
    }
    sound = sound && taken.size() == lots.size() && ready.size() == lots.size();
    Measured found;
    for (std::size_t i = 0; sound && i < taken.size(); ++i) {
      sound = taken[i]->product == 1 && taken[i]->lot == lots[i] && ready[i]->lot == lots[i] &&
              taken[i]->ms >= 0 && ready[i]->ms >= taken[i]->ms;
      if (!sound) break;
      found.busy_ms.push_back(static_cast<double>(ready[i]->ms - taken[i]->ms));
      if (i + 1 < taken.size()) {
        found.reaction_ms.push_back(static_cast<double>(taken[i + 1]->ms - ready[i]->ms));
      }
    }
    if (!sound) {
      const std::vector<RecordEntry> run(record.begin() + static_cast<std::ptrdiff_t>(from),
                                         record.end());
      return describe(run);
    }
    into.busy_ms.insert(into.busy_ms.end(), found.busy_ms.begin(), found.busy_ms.end());
    into.reaction_ms.insert(into.reaction_ms.end(), found.reaction_ms.begin(),
                            found.reaction_ms.end());
    return {};
  };

  // With `delay` 0.01 the macro looks for the ready input 10 ms after the last key; on a
  // loaded machine the simulator now and then has not shown itself busy by then, and the
  // macro rightly types the next LOT into the busy input. Such a paste is set aside and
  // counted, and tried again: the figure is that of clean pastes. A macro that went wrong
  // every time still ends the benchmark with the record of its last try.
  constexpr int TRIES = 3;
  double total = 0;
  double cpu = 0;
  Measured measured;
  for (auto _ : state) {
    std::string fault;
    for (int attempt = 0; attempt < TRIES; ++attempt) {
      const double cpu_before = cpu_seconds_of(session->tool_pid());
      const auto outcome = paste();
      const double cpu_used = cpu_seconds_of(session->tool_pid()) - cpu_before;
      if (std::holds_alternative<std::string>(outcome)) {
        fault = std::get<std::string>(outcome);
        break;
      }
      fault = dismiss_summary();
      if (!fault.empty()) break;
      const auto record = session->settled_record(300ms, 10s);
      fault = unclean(record, seen, measured);
      seen = record.size();
      if (fault.empty()) {
        const double seconds = std::get<double>(outcome);
        state.SetIterationTime(seconds);
        total += seconds;
        cpu += cpu_used;
        break;
      }
      ++measured.set_aside;
      fault = "the simulator's record of this run is not one clean paste:\n" + fault;
    }
    if (!fault.empty()) {
      state.SkipWithError(fault.c_str());
      break;
    }
  }
  if (state.iterations() == 0 || state.error_occurred()) return;
  const double mean = total / static_cast<double>(state.iterations());
  measured.mean_seconds = mean;
  measured.cpu_seconds = cpu / static_cast<double>(state.iterations());
  measured.lots = count;
  results()[{variant.name, count}] = measured;
  state.counters["wall_s"] = mean;
  state.counters["cpu_s"] = measured.cpu_seconds;
  state.counters["lots"] = count;
  state.counters["set_aside"] = measured.set_aside;
  if (count > 0) state.counters["wall_per_lot_ms"] = mean / count * 1000.0;
}

// The target's busy time as work for the processor rather than a timer: how much longer it
// is while the tool pastes and waits, against the same LOT numbers typed by a plain script
// that watches the simulator's record instead of the screen (no search at all).
constexpr int BUSY_WORK = 50;  // million steps, about 100 ms on a quiet core
struct BusyWorkMeasured {
  std::vector<double> busy_ms;
  double cpu_seconds = 0;  // the tool's, per paste
};
std::map<std::string, BusyWorkMeasured>& busy_work_results() {
  static std::map<std::string, BusyWorkMeasured> all;
  return all;
}

// A point [x,y] from the simulator's line of points.
std::optional<std::pair<int, int>> point_in(const std::string& text, const std::string& name) {
  const std::size_t at = text.find("\"" + name + "\":[");
  if (at == std::string::npos) return std::nullopt;
  int x = 0, y = 0;
  if (std::sscanf(text.c_str() + at + name.size() + 4, "%d,%d", &x, &y) != 2) return std::nullopt;
  return std::pair(x, y);
}

void BM_BusyWork(benchmark::State& state, const std::string& name, bool by_script, bool loaded) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs a display");
    return;
  }
  const TwoCores cores(true);
  constexpr int COUNT = 20;
  const auto lots = lot_numbers(COUNT);
  SessionSetup setup;
  setup.tag = "bench-busy-work";
  setup.quarnel_binary = QUARNEL_BINARY;
  setup.target_sim_binary = TARGET_SIM_BINARY;
  setup.lot_scenario = R"({"products": [{"name": "제품", "lots": )" + json_list(lots) + "}]}";
  setup.simulator_args = {"--timestamps", "--busy-work", std::to_string(BUSY_WORK)};
  setup.lot_delay = DELAY;
  setup.lot_numbers = "[" + json_list(lots) + "]";
  std::unique_ptr<Session> session;
  try {
    session = std::make_unique<Session>(setup);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  const Load load(loaded);
  std::string points;
  {
    std::ifstream file(session->folder() / "target-sim-points.json");
    points.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  const auto product = point_in(points, "product_position");
  const auto field = point_in(points, "paste_position");
  if (!product || !field) {
    state.SkipWithError("no points from the simulator");
    return;
  }
  // The script: the product row and the field clicked, then each LOT typed once the record
  // says the input is ready again after the one before.
  const auto script_paste = [&]() -> std::string {
    session->desktop().click(product->first, product->second, 30ms);
    std::this_thread::sleep_for(50ms);
    session->desktop().click(field->first, field->second, 30ms);
    std::this_thread::sleep_for(50ms);
    std::size_t ready_seen = 0;
    for (const auto& r : session->record()) ready_seen += r.shown == "ready" ? 1 : 0;
    for (const std::string& lot : lots) {
      for (const char c : lot) {
        const bool upper = c >= 'A' && c <= 'Z';
        session->desktop().press_keys(upper ? "shift+" +
                                                  std::string(1, static_cast<char>(c - 'A' + 'a'))
                                            : std::string(1, c));
      }
      const auto until = Clock::now() + 10s;
      for (;;) {
        std::size_t ready = 0;
        for (const auto& r : session->record()) ready += r.shown == "ready" ? 1 : 0;
        if (ready > ready_seen) {
          ready_seen = ready;
          break;
        }
        if (Clock::now() > until) return "the input did not become ready after " + lot;
        std::this_thread::sleep_for(2ms);
      }
    }
    return {};
  };
  const auto tool_paste = [&]() -> std::string {
    session->press(LotButton::paste);
    const auto popup = session->wait_for_popup(10s);
    if (!popup) return "the running popup did not appear";
    if (!session->desktop().wait_until_gone(*popup, 600s)) return "the running popup did not go";
    return answer_summary(*session);
  };
  // A first paste unmeasured, as for the paste above: the costs of a start are not a LOT's.
  if (const std::string fault = by_script ? script_paste() : tool_paste(); !fault.empty()) {
    state.SkipWithError(("warm-up paste: " + fault).c_str());
    return;
  }
  BusyWorkMeasured measured;
  for (auto _ : state) {
    const std::size_t from = session->settled_record(300ms, 10s).size();
    const double cpu_before = cpu_seconds_of(session->tool_pid());
    const auto started = Clock::now();
    const std::string fault = by_script ? script_paste() : tool_paste();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
    measured.cpu_seconds += cpu_seconds_of(session->tool_pid()) - cpu_before;
    if (!fault.empty()) {
      state.SkipWithError(fault.c_str());
      return;
    }
    const auto record = session->settled_record(300ms, 10s);
    std::map<std::string, long> taken;
    for (std::size_t i = from; i < record.size(); ++i) {
      if (record[i].is_lot()) taken[record[i].lot] = record[i].ms;
      if (record[i].shown == "ready" && taken.count(record[i].lot)) {
        measured.busy_ms.push_back(static_cast<double>(record[i].ms - taken[record[i].lot]));
      }
    }
  }
  measured.cpu_seconds /= static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
  busy_work_results()[name] = measured;
}

double mean_of(const std::vector<double>& values) {
  return values.empty() ? 0 : std::accumulate(values.begin(), values.end(), 0.0) / values.size();
}

double median_of(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void print_variants(int count, const std::vector<Variant>& variants) {
  const auto& r = results();
  std::printf(
      "\n%d LOT numbers, the tool's processor time and the reaction (ready to the next LOT, by "
      "the simulator's clock)\n",
      count);
  std::printf("  %-34s %10s %12s %16s %16s %10s\n", "", "wall/LOT", "CPU/LOT", "reaction median",
              "reaction mean", "max");
  for (const Variant& v : variants) {
    const auto it = r.find({v.name, count});
    if (it == r.end()) continue;
    const Measured& m = it->second;
    std::printf(
        "  %-34s %7.1f ms %9.1f ms %13.1f ms %13.1f ms %7.1f ms\n", v.name.c_str(),
        m.mean_seconds / count * 1000.0, m.cpu_seconds / count * 1000.0, median_of(m.reaction_ms),
        mean_of(m.reaction_ms),
        m.reaction_ms.empty() ? 0 : *std::max_element(m.reaction_ms.begin(), m.reaction_ms.end()));
  }
}

void print_busy_work() {
  const auto& r = busy_work_results();
  if (r.empty()) return;
  std::printf(
      "\nThe target busy with %d million steps of work per LOT, all on 2 cores: its busy time "
      "(taken to ready again, by its own clock)\n",
      BUSY_WORK);
  std::printf("  %-34s %10s %10s %10s %12s\n", "", "LOTs", "mean", "median", "tool CPU");
  for (const auto& [name, m] : r) {
    std::printf("  %-34s %10zu %7.1f ms %7.1f ms %9.1f ms\n", name.c_str(), m.busy_ms.size(),
                mean_of(m.busy_ms), median_of(m.busy_ms), m.cpu_seconds * 1000.0);
  }
  for (const char* load : {"", ", cores busy"}) {
    const auto script = r.find(std::string("typed by a script") + load);
    const auto tool = r.find(std::string("pasted by the tool") + load);
    if (script == r.end() || tool == r.end()) continue;
    std::printf(
        "  the tool's paste against the script%s: busy time %+.1f %% (mean), %+.1f %% (median)\n",
        load, (mean_of(tool->second.busy_ms) / mean_of(script->second.busy_ms) - 1) * 100,
        (median_of(tool->second.busy_ms) / median_of(script->second.busy_ms) - 1) * 100);
  }
}

void print_summary(int count, const std::vector<Variant>& variants) {
  print_variants(count, variants);
  const auto& r = results();
  const auto empty = r.find({variants.front().name, 0});
  const auto full = r.find({variants.front().name, count});
  if (empty == r.end() || full == r.end()) return;
  const double per_lot = (full->second.mean_seconds - empty->second.mean_seconds) / count;
  const double own = BUSY_MS / 1000.0 + DELAY;
  std::printf(
      "\nLOT scan paste, busy %d ms, delay %.2f s: wall time from the click to the popup "
      "gone\n",
      BUSY_MS, DELAY);
  std::printf("  paste of one empty row (fixed cost):        %.3f s\n", empty->second.mean_seconds);
  std::printf("  paste of %d LOT numbers:                    %.3f s\n", count,
              full->second.mean_seconds);
  std::printf("  per LOT number:                             %.1f ms\n", per_lot * 1000.0);
  std::printf("    beyond the busy time and the wait's opening delay (%.0f ms): %.1f ms\n",
              own * 1000.0, (per_lot - own) * 1000.0);
  const auto& busy = full->second.busy_ms;
  std::printf(
      "    beyond the busy time alone, as measured (%.1f ms; the delay runs inside it): "
      "%.1f ms\n",
      mean_of(busy), per_lot * 1000.0 - mean_of(busy));
  const auto& reaction = full->second.reaction_ms;
  std::printf("  by the simulator's clock, over %zu LOT numbers:\n", busy.size());
  std::printf("    busy (taken to ready again):      mean %.1f ms, median %.1f ms\n", mean_of(busy),
              median_of(busy));
  std::printf("    reaction (ready to the next LOT): mean %.1f ms, median %.1f ms, max %.1f ms\n",
              mean_of(reaction), median_of(reaction),
              reaction.empty() ? 0 : *std::max_element(reaction.begin(), reaction.end()));
  std::printf("  pastes set aside as not clean and tried again: %d (one row), %d (%d LOTs)\n",
              empty->second.set_aside, full->second.set_aside, count);
}

}  // namespace
}  // namespace quarnel::e2e

int main(int argc, char** argv) {
  using namespace quarnel::e2e;
  constexpr int COUNT = 40;
  static const std::vector<Variant> variants = {
      {"quiet", false, false, false},
      {"quiet, search every probe", true, false, false},
      {"cores busy", false, true, false},
      {"cores busy, search every probe", true, true, false},
      {"2 cores quiet", false, false, true},
      {"2 cores quiet, search every probe", true, false, true},
      {"2 cores busy", false, true, true},
      {"2 cores busy, search every probe", true, true, true},
  };
  benchmark::RegisterBenchmark("LotPaste/empty_row", BM_LotPaste, 0, variants.front())
      ->UseManualTime()
      ->Iterations(4)
      ->Unit(benchmark::kMillisecond);
  for (const Variant& v : variants) {
    std::string name = "LotPaste/40_lots/" + v.name;
    std::replace(name.begin(), name.end(), ' ', '_');
    name.erase(std::remove(name.begin(), name.end(), ','), name.end());
    benchmark::RegisterBenchmark(name.c_str(), BM_LotPaste, COUNT, v)
        ->UseManualTime()
        ->Iterations(2)
        ->Unit(benchmark::kMillisecond);
  }
  for (const bool loaded : {false, true}) {
    for (const bool by_script : {true, false}) {
      const std::string name = std::string(by_script ? "typed by a script" : "pasted by the tool") +
                               (loaded ? ", cores busy" : "");
      std::string id = "BusyWork/" + name;
      std::replace(id.begin(), id.end(), ' ', '_');
      id.erase(std::remove(id.begin(), id.end(), ','), id.end());
      benchmark::RegisterBenchmark(id.c_str(), BM_BusyWork, name, by_script, loaded)
          ->UseManualTime()
          ->Iterations(2)
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  print_summary(COUNT, variants);
  print_busy_work();
  benchmark::Shutdown();
  return 0;
}
