// Brush shapes from pictures: coverage from the grey, narrow, wide and wide-but-short
// pictures brought to the brush size, the shape angle, the round shape kept when the
// picture cannot be used, the drawing-length counter, a brush size left above the
// document's bound, and shaped dabs through the reference and fast rows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <cstdint>
#include <string>
#include <vector>

#include "paint/shape_image.h"
#include "platform/raster/resample.h"
#include "support/brush_fixture.h"

using corvane_test::BrushTest;
using plr::doc;

namespace {

class ShapeImageTest : public BrushTest {
 protected:
  static void setShape(float alpha, const char* path, int angle, int dabitLength = 0) {
    PLR_SetTool(alpha, 0, 0, 0, 0, 0, dabitLength, 0, 0, 0, 0, 0, 0, "", path, angle);
  }
  // Every sample of the size x size square; the rest of the shape stays 0.
  static ::testing::AssertionResult shapeIs(int size, uint16_t (*want)(int x, int y)) {
    const int mb = doc().maxBrush;
    for (int y = 0; y < mb; ++y)
      for (int x = 0; x < mb; ++x) {
        const uint16_t w = (x < size && y < size) ? want(x, y) : 0;
        if (shapeAt(x, y) != w)
          return ::testing::AssertionFailure()
                 << "(" << x << ", " << y << "): " << shapeAt(x, y) << ", want " << w;
      }
    return ::testing::AssertionSuccess();
  }
};

TEST_F(ShapeImageTest, GreyTimesAlphaBecomesCoverage) {
  const struct {
    int w, h;
    uint8_t r, g, b;
    float alpha;
    uint16_t want;
  } cases[] = {
      {20, 20, 255, 255, 255, 1.0f, 0xFF00},  // grey 255 << 8
      {20, 20, 255, 255, 255, 0.5f, 0x7F80},
      {8, 8, 255, 255, 255, 1.0f, 0xFF00},    // narrower than the brush: enlarged
      {60, 45, 255, 255, 255, 1.0f, 0xFF00},  // wider: reduced
      {200, 6, 255, 255, 255, 1.0f, 0xFF00},  // wide and short: reduced across, enlarged down
      {6, 200, 255, 255, 255, 1.0f, 0xFF00},  // narrow and tall: enlarged across, reduced down
      {20, 20, 255, 0, 0, 1.0f, 76 << 8},     // red: grey (0.299 x 255) rounded
      {20, 20, 128, 128, 128, 1.0f, 0x8000},
      {20, 20, 0, 0, 0, 1.0f, 0},
      {20, 20, 255, 255, 255, 2.0f, 0xFFFF},  // an alpha above 1 stays within 16 bits
      {20, 20, 255, 255, 255, -1.0f, 0},
      {20, 20, 255, 255, 255, 0.0f, 0},
  };
  PLR_SetSize(20);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " (" << int(c.r) << ", " << int(c.g) << ", "
                                    << int(c.b) << ") alpha " << c.alpha);
    const std::string path = writePng("solid.png", corvane_test::solidPicture(c.w, c.h, c.r, c.g, c.b), c.w, c.h);
    setShape(c.alpha, path.c_str(), 0);
    const int mb = doc().maxBrush;
    for (int y = 0; y < mb; ++y)
      for (int x = 0; x < mb; ++x) ASSERT_EQ(shapeAt(x, y), (x < 20 && y < 20) ? c.want : 0) << x << ", " << y;
  }
  EXPECT_STREQ(PLR_GetLastError(), "None");
}

TEST_F(ShapeImageTest, OnlyTheWidthChoosesReductionOrEnlargement) {
  // Noise pictures against the two scalers run directly: a picture wider than the brush is
  // area-averaged even when it is less tall, a narrower one bilinear even when taller.
  const struct {
    int w, h;
    bool reduced;
  } cases[] = {{40, 10, true}, {10, 40, false}, {20, 7, false}, {21, 60, true}};
  PLR_SetSize(20);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    const std::vector<uint8_t> pic = corvane_test::noisePicture(c.w, c.h, uint32_t(c.w * 100 + c.h));
    const std::string path = writePng("noise.png", pic, c.w, c.h);
    std::vector<uint8_t> scaled(20 * 20 * 4);
    const pf::ImageView src{pic.data(), c.w, c.h, size_t(c.w) * 4, pf::bytePixels(4)};
    const pf::MutableImageView dst{scaled.data(), 20, 20, 80, pf::bytePixels(4)};
    ASSERT_TRUE(c.reduced ? pf::areaAverage(src, dst) : pf::resampleBilinear(src, dst));
    setShape(0.75f, path.c_str(), 0);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        const uint8_t grey = plr::greyOfRgba(&scaled[(size_t(y) * 20 + x) * 4]);
        ASSERT_EQ(shapeAt(x, y), uint16_t(double(grey << 8) * 0.75)) << x << ", " << y;
      }
  }
}

TEST_F(ShapeImageTest, TheAngleTurnsThePicture) {
  // 16 x 16 at brush size 16: the picture is taken as it is, then turned.
  std::vector<uint8_t> leftWhite = corvane_test::solidPicture(16, 16, 0, 0, 0);
  std::vector<uint8_t> topWhite = leftWhite;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      if (x < 8) std::fill_n(&leftWhite[(size_t(y) * 16 + x) * 4], 3, uint8_t(255));
      if (y < 8) std::fill_n(&topWhite[(size_t(y) * 16 + x) * 4], 3, uint8_t(255));
    }
  const std::string left = writePng("left.png", leftWhite, 16, 16);
  const std::string top = writePng("top.png", topWhite, 16, 16);
  PLR_SetSize(16);
  setShape(1.0f, left.c_str(), 0);
  EXPECT_TRUE(shapeIs(16, [](int x, int) -> uint16_t { return x < 8 ? 0xFF00 : 0; }));
  setShape(1.0f, left.c_str(), 180);  // the halves swap
  EXPECT_TRUE(shapeIs(16, [](int x, int) -> uint16_t { return x >= 8 ? 0xFF00 : 0; }));
  setShape(1.0f, top.c_str(), 90);  // a quarter clockwise: the top goes to the right
  EXPECT_TRUE(shapeIs(16, [](int x, int) -> uint16_t { return x >= 8 ? 0xFF00 : 0; }));
  setShape(1.0f, top.c_str(), -90);
  EXPECT_TRUE(shapeIs(16, [](int x, int) -> uint16_t { return x < 8 ? 0xFF00 : 0; }));
  // At 45 degrees the corners turn in from outside the picture: no coverage there.
  const std::string white = writePng("white.png", corvane_test::solidPicture(16, 16, 255, 255, 255), 16, 16);
  setShape(1.0f, white.c_str(), 45);
  EXPECT_EQ(shapeAt(0, 0), 0);
  EXPECT_EQ(shapeAt(15, 15), 0);
  EXPECT_EQ(shapeAt(8, 8), 0xFF00);
}

TEST_F(ShapeImageTest, PicturesThatCannotBeUsedKeepTheRoundShape) {
  PLR_SetSize(20);
  setShape(1.0f, "", 0);
  const std::vector<uint16_t> round = shapeCopy();
  const std::string white = writePng("white.png", corvane_test::solidPicture(20, 20, 255, 255, 255), 20, 20);
  std::vector<uint8_t> png;
  ASSERT_TRUE(pf::readWholeFile(white.c_str(), png));
  ASSERT_GT(png.size(), 40u);
  const std::string truncated = writeBytes("truncated.png", std::vector<uint8_t>(png.begin(), png.begin() + 40));
  const std::string garbage = writeBytes("garbage.png", std::vector<uint8_t>(300, 0x5A));
  // A header claiming 65536 x 65536: w x h x 4 leaves 32 bits; the reader refuses it.
  const std::string huge = writeBytes("huge.png", corvane_test::pngClaiming(0x10000, 0x10000));
  // A one-character path names no shape even when such a file exists.
  const std::string one = writeBytes("s", png);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  const std::string missing = dir_ + "/missing.png";
  const char* paths[] = {nullptr,        "",           "s", missing.c_str(), truncated.c_str(), garbage.c_str(),
                         dir_.c_str(), huge.c_str()};
  for (const char* path : paths) {
    SCOPED_TRACE(path ? path : "(null)");
    doc().tool.drawingLength = -7;
    setShape(1.0f, path, 30, 5);
    EXPECT_EQ(shapeCopy(), round);
    EXPECT_EQ(doc().tool.drawingLength, -7);  // no grit: only a read picture resets it
  }
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_STREQ(PLR_GetLastError(), "None");

  // Once the picture is read the counter starts again, whatever follows.
  doc().tool.drawingLength = -7;
  setShape(1.0f, white.c_str(), 0, 5);
  EXPECT_EQ(doc().tool.drawingLength, 5);
  EXPECT_EQ(shapeAt(0, 0), 0xFF00);

  // Without memory for the working picture: the round shape, quietly.
  pf::failAllocationsAfter(0);
  setShape(1.0f, white.c_str(), 0, 5);
  pf::failAllocationsAfter(-1);
  EXPECT_EQ(shapeCopy(), round);
  EXPECT_STREQ(PLR_GetLastError(), "None");
}

TEST_F(ShapeImageTest, ASizeAboveTheBrushBoundIsBroughtWithinTheStores) {
  // The size was set for a document with a larger bound; the stores now hold 32 x 32.
  makeDocument(80, 80, 999);
  PLR_SetSize(200);
  makeDocument(50, 50, 32);
  ASSERT_EQ(doc().tool.size, 200);
  const std::string white = writePng("white.png", corvane_test::solidPicture(300, 120, 255, 255, 255), 300, 120);
  setShape(1.0f, white.c_str(), 15);
  EXPECT_EQ(doc().tool.size, 32);
  EXPECT_EQ(shapeAt(16, 16), 0xFF00);
  PLR_SetAlpha(100);
  PLR_SetDensity(256);
  PLR_SetMixMode(32, 255);
  PLR_DrawDabGrit(25, 25);
  // Coverage 0xFF00 over a transparent pixel: ((0xFFFF x 0xFF00) >> 8) >> 8.
  EXPECT_EQ(px(1, 25, 25)[3], 0xFEFF);
}

TEST_F(ShapeImageTest, ShapedDabsMatchTheReferenceBitForBit) {
  const std::string noise = writePng("noise.png", corvane_test::noisePicture(50, 31, 5), 50, 31);
  const struct {
    const char* what;
    int dabitSize, blend, remix, rotate, scale, imageMode;
  } options[] = {
      {"plain", 0, 0, 0, 0, 0, 0},      {"grit", 2, 0, 0, 0, 0, 0},
      {"pick-up and remix", 0, 128, 1, 0, 0, 0}, {"rotated samples", 0, 0, 0, 1, 0, 0},
      {"spread size table", 0, 0, 0, 0, 1, 0},   {"image brush mode", 0, 256, 0, 0, 0, 1},
  };
  for (const auto& o : options) {
    SCOPED_TRACE(o.what);
    corvane_test::DabOutcome ref, fast;
    corvane_test::paintBothWays(
        [&] {
          makeDocument(60, 50, 48);
          std::mt19937 g(3);
          uint16_t* p = doc().slots[1].pixels;
          for (size_t i = 0; i < size_t(60) * 50 * 4; ++i) p[i] = uint16_t(g());
          for (size_t i = 0; i < size_t(48) * 48 * 4; ++i) doc().pickup.pixels[i] = uint16_t(g());
          PLR_SetSize(37);
          PLR_SetTool(0.8f, o.dabitSize, 200, 180, 0, 0, 3, o.blend, 0, o.remix, 0, 0, 0, "", noise.c_str(), 30);
          PLR_SetRotateBrushMode(o.rotate, 25);
          if (o.scale) PLR_SetScaleSize(23);
          PLR_SetImageBrushMode(o.imageMode);
          PLR_SetDensity(200);
          PLR_SetAlpha(100);
          PLR_SetColor(200, 30, 90);
          PLR_SetMixMode(32, 255);
        },
        12, ref, fast);
    // The shape came from the picture: not all of its samples are 0 or full.
    size_t partial = 0;
    for (int y = 0; y < 37; ++y)
      for (int x = 0; x < 37; ++x) partial += shapeAt(x, y) != 0 && shapeAt(x, y) != 0xFFFF;
    EXPECT_GT(partial, 500u);
    EXPECT_GT(ref.changed, 1000u);
    expectSameDabs(ref, fast);
  }
}

}  // namespace
