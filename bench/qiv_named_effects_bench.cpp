// The effect-library named effects on a 4000 x 3000 layer: "Rotate" and "Twirl" (two runs,
// alpha and colour, no swap) and "Plasma" (one run, red and blue swapped around it) through
// PLR_IPLImageProcess, beside the bare library call on the same pixels with the same slot
// words, so the cost of the hand-off (refresh, swaps, alpha plane, load back) shows. The
// hand-off kernels and one plain canvas pass (the load) are timed alone as the unit.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "document/document.h"
#include "effects/qiv.h"
#include "filters/named_effects.h"
#include "filters/qiv_effects.h"
#include "filters/qiv_handoff.h"
#include "pelorin.h"

namespace {

constexpr int kW = 4000, kH = 3000;

struct Row {
  const char* name;
  int variant, v1, v2, v3, style1;
};
const Row kRows[] = {
    {"Rotate", 1, 600, 100, 0, 0},   // 72 degrees, scale 100
    {"Twirl", 1, 700, 500, 500, 0},  // 144 degrees
    {"Plasma", 5, 500, 0, 0, 1},     // roughness 250, current colour
};
const char* const kKernelLabels[] = {"refresh as BGRA32", "swap red and blue", "alpha plane out", "load (one pass)",
                                     "plain refresh",     "alpha plane in"};

const std::vector<uint8_t>& picture() {
  static std::vector<uint8_t> p;
  if (p.empty()) {
    p.resize(size_t(kW) * kH * 4);
    std::mt19937 rng(23);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        uint8_t* q = &p[(size_t(y) * kW + x) * 4];
        q[0] = uint8_t(x * 255 / kW + rng() % 9);
        q[1] = uint8_t(y * 255 / kH + rng() % 9);
        q[2] = uint8_t((x + y) & 0xFF);
        q[3] = uint8_t(x < kW / 2 ? 255 : 128 + rng() % 64);
      }
  }
  return p;
}

void makeDocument() {
  PLR_CreateImage(nullptr, kW, kH, 64, 32);
  PLR_CreateLayer(1, kW, kH);
  PLR_SetLayerOptions(1, 1, 0, 100, "Normal");
  PLR_SetLayer(1);
  PLR_LoadRGBA32(picture().data(), kW * 4, 0);
  PLR_IPLAllocSrcBuffer32();
  PLR_IPLAllocDstBuffer32();
}

// The slot words the named path sets for a row, worked out as the dispatcher does.
int rowSlots(const Row& r, plr::qivfx::SlotValue* v) {
  plr::EffectArgs a;
  a.name = r.name;
  a.variant1 = r.variant;
  const int vals[3] = {r.v1, r.v2, r.v3};
  for (int i = 0; i < 3; ++i) a.s[i] = float(double(vals[i]) * 0.1);
  a.style1 = r.style1;
  a.r = 200;
  a.g = 120;
  a.b = 40;
  a.w = kW;
  a.h = kH;
  a.area1000 = kW * kH / 1000;
  a.area10000 = kW * kH / 10000;
  return plr::qivfx::slotValues(r.name, a, v);
}

void BM_QivNamedPath(benchmark::State& state) {
  const Row& r = kRows[state.range(0)];
  makeDocument();
  const std::vector<uint16_t> before(plr::doc().current->pixels, plr::doc().current->pixels + size_t(kW) * kH * 4);
  for (auto _ : state) {
    if (PLR_IPLImageProcess(nullptr, r.name, r.variant, r.v1, r.v2, r.v3, 0, 0, 0, r.style1, 0, 0, 0, 0, 0, 0, 0, 200,
                            120, 40, nullptr) != 1)
      state.SkipWithError("effect did not run");
  }
  if (std::memcmp(before.data(), plr::doc().current->pixels, before.size() * 2) == 0)
    state.SkipWithError("the layer did not change");
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
  state.SetLabel(r.name);
  PLR_DeleteImage();
}
BENCHMARK(BM_QivNamedPath)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// One library run, as a caller holding BGRA32 pixels would make it.
void BM_QivBareCall(benchmark::State& state) {
  const Row& r = kRows[state.range(0)];
  const plr::qivfx::NumberedEffect* e = plr::qivfx::findNumberedEffect(r.name);
  plr::qivfx::SlotValue v[plr::qivfx::kMaxSlotValues];
  const int n = rowSlots(r, v);
  std::vector<uint8_t> pixels = picture();
  for (auto _ : state) {
    QIV_Initialize();
    QIV_AddEffect(e->effect, 1);
    for (int i = 0; i < n; ++i) QIV_SetEffectValue(0, v[i].slot, v[i].value);
    if (!QIV_ExecuteScriptOnImage(pixels.data(), kW, kH)) state.SkipWithError("run failed");
    QIV_Finish();
  }
  if (pixels == picture()) state.SkipWithError("the pixels did not change");
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
  state.SetLabel(r.name);
}
BENCHMARK(BM_QivBareCall)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The hand-off's passes alone: 0 the refresh that also swaps, 1 a swap, 2 the alpha plane
// out of byte 0, 3 the load back through the mask (the unit "one canvas pass"), 4 the plain
// refresh (RGBA32), 5 the alpha plane into byte 3.
void BM_QivHandOffPass(benchmark::State& state) {
  const int row = int(state.range(0));
  makeDocument();
  const size_t n = size_t(kW) * kH;
  uint8_t* src = plr::doc().work.src32.data;
  std::vector<uint8_t> plane(n);
  for (auto _ : state) {
    switch (row) {
      case 0: plr::qivfx::layerToBGRA32(plr::doc().current->pixels, src, n); break;
      case 1: plr::qivfx::swapRedBlue(src, n); break;
      case 2: plr::qivfx::takeChannel(src, 0, plane.data(), n); break;
      case 3: PLR_LoadRGBA32(src, kW * 4, 1); break;
      case 4: PLR_GetRGBA32(src, kW * 4); break;
      case 5: plr::qivfx::putChannel(src, 3, plane.data(), n); break;
    }
    benchmark::DoNotOptimize(src);
    benchmark::DoNotOptimize(plane.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(n));
  state.SetLabel(kKernelLabels[row]);
  PLR_DeleteImage();
}
BENCHMARK(BM_QivHandOffPass)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
