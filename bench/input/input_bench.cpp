// Cost of one input-layer action against the real X server (run under
// scripts/with-desktop.sh): the time from the call to its return, the requests having
// reached the server. The macros' own waits come on top of this.
#include <benchmark/benchmark.h>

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

}  // namespace
}  // namespace quarnel

BENCHMARK_MAIN();
