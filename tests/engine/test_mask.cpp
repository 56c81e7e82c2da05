// Selection mask: grey exchange, conversions, masks from pictures, shapes, the wand and the
// masked clear.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "imaging/colour_models.h"
#include "support/engine_fixture.h"

using corvane_test::EngineTest;
using corvane_test::fillLayer;
using corvane_test::setMaskEverywhere;
using plr::doc;

namespace {

uint16_t maskAt(int x, int y) { return doc().mask.pixels[size_t(y) * doc().width + x]; }

// A canvas-size RGBA32 picture of one colour.
std::vector<uint8_t> picture(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  std::vector<uint8_t> p(size_t(doc().width) * doc().height * 4);
  for (size_t i = 0; i < p.size(); i += 4) {
    p[i] = r;
    p[i + 1] = g;
    p[i + 2] = b;
    p[i + 3] = a;
  }
  return p;
}

void putPixel(std::vector<uint8_t>& p, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
  uint8_t* q = &p[(size_t(y) * doc().width + x) * 4];
  q[0] = r;
  q[1] = g;
  q[2] = b;
}

}  // namespace

// ---- flags, clear, grey exchange ----------------------------------------------------------

TEST_F(EngineTest, MaskFlagsTakeTheLowByte) {
  PLR_EnableMask(0x100);
  EXPECT_EQ(doc().mask.enabled, 0);
  PLR_EnableMask(0x201);
  EXPECT_EQ(doc().mask.enabled, 1);
  PLR_DisplayMask(3);
  EXPECT_EQ(doc().mask.displayed, 3);
  PLR_DisplayMask(0);
}

TEST_F(EngineTest, ClearMaskReadsTheGreyOfTheColour) {
  struct Case {
    int r, g, b;
    uint16_t value;
  };
  const Case cases[] = {{0, 0, 0, 0xFFFF}, {255, 255, 255, 0}, {128, 128, 128, 0x7F00},
                        {1, 1, 1, 0xFE00}, {2, 0, 0, 0xFFFF},  {0x1FF, 0x1FF, 0x1FF, 0}};
  for (const Case& c : cases) {
    PLR_ClearMask(c.r, c.g, c.b);
    EXPECT_EQ(maskAt(0, 0), c.value) << c.r;
    EXPECT_EQ(maskAt(99, 99), c.value) << c.r;
  }
}

TEST_F(EngineTest, SaveAndLoadKeepTheHighByte) {
  struct Case {
    uint16_t in;
    uint8_t grey;
    uint16_t back;
  };
  const Case cases[] = {{0x1234, 0xED, 0x1200}, {0xFF80, 0x00, 0xFFFF}, {0xFF00, 0x00, 0xFFFF},
                        {0xFEFF, 0x01, 0xFE00}, {0x0000, 0xFF, 0x0000}, {0x00FF, 0xFF, 0x0000}};
  const int w = doc().width, h = doc().height;
  std::vector<uint8_t> grey(size_t(w + 3) * 3 * h, 0xAB);  // a wider pitch than the row
  const int pitch = (w + 3) * 3;
  for (const Case& c : cases) {
    setMaskEverywhere(c.in);
    PLR_SaveMask(grey.data(), pitch);
    EXPECT_EQ(grey[0], c.grey);
    EXPECT_EQ(grey[size_t(h - 1) * pitch + size_t(w - 1) * 3 + 2], c.grey);
    EXPECT_EQ(grey[size_t(w) * 3], 0xAB);  // past the row: untouched
    setMaskEverywhere(0x4242);
    PLR_LoadMask(grey.data(), pitch, w, h);
    EXPECT_EQ(maskAt(0, 0), c.back) << std::hex << c.in;
    EXPECT_EQ(maskAt(w - 1, h - 1), c.back);
  }
}

TEST_F(EngineTest, LoadMaskClipsAPictureLargerThanTheCanvas) {
  const int w = doc().width + 40, h = doc().height + 30;
  std::vector<uint8_t> grey(size_t(w) * 3 * h, 255);
  setMaskEverywhere(0xFFFF);
  PLR_LoadMask(grey.data(), w * 3, w, h);  // reads and writes stay inside the canvas
  EXPECT_EQ(maskAt(99, 99), 0);
  // A smaller picture fills only the top-left.
  setMaskEverywhere(0xFFFF);
  PLR_LoadMask(grey.data(), 10 * 3, 10, 5);
  EXPECT_EQ(maskAt(9, 4), 0);
  EXPECT_EQ(maskAt(10, 4), 0xFFFF);
  EXPECT_EQ(maskAt(9, 5), 0xFFFF);
  // Bad pitch, sizes or pointers change nothing.
  PLR_LoadMask(grey.data(), 29, 10, 5);
  PLR_LoadMask(grey.data(), 30, -1, 5);
  PLR_LoadMask(nullptr, 30, 10, 5);
  PLR_SaveMask(nullptr, 300);
  PLR_SaveMask(grey.data(), 299);
  EXPECT_EQ(maskAt(10, 4), 0xFFFF);
}

TEST_F(EngineTest, InvertTwiceRestoresEveryValue) {
  std::mt19937 rng(7);
  for (size_t i = 0; i < size_t(doc().width) * doc().height; ++i) doc().mask.pixels[i] = uint16_t(rng());
  std::vector<uint16_t> before(doc().mask.pixels, doc().mask.pixels + size_t(doc().width) * doc().height);
  PLR_InvertMask();
  EXPECT_EQ(doc().mask.pixels[5], uint16_t(0xFFFF - before[5]));
  PLR_InvertMask();
  EXPECT_TRUE(std::equal(before.begin(), before.end(), doc().mask.pixels));
}

// ---- conversions with the current layer -----------------------------------------------------

TEST_F(EngineTest, MaskAndLayerConversions) {
  // Layer to mask: c = (R + G + B) / 3.
  struct Case {
    uint16_t r, g, b;
    uint16_t value;
  };
  const Case cases[] = {{0, 0, 0, 0xFFFF},         {0xFF, 0xFF, 0xFF, 0xFFFF}, {0x100, 0x100, 0x100, 0xFE00},
                        {0xFF00, 0xFF00, 0xFF00, 0}, {0xFF01, 0xFF01, 0xFF01, 0}, {0x8000, 0x8000, 0x8000, 0x7F00}};
  for (const Case& c : cases) {
    fillLayer(1, c.r, c.g, c.b, 0x1234);
    PLR_CreateMaskFromImage();
    EXPECT_EQ(maskAt(3, 3), c.value) << std::hex << c.r;
  }
  fillLayer(1, 1, 2, 3, 0xABCD);
  PLR_CreateMaskFromAlpha();
  EXPECT_EQ(maskAt(50, 50), 0xABCD);

  // Mask to layer: grey min(0xFFFF - m, 0xFF00), alpha opaque; alpha := m keeps colours.
  setMaskEverywhere(0);
  doc().mask.pixels[1] = 0x1234;
  PLR_CreateImageFromMask();
  EXPECT_EQ(px(1, 0, 0)[0], 0xFF00);
  EXPECT_EQ(px(1, 1, 0)[1], 0xEDCB);
  EXPECT_EQ(px(1, 1, 0)[3], 0xFFFF);
  fillLayer(1, 7, 8, 9, 0);
  PLR_CreateAlphaFromMask();
  EXPECT_EQ(px(1, 1, 0)[3], 0x1234);
  EXPECT_EQ(px(1, 1, 0)[0], 7);
}

TEST_F(EngineTest, ApplyMaskToAlphaAndDiff) {
  std::vector<uint8_t> p = picture(10, 20, 30, 200);
  setMaskEverywhere(0x8000);
  doc().mask.pixels[1] = 0xFFFF;
  doc().mask.pixels[2] = 0;
  PLR_ApplyMaskToAlpha_RGBA32(p.data());
  EXPECT_EQ(p[3], (0x80 * 200) >> 8);
  EXPECT_EQ(p[7], (0xFF * 200) >> 8);
  EXPECT_EQ(p[11], 0);
  EXPECT_EQ(p[0], 10);

  std::vector<uint8_t> a = picture(1, 2, 3, 4), b = a;
  b[4 * 7 + 3] = 5;  // only alpha differs
  b[4 * 9 + 0] = 0;
  setMaskEverywhere(0x1111);
  PLR_CreateMaskFromDiff_RGBA32(a.data(), b.data(), 0x12345);
  EXPECT_EQ(doc().mask.pixels[7], 0x2345);
  EXPECT_EQ(doc().mask.pixels[9], 0x2345);
  EXPECT_EQ(doc().mask.pixels[8], 0x1111);
  PLR_CreateMaskFromDiff_RGBA32(nullptr, b.data(), 0);
  EXPECT_EQ(doc().mask.pixels[7], 0x2345);
}

// ---- masks from a picture -------------------------------------------------------------------

TEST_F(EngineTest, MaskFromColourAndRanges) {
  std::vector<uint8_t> p = picture(100, 100, 100);
  putPixel(p, 1, 0, 110, 90, 100);  // channels within 10, mean 100
  putPixel(p, 2, 0, 130, 100, 100);  // red 30 away, mean 110
  putPixel(p, 3, 0, 100, 100, 101);  // one step off
  struct Case {
    int which;  // 0 colour, 1 colour range, 2 luminance range
    int tolerance;
    bool expect[4];
  };
  // tolerance 4 gives t = trunc(4 x 2.56) = 10; 1 gives 2.
  const Case cases[] = {{0, 0, {true, false, false, false}},
                        {1, 4, {true, true, false, true}},
                        {1, 1, {true, false, false, true}},
                        {2, 4, {true, true, true, true}},
                        {2, 1, {true, true, false, true}}};
  for (const Case& c : cases) {
    setMaskEverywhere(0xFFFF);
    if (c.which == 0) PLR_CreateMaskFromRGBAImageColor(p.data(), 100, 100, 100, 55);
    if (c.which == 1) PLR_CreateMaskFromRGBAImageColorRange(p.data(), 100, 100, 100, c.tolerance, 55);
    if (c.which == 2) PLR_CreateMaskFromRGBAImageLuminanceRange(p.data(), 100, 100, 100, c.tolerance, 55);
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(maskAt(x, 0), c.expect[x] ? (255 - 55) * 256 : 0xFFFF) << c.which << " " << c.tolerance << " " << x;
  }
  // Level values cut to 16 bits: 0 gives 0xFF00, 255 gives 0.
  PLR_CreateMaskFromRGBAImageColor(p.data(), 100, 100, 100, 0);
  EXPECT_EQ(maskAt(0, 0), 0xFF00);
  PLR_CreateMaskFromRGBAImageColor(p.data(), 100, 100, 100, 255);
  EXPECT_EQ(maskAt(0, 0), 0);
}

TEST_F(EngineTest, HueRangeWrapsAcrossZero) {
  double h = 0, s = 0, v = 0;
  plr::RgbToHsv(255, 0, 43, h, s, v);  // key near 350 degrees
  ASSERT_NEAR(h, 350, 0.5);
  plr::RgbToHsv(255, 21, 0, h, s, v);  // about 5 degrees
  ASSERT_NEAR(h, 5, 0.5);
  std::vector<uint8_t> p = picture(128, 128, 128);  // grey
  putPixel(p, 1, 0, 255, 21, 0);                     // 5 degrees: 15 past the key across 0
  putPixel(p, 2, 0, 255, 128, 0);                    // about 30 degrees: too far
  putPixel(p, 3, 0, 255, 0, 128);                    // about 330 degrees: 20 below
  setMaskEverywhere(0xFFFF);
  PLR_CreateMaskFromRGBAImageHueRange(p.data(), 255, 0, 43, 10, 255);  // t = 18 degrees
  EXPECT_EQ(maskAt(1, 0), 0);
  EXPECT_EQ(maskAt(2, 0), 0xFFFF);
  EXPECT_EQ(maskAt(3, 0), 0xFFFF);
  EXPECT_EQ(maskAt(0, 0), 0);  // a grey counts as hue -1: 9 degrees from 350 across 0
  // A grey key matches every grey and nothing else (tolerance 0).
  setMaskEverywhere(0xFFFF);
  PLR_CreateMaskFromRGBAImageHueRange(p.data(), 7, 7, 7, 0, 255);
  EXPECT_EQ(maskAt(0, 0), 0);
  EXPECT_EQ(maskAt(50, 50), 0);
  EXPECT_EQ(maskAt(1, 0), 0xFFFF);
}

// ---- shapes -------------------------------------------------------------------------------

TEST_F(EngineTest, MaskRectangleLevelsAndCorners) {
  struct Case {
    int x0, y0, x1, y1, level;
    uint16_t inside;
    int ix, iy;  // a pixel inside
    int ox, oy;  // a pixel just outside (right or bottom edge)
  };
  const Case cases[] = {
      {10, 20, 50, 40, 100, 0, 10, 20, 50, 39},       // level 100 protects
      {50, 40, 10, 20, 50, 0x8000, 49, 39, 49, 40},   // reversed corners; g = 127
      {10, 20, 50, 40, 0, 0xFFFF, 30, 30, 9, 30},     // level 0 frees
      {-10, -10, 5, 5, 100, 0, 0, 0, 5, 0},           // off-canvas corner
      {90, 90, 500, 500, 100, 0, 99, 99, 89, 99},
  };
  for (const Case& c : cases) {
    setMaskEverywhere(0x1234);
    PLR_IPLMaskRectangle(c.x0, c.y0, c.x1, c.y1, c.level);
    EXPECT_EQ(maskAt(c.ix, c.iy), c.inside) << c.x0;
    EXPECT_EQ(maskAt(c.ox, c.oy), 0x1200) << c.x0;  // outside: the grey round trip
  }
  // Wholly off the canvas: nothing drawn, so not even the round trip happens.
  setMaskEverywhere(0x1234);
  PLR_IPLMaskRectangle(200, 200, 300, 300, 100);
  PLR_IPLMaskRectangle(-50, 10, -1, 20, 100);
  EXPECT_EQ(maskAt(0, 0), 0x1234);
  EXPECT_EQ(doc().mask.enabled, 1);
}

TEST_F(EngineTest, MaskEllipseLevelsAndCorners) {
  for (int level : {0, 50, 100}) {
    setMaskEverywhere(0x1234);
    PLR_IPLMaskEllipse(70, 60, 30, 20, level);  // reversed: centre (50, 40), radii 20, 20
    const uint16_t inside = level == 0 ? 0xFFFF : level == 50 ? 0x8000 : 0;
    EXPECT_EQ(maskAt(50, 40), inside) << level;
    EXPECT_EQ(maskAt(31, 40), inside);
    EXPECT_EQ(maskAt(50, 59), inside);
    EXPECT_EQ(maskAt(31, 22), 0x1200);  // the box's corner lies outside the ellipse
    EXPECT_EQ(maskAt(50, 62), 0x1200);
  }
  // Off-canvas corners clip; the centre may lie off the canvas.
  setMaskEverywhere(0xFFFF);
  PLR_IPLMaskEllipse(-40, -40, 40, 40, 100);
  EXPECT_EQ(maskAt(0, 0), 0);
  EXPECT_EQ(maskAt(35, 35), 0xFFFF);
}

TEST_F(EngineTest, MaskShapesWithoutMemoryLeaveTheMask) {
  setMaskEverywhere(0x1234);
  pf::failAllocationsAfter(0);
  PLR_IPLMaskRectangle(0, 0, 50, 50, 100);
  PLR_IPLMaskEllipse(0, 0, 50, 50, 100);
  pf::failAllocationsAfter(-1);
  EXPECT_EQ(maskAt(10, 10), 0x1234);
}

// ---- the wand ------------------------------------------------------------------------------

class WandTest : public EngineTest {
 protected:
  // Two red regions split by a black column at x = 50; one pixel of green far away.
  void SetUp() override {
    EngineTest::SetUp();
    fillLayer(1, 0xFF00, 0, 0, 0xFFFF);
    for (int y = 0; y < 100; ++y) setPx(1, 50, y, 0, 0, 0, 0xFFFF);
    setPx(1, 10, 10, 0x0A00, 0, 0, 0xFFFF);  // dark red: 245^2 away from red
    setMaskEverywhere(0x1234);
  }
};

TEST_F(WandTest, ContiguousSelectsOneRegion) {
  PLR_IPLMaskWand(5, 5, 0, 100, "Contiguous");
  EXPECT_EQ(maskAt(0, 0), 0);
  EXPECT_EQ(maskAt(49, 99), 0);
  EXPECT_EQ(maskAt(10, 10), 0x1234);  // another colour inside the region
  EXPECT_EQ(maskAt(50, 5), 0x1234);
  EXPECT_EQ(maskAt(51, 5), 0x1234);  // same colour, not connected
  EXPECT_EQ(doc().mask.enabled, 1);
  // A tolerance taking dark red in: trunc(t x 0.00002 x 195075) >= 245^2 = 60025.
  setMaskEverywhere(0x1234);
  PLR_IPLMaskWand(5, 5, 15400, 0, "Contiguous");  // level 0 marks 0xFF00, not 0xFFFF
  EXPECT_EQ(maskAt(10, 10), 0xFF00);
  EXPECT_EQ(maskAt(50, 5), 0x1234);  // black is 255^2 away
}

TEST_F(WandTest, NonContiguousSelectsEveryMatch) {
  PLR_IPLMaskWand(5, 5, 0, 100, "Non-Contiguous");
  EXPECT_EQ(maskAt(0, 0), 0);
  EXPECT_EQ(maskAt(99, 99), 0);
  EXPECT_EQ(maskAt(50, 5), 0x1234);
  EXPECT_EQ(maskAt(10, 10), 0x1234);
}

TEST_F(WandTest, RangeModesAndRefusedInput) {
  PLR_IPLMaskWand(5, 5, 2000, 100, "Color Range");  // 2000 / 500 = 4: t = 10
  EXPECT_EQ(maskAt(99, 99), 0);
  EXPECT_EQ(maskAt(50, 5), 0x1234);
  setMaskEverywhere(0x1234);
  PLR_IPLMaskWand(50, 5, 0, 100, "Luminance Range");
  EXPECT_EQ(maskAt(50, 99), 0);
  EXPECT_EQ(maskAt(0, 0), 0x1234);
  setMaskEverywhere(0x1234);
  PLR_IPLMaskWand(5, 5, 0, 100, "Hue Range");
  EXPECT_EQ(maskAt(10, 10), 0);  // dark red shares the hue
  EXPECT_EQ(maskAt(50, 0), 0x1234);
  // Points off the canvas on any side, unknown or null modes: nothing.
  setMaskEverywhere(0x1234);
  for (auto pt : {std::pair<int, int>{100, 0}, {0, 100}, {-1, 5}, {5, -1}})
    PLR_IPLMaskWand(pt.first, pt.second, 50000, 100, "Contiguous");
  PLR_IPLMaskWand(5, 5, 0, 100, "contiguous");
  PLR_IPLMaskWand(5, 5, 0, 100, nullptr);
  for (size_t i = 0; i < 10000; ++i) ASSERT_EQ(doc().mask.pixels[i], 0x1234);
  EXPECT_EQ(doc().work.src32.data, nullptr);  // freed at the end
}

// ---- masked clear ------------------------------------------------------------------------------

TEST_F(EngineTest, ClearMaskedAlphaOnOtherLayers) {
  ASSERT_EQ(PLR_CreateLayer(2, 100, 100), 1);
  PLR_SetLayerOptions(2, 1, 0, 100, "Normal");  // options outlive documents
  PLR_SetLayer(2);
  fillLayer(2, 0x1234, 0x5678, 0x9ABC, 0xFF80);
  std::mt19937 rng(3);
  for (int i = 0; i < 100; ++i) doc().mask.pixels[i] = uint16_t(rng());
  for (int i = 100; i < 5000; ++i) doc().mask.pixels[i] = 0xFFFF;
  for (int i = 5000; i < 10000; ++i) doc().mask.pixels[i] = 0;
  std::vector<uint16_t> maskBefore(doc().mask.pixels, doc().mask.pixels + 10000);
  PLR_ClearMaskedAlpha(10, 20, 30, 99);
  EXPECT_TRUE(std::equal(maskBefore.begin(), maskBefore.end(), doc().mask.pixels));
  const uint16_t* freed = px(2, 0, 10);  // mask 0xFFFF: transparent, coloured r, g, b
  EXPECT_EQ(freed[3], 0);
  EXPECT_EQ(freed[0], 10 * 257);
  EXPECT_EQ(freed[2], 30 * 257);
  const uint16_t* kept = px(2, 0, 60);  // mask 0: alpha x 255 / 256, high bytes only
  EXPECT_EQ(kept[3], 0xFE00);
  EXPECT_EQ(kept[0], 0x1200);
  // Disabled mask: the plain clear.
  PLR_EnableMask(0);
  PLR_ClearMaskedAlpha(1, 2, 3, 4);
  EXPECT_EQ(px(2, 0, 60)[3], 0x0400);
}

TEST_F(EngineTest, ClearMaskedAlphaOnTheBaseLayer) {
  fillLayer(1, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
  setMaskEverywhere(0);
  for (int i = 0; i < 100; ++i) doc().mask.pixels[i] = 0xFFFF;
  PLR_ClearMaskedAlpha(255, 0, 0, 255);
  EXPECT_EQ(px(1, 5, 0)[0], 0xFF00);
  EXPECT_EQ(px(1, 5, 0)[1], 0);
  EXPECT_EQ(px(1, 5, 1)[1], 0xFFFF);  // protected: untouched
}
