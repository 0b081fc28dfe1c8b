#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "values/spec_file.h"
#include "values/spec_line.h"

namespace quarnel {
namespace {

// A 1,000-line spec file as operators write them: mostly tolerances and ranges, with Korean
// comments, headings, blank lines and a block comment now and then.
std::string thousand_line_sheet() {
  const char* const forms[] = {
      "12.5 ±0.3   # 외경 작업표준",
      "10.5 ; 0.2 ; 이전 값",
      "3.0;+0.5 -0.1",
      "1.5~2",
      "12.34 ±0.1",
      "1,234.5 ±1",
      "5 -0.2",
      "12.5 +0.3/-0.1",
      "# 주석 줄",
      "[두께]",
      "",
      "/* 이전 규격\n   12.0 ±0.5 */ 12.2 ±0.4",
      "M6 x 1.0",
      "-0.1 ±0.2",
      "１０～１２",
      "abc 메모",
  };
  std::string text = "\xef\xbb\xbf";
  int lines = 0;
  for (int i = 0; lines < 1000; ++i) {
    const std::string form = forms[i % (sizeof forms / sizeof forms[0])];
    text += form + "\n";
    lines += 1 + static_cast<int>(std::count(form.begin(), form.end(), '\n'));
  }
  return text;
}

class SheetFolder {
 public:
  SheetFolder() {
    std::random_device device;
    path_ = std::filesystem::temp_directory_path() / ("quarnel-bench-" + std::to_string(device()));
    std::filesystem::create_directories(path_);
    std::ofstream(path_ / "sheet.txt", std::ios::binary) << thousand_line_sheet();
  }
  ~SheetFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The first half of the value paste: find, read, decode, filter and evaluate every line.
void BM_ReadThousandLineSpecFile(benchmark::State& state) {
  SheetFolder folder;
  std::size_t accepted = 0;
  for (auto _ : state) {
    const SpecFileReading reading = read_spec_file("sheet", folder.path());
    accepted = reading.accepted_lines.size();
    benchmark::DoNotOptimize(accepted);
  }
  state.counters["accepted_lines"] = static_cast<double>(accepted);
}
BENCHMARK(BM_ReadThousandLineSpecFile)->Unit(benchmark::kMillisecond);

// The second evaluation the paste worker makes of each accepted line.
void BM_EvaluateSpecLine(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(calculate_spec_value("12.5 +0.3/-0.1"));
}
BENCHMARK(BM_EvaluateSpecLine);

}  // namespace
}  // namespace quarnel

BENCHMARK_MAIN();
