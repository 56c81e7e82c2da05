// The dab mix kinds as functors: O and a from S, sA, D (as tinted), dA, the mix amount m,
// its complement mi and the four bank colours. "Mixed f" is oX = (f x m + mi x sX) >> 8.
// Unsigned 32-bit channel arithmetic; the signed steps are done in 64 bits.
#pragma once

#include <cstdint>

#include "paint/dab_kernel.h"

namespace plr {
namespace mix {

// Gives one dab pixel its colour and alpha before the row code composites it by coverage. Each
// functor's static apply reads the source and destination in px, fills px.o and px.a, and keeps no
// state of its own. Kinds that treat channels separately supply just f, and PerChannel feeds it
// through mixed. Kinds driven by the source grey pick a bank colour, the destination or the plain
// source for the whole pixel. LuminanceAlpha also overwrites px.d, which the row reads again after
// the mix.
inline uint32_t mixed(const MixParams& mp, uint32_t f, uint32_t s) { return (f * mp.m + mp.mi * s) >> 8; }
inline uint32_t grey(const MixPixel& px) { return (px.s[0] + px.s[1] + px.s[2]) / 3; }

// Copies exactly: 0xFFFF stays 0xFFFF here, while scaledSource turns it into 0xFEFF.
inline void passSource(MixPixel& px) {
  for (int i = 0; i < 3; ++i) px.o[i] = px.s[i];
  px.a = px.sA;
}
// Where the destination alpha is 0 the row has already put the source colour in d, so o is then
// the source colour with alpha 0.
inline void keep(MixPixel& px) {
  for (int i = 0; i < 3; ++i) px.o[i] = px.d[i];
  px.a = px.dA;
}
// The mix amount weighs colour alone; alpha is the source's whatever m is.
inline void mixedColour(const MixParams& mp, MixPixel& px, const uint32_t* f) {
  for (int i = 0; i < 3; ++i) px.o[i] = mixed(mp, f[i], px.s[i]);
  px.a = px.sA;
}
// (255 x s) >> 8: the source mixed with itself.
inline void scaledSource(MixPixel& px) {
  for (int i = 0; i < 3; ++i) px.o[i] = (255u * px.s[i]) >> 8;
  px.a = px.sA;
}

// Kinds whose f is a function of one channel's d and s.
template <class F>
struct PerChannel {
  // F::f takes d first and s second, which matters for the kinds that are not symmetric.
  static void apply(const MixParams& mp, MixPixel& px) {
    for (int i = 0; i < 3; ++i) px.o[i] = mixed(mp, F::f(px.d[i], px.s[i]), px.s[i]);
    px.a = px.sA;
  }
};

struct Normal {
  static void apply(const MixParams&, MixPixel& px) { passSource(px); }
};
// The largest product, 0xFFFF x 0xFFFF = 0xFFFE0001, still fits 32 bits; the shift makes it
// 0xFFFE, one short of full.
struct FMultiply {
  static uint32_t f(uint32_t d, uint32_t s) { return (d * s) >> 16; }
};
struct FScreen {
  static uint32_t f(uint32_t d, uint32_t s) { return 0xFFFF - (((0xFFFF - d) * (0xFFFF - s)) >> 16); }
};
struct FDarken {
  static uint32_t f(uint32_t d, uint32_t s) { return d < s ? d : s; }
};
struct FLighten {
  static uint32_t f(uint32_t d, uint32_t s) { return d > s ? d : s; }
};
struct FDifference {
  static uint32_t f(uint32_t d, uint32_t s) {
    const int64_t v = int64_t(d) - int64_t(s);
    return uint32_t(v < 0 ? -v : v);
  }
};
// Gives d + s up to 0xFFFF and folds back down beyond it: 0xC000 with 0xC000 gives 0x7FFE.
struct FNegation {
  static uint32_t f(uint32_t d, uint32_t s) {
    int64_t v = 0xFFFF - int64_t(d) - int64_t(s);
    if (v < 0) v = -v;
    return uint32_t(0xFFFF - v);
  }
};
// Shifting by 15 subtracts twice the product: 0xFFFF with 0 stays 0xFFFF, 0xFFFF with 0xFFFF falls
// to 2.
struct FExclusion {
  static uint32_t f(uint32_t d, uint32_t s) { return d + s - ((d * s) >> 15); }
};
// A dark d doubles the product, a light d doubles the screen. At d = 0x7FFF the upper branch gives
// exactly s; taking that branch one step lower would let its subtraction wrap below zero.
struct FOverlay {
  static uint32_t f(uint32_t d, uint32_t s) {
    return d < 0x7FFF ? (d * s) >> 15 : 0xFFFF - (((0xFFFF - d) * (0xFFFF - s)) >> 15);
  }
};
// FOverlay with d and s exchanged: here the source picks the branch.
struct FHardLight {
  static uint32_t f(uint32_t d, uint32_t s) {
    return s < 0x7FFF ? (d * s) >> 15 : 0xFFFF - (((0xFFFF - d) * (0xFFFF - s)) >> 15);
  }
};
struct FSoftLight {
  static uint32_t f(uint32_t d, uint32_t s) {
    const uint32_t p = (d * s) >> 16;
    const uint32_t q = 0xFFFF - (((0xFFFF - d) * (0xFFFF - s)) >> 16);
    return ((q - p) * d + p) >> 16;
  }
};
// The test for a full s avoids dividing by zero. d x 65536 is at most 0xFFFF0000, so it fits;
// 0x4000 with s = 0x7FFF gives 0x8000.
struct FDodge {
  static uint32_t f(uint32_t d, uint32_t s) {
    if (s == 0xFFFF) return 0xFFFF;
    const uint32_t v = (d * 65536u) / (0xFFFF - s);
    return v < 0xFFFF ? v : 0xFFFF;
  }
};
// s = 0 returns before the division, even for a full d. For d = 0xC000 and s = 0x8000, v is 0x7FFE
// and the result 0x8001.
struct FBurn {
  static uint32_t f(uint32_t d, uint32_t s) {
    if (s == 0) return 0;
    const uint32_t v = ((0xFFFF - d) * 65536u) / s;
    return 0xFFFF - (v < 0xFFFF ? v : 0xFFFF);
  }
};
struct FReflect {
  static uint32_t f(uint32_t d, uint32_t s) {
    if (s == 0xFFFF) return 0xFFFF;
    const uint32_t v = (d * d) / (0xFFFF - s);
    return v < 0xFFFF ? v : 0xFFFF;
  }
};
// FReflect with d and s exchanged, so the zero divisor to avoid is at a full d.
struct FGlow {
  static uint32_t f(uint32_t d, uint32_t s) {
    if (d == 0xFFFF) return 0xFFFF;
    const uint32_t v = (s * s) / (0xFFFF - d);
    return v < 0xFFFF ? v : 0xFFFF;
  }
};
struct FAdd {
  static uint32_t f(uint32_t d, uint32_t s) { return d + s < 0xFFFF ? d + s : 0xFFFF; }
};
// Signed 64-bit, so a sum under 0xFFFF goes negative and becomes 0 instead of wrapping; 0xC000
// with 0x8000 gives 0x4001.
struct FSubtract {
  static uint32_t f(uint32_t d, uint32_t s) {
    const int64_t v = int64_t(d) + int64_t(s) - 0xFFFF;
    return v > 0 ? uint32_t(v) : 0;
  }
};
// Four levels in each of three channels make 64 colours; d plays no part.
struct F64Colours {
  static uint32_t f(uint32_t, uint32_t s) {
    return s < 0x2AAA ? 0 : s < 0x7FFF ? 0x5555 : s < 0xD555 ? 0xAAAA : 0xFFFF;
  }
};
struct F27Colours {
  static uint32_t f(uint32_t, uint32_t s) { return s < 0x5555 ? 0 : s < 0xAAAA ? 0x7FFF : 0xFFFF; }
};

// Bank colour chosen by the source grey.
struct TwoColours {
  static void apply(const MixParams& mp, MixPixel& px) {
    mixedColour(mp, px, mp.bank[grey(px) < 0x7FFF ? 0 : 1]);
  }
};
struct ThreeColours {
  static void apply(const MixParams& mp, MixPixel& px) {
    const uint32_t L = grey(px);
    mixedColour(mp, px, mp.bank[L < 0x5555 ? 0 : L < 0xAAAA ? 1 : 2]);
  }
};
struct FourColours {
  static void apply(const MixParams& mp, MixPixel& px) {
    const uint32_t L = grey(px);
    mixedColour(mp, px, mp.bank[L < 0x3FFF ? 0 : L < 0x7FFF ? 1 : L < 0xBFFF ? 2 : 3]);
  }
};
// A gradient over the grey: bank 0 at black, bank 1 at the middle, bank 2 at white.
struct Colorize {
  static void apply(const MixParams& mp, MixPixel& px) {
    const int64_t L = grey(px);
    uint32_t f[3];
    if (L < 0x7FFF) {
      // t runs 0..255 here; L = 0x4000 gives 128, an even mix of banks 0 and 1.
      const int64_t t = (2 * L) >> 8;
      for (int i = 0; i < 3; ++i)
        f[i] = uint32_t((int64_t(mp.bank[1][i]) * t + int64_t(mp.bank[0][i]) * (256 - t)) >> 8);
    } else {
      // t restarts at 0 for L = 0x7FFF, giving bank 1 exactly, and reaches 256 at L = 0xFFFF,
      // giving bank 2 exactly.
      const int64_t t = (2 * L - 0xFFFE) >> 8;
      for (int i = 0; i < 3; ++i)
        f[i] = uint32_t((int64_t(mp.bank[2][i]) * t + int64_t(mp.bank[1][i]) * (256 - t)) >> 8);
    }
    mixedColour(mp, px, f);
  }
};
struct OneColourLow {
  static void apply(const MixParams& mp, MixPixel& px) {
    const uint32_t d[3] = {px.d[0], px.d[1], px.d[2]};
    mixedColour(mp, px, grey(px) < 0x7FFF ? mp.bank[0] : d);
  }
};
// The test is strict, as in OneColourLow, so a grey of exactly 0x7FFF takes the destination in
// both.
struct OneColourHigh {
  static void apply(const MixParams& mp, MixPixel& px) {
    const uint32_t d[3] = {px.d[0], px.d[1], px.d[2]};
    mixedColour(mp, px, grey(px) > 0x7FFF ? mp.bank[0] : d);
  }
};
struct ColourHighLow {
  static void apply(const MixParams& mp, MixPixel& px) {
    const uint32_t L = grey(px);
    if (L < 0x4FFF) mixedColour(mp, px, mp.bank[0]);
    else if (L > 0xBFFF) mixedColour(mp, px, mp.bank[1]);
    else scaledSource(px);
  }
};
struct ClampLow {
  static void apply(const MixParams&, MixPixel& px) {
    if (grey(px) < 0x4FFF) keep(px);
    else scaledSource(px);
  }
};
struct ClampHigh {
  static void apply(const MixParams&, MixPixel& px) {
    if (grey(px) > 0xBFFF) keep(px);
    else scaledSource(px);
  }
};
struct ClampHighLow {
  static void apply(const MixParams&, MixPixel& px) {
    const uint32_t L = grey(px);
    if (L < 0x4FFF || L > 0xBFFF) keep(px);
    else scaledSource(px);
  }
};
struct LowLiner {
  static void apply(const MixParams& mp, MixPixel& px) {
    if (grey(px) <= 0x2FFF) mixedColour(mp, px, mp.bank[0]);
    else keep(px);
  }
};
struct HighLiner {
  static void apply(const MixParams& mp, MixPixel& px) {
    if (grey(px) >= 0xDFFF) mixedColour(mp, px, mp.bank[0]);
    else keep(px);
  }
};
struct BandColour {
  static void apply(const MixParams& mp, MixPixel& px) {
    const int32_t k = mp.bandShift;
    // Clears the low k bits: k = 12 turns 0xABCD into 0xA000. A k outside 0..15 gives black and
    // also keeps the shift defined.
    for (int i = 0; i < 3; ++i) px.o[i] = (k >= 0 && k <= 15) ? (px.s[i] >> k) << k : 0;
    px.a = px.sA;
  }
};
struct LuminanceAlpha {
  static void apply(const MixParams&, MixPixel& px) {
    const uint32_t L = grey(px);
    // d is set to the same mid grey, so compositing at partial coverage blends grey with grey and
    // only alpha carries the picture.
    for (int i = 0; i < 3; ++i) px.o[i] = px.d[i] = 0x7FFF;
    px.a = L;
  }
};

}  // namespace mix
}  // namespace plr
