// Runs one numbered effect over the working buffers with chosen words, picture and slots,
// and reads the buffers back; also runs it once per kernel path to compare them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/prim_fast_paths.h"
#include "core/state.h"
#include "library/catalogue.h"
#include "support/qiv_fixture.h"

namespace qivtest {

using Words = std::vector<std::pair<int, int32_t>>;

class EffectRig : public QivTest {
 protected:
  void SetUp() override {
    QivTest::SetUp();
    savedFast_ = qiv::PrimFastPaths();
  }
  void TearDown() override {
    qiv::SetPrimFastPaths(savedFast_);
    QivTest::TearDown();
  }

  // A fresh list holding only `effect`, buffers at w x h, `slots` slot buffers.
  void Rig(int effect, int w, int h, int wrap = 1, int slots = 1) {
    ResetLibrary();
    QIV_Initialize();
    ASSERT_EQ(QIV_AddEffect(effect, wrap), 1);
    qiv::state().slotBufferCount = slots;
    ASSERT_EQ(QIV_InitBuffers_WH(w, h), 1);
    qiv::state().CurrentWrapFlag = wrap;
  }
  void Set(const Words& words) {
    for (const auto& w : words) QIV_SetEffectValue(0, w.first, w.second);
  }
  int32_t Get(int slot) { return QIV_GetEffectValue(0, slot); }
  void Load(const Picture& p) { std::memcpy(qiv::state().ImageBuffer.data(), p.px.data(), p.px.size()); }
  void LoadSlot(int k, const Picture& p) { std::memcpy(qiv::state().SlotBuffer(k), p.px.data(), p.px.size()); }
  Picture Image() {
    const qiv::LibraryState& s = qiv::state();
    Picture p(s.WorkingWidth, s.WorkingHeight);
    std::memcpy(p.px.data(), s.ImageBuffer.data(), p.px.size());
    return p;
  }

  // The effect over `in` with `words`: the resulting ImageBuffer.
  Picture Apply(int effect, const Picture& in, const Words& words, int wrap = 1) {
    Rig(effect, in.w, in.h, wrap);
    Set(words);
    Load(in);
    qiv::RunEffect(0);
    return Image();
  }

  // Runs the effect through the reference kernels and through the fast paths, starting
  // from the same buffers and random state each time; expects identical results.
  void ExpectPathsAgree(int effect, const Picture& in, const Words& words, int wrap = 1, const Picture* slot = nullptr) {
    Picture out[2] = {Picture(in.w, in.h), Picture(in.w, in.h)};
    for (int fast = 0; fast < 2; ++fast) {
      Rig(effect, in.w, in.h, wrap);
      Set(words);
      Load(in);
      if (slot) LoadSlot(0, *slot);
      qiv::SetPrimFastPaths(fast == 1);
      qiv::RunEffect(0);
      out[fast] = Image();
    }
    qiv::SetPrimFastPaths(savedFast_);
    ASSERT_EQ(out[0].px, out[1].px) << "effect " << effect << " on " << in.w << " x " << in.h;
  }

  static Picture Noise(int w, int h, uint32_t seed) {
    Picture p(w, h);
    RandomFill(p.px, seed);
    return p;
  }

 private:
  bool savedFast_ = true;
};

}  // namespace qivtest
