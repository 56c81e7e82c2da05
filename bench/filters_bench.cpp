// The seven native filters on a 4000 x 3000 layer, and the Lua host's per-pixel calls on
// 2000 x 2000: an invert through get_rgb / set_rgb, the same number of calls to a function
// that does nothing and the same calls off the canvas (the cost of the Lua calls themselves),
// and the same invert as a native pass.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "document/document.h"
#include "filters/filter_load.h"
#include "filters/native_filters.h"
#include "pelorin.h"

namespace {

std::vector<uint8_t> smoothPicture(int w, int h) {
  std::vector<uint8_t> v(size_t(w) * h * 4);
  std::mt19937 rng(11);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* q = &v[(size_t(y) * w + x) * 4];
      const uint32_t r = rng();
      q[0] = uint8_t((x >> 4) + (r & 15));
      q[1] = uint8_t((y >> 4) + ((r >> 4) & 15));
      q[2] = uint8_t(((x + y) >> 5) + ((r >> 8) & 63));  // some edges above the thresholds
      q[3] = uint8_t(255 - ((r >> 16) & 63));
    }
  return v;
}

// A w x h document whose layer 1 holds the picture, with both 32-bit work buffers.
void makeDocument(int w, int h, const std::vector<uint8_t>& picture) {
  PLR_DeleteImage();
  PLR_CreateImage(nullptr, w, h, 64, 32);
  PLR_CreateLayer(1, w, h);
  PLR_SetLayer(1);
  PLR_LoadRGBA32Layer(picture.data(), w * 4, 1, w, h, 0);
  PLR_IPLAllocSrcBuffer32();
  PLR_IPLAllocDstBuffer32();
}

// Pixels whose high bytes differ from the picture: proof that the run did work.
size_t changedPixels(const std::vector<uint8_t>& picture) {
  const plr::LayerRecord& l = plr::doc().slots[1];
  size_t n = 0;
  for (size_t i = 0; i < picture.size(); i += 4)
    for (int c = 0; c < 4; ++c)
      if ((l.pixels[i + c] >> 8) != picture[i + c]) {
        ++n;
        break;
      }
  return n;
}

struct FilterCase {
  const char* name;
  int v1, v2, v3, v4;
};
const FilterCase kFilters[] = {
    {"Anti Alias", 500, 500, 850, 850}, {"Adaptive Blur", 850, 500, 500, 0}, {"Line Art Cleaner", 500, 100, 0, 0},
    {"Basic Threshold", 500, 0, 0, 0},  {"Adjust Lab", 600, 450, 550, 0},    {"Detail Blur", 20, 0, 0, 0},
    {"Value Blur", 500, 500, 0, 0},
};

void BM_NativeFilter(benchmark::State& state) {
  constexpr int kW = 4000, kH = 3000;
  static const std::vector<uint8_t> picture = smoothPicture(kW, kH);
  const FilterCase& f = kFilters[state.range(0)];
  state.SetLabel(f.name);
  makeDocument(kW, kH, picture);
  for (auto _ : state) {
    plr::PrepareNativeFilter(f.name, f.v1, f.v2, f.v3, f.v4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    benchmark::ClobberMemory();
    state.PauseTiming();
    PLR_LoadRGBA32Layer(picture.data(), kW * 4, 1, kW, kH, 0);  // every run starts from the picture
    state.ResumeTiming();
  }
  plr::PrepareNativeFilter(f.name, f.v1, f.v2, f.v3, f.v4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const size_t changed = changedPixels(picture);
  if (!changed) state.SkipWithError("the filter changed no pixel");
  state.counters["changed_pixels"] = double(changed);
  state.counters["pixels/s"] = benchmark::Counter(double(kW) * kH, benchmark::Counter::kIsIterationInvariantRate);
  PLR_DeleteImage();
}
BENCHMARK(BM_NativeFilter)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

constexpr int kLuaSide = 2000;

const std::vector<uint8_t>& luaPicture() {
  static const std::vector<uint8_t> p = smoothPicture(kLuaSide, kLuaSide);
  return p;
}

std::string writeScript(const char* body) {
  char path[] = "/tmp/corvane_bench_XXXXXX.lua";
  const int fd = mkstemps(path, 4);
  if (fd < 0) return "";
  const size_t n = std::strlen(body);
  const bool ok = write(fd, body, n) == ssize_t(n);
  close(fd);
  return ok ? path : "";
}

// One Lua run over the 2000 x 2000 layer; two host calls per pixel.
void luaRun(benchmark::State& state, const char* body, bool inverts) {
  makeDocument(kLuaSide, kLuaSide, luaPicture());
  const std::string path = writeScript(body);
  if (path.empty()) {
    state.SkipWithError("no script file");
    return;
  }
  for (auto _ : state) {
    PLR_LuaFilterRun(path.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    state.PauseTiming();
    PLR_IPLSetSrcBuffer32(luaPicture().data());
    state.ResumeTiming();
  }
  unlink(path.c_str());
  const uint16_t* p = plr::doc().slots[1].pixels;
  if (inverts && (p[0] >> 8) != 255 - luaPicture()[0]) state.SkipWithError("the script did not invert");
  state.counters["calls/s"] =
      benchmark::Counter(2.0 * kLuaSide * kLuaSide, benchmark::Counter::kIsIterationInvariantRate);
  PLR_DeleteImage();
}

void BM_LuaInvertGetSetRgb(benchmark::State& state) {
  luaRun(state,
         "for y = 0, height - 1 do for x = 0, width - 1 do\n"
         "  local r, g, b = get_rgb(x, y) set_rgb(x, y, 1 - r, 1 - g, 1 - b)\n"
         "end end\n",
         true);
}
BENCHMARK(BM_LuaInvertGetSetRgb)->Unit(benchmark::kMillisecond);

// The same loops and call count, each call to a function that returns at once.
void BM_LuaEmptyCalls(benchmark::State& state) {
  luaRun(state,
         "local p = progress\n"
         "for y = 0, height - 1 do for x = 0, width - 1 do\n"
         "  p() p()\n"
         "end end\n",
         false);
}
BENCHMARK(BM_LuaEmptyCalls)->Unit(benchmark::kMillisecond);

// The invert's calls with the same arguments and results, on a column off the canvas:
// the Lua call and the bounds test, no pixel work.
void BM_LuaCallsOffCanvas(benchmark::State& state) {
  luaRun(state,
         "for y = 0, height - 1 do for x = 0, width - 1 do\n"
         "  local r, g, b = get_rgb(-1, y) set_rgb(-1, y, 1 - r, 1 - g, 1 - b)\n"
         "end end\n",
         false);
}
BENCHMARK(BM_LuaCallsOffCanvas)->Unit(benchmark::kMillisecond);

// The invert as a native pass over the same buffers, loaded the same way.
void BM_NativeInvert(benchmark::State& state) {
  makeDocument(kLuaSide, kLuaSide, luaPicture());
  plr::EngineDocument& d = plr::doc();
  const size_t n = size_t(kLuaSide) * kLuaSide * 4;
  for (auto _ : state) {
    const uint8_t* s = d.work.src32.data;
    uint8_t* o = d.work.dst32.data;
    std::memcpy(o, s, n);
    for (size_t i = 0; i < n; i += 4) {
      o[i] = uint8_t(255 - s[i]);
      o[i + 1] = uint8_t(255 - s[i + 1]);
      o[i + 2] = uint8_t(255 - s[i + 2]);
    }
    plr::loadWorkResultIntoCurrentLayer(o);
    benchmark::ClobberMemory();
  }
  if ((d.slots[1].pixels[0] >> 8) != 255 - luaPicture()[0]) state.SkipWithError("no invert");
  state.counters["pixels/s"] =
      benchmark::Counter(double(kLuaSide) * kLuaSide, benchmark::Counter::kIsIterationInvariantRate);
  PLR_DeleteImage();
}
BENCHMARK(BM_NativeInvert)->Unit(benchmark::kMillisecond);

}  // namespace
