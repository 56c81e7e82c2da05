// Tone and colour effects: tables checked entry by entry against values worked out by hand,
// and each effect run through the list on small pictures (which bytes change, the fourth byte).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "library/tone.h"
#include "support/qiv_fixture.h"

namespace {

class ToneTest : public qivtest::QivTest {
 protected:
  // Runs one effect with the given words over the pixels (BGRA32, w x h) in place.
  void Run(int effect, std::vector<std::pair<int, int>> words, std::vector<uint8_t>& px, int w, int h) {
    qivtest::ResetLibrary();
    QIV_Initialize();
    ASSERT_EQ(QIV_AddEffect(effect, 0), 1);
    for (auto [slot, value] : words) QIV_SetEffectValue(0, slot, value);
    ASSERT_EQ(QIV_ExecuteScriptOnImage(px.data(), w, h), 1);
  }
  std::vector<uint8_t> Pixel(uint8_t b, uint8_t g, uint8_t r, uint8_t a) { return {b, g, r, a}; }
};

TEST(ToneTables, GammaIsTheIdentityAt100AndWhiteAt0) {
  uint8_t t[256];
  qiv::BuildGammaTable(100, t);
  // The product with a rounded 1/255 would give 32 for 33 and 23 more such entries.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], i) << i;
  qiv::BuildGammaTable(0, t);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], 255) << i;
  qiv::BuildGammaTable(50, t);
  EXPECT_EQ(t[64], 127);  // sqrt(64 / 255) x 255 = 127.75
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[255], 255);
  qiv::BuildGammaTable(200, t);
  EXPECT_EQ(t[128], 64);  // 128^2 / 255 = 64.25
  qiv::BuildGammaTable(-100, t);
  EXPECT_EQ(t[0], 255);  // infinite: saturated
  EXPECT_EQ(t[255], 255);
  EXPECT_EQ(t[128], 508 & 0xFF);  // 255 x 255 / 128 = 508.0, stored as its low 8 bits
  qiv::BuildGammaTable(INT32_MIN, t);
  EXPECT_EQ(t[1], 255);
}

TEST(ToneTables, ChannelGainAndContrast) {
  uint8_t t[256];
  qiv::BuildGainTable(200, t);
  EXPECT_EQ(t[128], 255);
  EXPECT_EQ(t[100], 200);
  EXPECT_EQ(t[127], 254);
  qiv::BuildGainTable(100, t);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], i);
  qiv::BuildGainTable(-50, t);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[200], 0);
  qiv::BuildGainTable(INT32_MAX, t);  // k beyond 32 bits
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[1], 255);

  qiv::BuildContrastTable(200, t);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[64], 0);
  EXPECT_EQ(t[128], 128);
  EXPECT_EQ(t[192], 255);
  EXPECT_EQ(t[100], 72);  // 512 x -28 = -14336, >> 8 = -56
  EXPECT_EQ(t[127], 126);  // -512 >> 8 = -2: the shift rounds toward minus infinity
  qiv::BuildContrastTable(100, t);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], i);
  qiv::BuildContrastTable(0, t);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], 128);
  qiv::BuildContrastTable(-100, t);
  EXPECT_EQ(t[0], 255);
  EXPECT_EQ(t[255], 1);  // -256 x 127 >> 8 = -127
}

TEST_F(ToneTest, InvertClearGammaAndContrastMapEveryByte) {
  std::vector<uint8_t> px = {10, 20, 30, 40, 0, 128, 255, 1};
  Run(29, {}, px, 2, 1);
  EXPECT_EQ(px, (std::vector<uint8_t>{245, 235, 225, 215, 255, 127, 0, 254}));
  Run(9, {{3, 0}}, px, 2, 1);
  EXPECT_EQ(px, std::vector<uint8_t>(8, 255));
  px = {10, 64, 192, 128, 0, 1, 2, 3};
  Run(31, {{3, 200}}, px, 2, 1);
  EXPECT_EQ(px, (std::vector<uint8_t>{0, 0, 255, 128, 0, 0, 0, 0}));
  px = {10, 64, 192, 128, 0, 1, 2, 3};
  Run(9, {{3, 100}}, px, 2, 1);
  EXPECT_EQ(px, (std::vector<uint8_t>{10, 64, 192, 128, 0, 1, 2, 3}));
  Run(8, {}, px, 2, 1);
  EXPECT_EQ(px, std::vector<uint8_t>(8, 0));
}

TEST_F(ToneTest, ChannelGainUsesOneTablePerChannelAndKeepsTheFourthByte) {
  std::vector<uint8_t> px = {100, 100, 100, 100, 128, 128, 128, 7};
  Run(10, {{3, 200}, {4, 100}, {5, 50}}, px, 2, 1);
  // Red doubles, green stays, blue: k = 128, so 100 -> 50 and 128 -> 64.
  EXPECT_EQ(px, (std::vector<uint8_t>{50, 100, 200, 100, 64, 128, 255, 7}));
}

TEST_F(ToneTest, ColorizeTintsTheLuma) {
  std::vector<uint8_t> px = {255, 255, 255, 9, 0, 0, 0, 9};
  Run(28, {}, px, 2, 1);
  EXPECT_EQ(px, (std::vector<uint8_t>{254, 254, 254, 9, 0, 0, 0, 9}));
  px = {255, 255, 255, 9, 100, 100, 100, 9};  // luma 254 and 12 + 63 + 24 = 99
  Run(28, {{3, 512}, {4, 128}, {5, -256}}, px, 2, 1);
  // red min(255, 508); green 127; blue -254 stored as its low 8 bits; 99 x -256 / 256 = -99.
  EXPECT_EQ(px, (std::vector<uint8_t>{2, 127, 255, 9, 157, 49, 198, 9}));
}

TEST_F(ToneTest, ThresholdKeepsSumsBetweenThreeTimesTheLevels) {
  std::vector<uint8_t> px = {64, 64, 63, 1, 64, 64, 64, 2, 192, 192, 192, 3, 193, 192, 192, 4};
  Run(30, {}, px, 4, 1);  // 191, 192, 576, 577 against 192 .. 576
  EXPECT_EQ(px, (std::vector<uint8_t>{0, 0, 0, 1, 255, 255, 255, 2, 255, 255, 255, 3, 0, 0, 0, 4}));
  // One smoothing pass (clamped edges) follows and reaches the fourth byte too.
  px = {0, 0, 0, 100, 200, 200, 200, 100};
  Run(30, {{3, 1}, {4, 255}, {5, 1}}, px, 2, 1);
  // Pixel 0: (0 + (0 + 255 + 0 + 0) / 4) / 2 = 31; pixel 1 sees its new left neighbour:
  // (255 + (31 + 255 + 255 + 255) / 4) / 2 = 227.
  EXPECT_EQ(px, (std::vector<uint8_t>{31, 31, 31, 100, 227, 227, 227, 100}));
}

TEST_F(ToneTest, HsvScale) {
  // Saturation 0: grey at the largest colour byte, times the value percentage.
  std::vector<uint8_t> px = {10, 200, 50, 7, 90, 30, 60, 8};
  Run(32, {{4, 0}}, px, 2, 1);
  EXPECT_EQ(px, (std::vector<uint8_t>{200, 200, 200, 7, 90, 90, 90, 8}));
  px = {10, 200, 50, 7, 90, 30, 60, 8};
  Run(32, {{4, 0}, {5, 50}}, px, 2, 1);
  EXPECT_EQ(px, (std::vector<uint8_t>{100, 100, 100, 7, 45, 45, 45, 8}));
  // Value 200 saturates at 255; hue factor 360 puts hue 0 to 0 but hue 240 to 480: unchanged.
  px = {200, 0, 0, 1, 0, 0, 200, 2};  // byte 0 is red for this effect: hue 0, then hue 240
  Run(32, {{3, 360}}, px, 2, 1);
  EXPECT_EQ(px, (std::vector<uint8_t>{200, 0, 0, 1, 0, 0, 200, 2}));
  Run(32, {{5, 200}}, px, 2, 1);
  EXPECT_EQ(px, (std::vector<uint8_t>{255, 0, 0, 1, 0, 0, 255, 2}));
}

}  // namespace
