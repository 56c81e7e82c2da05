// Effect library primitives: brush dabs, the Gaussian and box blurs, value noise and the
// compositor per mode family, each fast kernel beside its scalar reference.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/compositor.h"
#include "core/draw.h"
#include "core/plasma_blur.h"
#include "core/random.h"
#include "core/state.h"

namespace {

// Owns a picture of four-byte pixels filled from a generator with the fixed seed 1, so runs are
// repeatable and two pictures of the same size start with identical bytes.
struct Pic {
  int w, h;
  std::vector<uint8_t> px;
  Pic(int w_, int h_) : w(w_), h(h_), px(static_cast<size_t>(w_) * h_ * 4) {
    std::mt19937 rng(1);
    for (auto& b : px) b = static_cast<uint8_t>(rng());
  }
  // The surface points into px without owning it, so it must not outlive the picture.
  qiv::Surface s() { return qiv::Surface{px.data(), w, h}; }
};

// 10000 dabs of radius 25 at seeded positions over an 800 x 600 layer.
void Dabs(benchmark::State& st, bool fast, bool wrap) {
  Pic layer(800, 600);
  auto& d = qiv::Draw();
  d.brushRadius = 25;
  d.brushHardness = 0.5f;
  d.brushColour[0] = 200, d.brushColour[1] = 90, d.brushColour[2] = 30;
  // The stamp has to be built after the radius and hardness are set and before the first dab,
  // because the stamping functions read the radius and weights stored here. The colour is read at
  // each dab instead.
  qiv::BuildBrushStamp();
  std::mt19937 rng(3);
  std::vector<std::pair<int, int>> at(10000);
  // Centres lie in -30..829 across and -30..629 down. With radius 25 a dab at x = -30 covers
  // -55..-6, so a clipped dab can miss the layer altogether. The cast precedes the subtraction so
  // that the result can go negative.
  for (auto& p : at) p = {static_cast<int>(rng() % 860) - 30, static_cast<int>(rng() % 660) - 30};
  for (auto _ : st) {
    // The layer is not restored between iterations, so later passes paint over pixels already
    // moved toward the brush colour.
    for (auto& p : at) (fast ? qiv::StampBrushFast : qiv::StampBrushReference)(layer.s(), wrap, p.first, p.second);
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * 10000);
}
void BM_StampDabsFastClipped(benchmark::State& st) { Dabs(st, true, false); }
void BM_StampDabsFastWrapped(benchmark::State& st) { Dabs(st, true, true); }
// The reference is timed clipped, so its counterpart is the clipped fast run, not the wrapped one.
void BM_StampDabsReference(benchmark::State& st) { Dabs(st, false, false); }
BENCHMARK(BM_StampDabsFastClipped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StampDabsFastWrapped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StampDabsReference)->Unit(benchmark::kMillisecond);

void Gaussian(benchmark::State& st, bool fast) {
  Pic img(2048, 2048), scratch(2048, 2048);
  const int radius = static_cast<int>(st.range(0));
  for (auto _ : st) {
    (fast ? qiv::GaussianBlurFast : qiv::GaussianBlurReference)(img.s(), scratch.s(), true, radius, 100);
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * 2048 * 2048);
}
void BM_GaussianFast(benchmark::State& st) { Gaussian(st, true); }
void BM_GaussianReference(benchmark::State& st) { Gaussian(st, false); }
BENCHMARK(BM_GaussianFast)->Arg(2)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GaussianReference)->Arg(2)->Arg(10)->Unit(benchmark::kMillisecond);

void Box(benchmark::State& st, bool fast) {
  Pic img(2048, 2048), scratch(2048, 2048);
  const int radius = static_cast<int>(st.range(0));
  for (auto _ : st) {
    (fast ? qiv::BoxBlurFast : qiv::BoxBlurReference)(img.s(), scratch.s(), false, radius);
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * 2048 * 2048);
}
void BM_BoxBlurFast(benchmark::State& st) { Box(st, true); }
void BM_BoxBlurReference(benchmark::State& st) { Box(st, false); }
BENCHMARK(BM_BoxBlurFast)->Arg(2)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxBlurReference)->Arg(2)->Arg(50)->Unit(benchmark::kMillisecond);

// The seven octaves of the fractal plasma on 4000 x 3000 (0 linear, 1 cosine, 2 cubic).
void BM_ValueNoise(benchmark::State& st) {
  Pic layer(4000, 3000);
  qiv::NoiseGrid grid;
  qiv::ValueNoiseParams p;
  p.levels[0] = p.levels[1] = p.levels[2] = 255;
  // The selector and the seed are set once, ahead of the timed loop. The selector lives in the
  // shared state and keeps this value after the benchmark ends.
  qiv::state().GeneratorSelector = 1;
  qiv::SeedRandom(5);
  for (auto _ : st) {
    int cw = 4000, ch = 3000;
    for (int k = 0; k < 7; ++k) {
      // The cell is halved before its first use: widths run 2000, 1000, 500, 250, 125, 62, 31 and
      // heights go from 1500 down to 23, while the last argument of the octave call falls from 128
      // to 2.
      cw = std::max(2, cw / 2);
      ch = std::max(2, ch / 2);
      p.cellWidth = cw, p.cellHeight = ch;
      qiv::ValueNoiseOctaveOn(layer.s(), true, grid, p, static_cast<int>(st.range(0)), 1 << (7 - k));
    }
    benchmark::ClobberMemory();
  }
  // Pixels are counted once per seven-octave plasma, not once per octave.
  st.SetItemsProcessed(st.iterations() * 4000 * 3000);
}
BENCHMARK(BM_ValueNoise)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One mode of each family over 2048 x 2048 with an offset, wrapped.
void Composite(benchmark::State& st, bool fast) {
  Pic src(2048, 2048), dst(2048, 2048);
  qiv::CompositeParams p;
  p.blendMode = static_cast<int>(st.range(0));
  p.opacity = 200;
  // In the fast path, a wrapped offset of 37 splits each row into runs of 2011 and 37 pixels, and
  // the vertical -11 makes row 0 read source row 2037.
  p.offsetX = 37;
  p.offsetY = -11;
  // The lookup result is dereferenced unchecked, so each registered Arg must be a mode in 0..17.
  st.SetLabel(qiv::FindBlendMode(p.blendMode)->name);
  for (auto _ : st) {
    (fast ? qiv::CompositeFast : qiv::CompositeReference)(src.px.data(), dst.px.data(), 2048, 2048, true, p);
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * 2048 * 2048);
}
void BM_CompositeFast(benchmark::State& st) { Composite(st, true); }
void BM_CompositeReference(benchmark::State& st) { Composite(st, false); }
// add (arithmetic), hard light (table), value (HSV), normal, xor (bitwise), over black (conditional)
BENCHMARK(BM_CompositeFast)->Arg(0)->Arg(9)->Arg(10)->Arg(12)->Arg(14)->Arg(17)->Unit(benchmark::kMillisecond);
// Keep this list equal to the fast one, or the pairs no longer compare.
BENCHMARK(BM_CompositeReference)->Arg(0)->Arg(9)->Arg(10)->Arg(12)->Arg(14)->Arg(17)->Unit(benchmark::kMillisecond);

}  // namespace
