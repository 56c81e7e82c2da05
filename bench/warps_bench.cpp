// The named effects' transforms on a 4000 x 3000 RGBA picture with bilinear sampling (the
// second argument 1; 2 is bicubic, the effects' own mode, against vips' "bicubic"), and
// "Oil Paint" and "Edge2" on 2000 x 2000. Rows:
//   BM_Transform       our transform list: the map computed and sampled, per row;
//   BM_TransformRemap  our sampler alone along the transform's precomputed map;
//   BM_VipsMapim       libvips vips_mapim along the same precomputed map (its bilinear or
//                      bicubic interpolator, one thread, cache off, written to memory).
// Points without a source are given to both samplers as (-1e6, -1e6), outside the picture.
#include "vips_peer.h"
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/filters/filters.h"
#include "platform/filters/stylise.h"
#include "platform/transform/transform.h"

#ifdef CORVANE_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace {

// Sets a precomputed coordinate map against the full transform, and the same map against libvips.
// addTransform fills a list for one index, mapOf turns it into a map of source coordinates, and
// vipsIndex interleaves that map for vips_mapim. Pictures, maps and vips indexes are cached in
// function statics and built before the timed loops begin. The 2000 x 2000 rows use the second
// cached picture, with three channels.
constexpr int kW = 4000, kH = 3000;

const std::vector<uint8_t>& picture(int w, int h, int ch) {
  static std::vector<uint8_t> p[2];
  // Only the width picks the cache slot, and the first call fixes its contents. This holds while
  // the callers ask for just 4000 x 3000 x 4 and 2000 x 2000 x 3; another shape needs a slot of
  // its own.
  std::vector<uint8_t>& v = p[w == kW ? 0 : 1];
  if (v.empty()) {
    v.resize(size_t(w) * h * ch);
    std::mt19937 rng(23);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < ch; ++c) {
          // The weights of the two ramps add up to 4, so each colour leans differently between
          // across and down. At x = 2000, y = 0 the across ramp is 127 and the channels get 31, 63
          // and 95.
          const int base = c == 3 ? 255 : ((x * 255 / w) * (c + 1) + (y * 255 / h) * (3 - c)) / 4;
          // Noise of -20 to 20. The cast comes before the subtraction, which would otherwise wrap
          // in unsigned arithmetic. Channel 3 gets it too, so after the clamp it lies between 235
          // and 255.
          const int n = base + int(rng() % 41) - 20;
          v[(size_t(y) * w + x) * ch + c] = uint8_t(n < 0 ? 0 : (n > 255 ? 255 : n));
        }
  }
  return v;
}

// The order must match the cases of addTransform, since one index picks both the transform and its
// label. kTransforms is the length of this table and also sizes the map caches.
const char* const kNames[] = {"Elliptical", "Lens",   "Marble",  "Offset", "Pinch",   "Ripple",
                              "Spin",       "Spin Wave", "Wave", "Wow",    "Zig Zag", "Frosted Glass"};
constexpr int kTransforms = 12;

// Each transform as its named effect sets it up at mid sliders (radius s1 = 80).
void addTransform(pf::TransformList& l, int k) {
  const int w = kW, h = kH, m = kW;
  // 0.8 x 4000 = 3200 pixels, taken from the width, the longer side.
  const double r = 0.8 * m;
  switch (k) {
    case 0: l.addElliptical(w, h, 0.8 * w, 0.8 * h, 0, 0, 2); break;
    case 1: l.addLens(w, h, r, 0, 0); break;
    case 2: l.addMarble(w, h, 3.0, 43, 43, 1); break;
    case 3: l.addOffset(w, h, 400, -300, 1); break;
    case 4: l.addPinch(w, h, r, 50, 0, 0); break;
    case 5: l.addRipple(w, h, r, 50, 50, 0, 0, 1); break;
    case 6: l.addSpin(w, h, r, 90, 0, 0); break;
    case 7: l.addSpinWave(w, h, r, 90, 50, 0, 0); break;
    case 8: l.addWave(w, h, 10, 50, 0); break;
    case 9: l.addWow(w, h, r, 0); break;
    case 10: l.addZigZag(w, h, 10, 50, 0); break;
    // Index 11, "Frosted Glass", lands here, and so would an index without a case of its own.
    default: l.addRandom(w, h, 25, 1); break;
  }
}

struct Map {
  std::vector<float> x, y;
};
const Map& mapOf(int k) {
  // A map takes 96 MB (12,000,000 pixels, two floats each) and stays until the process ends, so
  // running all twelve holds about 1.15 GB. The vips indexes add the same again.
  static Map maps[kTransforms];
  Map& m = maps[k];
  if (m.x.empty()) {
    pf::TransformList l;
    addTransform(l, k);
    m.x.resize(size_t(kW) * kH);
    m.y.resize(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y) l.mapRow(y, kW, &m.x[size_t(y) * kW], &m.y[size_t(y) * kW]);
    // One NaN coordinate replaces both, so (NaN, 12) becomes (-1e6, -1e6). Doing it in the cached
    // map gives our sampler and vips the same points.
    for (size_t i = 0; i < m.x.size(); ++i)
      if (std::isnan(m.x[i]) || std::isnan(m.y[i])) m.x[i] = m.y[i] = -1e6f;
  }
  return m;
}

// Wraps the vector without copying; rows are packed at w x ch bytes, so b must hold w x h x ch
// bytes and outlive the view. It takes a non-const vector, which is why callers copy the const
// picture first.
pf::MutableImageView viewOf(std::vector<uint8_t>& b, int w, int h, int ch) {
  return pf::MutableImageView{b.data(), w, h, size_t(w) * ch, pf::bytePixels(ch)};
}

void BM_Transform(benchmark::State& state) {
  const int k = int(state.range(0));
  const pf::Sampling sampling = pf::Sampling(state.range(1));
  std::vector<uint8_t> src = picture(kW, kH, 4);
  std::vector<uint8_t> dst(src.size());
  pf::TransformList l;
  // The list is set up once, untimed; process then works out the coordinates and samples in every
  // iteration.
  addTransform(l, k);
  for (auto _ : state) {
    if (!l.process(viewOf(src, kW, kH, 4), viewOf(dst, kW, kH, 4), sampling, 0))
      state.SkipWithError("transform failed");
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
  state.SetLabel(kNames[k]);
}
// Twelve transforms by two sampling modes, 24 rows. Wall time is used here as well, so these rows
// compare directly with BM_VipsMapim.
BENCHMARK(BM_Transform)->ArgsProduct({benchmark::CreateDenseRange(0, kTransforms - 1, 1), {1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TransformRemap(benchmark::State& state) {
  const int k = int(state.range(0));
  std::vector<uint8_t> src = picture(kW, kH, 4);
  std::vector<uint8_t> dst(src.size());
  // Fetched before the loop, so building the map is not timed. The gap to BM_Transform with the
  // same arguments is roughly the cost of computing coordinates.
  const Map& m = mapOf(k);
  const pf::Sampling sampling = pf::Sampling(state.range(1));
  for (auto _ : state) {
    if (!pf::remap(viewOf(src, kW, kH, 4), viewOf(dst, kW, kH, 4), m.x.data(), m.y.data(), sampling, 0))
      state.SkipWithError("remap failed");
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
  state.SetLabel(kNames[k]);
}
BENCHMARK(BM_TransformRemap)->ArgsProduct({benchmark::CreateDenseRange(0, kTransforms - 1, 1), {1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kS = 2000;

void BM_OilPaint2000(benchmark::State& state) {
  std::vector<uint8_t> src = picture(kS, kS, 3);
  std::vector<uint8_t> dst(src.size());
  const int width = int(state.range(0));
  for (auto _ : state) {
    if (!pf::oilPaint(viewOf(src, kS, kS, 3), viewOf(dst, kS, kS, 3), width, 127, 0))
      state.SkipWithError("oil paint failed");
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kS) * kS);
  state.SetLabel(width == 14 ? "brush 14 (largest)" : "brush 6");
}
BENCHMARK(BM_OilPaint2000)->Arg(6)->Arg(14)->Unit(benchmark::kMillisecond)->UseRealTime();

// "Edge2" as the effect runs it: the grey plane of the picture, then Canny.
void BM_Edge2_2000(benchmark::State& state) {
  std::vector<uint8_t> src = picture(kS, kS, 3);
  // a receives the grey plane and b the edges, one byte a pixel with rows of kS bytes.
  std::vector<uint8_t> a(size_t(kS) * kS), b(a.size());
  for (auto _ : state) {
    // Both steps are timed, and a failed grey conversion skips the edge step.
    if (!pf::toGrey(viewOf(src, kS, kS, 3), a.data(), kS) ||
        !pf::cannyEdges(a.data(), kS, b.data(), kS, kS, kS, 1.5, 0.35, 0.75))
      state.SkipWithError("edge2 failed");
    benchmark::DoNotOptimize(b.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kS) * kS);
}
BENCHMARK(BM_Edge2_2000)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef CORVANE_HAVE_VIPS

// The map as a two-band float image, interleaved x, y.
const std::vector<float>& vipsIndex(int k) {
  static std::vector<float> idx[kTransforms];
  std::vector<float>& v = idx[k];
  if (v.empty()) {
    const Map& m = mapOf(k);
    v.resize(size_t(kW) * kH * 2);
    for (size_t i = 0; i < m.x.size(); ++i) {
      // Pixel i fills floats 2i and 2i + 1: x = 5, y = 1 is pixel 4005, stored at 8010 and 8011.
      v[2 * i] = m.x[i];
      v[2 * i + 1] = m.y[i];
    }
  }
  return v;
}

void BM_VipsMapim(benchmark::State& state) {
  if (!corvane_bench::vipsReady()) {
    state.SkipWithError("vips did not start");
    return;
  }
  const int k = int(state.range(0));
  const std::vector<uint8_t>& src = picture(kW, kH, 4);
  const std::vector<float>& index = vipsIndex(k);
  // Made once and shared by all iterations, then released after the loop, which the break on
  // failure also reaches.
  VipsInterpolate* interp = vips_interpolate_new(state.range(1) == 2 ? "bicubic" : "bilinear");
  for (auto _ : state) {
    // vips does not copy this memory, so the picture and the index must stay alive until the
    // images are released; both are statics. Creating the two images inside the loop is therefore
    // cheap.
    VipsImage* in = vips_image_new_from_memory(src.data(), src.size(), kW, kH, 4, VIPS_FORMAT_UCHAR);
    VipsImage* map = vips_image_new_from_memory(index.data(), index.size() * sizeof(float), kW, kH, 2,
                                                VIPS_FORMAT_FLOAT);
    VipsImage* out = nullptr;
    const int failed = (in && map) ? vips_mapim(in, &out, map, "interpolate", interp, nullptr) : 1;
    if (failed || !out) {
      state.SkipWithError(vips_error_buffer());
      if (in) g_object_unref(in);
      if (map) g_object_unref(map);
      break;
    }
    size_t size = 0;
    // vips evaluates lazily: vips_mapim only sets up the operation, and the pixels are computed
    // here. Without this call the row would time almost nothing.
    void* mem = vips_image_write_to_memory(out, &size);
    if (!mem || size < size_t(kW) * kH * 4) state.SkipWithError("vips wrote too little");
    benchmark::DoNotOptimize(mem);
    // The caller owns the returned buffer and frees it with GLib's g_free, which accepts null, so
    // the failed case needs no branch.
    g_free(mem);
    g_object_unref(out);
    g_object_unref(map);
    g_object_unref(in);
  }
  g_object_unref(interp);
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
  state.SetLabel(kNames[k]);
}
// vips works on a worker thread even at concurrency 1: wall time is the measure.
BENCHMARK(BM_VipsMapim)->ArgsProduct({benchmark::CreateDenseRange(0, kTransforms - 1, 1), {1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VipsCanny2000(benchmark::State& state) {
  if (!corvane_bench::vipsReady()) {
    state.SkipWithError("vips did not start");
    return;
  }
  std::vector<uint8_t> src = picture(kS, kS, 3);
  std::vector<uint8_t> a(size_t(kS) * kS);
  // The grey plane is made once outside the loop, whereas BM_Edge2_2000 times its conversion too;
  // allow for that when comparing them.
  pf::toGrey(viewOf(src, kS, kS, 3), a.data(), kS);
  for (auto _ : state) {
    VipsImage* in = vips_image_new_from_memory(a.data(), a.size(), kS, kS, 1, VIPS_FORMAT_UCHAR);
    VipsImage* out = nullptr;
    // The sigma matches the 1.5 that BM_Edge2_2000 passes to cannyEdges.
    if (!in || vips_canny(in, &out, "sigma", 1.5, nullptr) || !out) {
      state.SkipWithError(vips_error_buffer());
      if (in) g_object_unref(in);
      break;
    }
    size_t size = 0;
    void* mem = vips_image_write_to_memory(out, &size);
    // A lower bound of 4,000,000 bytes, one a pixel, so a wider output format passes as well.
    if (!mem || size < size_t(kS) * kS) state.SkipWithError("vips wrote too little");
    benchmark::DoNotOptimize(mem);
    g_free(mem);
    g_object_unref(out);
    g_object_unref(in);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kS) * kS);
  state.SetLabel("vips_canny (gradient only, no hysteresis)");
}
BENCHMARK(BM_VipsCanny2000)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace
