// Fast dab rows and the mix kind table. A row is done in two passes: the coverage of
// every column first (shape, grit, opacity, texture, mask, solid mode: plain loops over
// the row), then the painted pixels, through a loop specialised at compile time for the
// mix kind and for which options the dab uses. Must match referenceDabRow bit for bit,
// including the order of random draws and of pick-up buffer reads and writes.
// Pixel format and channel algebra: see dab_kernel.h.
#include <cstddef>
#include <cstdint>

#include "paint/dab_internal.h"
#include "paint/dab_kernel.h"
#include "paint/dab_mix.h"

namespace plr {
namespace {

enum RemixMode { kNoRemix, kAlwaysRemix, kRuntimeRemix };

// Coverage pass for one row; gives how many leading columns may paint. cov[j] = 0 skips.
template <bool kIdentity>
int32_t sampleRowStraight(const DabParams& p, const DabRow& row, uint32_t* cov, uint32_t* idx) {
  const int32_t sy = row.shapeRow;
  if (sy < 0 || sy >= p.size) return 0;
  const int32_t m = p.validCols;
  const uint32_t base = uint32_t(sy) * uint32_t(p.maxBrush) + uint32_t(p.colStart);
  if constexpr (kIdentity) {
    const uint16_t* sh = p.shape + base;
    for (int32_t j = 0; j < m; ++j) {
      idx[j] = base + uint32_t(j);
      cov[j] = sh[j];
    }
    if (p.pattern) {
      const uint8_t* pat = p.pattern + base;
      const uint32_t thr = uint32_t(p.densityThreshold);
      if (p.densityThreshold < 0) {
        for (int32_t j = 0; j < m; ++j) cov[j] = 0;
      } else {
        for (int32_t j = 0; j < m; ++j) cov[j] = pat[j] > thr ? 0 : cov[j];
      }
    }
  } else {
    const uint32_t rowBase = uint32_t(sy) * uint32_t(p.maxBrush);
    for (int32_t j = 0; j < m; ++j) {
      const uint32_t i = rowBase + uint32_t(p.colStart + p.table[j]);
      idx[j] = i;
      cov[j] = p.shape[i];
    }
    if (p.pattern)
      for (int32_t j = 0; j < m; ++j)
        if (int32_t(p.pattern[idx[j]]) > p.densityThreshold) cov[j] = 0;
  }
  return m;
}

int32_t sampleRowRotated(const DabParams& p, const DabRow& row, uint32_t* cov, uint32_t* idx) {
  const int32_t cols = p.x1 - p.x0;
  for (int32_t j = 0; j < cols; ++j) {
    int32_t sx = p.colStart + p.table[j], sy = row.shapeRow;
    rotateSample(p, sx, sy);
    if (sx < 0 || sy < 0 || sx >= p.size || sy >= p.size) {
      cov[j] = 0;
      idx[j] = 0;
      continue;
    }
    const uint32_t i = uint32_t(sy) * uint32_t(p.maxBrush) + uint32_t(sx);
    idx[j] = i;
    cov[j] = (p.pattern && int32_t(p.pattern[i]) > p.densityThreshold) ? 0 : p.shape[i];
  }
  return cols;
}

int32_t coverageRow(const DabParams& p, const DabRow& row, uint32_t* cov, uint32_t* idx) {
  int32_t n;
  if (p.rotate) n = sampleRowRotated(p, row, cov, idx);
  else if (p.identityTable) n = sampleRowStraight<true>(p, row, cov, idx);
  else n = sampleRowStraight<false>(p, row, cov, idx);
  if (n <= 0) return 0;
  if (p.opacityScale) {
    const uint32_t f = uint32_t(p.opacityFactor);
    for (int32_t j = 0; j < n; ++j) cov[j] = (cov[j] * f) >> 7;
  }
  const size_t canvasStart = size_t(row.y) * size_t(p.width) + size_t(p.x0);
  if (p.texture) {
    const uint8_t* tx = p.texture + canvasStart;
    for (int32_t j = 0; j < n; ++j) {
      const uint32_t t = tx[j];
      cov[j] = t < 255 ? (t * cov[j]) >> 8 : cov[j];
    }
  }
  if (p.mask) {
    const uint16_t* mk = p.mask + canvasStart;
    for (int32_t j = 0; j < n; ++j) {
      const uint32_t v = mk[j];
      cov[j] = v < 0xFFFF ? (v * cov[j]) >> 16 : cov[j];
    }
  }
  if (p.solid)
    for (int32_t j = 0; j < n; ++j) cov[j] = cov[j] ? 0xFFFF : 0;
  return n;
}

// Painted-pixel pass. kPickup: colour from the BlendBuffer; kExtras: the rarely used
// options are tested per dab at run time, otherwise they are known to be off.
template <class Mix, bool kPickup, bool kExtras, RemixMode kRemix>
void fastRow(const DabParams& p, DabRow& row) {
  uint32_t cov[kMaxDabSamples];
  uint32_t idx[kMaxDabSamples];
  const int32_t n = coverageRow(p, row, cov, idx);
  if (n <= 0) return;

  uint16_t* trow = p.target + (size_t(row.y) * size_t(p.width) + size_t(p.x0)) * 4;
  const uint32_t c0 = p.c[0], c1 = p.c[1], c2 = p.c[2], c3 = p.c[3];
  const int64_t keepW = 256 - int64_t(p.primary);
  const uint32_t rs = p.strength, rks = 256 - p.strength;
  uint32_t rng = *row.rng;

  for (int32_t j = 0; j < n; ++j) {
    uint32_t cv = cov[j];
    if (cv == 0) continue;
    MixPixel px;
    uint16_t* buf = nullptr;
    if constexpr (kPickup) {
      buf = p.buffer + size_t(idx[j]) * 4;
      px.s[0] = buf[0];
      px.s[1] = buf[1];
      px.s[2] = buf[2];
      px.sA = buf[3];
      if constexpr (kExtras) {
        if (p.imageBrush && px.sA < 0xFFFF) {
          cv = (cv * px.sA) >> 16;
          px.sA = 0xFFFF;
          if (cv == 0) cv = 1;
        }
        if (p.pixColorVary > 0 && row.pc.usable()) {
          const int64_t rem = row.pc.next() % uint32_t(p.pixColorVary);
          const int64_t delta = (int64_t(p.pixColorVary & ~1) - 2 * rem) * 128;
          for (int i = 0; i < 3; ++i) px.s[i] = clamp16(int64_t(px.s[i]) + delta);
        }
        if (p.pixLumVary > 0 && row.pl.usable()) luminanceStep(p.pixLumVary, row.pl.next(), px.s);
      }
      if (p.primary != 0) {
        for (int i = 0; i < 3; ++i) px.s[i] = uint32_t((keepW * px.s[i] + p.primaryC[i]) >> 8);
        px.sA = uint32_t((keepW * px.sA + p.primaryC[3]) >> 8);
      }
    } else {
      px.s[0] = c0;
      px.s[1] = c1;
      px.s[2] = c2;
      px.sA = c3;
      if constexpr (kExtras) {
        if (p.pixColorVary > 0) {
          const int64_t rem = int64_t(engineDraw(rng)) % p.pixColorVary;
          const int64_t delta = (int64_t(p.pixColorVary / 2) - rem) * 256;
          for (int i = 0; i < 3; ++i) px.s[i] = clamp16(int64_t(p.c[i]) + delta);
          px.sA = clamp16(int64_t(c3) + delta);
        }
        if (p.pixLumVary > 0 && row.pl.usable()) {
          uint32_t x[3] = {c0, c1, c2};
          luminanceStep(p.pixLumVary, row.pl.next(), x);
          for (int i = 0; i < 3; ++i) px.s[i] = x[i];
        }
      }
    }

    uint16_t* t = trow + size_t(j) * 4;
    px.d[0] = t[0];
    px.d[1] = t[1];
    px.d[2] = t[2];
    const uint32_t dA = t[3];
    px.dA = dA;
    if (dA == 0) {
      px.d[0] = px.s[0];
      px.d[1] = px.s[1];
      px.d[2] = px.s[2];
    } else if (dA < 0xFFFF) {
      const uint32_t k = ((0xFFFF - dA) * cv) >> 16;
      const uint32_t k3 = 3 * k < 0xFFFF ? 3 * k : 0xFFFF;
      const uint32_t w = 0xFFFF - k3;
      for (int i = 0; i < 3; ++i) px.d[i] = (((w * px.d[i]) >> 8) + ((k3 * px.s[i]) >> 8)) >> 8;
    }

    if constexpr (kExtras) {
      if (p.erase) px.sA = 0;
    }
    px.a = px.sA;
    Mix::apply(p.mix, px);

    uint32_t newA = px.a;
    if (cv < 0xFFFF) {
      const uint32_t u = 0x10000 - cv;
      for (int i = 0; i < 3; ++i) {
        const uint32_t v = ((((px.o[i] * cv) >> 8) + ((u * px.d[i]) >> 8)) >> 8) + 1;
        px.o[i] = v < 0xFFFF ? v : 0xFFFF;
      }
      newA = (((px.a * cv) >> 8) + ((u * px.dA) >> 8)) >> 8;
    }

    if constexpr (kPickup && kRemix != kNoRemix) {
      if (kRemix == kAlwaysRemix || p.remix) {
        for (int i = 0; i < 3; ++i) {
          const uint32_t v = ((rks * px.d[i] + rs * px.s[i]) >> 8) + 1;
          buf[i] = uint16_t(v < 0xFFFF ? v : 0xFFFF);
        }
        buf[3] = uint16_t((rks * px.dA + rs * px.sA) >> 8);
      }
    }

    if constexpr (!kExtras) {
      t[0] = uint16_t(px.o[0]);
      t[1] = uint16_t(px.o[1]);
      t[2] = uint16_t(px.o[2]);
      t[3] = uint16_t(newA);
    } else if (!p.erase) {
      if (!p.colorLocked)
        for (int i = 0; i < 3; ++i) t[i] = uint16_t(px.o[i]);
      const bool blobKeeps = p.blob && (dA <= 0x1FFF || newA <= 0x1FFF);
      if (!p.alphaKept && !blobKeeps) t[3] = uint16_t(p.alphaLevelOn ? p.alphaLevel : newA);
    } else if (p.blob) {
      if (dA > 0x1FFF) t[3] = uint16_t(newA > 0x23FF ? newA : 0x23FF);
    } else {
      t[3] = uint16_t(newA);
    }
  }
  *row.rng = rng;
}

template <class M>
constexpr DabMixKind kindEntry(int32_t id, const char* name) {
  return DabMixKind{id,
                    name,
                    &M::apply,
                    {&fastRow<M, false, false, kNoRemix>, &fastRow<M, false, true, kNoRemix>,
                     &fastRow<M, true, false, kNoRemix>, &fastRow<M, true, false, kAlwaysRemix>,
                     &fastRow<M, true, true, kRuntimeRemix>}};
}

template <class F>
using Ch = mix::PerChannel<F>;

}  // namespace

const DabMixKind kDabMixKinds[] = {
    kindEntry<mix::Normal>(32, "Bld normal"),
    kindEntry<Ch<mix::FMultiply>>(33, "Bld multiply"),
    kindEntry<Ch<mix::FScreen>>(34, "Bld screen"),
    kindEntry<Ch<mix::FDarken>>(35, "Bld darken"),
    kindEntry<Ch<mix::FLighten>>(36, "Bld lighten"),
    kindEntry<Ch<mix::FDifference>>(37, "Bld diff"),
    kindEntry<Ch<mix::FNegation>>(38, "Bld negation"),
    kindEntry<Ch<mix::FExclusion>>(39, "Bld exclusion"),
    kindEntry<Ch<mix::FOverlay>>(40, "Bld overlay"),
    kindEntry<Ch<mix::FHardLight>>(41, "Bld hard light"),
    kindEntry<Ch<mix::FSoftLight>>(42, "Bld soft light"),
    kindEntry<Ch<mix::FDodge>>(43, "Bld dodge"),
    kindEntry<Ch<mix::FBurn>>(44, "Bld burn"),
    kindEntry<Ch<mix::FReflect>>(45, "Bld reflect"),
    kindEntry<Ch<mix::FGlow>>(46, "Bld glow"),
    kindEntry<Ch<mix::FAdd>>(47, "Bld add"),
    kindEntry<Ch<mix::FSubtract>>(48, "Bld sub"),
    kindEntry<mix::TwoColours>(249, "Bld 2col"),
    kindEntry<mix::ThreeColours>(250, "Bld 3col"),
    kindEntry<mix::FourColours>(251, "Bld 4col"),
    kindEntry<mix::Colorize>(252, "Bld colorize"),
    kindEntry<mix::OneColourLow>(253, "Bld 1col lo"),
    kindEntry<mix::OneColourHigh>(254, "Bld 1col hi"),
    kindEntry<mix::ColourHighLow>(255, "Bld col hilo"),
    kindEntry<mix::ClampLow>(256, "Bld clamp lo"),
    kindEntry<mix::ClampHigh>(257, "Bld clamp hi"),
    kindEntry<mix::ClampHighLow>(258, "Bld clamp hilo"),
    kindEntry<mix::LowLiner>(259, "Bld lo liner"),
    kindEntry<mix::HighLiner>(260, "Bld hi liner"),
    kindEntry<Ch<mix::F64Colours>>(261, "Bld 64 col"),
    kindEntry<Ch<mix::F27Colours>>(262, "Bld 27 col"),
    kindEntry<mix::BandColour>(295, "Bld band col"),
    kindEntry<mix::LuminanceAlpha>(340, "Bld lum alpha"),
};
const int kDabMixKindCount = int(sizeof(kDabMixKinds) / sizeof(kDabMixKinds[0]));

const DabMixKind& dabMixKind(int32_t id) {
  for (const DabMixKind& k : kDabMixKinds)
    if (k.id == id) return k;
  return kDabMixKinds[0];
}

RowFn chooseFastRow(const DabParams& p) {
  const bool extras = p.pixColorVary > 0 || p.pixLumVary > 0 || p.erase || p.colorLocked ||
                      p.alphaKept || p.blob || p.alphaLevelOn;
  if (!p.pickup) return p.kind->fastRows[extras ? kRowPlainExtras : kRowPlain];
  if (extras || p.imageBrush) return p.kind->fastRows[kRowPickupExtras];
  return p.kind->fastRows[p.remix ? kRowPickupRemix : kRowPickup];
}

}  // namespace plr
