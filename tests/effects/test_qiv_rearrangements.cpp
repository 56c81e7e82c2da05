// The pixel rearrangements and smears: Divider, Carpet, Voxel, Offset, Glass, Flip, Channel
// Offset, Seamless and Scratch. Exact moves worked out by hand, identity settings, the
// fourth byte, and the mended bounds on short and 1-pixel sides.
#include <gtest/gtest.h>

#include <cstring>

#include "core/random.h"
#include "support/effect_rig.h"

namespace {

using qivtest::Picture;

class Rearrangements : public qivtest::EffectRig {};

bool SameColour(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 3) == 0; }
bool SamePixel(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 4) == 0; }

TEST_F(Rearrangements, IdentitySettingsReturnThePicture) {
  const Picture in = Noise(13, 9, 1);
  EXPECT_EQ(Apply(17, in, {{3, 0}, {4, 0}}).px, in.px);                    // Divider, skips 0
  EXPECT_EQ(Apply(44, in, {}).px, in.px);                                  // Channel Offset 0
  EXPECT_EQ(Apply(44, in, {}, 0).px, in.px);
  EXPECT_EQ(Apply(39, in, {{4, 0}}).px, in.px);                            // Glass spread 0
  EXPECT_EQ(Apply(39, in, {{4, 0}}, 0).px, in.px);
  EXPECT_EQ(Apply(41, in, {{3, 2}, {4, 2}}).px, in.px);                    // Flip with 2: nothing
  EXPECT_EQ(Apply(52, in, {{3, 0}}).px, in.px);                            // Seamless width 0
  // Offset 0, 0: the colours stay, the fourth byte ends 0.
  const Picture off = Apply(38, in, {{3, 0}, {4, 0}});
  for (size_t i = 0; i < in.px.size(); ++i) ASSERT_EQ(off.px[i], i % 4 == 3 ? 0 : in.px[i]);
}

TEST_F(Rearrangements, DividerTakesEverySecondColumn) {
  // x skip 1 on an 8-pixel row: source columns 0, 2, 4, 6, 0, 2, 4, 6; whole pixels.
  const Picture in = Noise(8, 3, 2);
  Picture out = Apply(17, in, {{3, 1}, {4, 0}});
  Picture src = in;
  const int cols[] = {0, 2, 4, 6, 0, 2, 4, 6};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_TRUE(SamePixel(out.at(x, y), src.at(cols[x], y))) << x << "," << y;
  // y skip 1 on 16 rows: rows 0, 2, ..., 14, then 0 again.
  const Picture tall = Noise(8, 16, 3);
  Picture t = Apply(17, tall, {{3, 0}, {4, 1}});
  Picture tsrc = tall;
  for (int y = 0; y < 16; ++y) EXPECT_TRUE(SamePixel(t.at(5, y), tsrc.at(5, (2 * y) % 16))) << y;
}

TEST_F(Rearrangements, CarpetOnAnOddWidthWritesTheMiddleColumnOnce) {
  // 5 x 3: the 3 x 2 block at (1, 1) mirrored four ways; out(x, y) = in(cols[x], rows[y]).
  const Picture in = Noise(5, 3, 4);
  Picture out = Apply(18, in, {{3, 0}, {4, 0}});
  Picture src = in;
  const int cols[] = {1, 2, 3, 2, 1}, rows[] = {1, 2, 1};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_TRUE(SamePixel(out.at(x, y), src.at(cols[x], rows[y]))) << x << "," << y;
}

TEST_F(Rearrangements, CarpetAndSeamlessOnOnePixelSides) {
  // The clamp bounds W/2 - 1 and max(W, H)/2 - 1 are -1 there, which lets any word through.
  for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 4}, std::pair{5, 1}}) {
    const Picture in = Noise(w, h, 5);
    for (int32_t v : {-5, INT32_MIN, INT32_MAX, 3, -1}) {
      SCOPED_TRACE(testing::Message() << w << " x " << h << " word " << v);
      const Picture carpet = Apply(18, in, {{3, v}, {4, v}});
      if (w == 1 && h == 1) {
        EXPECT_EQ(carpet.px, in.px);
      }
      const Picture seamless = Apply(52, in, {{3, v}});
      for (size_t i = 3; i < in.px.size(); i += 4) ASSERT_EQ(seamless.px[i], in.px[i]);
      if (w == 1 && h == 1) {
        EXPECT_EQ(seamless.px, in.px);
      }
    }
  }
  // 1 x 4 with start 0: the block is the 1 x 2 column starting at row 1.
  const Picture in = Noise(1, 4, 6);
  Picture out = Apply(18, in, {{3, 0}, {4, 0}});
  Picture src = in;
  const int rows[] = {1, 2, 2, 1};
  for (int y = 0; y < 4; ++y) EXPECT_TRUE(SamePixel(out.at(0, y), src.at(0, rows[y]))) << y;
}

TEST_F(Rearrangements, OffsetByOneWithoutWrapLeavesTheRightColumnBlack) {
  const Picture in = Noise(6, 4, 7);
  Picture out = Apply(38, in, {{3, 1}, {4, 0}}, 0);
  Picture src = in;
  const uint8_t zero[4] = {0, 0, 0, 0};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      EXPECT_TRUE(SameColour(out.at(x, y), src.at(x + 1, y))) << x << "," << y;
      EXPECT_EQ(out.at(x, y)[3], 0);
    }
    EXPECT_TRUE(SamePixel(out.at(5, y), zero)) << y;
  }
  // With wrapping the column comes round from the left.
  Picture w = Apply(38, in, {{3, -1}, {4, 3}}, 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_TRUE(SameColour(w.at(x, y), src.at((x + 5) % 6, (y + 3) % 4))) << x << "," << y;
}

TEST_F(Rearrangements, ChannelOffsetMovesEachByteByItsOwnShift) {
  // Red by (1, 0), green by (0, -1), blue by (-2, 1); without wrap a source outside keeps
  // the byte as it was.
  const Picture in = Noise(5, 4, 8);
  Picture out = Apply(44, in, {{3, 1}, {4, 0}, {5, 0}, {6, -1}, {7, -2}, {8, 1}}, 0);
  Picture src = in;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(out.at(x, y)[2], x + 1 < 5 ? src.at(x + 1, y)[2] : src.at(x, y)[2]);
      EXPECT_EQ(out.at(x, y)[1], y - 1 >= 0 ? src.at(x, y - 1)[1] : src.at(x, y)[1]);
      EXPECT_EQ(out.at(x, y)[0], x - 2 >= 0 && y + 1 < 4 ? src.at(x - 2, y + 1)[0] : src.at(x, y)[0]);
      EXPECT_EQ(out.at(x, y)[3], src.at(x, y)[3]);
    }
}

TEST_F(Rearrangements, FlipMirrorsColoursAcrossAndWholeRowsDown) {
  const Picture in = Noise(5, 3, 9);
  Picture src = in;
  Picture across = Apply(41, in, {{3, 1}, {4, 0}});
  Picture down = Apply(41, in, {{3, 0}, {4, 1}});
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      EXPECT_TRUE(SameColour(across.at(x, y), src.at(4 - x, y)));
      EXPECT_EQ(across.at(x, y)[3], src.at(x, y)[3]);
      EXPECT_TRUE(SamePixel(down.at(x, y), src.at(x, 2 - y)));
    }
}

TEST_F(Rearrangements, SeamlessWidthOneCopiesTheFirstRowThenTheLastColumn) {
  const Picture in = Noise(5, 4, 10);
  Picture out = Apply(52, in, {{3, 1}});
  Picture want = in;
  for (int x = 0; x < 5; ++x) std::memcpy(want.at(x, 3), want.at(x, 0), 3);
  for (int y = 0; y < 4; ++y) std::memcpy(want.at(0, y), want.at(4, y), 3);
  EXPECT_EQ(out.px, want.px);
}

TEST_F(Rearrangements, SeamlessOnAWideShortCanvasStaysInside) {
  // max(W, H)/2 - 1 = 19 rows on a 3-row picture: the row pass stops at the last row.
  const Picture in = Noise(40, 3, 11);
  Picture out = Apply(52, in, {{3, 19}});
  EXPECT_EQ(Get(3), 19);
  Picture src = in;
  // Row pass: k = 0 copies row 0 over row 2 (a = 0), k = 1 blends row 1 with itself, k = 2
  // blends row 0 toward row 2. The column pass then blends columns 0 .. 18, c = 0 copying
  // the last column over the first.
  for (int x = 19; x < 40; ++x) {
    EXPECT_TRUE(SameColour(out.at(x, 1), src.at(x, 1))) << x;
    EXPECT_TRUE(SameColour(out.at(x, 2), src.at(x, 0))) << x;
  }
  for (int y = 0; y < 3; ++y) EXPECT_TRUE(SameColour(out.at(0, y), out.at(39, y))) << y;
  for (size_t i = 3; i < out.px.size(); i += 4) ASSERT_EQ(out.px[i], in.px[i]);
}

TEST_F(Rearrangements, VoxelOnBlackDrawsNoStreaks) {
  Picture in(9, 7);
  for (size_t i = 3; i < in.px.size(); i += 4) in.px[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(Apply(22, in, {}).px, in.px);
  EXPECT_EQ(Apply(22, in, {{3, 1}}).px, in.px);
}

TEST_F(Rearrangements, VoxelStreakOfAWhiteColumn) {
  // d = 255: L = 765 / 255 = 3, steps 255 x 65536 / 3; a streak writes 0, 85, 170 upward.
  // Each row's last writer is the pixel two rows below it, the extra rows 4..6 (768 / 255 = 3)
  // reaching the bottom rows: every pixel ends 170, the fourth byte kept.
  Picture in(1, 4, 255);
  for (int y = 0; y < 4; ++y) in.at(0, y)[3] = static_cast<uint8_t>(y);
  Picture out = Apply(22, in, {{3, 255}});
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(out.at(0, y)[0], 170);
    EXPECT_EQ(out.at(0, y)[2], 170);
    EXPECT_EQ(out.at(0, y)[3], y);
  }
  // A divisor of 0 leaves the picture as it is.
  const Picture noise = Noise(6, 5, 12);
  EXPECT_EQ(Apply(22, noise, {{3, 0}}).px, noise.px);
}

TEST_F(Rearrangements, VoxelTakesItsLengthsFromTheMapWhenAsked) {
  // A white picture over a black map: every length is 0, so every pixel turns black.
  Picture in(5, 6, 255);
  Rig(22, 5, 6);
  Set({{3, 1}, {4, 1}, {5, 0}});
  Load(in);
  LoadSlot(0, Picture(5, 6, 0));
  qiv::RunEffect(0);
  Picture out = Image();
  for (size_t i = 0; i < out.px.size(); ++i) ASSERT_EQ(out.px[i], i % 4 == 3 ? 255 : 0) << i;
  // Without the flag the white picture streaks.
  EXPECT_NE(Apply(22, in, {{3, 1}}).px, out.px);
}

TEST_F(Rearrangements, VoxelFastPathMatchesTheReference) {
  // The fast path writes each pixel once, from the last streak over it.
  for (auto [w, h] : {std::pair{17, 13}, std::pair{1, 1}, std::pair{3, 40}, std::pair{40, 3}}) {
    const Picture in = Noise(w, h, 50), map = Noise(w, h, 51);
    for (int32_t d : {16, 1, 255, 7, -3, 800, INT32_MIN}) {
      for (int32_t flag : {0, 1}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h << " divisor " << d << " map " << flag);
        ExpectPathsAgree(22, in, {{3, d}, {4, flag}, {5, 0}}, 1, &map);
      }
    }
  }
}

TEST_F(Rearrangements, GlassOnNarrowCanvasesWrapsByModulo) {
  // A spread near 127 on a 3-pixel-wide picture: offsets exceed the width.
  const Picture in = Noise(3, 40, 13);
  for (int wrap : {1, 0}) {
    const Picture out = Apply(39, in, {{3, 5}, {4, 39}, {5, 0}}, wrap);
    for (size_t i = 3; i < out.px.size(); i += 4) ASSERT_EQ(out.px[i], in.px[i]);
  }
}

TEST_F(Rearrangements, GlassHugePassCountsEnd) {
  const Picture in = Noise(24, 16, 14);
  const Picture many = Apply(39, in, {{3, 2}, {4, 15}, {5, INT32_MAX}});
  const Picture some = Apply(39, in, {{3, 2}, {4, 15}, {5, 4000}});
  EXPECT_EQ(many.px, some.px);  // settled long before 4000 passes on this picture
}

TEST_F(Rearrangements, GlassDrawsTwoOffsetsPerPixelAndRepeatsForItsSeed) {
  const Picture in = Noise(12, 7, 18);
  Rig(39, 12, 7);
  Set({{3, 4}, {4, 9}, {5, 1}});
  Load(in);
  qiv::RunEffect(0);
  const Picture first = Image();
  const auto after = qivtest::Peek(2, 1000);
  qiv::SeedRandom(4);
  for (int i = 0; i < 2 * 12 * 7; ++i) qiv::RandomBelow(9);
  EXPECT_EQ(qivtest::Peek(2, 1000), after);
  EXPECT_EQ(Apply(39, in, {{3, 4}, {4, 9}, {5, 1}}).px, first.px);
  EXPECT_NE(Apply(39, in, {{3, 5}, {4, 9}, {5, 1}}).px, first.px);
}

TEST_F(Rearrangements, ScratchFastPathMatchesTheReference) {
  const Picture in = Noise(37, 29, 60), slot = Noise(37, 29, 61);
  const qivtest::Words cases[] = {
      {{3, 1}, {4, 20}, {5, 9}},
      {{3, 2}, {4, 150}, {5, 20}, {6, 33}, {7, 1}},
      {{3, 3}, {4, 77}, {5, 36}, {9, 1}, {8, 1}},
      {{3, 4}, {4, 1}, {5, 3}},  // fewer strokes than a batch
  };
  for (const auto& words : cases)
    for (int wrap : {1, 0}) ExpectPathsAgree(56, in, words, wrap, &slot);
}

TEST_F(Rearrangements, ScratchLengthZeroDrawsNothingButDrawsItsNumbers) {
  const Picture in = Noise(10, 10, 15);
  Rig(56, 10, 10);
  Set({{3, 77}, {4, 20}, {5, 0}});
  Load(in);
  qiv::RunEffect(0);
  EXPECT_EQ(Image().px, in.px);
  const auto after = qivtest::Peek(3, 1000);
  // 20 strokes of three draws each: x, y and the angle.
  qiv::SeedRandom(77);
  for (int i = 0; i < 60; ++i) qiv::RandomBelow(10);
  EXPECT_EQ(qivtest::Peek(3, 1000), after);
}

TEST_F(Rearrangements, ScratchOneStrokeAtAFixedAngle) {
  // 10 x 10 at density 1: one stroke. Fixed angle 0 plus 90 degrees, length 3: the end is
  // (x + 3, y), so (x, y), (x + 1, y), (x + 2, y) take the colour of the pixel at (x, y).
  const Picture in = Noise(10, 10, 16);
  Rig(56, 10, 10);
  Set({{3, 5}, {4, 1}, {5, 3}, {6, 90}, {9, 1}});
  Load(in);
  qiv::SeedRandom(5);
  const int x = qiv::RandomBelow(10), y = qiv::RandomBelow(10);
  qiv::RunEffect(0);
  Picture out = Image();
  Picture src = in;
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(SameColour(out.at((x + k) % 10, y), src.at(x, y))) << k;
  EXPECT_EQ(out.changed(in).size() <= 3, true);
}

TEST_F(Rearrangements, ScratchCountStaysExactAboveTwentyOneMegapixels) {
  // The count is computed in 64 bits: density x H x W / 100 for 100 % of 22 megapixels would
  // pass 2^31. Check the count through the number of draws on a small picture instead: 350 %
  // of 64 x 40 is 8960 strokes.
  const Picture in = Noise(64, 40, 17);
  Rig(56, 64, 40);
  Set({{3, 9}, {4, 350}, {5, 0}});
  Load(in);
  qiv::RunEffect(0);
  const auto after = qivtest::Peek(2, 1000);
  qiv::SeedRandom(9);
  for (int i = 0; i < 8960; ++i) {
    qiv::RandomBelow(64);
    qiv::RandomBelow(40);
    qiv::RandomBelow(360);
  }
  EXPECT_EQ(qivtest::Peek(2, 1000), after);
}

}  // namespace
