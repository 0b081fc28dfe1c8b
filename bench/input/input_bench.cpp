// Cost of one input-layer action against the real X server (run under
// scripts/with-desktop.sh): the time from the call to its return, the requests having
// reached the server. The macros' own waits come on top of this.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QString>

#include "platform/desktop_input.h"

namespace quarnel {
namespace {

InputLayer& layer() {
  static const std::unique_ptr<InputLayer> instance = make_desktop_input_layer();
  return *instance;
}

void BM_Click(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    layer().click({100 + (i & 1) * 40, 900});
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Click)->Unit(benchmark::kMicrosecond);

void BM_KeyPress(benchmark::State& state) {
  for (auto _ : state) layer().key_press("f2");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeyPress)->Unit(benchmark::kMicrosecond);

void BM_KeyChord(benchmark::State& state) {
  for (auto _ : state) layer().key_chord("ctrl", "v");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeyChord)->Unit(benchmark::kMicrosecond);

// A LOT number whose characters are all on the layout's keys.
void BM_TypeLotNumber(benchmark::State& state) {
  for (auto _ : state) layer().type_text("A24001");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TypeLotNumber)->Unit(benchmark::kMicrosecond);

void BM_PointerPosition(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(layer().pointer_position());
}
BENCHMARK(BM_PointerPosition)->Unit(benchmark::kMicrosecond);

// One probe of the LOT paste pacing: capture the whole screen and look for a 120 x 80 picture.
void BM_ScreenSearch(benchmark::State& state) {
  const std::string path = "/tmp/quarnel_bench_probe.png";
  QImage picture(120, 80, QImage::Format_RGB32);
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 120; ++x) picture.setPixel(x, y, qRgb(x * 2, y * 3, (x * y) & 255));
  }
  picture.save(QString::fromStdString(path));
  for (auto _ : state) benchmark::DoNotOptimize(layer().screen_search(path, 0.8));
}
BENCHMARK(BM_ScreenSearch)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarnel

BENCHMARK_MAIN();
