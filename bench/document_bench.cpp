// Document creation and undo commits. An undo step must cost what its rectangle costs,
// not what the canvas costs.
#include <benchmark/benchmark.h>

#include "document/document.h"
#include "document/undo.h"
#include "pelorin.h"

namespace {

void BM_CreateImageAndLayer(benchmark::State& state) {
  PLR_SetRandomSeed(1);
  for (auto _ : state) {
    PLR_CreateImage(nullptr, 800, 600, 999, 32);
    PLR_CreateLayer(1, 800, 600);
    PLR_SetLayer(1);
    PLR_DeleteImage();
  }
}
BENCHMARK(BM_CreateImageAndLayer)->Unit(benchmark::kMillisecond);

// PLR_NewSize to a side x side canvas from one of the same size (as a resize does once the
// layers are resampled): it must cost in proportion to the pixels.
void BM_NewSize(benchmark::State& state) {
  const int side = int(state.range(0));
  PLR_SetRandomSeed(1);
  PLR_CreateImage(nullptr, side, side, 999, 32);
  for (auto _ : state) PLR_NewSize(nullptr, side, side, 999, 32);
  state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
  PLR_DeleteImage();
}
BENCHMARK(BM_NewSize)->Arg(1024)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_SaveUndoBuffer(benchmark::State& state) {
  const int side = int(state.range(0));
  PLR_CreateImage(nullptr, 4000, 3000, 999, 32);
  PLR_CreateLayer(1, 4000, 3000);
  PLR_SetLayer(1);
  PLR_SetUndoLevels(25);
  PLR_SetUndoMB(1024);
  int i = 0;
  for (auto _ : state) {
    const int x = 100 + (i++ % 50) * 10;
    plr::ExtendDirtyRect(x, 200, x + side - 1, 200 + side - 1);
    PLR_SaveUndoBuffer();
  }
  state.SetItemsProcessed(state.iterations());
  PLR_DeleteImage();
}
BENCHMARK(BM_SaveUndoBuffer)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);

}  // namespace
