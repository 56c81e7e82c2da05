// Fill and drawing operations: the unused-colour search, flood and replace modes, rectangle,
// ellipse, text and gradients, and the raster operations under them.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <vector>

#include "document/exchange.h"
#include "imaging/fill.h"
#include "platform/host/fast_paths.h"
#include "platform/raster/fill.h"
#include "platform/raster/gradient.h"
#include "platform/text/text.h"
#include "support/engine_fixture.h"

using corvane_test::EngineTest;
using corvane_test::fillLayer;
using corvane_test::setMaskEverywhere;
using corvane_test::layerCopy;
using plr::doc;

namespace {

// Checks the fill and drawing tools at two levels. The pf:: kernels run on small buffers made by
// the tests and are held against a reference kernel, a run with fast paths off, or values worked
// out by hand. The PLR_IPL calls draw 8-bit colours into a document's current layer, and the tests
// read back its 16-bit values, often by their high byte alone. Layer options, the mask and the
// fast-path switch are shared state that outlasts a call, so tests set or restore them. The work
// buffers in doc().work that are looked at must be empty again once a tool returns.
int hi(uint16_t v) { return v >> 8; }

}  // namespace

// ---- FindUnusedColor ----------------------------------------------------------------------------

TEST(FindUnusedColor, SmallestFreeColourInOnePass) {
  struct Case {
    int usedReds;      // pixels (r, 0, 0) for r below this
    bool useGreenOne;  // also (0, 1, 0)
    uint32_t expect;
  };
  // The word is r + 256 g + 65536 b. With reds 0 to 9 taken the smallest free word is 10; with all
  // 256 reds taken it is 256, which is (0, 1, 0); with that one used as well it is 257, or (1, 1,
  // 0).
  const Case cases[] = {{0, false, 0}, {10, false, 10}, {256, false, 256}, {256, true, 257}};
  for (const Case& c : cases) {
    std::vector<uint8_t> img(64 * 64 * 4, 0);
    for (size_t i = 0; i < img.size(); i += 4) img[i + 1] = 200;  // (0, 200, 0): no (g, b) = (0, 0)
    for (int r = 0; r < c.usedReds; ++r) img[size_t(r) * 4 + 1] = 0, img[size_t(r) * 4] = uint8_t(r);
    // Pixel 300 lies past the at most 256 pixels rewritten above, so it takes none of their
    // colours away. Its red is still 0, which makes it (0, 1, 0).
    if (c.useGreenOne) img[size_t(300) * 4 + 1] = 1;
    img[3] = 77;  // alpha plays no part
    uint32_t word = 99;
    ASSERT_TRUE(plr::FindUnusedColor(img.data(), 64, 64, word));
    EXPECT_EQ(word, c.expect) << c.usedReds;
  }
  uint32_t word = 5;
  EXPECT_FALSE(plr::FindUnusedColor(nullptr, 4, 4, word));
  EXPECT_FALSE(plr::FindUnusedColor(std::vector<uint8_t>(16).data(), 0, 4, word));
}

TEST(FindUnusedColor, ReportsWhenEveryColourOccurs) {
  // 4096 x 4096 is 2^24 pixels, just enough to hold each 24-bit colour once.
  std::vector<uint8_t> img(size_t(4096) * 4096 * 4);
  for (uint32_t c = 0; c < (1u << 24); ++c) {
    img[size_t(c) * 4] = uint8_t(c);
    img[size_t(c) * 4 + 1] = uint8_t(c >> 8);
    img[size_t(c) * 4 + 2] = uint8_t(c >> 16);
  }
  uint32_t word = 7;
  EXPECT_FALSE(plr::FindUnusedColor(img.data(), 4096, 4096, word));
  // This pixel held red 0x56, green 0x34 and blue 0x12. With red 0x57 it doubles the colour of its
  // neighbour 0x123457, and 0x123456 no longer occurs anywhere.
  img[size_t(0x123456) * 4] = 0x57;  // 0x123456 is now free
  EXPECT_TRUE(plr::FindUnusedColor(img.data(), 4096, 4096, word));
  EXPECT_EQ(word, 0x123456u);
}

// ---- raster kernels ------------------------------------------------------------------------------

// Both scanline fills against a plain breadth-first fill on random pictures of few colours
// (widths across the 64-pixel words of the fast fill).
TEST(RasterFill, FloodRegionMatchesBreadthFirstFill) {
  std::mt19937 rng(11);
  for (int round = 0; round < 80; ++round) {
    // The first four rounds use widths 64 and 128, where a row ends exactly on a word boundary;
    // later rounds take 1 to 150 and mostly end inside a word.
    const int w = round < 4 ? 64 * (1 + round % 2) : 1 + int(rng() % 150), h = 1 + int(rng() % 23);
    const int bpp = 3 + int(rng() % 2);
    std::vector<uint8_t> img(size_t(w) * h * bpp);
    // Only 0, 100 and 200 occur, so equal neighbours are common and regions of some size form even
    // at tolerance 0.
    for (auto& b : img) b = uint8_t((rng() % 3) * 100);
    const pf::ImageView view{img.data(), w, h, size_t(w) * bpp, pf::bytePixels(bpp)};
    const int sx = int(rng() % w), sy = int(rng() % h);
    const uint32_t tol = rng() % 2 ? 0 : uint32_t(rng() % 40000);
    pf::RegionPlane region, reference;
    ASSERT_TRUE(pf::floodRegion(view, sx, sy, tol, region));
    ASSERT_TRUE(pf::floodRegionReference(view, sx, sy, tol, reference));
    std::vector<uint8_t> seen(size_t(w) * h, 0);
    // Distances are measured from the seed pixel's colour and not from the pixel just visited, so
    // a fill cannot creep along a slow change of shade.
    const uint8_t* key = &img[(size_t(sy) * w + sx) * bpp];
    std::deque<std::pair<int, int>> q{{sx, sy}};
    seen[size_t(sy) * w + sx] = 1;
    while (!q.empty()) {
      auto [x, y] = q.front();
      q.pop_front();
      // Only the four side neighbours count. A region that touches another at a corner alone must
      // not leak into it.
      const int nb[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (auto& n : nb) {
        if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h || seen[size_t(n[1]) * w + n[0]]) continue;
        // A distance equal to the tolerance still belongs to the region, so tolerance 0 takes
        // exact matches.
        if (pf::colourDistance(&img[(size_t(n[1]) * w + n[0]) * bpp], key) > tol) continue;
        seen[size_t(n[1]) * w + n[0]] = 1;
        q.emplace_back(n[0], n[1]);
      }
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        ASSERT_EQ(region.test(x, y), seen[size_t(y) * w + x] != 0) << round;
        ASSERT_EQ(reference.test(x, y), seen[size_t(y) * w + x] != 0) << round;
      }
  }
  pf::RegionPlane region;
  std::vector<uint8_t> img(12);
  const pf::ImageView view{img.data(), 2, 2, 6, pf::bytePixels(3)};
  // Column 2 is the first one off a 2 x 2 image. A seed outside is refused and not clamped to the
  // edge.
  EXPECT_FALSE(pf::floodRegion(view, 2, 0, 0, region));
  EXPECT_FALSE(pf::floodRegion(view, 0, -1, 0, region));
}

// The four-pixel colour match and the glyph blend of the fast paths against their scalar forms.
TEST(RasterFill, FastMatchAndTextBlendEqualTheScalarForms) {
  const bool was = pf::fastPathsEnabled();
  std::mt19937 rng(21);
  for (int round = 0; round < 20; ++round) {
    const int w = 1 + int(rng() % 70), h = 1 + int(rng() % 5);
    std::vector<uint8_t> img(size_t(w) * h * 4);
    // Four levels 60 apart, each with 0 to 2 added, give near misses as well as clear ones, so a
    // tolerance has something to decide.
    for (auto& b : img) b = uint8_t(rng() % 4 * 60 + rng() % 3);
    const pf::ImageView view{img.data(), w, h, size_t(w) * 4, pf::bytePixels(4)};
    const uint8_t key[3] = {img[0], img[1], img[2]};
    // Rounds cycle through exact match, a middling tolerance and the largest one. 0xFFFFFFFF must
    // accept every pixel, though a signed four-lane compare would read it as -1 and accept none.
    const uint32_t tol = round % 3 == 0 ? 0 : (round % 3 == 1 ? uint32_t(rng() % 30000) : 0xFFFFFFFFu);
    pf::RegionPlane fast, scalar;
    pf::setFastPathsEnabled(true);
    ASSERT_TRUE(pf::colourRegion(view, key, tol, fast));
    pf::setFastPathsEnabled(false);
    ASSERT_TRUE(pf::colourRegion(view, key, tol, scalar));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(fast.test(x, y), scalar.test(x, y)) << round;
  }
  auto face = pf::TextFace::open("DejaVu Sans", 30);
  ASSERT_TRUE(face);
  std::vector<uint8_t> a(200 * 40 * 4), b;
  for (auto& v : a) v = uint8_t(rng());
  // Both pictures start from the same random bytes, so the blend is compared over many background
  // values and any pixel touched by one path alone shows up.
  b = a;
  const uint8_t colour[4] = {250, 7, 128, 255};
  pf::setFastPathsEnabled(true);
  ASSERT_TRUE(pf::drawText({a.data(), 200, 40, 800, pf::bytePixels(4)}, *face, "Qwerty fl", 3, 1, colour,
                           pf::ClipRect{0, 0, 200, 40}));
  pf::setFastPathsEnabled(false);
  ASSERT_TRUE(pf::drawText({b.data(), 200, 40, 800, pf::bytePixels(4)}, *face, "Qwerty fl", 3, 1, colour,
                           pf::ClipRect{0, 0, 200, 40}));
  pf::setFastPathsEnabled(was);
  EXPECT_EQ(a, b);
}

TEST(RasterFill, TransparentRectAndEllipseByHand) {
  std::vector<uint8_t> img(8 * 8 * 4, 200);
  const pf::MutableImageView view{img.data(), 8, 8, 32, pf::bytePixels(4)};
  const uint8_t c[4] = {0, 100, 255, 0};
  // The corners come in reversed order and must be sorted: the fill covers columns 2 to 5 and rows
  // 1 to 4. Red is 200 x 0.75 + 0 x 0.25 = 150 and green 150 + 25 = 175.
  ASSERT_TRUE(pf::fillTransparentRect(view, 6, 5, 2, 1, c, 0.25));
  // round(200 x 0.75 + v x 0.25)
  EXPECT_EQ(img[(1 * 8 + 2) * 4 + 0], 150);
  EXPECT_EQ(img[(1 * 8 + 2) * 4 + 1], 175);
  EXPECT_EQ(img[(4 * 8 + 5) * 4 + 2], 214);  // 213.75
  EXPECT_EQ(img[(5 * 8 + 5) * 4], 200);      // bottom and right edges excluded
  EXPECT_EQ(img[(4 * 8 + 6) * 4], 200);
  EXPECT_FALSE(pf::fillTransparentRect(view, 3, 3, 3, 9, c, 1.0));  // empty
  EXPECT_FALSE(pf::fillTransparentRect(view, 8, 0, 20, 9, c, 1.0));  // off the image

  std::vector<uint8_t> e(9 * 9 * 3, 0);
  const pf::MutableImageView ev{e.data(), 9, 9, 27, pf::bytePixels(3)};
  const uint8_t white[4] = {255, 255, 255, 255};
  ASSERT_TRUE(pf::fillSmoothEllipse(ev, 4, 4, 3, 0, white));  // 7 x 1 pixels
  // Radius 3 around column 4 reaches columns 1 to 7, and the smoothing must not dim the two end
  // pixels. A radius of 0 still gives one full row, while a negative one is refused below.
  for (int x = 1; x <= 7; ++x) EXPECT_EQ(e[(4 * 9 + x) * 3], 255) << x;
  EXPECT_EQ(e[(4 * 9 + 0) * 3], 0);
  EXPECT_EQ(e[(4 * 9 + 8) * 3], 0);
  EXPECT_EQ(e[(2 * 9 + 4) * 3], 0);
  EXPECT_FALSE(pf::fillSmoothEllipse(ev, 4, 4, -1, 2, white));
}

// The gradient fills' fast kernels against their reference kernels.
TEST(RasterGradient, FastKernelsMatchTheReference) {
  std::mt19937 rng(5);
  for (int round = 0; round < 60; ++round) {
    const int w = 1 + int(rng() % 300), h = 1 + int(rng() % 9);
    // The buffers start with different bytes, so a pixel that either kernel leaves unwritten makes
    // the comparison fail.
    std::vector<uint8_t> a(size_t(w) * h * 4, 1), b(size_t(w) * h * 4, 2);
    const pf::MutableImageView va{a.data(), w, h, size_t(w) * 4, pf::bytePixels(4)};
    const pf::MutableImageView vb{b.data(), w, h, size_t(w) * 4, pf::bytePixels(4)};
    pf::GradientStop stops[4];
    const int count = 1 + int(rng() % 4);
    for (int i = 0; i < count; ++i) {
      for (auto& c : stops[i].colour) c = uint8_t(rng());
      // Positions run from -20 to 119 and are not sorted, so both kernels must agree on stops
      // beyond the ends and out of order.
      stops[i].position = double(int(rng() % 140) - 20);
    }
    // Every third round starts a quarter pixel off the grid, for kernels that may treat
    // whole-number starts apart.
    const double x0 = double(int(rng() % 400) - 50) + (round % 3 == 2 ? 0.25 : 0.0), y0 = double(int(rng() % 20) - 5);
    const double x1 = double(int(rng() % 400) - 50), y1 = double(int(rng() % 20) - 5);
    if (round % 2) {
      // A linear gradient with equal end points has no direction and is refused, so such a round
      // has nothing to compare.
      if (x0 == x1 && y0 == y1) continue;
      ASSERT_TRUE(pf::fillLinearGradient(va, x0, y0, x1, y1, stops, count));
      ASSERT_TRUE(pf::fillLinearGradientReference(vb, x0, y0, x1, y1, stops, count));
    } else {
      const double radius = 1 + double(rng() % 200);
      ASSERT_TRUE(pf::fillRadialGradient(va, x0, y0, radius, stops, count));
      ASSERT_TRUE(pf::fillRadialGradientReference(vb, x0, y0, radius, stops, count));
    }
    ASSERT_EQ(a, b) << round;
  }
}

// ---- flood fill tool ---------------------------------------------------------------------------

class FloodTest : public EngineTest {
 protected:
  // Layer `slot` white and opaque with a black column at x = 40 and, beyond it, one pixel of
  // (0, 1, 0) (the colour a marker search could pick); low bytes set so untouched pixels
  // are seen to keep them.
  void paint(int slot) {
    // The fixture has already made slot 1; any other slot needs a layer before it can be painted.
    if (slot != 1) { ASSERT_EQ(PLR_CreateLayer(slot, 100, 100), 1); }
    PLR_SetLayerOptions(slot, 1, 0, 100, "Normal");  // options outlive documents
    PLR_SetLayer(slot);
    fillLayer(slot, 0xFF11, 0xFF11, 0xFF11, 0xFF11);
    // The column spans all 100 rows, so a flood seeded on its left has no way round it at
    // tolerance 0.
    for (int y = 0; y < 100; ++y) setPx(slot, 40, y, 0x0011, 0x0011, 0x0011, 0xFF11);
    setPx(slot, 90, 90, 0x0011, 0x0111, 0x0011, 0xFF11);
  }
};

TEST_F(FloodTest, ModesOnBothLayersAtLowAndHighTolerance) {
  struct Case {
    const char* mode;
    int slot;
    int tolerance;
    // Expected high bytes (r, g, b, a) at the seed side, the line and the far side.
    int seed[4], line[4], far[4];
  };
  // At tolerance 0 the flood modes stop at the line, while the replace modes also reach the white
  // beyond it. At 50000 black counts as close enough to white, so the line goes too. "Flood to
  // Alpha" depends on the slot: slot 1 is filled with the colour as by "Flood", while slot 2 keeps
  // its colours and gets alpha 0.
  const Case cases[] = {
      {"Flood", 1, 0, {10, 20, 30, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}},
      {"Flood", 2, 0, {10, 20, 30, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}},
      {"Flood to Alpha", 1, 0, {10, 20, 30, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}},
      {"Flood to Alpha", 2, 0, {255, 255, 255, 0}, {0, 0, 0, 255}, {255, 255, 255, 255}},
      {"Replace", 2, 0, {10, 20, 30, 255}, {0, 0, 0, 255}, {10, 20, 30, 255}},
      {"Replace to Alpha", 2, 0, {255, 255, 255, 0}, {0, 0, 0, 255}, {255, 255, 255, 0}},
      {"Flood", 2, 50000, {10, 20, 30, 255}, {10, 20, 30, 255}, {10, 20, 30, 255}},
      {"Flood to Alpha", 2, 50000, {255, 255, 255, 0}, {0, 0, 0, 0}, {255, 255, 255, 0}},
      {"Replace", 1, 50000, {10, 20, 30, 255}, {10, 20, 30, 255}, {10, 20, 30, 255}},
  };
  for (const Case& c : cases) {
    // Each case repaints the layer and makes it current, because the case before has left its fill
    // in it.
    paint(c.slot);
    PLR_IPLFloodFill(10, 20, 30, 5, 5, c.tolerance, c.mode);
    const uint16_t* s = px(c.slot, 5, 50);
    const uint16_t* l = px(c.slot, 40, 50);
    const uint16_t* f = px(c.slot, 70, 50);
    for (int k = 0; k < 4; ++k) {
      // High bytes are compared because the picture comes back through 8-bit values: the green
      // 0x0111 painted at (90, 90) reads 0x0100 afterwards.
      EXPECT_EQ(hi(s[k]), c.seed[k]) << c.mode << " " << c.slot << " " << c.tolerance << " ch " << k;
      EXPECT_EQ(hi(l[k]), c.line[k]) << c.mode << " " << c.slot << " " << c.tolerance << " ch " << k;
      EXPECT_EQ(hi(f[k]), c.far[k]) << c.mode << " " << c.slot << " " << c.tolerance << " ch " << k;
    }
    // The far pixel of (0, 1, 0) changes only when the fill reaches that side.
    if (c.tolerance == 0) { EXPECT_EQ(px(c.slot, 90, 90)[1], 0x0100) << c.mode; }
    EXPECT_EQ(doc().work.src32.data, nullptr);
  }
}

TEST_F(FloodTest, ReplaceAtATransparentPointTakesWhite) {
  ASSERT_EQ(PLR_CreateLayer(2, 100, 100), 1);  // white, transparent
  PLR_SetLayer(2);
  setPx(2, 7, 7, 0, 0, 0xFF00, 0xFF00);
  // The colour to match is taken from (0, 0), which is white although its alpha is 0. All white
  // pixels take the new colour but stay transparent, and the blue one at (7, 7) does not match.
  PLR_IPLFloodFill(1, 2, 3, 0, 0, 0, "Replace");
  EXPECT_EQ(px(2, 99, 99)[0], 0x0100);
  EXPECT_EQ(px(2, 99, 99)[3], 0);  // alpha kept
  EXPECT_EQ(px(2, 7, 7)[2], 0xFF00);
}

TEST_F(FloodTest, RefusedInputLeavesTheLayer) {
  paint(1);
  const std::vector<uint16_t> before = layerCopy(1);
  // The points lie off the canvas, some by just one pixel. The tolerance is high enough to fill
  // the whole layer, so a point clamped to the edge would be noticed.
  for (auto pt : {std::pair<int, int>{100, 0}, {0, 100}, {-1, 0}, {0, -5}})
    PLR_IPLFloodFill(1, 2, 3, pt.first, pt.second, 50000, "Flood");
  // Mode names must match exactly: another case, a trailing space or a null name selects no mode
  // at all.
  PLR_IPLFloodFill(1, 2, 3, 5, 5, 0, "flood");
  PLR_IPLFloodFill(1, 2, 3, 5, 5, 0, "Flood ");
  PLR_IPLFloodFill(1, 2, 3, 5, 5, 0, nullptr);
  pf::failAllocationsAfter(0);
  PLR_IPLFloodFill(1, 2, 3, 5, 5, 0, "Flood");
  pf::failAllocationsAfter(-1);
  EXPECT_EQ(layerCopy(1), before);
  // A fill that runs out of memory leaves the last error alone, unlike PLR_CreateImage, which
  // stores a text.
  EXPECT_STREQ(PLR_GetLastError(), "None");
}

// The fill comes back through the load's coverage: mask x Texture, alpha lock honoured.
TEST_F(FloodTest, MaskTextureAndLockLimitTheFill) {
  paint(2);
  ASSERT_EQ(PLR_CreateLayer(3, 100, 100), 1);
  fillLayer(3, 60 << 8, 60 << 8, 60 << 8, 0xFFFF);
  PLR_CreateTexture(3);
  ASSERT_NE(doc().texture, nullptr);
  PLR_SetLayer(2);
  // The mask rises by 600 a column from 0, and 99 x 600 = 59400 still fits in 16 bits.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) doc().mask.pixels[y * 100 + x] = uint16_t(x * 600);
  PLR_SetLayerOptions(2, 1, 1, 100, "Normal");  // alpha locked
  // The old pixels must be kept, since the expected values mix the fill colour into them.
  const std::vector<uint16_t> before = layerCopy(2);
  const plr::CoverageSource cov = plr::documentCoverage();
  PLR_IPLFloodFill(200, 100, 0, 5, 5, 0, "Flood");
  // These columns are all left of the line at 40, so the flood reaches them and only coverage
  // limits it. At x = 39 the texture byte 60 gives (120 x 0xFFFF) >> 8 = 30719 and the mask is
  // 23400, so k = (23400 x 30719) >> 16 = 10968.
  for (int x : {0, 5, 20, 39}) {
    const uint32_t k = plr::coverageAt(cov, x, 3);
    const uint16_t* o = &before[(3 * 100 + size_t(x)) * 4];
    EXPECT_EQ(px(2, x, 3)[0], plr::mixChannel(200, o[0], k)) << x;
    EXPECT_EQ(px(2, x, 3)[1], plr::mixChannel(100, o[1], k)) << x;
    EXPECT_EQ(px(2, x, 3)[3], o[3]) << x;  // locked
  }
  EXPECT_EQ(px(2, 0, 0)[0], 0xFF11);  // mask 0 in column 0: protected
}

// ---- rectangle --------------------------------------------------------------------------------

TEST_F(EngineTest, RectangleOpacityMaskAndFailure) {
  ASSERT_EQ(PLR_CreateLayer(2, 100, 100), 1);
  PLR_SetLayerOptions(2, 1, 0, 100, "Normal");  // options outlive documents
  PLR_SetLayer(2);
  // The corners are given bottom right first and must be sorted. The far edges are excluded, so
  // pixels 10 to 49 are drawn in each direction.
  PLR_IPLRectangle(255, 0, 0, 50, 50, 10, 10, 100);
  EXPECT_EQ(px(2, 10, 10)[0], 0xFF00);
  EXPECT_EQ(px(2, 10, 10)[1], 0);
  EXPECT_EQ(px(2, 49, 49)[3], 0xFF00);
  EXPECT_EQ(px(2, 50, 49)[3], 0);
  EXPECT_EQ(px(2, 9, 10)[3], 0);
  // 50 %: transparency 255 becomes round(127.5) = 128, so alpha 127; green round(127.5).
  PLR_IPLRectangle(255, 0, 0, 60, 60, 80, 80, 50);
  EXPECT_EQ(px(2, 70, 70)[3], 0x7F00);
  EXPECT_EQ(px(2, 70, 70)[1], 0x8000);
  // Over an opaque pixel, coverage stays full.
  PLR_IPLRectangle(0, 0, 255, 0, 0, 20, 20, 50);
  // The first rectangle left (15, 15) opaque red. Half of blue 255 over 0 is 127.5, which rounds
  // to 128, stored as 0x8000, while alpha stays at 255.
  EXPECT_EQ(px(2, 15, 15)[3], 0xFF00);
  EXPECT_EQ(px(2, 15, 15)[2], 0x8000);
  // Outside the mask nothing changes; a rectangle off the canvas or no memory: nothing.
  setMaskEverywhere(0);
  std::vector<uint16_t> before = layerCopy(2);
  PLR_IPLRectangle(0, 255, 0, 0, 0, 100, 100, 100);
  EXPECT_EQ(layerCopy(2), before);
  setMaskEverywhere(0xFFFF);
  // The low byte 0x34 would be lost in a trip through 8-bit values, so an exact match shows the
  // refused calls did not write the layer at all, not even with its own picture.
  fillLayer(2, 0x1234, 0x1234, 0x1234, 0x1234);
  before = layerCopy(2);
  PLR_IPLRectangle(0, 255, 0, 200, 200, 300, 300, 100);
  pf::failAllocationsAfter(0);
  PLR_IPLRectangle(0, 255, 0, 0, 0, 100, 100, 100);
  pf::failAllocationsAfter(-1);
  EXPECT_EQ(layerCopy(2), before);
  EXPECT_EQ(doc().work.src32.data, nullptr);
}

// ---- ellipse ------------------------------------------------------------------------------------

TEST_F(EngineTest, EllipseIsDrawnInTheColourAskedFor) {
  fillLayer(1, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
  PLR_IPLEllipse(255, 0, 0, 20, 20, 60, 40, 100);  // centre (40, 30), radii 20, 10
  const uint16_t* c = px(1, 40, 30);
  // 255 x 2 / 256 is about 2, the share of white still to be seen in green and blue.
  EXPECT_GE(c[0], 0xFE00);
  EXPECT_LE(c[1], 0x0300);  // opacity 254 of 256 leaves a trace of white
  EXPECT_LE(c[2], 0x0300);
  EXPECT_NEAR(px(1, 40, 45)[2], 0xFFFF, 2);  // outside: nothing of the ellipse
  // On a transparent layer: the colour at the centre, alpha about 254 / 256.
  ASSERT_EQ(PLR_CreateLayer(2, 100, 100), 1);
  PLR_SetLayerOptions(2, 1, 0, 100, "Normal");  // options outlive documents
  PLR_SetLayer(2);
  PLR_IPLEllipse(0, 0, 255, 50, 50, 50, 50, 100);  // x0 = x1: radii at least 1
  // Equal corners give half widths of 0, which are raised to 1. The centre is the corner plus the
  // radius, hence (51, 51) and not (50, 50).
  EXPECT_GE(hi(px(2, 51, 51)[2]), 0xFE);
  EXPECT_LE(hi(px(2, 51, 51)[0]), 1);
  EXPECT_NEAR(hi(px(2, 51, 51)[3]), 253, 1);
  EXPECT_GT(px(2, 52, 51)[3], 0);   // rx = 1: pixels 50..52 of the centre row
  EXPECT_EQ(px(2, 54, 51)[3], 0);
  // 50 % gives 127 of 256; the selection mask does not limit the ellipse.
  setMaskEverywhere(0);
  PLR_IPLEllipse(0, 255, 0, 0, 80, 20, 99, 50);
  // The box 0..20 by 80..99 gives radii 10 and 9, since 19 / 2 is cut to 9, so the centre is (10,
  // 89). Alpha is about 255 x 127 / 256 = 126.
  EXPECT_NEAR(hi(px(2, 10, 89)[3]), 126, 1);
  EXPECT_EQ(doc().work.dst32.data, nullptr);
}

// ---- gradients ------------------------------------------------------------------------------------

class GradientTest : public EngineTest {
 protected:
  void SetUp() override {
    // 101 columns make x from 0 to 100 equal to the percentage along the gradient, so a stop at 50
    // falls exactly on column 50.
    makeDocument(101, 4);
    ASSERT_EQ(PLR_CreateLayer(2, 101, 4), 1);
    PLR_SetLayerOptions(2, 1, 0, 100, "Normal");  // options outlive documents
    PLR_SetLayer(2);
  }
  // Passes red, green, blue and grey each time and lets stops say how they are used. The line runs
  // along row 1 from (0, 1) to (x1, 1); for "Radial" that length is the radius.
  void gradient(int stops, const char* type = "Linear", int x1 = 100) {
    PLR_IPLGradient(200, 0, 0, 0, 200, 0, 0, 0, 200, 100, 100, 100, stops, 0, 1, x1, 1, type);
  }
};

TEST_F(GradientTest, StopTables) {
  struct Probe {
    int x;
    int r, g, b, a;  // high bytes after the merge at opacity 255 of 256, within 1
  };
  struct Case {
    int stops;
    std::vector<Probe> probes;
  };
  // Counts 0 and 1 fade the first colour in from transparent or out to it; 2 to 4 spread that many
  // colours evenly. With 3, column 25 is halfway from red to green, so both are 100. A fade keeps
  // its colour undimmed: at 50 with count 0 it is still 200 at alpha 127.
  const Case cases[] = {
      {0, {{0, 255, 255, 255, 0}, {100, 200, 0, 0, 254}, {50, 200, 0, 0, 127}}},
      {1, {{0, 200, 0, 0, 254}, {100, 255, 255, 255, 0}}},
      {2, {{0, 200, 0, 0, 254}, {100, 0, 200, 0, 254}, {50, 100, 100, 0, 254}}},
      {3, {{0, 200, 0, 0, 254}, {50, 0, 200, 0, 254}, {100, 0, 0, 200, 254}, {25, 100, 100, 0, 254}}},
      {4, {{0, 200, 0, 0, 254}, {33, 0, 200, 0, 254}, {66, 0, 0, 200, 254}, {99, 100, 100, 100, 254},
           {100, 100, 100, 100, 254}}},
  };
  for (const Case& c : cases) {
    fillLayer(2, 0xFFFF, 0xFFFF, 0xFFFF, 0);
    gradient(c.stops);
    for (const Probe& p : c.probes) {
      const uint16_t* q = px(2, p.x, 2);
      EXPECT_NEAR(hi(q[3]), p.a, 1) << c.stops << " x " << p.x;
      // Where alpha is 0 the colour cannot be seen, so only alpha is checked there.
      if (p.a > 0) {
        EXPECT_NEAR(hi(q[0]), p.r, 1) << c.stops << " x " << p.x;
        EXPECT_NEAR(hi(q[1]), p.g, 1) << c.stops << " x " << p.x;
        EXPECT_NEAR(hi(q[2]), p.b, 1) << c.stops << " x " << p.x;
      }
    }
  }
}

TEST_F(GradientTest, RadialLockMaskAndRefusals) {
  fillLayer(2, 0xFFFF, 0xFFFF, 0xFFFF, 0);
  gradient(2, "Radial", 50);  // centre (0, 1), radius 50
  EXPECT_NEAR(hi(px(2, 0, 1)[0]), 200, 1);
  EXPECT_NEAR(hi(px(2, 25, 1)[1]), 100, 1);
  EXPECT_NEAR(hi(px(2, 80, 1)[1]), 200, 1);  // past the radius: the last colour
  // Alpha locked: only colours change.
  fillLayer(2, 0xFFFF, 0xFFFF, 0xFFFF, 0x4000);
  PLR_SetLayerOptions(2, 1, 1, 100, "Normal");
  gradient(2);
  EXPECT_EQ(px(2, 50, 1)[3], 0x4000);
  // The gradient is (100, 100, 0) at column 50, so blue falls from 0xFF to almost 0 even though
  // alpha is held at 0x4000.
  EXPECT_LT(hi(px(2, 50, 1)[2]), 10);
  PLR_SetLayerOptions(2, 1, 0, 100, "Normal");
  // Stop counts outside 0..4, equal end points, a radius of 0, the mask: nothing.
  fillLayer(2, 0x1234, 0x1234, 0x1234, 0x1234);
  const std::vector<uint16_t> before = layerCopy(2);
  gradient(5);
  gradient(-1);
  // With x1 = 0 both ends are (0, 1), which leaves a line without direction here and a radius of 0
  // in the next call.
  gradient(2, "Linear", 0);
  gradient(2, "Radial", 0);
  EXPECT_EQ(layerCopy(2), before);
  // A protected mask leaves nothing of the gradient (the compositor's "Normal" over a
  // transparent source may move colours by a step or two of 65535).
  setMaskEverywhere(0);
  gradient(3);
  const std::vector<uint16_t> masked = layerCopy(2);
  for (size_t i = 0; i < masked.size(); ++i) ASSERT_NEAR(masked[i], before[i], 2) << i;
  EXPECT_EQ(doc().work.dst32.data, nullptr);
}

// ---- text ----------------------------------------------------------------------------------------

TEST_F(EngineTest, TextChangesOnlyItsBoxAndNeverLowersAlpha) {
  ASSERT_EQ(PLR_CreateLayer(2, 100, 100), 1);
  PLR_SetLayerOptions(2, 1, 0, 100, "Normal");  // options outlive documents
  PLR_SetLayer(2);
  // Alpha rises by 2 a column from 0 to 198, so glyphs that cross many columns meet many different
  // alpha values.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) setPx(2, x, y, 0x4000, 0x4000, 0x4000, uint16_t((x * 2) << 8));
  const std::vector<uint16_t> before = layerCopy(2);
  const char* text = "Wave fi \xC3\xA9";  // kerning pair, ligature, UTF-8
  PLR_IPLText(255, 0, 0, 10, 20, "DejaVu Sans", 18, 1, 1, text);
  // The same name and height give the same face as the tool's, so the measured box, which is
  // relative to the drawing point, can be shifted by (10, 20) to bound the changes.
  auto face = pf::TextFace::open("DejaVu Sans", 18);
  ASSERT_TRUE(face);
  pf::TextBox box;
  ASSERT_TRUE(pf::measureText(*face, text, box));
  ASSERT_FALSE(box.empty());
  const std::vector<uint16_t> after = layerCopy(2);
  int changed = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      const size_t i = (size_t(y) * 100 + x) * 4;
      const bool same = std::equal(&after[i], &after[i] + 4, &before[i]);
      const bool inBox = x >= 10 + box.left && x < 10 + box.right && y >= 20 + box.top && y < 20 + box.bottom;
      if (!same) {
        ++changed;
        EXPECT_TRUE(inBox) << x << "," << y;
        EXPECT_GE(after[i + 3], before[i + 3]) << x << "," << y;
        EXPECT_GE(after[i], before[i]);  // toward red
        EXPECT_LE(after[i + 1], before[i + 1]);
      }
    }
  // Without this the test would also pass if no text were drawn.
  EXPECT_GT(changed, 50);
  EXPECT_EQ(doc().work.src32.data, nullptr);
}

TEST_F(EngineTest, TextFontFallbackClipAndRefusals) {
  ASSERT_EQ(PLR_CreateLayer(2, 100, 100), 1);
  PLR_SetLayerOptions(2, 1, 0, 100, "Normal");  // options outlive documents
  PLR_SetLayer(2);
  PLR_IPLText(0, 0, 0, 5, 5, "DejaVu Sans", 24, 0, 0, "Ag");
  const std::vector<uint16_t> named = layerCopy(2);
  // 0xFF00 and not the new layer's 0xFFFF: the first drawing went through 8-bit values, so its
  // untouched pixels read 0xFF00 and the refilled layer must start there to compare equal.
  fillLayer(2, 0xFF00, 0xFF00, 0xFF00, 0);
  PLR_IPLText(0, 0, 0, 5, 5, "No Such Face:weight=bold", 24, 0, 0, "Ag");
  EXPECT_EQ(layerCopy(2), named);  // an unknown name draws in DejaVu Sans
  fillLayer(2, 0xFF00, 0xFF00, 0xFF00, 0);
  // The height's sign is dropped, so -24 must draw exactly what 24 drew.
  PLR_IPLText(0, 0, 0, 5, 5, nullptr, -24, 0, 0, "Ag");  // a null name, a negative height
  EXPECT_EQ(layerCopy(2), named);

  // Text starting left of / above the canvas is clipped at (x, y) and at the canvas.
  fillLayer(2, 0x1200, 0x1200, 0x1200, 0x1200);
  const std::vector<uint16_t> before = layerCopy(2);
  PLR_IPLText(255, 255, 255, 85, 60, "DejaVu Sans", 40, 0, 0, "WWW");
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      if (x < 85 || y < 60) { ASSERT_EQ(px(2, x, y)[3], 0x1200) << x << "," << y; }
  EXPECT_NE(layerCopy(2), before);
  fillLayer(2, 0x1200, 0x1200, 0x1200, 0x1200);
  // Heights 0 and 5000, missing, empty or malformed text and a lack of memory must all be
  // survived. Whatever is drawn has to stay at or beyond (10, 10), so the ten columns and ten rows
  // before it keep their alpha.
  PLR_IPLText(255, 255, 255, 10, 10, "DejaVu Sans", 0, 0, 0, "W");
  PLR_IPLText(255, 255, 255, 10, 10, "DejaVu Sans", 5000, 0, 0, "W");
  PLR_IPLText(255, 255, 255, 10, 10, "DejaVu Sans", 20, 0, 0, nullptr);
  PLR_IPLText(255, 255, 255, 10, 10, "DejaVu Sans", 20, 0, 0, "");
  PLR_IPLText(255, 255, 255, 10, 10, "DejaVu Sans", 20, 0, 0, "\xFF\xFE\xC3");  // malformed UTF-8: no crash
  pf::failAllocationsAfter(0);
  PLR_IPLText(255, 255, 255, 10, 10, "DejaVu Sans", 20, 0, 0, "W");
  pf::failAllocationsAfter(-1);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      if (x < 10 || y < 10) { ASSERT_EQ(px(2, x, y)[3], 0x1200); }
}

TEST(TextShaping, KerningAndLigatures) {
  auto face = pf::TextFace::open("DejaVu Sans", 48);
  ASSERT_TRUE(face);
  EXPECT_EQ(face->family(), "DejaVu Sans");
  EXPECT_GT(face->ascent(), 30);
  pf::TextBox a, v, av;
  ASSERT_TRUE(pf::measureText(*face, "A", a));
  ASSERT_TRUE(pf::measureText(*face, "V", v));
  ASSERT_TRUE(pf::measureText(*face, "AV", av));
  EXPECT_LT(av.advance, a.advance + v.advance);  // kerned
  pf::TextBox empty;
  EXPECT_TRUE(pf::measureText(*face, "", empty));
  // Measuring an empty text succeeds with an empty box, so success alone does not mean there is
  // anything to draw.
  EXPECT_TRUE(empty.empty());
  EXPECT_FALSE(pf::TextFace::open("DejaVu Sans", 0));
  // Coverage into a caller plane: only inside the clip.
  std::vector<uint8_t> plane(64 * 64, 0);
  const pf::CoveragePlane cp{plane.data(), 64, 64, 64};
  // The clip leaves 10 of the plane's 64 columns. Bytes to the right of it must stay 0, and the
  // count below makes sure that part of the glyph did land inside.
  ASSERT_TRUE(pf::renderTextCoverage(*face, "H", 0, 0, cp, pf::ClipRect{0, 0, 10, 64}));
  int inside = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      if (x >= 10) { ASSERT_EQ(plane[size_t(y) * 64 + x], 0); }
      inside += plane[size_t(y) * 64 + x] != 0;
    }
  EXPECT_GT(inside, 20);
}

// Very large glyphs overflow the face's glyph cache and are rendered where they are drawn:
// the picture is the same either way.
TEST(TextShaping, GlyphsPastTheCacheDrawTheSame) {
  // Two faces of the same size, one with a used cache and one without, so only the cache's state
  // can make their pictures differ.
  auto warm = pf::TextFace::open("DejaVu Sans", 2048), fresh = pf::TextFace::open("DejaVu Sans", 2048);
  ASSERT_TRUE(warm && fresh);
  std::vector<uint8_t> a(300 * 300 * 3, 9), b;
  b = a;
  const pf::MutableImageView va{a.data(), 300, 300, 900, pf::bytePixels(3)};
  const pf::MutableImageView vb{b.data(), 300, 300, 900, pf::bytePixels(3)};
  const uint8_t colour[4] = {200, 100, 50, 0};
  const pf::ClipRect clip{0, 0, 300, 300};
  ASSERT_TRUE(pf::drawText(va, *warm, "MWQ@", -600, -1000, colour, clip));  // fills the cache
  // Wipes the first drawing but leaves the cache as it is, so both pictures start from the same
  // background.
  a.assign(a.size(), 9);
  // The letters come in reverse order, so the glyphs that found room in the used cache need not be
  // those the fresh face stores first.
  ASSERT_TRUE(pf::drawText(va, *warm, "@QWM", -600, -1000, colour, clip));
  ASSERT_TRUE(pf::drawText(vb, *fresh, "@QWM", -600, -1000, colour, clip));
  EXPECT_EQ(a, b);
  // The picture must not be all background, or two empty drawings would pass as equal.
  EXPECT_NE(std::count(a.begin(), a.end(), uint8_t(9)), ptrdiff_t(a.size()));
}
