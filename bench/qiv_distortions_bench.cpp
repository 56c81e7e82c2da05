// Distortions and smears of the effect library on a 4000 x 3000 picture, in pixels per second
// (items = output pixels): Rotate, Zoom, Twirl, Waves, Kaleidoscope, Sine Distortion, Voxel
// and Scratch (20 % density, length 20), each through its fast path and its reference
// kernel. Where libvips is installed the same binary turns the same picture with vips_rotate
// (bilinear, one thread, cache off, written to memory).
#include "vips_peer.h"
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "core/prim_fast_paths.h"
#include "core/state.h"
#include "library/catalogue.h"
#include "qiv.h"

#ifdef CORVANE_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace {

constexpr int kW = 4000, kH = 3000;

const std::vector<uint8_t>& Picture() {
  static const std::vector<uint8_t> px = [] {
    std::vector<uint8_t> v(size_t(kW) * kH * 4);
    std::mt19937 rng(5);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
  }();
  return px;
}

// One effect record over working buffers holding the picture; every iteration restores the
// picture and runs the record (its copy to the LayerBuffer included).
void RunEffect(benchmark::State& st, int effect, std::vector<std::pair<int, int32_t>> words, bool fast) {
  QIV_Finish();
  QIV_Initialize();
  QIV_AddEffect(effect, 1);
  for (const auto& w : words) QIV_SetEffectValue(0, w.first, w.second);
  if (QIV_InitBuffers_WH(kW, kH) != 1) {
    st.SkipWithError("no buffers");
    return;
  }
  qiv::LibraryState& s = qiv::state();
  s.CurrentWrapFlag = 1;
  const bool saved = qiv::PrimFastPaths();
  qiv::SetPrimFastPaths(fast);
  uint64_t check = 0;
  for (auto _ : st) {
    st.PauseTiming();
    std::memcpy(s.ImageBuffer.data(), Picture().data(), Picture().size());
    st.ResumeTiming();
    qiv::RunEffect(0);
    benchmark::ClobberMemory();
    check += s.ImageBuffer.data()[(size_t(kH / 2) * kW + kW / 3) * 4];
  }
  qiv::SetPrimFastPaths(saved);
  benchmark::DoNotOptimize(check);
  st.SetItemsProcessed(st.iterations() * int64_t(kW) * kH);
  QIV_Finish();
}

void BM_QivRotate(benchmark::State& st) { RunEffect(st, 51, {{3, 17}, {4, 100}}, st.range(0) == 1); }
void BM_QivZoomWhole(benchmark::State& st) { RunEffect(st, 50, {{3, 150}, {7, 0}}, st.range(0) == 1); }
void BM_QivZoomSmooth(benchmark::State& st) { RunEffect(st, 50, {{3, 150}, {7, 1}}, st.range(0) == 1); }
void BM_QivTwirl(benchmark::State& st) { RunEffect(st, 6, {}, st.range(0) == 1); }
void BM_QivWaves(benchmark::State& st) { RunEffect(st, 16, {}, st.range(0) == 1); }
void BM_QivKaleidoscope(benchmark::State& st) { RunEffect(st, 49, {{5, 4}}, st.range(0) == 1); }
void BM_QivSineDistortion(benchmark::State& st) { RunEffect(st, 13, {}, st.range(0) == 1); }
void BM_QivVoxel(benchmark::State& st) { RunEffect(st, 22, {}, st.range(0) == 1); }
void BM_QivScratch(benchmark::State& st) { RunEffect(st, 56, {{5, 20}}, st.range(0) == 1); }
// Argument 1: fast path; 0: reference kernel.
BENCHMARK(BM_QivRotate)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QivZoomWhole)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QivZoomSmooth)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QivTwirl)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QivWaves)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QivKaleidoscope)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QivSineDistortion)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QivVoxel)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QivScratch)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef CORVANE_HAVE_VIPS

// vips_rotate by 17 degrees, bilinear; its output is the bounding box of the turned picture,
// so items are its own output pixels. Argument 1: the output cropped to the 4000 x 3000
// centre (vips_affine with that output area), the same pixel count as the effect.
void BM_VipsRotateBilinear(benchmark::State& st) {
  if (!corvane_bench::vipsReady()) {
    st.SkipWithError("vips did not start");
    return;
  }
  const bool cropped = st.range(0) == 1;
  const std::vector<uint8_t>& src = Picture();
  VipsInterpolate* bilinear = vips_interpolate_new("bilinear");
  int64_t pixels = 0;
  uint64_t check = 0;
  for (auto _ : st) {
    VipsImage* in = vips_image_new_from_memory(src.data(), src.size(), kW, kH, 4, VIPS_FORMAT_UCHAR);
    VipsImage* out = nullptr;
    int failed;
    if (cropped) {
      const double r = -17.0 * 3.141592653589793 / 180.0;
      const double c = std::cos(r), s = std::sin(r);
      // Output pixel (x, y) of the centred area maps back about the picture's centre.
      const double cx = (kW - 1) * 0.5, cy = (kH - 1) * 0.5;
      VipsArrayInt* area = vips_array_int_newv(4, 0, 0, kW, kH);
      failed = vips_affine(in, &out, c, -s, s, c, "interpolate", bilinear, "oarea", area, "odx",
                           cx - (c * cx - s * cy), "ody", cy - (s * cx + c * cy), nullptr);
      vips_area_unref(VIPS_AREA(area));
    } else {
      failed = vips_rotate(in, &out, 17.0, "interpolate", bilinear, nullptr);
    }
    if (failed) {
      st.SkipWithError(vips_error_buffer());
      g_object_unref(in);
      break;
    }
    size_t size = 0;
    void* mem = vips_image_write_to_memory(out, &size);
    pixels = int64_t(out->Xsize) * out->Ysize;
    check += static_cast<uint8_t*>(mem)[size / 2];
    g_free(mem);
    g_object_unref(out);
    g_object_unref(in);
  }
  g_object_unref(bilinear);
  benchmark::DoNotOptimize(check);
  st.SetItemsProcessed(st.iterations() * pixels);
}
// vips works on a worker thread even at concurrency 1: wall time is the measure.
BENCHMARK(BM_VipsRotateBilinear)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace
