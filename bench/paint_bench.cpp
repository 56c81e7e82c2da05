// The dab renderer, the innermost loop of painting. Dabs per second (items) and covered
// pixels per second (covered_px: shape samples with coverage above 0, per dab) for sizes
// 5, 25, 100 and 400, hard and soft edge, plain normal mix, with grit, and with pick-up
// and remix, onto an opaque layer and onto the paint layer. Whole strokes of round dabs by
// radius are timed against libmypaint's (when installed) in the same binary, so the ratio
// comes from one run.
#include "dab_canvas.h"
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "document/document.h"
#include "document/fast_paths.h"
#include "pelorin.h"

#ifdef CORVANE_HAVE_MYPAINT
#include <mypaint-fixed-tiled-surface.h>
#include <mypaint-surface.h>
#include <mypaint-tiled-surface.h>
extern "C" void omp_set_num_threads(int);
#endif

namespace {

constexpr int kCanvas = 1024;

enum Mode { kPlain = 0, kGrit = 1, kPickupRemix = 2 };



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
  corvane_bench::makeDabCanvas(kCanvas, paintLayer);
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
  const int covered = corvane_bench::coveredSamples(size);
  const auto pts = strokePoints(size);
  corvane_bench::timeDabs(state, pts, covered);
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

// ---- strokes against libmypaint ------------------------------------------------------------
// One benchmark iteration is one whole stroke: the dabs of a radius r (side 2r) spaced a
// quarter of the side apart over a canvas of kStrokeCanvas squared, plain normal paint. Both
// sides are credited with the pixels one of their dabs actually changes (counted on a dab
// painted at the canvas centre), so a wider soft fringe earns nothing unless it paints.
constexpr int kStrokeCanvas = 2048;

std::vector<std::pair<int, int>> strokeOf(int side) {
  std::vector<std::pair<int, int>> pts;
  const int step = side / 4 > 0 ? side / 4 : 1;
  const int edge = side / 2 + 2;
  for (int y = edge; y + edge < kStrokeCanvas && pts.size() < 4096; y += side / 2 + 1)
    for (int x = edge; x + edge < kStrokeCanvas && pts.size() < 4096; x += step) pts.emplace_back(x, y);
  return pts;
}


void setStrokeTool(int side, bool soft) {
  PLR_SetSize(side);
  PLR_SetTool(1.0f, 0, 180, 200, soft ? 255 : 0, 0, 8, 0, 0, 0, 0, 0, 0, "", "", 0);
  PLR_SetAlpha(100);
  PLR_SetDensity(256);
  PLR_SetMixMode(32, 255);
  PLR_SetColor(200, 40, 90);
  PLR_SetRotateBrushMode(0, 0);
}

// Pixels one engine dab of this side and edge changes.
int64_t enginePaintedPerDab(int side, bool soft) {
  corvane_bench::makeDabCanvas(kStrokeCanvas);
  setStrokeTool(side, soft);
  const uint16_t* p = plr::doc().slots[1].pixels;
  const size_t n = size_t(kStrokeCanvas) * kStrokeCanvas * 4;
  std::vector<uint16_t> before(p, p + n);
  PLR_DrawDabGrit(kStrokeCanvas / 2, kStrokeCanvas / 2);
  PLR_DecDrawingLength();
  int64_t changed = 0;
  for (size_t i = 0; i < n; i += 4)
    changed += before[i] != p[i] || before[i + 1] != p[i + 1] || before[i + 2] != p[i + 2] || before[i + 3] != p[i + 3];
  PLR_DeleteImage();
  return changed;
}

void BM_DabStroke(benchmark::State& state) {
  const int radius = int(state.range(0));
  const bool soft = state.range(1) != 0;
  const int64_t perDab = enginePaintedPerDab(2 * radius, soft);
  corvane_bench::makeDabCanvas(kStrokeCanvas);
  setStrokeTool(2 * radius, soft);
  const auto pts = strokeOf(2 * radius);
  for (auto _ : state) {
    for (const auto& p : pts) {
      PLR_DrawDabGrit(p.first, p.second);
      PLR_DecDrawingLength();
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pts.size()));
  state.counters["painted_px"] = benchmark::Counter(double(perDab) * double(pts.size()) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
  state.counters["px_per_dab"] = double(perDab);
  PLR_DeleteImage();
}
BENCHMARK(BM_DabStroke)->ArgNames({"radius", "soft"})->ArgsProduct({{5, 25, 100, 400}, {0, 1}});

#ifdef CORVANE_HAVE_MYPAINT
// libmypaint's round dab of the same radius: hardness 1 for a hard edge and 0.05 for the
// nearly fully soft one (0 would paint nothing), opaque normal paint, one begin/end atomic
// batch per stroke as its documentation recommends, one thread as the engine has.
void myPaintStroke(MyPaintSurface* surface, const std::vector<std::pair<int, int>>& pts, float radius,
                   float hardness) {
  mypaint_surface_begin_atomic(surface);
  for (const auto& p : pts)
    mypaint_surface_draw_dab(surface, float(p.first), float(p.second), radius, 0.78f, 0.16f, 0.35f, 1.0f, hardness,
                             1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
  mypaint_surface_end_atomic(surface, nullptr);
}

// The whole surface, tile by tile, as 16-bit RGBA.
std::vector<uint16_t> myPaintPixels(MyPaintSurface* surface) {
  MyPaintTiledSurface* tiled = reinterpret_cast<MyPaintTiledSurface*>(surface);
  const int tiles = kStrokeCanvas / MYPAINT_TILE_SIZE;
  const size_t tileElems = size_t(MYPAINT_TILE_SIZE) * MYPAINT_TILE_SIZE * 4;
  std::vector<uint16_t> all;
  all.reserve(size_t(tiles) * tiles * tileElems);
  for (int ty = 0; ty < tiles; ++ty)
    for (int tx = 0; tx < tiles; ++tx) {
      MyPaintTileRequest req;
      mypaint_tile_request_init(&req, 0, tx, ty, TRUE);
      tiled->tile_request_start(tiled, &req);
      all.insert(all.end(), req.buffer, req.buffer + tileElems);
      tiled->tile_request_end(tiled, &req);
    }
  return all;
}

// Pixels one libmypaint dab changes.
int64_t myPaintPaintedPerDab(float radius, float hardness) {
  MyPaintFixedTiledSurface* fixed = mypaint_fixed_tiled_surface_new(kStrokeCanvas, kStrokeCanvas);
  MyPaintSurface* surface = mypaint_fixed_tiled_surface_interface(fixed);
  const std::vector<uint16_t> before = myPaintPixels(surface);
  myPaintStroke(surface, {{kStrokeCanvas / 2, kStrokeCanvas / 2}}, radius, hardness);
  const std::vector<uint16_t> after = myPaintPixels(surface);
  int64_t painted = 0;
  for (size_t i = 0; i < before.size(); i += 4)
    painted += before[i] != after[i] || before[i + 1] != after[i + 1] || before[i + 2] != after[i + 2] ||
               before[i + 3] != after[i + 3];
  mypaint_surface_unref(surface);
  return painted;
}

void BM_MyPaintStroke(benchmark::State& state) {
  const float radius = float(state.range(0));
  const float hardness = state.range(1) ? 0.05f : 1.0f;
  omp_set_num_threads(1);
  const int64_t perDab = myPaintPaintedPerDab(radius, hardness);
  MyPaintFixedTiledSurface* fixed = mypaint_fixed_tiled_surface_new(kStrokeCanvas, kStrokeCanvas);
  MyPaintSurface* surface = mypaint_fixed_tiled_surface_interface(fixed);
  const auto pts = strokeOf(2 * int(state.range(0)));
  for (auto _ : state) myPaintStroke(surface, pts, radius, hardness);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pts.size()));
  state.counters["painted_px"] = benchmark::Counter(double(perDab) * double(pts.size()) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
  state.counters["px_per_dab"] = double(perDab);
  mypaint_surface_unref(surface);
}
BENCHMARK(BM_MyPaintStroke)->ArgNames({"radius", "soft"})->ArgsProduct({{5, 25, 100, 400}, {0, 1}});
#endif

}  // namespace
