// The canvas the dab benchmarks paint on: side x side, brush limit 999, layer 1 current and
// filled with a varied opaque pattern (so mixing and pick-up read real colours).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "document/document.h"
#include "pelorin.h"

namespace corvane_bench {

inline void makeDabCanvas(int side, bool paintLayer = false) {
  PLR_DeleteImage();
  PLR_SetRandomSeed(7);
  PLR_CreateImage(nullptr, side, side, 999, 32);
  PLR_CreateLayer(1, side, side);
  PLR_SetLayer(1);
  uint16_t* p = plr::doc().slots[1].pixels;
  for (size_t i = 0; i < size_t(side) * size_t(side); ++i) {
    p[i * 4 + 0] = uint16_t(i * 7);
    p[i * 4 + 1] = 0x8000;
    p[i * 4 + 2] = uint16_t(i >> 4);
    p[i * 4 + 3] = 0xFFFF;
  }
  if (paintLayer) PLR_CreatePaintLayer(100, "Normal");
}

// Samples of the current dab shape that cover anything (a size x size dab).
inline int coveredSamples(int size) {
  const plr::EngineDocument& d = plr::doc();
  int n = 0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) n += d.tool.dabShape[size_t(y) * d.maxBrush + x] != 0;
  return n;
}

// Times one dab per iteration, walking the stroke's points in turn; credits the covered
// samples of each dab as painted pixels.
inline void timeDabs(benchmark::State& state, const std::vector<std::pair<int, int>>& pts, int covered) {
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
}

}  // namespace corvane_bench
