// The dab renderer: values worked out by hand from the pixel algebra (16-bit channels,
// unsigned 32-bit arithmetic), clipping at every canvas edge, the order of random draws,
// the mask maker and the guards against stale or missing stores.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "document/document.h"
#include "document/fast_paths.h"
#include "document/undo.h"
#include "paint/dab_internal.h"
#include "paint/dab_kernel.h"
#include "support/engine_fixture.h"

using corvane_test::EngineTest;
using plr::doc;

namespace {

// The channels stand in the order red, green, blue, alpha, eight bytes in all, which the memcpy
// calls below rely on. Wrapping the array in a struct lets a pixel be returned and copied by
// value.
struct Px {
  uint16_t v[4];
};

// Unless a test makes its own document, it counts on a 100 x 100 canvas, a largest brush of 64 and
// slot 1 as the current layer. The helpers set up brushes whose coverage and pick-up colours are
// known exactly, so that painted pixels can be compared with numbers worked out on paper.
class DabTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Most tests switch between the reference and the fast kernels, and that switch is shared, so
    // its value is kept here for TearDown to put back.
    savedFast_ = plr::fastPathsEnabled();
    resetTool();
  }
  void TearDown() override {
    plr::setFastPathsEnabled(savedFast_);
    EngineTest::TearDown();
  }

  // Tool state outlives documents, so every test starts from plain painting.
  static void resetTool() {
    PLR_SetAlphaLocked(0);
    PLR_SetColorLocked(0);
    PLR_SetBlobLocked(0);
    PLR_SetAlphaLevel(0);
    PLR_SetImageBrushMode(0);
    PLR_SetSolidBrushMode(0);
    PLR_SetRotateBrushMode(0, 0);
    PLR_SetPixColorVary(0);
    PLR_SetPixLumVary(0);
    PLR_SetBlendPrimaryColorStrength(0);
    // The grit threshold is the density less one. 256 gives 255, the highest pattern byte, so no
    // pixel is dropped.
    PLR_SetDensity(256);
    // The expected values in kMixCases were worked out with these four colours, so changing one
    // here invalidates rows of that table.
    PLR_SetColorBanks(200, 30, 40, 20, 180, 60, 50, 70, 220, 250, 250, 10);
    PLR_SetColor(0, 0, 0);
    PLR_SetColorVary(0);
    plr::ToolGroup& t = doc().tool;
    // A flag left set by an earlier test would change the next dab, whoever draws it, so the three
    // one-time flags are cleared directly.
    t.noBlendOnce = t.maskMakerOnce = t.eraseOnce = 0;
  }

  // A brush of one sample whose coverage is cov; it paints exactly the dab's centre.
  static void oneSampleBrush(uint16_t cov, int blend = 0, int remix = 0) {
    // The coverage goes into the shape after all the setters, so that none of them can replace it.
    // Mix kind 32 at amount 255 is only the starting point: a test that wants another mix, opacity
    // or lock must set it after this call.
    PLR_SetSize(1);
    PLR_SetTool(1.0f, 0, 0, 0, 0, 0, 0, blend, 0, remix, 0, 0, 0, "", "", 0);
    PLR_SetAlpha(100);
    PLR_SetMixMode(32, 255);
    doc().tool.dabShape[0] = cov;
  }
  // Every shape sample of a size x size brush at coverage cov.
  static void flatBrush(int size, uint16_t cov, int blend = 0) {
    PLR_SetSize(size);
    PLR_SetTool(1.0f, 0, 0, 0, 0, 0, 0, blend, 0, 0, 0, 0, 0, "", "", 0);
    PLR_SetAlpha(100);
    PLR_SetMixMode(32, 255);
    // Shape rows are maxBrush entries apart whatever the brush size, so a stride of size would put
    // the samples in the wrong rows.
    const int mb = doc().maxBrush;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) doc().tool.dabShape[y * mb + x] = cov;
  }
  // The pick-up buffer has the same row stride as the shape, maxBrush samples, with four channels
  // to a sample.
  static uint16_t* buf(int sx, int sy) { return doc().pickup.pixels + (size_t(sy) * doc().maxBrush + sx) * 4; }
  static void setBuf(int sx, int sy, Px p) { std::memcpy(buf(sx, sy), p.v, 8); }
  // Buffer colours that name their sample point, so a painted pixel shows which it read.
  static Px sampleColour(int sx, int sy) { return {{uint16_t(sx + 1), uint16_t(sy + 1), 0x1234, 0xFFFF}}; }
  // The colours count from 1, so sample 0, 0 still differs from the zeros of a cleared canvas.
  static void fillSampleColours(int size) {
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) setBuf(x, y, sampleColour(x, y));
  }
  static Px at(int slot, int x, int y) {
    Px p;
    std::memcpy(p.v, px(slot, x, y), 8);
    return p;
  }
  // Uses the layer's own width and height, so it also fits documents of another size.
  static void clearLayer(int slot, Px p) {
    const plr::LayerRecord& r = doc().slots[slot];
    for (int y = 0; y < r.height; ++y)
      for (int x = 0; x < r.width; ++x) std::memcpy(px(slot, x, y), p.v, 8);
  }

  // With pick-up at full strength, full coverage and a transparent canvas, each painted
  // pixel is a copy of the buffer sample it read.
  static void expectSampleMapping(int x, int y, int n) {
    // The canvas must be fully transparent beforehand, because alpha 0 is taken as proof that a
    // pixel was not painted. A failed ASSERT leaves this helper only; the calling test continues.
    const int w = doc().width, h = doc().height;
    for (int cy = 0; cy < h; ++cy)
      for (int cx = 0; cx < w; ++cx) {
        // The window starts at x - n / 2, with the division rounding down. A dab of 6 at x = 10
        // covers canvas columns 7 to 12 and reads samples 0 to 5; one of 5 at x = 0 starts at -2,
        // so canvas column 0 reads sample 2.
        const int sx = cx - (x - n / 2), sy = cy - (y - n / 2);
        const Px got = at(1, cx, cy);
        if (sx >= 0 && sx < n && sy >= 0 && sy < n) {
          ASSERT_EQ(got.v[0], sx + 1) << "at " << cx << "," << cy;
          ASSERT_EQ(got.v[1], sy + 1) << "at " << cx << "," << cy;
          ASSERT_EQ(got.v[3], 0xFFFF) << "at " << cx << "," << cy;
        } else {
          ASSERT_EQ(got.v[3], 0) << "painted outside the window at " << cx << "," << cy;
        }
      }
  }

  bool savedFast_ = true;
};

// The pixel expression is evaluated once, before the four comparisons. As a macro it reports
// failures at the line that uses it, and the loop wrapper makes it a single statement.
#define EXPECT_PX(actual, r, g, b, a)                                              \
  do {                                                                             \
    const Px got_ = (actual);                                                      \
    EXPECT_EQ(got_.v[0], r) << "red";                                              \
    EXPECT_EQ(got_.v[1], g) << "green";                                            \
    EXPECT_EQ(got_.v[2], b) << "blue";                                             \
    EXPECT_EQ(got_.v[3], a) << "alpha";                                            \
  } while (0)

// ---- mix kinds: every kind at four colours, amounts, coverages and destinations ----------

struct MixCase {
  // Both values go to PLR_SetMixMode. Each kind has four rows with amounts 255, 100, 200 and 135,
  // and the row with 135 starts from a fully transparent destination.
  int kind, amount;
  // An 8-bit value c enters the pixel algebra as c << 8, so 30 becomes 0x1E00 and 255 becomes
  // 0xFF00, not 0xFFFF.
  int colour[3];  // 8-bit paint colour
  uint16_t dst[4];
  uint16_t cov;
  // Over an opaque pixel at partial coverage the kind 32 values agree with (s x cov >> 16) + (d x
  // (0x10000 - cov) >> 16) + 1. For s = 0x8000, d = 0x1000 and cov = 0x9000 that is 0x4800 +
  // 0x0700 + 1 = 0x4F01. Full coverage gives the source exactly, without the added 1.
  uint16_t want[4];
};

// Worked out from the mix formulas with banks (200,30,40) (20,180,60) (50,70,220) (250,250,10).
const MixCase kMixCases[] = {
    {32, 255, {30, 60, 90}, {0xC000, 0x2000, 0x8000, 0xFFFF}, 0xFFFF, {0x1E00, 0x3C00, 0x5A00, 0xFFFF}},
    {32, 100, {128, 128, 128}, {0x1000, 0xF000, 0x7FFF, 0xFFFF}, 0x9000, {0x4F01, 0xB101, 0x8000, 0xFFFF}},
    {32, 200, {240, 220, 200}, {0x9000, 0x4000, 0xE000, 0x6000}, 0xC000, {0xF000, 0xDC00, 0xC800, 0xD7FF}},
    {32, 135, {10, 5, 0}, {0x5000, 0x6000, 0x7000, 0x0000}, 0x4000, {0x0A01, 0x0501, 0x0001, 0x3FFF}},
    {33, 255, {30, 60, 90}, {0xC000, 0x2000, 0x8000, 0xFFFF}, 0xFFFF, {0x1669, 0x0778, 0x2CD3, 0xFFFF}},
    {33, 100, {128, 128, 128}, {0x1000, 0xF000, 0x7FFF, 0xFFFF}, 0x9000, {0x345B, 0xAEF7, 0x71A8, 0xFFFF}},
    {33, 200, {240, 220, 200}, {0x9000, 0x4000, 0xE000, 0x6000}, 0xC000, {0xE682, 0xC93A, 0xADC7, 0xD7FF}},
    {33, 135, {10, 5, 0}, {0x5000, 0x6000, 0x7000, 0x0000}, 0x4000, {0x08BA, 0x045A, 0x0001, 0x3FFF}},
    {34, 255, {30, 60, 90}, {0xC000, 0x2000, 0x8000, 0xFFFF}, 0xFFFF, {0xC6B9, 0x542C, 0xAC53, 0xFFFF}},
    {34, 100, {128, 128, 128}, {0x1000, 0xF000, 0x7FFF, 0xFFFF}, 0x9000, {0x507B, 0xCB17, 0x8DC8, 0xFFFF}},
    {34, 200, {240, 220, 200}, {0x9000, 0x4000, 0xE000, 0x6000}, 0xC000, {0xF816, 0xED7C, 0xE10D, 0xD7FF}},
    {34, 135, {10, 5, 0}, {0x5000, 0x6000, 0x7000, 0x0000}, 0x4000, {0x0B42, 0x05A5, 0x0001, 0x3FFF}},
    {35, 255, {30, 60, 90}, {0xC000, 0x2000, 0x8000, 0xFFFF}, 0xFFFF, {0x1DE2, 0x1FE0, 0x59A6, 0xFFFF}},
    {35, 100, {128, 128, 128}, {0x1000, 0xF000, 0x7FFF, 0xFFFF}, 0x9000, {0x361D, 0xB0B9, 0x7FB8, 0xFFFF}},
    {35, 200, {240, 220, 200}, {0x9000, 0x4000, 0xE000, 0x6000}, 0xC000, {0xEF4C, 0xDB5B, 0xC76A, 0xD7FF}},
    {35, 135, {10, 5, 0}, {0x5000, 0x6000, 0x7000, 0x0000}, 0x4000, {0x09FE, 0x04FF, 0x0001, 0x3FFF}},
    {36, 255, {30, 60, 90}, {0xC000, 0x2000, 0x8000, 0xFFFF}, 0xFFFF, {0xBF40, 0x3BC4, 0x7F80, 0xFFFF}},
    {36, 100, {128, 128, 128}, {0x1000, 0xF000, 0x7FFF, 0xFFFF}, 0x9000, {0x4EB9, 0xC955, 0x7FB8, 0xFFFF}},
    {36, 200, {240, 220, 200}, {0x9000, 0x4000, 0xE000, 0x6000}, 0xC000, {0xEF4C, 0xDB5B, 0xC76A, 0xD7FF}},
    {36, 135, {10, 5, 0}, {0x5000, 0x6000, 0x7000, 0x0000}, 0x4000, {0x09FE, 0x04FF, 0x0001, 0x3FFF}},
    {37, 255, {30, 60, 90}, {0xC000, 0x2000, 0x8000, 0xFFFF}, 0xFFFF, {0xA15E, 0x1BE4, 0x25DA, 0xFFFF}},
    {37, 100, {128, 128, 128}, {0x1000, 0xF000, 0x7FFF, 0xFFFF}, 0x9000, {0x4B35, 0xAD35, 0x6398, 0xFFFF}},
    {37, 200, {240, 220, 200}, {0x9000, 0x4000, 0xE000, 0x6000}, 0xC000, {0x62AC, 0x5A73, 0x523A, 0xD7FF}},
    {37, 135, {10, 5, 0}, {0x5000, 0x6000, 0x7000, 0x0000}, 0x4000, {0x08AD, 0x0457, 0x0001, 0x3FFF}},
    {38, 255, {30, 60, 90}, {0xC000, 0x2000, 0x8000, 0xFFFF}, 0xFFFF, {0xDD22, 0x5BA4, 0xD926, 0xFFFF}},
    {38, 100, {128, 128, 128}, {0x1000, 0xF000, 0x7FFF, 0xFFFF}, 0x9000, {0x523D, 0xB43C, 0x9BD8, 0xFFFF}},
    {38, 200, {240, 220, 200}, {0x9000, 0x4000, 0xE000, 0x6000}, 0xC000, {0x756C, 0x84A3, 0x93DA, 0xD7FF}},
    {38, 135, {10, 5, 0}, {0x5000, 0x6000, 0x7000, 0x0000}, 0x4000, {0x0B50, 0x05A8, 0x0001, 0x3FFF}},
    {39, 255, {30, 60, 90}, {0xC000, 0x2000, 0x8000, 0xFFFF}, 0xFFFF, {0xB04F, 0x4CB3, 0x7F80, 0xFFFF}},
    {39, 100, {128, 128, 128}, {0x1000, 0xF000, 0x7FFF, 0xFFFF}, 0x9000, {0x4EB9, 0xB0B9, 0x7FB8, 0xFFFF}},
    {39, 200, {240, 220, 200}, {0x9000, 0x4000, 0xE000, 0x6000}, 0xC000, {0x7440, 0x7EB5, 0x857F, 0xD7FF}},
    {39, 135, {10, 5, 0}, {0x5000, 0x6000, 0x7000, 0x0000}, 0x4000, {0x0B35, 0x05A1, 0x0001, 0x3FFF}},
    {40, 255, {30, 60, 90}, {0xC000, 0x2000, 0x8000, 0xFFFF}, 0xFFFF, {0x8E72, 0x0EF1, 0x59A7, 0xFFFF}},
    {40, 100, {128, 128, 128}, {0x1000, 0xF000, 0x7FFF, 0xFFFF}, 0x9000, {0x361D, 0xC955, 0x7FB8, 0xFFFF}},
    {40, 200, {240, 220, 200}, {0x9000, 0x4000, 0xE000, 0x6000}, 0xC000, {0xF780, 0xEA85, 0xD9DF, 0xD7FF}},
    {40, 135, {10, 5, 0}, {0x5000, 0x6000, 0x7000, 0x0000}, 0x4000, {0x08C7, 0x045D, 0x0001, 0x3FFF}},
    {41, 255, {30, 60, 90}, {0xC000, 0x2000, 0x8000, 0xFFFF}, 0xFFFF, {0x2CD3, 0x0EF1, 0x59A6, 0xFFFF}},
    {41, 100, {128, 128, 128}, {0x1000, 0xF000, 0x7FFF, 0xFFFF}, 0x9000, {0x361D, 0xC955, 0x7FB8, 0xFFFF}},
    {41, 200, {240, 220, 200}, {0x9000, 0x4000, 0xE000, 0x6000}, 0xC000, {0xF780, 0xEA85, 0xD9DF, 0xD7FF}},
    {41, 135, {10, 5, 0}, {0x5000, 0x6000, 0x7000, 0x0000}, 0x4000, {0x08C7, 0x045D, 0x0001, 0x3FFF}},
    {42, 255, {30, 60, 90}, {0xC000, 0x2000, 0x8000, 0xFFFF}, 0xFFFF, {0x843B, 0x0996, 0x3FC0, 0xFFFF}},
    {42, 100, {128, 128, 128}, {0x1000, 0xF000, 0x7FFF, 0xFFFF}, 0x9000, {0x345B, 0xAEF7, 0x71A8, 0xFFFF}},
    {42, 200, {240, 220, 200}, {0x9000, 0x4000, 0xE000, 0x6000}, 0xC000, {0x7327, 0x799C, 0x7A48, 0xD7FF}},
    {42, 135, {10, 5, 0}, {0x5000, 0x6000, 0x7000, 0x0000}, 0x4000, {0x08C6, 0x045D, 0x0001, 0x3FFF}},
    {43, 255, {30, 60, 90}, {0xC000, 0x2000, 0x8000, 0xFFFF}, 0xFFFF, {0xD8A3, 0x29A1, 0xC4A0, 0xFFFF}},
    {43, 100, {128, 128, 128}, {0x1000, 0xF000, 0x7FFF, 0xFFFF}, 0x9000, {0x39A1, 0xCCD8, 0x9BD8, 0xFFFF}},
    {43, 200, {240, 220, 200}, {0x9000, 0x4000, 0xE000, 0x6000}, 0xC000, {0xF8AC, 0xF073, 0xE83A, 0xD7FF}},
    {43, 135, {10, 5, 0}, {0x5000, 0x6000, 0x7000, 0x0000}, 0x4000, {0x0A0C, 0x0503, 0x0001, 0x3FFF}},
    {44, 255, {30, 60, 90}, {0xC000, 0x2000, 0x8000, 0xFFFF}, 0xFFFF, {0x0000, 0x0000, 0x0000, 0xFFFF}},
    {44, 100, {128, 128, 128}, {0x1000, 0xF000, 0x7FFF, 0xFFFF}, 0x9000, {0x3299, 0xC5D1, 0x6398, 0xFFFF}},
    {44, 200, {240, 220, 200}, {0x9000, 0x4000, 0xE000, 0x6000}, 0xC000, {0xEEAB, 0xD7E7, 0xBE3A, 0xD7FF}},
    {44, 135, {10, 5, 0}, {0x5000, 0x6000, 0x7000, 0x0000}, 0x4000, {0x08AD, 0x0457, 0x0001, 0x3FFF}},
    {45, 255, {30, 60, 90}, {0xC000, 0x2000, 0x8000, 0xFFFF}, 0xFFFF, {0xA27A, 0x0533, 0x6250, 0xFFFF}},
    {45, 100, {128, 128, 128}, {0x1000, 0xF000, 0x7FFF, 0xFFFF}, 0x9000, {0x3309, 0xCCD8, 0x7FB8, 0xFFFF}},
    {45, 200, {240, 220, 200}, {0x9000, 0x4000, 0xE000, 0x6000}, 0xC000, {0xF8AC, 0xF073, 0xE83A, 0xD7FF}},
    {45, 135, {10, 5, 0}, {0x5000, 0x6000, 0x7000, 0x0000}, 0x4000, {0x08BA, 0x045A, 0x0001, 0x3FFF}},
    {46, 255, {30, 60, 90}, {0xC000, 0x2000, 0x8000, 0xFFFF}, 0xFFFF, {0x0E01, 0x1001, 0x3F08, 0xFFFF}},
    {46, 100, {128, 128, 128}, {0x1000, 0xF000, 0x7FFF, 0xFFFF}, 0x9000, {0x4198, 0xCCD8, 0x7FB8, 0xFFFF}},
    {46, 200, {240, 220, 200}, {0x9000, 0x4000, 0xE000, 0x6000}, 0xC000, {0xF8AC, 0xF073, 0xE83A, 0xD7FF}},
    {46, 135, {10, 5, 0}, {0x5000, 0x6000, 0x7000, 0x0000}, 0x4000, {0x08BA, 0x045A, 0x0001, 0x3FFF}},
    {47, 255, {30, 60, 90}, {0xC000, 0x2000, 0x8000, 0xFFFF}, 0xFFFF, {0xDD22, 0x5BA4, 0xD926, 0xFFFF}},
    {47, 100, {128, 128, 128}, {0x1000, 0xF000, 0x7FFF, 0xFFFF}, 0x9000, {0x523D, 0xCCD8, 0x9BD8, 0xFFFF}},
    {47, 200, {240, 220, 200}, {0x9000, 0x4000, 0xE000, 0x6000}, 0xC000, {0xF8AC, 0xF073, 0xE83A, 0xD7FF}},
    {47, 135, {10, 5, 0}, {0x5000, 0x6000, 0x7000, 0x0000}, 0x4000, {0x0B50, 0x05A8, 0x0001, 0x3FFF}},
    {48, 255, {30, 60, 90}, {0xC000, 0x2000, 0x8000, 0xFFFF}, 0xFFFF, {0x0000, 0x0000, 0x0000, 0xFFFF}},
    {48, 100, {128, 128, 128}, {0x1000, 0xF000, 0x7FFF, 0xFFFF}, 0x9000, {0x3299, 0xAD35, 0x6398, 0xFFFF}},
    {48, 200, {240, 220, 200}, {0x9000, 0x4000, 0xE000, 0x6000}, 0xC000, {0xE5EC, 0xC643, 0xA69A, 0xD7FF}},
    {48, 135, {10, 5, 0}, {0x5000, 0x6000, 0x7000, 0x0000}, 0x4000, {0x08AD, 0x0457, 0x0001, 0x3FFF}},
    {249, 255, {30, 60, 90}, {0xC000, 0x2000, 0x8000, 0xFFFF}, 0xFFFF, {0xC738, 0x1DE2, 0x27D8, 0xFFFF}},
    {249, 100, {128, 128, 128}, {0x1000, 0xF000, 0x7FFF, 0xFFFF}, 0x9000, {0x36FE, 0xBC26, 0x70C7, 0xFFFF}},
    {249, 200, {240, 220, 200}, {0x9000, 0x4000, 0xE000, 0x6000}, 0xC000, {0x6E64, 0xC3EB, 0x7562, 0xD7FF}},
    {249, 135, {10, 5, 0}, {0x5000, 0x6000, 0x7000, 0x0000}, 0x4000, {0x230B, 0x084B, 0x0547, 0x3FFF}},
    {250, 255, {30, 60, 90}, {0xC000, 0x2000, 0x8000, 0xFFFF}, 0xFFFF, {0xC738, 0x1DE2, 0x27D8, 0xFFFF}},
    {250, 100, {128, 128, 128}, {0x1000, 0xF000, 0x7FFF, 0xFFFF}, 0x9000, {0x36FE, 0xBC26, 0x70C7, 0xFFFF}},
    {250, 200, {240, 220, 200}, {0x9000, 0x4000, 0xE000, 0x6000}, 0xC000, {0x7FF8, 0x8377, 0xD322, 0xD7FF}},
    {250, 135, {10, 5, 0}, {0x5000, 0x6000, 0x7000, 0x0000}, 0x4000, {0x230B, 0x084B, 0x0547, 0x3FFF}},
    {251, 255, {30, 60, 90}, {0xC000, 0x2000, 0x8000, 0xFFFF}, 0xFFFF, {0xC738, 0x1DE2, 0x27D8, 0xFFFF}},
    {251, 100, {128, 128, 128}, {0x1000, 0xF000, 0x7FFF, 0xFFFF}, 0x9000, {0x3D95, 0xA3FA, 0x93EF, 0xFFFF}},
    {251, 200, {240, 220, 200}, {0x9000, 0x4000, 0xE000, 0x6000}, 0xC000, {0xF528, 0xECEF, 0x5816, 0xD7FF}},
    {251, 135, {10, 5, 0}, {0x5000, 0x6000, 0x7000, 0x0000}, 0x4000, {0x230B, 0x084B, 0x0547, 0x3FFF}},
    {252, 255, {30, 60, 90}, {0xC000, 0x2000, 0x8000, 0xFFFF}, 0xFFFF, {0x732C, 0x63EB, 0x312E, 0xFFFF}},
    {252, 100, {128, 128, 128}, {0x1000, 0xF000, 0x7FFF, 0xFFFF}, 0x9000, {0x36FE, 0xBC26, 0x70C7, 0xFFFF}},
    {252, 200, {240, 220, 200}, {0x9000, 0x4000, 0xE000, 0x6000}, 0xC000, {0x7B06, 0x9598, 0xB8C4, 0xD7FF}},
    {252, 135, {10, 5, 0}, {0x5000, 0x6000, 0x7000, 0x0000}, 0x4000, {0x221D, 0x0911, 0x0561, 0x3FFF}},
    {253, 255, {30, 60, 90}, {0xC000, 0x2000, 0x8000, 0xFFFF}, 0xFFFF, {0xC738, 0x1DE2, 0x27D8, 0xFFFF}},
    {253, 100, {128, 128, 128}, {0x1000, 0xF000, 0x7FFF, 0xFFFF}, 0x9000, {0x361D, 0xC955, 0x7FB8, 0xFFFF}},
    {253, 200, {240, 220, 200}, {0x9000, 0x4000, 0xE000, 0x6000}, 0xC000, {0xEF4C, 0xDB5B, 0xC76A, 0xD7FF}},
    {253, 135, {10, 5, 0}, {0x5000, 0x6000, 0x7000, 0x0000}, 0x4000, {0x230B, 0x084B, 0x0547, 0x3FFF}},
    {254, 255, {30, 60, 90}, {0xC000, 0x2000, 0x8000, 0xFFFF}, 0xFFFF, {0xBF40, 0x1FE0, 0x7F80, 0xFFFF}},
    {254, 100, {128, 128, 128}, {0x1000, 0xF000, 0x7FFF, 0xFFFF}, 0x9000, {0x5E8B, 0x9B30, 0x6C62, 0xFFFF}},
    {254, 200, {240, 220, 200}, {0x9000, 0x4000, 0xE000, 0x6000}, 0xC000, {0xD7DC, 0x6C07, 0x69AA, 0xD7FF}},
    {254, 135, {10, 5, 0}, {0x5000, 0x6000, 0x7000, 0x0000}, 0x4000, {0x09FE, 0x04FF, 0x0001, 0x3FFF}},
    {255, 255, {30, 60, 90}, {0xC000, 0x2000, 0x8000, 0xFFFF}, 0xFFFF, {0xC738, 0x1DE2, 0x27D8, 0xFFFF}},
    {255, 100, {128, 128, 128}, {0x1000, 0xF000, 0x7FFF, 0xFFFF}, 0x9000, {0x4EB9, 0xB0B9, 0x7FB8, 0xFFFF}},
    {255, 200, {240, 220, 200}, {0x9000, 0x4000, 0xE000, 0x6000}, 0xC000, {0x6E64, 0xC3EB, 0x7562, 0xD7FF}},
    {255, 135, {10, 5, 0}, {0x5000, 0x6000, 0x7000, 0x0000}, 0x4000, {0x230B, 0x084B, 0x0547, 0x3FFF}},
    {256, 255, {30, 60, 90}, {0xC000, 0x2000, 0x8000, 0xFFFF}, 0xFFFF, {0xC000, 0x2000, 0x8000, 0xFFFF}},
    {256, 100, {128, 128, 128}, {0x1000, 0xF000, 0x7FFF, 0xFFFF}, 0x9000, {0x4EB9, 0xB0B9, 0x7FB8, 0xFFFF}},
    {256, 200, {240, 220, 200}, {0x9000, 0x4000, 0xE000, 0x6000}, 0xC000, {0xEF4C, 0xDB5B, 0xC76A, 0xD7FF}},
    {256, 135, {10, 5, 0}, {0x5000, 0x6000, 0x7000, 0x0000}, 0x4000, {0x0A01, 0x0501, 0x0001, 0x0000}},
    {257, 255, {30, 60, 90}, {0xC000, 0x2000, 0x8000, 0xFFFF}, 0xFFFF, {0x1DE2, 0x3BC4, 0x59A6, 0xFFFF}},
    {257, 100, {128, 128, 128}, {0x1000, 0xF000, 0x7FFF, 0xFFFF}, 0x9000, {0x4EB9, 0xB0B9, 0x7FB8, 0xFFFF}},
    {257, 200, {240, 220, 200}, {0x9000, 0x4000, 0xE000, 0x6000}, 0xC000, {0xF000, 0xDC00, 0xC800, 0x6000}},
    {257, 135, {10, 5, 0}, {0x5000, 0x6000, 0x7000, 0x0000}, 0x4000, {0x09FE, 0x04FF, 0x0001, 0x3FFF}},
    {258, 255, {30, 60, 90}, {0xC000, 0x2000, 0x8000, 0xFFFF}, 0xFFFF, {0xC000, 0x2000, 0x8000, 0xFFFF}},
    {258, 100, {128, 128, 128}, {0x1000, 0xF000, 0x7FFF, 0xFFFF}, 0x9000, {0x4EB9, 0xB0B9, 0x7FB8, 0xFFFF}},
    {258, 200, {240, 220, 200}, {0x9000, 0x4000, 0xE000, 0x6000}, 0xC000, {0xF000, 0xDC00, 0xC800, 0x6000}},
    {258, 135, {10, 5, 0}, {0x5000, 0x6000, 0x7000, 0x0000}, 0x4000, {0x0A01, 0x0501, 0x0001, 0x0000}},
    {259, 255, {30, 60, 90}, {0xC000, 0x2000, 0x8000, 0xFFFF}, 0xFFFF, {0xC000, 0x2000, 0x8000, 0xFFFF}},
    {259, 100, {128, 128, 128}, {0x1000, 0xF000, 0x7FFF, 0xFFFF}, 0x9000, {0x1001, 0xF001, 0x8000, 0xFFFF}},
    {259, 200, {240, 220, 200}, {0x9000, 0x4000, 0xE000, 0x6000}, 0xC000, {0xF000, 0xDC00, 0xC800, 0x6000}},
    {259, 135, {10, 5, 0}, {0x5000, 0x6000, 0x7000, 0x0000}, 0x4000, {0x230B, 0x084B, 0x0547, 0x3FFF}},
    {260, 255, {30, 60, 90}, {0xC000, 0x2000, 0x8000, 0xFFFF}, 0xFFFF, {0xC000, 0x2000, 0x8000, 0xFFFF}},
    {260, 100, {128, 128, 128}, {0x1000, 0xF000, 0x7FFF, 0xFFFF}, 0x9000, {0x1001, 0xF001, 0x8000, 0xFFFF}},
    {260, 200, {240, 220, 200}, {0x9000, 0x4000, 0xE000, 0x6000}, 0xC000, {0xF000, 0xDC00, 0xC800, 0x6000}},
    {260, 135, {10, 5, 0}, {0x5000, 0x6000, 0x7000, 0x0000}, 0x4000, {0x0A01, 0x0501, 0x0001, 0x0000}},
    {261, 255, {30, 60, 90}, {0xC000, 0x2000, 0x8000, 0xFFFF}, 0xFFFF, {0x0000, 0x54FF, 0x54FF, 0xFFFF}},
    {261, 100, {128, 128, 128}, {0x1000, 0xF000, 0x7FFF, 0xFFFF}, 0x9000, {0x5818, 0xBA18, 0x8918, 0xFFFF}},
    {261, 200, {240, 220, 200}, {0x9000, 0x4000, 0xE000, 0x6000}, 0xC000, {0xF8AC, 0xF073, 0xB639, 0xD7FF}},
    {261, 135, {10, 5, 0}, {0x5000, 0x6000, 0x7000, 0x0000}, 0x4000, {0x08AD, 0x0457, 0x0001, 0x3FFF}},
    {262, 255, {30, 60, 90}, {0xC000, 0x2000, 0x8000, 0xFFFF}, 0xFFFF, {0x0000, 0x0000, 0x7F7F, 0xFFFF}},
    {262, 100, {128, 128, 128}, {0x1000, 0xF000, 0x7FFF, 0xFFFF}, 0x9000, {0x4EB8, 0xB0B8, 0x7FB8, 0xFFFF}},
    {262, 200, {240, 220, 200}, {0x9000, 0x4000, 0xE000, 0x6000}, 0xC000, {0xF8AC, 0xF073, 0xE83A, 0xD7FF}},
    {262, 135, {10, 5, 0}, {0x5000, 0x6000, 0x7000, 0x0000}, 0x4000, {0x08AD, 0x0457, 0x0001, 0x3FFF}},
    {295, 255, {30, 60, 90}, {0xC000, 0x2000, 0x8000, 0xFFFF}, 0xFFFF, {0x0000, 0x0000, 0x0000, 0xFFFF}},
    {295, 100, {128, 128, 128}, {0x1000, 0xF000, 0x7FFF, 0xFFFF}, 0x9000, {0x0701, 0x6901, 0x3800, 0xFFFF}},
    {295, 200, {240, 220, 200}, {0x9000, 0x4000, 0xE000, 0x6000}, 0xC000, {0xF000, 0xDC00, 0xC800, 0xD7FF}},
    {295, 135, {10, 5, 0}, {0x5000, 0x6000, 0x7000, 0x0000}, 0x4000, {0x0A01, 0x0501, 0x0001, 0x3FFF}},
    {340, 255, {30, 60, 90}, {0xC000, 0x2000, 0x8000, 0xFFFF}, 0xFFFF, {0x7FFF, 0x7FFF, 0x7FFF, 0x3C00}},
    {340, 100, {128, 128, 128}, {0x1000, 0xF000, 0x7FFF, 0xFFFF}, 0x9000, {0x8000, 0x8000, 0x8000, 0xB7FF}},
    {340, 200, {240, 220, 200}, {0x9000, 0x4000, 0xE000, 0x6000}, 0xC000, {0x8000, 0x8000, 0x8000, 0xBD00}},
    {340, 135, {10, 5, 0}, {0x5000, 0x6000, 0x7000, 0x0000}, 0x4000, {0x8000, 0x8000, 0x8000, 0x0140}},
};

TEST_F(DabTest, EveryMixKindByHand) {
  std::set<int> kindsSeen;
  for (bool fast : {false, true}) {
    plr::setFastPathsEnabled(fast);
    for (const MixCase& c : kMixCases) {
      SCOPED_TRACE(testing::Message() << "kind " << c.kind << " amount " << c.amount << " fast " << fast);
      // This call puts the mix back to kind 32, so the kind of the case has to be set after it.
      oneSampleBrush(c.cov);
      PLR_SetMixMode(c.kind, c.amount);
      PLR_SetColor(c.colour[0], c.colour[1], c.colour[2]);
      // The destination is written anew for each case, since the dab before it changed this pixel.
      setPx(1, 50, 50, c.dst[0], c.dst[1], c.dst[2], c.dst[3]);
      PLR_DrawDabGrit(50, 50);
      EXPECT_PX(at(1, 50, 50), c.want[0], c.want[1], c.want[2], c.want[3]);
      kindsSeen.insert(c.kind);
    }
  }
  // The cases cover the whole kind table, and the table has one row per kind.
  std::set<int> ids;
  // Three checks work together: each kind in the table must have been painted above, no id may
  // occur twice, and the count is fixed. A new kind therefore needs rows in kMixCases and a new
  // count here.
  for (int i = 0; i < plr::kDabMixKindCount; ++i) {
    ids.insert(plr::kDabMixKinds[i].id);
    EXPECT_TRUE(kindsSeen.count(plr::kDabMixKinds[i].id)) << plr::kDabMixKinds[i].name;
  }
  EXPECT_EQ(ids.size(), size_t(plr::kDabMixKindCount));
  EXPECT_EQ(plr::kDabMixKindCount, 33);
  EXPECT_EQ(plr::dabMixKind(999).id, 32);  // unknown kinds paint as normal
}

// ---- the options of the pixel loop, one sample at a time -------------------------------

struct OptionCase {
  // One dab of a single sample. OptionsByHand resets the tool, makes the brush from cov, blend and
  // remix, stores buffer, runs setup, writes dst and then paints once at the canvas pixel 50, 50.
  const char* name;
  std::function<void()> setup;  // after oneSampleBrush(cov, blend, remix)
  uint16_t cov;
  int blend, remix;
  Px buffer;  // the sample's pick-up pixel before the dab
  Px dst;
  Px want;
  // The pick-up pixel expected after the dab. It differs from buffer only in the case with remix
  // over black, where blend 128 takes 0x8000 about halfway to the canvas's 0 and leaves 0x4001.
  Px wantBuffer;
};

// Stands in the buffer for cases with blend 0, which must neither read nor change it. Its four
// channels differ, so a leak into the painted pixel would be seen.
const Px kAny = {{0x1111, 0x2222, 0x3333, 0x4444}};

const OptionCase kOptionCases[] = {
    {"plain red at half cover", [] { PLR_SetColor(255, 0, 0); }, 0x8000, 0, 0, kAny,
     {{0, 0, 0xFF00, 0xFFFF}}, {{0x7F81, 0x0001, 0x7F81, 0xFFFF}}, kAny},
    {"a mix result 0xFFFF over 0xFFFF stays 0xFFFF", [] {}, 0x8000, 256, 0,
     {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}}, {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
     {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}}, {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}}},
    {"pick-up with remix over black", [] {}, 0xFFFF, 128, 1, {{0x8000, 0x8000, 0x8000, 0xFFFF}},
     {{0, 0, 0, 0xFFFF}}, {{0x8000, 0x8000, 0x8000, 0xFFFF}}, {{0x4001, 0x4001, 0x4001, 0xFFFF}}},
    {"pick-up without remix keeps the buffer", [] {}, 0xFFFF, 128, 0,
     {{0x8000, 0x8000, 0x8000, 0xFFFF}}, {{0, 0, 0, 0xFFFF}}, {{0x8000, 0x8000, 0x8000, 0xFFFF}},
     {{0x8000, 0x8000, 0x8000, 0xFFFF}}},
    {"no-blend-once paints the colour and leaves the buffer",
     [] {
       // With blend 128 the dab would otherwise paint the picked-up 0x8000, as the two cases
       // before show. Switched off for one dab, it paints the blue as 0xFF00, and the remix into
       // the buffer is skipped as well.
       PLR_SetColor(0, 0, 255);
       PLR_TempDisableBlend();
     },
     0xFFFF, 128, 1, {{0x8000, 0x8000, 0x8000, 0xFFFF}}, {{0, 0, 0, 0xFFFF}},
     {{0, 0, 0xFF00, 0xFFFF}}, {{0x8000, 0x8000, 0x8000, 0xFFFF}}},
    {"dodge of 0xFFFE over 0x8000 saturates", [] { PLR_SetMixMode(43, 255); }, 0xFFFF, 256, 0,
     {{0xFFFE, 0xFFFE, 0xFFFE, 0xFFFF}}, {{0x8000, 0x8000, 0x8000, 0xFFFF}},
     {{0xFEFF, 0xFEFF, 0xFEFF, 0xFFFF}}, {{0xFFFE, 0xFFFE, 0xFFFE, 0xFFFF}}},
    {"dodge at amount 128", [] { PLR_SetMixMode(43, 128); }, 0xFFFF, 256, 0,
     {{0xFFFE, 0xFFFE, 0xFFFE, 0xFFFF}}, {{0x8000, 0x8000, 0x8000, 0xFFFF}},
     {{0xFEFE, 0xFEFE, 0xFEFE, 0xFFFF}}, {{0xFFFE, 0xFFFE, 0xFFFE, 0xFFFF}}},
    {"coverage 1 over opaque grey", [] { PLR_SetColor(0, 0, 0); }, 1, 0, 0, kAny,
     {{0x8000, 0x8000, 0x8000, 0xFFFF}}, {{0x8000, 0x8000, 0x8000, 0xFFFE}}, kAny},
    {"multiply onto a transparent pixel mixes the source with itself",
     [] {
       // The colour 1, 2, 3 under zero alpha must not enter the product. For red, 0x8000 x 0x8000
       // >> 16 = 0x4000, and the amount gives 0x4000 x 255 >> 8 = 0x3FC0.
       PLR_SetColor(128, 64, 255);
       PLR_SetMixMode(33, 255);
     },
     0xFFFF, 0, 0, kAny, {{1, 2, 3, 0}}, {{0x3FC0, 0x0FF0, 0xFD02, 0xFFFF}}, kAny},
    {"partly transparent destination is tinted toward the source",
     [] { PLR_SetColor(255, 0, 0); }, 0x8000, 0, 0, kAny, {{0, 0, 0xFF00, 0x8000}},
     {{0xDF1F, 0x0001, 0x1FE1, 0xBFFF}}, kAny},
    {"erase at full cover clears alpha only", [] { PLR_SetEraseModeOn(); }, 0xFFFF, 0, 0, kAny,
     {{0x1234, 0x5678, 0x9ABC, 0xFFFF}}, {{0x1234, 0x5678, 0x9ABC, 0}}, kAny},
    {"erase ignores alpha level and alpha lock",
     [] {
       // Either setting on its own would hold the alpha at a nonzero value. Erasing comes first,
       // so the result is 0 and the colour stays.
       PLR_SetAlphaLevel(0x8000);
       PLR_SetAlphaLocked(1);
       PLR_SetEraseModeOn();
     },
     0xFFFF, 0, 0, kAny, {{0x1234, 0x5678, 0x9ABC, 0xFFFF}}, {{0x1234, 0x5678, 0x9ABC, 0}}, kAny},
    {"erase with blob lock stops at 0x23FF",
     [] {
       // With the blob locked, a full erase does not go to 0 but ends at the floor 0x23FF.
       PLR_SetBlobLocked(1);
       PLR_SetEraseModeOn();
     },
     0xFFFF, 0, 0, kAny, {{0x1234, 0x5678, 0x9ABC, 0xFFFF}}, {{0x1234, 0x5678, 0x9ABC, 0x23FF}}, kAny},
    {"erase with blob lock leaves thin pixels",
     [] {
       // 0x1FFF already lies below that floor. Simply taking the larger of the two would raise it
       // to 0x23FF; a thin pixel is left as it was instead.
       PLR_SetBlobLocked(1);
       PLR_SetEraseModeOn();
     },
     0xFFFF, 0, 0, kAny, {{0x1234, 0x5678, 0x9ABC, 0x1FFF}}, {{0x1234, 0x5678, 0x9ABC, 0x1FFF}}, kAny},
    {"alpha level fixes the alpha", [] {
       // The alpha becomes the level itself, not a mix with the old 0xFFFF. The colour still mixes
       // by coverage: black at 0x4000 over white leaves 0xBFFF + 1 = 0xC000.
       PLR_SetColor(0, 0, 0);
       PLR_SetAlphaLevel(0x8000);
     },
     0x4000, 0, 0, kAny, {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}}, {{0xC000, 0xC000, 0xC000, 0x8000}}, kAny},
    {"alpha level keeps its low 16 bits", [] { PLR_SetAlphaLevel(0x18000); }, 0xFFFF, 0, 0, kAny,
     {{0, 0, 0, 0x1000}}, {{0, 0, 0, 0x8000}}, kAny},
    {"alpha lock writes colour only", [] {
       // The alpha stays 0x4000. The colour lock case below uses the same destination and coverage
       // and shows the alpha this dab would otherwise give.
       PLR_SetColor(255, 0, 0);
       PLR_SetAlphaLocked(1);
     },
     0x8000, 0, 0, kAny, {{0, 0, 0xFF00, 0x4000}}, {{0xFF00, 0x0001, 0x0001, 0x4000}}, kAny},
    {"layer lock writes colour only", [] {
       // The expected pixel is the same as for the tool's alpha lock. This lock belongs to the
       // layer, so resetTool does not clear it and the test loop has to.
       PLR_SetColor(255, 0, 0);
       PLR_SetLayerOptions(1, 1, 1, 100, "Normal");
     },
     0x8000, 0, 0, kAny, {{0, 0, 0xFF00, 0x4000}}, {{0xFF00, 0x0001, 0x0001, 0x4000}}, kAny},
    {"colour lock writes alpha only", [] {
       // The colour stays blue while the alpha grows as usual: 0x4000 + (0x8000 x 0xBFFF >> 16) =
       // 0x9FFF.
       PLR_SetColor(255, 0, 0);
       PLR_SetColorLocked(1);
     },
     0x8000, 0, 0, kAny, {{0, 0, 0xFF00, 0x4000}}, {{0, 0, 0xFF00, 0x9FFF}}, kAny},
    {"blob lock keeps the alpha of thin pixels", [] { PLR_SetBlobLocked(1); }, 0xFFFF, 0, 0, kAny,
     {{0, 0, 0, 0x1FFF}}, {{0, 0, 0, 0x1FFF}}, kAny},
    {"blob lock keeps the alpha when the new alpha is thin", [] { PLR_SetBlobLocked(1); }, 0x8000,
     256, 0, {{0, 0, 0, 0}}, {{0, 0, 0, 0x2000}}, {{0x0001, 0x0001, 0x0001, 0x2000}},
     {{0, 0, 0, 0}}},
    {"image brush mode turns picked-up alpha into coverage", [] { PLR_SetImageBrushMode(1); },
     0xFFFF, 256, 0, {{0xFF00, 0, 0, 0x8000}}, {{0, 0, 0, 0xFFFF}}, {{0x7F80, 0x0001, 0x0001, 0xFFFE}},
     {{0xFF00, 0, 0, 0x8000}}},
    {"solid mode gives full coverage", [] {
       // The shape holds only 0x0010, yet the pixel becomes the pure colour. Red and blue are
       // exactly 0 and not 1, which shows that the dab was treated as fully covering.
       PLR_SetColor(0, 255, 0);
       PLR_SetSolidBrushMode(1);
     },
     0x0010, 0, 0, kAny, {{0x1000, 0x1000, 0x1000, 0xFFFF}}, {{0, 0xFF00, 0, 0xFFFF}}, kAny},
    {"opacity 50 percent", [] {
       // Replaces the opacity 100 set by the brush helper. The coverage becomes 0x7FFF, so red is
       // (0xFF00 x 0x7FFF >> 16) + 1 = 0x7F80.
       PLR_SetColor(255, 0, 0);
       PLR_SetAlpha(50);
     },
     0xFFFF, 0, 0, kAny, {{0, 0, 0xFF00, 0xFFFF}}, {{0x7F80, 0x0001, 0x7F81, 0xFFFE}}, kAny},
    {"a negative opacity paints nothing", [] { PLR_SetAlpha(-20); }, 0xFFFF, 0, 0, kAny,
     {{1, 2, 3, 4}}, {{1, 2, 3, 4}}, kAny},
    {"primary strength mixes the colour into the pick-up", [] {
       // The strength counts in 256ths. At 64, red gets 0xFF00 x 64 >> 8 = 0x3FC0 and green keeps
       // 0x8000 x 192 >> 8 = 0x6000 of the pick-up.
       PLR_SetColor(255, 0, 0);
       PLR_SetBlendPrimaryColorStrength(64);
     },
     0xFFFF, 256, 0, {{0, 0x8000, 0, 0xFFFF}}, {{0, 0, 0, 0xFFFF}}, {{0x3FC0, 0x6000, 0, 0xFFFF}},
     {{0, 0x8000, 0, 0xFFFF}}},
    {"luminance vary brightens by |rem - h| / 128", [] {
       PLR_SetColor(128, 128, 128);
       // Brightening 0x8000 by 50 / 128 gives 32768 + 12800 = 45568, or 0xB200; the kernel's
       // rounding ends one lower, at 0xB1FF.
       PLR_SetPixLumVary(200);  // h = 100; byte 150: rem 150, g = 50 / 128
       // The whole array gets one value, so the result does not depend on the random position at
       // which a row starts reading. It is filled after the setter, which may make the array.
       std::memset(doc().tool.pixLumVaryArray.data, 150, size_t(doc().tool.pixLumVaryArray.length));
     },
     0xFFFF, 0, 0, kAny, {{0, 0, 0, 0xFFFF}}, {{0xB1FF, 0xB1FF, 0xB1FF, 0xFFFF}}, kAny},
    {"luminance vary above 256 darkens to 0, not below", [] {
       PLR_SetColor(128, 128, 128);
       // A factor of 1 - 290 / 128 is negative and would wrap in unsigned arithmetic, so the case
       // checks that the colour stops at 0.
       PLR_SetPixLumVary(600);  // h = 300; byte 10: g = 290 / 128 > 1
       std::memset(doc().tool.pixLumVaryArray.data, 10, size_t(doc().tool.pixLumVaryArray.length));
     },
     0xFFFF, 0, 0, kAny, {{0x1234, 0x1234, 0x1234, 0xFFFF}}, {{0, 0, 0, 0xFFFF}}, kAny},
    {"picked-up colour vary", [] {
       // The three channels test the shift and its lower limit: 0x8000 - 512 = 0x7E00, 0x0100 -
       // 512 stops at 0, and 0xFFFF - 512 = 0xFDFF. The buffer keeps the unshifted colour.
       PLR_SetPixColorVary(10);  // byte 7: delta ((10 & ~1) - 14) x 128 = -512
       std::memset(doc().tool.pixColorVaryArray.data, 7, size_t(doc().tool.pixColorVaryArray.length));
     },
     0xFFFF, 256, 0, {{0x8000, 0x0100, 0xFFFF, 0xFFFF}}, {{0, 0, 0, 0xFFFF}},
     {{0x7E00, 0, 0xFDFF, 0xFFFF}}, {{0x8000, 0x0100, 0xFFFF, 0xFFFF}}},
    {"lum alpha paints mid grey with the source grey as alpha", [] {
       PLR_SetColor(255, 0, 0);
       // The red goes into the alpha as its grey, (0xFF00 + 0 + 0) / 3 = 0x5500, and the painted
       // colour is the same mid grey in all channels.
       PLR_SetMixMode(340, 255);
     },
     0xFFFF, 0, 0, kAny, {{0, 0, 0, 0xFFFF}}, {{0x7FFF, 0x7FFF, 0x7FFF, 0x5500}}, kAny},
};

TEST_F(DabTest, OptionsByHand) {
  for (bool fast : {false, true}) {
    plr::setFastPathsEnabled(fast);
    for (const OptionCase& c : kOptionCases) {
      SCOPED_TRACE(testing::Message() << c.name << (fast ? " (fast)" : " (reference)"));
      // Locks, alpha level, density and the other settings made by one case would carry over into
      // the next, so the tool is reset each time.
      resetTool();
      // Clears the lock that the layer lock case leaves on slot 1, which resetTool does not touch.
      PLR_SetLayerOptions(1, 1, 0, 100, "Normal");
      oneSampleBrush(c.cov, c.blend, c.remix);
      setBuf(0, 0, c.buffer);
      // The setup runs after the brush helper because that helper sets opacity and mix mode and
      // would undo it.
      c.setup();
      setPx(1, 50, 50, c.dst.v[0], c.dst.v[1], c.dst.v[2], c.dst.v[3]);
      PLR_DrawDabGrit(50, 50);
      EXPECT_PX(at(1, 50, 50), c.want.v[0], c.want.v[1], c.want.v[2], c.want.v[3]);
      Px b;
      std::memcpy(b.v, buf(0, 0), 8);
      EXPECT_PX(b, c.wantBuffer.v[0], c.wantBuffer.v[1], c.wantBuffer.v[2], c.wantBuffer.v[3]);
      // The one-time flags must be gone after a single dab, in the cases that set one as well as
      // in the others.
      EXPECT_EQ(doc().tool.eraseOnce | doc().tool.noBlendOnce | doc().tool.maskMakerOnce, 0);
    }
  }
}

TEST_F(DabTest, TextureAndMaskScaleCoverage) {
  ASSERT_EQ(PLR_CreateLayer(2, 100, 100), 1);
  PLR_CreateTexture(2);
  ASSERT_NE(doc().texture, nullptr);
  for (bool fast : {false, true}) {
    plr::setFastPathsEnabled(fast);
    oneSampleBrush(0xFFFF);
    // The texture and mask bytes are written straight into their stores, one entry per canvas
    // pixel with rows 100 apart.
    PLR_SetColor(255, 0, 0);
    // Texture byte 128 halves the coverage: 0x7FFF.
    doc().texture[50 * 100 + 50] = 128;
    setPx(1, 50, 50, 0, 0, 0xFF00, 0xFFFF);
    PLR_DrawDabGrit(50, 50);
    // 0xFFFF x 128 >> 8 = 0x7FFF, the same coverage as opacity 50, so the expected pixel is the
    // same as well.
    EXPECT_PX(at(1, 50, 50), 0x7F80, 0x0001, 0x7F81, 0xFFFE);
    // 255 leaves it alone.
    doc().texture[50 * 100 + 50] = 255;
    setPx(1, 50, 50, 0, 0, 0xFF00, 0xFFFF);
    PLR_DrawDabGrit(50, 50);
    // Byte 255 has to count as full. Plain scaling, 0xFFFF x 255 >> 8, would give 0xFEFF, and red
    // would not come out as exactly 0xFF00.
    EXPECT_PX(at(1, 50, 50), 0xFF00, 0, 0, 0xFFFF);
    // Mask 0x8000 halves it (0x7FFF); a disabled mask does nothing.
    doc().mask.pixels[50 * 100 + 50] = 0x8000;
    setPx(1, 50, 50, 0, 0, 0xFF00, 0xFFFF);
    PLR_DrawDabGrit(50, 50);
    EXPECT_PX(at(1, 50, 50), 0x7F80, 0x0001, 0x7F81, 0xFFFE);
    doc().mask.enabled = 0;
    setPx(1, 50, 50, 0, 0, 0xFF00, 0xFFFF);
    PLR_DrawDabGrit(50, 50);
    EXPECT_PX(at(1, 50, 50), 0xFF00, 0, 0, 0xFFFF);
    doc().mask.enabled = 1;
    // Mask 0 protects the pixel.
    doc().mask.pixels[50 * 100 + 50] = 0;
    setPx(1, 50, 50, 1, 2, 3, 4);
    PLR_DrawDabGrit(50, 50);
    // Zero coverage must skip the pixel altogether, since mixing with it would still add 1 to the
    // colours.
    EXPECT_PX(at(1, 50, 50), 1, 2, 3, 4);
    // The mask is opened again for the second round, which would otherwise start with this pixel
    // protected.
    doc().mask.pixels[50 * 100 + 50] = 0xFFFF;
  }
}

TEST_F(DabTest, PaintsIntoThePaintLayerWithTheCurrentLayersLock) {
  PLR_CreatePaintLayer(100, "Normal");
  ASSERT_NE(plr::canvasPaintLayer(), nullptr);
  oneSampleBrush(0xFFFF);
  PLR_SetColor(0, 255, 0);
  // While a paint layer exists the dab goes there, so this marker in the current layer must come
  // through unchanged.
  setPx(1, 50, 50, 7, 7, 7, 7);
  PLR_DrawDabGrit(50, 50);
  EXPECT_PX(at(1, 50, 50), 7, 7, 7, 7);
  // The pointer is used again after PLR_ClearPaintLayer, so the test depends on the layer being
  // cleared in place.
  const uint16_t* p = doc().paintLayer.pixels + (50 * 100 + 50) * 4;
  EXPECT_EQ(p[1], 0xFF00);
  EXPECT_EQ(p[3], 0xFFFF);
  // The lock byte read is the current layer's.
  PLR_SetLayerOptions(1, 1, 1, 100, "Normal");
  PLR_ClearPaintLayer();
  // Read after the clear, so the next dab is held to the cleared alpha. The green of that dab must
  // still arrive, because the lock covers alpha only.
  const uint16_t before = p[3];
  PLR_DrawDabGrit(50, 50);
  EXPECT_EQ(p[3], before);
  EXPECT_EQ(p[1], 0xFF00);
}

// ---- window, clipping and the dirty rectangle -----------------------------------------

// ---- window, clipping and the dirty rectangle -----------------------------------------

TEST_F(DabTest, ClipsAtEveryCanvasEdge) {
  // The canvas is small and not square, and the largest brush equals its height. Swapped width and
  // height or a wrong stride would therefore move pixels.
  makeDocument(20, 16, 16);
  resetTool();
  // Several dabs touch the canvas by a single column or row: 5 at -2 covers -4 to 0, and 16 at 27
  // starts at 19, the last column. Others miss by one, such as 5 at -3, which ends at -1, and must
  // paint nothing.
  const struct {
    int x, y, n;
  } cases[] = {{0, 0, 5},   {19, 0, 5},  {0, 15, 5},  {19, 15, 5}, {-2, 8, 5},  {21, 8, 5},
               {10, -2, 5}, {10, 17, 5}, {-3, -3, 5}, {25, 25, 5}, {10, 8, 6},  {0, 0, 6},
               {19, 15, 6}, {8, 8, 16},  {-8, 7, 16}, {27, 7, 16}, {-7, 20, 16}, {5, 5, 1}};
  for (bool fast : {false, true}) {
    plr::setFastPathsEnabled(fast);
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "dab " << c.n << " at " << c.x << "," << c.y << (fast ? " fast" : ""));
      clearLayer(1, {{0, 0, 0, 0}});
      // Pick-up 256 makes each pixel a copy of its sample. The sample colours go in after the tool
      // is set.
      flatBrush(c.n, 0xFFFF, 256);
      fillSampleColours(c.n);
      PLR_DrawDabGrit(c.x, c.y);
      expectSampleMapping(c.x, c.y, c.n);
    }
  }
}

TEST_F(DabTest, CornerDabReadsTheInnerSamplesAndGrowsTheDirtyRectangle) {
  clearLayer(1, {{0, 0, 0, 0}});
  flatBrush(5, 0xFFFF, 256);
  fillSampleColours(5);
  // Reset after the setup, so the rectangle holds only what the dabs below add.
  plr::resetDirtyRect();
  PLR_DrawDabGrit(0, 0);
  // Canvas (0..2, 0..2) from samples (2..4, 2..4).
  EXPECT_EQ(at(1, 0, 0).v[0], 3);
  EXPECT_EQ(at(1, 0, 0).v[1], 3);
  EXPECT_EQ(at(1, 2, 2).v[0], 5);
  EXPECT_EQ(at(1, 3, 0).v[3], 0);
  // This is a reference, so the checks after the later dabs read the grown rectangle without
  // fetching it again.
  const plr::DirtyRect& r = doc().undo.dirty;
  EXPECT_EQ(r.x0, 0);
  EXPECT_EQ(r.y0, 0);
  EXPECT_EQ(r.x1, 3);
  EXPECT_EQ(r.y1, 3);
  // Inside the canvas the rectangle also takes the column and row after the window.
  PLR_DrawDabGrit(50, 60);
  // The window starts at 50 - 5 / 2 = 48, and 48 + 5 = 53. The rectangle only grows, so its upper
  // left corner stays at 0, 0.
  EXPECT_EQ(r.x1, 53);
  EXPECT_EQ(r.y1, 63);
  PLR_DrawDabGrit(99, 99);
  // Here the window would end at 97 + 5 = 102. The value is held at 99, the last column of the
  // canvas.
  EXPECT_EQ(r.x1, 99);
  EXPECT_EQ(r.y1, 99);
}

// A spread size table with a left clip points one past the shape square (here 64 + 0 at
// the rows' end, and past the last row's end into nothing): such samples cover nothing.
TEST_F(DabTest, SpreadTableAtTheLeftEdgeStaysInsideTheStores) {
  makeDocument(100, 100, 64);
  resetTool();
  for (bool fast : {false, true}) {
    plr::setFastPathsEnabled(fast);
    clearLayer(1, {{0, 0, 0, 0}});
    flatBrush(64, 0xFFFF, 256);
    fillSampleColours(64);
    // Spreads the 64 samples over a dab of 63, so somewhere the table skips a sample. The two
    // checks below pin the entries that the case depends on.
    PLR_SetScaleSize(63);
    ASSERT_EQ(doc().tool.dabSizeTable[31], 32);
    ASSERT_EQ(doc().tool.dabSizeTable[62], 63);
    // The window runs from -31 to 31, so 31 columns are cut off on the left. A column x reads
    // sample table[31] + table[x]: at x = 30 that is 32 + 30 = 62, at x = 31 it is 32 + 32 = 64,
    // one past the last sample, 63. Column 31 therefore stays clear although the window reaches
    // it.
    PLR_DrawDabGrit(0, 31);
    for (int y = 0; y < 63; ++y) {
      EXPECT_EQ(at(1, 31, y).v[3], 0) << "row " << y;
      EXPECT_EQ(at(1, 30, y).v[0], 63) << "row " << y;  // sample 32 + 30 = 62
    }
    // The mask maker reads the same samples.
    for (int y = 0; y < 63; ++y) doc().mask.pixels[y * 100 + 31] = 0x1234;
    PLR_SetColor(0, 0, 0);
    PLR_SetMaskMakerOn();
    PLR_DrawDabGrit(0, 31);
    EXPECT_EQ(doc().mask.pixels[62 * 100 + 31], 0x1234);
    EXPECT_EQ(doc().mask.pixels[62 * 100 + 30], 0xFFFF);
    // The mask must be fully open again for the second round, because it scales the coverage of an
    // ordinary dab.
    for (int i = 0; i < 100 * 100; ++i) doc().mask.pixels[i] = 0xFFFF;
  }
}

TEST_F(DabTest, RotationKeepsSamplesThatLeaveTheSquare) {
  for (bool fast : {false, true}) {
    plr::setFastPathsEnabled(fast);
    clearLayer(1, {{0, 0, 0, 0}});
    flatBrush(4, 0xFFFF, 256);
    fillSampleColours(4);
    // Set after flatBrush and the sample colours, and switched off at the end of the loop body so
    // the next round is prepared without rotation.
    PLR_SetRotateBrushMode(1, 90);
    PLR_DrawDabGrit(50, 50);  // window starts at 48, 48
    // The turn is about sample 2, 2. It would carry 3, 0 and 2, 0 to column 4, outside the 4 x 4
    // square, so these two read themselves. The other four read the sample they are turned to.
    const struct {
      int sx, sy, readX, readY;
    } cases[] = {{3, 0, 3, 0}, {2, 0, 2, 0}, {0, 1, 2, 0}, {1, 2, 2, 1}, {3, 3, 2, 3}, {0, 3, 1, 1}};
    for (const auto& c : cases) {
      const Px p = at(1, 48 + c.sx, 48 + c.sy);
      EXPECT_EQ(p.v[0], c.readX + 1) << c.sx << "," << c.sy << (fast ? " fast" : "");
      EXPECT_EQ(p.v[1], c.readY + 1) << c.sx << "," << c.sy << (fast ? " fast" : "");
    }
    PLR_SetRotateBrushMode(0, 0);
  }
}

TEST_F(DabTest, GritDropsPixelsAboveTheDensityThreshold) {
  for (bool fast : {false, true}) {
    plr::setFastPathsEnabled(fast);
    clearLayer(1, {{0, 0, 0, 0xFFFF}});
    PLR_SetSize(3);
    PLR_SetTool(1.0f, 1, 255, 255, 0, 0, 100, 0, 0, 0, 0, 0, 0, "", "", 0);
    PLR_SetAlpha(100);
    PLR_SetColor(255, 255, 255);
    // A full 3 x 3 shape in rows 64 apart, so the pattern alone decides which pixels are painted.
    for (int i = 0; i < 9; ++i) doc().tool.dabShape[(i / 3) * 64 + i % 3] = 0xFFFF;
    // Pattern 4 at offset 0 is current after PLR_SetTool; give it known bytes.
    uint8_t* pat = doc().tool.dabitPatterns[4];
    // The pattern also has rows of 64 bytes, so pat[64] belongs to the second row of the dab.
    // Against threshold 10 the byte 10 still paints, 11 and 255 do not, and 0 does: the comparison
    // keeps values equal to the threshold.
    pat[0] = 10;
    pat[1] = 11;
    pat[2] = 255;
    pat[64] = 0;
    PLR_SetDensity(11);  // threshold 10
    PLR_DrawDabGrit(50, 50);
    EXPECT_EQ(at(1, 49, 49).v[0], 0xFF00);
    EXPECT_EQ(at(1, 50, 49).v[0], 0);
    EXPECT_EQ(at(1, 51, 49).v[0], 0);
    EXPECT_EQ(at(1, 49, 50).v[0], 0xFF00);
    EXPECT_EQ(doc().tool.drawingLength, 100);  // the counter is not spent by a dab
  }
}

// ---- the order of random draws ---------------------------------------------------------

uint32_t lcgDraw(uint32_t& s) {
  // Repeats the tool's generator, so a test can advance a copy of the state and compare it. From
  // 12345 the new state is 2644521496; shifted by 16 that is 40352, and the low 15 bits are 7584.
  // The state is passed by reference and moves on.
  s = s * 214013u + 2531011u;
  return (s >> 16) & 0x7FFF;
}

TEST_F(DabTest, KnownSeedGivesKnownColourVary) {
  // Seed 12345: the first draw is 7584; 7584 mod 100 = 84, shift (50 - 84) x 256 = -8704.
  oneSampleBrush(0xFFFF);
  // Setting the tool in the brush helper seeds the generator, and nothing draws between there and
  // the dab, so the vary gets the first number.
  PLR_SetColorVary(100);
  PLR_SetColor(128, 128, 128);
  setPx(1, 50, 50, 0, 0, 0, 0xFFFF);
  PLR_DrawDabGrit(50, 50);
  // 0x8000 - 0x2200 = 0x5E00 in the colour. The alpha shows the same shift: 0xFFFF - 0x2200 =
  // 0xDDFF.
  EXPECT_PX(at(1, 50, 50), 0x5E00, 0x5E00, 0x5E00, 0xDDFF);
}

TEST_F(DabTest, PatternPositionDrawsFollowTheColourVary) {
  oneSampleBrush(0xFFFF);
  plr::ToolGroup& t = doc().tool;
  // Draws after seed 12345: 7584, 19164, 25795, 22125, 5828.
  t.patternPlaced = 0;
  t.drawingLength = 0;
  t.dabitLength = 3;
  PLR_SetColorVary(100);
  PLR_DrawDabGrit(50, 50);
  // The first number goes to the colour vary, the second picks the pattern: 19164 mod 5 = 4.
  EXPECT_EQ(t.patternIndex, 19164 % 5);
  // The row is drawn before the column: 25795 mod 25 = 20 and 22125 mod 25 = 0 give 20 x 64 + 0 =
  // 1280.
  EXPECT_EQ(t.patternOffset, 22125 % 25 + (25795 % 25) * 64);
  EXPECT_EQ(t.drawingLength, 3);
  // While the counter lasts no position is drawn.
  const uint32_t state = doc().rngState;
  PLR_SetColorVary(0);
  PLR_DrawDabGrit(50, 50);
  EXPECT_EQ(doc().rngState, state);
  PLR_DecDrawingLength();
  EXPECT_EQ(t.drawingLength, 2);

  // A choice equal to the current pattern start is drawn again: 4, 4, then 0.
  PLR_SetTool(1.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "", "", 0);
  // Marks pattern 4 at offset 0 as really in use. In the first half this flag was 0 and a 4 was
  // accepted at once; now 7584 and 19164 both give 4 and are refused, and 25795 gives 0.
  t.patternPlaced = 1;
  t.patternIndex = 4;
  t.patternOffset = 0;
  t.drawingLength = 0;
  PLR_DrawDabGrit(50, 50);
  EXPECT_EQ(t.patternIndex, 0);
  // After three numbers for the pattern, the row is 22125 mod 25 = 0 and the column 5828 mod 25 =
  // 3, so the offset is 3.
  EXPECT_EQ(t.patternOffset, 5828 % 25 + (22125 % 25) * 64);
}

TEST_F(DabTest, PerRowVaryStartsAreDrawnForEveryWindowRow) {
  // A 3-row window off the right edge paints nothing but still draws both starts per row.
  PLR_SetSize(3);
  PLR_SetTool(1.0f, 0, 0, 0, 0, 0, 1000, 0, 0, 0, 0, 0, 0, "", "", 0);
  PLR_SetPixColorVary(4);
  PLR_SetPixLumVary(4);
  // A counter above 0 keeps the dab from drawing a pattern position, which would add to the
  // numbers counted here.
  doc().tool.drawingLength = 5;
  // Read after the vary setters, because they may draw when they make their arrays.
  uint32_t s = doc().rngState;
  PLR_DrawDabGrit(150, 50);
  // Three window rows with two starts each make six draws, although every column lies beyond the
  // canvas. Skipping them for clipped rows would make a stroke's later pixels depend on the canvas
  // edge.
  for (int i = 0; i < 6; ++i) lcgDraw(s);
  EXPECT_EQ(doc().rngState, s);
}

void paintStroke() {
  // The vary setters may draw (when they make their arrays): call them before the tool
  // is set, which seeds the generator.
  PLR_SetPixColorVary(40);
  PLR_SetPixLumVary(30);
  PLR_SetSize(9);
  PLR_SetTool(0.9f, 2, 200, 180, 120, 60, 3, 0, 0, 0, 0, 0, 0, "", "", 0);
  PLR_SetAlpha(80);
  PLR_SetDensity(230);
  PLR_SetColor(40, 140, 220);
  for (int i = 0; i < 40; ++i) {
    PLR_DrawDabGrit(10 + i * 2, 30 + (i % 7));
    // The counter goes down here and not in the dab. With a length of 3 the grit pattern is
    // therefore placed anew several times within the stroke, which brings more random draws into
    // the comparison.
    PLR_DecDrawingLength();
  }
}

TEST_F(DabTest, SameSeedSamePixels) {
  paintStroke();
  const plr::LayerRecord& r = doc().slots[1];
  // A copy is needed because makeDocument replaces the document these pixels belong to.
  const std::vector<uint16_t> first(r.pixels, r.pixels + 100 * 100 * 4);
  makeDocument(100, 100);
  resetTool();
  paintStroke();
  EXPECT_EQ(std::memcmp(first.data(), doc().slots[1].pixels, first.size() * 2), 0);
  // Another seed stored before the tool is set gives another stroke.
  makeDocument(100, 100);
  resetTool();
  PLR_SetRandomSeed(778);
  paintStroke();
  EXPECT_NE(std::memcmp(first.data(), doc().slots[1].pixels, first.size() * 2), 0);
}

// ---- the mask maker ---------------------------------------------------------------------

TEST_F(DabTest, MaskMakerPaintsTheSelectionMask) {
  flatBrush(5, 0xFFFF);
  // The centre alone has half coverage, so one dab shows both a full and a partial write. Solid
  // mode would raise it to full, and 0x87FF below proves that it was ignored.
  doc().tool.dabShape[2 * 64 + 2] = 0x8000;
  PLR_SetSolidBrushMode(1);  // not used by the mask maker
  uint16_t* mask = doc().mask.pixels;
  for (int i = 0; i < 100 * 100; ++i) mask[i] = 0x1000;
  setPx(1, 50, 50, 1, 2, 3, 4);
  plr::resetDirtyRect();
  PLR_SetColor(0, 0, 0);
  PLR_SetMaskMakerOn();
  PLR_DrawDabGrit(50, 50);
  EXPECT_EQ(mask[48 * 100 + 48], 0xFFFF);
  EXPECT_EQ(mask[50 * 100 + 50], 0x87FF);  // ((0x7FFF x 0x1000) >> 8 + (0x8000 x 0xFFFF) >> 8) >> 8
  EXPECT_EQ(mask[47 * 100 + 48], 0x1000);
  EXPECT_EQ(mask[48 * 100 + 53], 0x1000);
  EXPECT_PX(at(1, 50, 50), 1, 2, 3, 4);
  EXPECT_EQ(doc().tool.maskMakerOnce, 0);
  // The mask maker marks the canvas as changed like a painting dab: 48 is the window's start and
  // 48 + 5 = 53.
  EXPECT_EQ(doc().undo.dirty.x0, 48);
  EXPECT_EQ(doc().undo.dirty.x1, 53);

  // White protects; the mask is written while disabled too; (1, 1, 1) gives 0xFE00.
  doc().mask.enabled = 0;
  PLR_SetColor(255, 255, 255);
  // The flag lasts for one dab, so it is set again before each of the following ones.
  PLR_SetMaskMakerOn();
  PLR_DrawDabGrit(50, 50);
  EXPECT_EQ(mask[48 * 100 + 48], 0);
  PLR_SetColor(1, 1, 1);
  PLR_SetMaskMakerOn();
  PLR_DrawDabGrit(50, 50);
  // A grey of 1 gives (255 - 1) << 8 = 0xFE00. Black does not follow this formula, which would
  // give 0xFF00: it writes the full 0xFFFF, as the first dab showed.
  EXPECT_EQ(mask[48 * 100 + 48], 0xFE00);
  // Opacity applies.
  PLR_SetColor(0, 0, 0);
  PLR_SetAlpha(50);
  // Starting from 0 leaves only the contribution of the dab itself.
  mask[48 * 100 + 48] = 0;
  PLR_SetMaskMakerOn();
  PLR_DrawDabGrit(50, 50);
  EXPECT_EQ(mask[48 * 100 + 48], 0x7FFE);  // cov 0x7FFF: (0 + (0x7FFF x 0xFFFF) >> 8) >> 8
}

// ---- stores that are missing, stale or too small ----------------------------------------

TEST_F(DabTest, NoTargetNoDocumentNoPainting) {
  // A fresh document has no current layer.
  PLR_DeleteImage();
  PLR_CreateImage(nullptr, 50, 50, 16, 32);
  PLR_SetSize(5);
  PLR_SetTool(1.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "", "", 0);
  PLR_SetEraseModeOn();
  PLR_TempDisableBlend();
  PLR_DrawDabGrit(25, 25);
  // The dab had nothing to paint on, but the one-time flags are still used up; otherwise they
  // would act on some later, unrelated dab.
  EXPECT_EQ(doc().tool.eraseOnce | doc().tool.noBlendOnce, 0);
  // The current slot's pixels deleted.
  ASSERT_EQ(PLR_CreateLayer(1, 50, 50), 1);
  PLR_SetLayer(1);
  PLR_DeleteLayer(1);
  // No check follows this dab: it only has to return although the current slot has no pixels.
  PLR_DrawDabGrit(25, 25);
  // A current layer of another size is not painted either.
  ASSERT_EQ(PLR_CreateLayer(1, 20, 20), 1);
  PLR_SetLayer(1);
  PLR_DrawDabGrit(10, 10);
  // The layer has its own row length, so the pixel is looked up with 20 and not with the canvas
  // width of 50.
  EXPECT_EQ(doc().slots[1].pixels[(10 * 20 + 10) * 4 + 3], 0);
  // No document at all.
  PLR_DeleteImage();
  PLR_SetMaskMakerOn();
  PLR_DrawDabGrit(10, 10);
  // Even without a document the flag is cleared.
  EXPECT_EQ(doc().tool.maskMakerOnce, 0);
}

TEST_F(DabTest, FlagsClearAfterAnOffCanvasDab) {
  flatBrush(5, 0xFFFF, 100);
  PLR_SetEraseModeOn();
  PLR_TempDisableBlend();
  PLR_DrawDabGrit(-500, -500);
  // A dab that lies wholly outside the canvas uses up its flags like any other.
  EXPECT_EQ(doc().tool.eraseOnce | doc().tool.noBlendOnce, 0);
  PLR_SetMaskMakerOn();
  PLR_DrawDabGrit(5000, 5000);
  EXPECT_EQ(doc().tool.maskMakerOnce, 0);
}

TEST_F(DabTest, VaryArraysMadeForASmallerBrushStayInBounds) {
  makeDocument(100, 100, 8);
  resetTool();
  PLR_SetPixColorVary(30);
  PLR_SetPixLumVary(60);
  // The arrays hold three bytes per sample of the largest brush: 8 x 3 = 24 here, 64 x 3 = 192 at
  // the end.
  ASSERT_EQ(doc().tool.pixColorVaryArray.length, 24);
  makeDocument(100, 100, 64);  // the arrays keep 24 bytes: the setters were not called again
  for (bool fast : {false, true}) {
    plr::setFastPathsEnabled(fast);
    flatBrush(64, 0xC000, 200);
    PLR_SetScaleSize(64);
    // The values are written straight into the tool, because calling the setters would make new
    // arrays and remove the short ones under test.
    doc().tool.pixColorVary = 30;
    doc().tool.pixLumVary = 60;
    PLR_DrawDabGrit(50, 50);
    // The first dab paints with pick-up, the second without, so both ways of using the vary arrays
    // run past the 24 bytes a smaller brush needed.
    doc().tool.blendStrength = 0;
    PLR_DrawDabGrit(50, 50);
  }
  // Calling the setter again makes them for the new bound.
  PLR_SetPixColorVary(30);
  EXPECT_EQ(doc().tool.pixColorVaryArray.length, 192);
}

TEST_F(DabTest, SizeFromALargerDocumentIsBroughtWithinTheStores) {
  PLR_SetSize(64);
  makeDocument(30, 30, 8);
  resetTool();
  // The size outlives the document, so it still says 64 while the new stores hold brushes of 8.
  EXPECT_EQ(doc().tool.size, 64);
  // Until the tool is set again the dab is refused.
  PLR_DrawDabGrit(15, 15);
  EXPECT_EQ(at(1, 15, 15).v[3], 0);
  PLR_SetTool(1.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "", "", 0);
  // Setting the tool brings the size and the sample count down to the new limit, and only then
  // does the dab paint.
  EXPECT_EQ(doc().tool.size, 8);
  EXPECT_EQ(doc().tool.sampleCount, 8);
  PLR_SetAlpha(100);
  PLR_DrawDabGrit(15, 15);
  EXPECT_EQ(at(1, 15, 15).v[3], 0xFFFF);
}

TEST_F(DabTest, LargestBrushAtTheLeftEdge) {
  makeDocument(120, 1100, 999);
  resetTool();
  for (bool fast : {false, true}) {
    plr::setFastPathsEnabled(fast);
    flatBrush(999, 0xFFFF, 256);
    // With remix on, the dabs also write to the pick-up buffer, so its far end is both read and
    // written.
    PLR_SetBlendRemix(1);
    // One less than the brush gives a spread size table, which together with the left clip reaches
    // furthest beyond the shape. The full size and the opposite corner follow. No pixels are
    // compared; the dabs have to stay within the stores.
    PLR_SetScaleSize(998);
    PLR_DrawDabGrit(0, 500);
    PLR_SetScaleSize(999);
    PLR_DrawDabGrit(0, 0);
    PLR_DrawDabGrit(119, 1099);
    PLR_SetBlendRemix(0);
  }
}

}  // namespace
