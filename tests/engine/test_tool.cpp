// Tool state: the setters and their derived values, the size table, the round shape, the
// grit patterns drawn from the document's random arrays, texture patterns cut from a
// picture, the per-pixel vary arrays, and the guards of PLR_SetTool.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "document/document.h"
#include "paint/dab_internal.h"
#include "platform/codecs/image_codecs.h"
#include "support/engine_fixture.h"

using corvane_test::EngineTest;
using plr::doc;

namespace {

class ToolTest : public EngineTest {
 protected:
  static void setTool(float alpha, int dabitSize, int dabDensity, int dabitDensity, int softEdge,
                      int dabitLength = 0, int alphaInvert = 0, const char* texture = "") {
    PLR_SetTool(alpha, dabitSize, dabDensity, dabitDensity, softEdge, 0, dabitLength, 0, 0, 0, 0,
                alphaInvert, 0, texture, "", 0);
  }
  static uint16_t shape(int x, int y) { return doc().tool.dabShape[y * doc().maxBrush + x]; }
  static uint8_t pattern(int k, int row, int col) {
    return doc().tool.dabitPatterns[k][row * doc().maxBrush + col];
  }
  static std::vector<uint8_t> allPatterns() {
    const size_t n = size_t(doc().maxBrush + 25) * (doc().maxBrush + 25);
    std::vector<uint8_t> v;
    for (uint8_t* p : doc().tool.dabitPatterns) v.insert(v.end(), p, p + n);
    return v;
  }
};

uint32_t draw(uint32_t& s) {
  s = s * 214013u + 2531011u;
  return (s >> 16) & 0x7FFF;
}

// ---- the round shape ------------------------------------------------------------------

TEST_F(ToolTest, RoundShapeByHand) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    int size, softEdge, invert;
    float alpha;
    int x, y;
    uint16_t want;
  } cases[] = {
      {10, 0, 0, 1.0f, 5, 5, 65535},   {10, 0, 0, 1.0f, 0, 0, 0},       // distance 7 >= 5
      {10, 0, 0, 1.0f, 9, 5, 65535},   {10, 0, 0, 1.0f, 5, 0, 0},       // distance 5 is not below 5
      {10, 255, 0, 1.0f, 5, 5, 65535}, {10, 255, 0, 1.0f, 9, 5, 13107},  // (5 - 4) / 5 x 65535
      {10, 255, 1, 1.0f, 5, 5, 0},     {10, 255, 1, 1.0f, 9, 5, 52428},  // inverted: rising to the rim
      {10, 255, 1, 1.0f, 0, 0, 0},     {10, 0, 1, 1.0f, 5, 5, 0},       // inverted hard edge: nothing
      {10, 0, 1, 1.0f, 9, 5, 0},       {10, 0, 0, 0.5f, 5, 5, 32767},
      {5, 0, 0, 1.0f, 0, 0, 65535},    {5, 0, 0, 1.0f, 5, 2, 0},        // distance trunc(2.83) = 2 < 2.5
      {20, 128, 0, 1.0f, 10, 10, 65535}, {20, 128, 0, 1.0f, 15, 10, 65279},  // w = 5.0196, inner = 4.9804
      {20, 128, 0, 1.0f, 16, 10, 52223}, {20, 128, 0, 1.0f, 19, 10, 13055},
      {20, 128, 1, 1.0f, 17, 10, 26367}, {20, 128, 0, 0.7f, 17, 10, 27417},
      // An alpha above 1 would leave 16 bits; a negative or undefined one covers nothing.
      {10, 0, 0, 2.0f, 5, 5, 65535},   {10, 0, 0, -1.0f, 5, 5, 0},      {10, 0, 0, nan, 5, 5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " soft " << c.softEdge << " invert "
                                    << c.invert << " alpha " << c.alpha << " at " << c.x << "," << c.y);
    PLR_SetSize(c.size);
    setTool(c.alpha, 0, 0, 0, c.softEdge, 0, c.invert);
    EXPECT_EQ(shape(c.x, c.y), c.want);
  }
  // Outside the size x size square the shape is 0.
  PLR_SetSize(10);
  doc().tool.dabShape[20 * 64 + 20] = 77;
  setTool(1.0f, 0, 0, 0, 0);
  EXPECT_EQ(shape(20, 20), 0);
  EXPECT_EQ(shape(10, 5), 0);
}

// ---- size table and setters ---------------------------------------------------------------

TEST_F(ToolTest, SizeTable) {
  PLR_SetSize(10);
  EXPECT_EQ(doc().tool.sampleCount, 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(doc().tool.dabSizeTable[i], i);
  PLR_SetScaleSize(3);  // start 1.666..., step 3.3333332538604736
  EXPECT_EQ(doc().tool.sampleCount, 3);
  EXPECT_EQ(doc().tool.dabSizeTable[0], 1);
  EXPECT_EQ(doc().tool.dabSizeTable[1], 4);
  EXPECT_EQ(doc().tool.dabSizeTable[2], 8);
  EXPECT_FALSE(doc().tool.tableIsIdentity);
  PLR_SetScaleSize(500);  // at most size
  EXPECT_EQ(doc().tool.sampleCount, 10);
  EXPECT_TRUE(doc().tool.tableIsIdentity);
  PLR_SetScaleSize(0);  // at least one
  EXPECT_EQ(doc().tool.sampleCount, 1);
  PLR_SetSize(64);
  PLR_SetScaleSize(10);
  const int want64[] = {3, 9, 16, 22, 28, 35, 41, 48, 54, 60};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(doc().tool.dabSizeTable[i], want64[i]) << i;
  makeDocument(120, 120, 100);
  PLR_SetSize(100);
  PLR_SetScaleSize(10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(doc().tool.dabSizeTable[i], 5 + 10 * i);
  PLR_SetSize(0);
  PLR_SetScaleSize(0);
  EXPECT_EQ(doc().tool.sampleCount, 0);
}

TEST_F(ToolTest, SizeStaysWithinTheStores) {
  // The size table holds 1001 entries and the shape maxBrush^2 values.
  PLR_SetSize(500);
  EXPECT_EQ(doc().tool.size, 64);
  EXPECT_EQ(doc().tool.sampleCount, 64);
  PLR_SetSize(-5);
  EXPECT_EQ(doc().tool.size, 0);
  makeDocument(50, 50, 999);
  PLR_SetSize(5000);
  EXPECT_EQ(doc().tool.size, 999);
}

TEST_F(ToolTest, SettersAndDerivedValues) {
  plr::ToolGroup& t = doc().tool;
  PLR_SetColor(300, 0, 255);
  EXPECT_EQ(t.color[0], 0x2C00);  // 300 & 0xFF = 44
  EXPECT_EQ(t.color[2], 0xFF00);
  EXPECT_EQ(t.color[3], 0xFFFF);
  PLR_SetColorBanks(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 256 + 12);
  EXPECT_EQ(t.banks[0][0], 0x0100);
  EXPECT_EQ(t.banks[2][1], 0x0800);
  EXPECT_EQ(t.banks[3][2], 0x0C00);

  const struct {
    int kind, amount, band, complement;
  } mixes[] = {{295, 255, 16, 0}, {295, 135, 1, 120}, {32, 255, 16, 0}, {295, 0, -16, 255}, {295, 127, 0, 128}};
  for (const auto& m : mixes) {
    PLR_SetMixMode(m.kind, m.amount);
    EXPECT_EQ(t.mixKind, m.kind);
    EXPECT_EQ(t.bandShift, m.band) << m.amount;
    EXPECT_EQ(t.mixAmountComplement, m.complement) << m.amount;
  }
  PLR_SetMixMode(1, std::numeric_limits<int32_t>::min());  // no overflow
  PLR_SetAlpha(50);
  EXPECT_EQ(t.opacityFactor, 64);
  PLR_SetAlpha(100);
  EXPECT_EQ(t.opacityFactor, 128);
  PLR_SetAlpha(std::numeric_limits<int32_t>::max());
  EXPECT_EQ(t.opacityFactor, std::numeric_limits<int32_t>::max());
  PLR_SetDensity(128);
  EXPECT_EQ(t.densityThreshold, 127);
  PLR_SetDensity(std::numeric_limits<int32_t>::min());
  EXPECT_EQ(t.densityThreshold, std::numeric_limits<int32_t>::min());

  PLR_SetBlendStrength(100);
  EXPECT_EQ(t.blendStrengthComplement, 156);
  PLR_SetBlendStrength(0);  // keeps the previous complement
  EXPECT_EQ(t.blendStrength, 0);
  EXPECT_EQ(t.blendStrengthComplement, 156);
  PLR_SetBlendPrimaryColorStrength(56);
  EXPECT_EQ(t.primaryStrengthComplement, 200);
  PLR_SetBlendPrimaryColorStrength(-3);
  EXPECT_EQ(t.primaryStrengthComplement, 200);
  PLR_SetBlendRemix(0x100);
  EXPECT_EQ(t.remix, 0);

  PLR_SetRotateBrushMode(1, 90);
  EXPECT_EQ(t.rotateMode, 1);
  EXPECT_FLOAT_EQ(t.rotateRadians, 1.570795f);
  EXPECT_EQ(t.rotateSine, 1.0f);
  EXPECT_NEAR(t.rotateCosine, 1.2675908e-06f, 1e-12);
  PLR_SetRotateBrushMode(0, 0);
  EXPECT_EQ(t.rotateCosine, 1.0f);

  t.drawingLength = 2;
  PLR_DecDrawingLength();
  EXPECT_EQ(t.drawingLength, 1);
  PLR_TempDisableBlend();
  PLR_SetMaskMakerOn();
  PLR_SetEraseModeOn();
  EXPECT_EQ(t.noBlendOnce + t.maskMakerOnce + t.eraseOnce, 3);
  setTool(1.0f, 0, 0, 0, 0);  // a successful tool clears them
  EXPECT_EQ(t.noBlendOnce + t.maskMakerOnce + t.eraseOnce, 0);
}

TEST_F(ToolTest, SetToolStoresItsFields) {
  plr::ToolGroup& t = doc().tool;
  PLR_SetSize(8);
  PLR_SetMixMode(45, 10);
  PLR_SetTool(0.25f, 0, 11, 12, 300, 13, 14, 100, 50, 0x201, 99, 0x100, 99, nullptr, nullptr, 45);
  EXPECT_EQ(t.alpha, 0.25f);
  EXPECT_EQ(t.dabDensity, 11);
  EXPECT_EQ(t.dabitDensity, 12);
  EXPECT_EQ(t.softEdge, 44);  // low byte of 300
  EXPECT_EQ(t.colorVary, 13);
  EXPECT_EQ(t.dabitLength, 14);
  EXPECT_EQ(t.blendStrength, 100);
  EXPECT_EQ(t.blendStrengthComplement, 156);
  EXPECT_EQ(t.primaryStrength, 50);
  EXPECT_EQ(t.primaryStrengthComplement, 206);
  EXPECT_EQ(t.remix, 1);
  EXPECT_EQ(t.alphaInvert, 0);
  EXPECT_EQ(t.mixKind, 32);
  EXPECT_EQ(t.mixAmount, 10);  // only the kind is reset
}

// ---- grit patterns --------------------------------------------------------------------------

// With every cell and every speck pixel used, a speck of size 1 takes the next byte of
// RandArray254 from the row's start q = b x ((L - 1) div 32767).
TEST_F(ToolTest, GritPatternsFollowTheRandomArrays) {
  PLR_SetSize(10);  // rows and columns 0..34
  setTool(1.0f, 1, 255, 255, 0, 6);
  const uint32_t L = uint32_t(doc().rand255.length);
  uint32_t s = doc().seed;
  for (int k = 0; k < 5; ++k)
    for (int row = 0; row < 35; ++row) {
      draw(s);  // a: RandArray255 start
      const uint32_t b = draw(s);
      const uint32_t q = b * ((L - 1) / 32767);
      for (int col = 0; col < 35; ++col)
        ASSERT_EQ(pattern(k, row, col), doc().rand254.data[q + col]) << k << " " << row << " " << col;
      EXPECT_EQ(pattern(k, row, 35), 255);
    }
  EXPECT_EQ(doc().tool.patternIndex, 4);
  EXPECT_EQ(doc().tool.patternOffset, 0);
  EXPECT_EQ(doc().tool.drawingLength, 6);

  // Speck size 2: one byte of RandArray254 per 2 x 2 cell.
  setTool(1.0f, 2, 255, 255, 0);
  s = doc().seed;
  draw(s);
  const uint32_t q = draw(s) * ((L - 2) / 32767);
  const uint8_t* r254 = doc().rand254.data;
  EXPECT_EQ(pattern(0, 0, 0), r254[q]);
  EXPECT_EQ(pattern(0, 1, 1), r254[q]);
  EXPECT_EQ(pattern(0, 0, 2), r254[q + 1]);
  EXPECT_EQ(pattern(0, 1, 34), r254[q + 17]);

  // Speck pixels are set when their RandArray255 byte is below the speck density.
  setTool(1.0f, 1, 255, 100, 0);
  s = doc().seed;
  const uint32_t p = draw(s) * ((L - 2) / 32767);
  const uint32_t q1 = draw(s) * ((L - 1) / 32767);
  for (int col = 0; col < 35; ++col) {
    const uint8_t w = doc().rand255.data[p + 2 * col + 1];
    EXPECT_EQ(pattern(0, 0, col), w < 100 ? r254[q1 + col] : 255) << col;
  }

  // Dab density 0: no cell is used.
  setTool(1.0f, 3, 0, 255, 0);
  for (int k = 0; k < 5; ++k)
    for (int i = 0; i < 35; ++i) EXPECT_EQ(pattern(k, i, i), 255);
}

TEST_F(ToolTest, PatternsDependOnTheSeedAtSetTool) {
  PLR_SetSize(30);
  setTool(1.0f, 2, 180, 150, 40);
  const std::vector<uint8_t> a = allPatterns();
  const std::vector<uint16_t> shapeA(doc().tool.dabShape, doc().tool.dabShape + 64 * 64);
  setTool(1.0f, 2, 180, 150, 40);
  EXPECT_EQ(allPatterns(), a);
  EXPECT_EQ(std::memcmp(shapeA.data(), doc().tool.dabShape, shapeA.size() * 2), 0);
  // Another stored seed moves the starts but does not remake the random arrays.
  const uint8_t first255 = doc().rand255.data[0];
  PLR_SetRandomSeed(99);
  setTool(1.0f, 2, 180, 150, 40);
  EXPECT_NE(allPatterns(), a);
  EXPECT_EQ(doc().rand255.data[0], first255);
}

TEST_F(ToolTest, DabitSizeZeroKeepsPatternsAndCounter) {
  PLR_SetSize(10);
  setTool(1.0f, 1, 200, 200, 0, 4);
  const std::vector<uint8_t> a = allPatterns();
  doc().tool.drawingLength = 2;
  setTool(1.0f, 0, 200, 200, 0, 9);
  EXPECT_EQ(allPatterns(), a);
  EXPECT_EQ(doc().tool.drawingLength, 2);
  // A negative speck size would never end the row loop: it draws no grit either.
  setTool(1.0f, -2, 200, 200, 0, 9);
  EXPECT_EQ(allPatterns(), a);
}

// At the largest size with specks of 1 the rows read past the ends of the random arrays;
// reading continues at their start.
TEST_F(ToolTest, LargestSizeGritStaysInsideTheArrays) {
  makeDocument(40, 40, 999);
  PLR_SetSize(999);
  setTool(1.0f, 1, 255, 255, 0);
  EXPECT_NE(pattern(4, 1023, 1023 - 999), 255);  // the last row of the last pattern
  EXPECT_EQ(std::string(PLR_GetLastError()), "None");
}

// ---- texture patterns --------------------------------------------------------------------

class TexturePatternTest : public ToolTest {
 protected:
  // A grey picture whose value at (x, y) is (3x + 7y) & 0xFF.
  std::string writePicture(int w, int h) {
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = &px[(size_t(y) * w + x) * 4];
        p[0] = p[1] = p[2] = uint8_t((3 * x + 7 * y) & 0xFF);
        p[3] = 255;
      }
    std::vector<uint8_t> file;
    EXPECT_TRUE(pf::encodePNG(px.data(), w, h, 4, 0, file));
    const std::string path = testing::TempDir() + "paint_texture_" + std::to_string(w) + "x" +
                             std::to_string(h) + ".png";
    EXPECT_TRUE(pf::writeFileReplacing(path.c_str(), file));
    paths_.push_back(path);
    return path;
  }
  void TearDown() override {
    for (const std::string& p : paths_) std::remove(p.c_str());
    ToolTest::TearDown();
  }
  std::vector<std::string> paths_;
};

TEST_F(TexturePatternTest, WindowsOfThePictureGrey) {
  PLR_SetSize(10);  // windows of 35 x 35
  const std::string path = writePicture(60, 50);
  setTool(1.0f, 0, 0, 0, 0, 5, 0, path.c_str());
  uint32_t s = doc().seed;
  for (int k = 0; k < 5; ++k) {
    const int x = int(draw(s) % 25), y = int(draw(s) % 15);
    for (int r = 0; r < 35; ++r)
      for (int c = 0; c < 35; ++c)
        ASSERT_EQ(pattern(k, r, c), (3 * (x + c) + 7 * (y + r)) & 0xFF) << k << " " << r << " " << c;
    EXPECT_EQ(pattern(k, 0, 35), 255);
    EXPECT_EQ(pattern(k, 35, 0), 255);
  }
  EXPECT_EQ(doc().tool.drawingLength, 5);
}

TEST_F(TexturePatternTest, WindowIsCutAtTheBrushBound) {
  makeDocument(40, 40, 30);
  PLR_SetSize(10);
  const std::string path = writePicture(60, 50);
  setTool(1.0f, 0, 0, 0, 0, 0, 0, path.c_str());
  uint32_t s = doc().seed;
  const int x = int(draw(s) % 25), y = int(draw(s) % 15);
  // The pattern is taken as a 30 x 30 image: rows and columns beyond 29 are cut off.
  EXPECT_EQ(pattern(0, 29, 29), (3 * (x + 29) + 7 * (y + 29)) & 0xFF);
  EXPECT_EQ(pattern(0, 0, 29), (3 * (x + 29) + 7 * y) & 0xFF);
  EXPECT_EQ(doc().tool.dabitPatterns[0][30 * 30 + 5], 255);
}

TEST_F(TexturePatternTest, PictureWithoutRoomKeepsTheGrit) {
  PLR_SetSize(10);
  setTool(1.0f, 1, 200, 200, 0);
  const std::vector<uint8_t> grit = allPatterns();
  // Exactly size + 25 wide would divide by zero; narrower would read outside it.
  for (const auto& wh : {std::pair<int, int>{35, 80}, {80, 35}, {20, 20}}) {
    const std::string path = writePicture(wh.first, wh.second);
    setTool(1.0f, 1, 200, 200, 0, 0, 0, path.c_str());
    EXPECT_EQ(allPatterns(), grit) << wh.first << "x" << wh.second;
  }
  setTool(1.0f, 1, 200, 200, 0, 0, 0, "/nonexistent/picture.png");
  EXPECT_EQ(allPatterns(), grit);
  EXPECT_EQ(std::string(PLR_GetLastError()), "None");
}

// ---- guards -----------------------------------------------------------------------------------

TEST_F(ToolTest, FailureKeepsTheOneDabFlags) {
  PLR_SetSize(10);
  uint8_t* saved = doc().rand255.data;
  doc().rand255.data = nullptr;
  PLR_SetEraseModeOn();
  setTool(1.0f, 1, 200, 200, 0);
  EXPECT_STREQ(PLR_GetLastError(), "SetTool Excpt");
  EXPECT_EQ(doc().tool.eraseOnce, 1);
  doc().rand255.data = saved;
}

TEST_F(ToolTest, WithoutADocumentNothingHappens) {
  PLR_DeleteImage();
  PLR_SetEraseModeOn();
  setTool(1.0f, 1, 200, 200, 0);
  EXPECT_EQ(doc().tool.eraseOnce, 1);
  EXPECT_STREQ(PLR_GetLastError(), "None");
  PLR_SetScaleSize(5);
  PLR_SetPixColorVary(4);
  PLR_DrawDabGrit(3, 3);
}

// ---- per-pixel vary arrays ---------------------------------------------------------------

TEST_F(ToolTest, VaryArraysAreMadeOnceForTheBrushBound) {
  plr::ToolGroup& t = doc().tool;
  PLR_SetRandomSeed(4242);
  t.pixColorVaryArray.madeLength = 0;
  t.pixLumVaryArray.madeLength = 0;
  PLR_SetPixColorVary(7);
  ASSERT_EQ(t.pixColorVaryArray.length, 192);
  uint32_t s = 4242;
  for (int i = 0; i < 192; ++i) ASSERT_EQ(t.pixColorVaryArray.data[i], uint8_t(draw(s) % 1000)) << i;
  PLR_SetPixLumVary(3);
  s = 4242;
  for (int i = 0; i < 192; ++i) ASSERT_EQ(t.pixLumVaryArray.data[i], draw(s) % 256) << i;
  // Made again only for another bound.
  t.pixColorVaryArray.data[0] ^= 0xFF;
  const uint8_t changed = t.pixColorVaryArray.data[0];
  PLR_SetPixColorVary(9);
  EXPECT_EQ(t.pixColorVaryArray.data[0], changed);
  PLR_SetPixColorVary(0);
  EXPECT_EQ(t.pixColorVary, 0);
  makeDocument(50, 50, 20);
  PLR_SetPixColorVary(9);
  EXPECT_EQ(t.pixColorVaryArray.length, 60);
  // The arrays outlive the document.
  PLR_DeleteImage();
  EXPECT_NE(t.pixColorVaryArray.data, nullptr);
}

TEST_F(ToolTest, VaryArrayWithoutMemoryIsTriedAgain) {
  plr::ToolGroup& t = doc().tool;
  makeDocument(50, 50, 33);
  t.pixLumVaryArray.madeLength = 0;
  pf::failAllocationsAfter(0);
  PLR_SetPixLumVary(5);
  pf::failAllocationsAfter(-1);
  EXPECT_STREQ(PLR_GetLastError(), "MakeRandArrayByte Excpt");
  EXPECT_EQ(t.pixLumVaryArray.data, nullptr);
  PLR_SetPixLumVary(5);
  EXPECT_EQ(t.pixLumVaryArray.length, 99);
  EXPECT_NE(t.pixLumVaryArray.data, nullptr);
}

}  // namespace
