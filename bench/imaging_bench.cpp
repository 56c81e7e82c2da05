// Whole-document resize, the resampler on one RGBA32 picture (beside single-threaded
// libvips on the same picture and kernel, when it is installed), the mean blur and the pan.
#include "vips_peer.h"
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "document/document.h"
#include "pelorin.h"
#include "platform/raster/resample.h"

#ifdef CORVANE_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace {

constexpr int kW = 4000, kH = 3000;

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  std::mt19937 rng(seed);
  for (size_t i = 0; i + 4 <= n; i += 4) {
    const uint32_t r = rng();
    std::memcpy(&v[i], &r, 4);
  }
  return v;
}

// A smooth-ish picture: gradients plus noise, like a painting more than white noise.
const std::vector<uint8_t>& picture() {
  static const std::vector<uint8_t> p = [] {
    std::vector<uint8_t> v = randomBytes(size_t(kW) * kH * 4, 7);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        uint8_t* q = &v[(size_t(y) * kW + x) * 4];
        q[0] = uint8_t((x >> 4) + (q[0] & 15));
        q[1] = uint8_t((y >> 4) + (q[1] & 15));
        q[2] = uint8_t(((x + y) >> 5) + (q[2] & 31));
        q[3] = uint8_t(255 - (q[3] & 63));
      }
    return v;
  }();
  return p;
}

struct KernelCase {
  const char* method;  // the engine's name
  pf::ResampleOptions options;
#ifdef CORVANE_HAVE_VIPS
  VipsKernel vips;
#endif
};

const KernelCase kCases[] = {
#ifdef CORVANE_HAVE_VIPS
    {"Bilinear", {pf::ResampleMethod::Bilinear, pf::Kernel::Triangle}, VIPS_KERNEL_LINEAR},
    {"Bicubic", {pf::ResampleMethod::Bicubic, pf::Kernel::Catrom}, VIPS_KERNEL_CUBIC},
    {"Lanczos3", {pf::ResampleMethod::Kernel, pf::Kernel::Lanczos3}, VIPS_KERNEL_LANCZOS3},
#else
    {"Bilinear", {pf::ResampleMethod::Bilinear, pf::Kernel::Triangle}},
    {"Bicubic", {pf::ResampleMethod::Bicubic, pf::Kernel::Catrom}},
    {"Lanczos3", {pf::ResampleMethod::Kernel, pf::Kernel::Lanczos3}},
#endif
};

// range(0): kernel case; range(1): scale x 2 (1 = 0.5, 4 = 2).
double scaleOf(const benchmark::State& s) { return double(s.range(1)) / 2.0; }

void makeDocument4() {
  PLR_CreateImage(nullptr, kW, kH, 64, 32);
  const std::vector<uint8_t>& p = picture();
  for (int s = 1; s <= 4; ++s) {
    PLR_CreateLayer(s, kW, kH);
    PLR_SetLayerOptions(s, 1, 0, 100, "Normal");
    plr::LayerRecord& r = plr::doc().slots[s];
    for (size_t i = 0; i < size_t(kW) * kH * 4; ++i) r.pixels[i] = uint16_t(p[i] << 8);
  }
  PLR_SetLayer(1);
}

// The whole export: four 4000 x 3000 layers.
void BM_IPLResize4Layers(benchmark::State& state) {
  const KernelCase& k = kCases[state.range(0)];
  const double scale = scaleOf(state);
  const int W = int(kW * scale), H = int(kH * scale);
  for (auto _ : state) {
    state.PauseTiming();
    makeDocument4();
    state.ResumeTiming();
    benchmark::DoNotOptimize(PLR_IPLResize(W, H, k.method));
    state.PauseTiming();
    PLR_DeleteImage();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(W) * H * 4);
  state.SetLabel(k.method);
}
BENCHMARK(BM_IPLResize4Layers)
    ->ArgsProduct({{0, 1, 2}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The resampler alone on one RGBA32 picture; items = output pixels.
void BM_ResampleRGBA32(benchmark::State& state) {
  const KernelCase& k = kCases[state.range(0)];
  const double scale = scaleOf(state);
  const int W = int(kW * scale), H = int(kH * scale);
  const std::vector<uint8_t>& src = picture();
  std::vector<uint8_t> dst(size_t(W) * H * 4);
  const pf::ImageView in{src.data(), kW, kH, size_t(kW) * 4, pf::bytePixels(4)};
  const pf::MutableImageView out{dst.data(), W, H, size_t(W) * 4, pf::bytePixels(4)};
  for (auto _ : state) benchmark::DoNotOptimize(pf::resampleImage(in, out, k.options));
  state.SetItemsProcessed(state.iterations() * int64_t(W) * H);
  state.SetLabel(k.method);
}
BENCHMARK(BM_ResampleRGBA32)->ArgsProduct({{0, 1, 2}, {1, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef CORVANE_HAVE_VIPS
// The same picture and kernel through vips_resize, single-threaded, cache off, the
// result written to memory; items = output pixels.
void BM_VipsResizeRGBA32(benchmark::State& state) {
  if (!corvane_bench::vipsReady()) {
    state.SkipWithError("vips did not start");
    return;
  }
  const KernelCase& k = kCases[state.range(0)];
  const double scale = scaleOf(state);
  const std::vector<uint8_t>& src = picture();
  int64_t pixels = 0;
  for (auto _ : state) {
    VipsImage* in = vips_image_new_from_memory(src.data(), src.size(), kW, kH, 4, VIPS_FORMAT_UCHAR);
    VipsImage* out = nullptr;
    if (!in || vips_resize(in, &out, scale, "kernel", k.vips, nullptr)) {
      state.SkipWithError(vips_error_buffer());
      if (in) g_object_unref(in);
      return;
    }
    size_t size = 0;
    void* mem = vips_image_write_to_memory(out, &size);
    pixels = int64_t(out->Xsize) * out->Ysize;
    benchmark::DoNotOptimize(mem);
    g_free(mem);
    g_object_unref(out);
    g_object_unref(in);
  }
  state.SetItemsProcessed(state.iterations() * pixels);
  state.SetLabel(k.method);
}
// vips works on a worker thread even at concurrency 1: wall time is the measure.
BENCHMARK(BM_VipsResizeRGBA32)->ArgsProduct({{0, 1, 2}, {1, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// The n x n mean blur of a 4000 x 3000 RGB24 buffer (radius 15: n = 3; radius 90: n = 19).
void BM_BlurMoreBufferRGB24(benchmark::State& state) {
  const int radius = int(state.range(0));
  std::vector<uint8_t> buf = randomBytes(size_t(kW) * kH * 3, 9);
  for (auto _ : state) PLR_BlurMoreBufferRGB24(buf.data(), kW, kH, radius, 100);
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}
BENCHMARK(BM_BlurMoreBufferRGB24)->Arg(15)->Arg(90)->Unit(benchmark::kMillisecond);

// One move-tool step on a full 4000 x 3000 canvas: offset into DstBuffer32 and the load.
void BM_IPLPan(benchmark::State& state) {
  PLR_CreateImage(nullptr, kW, kH, 64, 32);
  PLR_CreateLayer(1, kW, kH);
  PLR_SetLayerOptions(1, 1, 0, 100, "Normal");
  PLR_SetLayer(1);
  PLR_IPLAllocSrcBuffer32();
  PLR_IPLAllocDstBuffer32();
  int i = 0;
  for (auto _ : state) {
    ++i;
    PLR_IPLPan(i % 97, i % 53, int(state.range(0)), 255, 255, 255, 0);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
  PLR_DeleteImage();
}
BENCHMARK(BM_IPLPan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
