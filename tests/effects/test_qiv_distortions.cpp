// The resampling distortions: Rotate, Zoom, Tilt, Twirl, Pinch, Sine Distortion, Slot
// Displacement, Waves and Kaleidoscope. Exact pixel moves worked out by hand, identity
// settings, the mended divisions, and every fast path against its reference kernel.
#include <gtest/gtest.h>

#include <cmath>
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

TEST_F(Distortions, RotateThroughTheExportAsTheEngineCallsIt) {
  // One record of effect 51 with wrapping, angle and scale 100, run over the caller's pixels.
  Picture pic = Noise(6, 6, 8);
  const Picture in = pic;
  ASSERT_EQ(QIV_AddEffect(51, 1), 1);
  QIV_SetEffectValue(0, 3, 270);
  QIV_SetEffectValue(0, 4, 100);
  ASSERT_EQ(QIV_ExecuteScriptOnImage(pic.px.data(), 6, 6), 1);
  // 270 degrees: cs = 0, sn = 1, so out(x, y) = in(N - 1 - y, x).
  Picture src = in;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      EXPECT_TRUE(SameColour(pic.at(x, y), src.at(5 - y, x))) << x << "," << y;
      EXPECT_EQ(pic.at(x, y)[3], src.at(x, y)[3]);
    }
}

// ---- Zoom -------------------------------------------------------------------------------------

TEST_F(Distortions, ZoomOneHundredIsTheIdentity) {
  const Picture in = Noise(9, 6, 12);
  EXPECT_EQ(Apply(50, in, {{3, 100}, {7, 0}}).px, in.px);
  EXPECT_EQ(Apply(50, in, {{3, 100}, {7, 1}}).px, in.px);
}

TEST_F(Distortions, ZoomFiftyLeavesABlackBorderWithFourthByteZero) {
  // s = 2.0 and x0 = y0 = -4.0: columns and rows 2..5 take source 2c - 4, the rest is 0.
  const Picture in = Noise(8, 8, 13);
  Picture out = Apply(50, in, {{3, 50}, {7, 0}});
  Picture src = in;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x <= 5 && y >= 2 && y <= 5;
      if (inside) {
        EXPECT_EQ(std::memcmp(out.at(x, y), src.at(2 * x - 4, 2 * y - 4), 4), 0) << x << "," << y;
      } else {
        const uint8_t zero[4] = {0, 0, 0, 0};
        EXPECT_EQ(std::memcmp(out.at(x, y), zero, 4), 0) << x << "," << y;
      }
    }
}

TEST_F(Distortions, ZoomFixedPointDoesNotOverflowAtOrdinaryWidths) {
  // W = 4000, zoom 10: (W - 400) x s = 3600 x 655360 passes 2^31. x0 = -18000 pixels, so
  // column c reads 10c - 18000; row 5 of 10 reads row 5.
  const Picture in = Noise(4000, 10, 14);
  Picture out = Apply(50, in, {{3, 10}, {7, 0}});
  Picture src = in;
  EXPECT_EQ(std::memcmp(out.at(2000, 5), src.at(2000, 5), 4), 0);
  EXPECT_EQ(std::memcmp(out.at(1800, 5), src.at(0, 5), 4), 0);
  EXPECT_EQ(std::memcmp(out.at(2199, 5), src.at(3990, 5), 4), 0);
  const uint8_t zero[4] = {0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(out.at(1799, 5), zero, 4), 0);
  EXPECT_EQ(std::memcmp(out.at(2000, 4), zero, 4), 0);
}

TEST_F(Distortions, ZoomZeroShrinksToNothing) {
  const Picture in = Noise(5, 5, 15);
  Picture whole = Apply(50, in, {{3, 0}, {7, 0}});
  for (uint8_t b : whole.px) ASSERT_EQ(b, 0);
  Picture smooth = Apply(50, in, {{3, 0}, {7, 1}});
  for (size_t i = 0; i < smooth.px.size(); ++i) ASSERT_EQ(smooth.px[i], i % 4 == 3 ? in.px[i] : 0);
}

TEST_F(Distortions, ZoomSmoothTwoHundredBlendsHalfwayBetweenPixels) {
  // step = 0.5 and x0 = y0 = -(8 - 16) x 0.5 x 0.5 = 2: out(0, 0) is in(2, 2), out(1, 0)
  // sits halfway to in(3, 2): fx = 128, fy = 0, so each byte is (a + b) / 2 truncated.
  const Picture in = Noise(8, 8, 41);
  Picture out = Apply(50, in, {{3, 200}, {7, 1}});
  Picture src = in;
  EXPECT_TRUE(SameColour(out.at(0, 0), src.at(2, 2)));
  for (int c = 0; c < 3; ++c) EXPECT_EQ(out.at(1, 0)[c], (src.at(2, 2)[c] + src.at(3, 2)[c]) / 2) << c;
  EXPECT_TRUE(SameColour(out.at(2, 4), src.at(3, 4)));
  for (size_t i = 3; i < out.px.size(); i += 4) ASSERT_EQ(out.px[i], in.px[i]);
}

TEST_F(Distortions, SineDistortionOneWaveDownByHand) {
  // 8 x 8, x amplitude 2, y amplitude 0, one wave down: source x = sin(pi y / 4) x 2 + x + 2,
  // so row 0 reads x + 2, row 2 x + 4 and row 6 x itself, reduced into the picture.
  const Picture in = Noise(8, 8, 42);
  Picture out = Apply(13, in, {{3, 2}, {4, 0}, {5, 1}, {6, 1}});
  Picture src = in;
  for (int x = 0; x < 8; ++x) {
    EXPECT_TRUE(SameColour(out.at(x, 0), src.at((x + 2) % 8, 0))) << x;
    EXPECT_TRUE(SameColour(out.at(x, 2), src.at((x + 4) % 8, 2))) << x;
    EXPECT_TRUE(SameColour(out.at(x, 6), src.at(x, 6))) << x;
  }
}

// ---- Tilt -------------------------------------------------------------------------------------

TEST_F(Distortions, TiltZeroIsTheIdentity) {
  const Picture in = Noise(7, 4, 16);
  EXPECT_EQ(Apply(54, in, {{3, 0}, {4, 0}}, 1).px, in.px);
  EXPECT_EQ(Apply(54, in, {{3, 0}, {4, 0}}, 0).px, in.px);
}

TEST_F(Distortions, TiltHorizontalShearOfHShiftsRowByRow) {
  // step = H / H = 1: row y samples x - y, wrapped or black (fourth byte 0) outside.
  const Picture in = Noise(6, 4, 17);
  Picture src = in;
  Picture wrapped = Apply(54, in, {{3, 4}, {4, 0}}, 1);
  Picture clipped = Apply(54, in, {{3, 4}, {4, 0}}, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      EXPECT_TRUE(SameColour(wrapped.at(x, y), src.at((x - y + 6) % 6, y))) << x << "," << y;
      EXPECT_EQ(wrapped.at(x, y)[3], src.at(x, y)[3]);
      if (x >= y) {
        EXPECT_TRUE(SameColour(clipped.at(x, y), src.at(x - y, y))) << x << "," << y;
      } else {
        const uint8_t black[3] = {0, 0, 0};
        EXPECT_TRUE(SameColour(clipped.at(x, y), black)) << x << "," << y;
      }
      EXPECT_EQ(clipped.at(x, y)[3], 0);
    }
}

TEST_F(Distortions, TiltVerticalShearIsDividedByHToo) {
  // Vertical shear H on a 4 x 6 picture: step = 6 / 6 = 1, column x samples y - x.
  const Picture in = Noise(4, 6, 18);
  Picture src = in;
  Picture out = Apply(54, in, {{3, 0}, {4, 6}}, 1);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_TRUE(SameColour(out.at(x, y), src.at(x, (y - x + 6) % 6))) << x << "," << y;
}

// ---- Twirl and Pinch --------------------------------------------------------------------------

TEST_F(Distortions, TwirlStaysInsideItsCircle) {
  const Picture in = Noise(100, 100, 19);
  const Picture out = Apply(6, in, {});
  const auto changed = out.changed(in);
  EXPECT_GT(changed.size(), 1000u);
  for (auto [x, y] : changed) {
    const double dx = x - 49.5, dy = y - 49.5;
    ASSERT_LT(dx * dx + dy * dy, 46.0 * 46.0) << x << "," << y;
    ASSERT_TRUE(x >= 4 && x <= 95 && y >= 4 && y <= 95);
  }
  for (size_t i = 3; i < out.px.size(); i += 4) ASSERT_EQ(out.px[i], in.px[i]);
}

TEST_F(Distortions, PinchFixedStrengthZeroOnASquareTileIsTheIdentity) {
  const Picture in = Noise(40, 40, 20);
  EXPECT_EQ(Apply(45, in, {{3, 0}, {7, 1}}).px, in.px);
}

TEST_F(Distortions, PinchWithANegativeExponentKeepsTheCentrePixel) {
  // 101 x 101: the tile spans 4..96, its centre (50, 50) is a pixel; k = -1/3 makes f
  // infinite there while the offset is 0.
  const Picture in = Noise(101, 101, 21);
  Picture out = Apply(45, in, {{3, -120}, {7, 1}});
  Picture src = in;
  EXPECT_TRUE(SameColour(out.at(50, 50), src.at(50, 50)));
  EXPECT_FALSE(out.changed(in).empty());
}

TEST_F(Distortions, TwirlPinchAndKaleidoscopeOnCanvasesUnderSixteenPixels) {
  // The tile clamps give 0 tiles below 16 pixels: taken as one tile, nothing divides by 0.
  for (int effect : {6, 45, 49}) {
    for (auto [w, h] : {std::pair{8, 8}, std::pair{15, 15}, std::pair{1, 30}, std::pair{30, 2}}) {
      const Picture in = Noise(w, h, 22);
      const Picture out = Apply(effect, in, {});
      if (std::max(w, h) < 16) {
        EXPECT_EQ(Get(effect == 49 ? 5 : 4), 0) << effect;
      }
      for (size_t i = 3; i < out.px.size(); i += 4) ASSERT_EQ(out.px[i], in.px[i]);
      if (effect != 49 && w <= 8) {
        EXPECT_EQ(out.px, in.px) << effect;
      }
    }
  }
}

TEST_F(Distortions, TwirlAndPinchDrawTwiceForEveryTileEvenAnEmptyOne) {
  // 100 x 100 with 3 x 3 tiles: tw = th = 33, so the walk visits 4 x 4 tiles (the last row
  // and column of tiles cover no pixel) and draws t and A for each: 32 draws after the seed.
  for (int effect : {6, 45}) {
    const Picture in = Noise(100, 100, 40);
    Rig(effect, 100, 100);
    Set({{4, 3}, {5, 3}, {6, 21}, {7, 0}});
    Load(in);
    qiv::RunEffect(0);
    const auto after = qivtest::Peek(3, 1000);
    qiv::SeedRandom(21);
    for (int i = 0; i < 32; ++i) qiv::RandomBelow(90);
    EXPECT_EQ(qivtest::Peek(3, 1000), after) << effect;
    // The same seed gives the same picture, another seed another one.
    const Picture again = Apply(effect, in, {{4, 3}, {5, 3}, {6, 21}, {7, 0}});
    const Picture first = Apply(effect, in, {{4, 3}, {5, 3}, {6, 21}, {7, 0}});
    EXPECT_EQ(first.px, again.px) << effect;
    EXPECT_NE(Apply(effect, in, {{4, 3}, {5, 3}, {6, 22}, {7, 0}}).px, first.px) << effect;
  }
}

// ---- Sine Distortion, Slot Displacement, Waves ---------------------------------------------------

TEST_F(Distortions, ZeroAmplitudesAreTheIdentity) {
  const Picture in = Noise(13, 9, 23);
  EXPECT_EQ(Apply(13, in, {{3, 0}, {4, 0}}).px, in.px);
  EXPECT_EQ(Apply(13, in, {{3, 0}, {4, 0}, {9, 0}}).px, in.px);
  EXPECT_EQ(Apply(14, in, {{3, 0}, {4, 0}}).px, in.px);
  EXPECT_EQ(Apply(16, in, {{3, 0}}).px, in.px);
  EXPECT_EQ(Apply(16, in, {{3, 0}, {5, 0}}).px, in.px);
}

TEST_F(Distortions, SineDistortionWithZeroWavesShiftsByTheAmplitudes) {
  // No waves: the sine term is 0 and the cosine term 1, so the source is (x + a, y + 2a),
  // reduced into the picture.
  const Picture in = Noise(10, 10, 24);
  Picture out = Apply(13, in, {{3, 2}, {4, 2}, {5, 0}, {6, 0}});
  Picture src = in;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_TRUE(SameColour(out.at(x, y), src.at((x + 2) % 10, (y + 4) % 10)));
}

TEST_F(Distortions, SlotDisplacementPeriod129IgnoresTheMap) {
  // A period of 129 leaves no divisor: the result is that of a black map (angle 0).
  const Picture in = Noise(12, 8, 25), map = Noise(12, 8, 26);
  Picture black(12, 8);
  Picture outs[2] = {Picture(12, 8), Picture(12, 8)};
  for (int i = 0; i < 2; ++i) {
    Rig(14, 12, 8);
    Set({{3, 3}, {4, 2}, {5, i == 0 ? 129 : 16}, {6, i == 0 ? 129 : 16}});
    Load(in);
    LoadSlot(0, i == 0 ? map : black);
    qiv::RunEffect(0);
    outs[i] = Image();
  }
  EXPECT_EQ(outs[0].px, outs[1].px);
  Picture src = in;
  EXPECT_TRUE(SameColour(outs[0].at(1, 1), src.at(4, 5)));  // (x + 3, y + 2 + 2)
}

TEST_F(Distortions, WavesTablesGiveThePerPixelValues) {
  // Rows and columns mirrored about (W/2, H/2) share their sines; compare against the
  // formula evaluated at every pixel through the core sampler.
  for (auto [w, h] : {std::pair{17, 11}, std::pair{16, 10}, std::pair{1, 1}, std::pair{2, 5}}) {
    const Picture in = Noise(w, h, 27);
    for (int flag : {1, 0}) {
      const Picture out = Apply(16, in, {{3, 300}, {4, 40}, {5, flag}, {6, 33}});
      Rig(16, w, h);
      Load(in);
      qiv::CopyImageToLayer();
      qiv::state().SampleCursor = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const double d = std::sqrt(double((y - h / 2) * (y - h / 2) + (x - w / 2) * (x - w / 2)));
          const double s = std::sin(d * 40 * 0.00390625 + 33 * double(0.017453292f)) * 300 * 0.03125;
          const float sx = float(s + x + 300 / 16), sy = float(s + y + 300 / 16);
          if (flag == 1) {
            qiv::SampleLayerBilinearReduced(sx, sy);
          } else {
            qiv::SampleLayerBilinearEdge(sx, sy);
          }
        }
      const Picture want = Image();
      for (size_t i = 0; i < want.px.size(); ++i)
        ASSERT_EQ(out.px[i], want.px[i]) << w << " x " << h << " flag " << flag << " pixel " << i / 4 << " byte " << i % 4;
    }
  }
}

// ---- Kaleidoscope -------------------------------------------------------------------------------

TEST_F(Distortions, KaleidoscopeMirrorsOneWedgeAroundThePicture) {
  // One tile, source (0, 0), layout 0: the first triangle (0,0) (W/2,H/2) (0,H/2) keeps its
  // pixels, the second mirrors it across the diagonal, and so on around the picture.
  const Picture in = Noise(32, 32, 28);
  Picture out = Apply(49, in, {{3, 0}, {4, 0}, {5, 1}, {6, 0}});
  Picture src = in;
  for (auto [x, y] : {std::pair{2, 12}, std::pair{3, 9}, std::pair{1, 14}}) {
    EXPECT_TRUE(SameColour(out.at(x, y), src.at(x, y))) << x << "," << y;
    EXPECT_TRUE(SameColour(out.at(y, x), src.at(x, y))) << x << "," << y;        // triangle 2
    EXPECT_TRUE(SameColour(out.at(32 - x, 32 - y), src.at(x, y))) << x << "," << y;  // triangle 7
  }
}

// ---- Fast paths against the reference kernels ------------------------------------------------------

TEST_F(Distortions, FastPathsMatchTheReferenceKernels) {
  struct Case {
    int effect;
    qivtest::Words words;
  };
  const Case cases[] = {
      {6, {}},
      {6, {{4, 2}, {5, 1}, {7, 0}}},
      {6, {{3, -900}, {4, 1}, {5, 2}}},
      {45, {}},
      {45, {{3, -300}, {7, 0}, {6, 9}}},
      {45, {{3, -500}, {4, 2}, {5, 2}}},
      {13, {}},
      {13, {{9, 0}, {3, 7}, {5, -3}}},
      {14, {}},
      {14, {{7, 0}, {3, 5}, {6, 200}}},
      {16, {}},
      {16, {{5, 0}, {3, -700}, {6, 77}}},
      {49, {{5, 2}}},
      {49, {{5, 1}, {6, 1}, {3, 5}, {4, 3}}},
      {50, {{3, 150}, {7, 1}, {4, 3}}},
      {50, {{3, 37}, {7, 1}}},
      {50, {{3, 150}, {7, 0}, {5, -4}}},
      {50, {{3, -80}, {7, 0}}},
      {54, {{3, 13}, {4, -9}}},
  };
  const Picture slot = Noise(48, 40, 99);
  for (const Case& c : cases) {
    for (int wrap : {1, 0}) {
      SCOPED_TRACE(testing::Message() << "effect " << c.effect << " wrap " << wrap);
      ExpectPathsAgree(c.effect, Noise(48, 40, 31), c.words, wrap, &slot);
      ExpectPathsAgree(c.effect, Noise(3, 2, 32), c.words, wrap);
      ExpectPathsAgree(c.effect, Noise(45, 37, 33), c.words, wrap);
      // The largest lane values: all 255, and 0 beside 255 in a checkerboard.
      ExpectPathsAgree(c.effect, Picture(20, 18, 255), c.words, wrap);
      Picture checker(20, 18);
      for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 20; ++x) std::memset(checker.at(x, y), (x + y) % 2 ? 255 : 0, 4);
      ExpectPathsAgree(c.effect, checker, c.words, wrap);
    }
  }
}

}  // namespace
