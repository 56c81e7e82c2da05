// The named effects' heaviest filters on a 4000 x 3000 picture: Gaussian blur at a small
// and a large sigma, median and maximum at the largest window (41 x 41), the unsharp mask
// and histogram equalisation. libvips (when installed) runs the same work on the same
// picture in the same binary: one thread, cache off, the result written to memory.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "pelorin.h"
#include "platform/filters/filters.h"

#ifdef CORVANE_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace {

constexpr int kW = 4000, kH = 3000;

// Gradients with noise, so histograms and windows are not trivial.
const std::vector<uint8_t>& picture(int ch) {
  static std::vector<uint8_t> p[5];
  if (p[ch].empty()) {
    p[ch].resize(size_t(kW) * kH * ch);
    std::mt19937 rng(17);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        for (int c = 0; c < ch; ++c) {
          const int base = c == 3 ? 255 : ((x * 255 / kW) * (c + 1) + (y * 255 / kH) * (3 - c)) / 4;
          const int v = base + int(rng() % 41) - 20;
          p[ch][(size_t(y) * kW + x) * ch + c] = uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
  }
  return p[ch];
}

pf::MutableImageView viewOf(std::vector<uint8_t>& b, int ch) {
  return pf::MutableImageView{b.data(), kW, kH, size_t(kW) * ch, pf::bytePixels(ch)};
}

// Rows: 0 Gaussian sigma 1.5, 1 Gaussian sigma 30, 2 median 41 x 41, 3 maximum 41 x 41,
// 4 unsharp mask (RGB24, sigma 2.2, amount 1, threshold 0), 5 histogram equalisation.
const char* const kLabels[] = {"gauss sigma 1.5", "gauss sigma 30", "median 41x41", "maximum 41x41",
                               "unsharp sigma 2.2", "hist equal"};
constexpr int kRadius = 20;

void BM_NamedEffectFilter(benchmark::State& state) {
  const int row = int(state.range(0));
  const int ch = row == 4 ? 3 : 4;
  std::vector<uint8_t> src = picture(ch);
  std::vector<uint8_t> dst(src.size());
  for (auto _ : state) {
    bool ok = false;
    switch (row) {
      case 0: ok = pf::gaussianBlur(viewOf(src, ch), viewOf(dst, ch), 1.5, 15); break;
      case 1: ok = pf::gaussianBlur(viewOf(src, ch), viewOf(dst, ch), 30.0, 15); break;
      case 2: ok = pf::windowFilter(viewOf(src, ch), viewOf(dst, ch), pf::WindowFilter::Median, kRadius, 15); break;
      case 3: ok = pf::windowFilter(viewOf(src, ch), viewOf(dst, ch), pf::WindowFilter::Maximum, kRadius, 15); break;
      case 4: ok = pf::unsharpMask(viewOf(src, ch), viewOf(dst, ch), 0, 1.0, 2.2, 7); break;
      case 5:
        state.PauseTiming();
        std::memcpy(dst.data(), src.data(), src.size());
        state.ResumeTiming();
        ok = pf::histogramEqualize(viewOf(dst, ch), 0, 255, 15);
        break;
    }
    if (!ok) state.SkipWithError("filter failed");
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
  state.SetLabel(kLabels[row]);
}
BENCHMARK(BM_NamedEffectFilter)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Whole named effects on a 4000 x 3000 layer: the filter plus the refresh and the load
// back through the mask.
struct NamedRow {
  const char* name;
  int v1, v2, v3, v4;
};
const NamedRow kNamedRows[] = {
    {"Gaussian Blur", 10, 0, 0, 0},      // sigma 1.5
    {"Gaussian Blur", 200, 0, 0, 0},     // sigma 30
    {"Median", 1000, 0, 0, 0},           // 41 x 41
    {"Unsharp Mask", 0, 1000, 500, 0},   // one pass
    {"Histogram Equalize", 0, 1000, 0, 0},
    {"Motion Blur", 700, 1000, 1000, 0}, // 20 pixels, 100 steps
    {"Hugo Noise", 500, 500, 500, 0},
    {"Perlin Noise", 500, 0, 0, 0},
};

void BM_IPLImageProcess(benchmark::State& state) {
  const NamedRow& row = kNamedRows[state.range(0)];
  PLR_CreateImage(nullptr, kW, kH, 64, 32);
  PLR_CreateLayer(1, kW, kH);
  PLR_SetLayerOptions(1, 1, 0, 100, "Normal");
  PLR_SetLayer(1);
  PLR_IPLAllocSrcBuffer32();
  PLR_IPLSetSrcBuffer32(picture(4).data());
  PLR_LoadRGBA32(picture(4).data(), kW * 4, 0);
  PLR_IPLAllocDstBuffer32();
  for (auto _ : state) {
    if (PLR_IPLImageProcess(nullptr, row.name, 1, row.v1, row.v2, row.v3, row.v4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            0, nullptr) != 1)
      state.SkipWithError("effect did not run");
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
  state.SetLabel(row.name);
  PLR_DeleteImage();
}
BENCHMARK(BM_IPLImageProcess)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef CORVANE_HAVE_VIPS
bool vipsReady() {
  static const bool ready = [] {
    if (VIPS_INIT("corvane_bench")) return false;
    vips_concurrency_set(1);
    vips_cache_set_max(0);
    vips_cache_set_max_mem(0);
    return true;
  }();
  return ready;
}

void BM_VipsNamedEffectFilter(benchmark::State& state) {
  if (!vipsReady()) {
    state.SkipWithError("vips did not start");
    return;
  }
  const int row = int(state.range(0));
  const int ch = row == 4 ? 3 : 4;
  const std::vector<uint8_t>& src = picture(ch);
  const int side = 2 * kRadius + 1;
  for (auto _ : state) {
    VipsImage* in = vips_image_new_from_memory(src.data(), src.size(), kW, kH, ch, VIPS_FORMAT_UCHAR);
    VipsImage* out = nullptr;
    int failed = 1;
    if (in) {
      switch (row) {
        case 0: failed = vips_gaussblur(in, &out, 1.5, nullptr); break;
        case 1: failed = vips_gaussblur(in, &out, 30.0, nullptr); break;
        case 2: failed = vips_rank(in, &out, side, side, side * side / 2, nullptr); break;
        case 3: failed = vips_rank(in, &out, side, side, side * side - 1, nullptr); break;
        case 4:
          in->Type = VIPS_INTERPRETATION_sRGB;
          failed = vips_sharpen(in, &out, "sigma", 2.2, nullptr);
          break;
        case 5: failed = vips_hist_equal(in, &out, nullptr); break;
      }
    }
    if (failed || !out) {
      state.SkipWithError(vips_error_buffer());
      if (in) g_object_unref(in);
      return;
    }
    size_t size = 0;
    void* mem = vips_image_write_to_memory(out, &size);
    if (!mem || size < size_t(kW) * kH * ch) state.SkipWithError("vips wrote too little");
    benchmark::DoNotOptimize(mem);
    g_free(mem);
    g_object_unref(out);
    g_object_unref(in);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
  state.SetLabel(kLabels[row]);
}
// vips works on a worker thread even at concurrency 1: wall time is the measure.
BENCHMARK(BM_VipsNamedEffectFilter)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace
