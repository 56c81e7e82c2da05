// The dab renderer, the innermost loop of painting. Dabs per second (items) and covered
// pixels per second (covered_px: shape samples with coverage above 0, per dab) for sizes
// 5, 25, 100 and 400, hard and soft edge, plain normal mix, with grit, and with pick-up
// and remix, onto an opaque layer and onto the paint layer. Where libmypaint is installed
// its round dabs of the same radius and hardness on a surface of the same size are timed
// here too (single-threaded, as the engine is), so the ratio comes from one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "document/document.h"
#include "document/fast_paths.h"
#include "pelorin.h"

#ifdef CORVANE_HAVE_MYPAINT
#include <mypaint-fixed-tiled-surface.h>
#include <mypaint-surface.h>
extern "C" void omp_set_num_threads(int);
#endif

namespace {

constexpr int kCanvas = 1024;

enum Mode { kPlain = 0, kGrit = 1, kPickupRemix = 2 };

int coveredSamples(int size) {
  const plr::EngineDocument& d = plr::doc();
  int n = 0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) n += d.tool.dabShape[y * d.maxBrush + x] != 0;
  return n;
}

void makeCanvas(bool paintLayer) {
  PLR_DeleteImage();
  PLR_SetRandomSeed(7);
  PLR_CreateImage(nullptr, kCanvas, kCanvas, 999, 32);
  PLR_CreateLayer(1, kCanvas, kCanvas);
  PLR_SetLayer(1);
  uint16_t* p = plr::doc().slots[1].pixels;
  for (size_t i = 0; i < size_t(kCanvas) * kCanvas; ++i) {
    p[i * 4 + 0] = uint16_t(i * 7);
    p[i * 4 + 1] = 0x8000;
    p[i * 4 + 2] = uint16_t(i >> 4);
    p[i * 4 + 3] = 0xFFFF;
  }
  if (paintLayer) PLR_CreatePaintLayer(100, "Normal");
}

// Dab centres spaced a quarter of the size apart, every window inside the canvas.
std::vector<std::pair<int, int>> strokePoints(int size) {
  std::vector<std::pair<int, int>> pts;
  const int step = size / 4 > 0 ? size / 4 : 1;
  for (int y = size / 2 + 1; y + size / 2 + 1 < kCanvas && pts.size() < 4096; y += size / 2 + 1)
    for (int x = size / 2 + 1; x + size / 2 + 1 < kCanvas && pts.size() < 4096; x += step)
      pts.emplace_back(x, y);
  return pts;
}

void BM_Dab(benchmark::State& state) {
  const int size = int(state.range(0));
  const int softEdge = state.range(1) ? 255 : 0;
  const Mode mode = Mode(state.range(2));
  const bool paintLayer = state.range(3) != 0;
  const bool fast = state.range(4) != 0;
  makeCanvas(paintLayer);
  plr::setFastPathsEnabled(fast);
  PLR_SetSize(size);
  const int dabitSize = mode == kGrit ? 2 : 0;
  const int blend = mode == kPickupRemix ? 128 : 0;
  PLR_SetTool(1.0f, dabitSize, 180, 200, softEdge, 0, 8, blend, 0, mode == kPickupRemix, 0, 0, 0, "", "", 0);
  PLR_SetAlpha(100);
  PLR_SetDensity(mode == kGrit ? 200 : 256);
  PLR_SetMixMode(32, 255);
  PLR_SetColor(200, 40, 90);
  PLR_SetRotateBrushMode(0, 0);
  if (mode == kPickupRemix) PLR_CopyBlendBufferSurface(kCanvas / 2, kCanvas / 2, 64, 0);
  const int covered = coveredSamples(size);
  const auto pts = strokePoints(size);
  size_t i = 0;
  for (auto _ : state) {
    const auto& p = pts[i];
    PLR_DrawDabGrit(p.first, p.second);
    PLR_DecDrawingLength();
    if (++i == pts.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["covered_px"] =
      benchmark::Counter(double(covered) * double(state.iterations()), benchmark::Counter::kIsRate);
  plr::setFastPathsEnabled(true);
  PLR_DeleteImage();
}

void dabArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"size", "soft", "mode", "paint", "fast"});
  for (int size : {5, 25, 100, 400})
    for (int soft : {0, 1})
      for (int mode : {kPlain, kGrit, kPickupRemix})
        for (int paint : {0, 1}) b->Args({size, soft, mode, paint, 1});
  // The reference row on the plain dab, to show what the specialised rows gain.
  for (int size : {5, 25, 100, 400})
    for (int soft : {0, 1}) b->Args({size, soft, kPlain, 0, 0});
}
BENCHMARK(BM_Dab)->Apply(dabArgs);

#ifdef CORVANE_HAVE_MYPAINT
// libmypaint's round dab: radius size / 2, hardness 1 for a hard edge and 0.05 for the
// nearly fully soft one (0 would paint nothing), opaque normal paint; each dab is its own atomic operation.
void BM_MyPaintDab(benchmark::State& state) {
  const int size = int(state.range(0));
  const float hardness = state.range(1) ? 0.05f : 1.0f;
  omp_set_num_threads(1);
  MyPaintFixedTiledSurface* fixed = mypaint_fixed_tiled_surface_new(kCanvas, kCanvas);
  MyPaintSurface* surface = mypaint_fixed_tiled_surface_interface(fixed);
  // The same covered count as the engine's dab of this size and edge.
  makeCanvas(false);
  PLR_SetSize(size);
  PLR_SetTool(1.0f, 0, 0, 0, state.range(1) ? 255 : 0, 0, 0, 0, 0, 0, 0, 0, 0, "", "", 0);
  const int covered = coveredSamples(size);
  PLR_DeleteImage();
  const auto pts = strokePoints(size);
  size_t i = 0;
  for (auto _ : state) {
    const auto& p = pts[i];
    mypaint_surface_begin_atomic(surface);
    mypaint_surface_draw_dab(surface, float(p.first), float(p.second), size * 0.5f, 0.78f, 0.16f, 0.35f,
                             1.0f, hardness, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    mypaint_surface_end_atomic(surface, nullptr);
    if (++i == pts.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["covered_px"] =
      benchmark::Counter(double(covered) * double(state.iterations()), benchmark::Counter::kIsRate);
  mypaint_surface_unref(surface);
}
BENCHMARK(BM_MyPaintDab)
    ->ArgNames({"size", "soft"})
    ->ArgsProduct({{5, 25, 100, 400}, {0, 1}});
#endif

}  // namespace
