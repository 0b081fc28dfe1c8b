// The first search of a frame on desktops of real applications (scripts/capture-corpus.sh:
// a spreadsheet, text editors, a terminal, a calculator, a settings dialog), side by side
// with the plain full-resolution search in the same run: for every picture cut from them
// (app_corpus_cases), the fast search's time against the plain search's, and whether the two
// decide alike. Each time is the least of a few runs (the one least disturbed by the rest of
// the machine), of the wall clock and of the process's CPU (every thread of the search).
// Prints the median and the worst speed-up, by size of picture and over all. Exit status 1
// when a decision differs or there is no corpus.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "app_corpus.h"
#include "screen_search/image_match.h"

namespace quarnel {
namespace {

constexpr double CONFIDENCE = 0.8;

struct Timing {
  double wall_ms = 1e300;
  double cpu_ms = 1e300;
};

template <typename F>
Timing least_of(int runs, F&& run) {
  Timing t;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpu_start = std::clock();
    run();
    const std::clock_t cpu_end = std::clock();
    t.wall_ms =
        std::min(t.wall_ms,
                 std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
    t.cpu_ms =
        std::min(t.cpu_ms, 1000.0 * static_cast<double>(cpu_end - cpu_start) / CLOCKS_PER_SEC);
  }
  return t;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string size_class(const ScreenPixels& reference) {
  const int area = reference.width * reference.height;
  if (area <= 400) return "1 up to 400 px";
  if (area <= 4000) return "2 up to 4000 px";
  if (area <= 40000) return "3 up to 40000 px";
  return "4 larger";
}

struct Row {
  std::vector<double> wall;
  std::vector<double> cpu;
  double fast_ms = 0;
  double plain_ms = 0;
};

void print_row(const std::string& label, const Row& r) {
  std::printf(
      "%-24s %4zu  median %6.1fx  worst %6.2fx  cpu median %6.1fx  worst %6.2fx  "
      "(median ms fast %.1f, plain %.1f)\n",
      label.c_str(), r.wall.size(), median(r.wall), *std::min_element(r.wall.begin(), r.wall.end()),
      median(r.cpu), *std::min_element(r.cpu.begin(), r.cpu.end()), r.fast_ms, r.plain_ms);
}

}  // namespace
}  // namespace quarnel

int main(int argc, char** argv) {
  using namespace quarnel;
  // --each: a line for every picture; a further word: only the pictures whose line holds it.
  bool verbose = false;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--each") {
      verbose = true;
    } else {
      only = argv[i];
    }
  }
  const std::filesystem::path folder = app_corpus_folder();
  std::vector<AppCorpusCase> cases = app_corpus_cases(folder, 2026);
  const std::size_t all_cases = cases.size();
  std::erase_if(cases,
                [&](const AppCorpusCase& c) { return c.what.find(only) == std::string::npos; });
  if (cases.empty() && all_cases > 0) {
    std::fprintf(stderr, "app_corpus_bench: no picture's line holds \"%s\"\n", only.c_str());
    return 1;
  }
  if (cases.empty()) {
    std::fprintf(stderr,
                 "app_corpus_bench: no desktops in %s/screens (scripts/capture-corpus.sh %s "
                 "makes them)\n",
                 folder.string().c_str(), folder.string().c_str());
    return 1;
  }
  // The search sets up its threads on its first call.
  find_reference(*cases.front().screen, *cases.front().reference, CONFIDENCE);
  std::map<std::string, Row> rows;
  Row all;
  std::map<std::string, std::vector<double>> fast_ms, plain_ms;
  int differ = 0, slower = 0;
  for (const AppCorpusCase& c : cases) {
    MatchPlace plain;
    SearchResult fast;
    const Timing p = least_of(2, [&] { plain = best_match(*c.screen, *c.reference); });
    const Timing f =
        least_of(3, [&] { fast = find_reference(*c.screen, *c.reference, CONFIDENCE); });
    const bool same = fast.found == (plain.score >= CONFIDENCE);
    if (!same) ++differ;
    const double wall = p.wall_ms / f.wall_ms;
    const double cpu = p.cpu_ms / std::max(f.cpu_ms, 1e-3);
    if (wall < 1) ++slower;
    if (verbose || !same || wall < 1) {
      std::printf("%-52s %-9s plain %.3f  fast %7.1f ms  plain %7.1f ms  %6.1fx%s\n",
                  c.what.c_str(), fast.found ? "found" : "not found", plain.score, f.wall_ms,
                  p.wall_ms, wall, same ? "" : "  DECISION DIFFERS");
    }
    for (const std::string& key : {size_class(*c.reference), "kind " + c.kind}) {
      rows[key].wall.push_back(wall);
      rows[key].cpu.push_back(cpu);
      fast_ms[key].push_back(f.wall_ms);
      plain_ms[key].push_back(p.wall_ms);
    }
    all.wall.push_back(wall);
    all.cpu.push_back(cpu);
    fast_ms["all"].push_back(f.wall_ms);
    plain_ms["all"].push_back(p.wall_ms);
  }
  std::printf("\nfast search against the plain one, %zu pictures on the desktops in %s\n",
              cases.size(), folder.string().c_str());
  for (auto& [key, row] : rows) {
    row.fast_ms = median(fast_ms[key]);
    row.plain_ms = median(plain_ms[key]);
    print_row(key, row);
  }
  all.fast_ms = median(fast_ms["all"]);
  all.plain_ms = median(plain_ms["all"]);
  print_row("all", all);
  std::printf(
      "decisions: %zu of %zu as the plain search's; %d pictures slower than the plain "
      "search\n",
      cases.size() - differ, cases.size(), slower);
  return differ == 0 ? 0 : 1;
}
