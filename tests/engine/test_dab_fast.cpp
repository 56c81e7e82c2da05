// The fast dab rows against the reference row: seeded random documents, tools and dabs
// must leave the same layer, paint layer, pick-up buffer, mask, generator state, pattern
// position and dirty rectangle bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "document/document.h"
#include "document/fast_paths.h"
#include "paint/dab_internal.h"
#include "paint/dab_kernel.h"
#include "pelorin.h"

using plr::doc;

namespace {

// Checks the fast dab rows against the reference by painting one random scene several times and
// comparing what is left behind. A Scenario builds a document and tool from its seed and snapshots
// the state that dabs can change. Its run() puts that snapshot back, replays one fixed series of
// dabs with the chosen kernel and returns an Outcome. The test at the end paints with the
// reference first, then with the fast rows at two vector widths, and compares each result with the
// first. The runs share the engine's single global document, so they must follow one another and
// each must start with the restore.
struct Outcome {
  std::vector<uint16_t> layer, paint, buffer, mask;
  uint32_t rng = 0;
  int32_t patternIndex = 0, patternOffset = 0, drawingLength = 0;
  plr::DirtyRect dirty;
  size_t changedValues = 0;  // layer and paint layer values the dabs changed
};

// A null store gives an empty vector, so a scene without a paint layer compares as equal and
// restore() copies nothing into the null pointer.
std::vector<uint16_t> copyOf(const uint16_t* p, size_t n) {
  return p ? std::vector<uint16_t>(p, p + n) : std::vector<uint16_t>();
}

// One random document and tool, painted by the same random dabs once per kernel.
class Scenario {
 public:
  explicit Scenario(uint32_t seed) : g_(seed), seed_(seed) {
    // Tool state outlives documents: start from a known pattern position.
    plr::ToolGroup& t = doc().tool;
    t.patternPlaced = 0;
    t.patternIndex = t.patternOffset = t.drawingLength = 0;
    // One-shot flags left over from an earlier scenario would enter the tool0_ snapshot and make
    // this seed's result depend on which seeds ran before it.
    t.noBlendOnce = t.maskMakerOnce = t.eraseOnce = 0;
    makeDocument();
    setTool();
    const plr::EngineDocument& d = doc();
    const size_t n = size_t(w_) * size_t(h_);
    layer0_ = copyOf(d.slots[1].pixels, n * 4);
    paint0_ = copyOf(d.paintLayer.pixels, n * 4);
    // The pick-up buffer is a maxBrush square of four-value pixels, whatever the canvas size; the
    // mask below has a single value per pixel.
    buffer0_ = copyOf(d.pickup.pixels, size_t(d.maxBrush) * d.maxBrush * 4);
    mask0_ = copyOf(d.mask.pixels, n);
    maskEnabled0_ = d.mask.enabled;
    // Taken after setTool(), because the vary setters advance the engine's generator when they
    // make their arrays.
    rng0_ = d.rngState;
    tool0_ = d.tool;
    dirty0_ = d.undo.dirty;
  }

  Outcome run(bool fast, int dabs) {
    plr::setFastPathsEnabled(fast);
    restore();
    // Reseeding makes each run draw the same dabs and tool changes. The XOR gives a sequence other
    // than the one that built the document.
    g_.seed(seed_ ^ 0x9E3779B9u);
    for (int i = 0; i < dabs; ++i) {
      varyBetweenDabs();
      // Positions reach size + 2 pixels past the canvas edges, so some dabs are clipped and some
      // miss. With size 10 on a canvas 20 wide, x runs from -12 to 32.
      PLR_DrawDabGrit(pick(-size_ - 2, w_ + size_ + 2), pick(-size_ - 2, h_ + size_ + 2));
      if (chance(70)) PLR_DecDrawingLength();
    }
    Outcome o;
    const plr::EngineDocument& d = doc();
    const size_t n = size_t(w_) * size_t(h_);
    o.layer = copyOf(d.slots[1].pixels, n * 4);
    o.paint = copyOf(d.paintLayer.pixels, n * 4);
    o.buffer = copyOf(d.pickup.pixels, size_t(d.maxBrush) * d.maxBrush * 4);
    o.mask = copyOf(d.mask.pixels, n);
    o.rng = d.rngState;
    o.patternIndex = d.tool.patternIndex;
    o.patternOffset = d.tool.patternOffset;
    o.drawingLength = d.tool.drawingLength;
    o.dirty = d.undo.dirty;
    // Counts against the snapshot, not against the other kernel. Each differing 16-bit value adds
    // 1, so one pixel can add up to 4 per layer.
    for (size_t i = 0; i < o.layer.size(); ++i) o.changedValues += o.layer[i] != layer0_[i];
    for (size_t i = 0; i < o.paint.size(); ++i) o.changedValues += o.paint[i] != paint0_[i];
    return o;
  }

 private:
  // Both ends are included: pick(250, 255) is 250 + g_() % 6. The caller must keep hi >= lo, since
  // hi = lo - 1 would divide by zero. Plain modulo also avoids the standard distributions, whose
  // results differ between libraries.
  int pick(int lo, int hi) { return lo + int(g_() % uint32_t(hi - lo + 1)); }
  bool chance(int percent) { return pick(0, 99) < percent; }
  // Half of the draws are one of three fixed values, which purely random 16-bit numbers would
  // rarely hit.
  uint16_t channel() {
    switch (pick(0, 5)) {
      case 0: return 0;
      case 1: return 0xFFFF;
      case 2: return 0x7FFF;
      default: return uint16_t(g_());
    }
  }
  uint16_t alphaValue() {
    // 0xFFFF is listed twice, so an edge draw gives full alpha in 2 of 8 cases.
    static const uint16_t kEdges[] = {0, 1, 0x1FFF, 0x2000, 0x8000, 0xFFFE, 0xFFFF, 0xFFFF};
    return chance(50) ? kEdges[pick(0, 7)] : uint16_t(g_());
  }
  // The count is in pixels, so p must have room for count x 4 values.
  void randomPixels(uint16_t* p, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      p[i * 4 + 0] = channel();
      p[i * 4 + 1] = channel();
      p[i * 4 + 2] = channel();
      p[i * 4 + 3] = alphaValue();
    }
  }

  void makeDocument() {
    w_ = pick(20, 70);
    h_ = pick(20, 70);
    const int maxBrush = pick(4, 48);
    PLR_DeleteImage();
    // Seeded before PLR_CreateImage, which fills its random arrays from this generator, so those
    // arrays follow from the scenario seed too.
    PLR_SetRandomSeed(uint32_t(g_()));
    PLR_CreateImage(nullptr, w_, h_, maxBrush, 32);
    PLR_CreateLayer(1, w_, h_);
    PLR_SetLayerOptions(1, 1, chance(10) ? 1 : 0, 100, "Normal");
    PLR_SetLayer(1);
    const size_t n = size_t(w_) * size_t(h_);
    randomPixels(doc().slots[1].pixels, n);
    if (chance(30)) {
      PLR_CreatePaintLayer(100, "Normal");
      randomPixels(doc().paintLayer.pixels, n);
    }
    if (chance(30)) {
      PLR_CreateLayer(2, w_, h_);
      randomPixels(doc().slots[2].pixels, n);
      PLR_CreateTexture(2);
      // Any byte, 254 and 255 included.
      for (size_t i = 0; i < n && doc().texture; ++i)
        if (chance(40)) doc().texture[i] = uint8_t(chance(50) ? pick(250, 255) : pick(0, 255));
    }
    // A new mask is 0xFFFF throughout, so the other 60% of scenes keep a fully open one. Values
    // are set even if the mask is then disabled, which exposes a kernel that reads a disabled
    // mask.
    if (chance(40))
      for (size_t i = 0; i < n; ++i) doc().mask.pixels[i] = chance(50) ? 0xFFFF : channel();
    doc().mask.enabled = chance(80) ? 1 : 0;
    randomPixels(doc().pickup.pixels, size_t(maxBrush) * maxBrush);
  }

  void setTool() {
    // The vary setters draw when they make their arrays: before the tool seeds.
    PLR_SetPixColorVary(chance(25) ? pick(1, 400) : 0);
    PLR_SetPixLumVary(chance(25) ? (chance(80) ? pick(1, 256) : pick(257, 600)) : 0);
    // Uses the maxBrush the engine kept, because the pick-up buffer has that size.
    size_ = pick(1, doc().maxBrush);
    PLR_SetSize(size_);
    static const float kAlphas[] = {1.0f, 1.0f, 0.5f, 0.73f, 1.4f, 0.0f};
    static const int kDabits[] = {0, 0, 0, 1, 2, 3, 5};
    PLR_SetTool(kAlphas[pick(0, 5)], kDabits[pick(0, 6)], pick(0, 255), pick(0, 255),
                chance(40) ? 0 : pick(0, 255), chance(60) ? 0 : pick(1, 700), pick(0, 4),
                chance(50) ? 0 : pick(1, 256), chance(60) ? 0 : pick(1, 256), chance(50) ? 1 : 0, 0,
                chance(15) ? 1 : 0, 0, "", "", 0);
    if (chance(30)) PLR_SetScaleSize(pick(1, size_));
    PLR_SetColorBanks(pick(0, 255), pick(0, 255), pick(0, 255), pick(0, 255), pick(0, 255),
                      pick(0, 255), pick(0, 255), pick(0, 255), pick(0, 255), pick(0, 255),
                      pick(0, 255), pick(0, 255));
    // Works out as 60% exactly 100, 36% from 0 to 100, and 4% from -20 to 150, which includes
    // values outside the percentage range.
    PLR_SetAlpha(chance(60) ? 100 : (chance(90) ? pick(0, 100) : pick(-20, 150)));
    PLR_SetDensity(chance(50) ? 256 : pick(0, 256));
    // The setters here run in every scenario, also to switch a mode off, since a lock set for an
    // earlier document would otherwise still hold.
    PLR_SetAlphaLocked(chance(8));
    PLR_SetColorLocked(chance(8));
    PLR_SetBlobLocked(chance(10));
    PLR_SetAlphaLevel(chance(8) ? pick(1, 0x1FFFF) : 0);
    PLR_SetImageBrushMode(chance(15));
    PLR_SetSolidBrushMode(chance(10));
    // Of ten equally likely values, 0 and 1 give mode 1, 2 gives mode 2 and the other seven give
    // mode 0.
    const int rot = pick(0, 9);
    PLR_SetRotateBrushMode(rot < 2 ? 1 : (rot == 2 ? 2 : 0), pick(-360, 360));
  }

  void varyBetweenDabs() {
    // Plain paint (kind 32) most often, as brushes use it; sometimes a kind outside the table.
    const int k = pick(0, plr::kDabMixKindCount);
    // pick() includes its upper bound, so k can be one past the last table index. That draw
    // becomes kind 7 instead of reading beyond the table.
    const int kind = chance(40) ? 32 : (k == plr::kDabMixKindCount ? 7 : plr::kDabMixKinds[k].id);
    PLR_SetMixMode(kind, chance(30) ? 255 : pick(0, 255));
    PLR_SetColor(pick(0, 255), pick(0, 255), pick(0, 255));
    if (chance(20)) PLR_SetBlendRemix(chance(50));
    if (chance(10)) PLR_TempDisableBlend();
    if (chance(8)) PLR_SetEraseModeOn();
    if (chance(5)) PLR_SetMaskMakerOn();
  }

  // Writes into the existing stores without allocating, so the document must still have the sizes
  // it had when the snapshot was taken.
  void restore() {
    plr::EngineDocument& d = doc();
    std::copy(layer0_.begin(), layer0_.end(), d.slots[1].pixels);
    std::copy(paint0_.begin(), paint0_.end(), d.paintLayer.pixels);
    std::copy(buffer0_.begin(), buffer0_.end(), d.pickup.pixels);
    std::copy(mask0_.begin(), mask0_.end(), d.mask.pixels);
    d.mask.enabled = maskEnabled0_;
    d.rngState = rng0_;
    d.tool = tool0_;  // the stores it points at are not changed by dabs
    d.undo.dirty = dirty0_;
  }

  std::mt19937 g_;
  uint32_t seed_;
  std::vector<uint16_t> layer0_, paint0_, buffer0_, mask0_;
  uint8_t maskEnabled0_ = 0;
  uint32_t rng0_ = 0;
  plr::ToolGroup tool0_;
  plr::DirtyRect dirty0_;
  int w_ = 0, h_ = 0, size_ = 1;
};

// The first differing value, so a failure names the pixel and channel.
::testing::AssertionResult sameValues(const std::vector<uint16_t>& ref, const std::vector<uint16_t>& fast) {
  if (ref.size() != fast.size()) return ::testing::AssertionFailure() << "sizes differ";
  // Value 10 is reported as pixel 2, channel 2. The mask has one value per pixel, so there the
  // value number itself is the pixel.
  for (size_t i = 0; i < ref.size(); ++i)
    if (ref[i] != fast[i])
      return ::testing::AssertionFailure() << "value " << i << " (pixel " << i / 4 << ", channel " << i % 4
                                           << "): reference " << ref[i] << ", fast " << fast[i];
  return ::testing::AssertionSuccess();
}

class DabFastPathTest : public ::testing::Test {
 protected:
  // The switch is global to the engine; TearDown puts it back even when an assertion ends the test
  // early.
  void SetUp() override { savedFast_ = plr::fastPathsEnabled(); }
  void TearDown() override {
    plr::setFastPathsEnabled(savedFast_);
    PLR_DeleteImage();
  }
  bool savedFast_ = true;
};

// A fatal ASSERT leaves only this helper, not the test that called it; the seed loop stops through
// HasFatalFailure(). The small fields use EXPECT, so their differences are reported together.
void expectSameOutcome(const Outcome& ref, const Outcome& fast) {
  ASSERT_TRUE(sameValues(ref.layer, fast.layer)) << "layer";
  ASSERT_TRUE(sameValues(ref.paint, fast.paint)) << "paint layer";
  ASSERT_TRUE(sameValues(ref.buffer, fast.buffer)) << "pick-up buffer";
  ASSERT_TRUE(sameValues(ref.mask, fast.mask)) << "mask";
  EXPECT_EQ(ref.rng, fast.rng);
  EXPECT_EQ(ref.patternIndex, fast.patternIndex);
  EXPECT_EQ(ref.patternOffset, fast.patternOffset);
  EXPECT_EQ(ref.drawingLength, fast.drawingLength);
  EXPECT_EQ(ref.dirty.x0, fast.dirty.x0);
  EXPECT_EQ(ref.dirty.y0, fast.dirty.y0);
  EXPECT_EQ(ref.dirty.x1, fast.dirty.x1);
  EXPECT_EQ(ref.dirty.y1, fast.dirty.y1);
}

TEST_F(DabFastPathTest, FastRowsMatchTheReferenceOnSeededRandomDabs) {
  size_t changed = 0;
  // 100 documents of 30 dabs each.
  for (uint32_t seed = 1; seed <= 100 && !HasFatalFailure(); ++seed) {
    SCOPED_TRACE(testing::Message() << "scenario seed " << seed);
    Scenario scenario(seed);
    const Outcome ref = scenario.run(false, 30);
    // Only the reference run is counted, so the final check shows that the scenes themselves
    // paint.
    changed += ref.changedValues;
    // The fast rows with the widest vectors the processor has, then with 128-bit ones.
    for (bool wide : {true, false}) {
      SCOPED_TRACE(wide ? "wide vectors" : "128-bit vectors");
      plr::setWideVectorsAllowed(wide);
      expectSameOutcome(ref, scenario.run(true, 30));
    }
  }
  // TearDown restores only the fast path switch, so the vector width is reset here.
  plr::setWideVectorsAllowed(true);
  // The dabs really paint: a fault making both kernels skip every pixel would pass above.
  EXPECT_GT(changed, size_t(100000));
}

}  // namespace
