// Every effect test starts from a library as freshly loaded: empty list, no buffers,
// generators at their load state, lookup tables built.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "core/draw.h"
#include "core/random.h"
#include "core/state.h"
#include "qiv.h"

namespace qivtest {

// A w x h BGRA32 picture owned by the test.
struct Picture {
  int w, h;
  std::vector<uint8_t> px;
  Picture(int w_, int h_, uint8_t fill = 0) : w(w_), h(h_), px(static_cast<size_t>(w_) * h_ * 4, fill) {}
  qiv::Surface surface() { return qiv::Surface{px.data(), w, h}; }
  uint8_t* at(int x, int y) { return &px[(static_cast<size_t>(y) * w + x) * 4]; }
  std::set<std::pair<int, int>> changed(const Picture& before) const {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (std::memcmp(&px[(static_cast<size_t>(y) * w + x) * 4], &before.px[(static_cast<size_t>(y) * w + x) * 4], 4))
          out.insert({x, y});
    return out;
  }
};

inline void RandomFill(std::vector<uint8_t>& v, uint32_t seed) {
  std::mt19937 rng(seed);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
}

template <class F>
double Seconds(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The next n draws of the selected generator, leaving its state as it was.
inline std::vector<int> Peek(int n, int range) {
  const qiv::RandomState saved = qiv::randomState();
  std::vector<int> out;
  for (int i = 0; i < n; ++i) out.push_back(qiv::RandomBelow(range));
  qiv::randomState() = saved;
  return out;
}

inline void ResetLibrary() {
  QIV_Finish();
  qiv::ResetRandomGenerators();
  qiv::LibraryState& s = qiv::state();
  s.GeneratorSelector = 0;
  s.WorkingWidth = s.WorkingHeight = 0;
  s.PictureWidth = s.PictureHeight = 0;
  s.CurrentWrapFlag = 0;
  s.SampleCursor = 0;
  s.header = qiv::ScriptHeader{};
}

class QivTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLibrary();
    QIV_Initialize();
  }
  void TearDown() override { ResetLibrary(); }
};

}  // namespace qivtest
