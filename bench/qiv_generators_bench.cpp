// The generators at the sizes the engine runs them: Lines, Circles and Points at the most
// items its sliders ask for (one per 100 pixels, Points one per 10) on 800 x 600 and
// 4000 x 3000; Fibers with its stamps rebuilt per cell (the plain form) and cached; the
// three plasmas on 4000 x 3000 with fast paths on and off. Rates are megapixels per second
// of the working size; every case checks that its layer holds a picture.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "core/draw.h"
#include "core/prim_fast_paths.h"
#include "core/random.h"
#include "core/state.h"
#include "library/catalogue.h"
#include "library/generators_structured.h"
#include "qiv.h"

namespace {

// One effect record over w x h working buffers, wrapped, as the engine runs it.
bool Setup(int effect, int w, int h, std::initializer_list<std::pair<int, int32_t>> words) {
  QIV_Finish();
  QIV_Initialize();
  if (QIV_AddEffect(effect, 1) != 1) return false;
  for (const auto& [slot, v] : words) QIV_SetEffectValue(0, slot, v);
  if (QIV_InitBuffers_WH(w, h) != 1) return false;
  qiv::state().CurrentWrapFlag = 1;
  return true;
}

bool LayerHoldsAPicture() {
  const qiv::LibraryState& s = qiv::state();
  const uint8_t* p = s.LayerBuffer.data();
  for (size_t i = 0; i < s.imageBytes(); ++i)
    if (i % 4 != 3 && p[i] != 0) return true;
  return false;
}

void Finish(benchmark::State& st, int w, int h) {
  if (!LayerHoldsAPicture()) st.SkipWithError("the layer stayed black");
  st.counters["MP/s"] = benchmark::Counter(static_cast<double>(w) * h / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  QIV_Finish();
  qiv::SetPrimFastPaths(true);
}

void RunWhole(benchmark::State& st, int effect, int w, int h, std::initializer_list<std::pair<int, int32_t>> words,
              bool fast = true) {
  if (!Setup(effect, w, h, words)) {
    st.SkipWithError("setup failed");
    return;
  }
  qiv::SetPrimFastPaths(fast);
  for (auto _ : st) {
    qiv::RunEffect(0);
    benchmark::ClobberMemory();
  }
  Finish(st, w, h);
}

// The engine's most items: trunc(area / 10000) x 100, and trunc(area / 1000) x 100 for Points.
int32_t MostItems(int w, int h, int per) { return static_cast<int32_t>(static_cast<int64_t>(w) * h / per * 100); }

void BM_Lines(benchmark::State& st) {
  const int w = static_cast<int>(st.range(0)), h = static_cast<int>(st.range(1));
  RunWhole(st, 1, w, h, {{3, 1}, {4, MostItems(w, h, 10000)}});
}
void BM_Circles(benchmark::State& st) {
  const int w = static_cast<int>(st.range(0)), h = static_cast<int>(st.range(1));
  RunWhole(st, 2, w, h, {{3, 1}, {4, MostItems(w, h, 10000)}});
}
void BM_Points(benchmark::State& st) {
  const int w = static_cast<int>(st.range(0)), h = static_cast<int>(st.range(1));
  RunWhole(st, 43, w, h, {{3, 1}, {4, MostItems(w, h, 1000)}});
}
BENCHMARK(BM_Lines)->Args({800, 600})->Args({4000, 3000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Circles)->Args({800, 600})->Args({4000, 3000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Points)->Args({800, 600})->Args({4000, 3000})->Unit(benchmark::kMillisecond);

// Fibers' mesh alone (after the preamble RunEffect would run), plain against cached stamps:
// cells of 20 with spots of radius 25 and lines of radius 10, the slider maxima.
void Fibers(benchmark::State& st, bool cache) {
  const int w = static_cast<int>(st.range(0)), h = static_cast<int>(st.range(1));
  if (!Setup(59, w, h, {{3, 1}, {4, 20}, {6, 25}, {7, 10}})) {
    st.SkipWithError("setup failed");
    return;
  }
  qiv::LibraryState& s = qiv::state();
  qiv::EffectContext ctx{*s.list.record(0), w, h, true};
  for (auto _ : st) {
    std::memset(s.LayerBuffer.data(), 0, s.imageBytes());
    qiv::SeedRandom(1);
    qiv::Draw().brushHardness = 0.5f;
    qiv::Draw().brushSpacing = 1;
    qiv::FibersMesh(ctx, cache);
    benchmark::ClobberMemory();
  }
  Finish(st, w, h);
}
void BM_FibersPlain(benchmark::State& st) { Fibers(st, false); }
void BM_FibersCached(benchmark::State& st) { Fibers(st, true); }
BENCHMARK(BM_FibersPlain)->Args({800, 600})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FibersCached)->Args({800, 600})->Args({4000, 3000})->Unit(benchmark::kMillisecond);

void BM_Plasma(benchmark::State& st) { RunWhole(st, 5, 4000, 3000, {{3, 1}, {12, 0}}, st.range(0) != 0); }
void BM_FractalPlasma(benchmark::State& st) { RunWhole(st, 55, 4000, 3000, {{3, 1}}, st.range(0) != 0); }
void BM_SinePlasma(benchmark::State& st) { RunWhole(st, 24, 4000, 3000, {{3, 3}, {4, 5}}, st.range(0) != 0); }
BENCHMARK(BM_Plasma)->ArgName("fast")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FractalPlasma)->ArgName("fast")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SinePlasma)->ArgName("fast")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
