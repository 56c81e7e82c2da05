// Colour conversions (scales, constants and the out-of-domain rules in colour_models.h).
#include "imaging/colour_models.h"

#include <cmath>

namespace plr {
namespace {

// Converts colours between 8-bit RGB and HSV, HSL, XYZ, Lab and CMYK. Each conversion depends on
// its arguments alone and returns its results through references. HSV and HSL both start from
// maxMin, and Lab reaches RGB by way of XYZ, which runs on a scale of about 0 to 100. Integer RGB
// input is clamped to 0..255, and byte output goes through toByte, which truncates.
constexpr double kByteScale = 0.00392156862745098;  // 1 / 255
constexpr double kSixtieth = 0.016666666666666666;

// trunc(c x 255) for c on 0..1; outside that (or NaN) the channel is clamped first.
inline uint8_t toByte(double c) {
  const double x = c * 255.0;
  // Both range tests come before the cast, since converting an out-of-range double or NaN to
  // uint8_t is undefined.
  if (!(x > 0.0)) return 0;  // also NaN
  if (x >= 255.0) return 255;
  return uint8_t(x);
}

inline int32_t clampByteInt(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

inline double clampUnit(double v) {
  if (!(v > 0.0)) return 0.0;  // also NaN
  return v > 1.0 ? 1.0 : v;
}

// A hue outside 0..360 (or not finite) is brought into [0, 360); 0..360 itself is kept.
inline double wrapHue(double h) {
  if (h >= 0.0 && h <= 360.0) return h;
  if (!std::isfinite(h)) return 0.0;
  // fmod keeps the sign, so -30 stays -30 and becomes 330 below, while 750 becomes 30. A tiny
  // negative hue can round up to exactly 360, which the last line turns into 0.
  h = std::fmod(h, 360.0);
  if (h < 0.0) h += 360.0;
  return h >= 360.0 ? 0.0 : h;
}

inline double nonNegative(double v) { return v >= 0.0 ? v : 0.0; }  // NaN gives 0 too

struct MaxMin {
  double R, G, B, max, min, delta;
};

// max and min are copies of the channel values, so callers can compare with == to find the largest
// channel, and equal bytes give a delta of exactly 0.
MaxMin maxMin(int32_t r, int32_t g, int32_t b) {
  MaxMin m;
  m.R = clampByteInt(r) * kByteScale;
  m.G = clampByteInt(g) * kByteScale;
  m.B = clampByteInt(b) * kByteScale;
  if (m.R > m.G) {
    m.max = m.R;
    m.min = m.G;
  } else {
    m.max = m.G;
    m.min = m.R;
  }
  if (m.B > m.max)
    m.max = m.B;
  else if (m.B < m.min)
    m.min = m.B;
  m.delta = m.max - m.min;
  return m;
}

// Undoes the sRGB curve and scales to 0..100. Bytes 0 to 10 take the straight part: 10 / 255 =
// 0.0392 is below 0.04045 and gives about 0.3035.
inline double linearise(int32_t byte) {
  double c = clampByteInt(byte) * kByteScale;
  if (c > 0.04045)
    c = std::pow((c + 0.055) * 0.9478672985781991, 2.4);
  else
    c = c * 0.07739938080495357;
  return c * 100.0;
}

// Negative light from colours outside RGB takes the linear branch, where pow would give NaN;
// toByte then makes it 0.
inline double gammaEncode(double c) {
  if (c > 0.0031308) return 1.055 * std::pow(c, 0.4166666666666667) - 0.055;
  return 12.92 * c;
}

inline double labF(double t) {
  if (t > 0.008856) return std::pow(t, 0.3333333333333333);
  return 7.787 * t + 0.13793103448275862;
}

// The branch is chosen on the cube of f, so the same 0.008856 threshold as in labF applies. The
// last factor is 1 / 7.787.
inline double labFInverse(double f) {
  const double t = f * f * f;
  if (t > 0.008856) return t;
  return (f - 0.13793103448275862) * 0.1284191601386927;
}

}  // namespace

void RgbToHsv(int32_t r, int32_t g, int32_t b, double& h, double& s, double& v) {
  const MaxMin m = maxMin(r, g, b);
  v = m.max;
  if (m.delta == 0.0) {
    // A grey has hue -1 here, but 0 in RgbToHsl. HsvToRgb ignores the hue when s is 0.
    h = -1.0;
    s = 0.0;
    return;
  }
  s = m.delta / m.max;
  if (m.R == m.max)
    h = (m.G - m.B) / m.delta;
  else if (m.G == m.max)
    h = (m.B - m.R) / m.delta + 2.0;
  else
    h = (m.R - m.G) / m.delta + 4.0;
  h = h * 60.0;
  // Reds leaning to blue come out negative: (255, 0, 128) gives about -30.1, stored as 329.9.
  if (h < 0.0) h = h + 360.0;
}

void HsvToRgb(double h, double s, double v, uint8_t& r, uint8_t& g, uint8_t& b) {
  s = clampUnit(s);
  v = clampUnit(v);
  if (s == 0.0) {
    r = g = b = toByte(v);
    return;
  }
  h = wrapHue(h);
  if (h == 360.0) h = 0.0;
  const double H = h * kSixtieth;
  double i = std::floor(H);
  const double f = H - i;
  if (i >= 6.0) i = 0.0;  // never for h < 360 (the constant is just below 1/60); keeps the sectors total
  // p is the lowest channel, q falls and t rises across a sector. Hue 90 with s = v = 1 falls in
  // sector 1 with f = 0.5, so q = 0.5 and the result is (127, 255, 0).
  const double p = (1.0 - s) * v;
  const double q = (1.0 - s * f) * v;
  const double t = (1.0 - (1.0 - f) * s) * v;
  double R, G, B;
  switch (int32_t(i)) {
    case 0: R = v, G = t, B = p; break;
    case 1: R = q, G = v, B = p; break;
    case 2: R = p, G = v, B = t; break;
    case 3: R = p, G = q, B = v; break;
    case 4: R = t, G = p, B = v; break;
    default: R = v, G = p, B = q; break;
  }
  r = toByte(R);
  g = toByte(G);
  b = toByte(B);
}

void RgbToHsl(int32_t r, int32_t g, int32_t b, double& h, double& s, double& l) {
  const MaxMin m = maxMin(r, g, b);
  l = (m.max + m.min) * 0.5;
  if (m.delta == 0.0) {
    h = 0.0;
    s = 0.0;
    return;
  }
  // Neither divisor can be 0 here, because black and white have already returned with delta 0.
  s = l < 0.5 ? m.delta / (m.max + m.min) : m.delta / (2.0 - m.max - m.min);
  const double inv = 1.0 / m.delta;
  // Each term is the channel's distance below max in sixths of a turn, plus a half that cancels in
  // the subtractions below. The hue is a fraction of a turn until the final scaling by 360.
  const double dR = ((m.max - m.R) * 0.16666666666666666 + m.delta * 0.5) * inv;
  const double dG = ((m.max - m.G) * 0.16666666666666666 + m.delta * 0.5) * inv;
  const double dB = ((m.max - m.B) * 0.16666666666666666 + m.delta * 0.5) * inv;
  if (m.R == m.max)
    h = dB - dG;
  else if (m.G == m.max)
    h = 0.3333333333333333 + dR - dB;
  else
    h = 0.6666666666666666 + dG - dR;
  if (h < 0.0) h = h + 1.0;
  if (h > 1.0) h = h - 1.0;
  h = h * 360.0;
}

// Folds by one turn only, which is enough for the -120..480 that HslToRgb passes.
int32_t HueToChannel(double m1, double m2, double hue) {
  if (hue > 360.0)
    hue = hue - 360.0;
  else if (hue < 0.0)
    hue = hue + 360.0;
  double c;
  if (hue < 60.0)
    c = m1 + (m2 - m1) * hue * kSixtieth;
  else if (hue < 180.0)
    c = m2;
  else if (hue < 240.0)
    c = m1 + (m2 - m1) * (240.0 - hue) * kSixtieth;
  else
    c = m1;
  return toByte(c);
}

void HslToRgb(double h, double s, double l, uint8_t& r, uint8_t& g, uint8_t& b) {
  s = clampUnit(s);
  l = clampUnit(l);
  if (s == 0.0) {
    r = g = b = toByte(l);
    return;
  }
  h = wrapHue(h);
  // m2 is the highest channel level and m1 the lowest. For h = 0, s = 1, l = 0.5 they are 1 and 0,
  // and the hues 120, 0 and -120 give (255, 0, 0).
  const double m2 = l < 0.5 ? l * (1.0 + s) : (l + s) - l * s;
  const double m1 = 2.0 * l - m2;
  r = uint8_t(HueToChannel(m1, m2, h + 120.0));
  g = uint8_t(HueToChannel(m1, m2, h));
  b = uint8_t(HueToChannel(m1, m2, h - 120.0));
}

void RgbToXyz(int32_t r, int32_t g, int32_t b, double& X, double& Y, double& Z) {
  const double R = linearise(r), G = linearise(g), B = linearise(b);
  X = nonNegative(0.4124 * R + 0.3576 * G + 0.1805 * B);
  Y = nonNegative(0.2126 * R + 0.7152 * G + 0.0722 * B);
  Z = nonNegative(0.0193 * R + 0.1192 * G + 0.9505 * B);
}

void XyzToRgb(double X, double Y, double Z, uint8_t& r, uint8_t& g, uint8_t& b) {
  const double x = X * 0.01, y = Y * 0.01, z = Z * 0.01;
  const double R = 3.2406 * x - 1.5372 * y - 0.4986 * z;
  const double G = -0.9689 * x + 1.8758 * y + 0.0415 * z;
  const double B = 0.0557 * x - 0.2040 * y + 1.0570 * z;
  r = toByte(gammaEncode(R));
  g = toByte(gammaEncode(G));
  b = toByte(gammaEncode(B));
}

void XyzToLab(double X, double Y, double Z, double& L, double& a, double& bStar) {
  // The factors divide by the white point 95.047, 100, 108.883, so that white gives L = 100 and
  // black L = 0.
  const double fx = labF(X * 0.010521110608435826);
  const double fy = labF(Y * 0.01);
  const double fz = labF(Z * 0.009184170164304804);
  L = 116.0 * fy - 16.0;
  a = 500.0 * (fx - fy);
  bStar = 200.0 * (fy - fz);
}

void LabToXyz(double L, double a, double bStar, double& X, double& Y, double& Z) {
  const double fy = (L + 16.0) * 0.008620689655172414;
  const double fx = fy + a * 0.002;
  const double fz = fy - bStar * 0.005;
  X = nonNegative(labFInverse(fx) * 95.047);
  Y = nonNegative(labFInverse(fy) * 100.0);
  Z = nonNegative(labFInverse(fz) * 108.883);
}

void LabToRgb(double L, double a, double bStar, uint8_t& r, uint8_t& g, uint8_t& b) {
  double X, Y, Z;
  LabToXyz(L, a, bStar, X, Y, Z);
  XyzToRgb(X, Y, Z, r, g, b);
}

// The inputs are complements of RGB on 0..1, as CmykToRgb shows by subtracting from 1. K is their
// minimum: 0.2, 0.5, 0.6 give K = 0.2, C = 0, M = 0.375, Y = 0.5.
void RgbToCmyk(double c1, double c2, double c3, double& C, double& M, double& Y, double& K) {
  double k = 1.0;
  if (c1 < k) k = c1;
  if (c2 < k) k = c2;
  if (c3 < k) k = c3;
  // Full black would otherwise divide by zero below.
  if (k == 1.0) {
    C = M = Y = 0.0;
    K = 1.0;
    return;
  }
  C = (c1 - k) / (1.0 - k);
  M = (c2 - k) / (1.0 - k);
  Y = (c3 - k) / (1.0 - k);
  K = k;
}

void CmykToRgb(double C, double M, double Y, double K, uint8_t& r, uint8_t& g, uint8_t& b) {
  r = toByte(1.0 - (C * (1.0 - K) + K));
  g = toByte(1.0 - (M * (1.0 - K) + K));
  b = toByte(1.0 - (Y * (1.0 - K) + K));
}

}  // namespace plr
