// Colour conversions: the formulas' edge values, out-of-domain inputs, and the whole
// 256^3 cube through the HSL and HSV round trips and the buffer adjust paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "document/fast_paths.h"
#include "imaging/colour_models.h"
#include "imaging/image_ops.h"
#include "pelorin.h"

using namespace plr;

namespace {

struct Rgb {
  int r, g, b;
};

void hsvBack(double h, double s, double v, Rgb& out) {
  uint8_t r, g, b;
  HsvToRgb(h, s, v, r, g, b);
  out = {r, g, b};
}
void hslBack(double h, double s, double l, Rgb& out) {
  uint8_t r, g, b;
  HslToRgb(h, s, l, r, g, b);
  out = {r, g, b};
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

TEST(ColourModels, RgbToHsvEdgeTable) {
  struct Case {
    Rgb in;
    double h, s, v;
  } cases[] = {
      {{0, 0, 0}, -1, 0, 0},
      {{128, 128, 128}, -1, 0, 128 * 0.00392156862745098},
      {{255, 0, 0}, 0, 1, 1},
      {{0, 255, 0}, 120, 1, 1},
      {{0, 0, 255}, 240, 1, 1},
      {{255, 0, 255}, 300, 1, 1},
      {{255, 255, 0}, 60, 1, 1},  // red and green both the maximum: the red formula
  };
  for (const Case& c : cases) {
    double h, s, v;
    RgbToHsv(c.in.r, c.in.g, c.in.b, h, s, v);
    EXPECT_DOUBLE_EQ(h, c.h) << c.in.r << "," << c.in.g << "," << c.in.b;
    EXPECT_DOUBLE_EQ(s, c.s);
    EXPECT_DOUBLE_EQ(v, c.v);
  }
}

TEST(ColourModels, HsvToRgbTruncatesAndTreats360AsZero) {
  Rgb a, b;
  hsvBack(360, 1, 1, a);
  hsvBack(0, 1, 1, b);
  EXPECT_EQ(a.r, b.r);
  EXPECT_EQ(a.g, b.g);
  EXPECT_EQ(a.b, b.b);
  EXPECT_EQ(a.r, 255);
  hsvBack(123, 0, 0.5, a);  // 127.5 truncated
  EXPECT_EQ(a.r, 127);
  EXPECT_EQ(a.g, 127);
  EXPECT_EQ(a.b, 127);
  // Sector 3 (h 180..240): (p, q, v). h = 210, s = 1, v = 1: f = 0.5, q = 0.5.
  hsvBack(210, 1, 1, a);
  EXPECT_EQ(a.r, 0);
  EXPECT_EQ(a.g, 127);
  EXPECT_EQ(a.b, 255);
}

TEST(ColourModels, RgbToHslEdgeValues) {
  double h, s, l;
  RgbToHsl(77, 77, 77, h, s, l);
  EXPECT_EQ(h, 0.0);
  EXPECT_EQ(s, 0.0);
  RgbToHsl(200, 100, 50, h, s, l);
  EXPECT_NEAR(h, 20.0, 0.005);
  EXPECT_NEAR(s, 0.6, 0.005);
  EXPECT_NEAR(l, 0.49, 0.005);
  // (255, 255, 0) comes back one lower in green: truncation, not rounding.
  RgbToHsl(255, 255, 0, h, s, l);
  Rgb back;
  hslBack(h, s, l, back);
  EXPECT_EQ(back.r, 255);
  EXPECT_EQ(back.g, 254);
  EXPECT_EQ(back.b, 0);
}

TEST(ColourModels, HueToChannelCorrectsOneTurnOnly) {
  // m1 + (m2 - m1) x 30 / 60 = 0.5 (just above), x 255 = 127.5 -> 127.
  EXPECT_EQ(HueToChannel(0.2, 0.8, 30), 127);
  EXPECT_EQ(HueToChannel(0.2, 0.8, 100), 204);  // m2 = 0.8: 204
  EXPECT_EQ(HueToChannel(0.2, 0.8, 300), 51);   // m1
  EXPECT_EQ(HueToChannel(0.2, 0.8, 420), 204);  // 420 - 360 = 60: m2
  EXPECT_EQ(HueToChannel(0.2, 0.8, -30), 51);   // 330: m1
  EXPECT_EQ(HueToChannel(0.2, 0.8, 760), 51);   // one correction: 400, past 240: m1
}

TEST(ColourModels, XyzAndLabReferencePoints) {
  double X, Y, Z, L, a, b;
  RgbToXyz(0, 0, 0, X, Y, Z);
  XyzToLab(X, Y, Z, L, a, b);
  EXPECT_EQ(L, 0.0);
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(b, 0.0);
  RgbToXyz(255, 255, 255, X, Y, Z);
  EXPECT_NEAR(X, 95.05, 1e-9);
  EXPECT_NEAR(Y, 100.0, 1e-9);
  EXPECT_NEAR(Z, 108.9, 1e-9);
  XyzToLab(X, Y, Z, L, a, b);
  EXPECT_NEAR(L, 100.0, 1e-9);
  EXPECT_NEAR(a, 0.0, 0.02);
  EXPECT_NEAR(b, 0.0, 0.02);
  // Lab and back lands on the same or a one-lower byte (truncation) for primaries.
  for (Rgb c : {Rgb{255, 0, 0}, Rgb{0, 255, 0}, Rgb{0, 0, 255}, Rgb{10, 200, 90}, Rgb{255, 255, 255}}) {
    RgbToXyz(c.r, c.g, c.b, X, Y, Z);
    XyzToLab(X, Y, Z, L, a, b);
    uint8_t r, g, bl;
    LabToRgb(L, a, b, r, g, bl);
    EXPECT_NEAR(r, c.r, 1) << c.r << "," << c.g << "," << c.b;
    EXPECT_NEAR(g, c.g, 1);
    EXPECT_NEAR(bl, c.b, 1);
  }
}

TEST(ColourModels, LabToXyzNeverNegative) {
  double X, Y, Z;
  LabToXyz(0, -500, 500, X, Y, Z);
  EXPECT_GE(X, 0.0);
  EXPECT_GE(Y, 0.0);
  EXPECT_GE(Z, 0.0);
  LabToXyz(kNaN, 0, 0, X, Y, Z);
  EXPECT_EQ(X, 0.0);
  EXPECT_EQ(Y, 0.0);
  EXPECT_EQ(Z, 0.0);
}

TEST(ColourModels, CmykPairs) {
  double C, M, Y, K;
  RgbToCmyk(1, 1, 1, C, M, Y, K);  // black's complements
  EXPECT_EQ(C, 0);
  EXPECT_EQ(M, 0);
  EXPECT_EQ(Y, 0);
  EXPECT_EQ(K, 1);
  RgbToCmyk(0, 0, 0, C, M, Y, K);  // white's
  EXPECT_EQ(C, 0);
  EXPECT_EQ(M, 0);
  EXPECT_EQ(Y, 0);
  EXPECT_EQ(K, 0);
  const double k = 0.00392156862745098;
  RgbToCmyk(1 - 255 * k, 1 - 0 * k, 1 - 51 * k, C, M, Y, K);
  uint8_t r, g, b;
  CmykToRgb(C, M, Y, K, r, g, b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0);
  EXPECT_NEAR(b, 51, 1);
}

// Inputs outside the domain are wrapped or clamped in double before any conversion to
// an integer; the results are those of the nearest in-domain input.
TEST(ColourModels, OutOfDomainInputsAreWrappedOrClamped) {
  struct Case {
    double h, s, v;   // given
    double eh, es, ev;  // taken as
  } hsv[] = {
      {420, 1, 1, 60, 1, 1},   {-60, 1, 1, 300, 1, 1}, {1e300, 1, 1, std::fmod(1e300, 360.0), 1, 1},
      {kNaN, 1, 1, 0, 1, 1},   {kInf, 1, 1, 0, 1, 1},  {-kInf, 0.5, 0.5, 0, 0.5, 0.5},
      {30, 7, 1, 30, 1, 1},    {30, 1, 9, 30, 1, 1},   {30, -2, 0.5, 30, 0, 0.5},
      {30, kNaN, kNaN, 30, 0, 0}, {30, 1, kInf, 30, 1, 1}, {-1e-300, 1, 1, 0, 1, 1},
  };
  for (const Case& c : hsv) {
    Rgb got, want;
    hsvBack(c.h, c.s, c.v, got);
    hsvBack(c.eh, c.es, c.ev, want);
    EXPECT_EQ(got.r, want.r) << "hsv " << c.h << " " << c.s << " " << c.v;
    EXPECT_EQ(got.g, want.g);
    EXPECT_EQ(got.b, want.b);
    const double l = c.v * 0.5;
    hslBack(c.h, c.s, l, got);
    hslBack(c.eh, c.es, std::isnan(l) ? 0 : std::min(std::max(l, 0.0), 1.0), want);
    EXPECT_EQ(got.r, want.r) << "hsl " << c.h << " " << c.s << " " << c.v;
    EXPECT_EQ(got.g, want.g);
    EXPECT_EQ(got.b, want.b);
  }
  uint8_t r, g, b;
  XyzToRgb(1e300, -1e300, kNaN, r, g, b);  // no undefined conversion, channels written
  EXPECT_LE(r, 255);
  LabToRgb(1e6, 1e6, -1e6, r, g, b);
  LabToRgb(kNaN, kInf, -kInf, r, g, b);
  XyzToRgb(kInf, 0, 0, r, g, b);
  EXPECT_EQ(r, 255);
  CmykToRgb(-1, 2, kNaN, 0, r, g, b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 0);
  double h, s, v;
  RgbToHsv(300, -5, 0, h, s, v);  // ints outside 0..255 are clamped
  EXPECT_DOUBLE_EQ(h, 0);
  EXPECT_DOUBLE_EQ(v, 1);
}

// Every colour of the cube comes back from HSL and HSV equal or one lower per channel,
// and the adjust export's fast path matches its reference on the whole cube.
TEST(ColourModels, WholeCubeRoundTripsAndAdjustPaths) {
  for (int r = 0; r < 256; ++r)
    for (int g = 0; g < 256; ++g)
      for (int b = 0; b < 256; ++b) {
        double h, s, l;
        Rgb back;
        RgbToHsl(r, g, b, h, s, l);
        hslBack(h, s, l, back);
        const bool hslOk = back.r <= r && back.r >= r - 1 && back.g <= g && back.g >= g - 1 && back.b <= b &&
                           back.b >= b - 1;
        RgbToHsv(r, g, b, h, s, l);
        hsvBack(h < 0 ? 0 : h, s, l, back);
        const bool hsvOk = back.r <= r && back.r >= r - 1 && back.g <= g && back.g >= g - 1 && back.b <= b &&
                           back.b >= b - 1;
        if (!hslOk || !hsvOk) {
          ADD_FAILURE() << "round trip of " << r << "," << g << "," << b << (hslOk ? " (hsv)" : " (hsl)");
          return;
        }
      }

  // The cube in an order with runs of repeated colours, so the fast path's reuse is used.
  const size_t n = size_t(1) << 24;
  std::vector<uint8_t> cube(n * 4);
  uint32_t state = 1;
  for (size_t i = 0; i < n; ++i) {
    state = state * 1103515245u + 12345u;
    const uint32_t c = (state >> 5) % 7 == 0 && i > 0 ? uint32_t(i - 1) : uint32_t(i);
    cube[i * 4 + 0] = uint8_t(c >> 16);
    cube[i * 4 + 1] = uint8_t(c >> 8);
    cube[i * 4 + 2] = uint8_t(c);
    cube[i * 4 + 3] = uint8_t(state >> 24);
  }
  for (bool hsv : {false, true}) {
    ColourAdjust a;
    a.hsv = hsv;
    a.hueShift = 137;
    a.ds = float(-20 * 0.01);
    a.dl = float(15 * 0.01);
    std::vector<uint8_t> ref = cube, fast = cube;
    adjustBufferReference(a, ref.data(), n);
    adjustBufferFast(a, fast.data(), n);
    EXPECT_EQ(std::memcmp(ref.data(), fast.data(), n * 4), 0) << (hsv ? "hsv" : "hsl");
  }
}

TEST(ColourAdjust, ZeroChangeGivesEqualOrOneLowerAndGreyRules) {
  // shift 0, saturation 0, lightness 0: equal or one lower per channel, alpha kept.
  uint8_t px[][4] = {{255, 255, 0, 9}, {200, 100, 50, 200}, {0, 0, 0, 0}, {77, 77, 77, 255}};
  uint8_t copy[4][4];
  std::memcpy(copy, px, sizeof(px));
  PLR_ProcessBuffer_HSLAdjust(&px[0][0], 2, 2, 0, 0, 0);
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 4; ++c) {
      EXPECT_LE(px[i][c], copy[i][c]);
      EXPECT_GE(px[i][c] + 1, copy[i][c]);
    }
  EXPECT_EQ(px[1][3], 200);

  // +50 % saturation: a grey gains a red tint under HSL (its hue is 0), stays grey under HSV.
  uint8_t grey[4] = {100, 100, 100, 255};
  PLR_ProcessBuffer_HSLAdjust(grey, 1, 1, 0, 50, 0);
  EXPECT_GT(grey[0], grey[1]);
  EXPECT_EQ(grey[1], grey[2]);
  uint8_t grey2[4] = {100, 100, 100, 255};
  PLR_ProcessBuffer_HSVAdjust(grey2, 1, 1, 0, 50, 10);
  EXPECT_EQ(grey2[0], grey2[1]);
  EXPECT_EQ(grey2[1], grey2[2]);
  // value 100/255 + 0.1 (single precision) x 255, truncated.
  EXPECT_EQ(grey2[0], uint8_t((100 * 0.00392156862745098 + double(float(10 * 0.01))) * 255));

  // Hue shift of pure red by 120 under HSV gives green; by -120 (via +360) blue.
  uint8_t red[8] = {255, 0, 0, 1, 255, 0, 0, 2};
  PLR_ProcessBuffer_HSVAdjust(red, 1, 1, 120, 0, 0);
  EXPECT_EQ(red[0], 0);
  EXPECT_EQ(red[1], 255);
  EXPECT_EQ(red[2], 0);
  EXPECT_EQ(red[4], 255);  // only w x h pixels are touched
  // Huge shifts and changes stay defined.
  PLR_ProcessBuffer_HSLAdjust(red, 2, 1, 2000000000, 1000000, -1000000);
  PLR_ProcessBuffer_HSVAdjust(red, 2, 1, -2000000000, -1000000, 1000000);
  EXPECT_EQ(red[3], 1);
  PLR_ProcessBuffer_HSLAdjust(nullptr, 5, 5, 1, 1, 1);
  PLR_ProcessBuffer_HSVAdjust(red, 0, 5, 1, 1, 1);
  PLR_ProcessBuffer_HSVAdjust(red, -1, -5, 1, 1, 1);
}
