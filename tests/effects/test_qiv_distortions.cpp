// The resampling distortions: Rotate, Zoom, Tilt, Twirl, Pinch, Sine Distortion, Slot
// Displacement, Waves and Kaleidoscope. Exact pixel moves worked out by hand, identity
// settings, the mended divisions, and every fast path against its reference kernel.
#include <gtest/gtest.h>

#include <cstring>

#include "core/samplers.h"
#include "support/effect_rig.h"

namespace {

using qivtest::Picture;

class Distortions : public qivtest::EffectRig {};

bool SameColour(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 3) == 0; }

// ---- Rotate -----------------------------------------------------------------------------------

TEST_F(Distortions, RotateZeroAtFullScaleIsTheIdentity) {
  for (auto [w, h] : {std::pair{7, 5}, std::pair{8, 8}, std::pair{1, 1}, std::pair{1, 9}}) {
    const Picture in = Noise(w, h, 11);
    for (int32_t angle : {0, 360, -360, 720}) {
      const Picture out = Apply(51, in, {{3, angle}, {4, 100}});
      EXPECT_EQ(out.px, in.px) << w << " x " << h << " angle " << angle;
    }
  }
}

TEST_F(Distortions, RotateQuarterTurnOnASquare) {
  // cs = 0 and sn = -1: out(x, y) = in(y, N - 1 - x); the fourth byte stays in place.
  for (int n : {4, 5}) {
    const Picture in = Noise(n, n, 3);
    Picture out = Apply(51, in, {{3, 90}, {4, 100}});
    Picture src = in;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        EXPECT_TRUE(SameColour(out.at(x, y), src.at(y, n - 1 - x))) << x << "," << y;
        EXPECT_EQ(out.at(x, y)[3], src.at(x, y)[3]);
      }
  }
}

TEST_F(Distortions, RotateHalfTurnMirrorsBothAxes) {
  const Picture in = Noise(6, 3, 4);
  Picture out = Apply(51, in, {{3, 180}, {4, 100}});
  Picture src = in;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) {
      EXPECT_TRUE(SameColour(out.at(x, y), src.at(5 - x, 2 - y))) << x << "," << y;
      EXPECT_EQ(out.at(x, y)[3], src.at(x, y)[3]);
    }
}

TEST_F(Distortions, RotateKeepsTheFourthByteAndBlackensWhatComesFromOutside) {
  // 45 degrees on a 9 x 9 picture: the corners come from outside and turn black.
  const Picture in = Noise(9, 9, 5);
  Picture out = Apply(51, in, {{3, 45}, {4, 100}});
  Picture src = in;
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) ASSERT_EQ(out.at(x, y)[3], src.at(x, y)[3]);
  const uint8_t black[3] = {0, 0, 0};
  EXPECT_TRUE(SameColour(out.at(0, 0), black));
  EXPECT_TRUE(SameColour(out.at(8, 8), black));
  EXPECT_TRUE(SameColour(out.at(4, 4), src.at(4, 4)));  // the centre stays
}

TEST_F(Distortions, RotateScaleZeroShrinksToNothing) {
  const Picture in = Noise(5, 4, 6);
  Picture out = Apply(51, in, {{3, 30}, {4, 0}});
  Picture src = in;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(out.at(x, y)[0] | out.at(x, y)[1] | out.at(x, y)[2], 0);
      EXPECT_EQ(out.at(x, y)[3], src.at(x, y)[3]);
    }
}

TEST_F(Distortions, RotateDoubleScaleEnlargesAboutTheCentre) {
  // Scale 200: cs = 0.5, so out(x, y) samples (cx + dx / 2, cy + dy / 2).
  const Picture in = Noise(9, 9, 7);
  Picture out = Apply(51, in, {{3, 0}, {4, 200}});
  Picture src = in;
  EXPECT_TRUE(SameColour(out.at(4, 4), src.at(4, 4)));
  EXPECT_TRUE(SameColour(out.at(2, 0), src.at(3, 2)));
  EXPECT_TRUE(SameColour(out.at(8, 6), src.at(6, 5)));
}

TEST_F(Distortions, RotateFastPathMatchesTheReference) {
  for (auto [w, h] : {std::pair{37, 23}, std::pair{64, 64}, std::pair{2, 1}, std::pair{1, 3}}) {
    const Picture in = Noise(w, h, static_cast<uint32_t>(w * h));
    for (auto [angle, scale] : {std::pair{17, 100}, std::pair{-33, 73}, std::pair{90, 100}, std::pair{200, 250},
                                std::pair{1, 1}, std::pair{-7, -100}, std::pair{INT32_MIN, INT32_MAX}}) {
      SCOPED_TRACE(testing::Message() << "angle " << angle << " scale " << scale);
      ExpectPathsAgree(51, in, {{3, angle}, {4, scale}});
    }
  }
}

}  // namespace
