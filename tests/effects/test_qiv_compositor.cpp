// Effect compositor: the 18 blend modes at several opacities, offsets with wrap and clip,
// the fast kernels against the reference, the slot form, and the HSV conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/compositor.h"
#include "core/state.h"
#include "support/qiv_fixture.h"

namespace {

using qiv::CompositeParams;
using qiv::HsvColour;

// One pixel before and after a blend, colour bytes only. In the row for mode 0 at opacity 128,
// source 100 gives S = trunc(100 x 128 / 255) = 50 and 200 + 50 = 250, while source 1 gives S = 0
// and leaves its byte alone.
struct ModeCase {
  int mode, opacity;
  uint8_t src[3], dst[3];
  uint8_t expect[3];
};

// By hand from the mode table; S = trunc(src x opacity / 255).
const ModeCase kModeCases[] = {
    {0, 255, {100, 0, 255}, {200, 0, 255}, {255, 0, 255}},
    {0, 0, {100, 50, 255}, {200, 7, 1}, {200, 7, 1}},
    {0, 128, {100, 255, 1}, {200, 0, 0}, {250, 128, 0}},
    {1, 255, {100, 0, 255}, {51, 0, 255}, {75, 0, 255}},
    {2, 255, {255, 100, 0}, {0, 100, 0}, {255, 162, 1}},
    {3, 255, {100, 0, 255}, {100, 0, 255}, {86, 0, 254}},
    {4, 255, {30, 30, 0}, {100, 10, 0}, {70, 0, 0}},
    {5, 255, {30, 100, 0}, {100, 30, 0}, {70, 70, 0}},
    {6, 255, {255, 0, 255}, {255, 255, 0}, {254, 0, 0}},
    {6, 128, {200, 0, 0}, {128, 0, 0}, {50, 0, 0}},
    {7, 255, {30, 100, 0}, {100, 30, 0}, {100, 100, 0}},
    {8, 255, {30, 100, 0}, {100, 30, 0}, {30, 30, 0}},
    {9, 255, {129, 255, 128}, {255, 255, 77}, {254, 255, 77}},
    {9, 0, {129, 255, 128}, {255, 200, 77}, {0, 0, 0}},
    {10, 255, {50, 50, 50}, {255, 0, 0}, {50, 0, 0}},
    {11, 255, {50, 50, 50}, {255, 0, 0}, {255, 255, 255}},
    {12, 255, {10, 200, 33}, {200, 10, 99}, {10, 200, 33}},
    {12, 0, {0, 0, 0}, {255, 255, 255}, {254, 254, 254}},
    {12, 128, {10, 200, 0}, {200, 10, 0}, {104, 106, 0}},
    {13, 255, {0x3C, 0xFF, 0}, {0xF0, 0x0F, 0xFF}, {0x30, 0x0F, 0}},
    {14, 255, {0x3C, 0xFF, 0}, {0xF0, 0x0F, 0xFF}, {0xCC, 0xF0, 0xFF}},
    {15, 255, {0x3C, 0xFF, 0}, {0xF0, 0x0F, 0xFF}, {0xFC, 0xFF, 0xFF}},
    {16, 255, {10, 20, 30}, {0, 0, 0}, {0, 0, 0}},
    {16, 128, {10, 20, 30}, {0, 0, 1}, {5, 10, 15}},
    {17, 128, {10, 20, 30}, {0, 0, 0}, {5, 10, 15}},
    {17, 255, {10, 20, 30}, {0, 1, 0}, {0, 1, 0}},
    // Lower opacities: S = 100 for src 200 and 128 for src 255 at opacity 128.
    {1, 0, {200, 0, 0}, {51, 0, 0}, {25, 0, 0}},
    {2, 0, {200, 0, 0}, {100, 0, 0}, {101, 1, 1}},
    {3, 128, {200, 0, 0}, {100, 0, 0}, {86, 0, 0}},
    {4, 128, {200, 0, 0}, {150, 0, 0}, {50, 0, 0}},
    {5, 128, {200, 255, 0}, {30, 0, 0}, {70, 128, 0}},
    {6, 0, {200, 0, 0}, {150, 0, 0}, {0, 0, 0}},
    {7, 128, {200, 200, 0}, {120, 90, 0}, {120, 100, 0}},
    {8, 128, {200, 200, 0}, {120, 90, 0}, {100, 90, 0}},
    {10, 128, {100, 100, 100}, {255, 0, 0}, {50, 0, 0}},
    {11, 0, {100, 100, 100}, {255, 0, 0}, {255, 255, 255}},
    {13, 0, {0xFF, 0, 0}, {0xF0, 0, 0}, {0, 0, 0}},
    {14, 128, {255, 0, 0}, {0x0F, 0, 0}, {0x8F, 0, 0}},
    {15, 0, {0xFF, 0, 0}, {0xF0, 0, 0}, {0xF0, 0, 0}},
    {16, 0, {10, 20, 30}, {0, 0, 1}, {0, 0, 0}},
    {18, 255, {10, 20, 30}, {1, 2, 3}, {1, 2, 3}},
    {-1, 255, {10, 20, 30}, {1, 2, 3}, {1, 2, 3}},
    // Opacity outside 0..255 is limited to it (it indexes the hard light table).
    {9, 300, {129, 0, 0}, {255, 0, 0}, {254, 0, 0}},
    {0, -40, {100, 0, 0}, {5, 0, 0}, {5, 0, 0}},
};

// Runs each row as a 1 x 1 picture through both compositors, so a mistake they share still shows
// against the hand-made numbers. Wrapping is on, so the only pixel always has itself as its
// source. The rows for modes -1 and 18 expect the destination back unchanged.
TEST(Compositor, EveryModeOnHandComputedPixels) {
  for (bool fast : {false, true}) {
    for (const ModeCase& c : kModeCases) {
      // The fourth bytes differ, so a compositor that copied or blended the source's fourth byte
      // would fail the 0x99 check below.
      uint8_t src[4] = {c.src[0], c.src[1], c.src[2], 0x11};
      uint8_t dst[4] = {c.dst[0], c.dst[1], c.dst[2], 0x99};
      CompositeParams p;
      p.opacity = c.opacity;
      p.blendMode = c.mode;
      (fast ? qiv::CompositeFast : qiv::CompositeReference)(src, dst, 1, 1, true, p);
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(dst[k], c.expect[k]) << "mode " << c.mode << " opacity " << c.opacity << " byte " << k;
      EXPECT_EQ(dst[3], 0x99) << "mode " << c.mode;
    }
  }
}

// Looking up number m must give the entry whose own mode field is m, with both function pointers
// set. The two lookups after the loop sit just outside 0..17 and must find nothing.
TEST(Compositor, ModeTableIsCompleteAndOrdered) {
  for (int m = 0; m < qiv::kBlendModeCount; ++m) {
    const qiv::BlendModeInfo* info = qiv::FindBlendMode(m);
    // Fatal on purpose: the checks below read through info.
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->mode, m);
    EXPECT_NE(info->pixel, nullptr);
    EXPECT_NE(info->row, nullptr);
  }
  EXPECT_EQ(qiv::FindBlendMode(18), nullptr);
  EXPECT_EQ(qiv::FindBlendMode(-1), nullptr);
}

// A 4 x 3 source whose pixel (x, y) carries x + 10y in byte 0; the destination is 200.
struct OffsetCase {
  // Destination (x, y) takes source (x + offsetX, y + offsetY), so a positive offsetX moves the
  // picture to the left. With wrap off, a destination pixel whose source falls outside the picture
  // keeps its old value.
  int offsetX, offsetY;
  bool wrap;
  int expect[3][4];  // byte 0 per destination pixel
};

// Offsets beyond the picture count modulo its size: 9 is 1 across 4 columns and -7 is 2 across 3
// rows, so the first pixel reads 1 + 10 x 2 = 21. In the last row INT32_MIN is 0 modulo 4 and
// INT32_MAX is 1 modulo 3; adding y to that offset before reducing it would overflow an int.
const OffsetCase kOffsetCases[] = {
    {1, 0, true, {{1, 2, 3, 0}, {11, 12, 13, 10}, {21, 22, 23, 20}}},
    {1, 0, false, {{1, 2, 3, 200}, {11, 12, 13, 200}, {21, 22, 23, 200}}},
    {-1, 1, true, {{13, 10, 11, 12}, {23, 20, 21, 22}, {3, 0, 1, 2}}},
    {-1, 1, false, {{200, 10, 11, 12}, {200, 20, 21, 22}, {200, 200, 200, 200}}},
    {9, -7, true, {{21, 22, 23, 20}, {1, 2, 3, 0}, {11, 12, 13, 10}}},
    {4, 0, false, {{200, 200, 200, 200}, {200, 200, 200, 200}, {200, 200, 200, 200}}},
    {INT32_MIN, INT32_MAX, true, {{10, 11, 12, 13}, {20, 21, 22, 23}, {0, 1, 2, 3}}},
};

// Uses mode 12 at full opacity because it copies the source byte, so each result names the pixel
// it came from. Source values stop at 3 + 10 x 2 = 23, so a 200 can only be a pixel that was
// skipped.
TEST(Compositor, OffsetsWrapOrSkip) {
  for (bool fast : {false, true}) {
    for (const OffsetCase& c : kOffsetCases) {
      std::vector<uint8_t> src(4 * 3 * 4, 0), dst(4 * 3 * 4, 200);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) src[(y * 4 + x) * 4] = static_cast<uint8_t>(x + 10 * y);
      CompositeParams p;
      p.opacity = 255;
      p.blendMode = 12;
      p.offsetX = c.offsetX;
      p.offsetY = c.offsetY;
      (fast ? qiv::CompositeFast : qiv::CompositeReference)(src.data(), dst.data(), 4, 3, c.wrap, p);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
          EXPECT_EQ(dst[(y * 4 + x) * 4], c.expect[y][x])
              << "offset " << c.offsetX << "," << c.offsetY << " wrap " << c.wrap << " at " << x << "," << y;
    }
  }
}

// Compares the two compositors with each other, not with known results, over odd shapes: a single
// pixel, a tall narrow picture and one of only two rows. The generator's seed is fixed, so a
// failure repeats on the next run.
TEST(Compositor, FastMatchesReferenceOnRandomPictures) {
  std::mt19937 rng(17);
  const int sizes[][2] = {{37, 23}, {1, 1}, {5, 64}, {64, 2}};
  for (auto& sz : sizes) {
    const size_t n = static_cast<size_t>(sz[0]) * sz[1] * 4;
    std::vector<uint8_t> src(n), base(n);
    for (auto& b : src) b = static_cast<uint8_t>(rng());
    // Bytes are zeroed one at a time, so all three colour bytes are zero in roughly one pixel out
    // of 120. Modes 16 and 17 choose by whether the destination is black, and plain random bytes
    // would almost never produce that.
    for (size_t i = 0; i < n; ++i) base[i] = (rng() % 5 == 0) ? 0 : static_cast<uint8_t>(rng());  // some black pixels
    // Starts at -1 and ends at 18 so that unknown modes on both sides are compared too.
    for (int mode = -1; mode <= 18; ++mode)
      for (int opacity : {0, 1, 128, 254, 255})
        for (bool wrap : {false, true}) {
          CompositeParams p;
          p.blendMode = mode;
          p.opacity = opacity;
          // Offsets run from -100 to 99, more than the largest side of 64, so they can wrap more
          // than once or clip the whole picture away.
          p.offsetX = static_cast<int>(rng() % 200) - 100;
          p.offsetY = static_cast<int>(rng() % 200) - 100;
          // Both start from a fresh copy of base, because compositing changes its destination and
          // a leftover result would feed the next combination.
          std::vector<uint8_t> a = base, b = base;
          qiv::CompositeReference(src.data(), a.data(), sz[0], sz[1], wrap, p);
          qiv::CompositeFast(src.data(), b.data(), sz[0], sz[1], wrap, p);
          ASSERT_EQ(a, b) << "mode " << mode << " opacity " << opacity << " wrap " << wrap;
        }
  }
}

// Leaves no byte pair to chance: a table or rounding error in a fast kernel that affects a single
// pair of values still shows at the opacities tried.
TEST(Compositor, FastMatchesReferenceOnEverySourceDestinationPair) {
  // 256 x 256: byte 0 meets every (src, D) pair, byte 1 the transposed pairs.
  std::vector<uint8_t> src(256 * 256 * 4), base(256 * 256 * 4);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      uint8_t* s = &src[(y * 256 + x) * 4];
      uint8_t* d = &base[(y * 256 + x) * 4];
      // Byte 2 meets every pair as well: 255 - x fixes x, and x ^ y then fixes y. No destination
      // here is black, since d[1] = 0 makes d[2] = 255; black destinations are covered by the rows
      // for modes 16 and 17 in the table.
      s[0] = static_cast<uint8_t>(x), s[1] = static_cast<uint8_t>(y), s[2] = static_cast<uint8_t>(x ^ y), s[3] = 1;
      d[0] = static_cast<uint8_t>(y), d[1] = static_cast<uint8_t>(x), d[2] = static_cast<uint8_t>(255 - x), d[3] = 2;
    }
  for (int mode = 0; mode < qiv::kBlendModeCount; ++mode)
    for (int opacity : {0, 1, 2, 77, 128, 200, 254, 255}) {
      CompositeParams p;
      p.blendMode = mode;
      p.opacity = opacity;
      std::vector<uint8_t> a = base, b = base;
      qiv::CompositeReference(src.data(), a.data(), 256, 256, false, p);
      qiv::CompositeFast(src.data(), b.data(), 256, 256, false, p);
      ASSERT_EQ(a, b) << "mode " << mode << " opacity " << opacity;
    }
}

// With a wrapped offset of 1 the pixels of a row read each other in a ring, so the first pixel
// written changes the source of another one. The result therefore depends on the order of work,
// and the fast version must give what the reference gives.
TEST(Compositor, SameBufferAsSourceAndDestinationFollowsTheReference) {
  std::vector<uint8_t> a(8 * 4 * 4), b;
  // 7 is odd, so the 128 bytes all differ and a read from a wrong pixel changes the result.
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(i * 7);
  b = a;
  CompositeParams p;
  p.blendMode = 0;
  p.offsetX = 1;
  qiv::CompositeReference(a.data(), a.data(), 8, 4, true, p);
  qiv::CompositeFast(b.data(), b.data(), 8, 4, true, p);
  EXPECT_EQ(a, b);
}

class CompositeEffectLayerTest : public qivtest::QivTest {
 protected:
  // The base SetUp resets the library, so it must run before the effect is added and the buffers
  // are made. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    QivTest::SetUp();
    ASSERT_EQ(QIV_AddEffect(8, 1), 1);
    ASSERT_EQ(QIV_InitBuffers_WH(6, 4), 1);
  }
};

// Follows one value through both directions of the call: 10 in the image plus 5 from the layer
// gives 15, and that 15 then goes onto the slot. Mode 0 stays set throughout, so the later steps
// rely on the earlier ones.
TEST_F(CompositeEffectLayerTest, SourceOntoImageAndImageOntoSlot) {
  auto& s = qiv::state();
  std::memset(s.ImageBuffer.data(), 10, s.imageBytes());
  std::memset(s.LayerBuffer.data(), 5, s.imageBytes());
  auto& cs = qiv::Compositor();
  // The compositor state is shared and read by the calls below, so its parameters are put back to
  // their defaults before the mode is chosen.
  cs.params = CompositeParams{};
  cs.params.blendMode = 0;
  qiv::CompositeEffectLayer(s.LayerBuffer.data());
  EXPECT_EQ(s.ImageBuffer.data()[0], 15);
  EXPECT_EQ(s.ImageBuffer.data()[3], 10);
  // No source: the image goes onto the target slot, and the image stays.
  cs.CompositeTarget = 0;
  // A null source selects the image as source and the slot named by CompositeTarget as
  // destination. The slot's fourth byte stays 0 although the image holds 10 there.
  qiv::CompositeEffectLayer(nullptr);
  EXPECT_EQ(s.SlotBuffer(0)[0], 15);
  EXPECT_EQ(s.SlotBuffer(0)[3], 0);
  EXPECT_EQ(s.ImageBuffer.data()[0], 15);
  // A target that names no slot does nothing.
  std::vector<uint8_t> slot(s.SlotBuffer(0), s.SlotBuffer(0) + s.imageBytes());
  // Mode 0 is still set and the image is not black, so a stray write to slot 0 would turn its 15
  // into 30 and fail the comparison.
  for (int bad : {1, -1, 255, 300}) {
    cs.CompositeTarget = bad;
    qiv::CompositeEffectLayer(nullptr);
  }
  EXPECT_EQ(std::memcmp(slot.data(), s.SlotBuffer(0), slot.size()), 0);
}

// ---- HSV -----------------------------------------------------------------------------

TEST(Hsv, KnownConversions) {
  // Hue is in degrees, or -1 for greys, which have none; saturation runs from 0 to 1 and value is
  // the largest channel. For (200, 100, 100) saturation is (200 - 100) / 200 = 0.5.
  struct Case {
    int r, g, b;
    float hue, sat, val;
  } cases[] = {
      {0, 0, 0, -1.0f, 0.0f, 0.0f},      {255, 0, 0, 0.0f, 1.0f, 255.0f},    {0, 0, 255, 240.0f, 1.0f, 255.0f},
      {0, 255, 0, 120.0f, 1.0f, 255.0f}, {255, 0, 255, 300.0f, 1.0f, 255.0f}, {40, 40, 40, -1.0f, 0.0f, 40.0f},
      {200, 100, 100, 0.0f, 0.5f, 200.0f},
  };
  for (const Case& c : cases) {
    HsvColour w;
    w.red = c.r, w.green = c.g, w.blue = c.b;
    qiv::RgbToHsv(w);
    EXPECT_FLOAT_EQ(w.hue, c.hue) << c.r << "," << c.g << "," << c.b;
    EXPECT_FLOAT_EQ(w.saturation, c.sat);
    EXPECT_FLOAT_EQ(w.value, c.val);
  }
}

// Steps of 17 reach both 0 and 255 and give 16 levels per channel, 4096 colours in all. The second
// half feeds HsvToRgb values that RgbToHsv would not produce, and reuses one work colour, so the
// order of its steps matters.
TEST(Hsv, RoundTripsAndSectorSix) {
  // Primaries, secondaries and greys come back exactly; other colours within one step.
  for (int r = 0; r < 256; r += 17)
    for (int g = 0; g < 256; g += 17)
      for (int b = 0; b < 256; b += 17) {
        HsvColour w;
        w.red = r, w.green = g, w.blue = b;
        qiv::RgbToHsv(w);
        qiv::HsvToRgb(w);
        const bool pure = (r == 0 || r == 255) && (g == 0 || g == 255) && (b == 0 || b == 255);
        // Greys take the hue -1 path and must still come back exactly; the other colours may lose
        // one step to rounding.
        const int tol = (pure || (r == g && g == b)) ? 0 : 1;
        EXPECT_NEAR(w.red, r, tol) << r << "," << g << "," << b;
        EXPECT_NEAR(w.green, g, tol);
        EXPECT_NEAR(w.blue, b, tol);
      }
  HsvColour w;
  w.red = 1, w.green = 2, w.blue = 3;
  // 360 / 60 is sector 6, one past the last sector 5, so no channel is written and the 1, 2, 3 set
  // before must survive.
  w.hue = 360.0f, w.saturation = 1.0f, w.value = 100.0f;
  qiv::HsvToRgb(w);
  EXPECT_EQ(w.red, 1);
  EXPECT_EQ(w.green, 2);
  EXPECT_EQ(w.blue, 3);
  EXPECT_FLOAT_EQ(w.hue, 6.0f);  // the work colour keeps the divided hue
  // Saturation above 1 is limited, channels above 255 too; wild values stay defined.
  w.hue = 0.0f, w.saturation = 2.0f, w.value = 100.0f;
  // Limited to 1, saturation gives a lowest channel of 100 x (1 - 1) = 0; a saturation of 2 would
  // give -100.
  qiv::HsvToRgb(w);
  EXPECT_EQ(w.red, 100);
  EXPECT_EQ(w.green, 0);
  EXPECT_EQ(w.blue, 0);
  // 1e30 does not fit an int, so the limit to 255 has to come before the conversion.
  w.hue = 0.0f, w.saturation = 0.0f, w.value = 1e30f;
  qiv::HsvToRgb(w);
  EXPECT_EQ(w.red, 255);
  w.hue = 1e30f, w.saturation = 0.5f, w.value = 10.0f;
  qiv::HsvToRgb(w);  // a sector far beyond 5: unchanged, no overflow
  // This 255 is left over from the step before; with value 10 a channel really written could not
  // exceed 10.
  EXPECT_EQ(w.red, 255);
  // The shared work colour.
  auto& work = qiv::HsvWork();
  work.red = 0, work.green = 0, work.blue = 255;
  // This call and EffectHsvToRgb take no arguments and work in place on the colour HsvWork
  // returns. The hue is checked between the two, because converting back leaves the divided hue,
  // 240 / 60 = 4, in the same field.
  qiv::EffectRgbToHsv();
  EXPECT_FLOAT_EQ(work.hue, 240.0f);
  qiv::EffectHsvToRgb();
  EXPECT_EQ(work.blue, 255);
  EXPECT_EQ(work.red, 0);
}

}  // namespace
