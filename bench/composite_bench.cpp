// Compositor and view renderer: what the user feels on every pointer move.
//
// CompositeLayer on 2048 x 2048 RGBA64 (per mode and kernel set), against a memcpy that moves
// as many bytes as one pass reads and writes (16 read + 8 written per pixel) and, when pixman
// is installed, pixman's operators on 8-bit a8r8g8b8 images of the same size. PLR_Render of a
// 1920 x 1080 view of a 4000 x 3000 page at 1:1, zoom 4 and 1:4 over 1, 8 and 32 layers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/layers.h"
#include "paint/blend_modes.h"
#include "paint/composite.h"
#include "pelorin.h"

#ifdef CORVANE_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

constexpr int kSide = 2048;
constexpr size_t kPixels = size_t(kSide) * kSide;

struct XorShift {
  uint64_t s;
  uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
};

void fillRandom(uint16_t* p, size_t pixels, uint64_t seed) {
  XorShift r{seed * 0x9E3779B97F4A7C15ull + 1};
  for (size_t i = 0; i < pixels; ++i) {
    const uint64_t v = r.next();
    std::memcpy(p + i * 4, &v, 8);
  }
}

// The compositor needs a canvas of the image's size.
void ensureCanvas(int w, int h) {
  if (plr::doc().width == w && plr::doc().height == h && plr::hasCanvas()) return;
  PLR_CreateImage(nullptr, w, h, 64, 32);
}

struct CompositeImages {
  std::vector<uint16_t> src, dst;
  CompositeImages() : src(kPixels * 4), dst(kPixels * 4) {
    fillRandom(src.data(), kPixels, 1);
    fillRandom(dst.data(), kPixels, 2);
  }
};
CompositeImages& images() {
  static CompositeImages im;
  return im;
}

// range(0): blend index, range(1): kernel set.
void BM_CompositeLayer(benchmark::State& state) {
  const int mode = int(state.range(0));
  const auto choice = plr::KernelChoice(state.range(1));
  if (!plr::forceKernels(choice)) {
    state.SkipWithError("kernel set not available");
    return;
  }
  ensureCanvas(kSide, kSide);
  CompositeImages& im = images();
  for (auto _ : state) {
    plr::CompositeLayer(im.src.data(), 0, 0, kSide, kSide, nullptr, im.dst.data(), mode, 0, 200, 0);
    benchmark::DoNotOptimize(im.dst.data());
    benchmark::ClobberMemory();
  }
  plr::forceKernels(plr::KernelChoice::Count);
  state.SetLabel(std::string(plr::kBlendModeNames[mode]) + " / " + plr::kernelSet(choice)->name);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixels) * 24);
}

void compositeArgs(benchmark::internal::Benchmark* b) {
  // Normal, Multiply, Screen, Overlay, Soft Light, Dodge; coverage: Alpha Black Outline
  // (integer) and Alpha Smooth Lum3 (double shading, the relief layers' mode).
  for (int mode : {0, 1, 2, 8, 10, 11, 21, 32})
    for (int k : {int(plr::KernelChoice::Avx2), int(plr::KernelChoice::Baseline),
                  int(plr::KernelChoice::Reference)})
      b->Args({mode, k});
}
BENCHMARK(BM_CompositeLayer)->Apply(compositeArgs)->Unit(benchmark::kMillisecond);

// Plain copies for the memory bound: 12 bytes per pixel copied moves the same 24 bytes per
// pixel as one compositing pass; 8 bytes per pixel is one layer's bytes.
void BM_Memcpy(benchmark::State& state) {
  const size_t bytes = kPixels * size_t(state.range(0));
  std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes) * 2);
}
BENCHMARK(BM_Memcpy)->ArgName("bytes_per_pixel")->Arg(12)->Arg(8)->Unit(benchmark::kMillisecond);

// The blend-pass bound: the cheapest two-input pass over the same bytes as one compositing
// pass (read source, read and write destination, 16-bit channels), d = (s + d) >> 1 on the
// widest vectors the processor has.
__attribute__((target("avx2"))) void averageInto(const uint16_t* __restrict s, uint16_t* __restrict d, size_t n) {
  for (size_t i = 0; i < n; ++i) d[i] = uint16_t((uint32_t(s[i]) + d[i]) >> 1);
}
void BM_BlendPassBound(benchmark::State& state) {
  ensureCanvas(kSide, kSide);
  CompositeImages& im = images();
  for (auto _ : state) {
    averageInto(im.src.data(), im.dst.data(), kPixels * 4);
    benchmark::DoNotOptimize(im.dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixels) * 24);
}
BENCHMARK(BM_BlendPassBound)->Unit(benchmark::kMillisecond);

#ifdef CORVANE_HAVE_PIXMAN
// pixman on premultiplied 8-bit images of the same size. Run once more with
// PIXMAN_DISABLE="sse2 ssse3 mmx fast wholeops" for pixman's general path of OVER (pixman
// reads that choice when it loads, so it cannot change within one run).
void BM_Pixman(benchmark::State& state) {
  const auto op = pixman_op_t(state.range(0));
  std::vector<uint32_t> src(kPixels), dst(kPixels);
  XorShift r{12345};
  for (size_t i = 0; i < kPixels; ++i) {
    const uint64_t v = r.next();
    const uint32_t a = uint32_t(v >> 56), red = uint32_t(v) % (a + 1), g = uint32_t(v >> 8) % (a + 1),
                   b = uint32_t(v >> 16) % (a + 1);
    src[i] = (a << 24) | (red << 16) | (g << 8) | b;
    dst[i] = 0xFF000000u | (uint32_t(v >> 24) & 0xFFFFFFu);
  }
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, src.data(), kSide * 4);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, dst.data(), kSide * 4);
  for (auto _ : state) {
    pixman_image_composite32(op, s, nullptr, d, 0, 0, 0, 0, 0, 0, kSide, kSide);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  pixman_image_unref(s);
  pixman_image_unref(d);
  const char* names[] = {"OVER", "MULTIPLY", "SCREEN", "OVERLAY", "HSL_HUE"};
  const pixman_op_t ops[] = {PIXMAN_OP_OVER, PIXMAN_OP_MULTIPLY, PIXMAN_OP_SCREEN, PIXMAN_OP_OVERLAY,
                             PIXMAN_OP_HSL_HUE};
  for (int i = 0; i < 5; ++i)
    if (ops[i] == op) state.SetLabel(names[i]);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
}
BENCHMARK(BM_Pixman)
    ->Arg(PIXMAN_OP_OVER)
    ->Arg(PIXMAN_OP_MULTIPLY)
    ->Arg(PIXMAN_OP_SCREEN)
    ->Arg(PIXMAN_OP_OVERLAY)
    ->Arg(PIXMAN_OP_HSL_HUE)
    ->Unit(benchmark::kMillisecond);
#endif

// ---- view -------------------------------------------------------------------------------

// One view pass over a run that stays in the first-level cache: the kernel's own cost.
void BM_ViewRowInCache(benchmark::State& state) {
  const auto choice = plr::KernelChoice(state.range(0));
  const plr::KernelSet* set = plr::kernelSet(choice);
  if (!set) {
    state.SkipWithError("kernel set not available");
    return;
  }
  std::vector<uint16_t> src(plr::kViewChunk * 4);
  fillRandom(src.data(), plr::kViewChunk, 9);
  static plr::AccRow acc{};
  plr::RowParams p;
  p.opacity = 256;
  p.preserveAlpha = true;
  for (auto _ : state) {
    set->modes[0].view[0](src.data(), nullptr, acc, plr::kViewChunk, p);
    benchmark::ClobberMemory();
  }
  state.SetLabel(set->name);
  state.SetItemsProcessed(int64_t(state.iterations()) * plr::kViewChunk);
}
BENCHMARK(BM_ViewRowInCache)->Arg(int(plr::KernelChoice::Avx2))->Arg(int(plr::KernelChoice::Baseline));


constexpr int kPageW = 4000, kPageH = 3000, kViewW = 1920, kViewH = 1080;
constexpr int kStackLayers = 32;

// 32 canvas-size layers of random colour and alpha, made once and kept while no other
// benchmark replaced the document.
void ensurePage() {
  static uint16_t* made = nullptr;
  if (plr::doc().width == kPageW && plr::doc().height == kPageH && made &&
      plr::doc().slots[kStackLayers].pixels == made)
    return;
  PLR_CreateImage(nullptr, kPageW, kPageH, 64, 32);
  for (int m = 1; m <= kStackLayers; ++m) {
    PLR_CreateLayer(m, kPageW, kPageH);
    fillRandom(plr::doc().slots[m].pixels, size_t(kPageW) * kPageH, uint64_t(m));
    PLR_SetLayerOptions(m, 1, 0, 100, "Normal");
  }
  PLR_SetLayer(1);
  made = plr::doc().slots[kStackLayers].pixels;
}

// range(0): visible layers, range(1): 1 = 1:1, 4 = zoom in 4, -4 = zoom out 1:4.
void BM_Render(benchmark::State& state) {
  const int visible = int(state.range(0));
  const int zoom = int(state.range(1));
  ensurePage();
  for (int m = 2; m <= kStackLayers; ++m) PLR_SetLayerOptions(m, m <= visible ? 1 : 0, 0, 100, "Normal");
  const int v = zoom > 0 ? zoom : 1, i = zoom < 0 ? -zoom : 1;
  PLR_SetScale(v, i);
  PLR_SetViewSize(kViewW, kViewH);
  const int pitch = kViewW * 3;
  std::vector<uint8_t> view(size_t(pitch) * kViewH);
  // The page rectangle the view shows, from the page's top-left corner.
  const int w = v > 1 ? kViewW / v : kViewW * i, h = v > 1 ? kViewH / v : kViewH * i;
  for (auto _ : state) {
    PLR_Render(view.data(), pitch, 0, 0, w, h);
    benchmark::DoNotOptimize(view.data());
    benchmark::ClobberMemory();
  }
  PLR_SetScale(1, 1);
  const int64_t shown = zoom < 0 ? int64_t(kPageW / i) * (kPageH / i) : int64_t(kViewW) * kViewH;
  state.SetItemsProcessed(int64_t(state.iterations()) * shown);
  state.counters["layers"] = visible;
}
BENCHMARK(BM_Render)
    ->ArgsProduct({{1, 8, 32}, {1, 4, -4}})
    ->Unit(benchmark::kMillisecond);

// The floor under BM_Render: only reading, row by row, the page bytes a render of that many
// layers must read (each layer's part of every shown page row; at 1:4 every cache line of
// every fourth row holds a sample), with nothing composited or written.
void BM_RenderReadBound(benchmark::State& state) {
  const int visible = int(state.range(0));
  const int zoom = int(state.range(1));
  ensurePage();
  const int i = zoom < 0 ? -zoom : 1;
  const int w = zoom > 1 ? kViewW / zoom : kViewW * i, h = zoom > 1 ? kViewH / zoom : kViewH * i;
  const int cols = std::min(w, kPageW), rows = std::min(h, kPageH);
  uint64_t sum = 0;
  for (auto _ : state) {
    for (int y = 0; y < rows; y += i)
      for (int m = 1; m <= visible; ++m) {
        const uint64_t* p = reinterpret_cast<const uint64_t*>(plr::doc().slots[m].pixels + size_t(y) * kPageW * 4);
        uint64_t a = 0, b = 0;
        for (int x = 0; x + 1 < cols; x += 2) {
          if ((x & 7) == 0) __builtin_prefetch(p + x + 512);  // as far ahead as the render asks
          a ^= p[x];
          b ^= p[x + 1];
        }
        sum += a ^ b;
      }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * visible * int64_t(rows / i) * cols * 8);
  state.counters["layers"] = visible;
}
BENCHMARK(BM_RenderReadBound)->ArgsProduct({{1, 8}, {1, 4, -4}})->Unit(benchmark::kMillisecond);

}  // namespace
