// Effect library core: the per-use bracket and the bilinear samplers over a 2048 x 2048 layer.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/samplers.h"
#include "core/state.h"
#include "qiv.h"

namespace {

void BM_QivInitializeFinish(benchmark::State& st) {
  for (auto _ : st) {
    benchmark::DoNotOptimize(QIV_Initialize());
    benchmark::DoNotOptimize(QIV_Finish());
  }
}
BENCHMARK(BM_QivInitializeFinish);

// One effect use as the engine makes it: bracket, one record, no run.
void BM_QivOneEffectUse(benchmark::State& st) {
  for (auto _ : st) {
    QIV_Initialize();
    QIV_AddEffect(51, 1);
    QIV_SetEffectValue(0, 3, 30);
    benchmark::DoNotOptimize(QIV_Finish());
  }
}
BENCHMARK(BM_QivOneEffectUse);

constexpr int kSide = 2048;

void PrepareLayer() {
  QIV_Finish();
  QIV_Initialize();
  QIV_AddEffect(51, 1);
  QIV_InitBuffers_WH(kSide, kSide);
  uint8_t* layer = qiv::state().LayerBuffer.data();
  uint32_t x = 12345;
  for (size_t i = 0; i < static_cast<size_t>(kSide) * kSide * 4; ++i) {
    x = x * 1664525u + 1013904223u;
    layer[i] = static_cast<uint8_t>(x >> 24);
  }
}

// Samples a slightly rotated and scaled grid so that about a tenth of the positions fall outside
// the picture and take the member's edge rule.
template <void (*Sample)(float, float)>
void BM_Sampler(benchmark::State& st) {
  PrepareLayer();
  for (auto _ : st) {
    qiv::state().SampleCursor = 0;
    for (int y = 0; y < kSide; ++y) {
      const float fy = static_cast<float>(y);
      for (int x = 0; x < kSide; ++x) {
        const float fx = static_cast<float>(x);
        Sample(fx * 1.03f + fy * 0.02f - 5.25f, fy * 1.03f - fx * 0.02f + 3.5f);
      }
    }
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * kSide * kSide);
  QIV_Finish();
}
BENCHMARK_TEMPLATE(BM_Sampler, qiv::SampleLayerBilinearWrapped)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Sampler, qiv::SampleLayerBilinearReduced)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Sampler, qiv::SampleLayerBilinearEdge)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Sampler, qiv::SampleLayerBilinearTransparent)->Unit(benchmark::kMillisecond);

void BM_SamplerAt(benchmark::State& st) {
  PrepareLayer();
  for (auto _ : st) {
    size_t at = 0;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x, at += 4) {
        qiv::SampleLayerBilinearAt(x * 0.99f + 0.25f, y * 0.99f + 0.75f, at);
      }
    }
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * kSide * kSide);
  QIV_Finish();
}
BENCHMARK(BM_SamplerAt)->Unit(benchmark::kMillisecond);

}  // namespace
