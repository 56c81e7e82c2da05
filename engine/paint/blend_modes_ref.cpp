// Scalar reference of the compositor: the per-mode formulas and the per-pixel steps, written
// plainly. Every fast kernel must give exactly these results.
//
// Pixel format: RGBA64 (red, green, blue, alpha uint16), straight alpha. Unsigned 32-bit
// arithmetic on 16-bit values; double only in modes 18, 27, 28 and 30..34.
#include <cstring>

#include "paint/blend_modes.h"

namespace plr {
namespace {

// The product of two full channels is 0xFFFE0001, which still fits uint32_t; the integer formulas
// below depend on that.
constexpr uint32_t kFull = 0xFFFF;

// The shading constants are the doubles nearest to these fractions.
constexpr double kInv32767 = 3.051850947599719e-05;
constexpr double kInv65535 = 1.5259021896696422e-05;
constexpr double kInv28672 = 3.487723214285714e-05;
constexpr double kInv30000 = 3.3333333333333335e-05;
// The comparison is exact, so a mistyped digit that changes the double stops the build instead of
// shifting results.
static_assert(kInv32767 == 1.0 / 32767 && kInv65535 == 1.0 / 65535, "shading constants");
static_assert(kInv28672 == 1.0 / 28672 && kInv30000 == 1.0 / 30000, "shading constants");

inline uint32_t grey(const uint32_t c[3]) { return (c[0] + c[1] + c[2]) / 3; }
inline uint32_t minU(uint32_t a, uint32_t b) { return a < b ? a : b; }

// trunc toward zero, then limited to a channel: shading can leave 0..0xFFFF and a negative
// double must not be converted to unsigned.
inline uint32_t channelFromDouble(double v) {
  if (v <= 0.0) return 0;
  if (v >= 65535.0) return kFull;
  return uint32_t(v);
}

inline void setAll(uint32_t S[3], uint32_t v) { S[0] = S[1] = S[2] = v; }

// Coverage below the middle darkens S, above it lightens, by twice the distance.
void shiftByAlpha(uint32_t S[3], uint32_t a) {
  for (int c = 0; c < 3; ++c) {
    if (a < 0x7FFF) {
      uint32_t d = 2 * (0x7FFF - a);
      S[c] = S[c] >= d ? S[c] - d : 0;
    } else {
      // 0xFFFE is twice 0x7FFF, so d is 0 at the middle and 0x10000 at full coverage, enough to
      // turn every channel white.
      uint32_t d = 2 * a - 0xFFFE;
      S[c] = minU(S[c] + d, kFull);
    }
  }
}

// The source's grey embosses the destination colour.
void reliefOfD(uint32_t S[3], const uint32_t D[3], uint32_t g) {
  for (int c = 0; c < 3; ++c) {
    if (g < 0x7FFF) {
      // With g = 0x3FFF the distance is 16384 and e is 28672. S is only written here, so callers
      // must work out g from the old S beforehand.
      uint32_t e = uint32_t(double(0x7FFF - g) * 1.75);
      S[c] = D[c] > e ? D[c] - e : 0;
    } else {
      uint32_t e = uint32_t(double(g - 0x7FFF) * 1.75);
      S[c] = minU(D[c] + e, kFull);
    }
  }
}

// Shading about a pivot: above it lightens with f = (a - pivot) x up, else darkens with
// f = (pivot - a) x down.
void shade(uint32_t S[3], uint32_t a, uint32_t pivot, double up, double down) {
  // a equal to the pivot takes the darkening branch with f = 0 and changes nothing. f may pass 1:
  // pivot 0x7FFF with kInv32767 gives 32768 / 32767 at full coverage, and channelFromDouble limits
  // the overshoot.
  if (a > pivot) {
    double f = double(a - pivot) * up;
    for (int c = 0; c < 3; ++c) S[c] = channelFromDouble(double(kFull - S[c]) * f + double(S[c]));
  } else {
    double f = double(pivot - a) * down;
    for (int c = 0; c < 3; ++c) S[c] = channelFromDouble(double(S[c]) - double(S[c]) * f);
  }
}

void hardEdge(uint32_t& a, uint32_t& t) {
  if (a == 0) return;
  // Coverage 0x1FFE vanishes and 0x1FFF becomes full, with no step between.
  a = a < 0x1FFF ? 0 : kFull;
  t = kFull - a;
}

void softEdge(uint32_t& a, uint32_t& t) {
  if (a == 0) return;
  // Between 0x1FFF and 0x23FF coverage ramps up by 64 per step: 0x1FFF gives 0, 0x21FF gives
  // 0x7FFF and 0x23FE gives 0xFFBF.
  if (a < 0x1FFF)
    a = 0;
  else if (a < 0x23FF)
    a = kFull - minU((0x23FF - a) * 64, kFull);
  else
    a = kFull;
  t = kFull - a;
}

}  // namespace

namespace blendref {

// Dividing by 65536 rather than 65535 makes full times full 0xFFFE; fast kernels must reproduce
// that.
uint32_t multiply(uint32_t s, uint32_t b, uint32_t) { return (s * b) >> 16; }
uint32_t screen(uint32_t s, uint32_t b, uint32_t) { return kFull - (((kFull - s) * (kFull - b)) >> 16); }
uint32_t darken(uint32_t s, uint32_t b, uint32_t) { return s < b ? s : b; }
uint32_t lighten(uint32_t s, uint32_t b, uint32_t) { return s > b ? s : b; }
uint32_t difference(uint32_t s, uint32_t b, uint32_t) { return b > s ? b - s : s - b; }
uint32_t negation(uint32_t s, uint32_t b, uint32_t) {
  // Signed because s + b can exceed 0xFFFF: s = 0xC000 and b = 0x8000 give x = -16385 and a result
  // of 0xBFFE.
  int32_t x = int32_t(kFull) - int32_t(s) - int32_t(b);
  return kFull - uint32_t(x < 0 ? -x : x);
}
// Two full channels give 0x1FFFE - 0x1FFFC = 2, not 0, because of the truncated shift.
uint32_t exclusion(uint32_t s, uint32_t b, uint32_t) { return s + b - ((s * b) >> 15); }
uint32_t overlay(uint32_t s, uint32_t b, uint32_t) {
  // Splitting at 0x7FFF keeps the doubled product inside a channel: b = 0x7FFF with s = 0
  // subtracts exactly 0xFFFF and gives 0.
  return b < 0x7FFF ? (s * b) >> 15 : kFull - (((kFull - s) * (kFull - b)) >> 15);
}
uint32_t hardLight(uint32_t s, uint32_t b, uint32_t) {
  // Same arithmetic as overlay, but the source picks the branch instead of the base.
  return s < 0x7FFF ? (s * b) >> 15 : kFull - (((kFull - s) * (kFull - b)) >> 15);
}
uint32_t softLight(uint32_t s, uint32_t b, uint32_t) {
  uint32_t p = (s * b) >> 16;
  uint32_t q = kFull - (((kFull - s) * (kFull - b)) >> 16);
  return ((q - p) * b + p) >> 16;
}
uint32_t dodge(uint32_t s, uint32_t b, uint32_t) {
  // Full s would divide by zero. Otherwise s = 0x8000 and b = 0x4000 give 0x40000000 / 0x7FFF =
  // 0x8001.
  if (s == kFull) return kFull;
  return minU((b << 16) / (kFull - s), kFull);
}
uint32_t burn(uint32_t s, uint32_t b, uint32_t) {
  if (s == 0) return 0;
  uint32_t q = ((kFull - b) << 16) / s;
  // The test comes before the subtraction because a larger q would wrap around; s = 0x8000 and b =
  // 0xC000 give q = 0x7FFE and 0x8001.
  return q > kFull ? 0 : kFull - q;
}
uint32_t reflect(uint32_t s, uint32_t b, uint32_t) {
  if (s == kFull) return kFull;
  return minU((b * b) / (kFull - s), kFull);
}
// This is reflect with source and base exchanged, so here the full base needs the guard against
// division by zero.
uint32_t glow(uint32_t s, uint32_t b, uint32_t) {
  if (b == kFull) return kFull;
  return minU((s * s) / (kFull - b), kFull);
}
uint32_t add(uint32_t s, uint32_t b, uint32_t) { return minU(s + b, kFull); }
// A full source leaves the base as it is; s = 0xC000 and b = 0x8000 give 0x8001.
uint32_t subtract(uint32_t s, uint32_t b, uint32_t) { return s + b > kFull ? s + b - kFull : 0; }
uint32_t texturize(uint32_t, uint32_t b, uint32_t g) {
  // The source's grey, not its channel, sets the shift, so all three channels move by the same
  // amount and grey 0x7FFF changes nothing.
  if (g < 0x7FFF) {
    uint32_t d = 0x7FFF - g;
    return b > d ? b - d : 0;
  }
  return minU(b + (g - 0x7FFF), kFull);
}
uint32_t texturize2(uint32_t, uint32_t b, uint32_t g) {
  if (g < 0x7FFF) {
    uint32_t e = uint32_t(double(0x7FFF - g) * 1.75);
    return b > e ? b - e : 0;
  }
  uint32_t e = uint32_t(double(g - 0x7FFF) * 1.75);
  return minU(b + e, kFull);
}
uint32_t texturize3(uint32_t, uint32_t b, uint32_t) { return b; }

void alphaFilter(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t*) {
  setAll(S, kFull);
  // t must take the old coverage before a is overwritten. Uncovered pixels therefore end up fully
  // white.
  t = a;
  a = kFull - a;
}
void alphaBlackOutline(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t*) {
  // Only partial coverage is rewritten, to opaque black; 0 and values from 0xFF00 up pass through.
  if (a > 0 && a < 0xFF00) {
    setAll(S, 0);
    a = kFull;
    t = 0;
  }
}
// The two outline tints differ only in the coverage they give the inside.
void outlineTint(uint32_t& a, uint32_t& t, uint32_t insideA, uint32_t insideT) {
  if (a == 0) return;
  // Faint coverage is inverted, so 0x1000 becomes 0xEFFF with t = 0x1000. The inside pairs passed
  // in also sum to 0xFFFF, keeping a + t = 0xFFFF.
  if (a < 0x2FFF) {
    a = kFull - a;
    t = kFull - a;
  } else {
    a = insideA;
    t = insideT;
  }
}
void alphaOutlineTint1(uint32_t*, uint32_t& a, uint32_t& t, const uint32_t*) { outlineTint(a, t, 0x2FFF, 0xD000); }
void alphaOutlineTint2(uint32_t*, uint32_t& a, uint32_t& t, const uint32_t*) { outlineTint(a, t, 0x7FFF, 0x8000); }
void alphaInvert(uint32_t*, uint32_t& a, uint32_t& t, const uint32_t*) {
  // Uncovered pixels stay uncovered, so the inversion cannot flood the area around the shape.
  if (a == 0) return;
  a = kFull - a;
  t = kFull - a;
}
void alphaShader(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t*) {
  if (a == 0) return;
  // The coverage has to be copied into the colour before it is replaced by full.
  setAll(S, a);
  a = kFull;
  t = 0;
}
void alphaShaderColor(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t*) {
  if (a == 0) return;
  shiftByAlpha(S, a);
  a = kFull;
  t = 0;
}
void alphaShaderTexture2(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t D[3]) {
  if (a == 0) return;
  shiftByAlpha(S, a);
  a = kFull;
  t = 0;
  // grey(S) is evaluated before the call overwrites S, so the relief follows the already shifted
  // source colour.
  reliefOfD(S, D, grey(S));
}
void alphaHighlightTexture2(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t D[3]) {
  if (a == 0) return;
  if (a < 0x7FFF) {
    // a = 0x6000 gives drop 0x3FFE and coverage 0x2002; from 0x5554 down the result is 0.
    uint32_t drop = 2 * (0x7FFF - a);
    a = a >= drop ? a - drop : 0;
  } else {
    shiftByAlpha(S, a);
    a = kFull;
  }
  t = kFull - a;
  reliefOfD(S, D, grey(S));
}
void alphaSmooth(uint32_t*, uint32_t& a, uint32_t& t, const uint32_t*) {
  if (a == 0) return;
  if (a >= 0x7FFF) {
    a = kFull;
  } else {
    // Steeper than in alphaHighlightTexture2: a = 0x7000 gives drop 0x3FFC and coverage 0x3004.
    uint32_t drop = 4 * (0x7FFF - a);
    a = a >= drop ? a - drop : 0;
  }
  t = kFull - a;
}
void alphaSmoothLum(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t*) {
  // Shading must precede the edge step, which replaces the coverage it reads with 0 or 0xFFFF. The
  // same order holds in the variants below.
  shade(S, a, 0x7FFF, kInv32767, kInv32767);
  hardEdge(a, t);
}
void alphaSmoothLum2(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t*) {
  // The smaller darkening factor reaches only about one half at zero coverage, so the colour never
  // goes fully black there.
  shade(S, a, 0x7FFF, kInv32767, kInv65535);
  hardEdge(a, t);
}
void alphaSmoothLum3(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t*) {
  // With pivot 0x8FFE the darkening factor passes 1 below coverage 6862, where the colour is
  // already limited to 0.
  shade(S, a, 0x8FFE, kInv28672, kInv30000);
  hardEdge(a, t);
}
void alphaSmoothLum4(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t*) {
  shade(S, a, 0x8FFE, kInv28672, kInv30000);
  softEdge(a, t);
}
void alphaSmoothLum5(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t*) {
  shade(S, a, 0x7FFF, kInv32767, kInv32767);
  softEdge(a, t);
}
void alphaOverlayOutline(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t D[3]) {
  // Uncovered pixels become opaque white and partly covered ones take the destination's own
  // colour; from 0xFF00 up the source paints as usual.
  if (a == 0) {
    setAll(S, kFull);
  } else if (a < 0xFF00) {
    S[0] = D[0];
    S[1] = D[1];
    S[2] = D[2];
  } else {
    return;
  }
  a = kFull;
  t = 0;
}
void alphaHighlight(uint32_t*, uint32_t& a, uint32_t& t, const uint32_t*) {
  if (a > 0x7F00) {
    a = 0;
    t = kFull;
  }
}
void layerMask(uint32_t*, uint32_t& a, uint32_t& t, const uint32_t*) {
  a = 0;
  t = kFull;
}
void luminanceAlpha(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t*) {
  // The grey is read before setAll destroys the colour. The incoming coverage, and with it mask
  // and opacity, is ignored.
  uint32_t g = grey(S);
  setAll(S, kFull);
  a = g;
  t = kFull - g;
}
void luminanceAlphaInvert(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t*) {
  uint32_t g = grey(S);
  setAll(S, 0);
  a = kFull - g;
  t = g;
}

}  // namespace blendref

void compositePixelRef(const uint16_t* s, const uint16_t* m, uint16_t* d, int32_t mode,
                       uint32_t opacity, bool preserveAlpha) {
  // An index outside the table falls back to entry 0, whose family calls neither formula pointer.
  const BlendModeEntry& e = kBlendModeTable[normalizedBlendIndex(mode)];
  uint32_t S[3] = {s[0], s[1], s[2]};
  uint32_t sA = s[3];
  // 1. a fully transparent mask pixel leaves the source alone
  if (m && m[3] > 0) sA = (((uint32_t(m[0]) + m[1] + m[2]) / 3) * sA) >> 16;
  // 2. coverage
  uint32_t a = (sA * opacity) >> 8;
  // Opacity 256 keeps sA and 128 turns 0xFFFF into 0x7FFF. Anything above 256 could push a past
  // 0xFFFF and make t wrap.
  uint32_t t = kFull - a;
  const uint32_t D[3] = {d[0], d[1], d[2]};
  const uint32_t dA = d[3];
  // 3. coverage modes
  if (e.family == ModeFamily::Coverage) e.coverage(S, a, t, D);
  // 4. base colour and new alpha
  const uint32_t k = ((kFull - dA) * a) >> 16;
  uint32_t B[3];
  for (int c = 0; c < 3; ++c) {
    // A transparent destination contributes no colour. The opaque case is separate because the
    // general formula with k = 0 would turn 0x8000 into 0x7FFF.
    if (dA == 0)
      B[c] = S[c];
    else if (dA == kFull)
      B[c] = D[c];
    else
      B[c] = (((k * S[c]) >> 8) + (((kFull - k) * D[c]) >> 8)) >> 8;
  }
  // k is the alpha gained: dA = 0x8000 and a = 0x8000 give k = 0x3FFF and a new alpha of 0xBFFF.
  const uint32_t newA = minU(dA + k, kFull);
  // 5. colour modes, 6. result
  const uint32_t g = grey(S);
  for (int c = 0; c < 3; ++c) {
    uint32_t R = e.family == ModeFamily::Colour ? e.colour(S[c], B[c], g) : S[c];
    // Each product is shifted on its own, so merging the shifts can change the result by one.
    // Pixels with a = 0 cannot be skipped either: t = 0xFFFF and B = 0x8000 give 0x7FFF.
    d[c] = uint16_t((((t * B[c]) >> 8) + ((a * R) >> 8)) >> 8);
  }
  // 7. alpha
  if (!preserveAlpha) d[3] = uint16_t(newA);
}

namespace {

void refLayerRow(const uint16_t* src, const uint16_t* mask, uint16_t* dst, int32_t n,
                 const RowParams& p) {
  for (int32_t i = 0; i < n; ++i)
    compositePixelRef(src + 4 * size_t(i), mask ? mask + 4 * size_t(i) : nullptr, dst + 4 * size_t(i),
                      p.mode, p.opacity, p.preserveAlpha);
}

// The view composites onto an opaque running colour: the destination alpha is 0xFFFF.
void refViewRow(const uint16_t* src, const uint16_t* mask, AccRow& acc, int32_t n,
                const RowParams& p) {
  for (int32_t i = 0; i < n; ++i) {
    // The opaque alpha makes k zero, so the base is exactly the running colour.
    uint16_t d[4] = {uint16_t(acc.r[i]), uint16_t(acc.g[i]), uint16_t(acc.b[i]), 0xFFFF};
    compositePixelRef(src + 4 * i, mask ? mask + 4 * i : nullptr, d, p.mode, p.opacity, true);
    acc.r[i] = d[0];
    acc.g[i] = d[1];
    acc.b[i] = d[2];
  }
}

// a = 0xFFFF, t = 0, R = the layer's colour, then the usual result step.
void refOwnColourRow(const uint16_t* src, AccRow& acc, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    // Not a plain copy like refBaseRow: the truncation takes 0x8000 to 0x7FFF.
    acc.r[i] = ((kFull * src[4 * i + 0]) >> 8) >> 8;
    acc.g[i] = ((kFull * src[4 * i + 1]) >> 8) >> 8;
    acc.b[i] = ((kFull * src[4 * i + 2]) >> 8) >> 8;
  }
}

void refBaseRow(const uint16_t* src, AccRow& acc, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    acc.r[i] = src[4 * i];
    acc.g[i] = src[4 * i + 1];
    acc.b[i] = src[4 * i + 2];
  }
}

void refTraceRow(const uint16_t* src, AccRow& acc, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    // The planes are 32 bits wide, so the sum of two full channels, 0x1FFFE, does not overflow
    // before halving.
    acc.r[i] = (acc.r[i] + src[4 * i]) >> 1;
    acc.g[i] = (acc.g[i] + src[4 * i + 1]) >> 1;
    acc.b[i] = (acc.b[i] + src[4 * i + 2]) >> 1;
  }
}

void refPackRow(const AccRow& acc, uint32_t* words, int32_t n) {
  // Red 0x1234, green 0x5678 and blue 0x9ABC pack to 0x0012569A; the top byte stays 0.
  for (int32_t i = 0; i < n; ++i)
    words[i] = (acc.b[i] >> 8) | ((acc.g[i] >> 8) << 8) | ((acc.r[i] >> 8) << 16);
}

void refStoreBGR(const AccRow& acc, uint8_t* out, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    out[3 * i] = uint8_t(acc.b[i] >> 8);
    out[3 * i + 1] = uint8_t(acc.g[i] >> 8);
    out[3 * i + 2] = uint8_t(acc.r[i] >> 8);
  }
}

struct RefModes {
  ModeKernels modes[kBlendModeCount];
};
constexpr RefModes makeRefModes() {
  RefModes r{};
  // Every slot holds the same two functions, which read the mode, alpha flag and null mask at run
  // time. RowParams must therefore carry the right mode even though the kernel was looked up by
  // mode.
  for (ModeKernels& k : r.modes) {
    k.layer[0][0] = k.layer[0][1] = k.layer[1][0] = k.layer[1][1] = refLayerRow;
    k.view[0] = k.view[1] = refViewRow;
  }
  return r;
}
constexpr RefModes kRefModes = makeRefModes();

}  // namespace

// The null last entry is reorder, so callers must test it before calling.
const KernelSet kReferenceKernels = {"reference", kRefModes.modes, refOwnColourRow,
                                     {refBaseRow, refTraceRow, refPackRow, refStoreBGR, nullptr}};

}  // namespace plr
