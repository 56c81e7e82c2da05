// Clipboard and capture: copy and paste of a 4000 x 3000 layer through the process-local
// clipboard and through the X CLIPBOARD on a private Xvfb, the PNG coding of the same
// picture alone (what the X path adds beyond its pixel passes), and the capture of a
// 1920 x 1080 root window. Every row checks its result once before timing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "document/document.h"
#include "imaging/clipboard.h"
#include "pelorin.h"
#include "platform/codecs/image_codecs.h"
#include "platform/host/fast_paths.h"
#include "support/xvfb_fixture.h"

namespace {

constexpr int kW = 4000, kH = 3000;

// A layer of smooth gradients with a little noise, closer to a painting than noise.
void makePaintedDocument() {
  PLR_DeleteImage();
  PLR_CreateImage(nullptr, kW, kH, 64, 32);
  PLR_CreateLayer(1, kW, kH);
  PLR_SetLayer(1);
  plr::LayerRecord& r = plr::doc().slots[1];
  uint32_t s = 12345;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      s = s * 1103515245u + 12345u;
      const uint32_t n = (s >> 16) & 7;
      uint16_t* p = r.pixels + (size_t(y) * kW + size_t(x)) * 4;
      p[0] = uint16_t(((x * 255 / kW + n) & 255) << 8);
      p[1] = uint16_t(((y * 255 / kH + n) & 255) << 8);
      p[2] = uint16_t(((x + y) * 255 / (kW + kH)) << 8);
      p[3] = uint16_t((255 - n) << 8);
    }
}

bool scratchMatchesLayer() {
  const plr::ScratchImage& s = plr::doc().newRGBA;
  const plr::LayerRecord& r = plr::doc().slots[1];
  if (!s.pixels || s.width != kW || s.height != kH) return false;
  for (size_t i = 0; i < size_t(kW) * kH * 4; ++i)
    if (s.pixels[i] != uint8_t(r.pixels[i] >> 8)) return false;
  return true;
}

// The display the X rows use: a private Xvfb, started once for the whole run.
bool useXvfb(benchmark::State& state) {
  static const std::string why = corvane_test::sharedXvfb(1920, 1080);
  if (!why.empty()) {
    state.SkipWithError(("no X server: " + why).c_str());
    return false;
  }
  return true;
}

void checkRoundTrip(benchmark::State& state) {
  PLR_ToClipboard();
  if (PLR_FromClipboard() != 1 || !scratchMatchesLayer()) state.SkipWithError("round trip differs");
}

void BM_ClipboardCopyLocal(benchmark::State& state) {
  corvane_test::ScopedDisplayEnv none("");
  makePaintedDocument();
  checkRoundTrip(state);
  for (auto _ : state) PLR_ToClipboard();
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
  plr::clearLocalClipboard();
}

void BM_ClipboardPasteLocal(benchmark::State& state) {
  corvane_test::ScopedDisplayEnv none("");
  makePaintedDocument();
  checkRoundTrip(state);
  for (auto _ : state) benchmark::DoNotOptimize(PLR_FromClipboard());
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
  plr::clearLocalClipboard();
}

void BM_ClipboardCopyXvfb(benchmark::State& state) {
  if (!useXvfb(state)) return;
  makePaintedDocument();
  checkRoundTrip(state);
  for (auto _ : state) PLR_ToClipboard();
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}

void BM_ClipboardPasteXvfb(benchmark::State& state) {
  if (!useXvfb(state)) return;
  makePaintedDocument();
  checkRoundTrip(state);
  for (auto _ : state) benchmark::DoNotOptimize(PLR_FromClipboard());
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}

// The PNG coding of the same picture alone, for the ratio against the X rows.
void BM_ClipboardPNGCodingOnly(benchmark::State& state) {
  makePaintedDocument();
  std::vector<uint8_t> rgba(size_t(kW) * kH * 4);
  PLR_IPLAllocSrcBuffer32();
  std::memcpy(rgba.data(), plr::doc().work.src32.data, rgba.size());
  PLR_IPLFreeSrcBuffer32();
  std::vector<uint8_t> png;
  pf::DecodedImage img;
  for (auto _ : state) {
    if (!pf::encodePNG(rgba.data(), kW, kH, 4, 0, png)) state.SkipWithError("encode failed");
    if (!pf::decodeImageMemory(png.data(), png.size(), img, pf::DecodeOptions{})) state.SkipWithError("decode failed");
  }
  if (img.rgba != rgba) state.SkipWithError("PNG round trip differs");
  state.counters["png_MB"] = double(png.size()) / 1e6;
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}

void BM_ScreenCapture1920x1080(benchmark::State& state) {
  if (!useXvfb(state)) return;
  pf::setFastPathsEnabled(state.range(0) != 0);
  PLR_DeleteImage();
  PLR_CreateImage(nullptr, 100, 100, 64, 32);
  corvane_test::fillRootRectangle(0x3366CC, 0, 0, 1920, 1080);
  if (PLR_ScreenCapture() != 1 || PLR_GetNewRGBAWidth() != 1920 || PLR_GetNewRGBAHeight() != 1080 ||
      std::memcmp(plr::doc().newRGBA.pixels + 4 * 1000, "\x33\x66\xCC\xFF", 4) != 0)
    state.SkipWithError("capture differs");
  for (auto _ : state) benchmark::DoNotOptimize(PLR_ScreenCapture());
  pf::setFastPathsEnabled(true);
  state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}

BENCHMARK(BM_ClipboardCopyLocal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipboardPasteLocal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipboardCopyXvfb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipboardPasteXvfb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipboardPNGCodingOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenCapture1920x1080)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
