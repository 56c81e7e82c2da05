// The native filters through PrepareNativeFilter, on small hand-computed pictures.
#include <climits>
#include <random>
#include <cstring>
#include <vector>

#include "filters/native_filters.h"
#include "platform/host/fast_paths.h"
#include "support/engine_fixture.h"

namespace {

using corvane_test::EngineTest;
using Pixels = std::vector<uint8_t>;  // RGBA32, rows packed

struct Values {
  int v1 = 0, v2 = 0, v3 = 0, v4 = 0, v5 = 0, v6 = 0;
};

class NativeFilterTest : public EngineTest {
 protected:
  // A w x h canvas whose layer 1 holds the RGBA32 picture (v << 8), both work buffers made.
  void picture(int w, int h, const Pixels& rgba) {
    makeDocument(w, h);
    ASSERT_EQ(rgba.size(), size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
        setPx(1, x, y, p[0] << 8, p[1] << 8, p[2] << 8, p[3] << 8);
      }
    ASSERT_EQ(PLR_IPLAllocSrcBuffer32(), h);
    PLR_IPLAllocDstBuffer32();
  }
  static void run(const char* name, Values v) {
    plr::PrepareNativeFilter(name, v.v1, v.v2, v.v3, v.v4, v.v5, v.v6, 0, 0, 0, 0, 0, 0, 0, 0);
  }
  // Layer 1 as RGBA32 high bytes.
  static Pixels layer() {
    const plr::LayerRecord& r = plr::doc().slots[1];
    Pixels out(size_t(r.width) * r.height * 4);
    for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(r.pixels[i] >> 8);
    return out;
  }
};

Pixels grey(std::initializer_list<int> values, int alpha = 255) {
  Pixels p;
  for (int v : values) p.insert(p.end(), {uint8_t(v), uint8_t(v), uint8_t(v), uint8_t(alpha)});
  return p;
}

// White and black on the diagonals: every one of the eight passes acts once.
TEST_F(NativeFilterTest, AntiAliasTwoByTwoByHand) {
  picture(2, 2, grey({255, 0, 0, 255}));
  run("Anti Alias", {500, 500, 1000, 1000});
  EXPECT_EQ(layer(), grey({175, 159, 159, 175}));
}

TEST_F(NativeFilterTest, AntiAliasDiagonalTestAndThreshold) {
  // Pass 1 finds the edge but its diagonal is darker: nothing; pass 3 takes case B with
  // weight 0 and copies black over the white pixel.
  picture(2, 2, grey({255, 0, 0, 0}));
  run("Anti Alias", {0, 0, 1000, 1000});
  EXPECT_EQ(layer(), grey({0, 0, 0, 0}));
  // Thresholds of 255 (values 0): no grey difference exceeds them.
  picture(2, 2, grey({255, 0, 0, 255}));
  run("Anti Alias", {0, 0, 0, 0});
  EXPECT_EQ(layer(), grey({255, 0, 0, 255}));
}

TEST_F(NativeFilterTest, ValueBlurTwoByTwoByHand) {
  picture(2, 2, grey({255, 0, 0, 255}));
  run("Value Blur", {250, 750});
  EXPECT_EQ(layer(), grey({236, 227, 227, 236}));
  // Weight 1 keeps every neighbour.
  picture(2, 2, grey({255, 0, 0, 255}));
  run("Value Blur", {1000, 1000});
  EXPECT_EQ(layer(), grey({255, 0, 0, 255}));
}

TEST_F(NativeFilterTest, AdaptiveBlurThreeByThreeByHand) {
  // Centre 200 against left 100: result 1, weight 0.5. Corners 30.
  picture(3, 3, grey({30, 0, 30, 100, 200, 50, 30, 10, 30}));
  run("Adaptive Blur", {800, 500, 100});
  Pixels want = grey({30, 0, 30, 100, 120, 50, 30, 10, 30});
  want[4 * 4 + 3] = 254;  // alpha 255 through the truncations
  EXPECT_EQ(layer(), want);
}

TEST_F(NativeFilterTest, LineArtCleanerRemovesOnlyTrueSpecks) {
  const Pixels speck = grey({255, 255, 255, 255, 100, 255, 255, 255, 255});
  picture(3, 3, speck);
  run("Line Art Cleaner", {500, 200});  // mean 226 - 51 > 0: removed
  EXPECT_EQ(layer(), grey({255, 255, 255, 255, 255, 255, 255, 255, 255}));
  // SrcBuffer32 keeps the first phase: the centre turned black.
  EXPECT_EQ(plr::doc().work.src32.data[4 * 4], 0);
  picture(3, 3, speck);
  run("Line Art Cleaner", {500, 900});  // mean 226 - 229.5 < 0: kept, black
  EXPECT_EQ(layer(), grey({255, 255, 255, 255, 0, 255, 255, 255, 255}));
}

TEST_F(NativeFilterTest, DetailBlurReplacesAlphaToo) {
  Pixels p = grey({90, 90, 90, 90, 0, 90, 90, 90, 90});
  p[4 * 4 + 3] = 0;
  picture(3, 3, p);
  run("Detail Blur", {100});
  Pixels want = grey({90, 90, 90, 90, 80, 90, 90, 90, 90});
  want[4 * 4 + 3] = 226;
  EXPECT_EQ(layer(), want);
}

TEST_F(NativeFilterTest, BasicThresholdEnds) {
  const Pixels p = {0, 0, 0, 10, 254, 255, 255, 20, 255, 255, 255, 30, 128, 128, 127, 40};
  picture(2, 2, p);
  run("Basic Threshold", {0});
  EXPECT_EQ(layer(), (Pixels{255, 255, 255, 10, 255, 255, 255, 20, 255, 255, 255, 30, 255, 255, 255, 40}));
  picture(2, 2, p);
  run("Basic Threshold", {1000});  // only grey 255 stays white; (254+255+255)/3 = 254
  EXPECT_EQ(layer(), (Pixels{0, 0, 0, 10, 0, 0, 0, 20, 255, 255, 255, 30, 0, 0, 0, 40}));
}

TEST_F(NativeFilterTest, AdjustLab) {
  struct Case {
    Values v;
    uint8_t in[3], out[3];
  };
  const Case cases[] = {
      {{1000, 500, 500}, {0, 0, 0}, {255, 255, 254}},
      {{0, 500, 500}, {200, 100, 50}, {0, 0, 0}},
      {{500, 500, 500}, {200, 100, 50}, {199, 100, 50}},  // one step lower through truncation
      {{500, 500, 500}, {10, 128, 240}, {10, 128, 240}},
      {{500, 750, 250}, {10, 128, 240}, {0, 99, 255}},
      {{500, 750, 250}, {255, 255, 255}, {255, 223, 255}},
  };
  for (const Case& c : cases) {
    picture(1, 1, Pixels{c.in[0], c.in[1], c.in[2], 77});
    run("Adjust Lab", c.v);
    EXPECT_EQ(layer(), (Pixels{c.out[0], c.out[1], c.out[2], 77})) << int(c.in[0]) << " " << c.v.v1;
  }
}

const char* const kNames[] = {"Anti Alias",  "Adaptive Blur", "Line Art Cleaner", "Basic Threshold",
                              "Adjust Lab", "Detail Blur",   "Value Blur"};

// One- and two-pixel canvases: the passes and the interior loops visit nothing, but the
// unchanged copy is still loaded (the low bytes of the layer go).
TEST_F(NativeFilterTest, TinyCanvasesLoadTheUnchangedCopy) {
  for (const char* name : kNames) {
    if (!std::strcmp(name, "Basic Threshold") || !std::strcmp(name, "Adjust Lab")) continue;
    for (int side : {1, 2}) {
      const int w = side, h = side == 1 ? 1 : 2;
      makeDocument(w, h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) setPx(1, x, y, 0xFF34, 0x0012, 0x8056, 0xFF78);
      // A 2x2 of one colour: no grey differences, no interior.
      PLR_IPLAllocSrcBuffer32();
      PLR_IPLAllocDstBuffer32();
      run(name, {500, 500, 1000, 1000});
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const uint16_t* p = px(1, x, y);
          EXPECT_EQ(p[0], 0xFF00) << name;
          EXPECT_EQ(p[1], 0x0000) << name;
          EXPECT_EQ(p[2], 0x8000) << name;
          EXPECT_EQ(p[3], 0xFF00) << name;
        }
    }
  }
}

// The interior filters leave the outermost rows and columns as the layer gave them.
TEST_F(NativeFilterTest, InteriorFiltersLeaveTheBorder) {
  Pixels p(5 * 4 * 4);
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t((i * 73 + 11) % 256);
  for (const char* name : {"Adaptive Blur", "Line Art Cleaner", "Detail Blur"}) {
    picture(5, 4, p);
    run(name, {500, 300, 700});
    const Pixels got = layer();
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) {
        if (x > 0 && x < 4 && y > 0 && y < 3) continue;
        for (int c = 0; c < 4; ++c) EXPECT_EQ(got[(y * 5 + x) * 4 + c], p[(y * 5 + x) * 4 + c]) << name;
      }
  }
}

TEST_F(NativeFilterTest, UnknownNamesAndMissingBuffersLoadNothing) {
  picture(2, 2, grey({255, 0, 0, 255}));
  setPx(1, 0, 0, 0x1234, 0x5678, 0x9ABC, 0xDEF0);
  const auto before = corvane_test::layerCopy(1);
  for (const char* name : {"anti alias", "Anti  Alias", "Anti Alias ", "Value Blurs", "", (const char*)nullptr})
    run(name, {500, 500, 1000, 1000});
  EXPECT_EQ(corvane_test::layerCopy(1), before);
  PLR_IPLFreeDstBuffer32();
  run("Basic Threshold", {1000});
  EXPECT_EQ(corvane_test::layerCopy(1), before);
}

TEST_F(NativeFilterTest, LoadGoesThroughTheMask) {
  picture(2, 1, grey({100, 200}));
  plr::doc().mask.pixels[1] = 0;  // pixel (1, 0) protected
  run("Basic Threshold", {0});
  EXPECT_EQ(layer(), grey({255, 200}));
}

// Sliders far outside 0..1000 (any int reaches the filter): blends and thresholds stay
// defined and every write is clamped.
TEST_F(NativeFilterTest, ExtremeSlidersStayDefined) {
  Pixels p(6 * 5 * 4);
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t((i * 151 + 7) % 256);
  for (const char* name : kNames)
    for (int v : {INT_MAX, INT_MIN, -1000, 5000}) {
      picture(6, 5, p);
      run(name, {v, v, v, v, v, v});
      // Adaptive Blur with weight 2147483.647: the accumulators would overflow 32 bits.
      EXPECT_EQ(layer().size(), p.size());
    }
  // A black centre among white neighbours, weight 2147483.647: four neighbour terms of
  // 5.5e8 each overflow 32 bits; the sum is kept and the write clamps to white.
  picture(3, 3, grey({0, 255, 0, 255, 0, 255, 0, 255, 0}));
  run("Adaptive Blur", {1, 0, INT_MAX});
  EXPECT_EQ(layer()[4 * 4], 255);
}

}  // namespace

namespace {

// The fast paths against the reference kernels, bit for bit, on seeded random pictures with
// flat areas (so the thresholds both pass and fail) and odd sizes.
TEST_F(NativeFilterTest, FastPathsMatchTheReference) {
  std::mt19937 rng(20261231);
  const Values sliderSets[] = {{500, 500, 850, 850}, {0, 1000, 1000, 0}, {900, 250, 750, 500},
                               {20, 100, 300}, {INT_MAX, INT_MIN, 5000, -3000}, {1000, 1000, 1000, 1000}};
  for (int size = 0; size < 6; ++size) {
    const int w = 1 + int(rng() % 37), h = 1 + int(rng() % 23);
    Pixels p(size_t(w) * h * 4);
    for (size_t i = 0; i < p.size(); i += 4) {
      const uint32_t r = rng();
      const bool flat = (r & 3) != 0 && i >= 4;
      for (int c = 0; c < 4; ++c) p[i + c] = flat ? p[i - 4 + c] : uint8_t(rng());
    }
    for (const char* name : kNames)
      for (const Values& v : sliderSets) {
        Pixels out[2], src[2];
        for (int fast = 0; fast < 2; ++fast) {
          pf::setFastPathsEnabled(fast == 1);
          picture(w, h, p);
          run(name, v);
          out[fast] = layer();
          src[fast].assign(plr::doc().work.src32.data, plr::doc().work.src32.data + p.size());
        }
        pf::setFastPathsEnabled(true);
        EXPECT_EQ(out[0], out[1]) << name << " " << w << "x" << h << " " << v.v1;
        EXPECT_EQ(src[0], src[1]) << name;
      }
  }
  // Adjust Lab on 16384 random colours, each of the three shifts.
  Pixels many(size_t(128) * 128 * 4);
  for (uint8_t& b : many) b = uint8_t(rng());
  for (const Values& v : {Values{500, 500, 500}, Values{730, 210, 880}, Values{0, 1000, 0}}) {
    Pixels out[2];
    for (int fast = 0; fast < 2; ++fast) {
      pf::setFastPathsEnabled(fast == 1);
      picture(128, 128, many);
      run("Adjust Lab", v);
      out[fast] = layer();
    }
    pf::setFastPathsEnabled(true);
    EXPECT_EQ(out[0], out[1]) << v.v1;
  }
}

}  // namespace

namespace {

// A current layer larger than the canvas: the result is loaded into its part on the canvas
// only, never read past the canvas-size work buffers.
TEST_F(NativeFilterTest, LayerLargerThanTheCanvasTakesItsCanvasPart) {
  makeDocument(3, 2);
  PLR_DeleteLayer(1);
  ASSERT_EQ(PLR_CreateLayer(1, 5, 4), 1);
  PLR_SetLayer(1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) setPx(1, x, y, 0x1000, 0x1000, 0x1000, 0xFF00);
  PLR_IPLAllocSrcBuffer32();
  PLR_IPLAllocDstBuffer32();
  for (bool mask : {true, false}) {
    plr::doc().mask.enabled = mask;
    plr::PrepareNativeFilter("Basic Threshold", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(px(1, x, y)[0], x < 3 && y < 2 ? 0xFF00 : 0x1000) << x << "," << y;
  }
}

}  // namespace
