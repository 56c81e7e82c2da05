// PLR_IPLImageProcess: name matching, the flows and their load-back, and the kit effects of
// the blur, filter, tone, colour, flip and noise families.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/exchange.h"
#include "filters/named_effects.h"
#include "pelorin.h"
#include "platform/filters/filters.h"
#include "platform/host/memory.h"
#include "support/engine_fixture.h"

using corvane_test::EngineTest;
using corvane_test::layerCopy;
using plr::doc;

namespace {

// The kit effects built here, with settings that make each one change a random picture.
struct Case {
  // Looked up exactly as written here: case and blanks count, and the near-miss test derives its
  // wrong names from this text.
  const char* name;
  // The flow the effect table must give for this name. It also decides whether the case takes part
  // in the test that alpha stays untouched.
  plr::Flow flow;
  // Slider positions in tenths, as the call takes them: 1000 enters the filter arithmetic as 100.0
  // and 50 as 5.0.
  int v1, v2, v3, v4;
};
// Most tests below loop over this list, so a new row has to meet all their rules at once: change a
// random picture, respect the mask and the alpha lock, and give the same result twice from the
// same input, noise included.
const Case kCases[] = {
    {"Blur", plr::Flow::A, 1000, 0, 0, 0},
    {"Blur More", plr::Flow::A, 500, 1000, 0, 0},
    {"Gaussian Blur", plr::Flow::A, 100, 0, 0, 0},
    {"Motion Blur", plr::Flow::A, 300, 500, 100, 0},
    {"Radial Blur", plr::Flow::A, 500, 100, 0, 0},
    {"Zoom Blur", plr::Flow::A, 500, 100, 0, 0},
    {"Despeckle", plr::Flow::B, 0, 0, 0, 0},
    {"Dust and Scratches", plr::Flow::C, 30, 900, 1000, 0},
    {"Sharpen", plr::Flow::D, 1000, 0, 0, 0},
    {"Sharpen More", plr::Flow::D, 200, 1000, 0, 0},
    {"Unsharp Mask", plr::Flow::Own, 0, 1000, 500, 300},
    {"Arithmetic Mean", plr::Flow::A, 100, 0, 0, 0},
    {"Geometric Mean", plr::Flow::A, 100, 0, 0, 0},
    {"Harmonic Mean", plr::Flow::A, 100, 0, 0, 0},
    {"Maximum2", plr::Flow::A, 100, 0, 0, 0},
    {"Minimum2", plr::Flow::A, 100, 0, 0, 0},
    {"Midpoint", plr::Flow::A, 100, 0, 0, 0},
    {"Median", plr::Flow::A, 100, 0, 0, 0},
    {"Brightness and Contrast", plr::Flow::B, 700, 600, 0, 0},
    {"Brightness Histogram Equalize", plr::Flow::B, 0, 1000, 0, 0},
    {"Brightness Histogram Stretch", plr::Flow::B, 100, 100, 0, 0},
    {"Brightness Histogram Stretch HSL", plr::Flow::B, 100, 100, 0, 0},
    {"Gamma", plr::Flow::B, 800, 0, 0, 0},
    {"Histogram Equalize", plr::Flow::B, 0, 1000, 0, 0},
    {"Histogram Stretch", plr::Flow::B, 100, 100, 0, 0},
    {"Adjust HSL", plr::Flow::B, 700, 600, 500, 0},
    {"Adjust HSV", plr::Flow::B, 700, 600, 500, 0},
    {"Duotone", plr::Flow::B, 1000, 500, 0, 0},
    {"Grayscale", plr::Flow::F, 0, 0, 0, 0},
    {"Hyper Saturation", plr::Flow::B, 800, 0, 0, 0},
    {"Negative", plr::Flow::E, 0, 0, 0, 0},
    {"Posterize", plr::Flow::E, 0, 0, 0, 0},
    {"Solarize", plr::Flow::E, 0, 0, 0, 0},
    {"Threshold", plr::Flow::B, 300, 700, 0, 0},
    {"Tint", plr::Flow::B, 800, 0, 0, 0},
    {"Watercolor Tint", plr::Flow::D, 1000, 0, 0, 0},
    {"Horizontal Flip", plr::Flow::B, 0, 0, 0, 0},
    {"Vertical Flip", plr::Flow::B, 0, 0, 0, 0},
    {"Add Gaussian Noise", plr::Flow::B, 300, 0, 0, 0},
    {"Add Negative Exponential Noise", plr::Flow::B, 300, 0, 0, 0},
    {"Add Rayleigh Noise", plr::Flow::B, 300, 0, 0, 0},
    {"Add Uniform Noise", plr::Flow::B, 300, 0, 0, 0},
    {"Color Noise", plr::Flow::E, 50, 0, 0, 0},
    {"Hugo Noise", plr::Flow::F, 500, 500, 500, 0},
    {"Perlin Noise", plr::Flow::F, 500, 0, 0, 0},
};

// Each test works on layer 1 of the engine's one shared document, with both 32-bit work buffers
// allocated. Helpers write the layer directly, past the engine, so a test that does so calls
// PLR_IPLUpdateSrcBuffer32 where the effect is to see the new pixels in SrcBuffer32.
class NamedEffects : public EngineTest {
 protected:
  // Both sides are odd and they differ, so a swap of width and height shows up, and a flip has a
  // middle column (11) and row (8) that stay where they are.
  static constexpr int W = 23, H = 17;
  void SetUp() override {
    makeDocument(W, H);
    randomLayer(1, 7, true);
    // The allocation answers with the row count, 17 here. Without both 32-bit buffers every effect
    // call would return 0.
    ASSERT_EQ(PLR_IPLAllocSrcBuffer32(), H);
    PLR_IPLAllocDstBuffer32();
  }
  // Random channels; with highOnly the low bytes are 0, as a load leaves them.
  static void randomLayer(int slot, uint32_t seed, bool highOnly) {
    // Equal seeds give equal pictures, which the repeat tests rely on. Use highOnly where a result
    // is compared exactly after a trip through 8-bit buffers; use full 16-bit values where nothing
    // may be written, because a channel of 0xAB37 rewritten from its byte would come back as
    // 0xAB00 and be noticed.
    plr::LayerRecord& r = doc().slots[slot];
    std::mt19937 rng(seed);
    for (size_t i = 0; i < size_t(r.width) * r.height * 4; ++i)
      r.pixels[i] = highOnly ? uint16_t((rng() & 0xFF) << 8) : uint16_t(rng());
  }
  // Returns the engine's answer: 1 when the effect ran, 0 when nothing was done. The order matters
  // when passing more than sliders: style1 and flag1 come before the colour, and the colour is
  // pure red unless given.
  static int run(const char* name, int v1 = 0, int v2 = 0, int v3 = 0, int v4 = 0, int style1 = 0, int flag1 = 0,
                 int r = 255, int g = 0, int b = 0) {
    return PLR_IPLImageProcess(nullptr, name, 1, v1, v2, v3, v4, 0, 0, style1, 0, flag1, 0, 0, 0, 0, 0, r, g, b,
                               nullptr);
  }
  // Runs a case with style1 = 5 and the default red.
  static int run(const Case& c) { return run(c.name, c.v1, c.v2, c.v3, c.v4, 5); }
  // Covers the whole canvas and switches the mask on: 0 protects everything, 0xFFFF lets the
  // effect through. It stays on for the rest of the test, so a later step that needs an open mask
  // has to fill it again.
  static void fillMask(uint16_t value) {
    plr::EngineDocument& d = doc();
    for (int i = 0; i < d.width * d.height; ++i) d.mask.pixels[i] = value;
    d.mask.enabled = 1;
  }
  // The 8-bit value of a layer 1 channel, the precision in which the effects work: 0x9000 reads as
  // 0x90.
  static uint8_t hi(int x, int y, int c) { return uint8_t(px(1, x, y)[c] >> 8); }
};

TEST_F(NamedEffects, TableHoldsEveryNameOnceAndFindsOnlyWholeNames) {
  ASSERT_EQ(plr::namedEffectCount(), 131u);
  const plr::NamedEffect* t = plr::namedEffects();
  for (size_t i = 0; i < plr::namedEffectCount(); ++i) {
    // Comparing addresses rather than names also catches duplicates: a lookup can return only one
    // of two equal entries, so the other would fail here.
    EXPECT_EQ(plr::findNamedEffect(t[i].name), &t[i]) << t[i].name;
  }
  for (const Case& c : kCases) {
    const plr::NamedEffect* e = plr::findNamedEffect(c.name);
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_TRUE(e->built()) << c.name;
    EXPECT_EQ(e->flow, c.flow) << c.name;
  }
  EXPECT_EQ(plr::findNamedEffect(nullptr), nullptr);
  EXPECT_EQ(plr::findNamedEffect("Blur "), nullptr);
  EXPECT_EQ(plr::findNamedEffect("blur"), nullptr);
}

TEST_F(NamedEffects, NearMissNamesAndLaterFamiliesChangeNothing) {
  const std::vector<uint16_t> before = layerCopy(1);
  // "Lua filter" misses the real "Lua Filter" by the case of one letter.
  std::vector<std::string> misses = {"", "blur", "BLUR", "Blur ", " Blur", "Gaussian", "Lua filter"};
  for (const Case& c : kCases) {
    const std::string n = c.name;
    // For "Blur More" the three variants are "Blur Mor", "Blur Morex" and "blur more".
    misses.push_back(n.substr(0, n.size() - 1));
    misses.push_back(n + "x");
    std::string lower = n;
    for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    misses.push_back(lower);
  }
  for (const std::string& m : misses) {
    if (plr::findNamedEffect(m.c_str())) continue;  // a prefix that is itself a name
    EXPECT_EQ(run(m.c_str(), 500, 500, 500, 500), 0) << m;
  }
  EXPECT_EQ(run(nullptr), 0);
  // Names of the families still to come take the same path.
  for (size_t i = 0; i < plr::namedEffectCount(); ++i) {
    // An entry may be in the table without being built; finding its name is then not enough for
    // the call to do anything.
    const plr::NamedEffect& later = plr::namedEffects()[i];
    if (!later.built()) {
      EXPECT_EQ(run(later.name, 500, 500, 500, 500), 0) << later.name;
    }
  }
  // One comparison at the end is enough, since the layer is not refilled between the calls and a
  // change made by one of them would remain.
  EXPECT_EQ(layerCopy(1), before);
}

TEST_F(NamedEffects, EveryEffectRunsAndChangesThePicture) {
  for (const Case& c : kCases) {
    randomLayer(1, 11, true);
    // Grayscale, for one, takes its picture from SrcBuffer32 and not from the layer; without this
    // it would work on what the previous case left there.
    PLR_IPLUpdateSrcBuffer32();
    const std::vector<uint16_t> before = layerCopy(1);
    EXPECT_EQ(run(c), 1) << c.name;
    EXPECT_NE(layerCopy(1), before) << c.name;
  }
}

TEST_F(NamedEffects, ProtectiveMaskLeavesTheLayerAndLockKeepsAlpha) {
  fillMask(0);
  randomLayer(1, 3, false);
  const std::vector<uint16_t> before = layerCopy(1);
  for (const Case& c : kCases) {
    // The return value is left unchecked: the rule here is about the pixels, not about whether a
    // fully masked run counts as done.
    run(c);
    EXPECT_EQ(layerCopy(1), before) << c.name;
  }
  // The mask is opened again so that only the lock can be what preserves alpha.
  fillMask(0xFFFF);
  doc().slots[1].lock = 1;
  for (const Case& c : kCases) {
    randomLayer(1, 5, false);
    PLR_IPLUpdateSrcBuffer32();
    const std::vector<uint16_t> alpha = layerCopy(1);
    run(c);
    const std::vector<uint16_t> after = layerCopy(1);
    // Channels lie in groups of four with alpha last, so the indexes 3, 7, 11 and so on are the
    // alpha values.
    for (size_t i = 3; i < after.size(); i += 4) ASSERT_EQ(after[i], alpha[i]) << c.name;
  }
}

TEST_F(NamedEffects, TwentyFourBitAndGreyFlowsNeverTouchAlpha) {
  for (const Case& c : kCases) {
    // Flows A and B are left out because they load back 32-bit pixels and may change alpha, as a
    // flip does when it moves whole pixels.
    if (c.flow != plr::Flow::D && c.flow != plr::Flow::E && c.flow != plr::Flow::F && c.flow != plr::Flow::Own) continue;
    randomLayer(1, 9, false);
    PLR_IPLUpdateSrcBuffer32();
    const std::vector<uint16_t> before = layerCopy(1);
    run(c);
    const std::vector<uint16_t> after = layerCopy(1);
    for (size_t i = 3; i < after.size(); i += 4) ASSERT_EQ(after[i], before[i]) << c.name;
    EXPECT_EQ(doc().work.src24.data, nullptr) << c.name;
    EXPECT_EQ(doc().work.dst24.data, nullptr) << c.name;
  }
}

TEST_F(NamedEffects, NeutralSettingsReturnThePicture) {
  const std::vector<uint16_t> before = layerCopy(1);
  // A slider with a middle position is neutral at 500, the blurs and the median at 0. "Blur More"
  // has its second slider full, yet a first slider of 0 gives trunc(0 x 0.2f) = 0, a box of one
  // pixel whose mean is itself.
  const struct { const char* name; int v1, v2; } neutral[] = {
      {"Gamma", 500, 0}, {"Brightness and Contrast", 500, 500}, {"Hyper Saturation", 500, 0}, {"Tint", 500, 0},
      {"Gaussian Blur", 0, 0}, {"Blur", 0, 0}, {"Blur More", 0, 1000}, {"Median", 0, 0}};
  for (const auto& n : neutral) {
    EXPECT_EQ(run(n.name, n.v1, n.v2), 1) << n.name;
    // Exact equality is possible because the layer's low bytes start at 0, so the trip through
    // bytes loses nothing.
    EXPECT_EQ(layerCopy(1), before) << n.name;
  }
}

TEST_F(NamedEffects, FlipsMirrorWholePixels) {
  const std::vector<uint16_t> before = layerCopy(1);
  ASSERT_EQ(run("Horizontal Flip"), 1);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      for (int c = 0; c < 4; ++c) ASSERT_EQ(px(1, x, y)[c], before[(size_t(y) * W + (W - 1 - x)) * 4 + c]);
  ASSERT_EQ(run("Horizontal Flip"), 1);
  EXPECT_EQ(layerCopy(1), before);
  // Two horizontal flips have restored the layer, so the same snapshot serves here: row 0 must now
  // hold the old row 16.
  ASSERT_EQ(run("Vertical Flip"), 1);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      for (int c = 0; c < 4; ++c) ASSERT_EQ(px(1, x, y)[c], before[(size_t(H - 1 - y) * W + x) * 4 + c]);
}

TEST_F(NamedEffects, BlurMoreIsTheThreeByThreeMean) {
  // s1 = 5 gives trunc(5 x 0.2f) = 1, a 3 x 3 box; s2 = 100 the full blur.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) setPx(1, x, y, 0, 0, 0, 0xFF00);
  // One bright pixel on opaque black, far enough from the edges that its whole 3 x 3 neighbourhood
  // lies inside the picture.
  setPx(1, 10, 8, 0xFF00, 0x9000, 0, 0xFF00);
  PLR_IPLUpdateSrcBuffer32();
  ASSERT_EQ(run("Blur More", 50, 1000), 1);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const bool near = std::abs(x - 10) <= 1 && std::abs(y - 8) <= 1;
      // The mean is cut, not rounded: 255 / 9 gives 28 and 0x90 / 9 = 144 / 9 gives 16. Alpha must
      // stay 255 up to the border, so pixels outside the picture may not count as transparent.
      ASSERT_EQ(hi(x, y, 0), near ? 255 / 9 : 0) << x << "," << y;
      ASSERT_EQ(hi(x, y, 1), near ? 0x90 / 9 : 0);
      ASSERT_EQ(hi(x, y, 3), 255);
    }
}

TEST_F(NamedEffects, NegativeTwiceIsTheIdentity) {
  const std::vector<uint16_t> before = layerCopy(1);
  ASSERT_EQ(run("Negative"), 1);
  EXPECT_EQ(hi(0, 0, 0), 255 - (before[0] >> 8));
  // The second call has to start from the first one's result, with no buffer update by the test in
  // between: 255 - (255 - v) = v.
  ASSERT_EQ(run("Negative"), 1);
  EXPECT_EQ(layerCopy(1), before);
}

TEST_F(NamedEffects, DestinationContentsNeverLeakIntoTheResult) {
  for (const Case& c : kCases) {
    std::vector<uint16_t> results[2];
    for (int k = 0; k < 2; ++k) {
      randomLayer(1, 21, true);
      PLR_IPLUpdateSrcBuffer32();
      // The two runs differ only in this filling, so a destination byte the effect forgets to
      // write gives 0xA5 in one result and 0 in the other.
      std::memset(doc().work.dst32.data, k ? 0xA5 : 0x00, size_t(W) * H * 4);
      run(c);
      results[k] = layerCopy(1);
    }
    EXPECT_EQ(results[0], results[1]) << c.name;
  }
}

TEST_F(NamedEffects, SeededNoiseRepeats) {
  for (const char* name : {"Add Gaussian Noise", "Add Uniform Noise", "Color Noise", "Hugo Noise", "Perlin Noise"}) {
    std::vector<uint16_t> results[2];
    for (int k = 0; k < 2; ++k) {
      randomLayer(1, 4, true);
      // Layer, sliders and style are the same both times, so noise that depended on the clock or
      // on generator state left by the first run would differ.
      run(name, 400, 500, 500, 0, 1);
      results[k] = layerCopy(1);
    }
    EXPECT_EQ(results[0], results[1]) << name;
  }
}

TEST_F(NamedEffects, MissingBuffersOrLayerDoNothing) {
  const std::vector<uint16_t> before = layerCopy(1);
  PLR_IPLFreeDstBuffer32();
  EXPECT_EQ(run("Negative"), 0);  // flow E needs no DstBuffer32, yet nothing runs
  // Each buffer is put back before the next condition is tried, so that just one thing is missing
  // at a time.
  PLR_IPLAllocDstBuffer32();
  PLR_IPLFreeSrcBuffer32();
  EXPECT_EQ(run("Negative"), 0);
  PLR_IPLAllocSrcBuffer32();
  EXPECT_EQ(layerCopy(1), before);
  doc().currentLayer = 7;  // an empty slot (PLR_SetLayer refuses one)
  // Both the index and the pointer name the current layer; set by hand, they have to be changed
  // together.
  doc().current = &doc().slots[7];
  EXPECT_EQ(run("Negative"), 0);
  ASSERT_EQ(PLR_CreateLayer(8, W - 3, H), 1);  // not of canvas size
  PLR_SetLayer(8);
  EXPECT_EQ(run("Negative"), 0);
  PLR_SetLayer(1);
  EXPECT_EQ(layerCopy(1), before);
  // A call that does nothing is not an error, so the error text stays as it was.
  EXPECT_STREQ(PLR_GetLastError(), "None");
}

TEST_F(NamedEffects, SliderArithmeticAtTheEnds) {
  // Threshold's factor gives 255 at full sliders: only 255 stays lit.
  for (int x = 0; x < W; ++x) setPx(1, x, 0, 0xFF00, 0xFE00, 0, 0xFF00);
  ASSERT_EQ(run("Threshold", 1000, 1000), 1);
  EXPECT_EQ(hi(0, 0, 0), 255);
  EXPECT_EQ(hi(0, 0, 1), 0);
  EXPECT_EQ(hi(0, 0, 3), 255);
  // Duotone's sliders scale to bytes: full red at mid grey (Y = 127) gives the colour itself.
  for (int x = 0; x < W; ++x) setPx(1, x, 1, 127 << 8, 127 << 8, 127 << 8, 0xFF00);
  // Row 1 is written after the Threshold run because that run worked on the whole layer. The
  // colour expected is the default red of the helper.
  ASSERT_EQ(run("Duotone", 1000, 0, 0), 1);
  EXPECT_EQ(hi(0, 1, 0), 255);
  EXPECT_EQ(hi(0, 1, 1), 0);
  EXPECT_EQ(hi(0, 1, 2), 0);
}

TEST_F(NamedEffects, ColourWordKeepsEachChannelInItsByte) {
  // r = 0x1FF would carry into green if the three were combined unmasked.
  ASSERT_EQ(run("Color Noise", 50, 0, 0, 0, 5, 0, 0x1FF, 0, 0), 1);
  // Bit 8 of 0x1FF would become the lowest bit of green, so a single 1 in green is the sign of a
  // carry. At least one red pixel is also required, since an all-black result would pass the zero
  // checks.
  bool red = false;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      ASSERT_EQ(hi(x, y, 1), 0);
      ASSERT_EQ(hi(x, y, 2), 0);
      red = red || hi(x, y, 0) != 0;
    }
  EXPECT_TRUE(red);
}

TEST_F(NamedEffects, DegenerateSlidersFinish) {
  const std::vector<uint16_t> before = layerCopy(1);
  EXPECT_EQ(run("Motion Blur", 500, 500, 0), 1);   // zero steps
  EXPECT_EQ(run("Radial Blur", 500, 0), 1);
  EXPECT_EQ(run("Hugo Noise", 0, 1000, 1000), 1);  // zero scale, zero smoothness
  EXPECT_EQ(run("Perlin Noise", 1000), 1);
  // Taken literally, the last slider asks for about 20 million passes (200000000 x 0.1), so this
  // call also has to come back in bearable time.
  EXPECT_EQ(run("Unsharp Mask", 0, 1000, 0, 2000000000), 1);
  EXPECT_EQ(run("Gaussian Blur", -2000000000), 1);
  // The radius worked out from this slider is some 40 million pixels on a 23 x 17 picture; the
  // effect must still finish and report 1.
  EXPECT_EQ(run("Median", 2000000000), 1);
  EXPECT_EQ(run("Tint", 2000000000), 1);
  (void)before;
}

TEST_F(NamedEffects, UnsharpMaskLoadsNothingWhenItsFirstPassFails) {
  const std::vector<uint16_t> before = layerCopy(1);
  pf::failAllocationsAfter(2);  // both 24-bit buffers, then no working memory
  EXPECT_EQ(run("Unsharp Mask", 0, 1000, 500, 300), 0);
  // The limit is set outside the fixture and would outlast this test, so it is lifted before
  // anything else is done.
  pf::failAllocationsAfter(-1);
  EXPECT_EQ(layerCopy(1), before);
  EXPECT_EQ(doc().work.src24.data, nullptr);
  EXPECT_EQ(doc().work.dst24.data, nullptr);
}

TEST_F(NamedEffects, GrayscaleReadsSrcBuffer32AsTheCallerLeftIt) {
  // The buffer is changed behind the layer's back and no update follows, so a result computed from
  // the layer would not match.
  uint8_t* s = doc().work.src32.data;
  for (int i = 0; i < W * H; ++i) {
    s[4 * i] = 200;
    s[4 * i + 1] = 100;
    s[4 * i + 2] = 50;
  }
  ASSERT_EQ(run("Grayscale"), 1);
  // Weights in thousandths, with 500 added to round: (59800 + 58700 + 5700 + 500) / 1000 = 124.
  const int grey = (299 * 200 + 587 * 100 + 114 * 50 + 500) / 1000;
  EXPECT_EQ(hi(3, 4, 0), grey);
  EXPECT_EQ(hi(3, 4, 1), grey);
  EXPECT_EQ(hi(3, 4, 2), grey);
}

TEST_F(NamedEffects, HandOffsRun) {
  // For these two only acceptance of the name is checked, not the pixels.
  EXPECT_EQ(run("Anti Alias", 500, 500), 1);
  EXPECT_EQ(run("Lua Filter", 500), 1);
  PLR_IPLExit();
}


// The sliders reach the filters as derived values: the effect's result equals the
// filter called directly with the values worked out here.
TEST_F(NamedEffects, DerivedArgumentsReachTheFilters) {
  // The narrowing to float is deliberate arithmetic: results are compared byte for byte, so the
  // value must carry the same single-precision rounding as the effect's own.
  const auto slider = [](int v) { return double(float(v * 0.1)); };
  const auto layerBytes = [](int ch) {
    std::vector<uint8_t> b(size_t(W) * H * ch);
    for (int i = 0; i < W * H; ++i)
      for (int c = 0; c < ch; ++c) b[size_t(i) * ch + c] = uint8_t(doc().slots[1].pixels[size_t(i) * 4 + c] >> 8);
    return b;
  };
  // The view only points into the vector, which has to outlive it and keep its size.
  const auto view = [](std::vector<uint8_t>& b, int ch) {
    return pf::MutableImageView{b.data(), W, H, size_t(W) * ch, pf::bytePixels(ch)};
  };
  {  // "Gaussian Blur" s1 = 20: sigma 20 x 0.01 x 150 = 30, all four channels.
    std::vector<uint8_t> in = layerBytes(4), want(in.size());
    ASSERT_TRUE(pf::gaussianBlur(view(in, 4), view(want, 4), slider(200) * 0.01 * 150, 15));
    ASSERT_EQ(run("Gaussian Blur", 200), 1);
    EXPECT_EQ(layerBytes(4), want);
  }
  {  // "Unsharp Mask": t = trunc(10 x 2.55) = 25, amount 0.8 (single), sigma 50 x 0.04f + 0.2
     // (single), s4 = 20 gives trunc(20 x 0.1f) = 2 passes; colour only.
    randomLayer(1, 31, true);
    std::vector<uint8_t> a = layerBytes(3), b(a.size());
    // Slider 500 is 50, so sigma is 50 x 0.04 + 0.2 = 2.2, narrowed to float at the end.
    const double sigma = double(float(slider(500) * double(0.04f) + 0.2));
    for (int pass = 0; pass < 2; ++pass) {
      ASSERT_TRUE(pf::unsharpMask(view(a, 3), view(b, 3), 25, double(float(slider(800) * 0.01)), sigma, 7));
      // Each pass sharpens the previous pass's output, so after the loop a holds the expected
      // picture.
      a = b;
    }
    const std::vector<uint16_t> before = layerCopy(1);
    ASSERT_EQ(run("Unsharp Mask", 100, 800, 500, 200), 1);
    EXPECT_EQ(layerBytes(3), a);
    for (size_t i = 3; i < before.size(); i += 4) ASSERT_EQ(layerCopy(1)[i], before[i]);
  }
  {  // "Median" s1 = 10: radius trunc(10 x 0.2f) = 2, all four channels.
    randomLayer(1, 32, true);
    PLR_IPLUpdateSrcBuffer32();
    std::vector<uint8_t> in = layerBytes(4), want(in.size());
    // Radius 2 means a 5 x 5 window, and the effect has to agree with the reference filter in
    // every byte.
    ASSERT_TRUE(pf::windowFilterReference(view(in, 4), view(want, 4), pf::WindowFilter::Median, 2, 15));
    ASSERT_EQ(run("Median", 100), 1);
    EXPECT_EQ(layerBytes(4), want);
  }
}


TEST(GeneratorColorMode, MapsTheMixModeList) {
  // The first entry moves to 12, the values tested from 1 to 12 drop by one, and those from 13 up,
  // as well as negative ones, pass unchanged.
  const int32_t cases[][2] = {{0, 12}, {1, 0}, {2, 1}, {11, 10}, {12, 11}, {13, 13}, {17, 17}, {18, 18}, {-1, -1},
                              {1000, 1000}};
  for (const auto& c : cases) EXPECT_EQ(plr::generatorColorModeToQiv(c[0]), c[1]) << c[0];
}


TEST_F(NamedEffects, PartialMaskMixesTheResultIn) {
  // Mask 0x8000 everywhere: coverage (0x8000 x 0xFFFF) >> 16; each channel of the result is
  // mixed into the old one by it (alpha too through the 32-bit load, never through the 24-bit).
  fillMask(0x8000);
  // 0x8000 x 0xFFFF = 0x7FFF8000, so k is 0x7FFF, just under half.
  const uint32_t k = (0x8000u * 0xFFFFu) >> 16;
  for (const char* name : {"Negative", "Horizontal Flip"}) {
    // Full 16-bit values are used because the mix keeps the old channel at its full precision.
    randomLayer(1, 41, false);
    const std::vector<uint16_t> before = layerCopy(1);
    ASSERT_EQ(run(name), 1) << name;
    const std::vector<uint16_t> after = layerCopy(1);
    const bool flip = std::strcmp(name, "Horizontal Flip") == 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        for (int c = 0; c < 4; ++c) {
          const size_t at = (size_t(y) * W + x) * 4 + c;
          const uint32_t old = before[at];
          uint32_t result;
          if (flip) {
            result = before[(size_t(y) * W + (W - 1 - x)) * 4 + c] >> 8;
          } else {
            result = c == 3 ? 0 : 255 - (old >> 8);
          }
          // mixChannel takes the result as a byte and the old value as 16 bits. Alpha under
          // Negative must be the old value bit for bit, not a mix, while the flip's alpha is mixed
          // like any other channel.
          const uint16_t want = (c == 3 && !flip) ? uint16_t(old) : plr::mixChannel(result, old, k);
          ASSERT_EQ(after[at], want) << name << " " << x << "," << y << " c" << c;
        }
  }
}

}  // namespace

namespace {

// The call ends by freeing both 24-bit buffers whatever the name was, matched or not;
// only a call without the 32-bit buffers returns before that.
TEST_F(NamedEffects, EveryCallWithBuffersEndsWithoutTwentyFourBitBuffers) {
  const std::vector<uint16_t> before = layerCopy(1);
  // A marker text that would be overwritten if an unmatched name were reported as an error.
  PLR_SetLastError("kept");
  // The cast gives the null the same type as the other names, which the braced list needs.
  for (const char* name : {"blur", "Lens ", "OilPaint", "", static_cast<const char*>(nullptr)}) {
    // Allocated anew on every turn, because the call before has freed them.
    PLR_IPLAllocSrcBuffer24();
    PLR_IPLAllocDstBuffer24();
    ASSERT_NE(doc().work.src24.data, nullptr);
    EXPECT_EQ(run(name), 0) << (name ? name : "null");
    EXPECT_EQ(doc().work.src24.data, nullptr) << (name ? name : "null");
    EXPECT_EQ(doc().work.dst24.data, nullptr) << (name ? name : "null");
  }
  EXPECT_EQ(layerCopy(1), before);
  EXPECT_STREQ(PLR_GetLastError(), "kept");
  PLR_IPLFreeDstBuffer32();  // returns at once: the 24-bit buffers stay
  PLR_IPLAllocSrcBuffer24();
  EXPECT_EQ(run("Negative"), 0);
  EXPECT_NE(doc().work.src24.data, nullptr);
}

}  // namespace
