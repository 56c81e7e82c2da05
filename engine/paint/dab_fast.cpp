// Fast dab rows and the mix kind table. A row is done in two passes: the coverage of
// every column first (shape, grit, opacity, texture, mask, solid mode: plain loops over
// the row), then the painted pixels, through a loop specialised at compile time for the
// mix kind and for which options the dab uses. Must match referenceDabRow bit for bit,
// including the order of random draws and of pick-up buffer reads and writes.
// Pixel format and channel algebra: see dab_kernel.h.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "paint/dab_internal.h"
#include "paint/dab_kernel.h"
#include "paint/dab_mix.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// The wide functions carry their own target attribute, so the rest of the file is built for the
// baseline processor. That is why a call to one of them has to sit behind wideVectors().
#define CORVANE_DAB_AVX2 1
#define CORVANE_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define CORVANE_DAB_AVX2 0
#endif

namespace plr {
namespace {

// Cached answer: 0 means use the narrower code, 1 means the AVX2 rows may run.
int g_wideVectors = -1;  // -1 not asked yet

// AVX2 rows where the processor has them (and tests have not turned them off).
bool wideVectors() {
#if CORVANE_DAB_AVX2
  // The processor is asked on the first call after a reset; later calls reuse the stored 0 or 1.
  if (g_wideVectors < 0) g_wideVectors = __builtin_cpu_supports("avx2") ? 1 : 0;
  return g_wideVectors == 1;
#else
  return false;
#endif
}

// How a row writes back to the pick-up buffer: code left out at compile time, done with no test,
// or decided by p.remix inside the loop. The last is for the extras row, which serves dabs with
// and without remix.
enum RemixMode { kNoRemix, kAlwaysRemix, kRuntimeRemix };

// Coverage pass for one row; gives how many leading columns may paint. cov[j] = 0 skips.
template <bool kIdentity>
int32_t sampleRowStraight(const DabParams& p, const DabRow& row, uint32_t* cov, uint32_t* idx) {
  const int32_t sy = row.shapeRow;
  // A shape row outside 0..size-1 has nothing to sample, and 0 columns makes the caller leave the
  // row before touching any pixel.
  if (sy < 0 || sy >= p.size) return 0;
  // drawDab has already counted the leading columns whose sample stays inside the shape, so the
  // loops below need no bounds test on the column.
  const int32_t m = p.validCols;
  const uint32_t base = uint32_t(sy) * uint32_t(p.maxBrush) + uint32_t(p.colStart);
  if constexpr (kIdentity) {
    // With an identity table, column j samples shape column colStart + j, so the row can be read
    // as one consecutive run.
    const uint16_t* sh = p.shape + base;
    for (int32_t j = 0; j < m; ++j) {
      idx[j] = base + uint32_t(j);
      cov[j] = sh[j];
    }
    if (p.pattern) {
      const uint8_t* pat = p.pattern + base;
      const uint32_t thr = uint32_t(p.densityThreshold);
      // A negative threshold blocks all columns, since pattern bytes start at 0. It needs its own
      // branch because the cast to unsigned above would turn -1 into a huge threshold that blocks
      // nothing.
      if (p.densityThreshold < 0) {
        for (int32_t j = 0; j < m; ++j) cov[j] = 0;
      } else {
        // A pattern byte equal to the threshold still paints: with threshold 100, byte 100 keeps
        // the coverage and byte 101 clears it.
        for (int32_t j = 0; j < m; ++j) cov[j] = pat[j] > thr ? 0 : cov[j];
      }
    }
  } else {
    const uint32_t rowBase = uint32_t(sy) * uint32_t(p.maxBrush);
    for (int32_t j = 0; j < m; ++j) {
      // The table maps window columns to shape columns, so neighbouring columns may repeat or skip
      // samples. The index is stored because the pattern below, and the pick-up buffer later, are
      // read at the same place.
      const uint32_t i = rowBase + uint32_t(p.colStart + p.table[j]);
      idx[j] = i;
      cov[j] = p.shape[i];
    }
    // The comparison is signed here, so a negative threshold clears the row without a special
    // case.
    if (p.pattern)
      for (int32_t j = 0; j < m; ++j)
        if (int32_t(p.pattern[idx[j]]) > p.densityThreshold) cov[j] = 0;
  }
  return m;
}

int32_t sampleRowRotated(const DabParams& p, const DabRow& row, uint32_t* cov, uint32_t* idx) {
  // A rotated row can leave the shape and come back in at any column, so the full window width is
  // walked instead of validCols.
  const int32_t cols = p.x1 - p.x0;
  for (int32_t j = 0; j < cols; ++j) {
    int32_t sx = p.colStart + p.table[j], sy = row.shapeRow;
    rotateSample(p, sx, sy);
    // The test follows the rotation because that is what can push a sample out of range. Such a
    // column gets coverage 0 and a harmless index, and the paint loop skips it.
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

// One column's coverage after the shape and grit steps: opacity, texture, mask, solid.
inline uint32_t finishCoverage(const DabParams& p, uint32_t c, size_t canvasIndex) {
  // A factor of 128 is full strength: coverage 0x8000 with factor 64 becomes 0x4000.
  if (p.opacityScale) c = (c * uint32_t(p.opacityFactor)) >> 7;
  if (p.texture) {
    const uint32_t t = p.texture[canvasIndex];
    // Texture 255 must leave coverage alone. Through the product, 0xFFFF would drop to 65279 and a
    // full pixel would no longer count as full.
    c = t < 255 ? (t * c) >> 8 : c;
  }
  if (p.mask) {
    const uint32_t v = p.mask[canvasIndex];
    // The same care for an open mask: 0xFFFF times 0xFFFF shifted by 16 gives 0xFFFE, which would
    // miss the full-coverage case in the paint loops.
    c = v < 0xFFFF ? (v * c) >> 16 : c;
  }
  // Solid mode comes last, so whatever is still above zero after opacity, texture and mask turns
  // into full coverage, and what those steps brought down to zero stays unpainted.
  if (p.solid) c = c ? 0xFFFF : 0;
  return c;
}

#if CORVANE_DAB_AVX2
// Every step of the coverage pass for eight straight columns at a time (shape row read in
// place); 32-bit products wrap as the scalar ones do. Gives how many columns were done.
CORVANE_TARGET_AVX2 int32_t straightCoverageAvx2(const DabParams& p, uint32_t base, size_t canvasStart,
                                                 uint32_t* cov, uint32_t* idx, int32_t m) {
  const uint16_t* sh = p.shape + base;
  const uint8_t* pat = p.pattern ? p.pattern + base : nullptr;
  const uint8_t* tx = p.texture ? p.texture + canvasStart : nullptr;
  const uint16_t* mk = p.mask ? p.mask + canvasStart : nullptr;
  // Worked out once per row: a pattern with a negative threshold clears all the lanes.
  const bool noGrit = pat && p.densityThreshold < 0;
  const __m256i thr = _mm256_set1_epi32(p.densityThreshold);
  const __m256i factor = _mm256_set1_epi32(p.opacityFactor);
  const __m256i full8 = _mm256_set1_epi32(255), full16 = _mm256_set1_epi32(0xFFFF);
  const __m256i zero = _mm256_setzero_si256();
  // Shape indices of the next eight columns, kept as a running vector and moved on by 8 per round.
  __m256i at = _mm256_add_epi32(_mm256_set1_epi32(int32_t(base)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  const __m256i eight = _mm256_set1_epi32(8);
  int32_t j = 0;
  // Whole groups of eight only, so no load runs past column m. The caller finishes the remaining
  // zero to seven columns.
  for (; j + 8 <= m; j += 8) {
    __m256i c = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sh + j)));
    if (pat) {
      if (noGrit) c = zero;
      else {
        const __m256i g = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pat + j)));
        // The compare gives all ones where the grit byte is above the threshold, and andnot clears
        // those lanes. Bytes widened to 32 bits are never negative, so the signed compare is
        // exact.
        c = _mm256_andnot_si256(_mm256_cmpgt_epi32(g, thr), c);
      }
    }
    if (p.opacityScale) c = _mm256_srli_epi32(_mm256_mullo_epi32(c, factor), 7);
    if (tx) {
      const __m256i t = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(tx + j)));
      // Both results are computed and the blend keeps the unscaled coverage where the texture is
      // 255, as finishCoverage does with its branch.
      c = _mm256_blendv_epi8(_mm256_srli_epi32(_mm256_mullo_epi32(t, c), 8), c, _mm256_cmpeq_epi32(t, full8));
    }
    if (mk) {
      const __m256i v = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mk + j)));
      c = _mm256_blendv_epi8(_mm256_srli_epi32(_mm256_mullo_epi32(v, c), 16), c, _mm256_cmpeq_epi32(v, full16));
    }
    // Lanes equal to zero stay zero and the others become 0xFFFF.
    if (p.solid) c = _mm256_andnot_si256(_mm256_cmpeq_epi32(c, zero), full16);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(cov + j), c);
    if (idx) _mm256_storeu_si256(reinterpret_cast<__m256i*>(idx + j), at);
    at = _mm256_add_epi32(at, eight);
  }
  return j;
}
#endif

// Coverage pass; idx (the shape index of each column) is filled only when asked for.
int32_t coverageRow(const DabParams& p, const DabRow& row, uint32_t* cov, uint32_t* idx) {
#if CORVANE_DAB_AVX2
  // The vector pass loads shape and pattern as consecutive runs, which holds only for an unrotated
  // dab with an identity table. Other dabs take the separate loops further down.
  if (!p.rotate && p.identityTable && wideVectors()) {
    const int32_t sy = row.shapeRow;
    if (sy < 0 || sy >= p.size) return 0;
    const int32_t m = p.validCols;
    if (m <= 0) return 0;
    const uint32_t base = uint32_t(sy) * uint32_t(p.maxBrush) + uint32_t(p.colStart);
    const size_t canvasStart = size_t(row.y) * size_t(p.width) + size_t(p.x0);
    int32_t j = straightCoverageAvx2(p, base, canvasStart, cov, idx, m);
    // The columns left over from the groups of eight go through the same steps in the same order,
    // so a column's result does not depend on which loop handled it.
    for (; j < m; ++j) {
      uint32_t c = p.shape[base + uint32_t(j)];
      // The sign is tested first because the comparison after it is unsigned.
      if (p.pattern && (p.densityThreshold < 0 || uint32_t(p.pattern[base + uint32_t(j)]) > uint32_t(p.densityThreshold)))
        c = 0;
      cov[j] = finishCoverage(p, c, canvasStart + size_t(j));
      if (idx) idx[j] = base + uint32_t(j);
    }
    return m;
  }
#endif
  // The sampling functions write an index for the columns they sample, so a local array takes them
  // when the caller wants none.
  uint32_t scratch[kMaxDabSamples];
  if (!idx) idx = scratch;
  int32_t n;
  if (p.rotate) n = sampleRowRotated(p, row, cov, idx);
  else if (p.identityTable) n = sampleRowStraight<true>(p, row, cov, idx);
  else n = sampleRowStraight<false>(p, row, cov, idx);
  if (n <= 0) return 0;
  // From here each step runs over the whole row. The order is the one in finishCoverage and
  // matters, as each step rounds down.
  if (p.opacityScale) {
    const uint32_t f = uint32_t(p.opacityFactor);
    for (int32_t j = 0; j < n; ++j) cov[j] = (cov[j] * f) >> 7;
  }
  // Texture and mask hold one value per canvas pixel, so both start at the canvas index of the
  // window's first column.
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

#if CORVANE_DAB_AVX2
// Low halves of the eight 32-bit lanes of a and b as sixteen 16-bit values, in order.
CORVANE_TARGET_AVX2 inline __m256i truncatePack(__m256i a, __m256i b) {
  // Keeps the low two bytes of each 32-bit lane and zeroes the rest. This cuts values off as a
  // uint16_t cast does, where a saturating pack would clamp them instead.
  const __m256i low = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 4, 5, 8, 9,
                                       12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
  // The byte shuffle works inside each 128-bit half, so the kept bytes end up in qwords 0 and 2.
  // The permutes bring them together, a's into the lower half and b's into the upper.
  const __m256i pa = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(a, low), 0x08);  // qwords 0, 2
  const __m256i pb = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(b, low), 0x80);  // into 2, 3
  return _mm256_blend_epi32(pa, pb, 0xF0);
}

// Two pixels of plain pick-up paint (kind 32, no extras) in 32-bit lanes, so every product
// and sum wraps as the scalar uint32 steps do. S: the buffer pixels, t: the target pixels,
// cv: each pixel's coverage in its four lanes. Gives the new target and buffer pixels.
CORVANE_TARGET_AVX2 inline void pickupNormalPair(__m256i S, __m256i t, __m256i cv, __m256i rs, __m256i rks,
                                                 bool remix, __m256i& tOut, __m256i& bOut) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ffff = _mm256_set1_epi32(0xFFFF);
  // Used in two ways: as the +1 that colour channels get and alpha does not, and as the source of
  // the mask that tells colour lanes from alpha lanes.
  const __m256i colour = _mm256_setr_epi32(1, 1, 1, 0, 1, 1, 1, 0);  // +1 and the clamp
  const __m256i colourLanes = _mm256_cmpeq_epi32(colour, _mm256_set1_epi32(1));
  const __m256i dA = _mm256_shuffle_epi32(t, 0xFF);
  const __m256i transparent = _mm256_cmpeq_epi32(dA, zero);
  const __m256i opaque = _mm256_cmpeq_epi32(dA, ffff);
  // A fully transparent destination has no colour of its own, so it takes the source colour before
  // compositing.
  __m256i D = _mm256_blendv_epi8(t, S, transparent);
  // The tint is needed only if at least one of the two pixels is partly transparent; for the
  // others the blend below keeps D as it is.
  if (_mm256_movemask_epi8(_mm256_or_si256(transparent, opaque)) != -1) {
    // The more transparent the pixel and the stronger the coverage, the further its colour moves
    // to the source before compositing. With dA and cv both 0x8000, k is 0x3FFF, k3 is 0xBFFD and
    // the old colour keeps weight 0x4002.
    const __m256i k = _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(ffff, dA), cv), 16);
    const __m256i k3 = _mm256_min_epu32(_mm256_add_epi32(_mm256_add_epi32(k, k), k), ffff);
    const __m256i w = _mm256_sub_epi32(ffff, k3);
    const __m256i tinted = _mm256_srli_epi32(_mm256_add_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(w, t), 8),
                                                              _mm256_srli_epi32(_mm256_mullo_epi32(k3, S), 8)),
                                             8);
    D = _mm256_blendv_epi8(tinted, D, _mm256_or_si256(transparent, opaque));
  }
  // With dA in its fourth lane, D can go through the same composite and remix sums as the colours,
  // and alpha is never tinted.
  D = _mm256_blendv_epi8(dA, D, colourLanes);  // the alpha lane carries dA
  const __m256i full = _mm256_cmpeq_epi32(cv, ffff);
  if (_mm256_movemask_epi8(full) == -1) {  // a hard dab's inside: the source as it is
    tOut = S;
    if (remix) {
      // The buffer moves toward the source by strength/256. With strength 64, D 0x4000 and S
      // 0x8000 the sum gives 0x5000, and the +1 for colours makes it 0x5001.
      const __m256i b = _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(rks, D), _mm256_mullo_epi32(rs, S)), 8);
      bOut = _mm256_blendv_epi8(b, _mm256_min_epu32(_mm256_add_epi32(b, colour), ffff), colourLanes);
    } else {
      bOut = S;
    }
    return;
  }
  const __m256i u = _mm256_sub_epi32(_mm256_set1_epi32(0x10000), cv);
  // Each product is shifted before the addition to keep the scalar loop's rounding; adding first
  // would change the last bit of some results.
  __m256i o = _mm256_srli_epi32(_mm256_add_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(S, cv), 8),
                                                 _mm256_srli_epi32(_mm256_mullo_epi32(u, D), 8)),
                                8);
  o = _mm256_blendv_epi8(o, _mm256_min_epu32(_mm256_add_epi32(o, colour), ffff), colourLanes);
  // Full coverage must bypass the sum. Alpha gets no +1, so an opaque source over an opaque pixel
  // would come out as 0xFFFE.
  o = _mm256_blendv_epi8(o, S, full);
  const __m256i none = _mm256_cmpeq_epi32(cv, zero);
  // Lanes without coverage get the untouched target back, because D may already hold the source
  // colour and the +1 would change even an equal colour.
  tOut = _mm256_blendv_epi8(o, t, none);
  if (remix) {
    __m256i b = _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(rks, D), _mm256_mullo_epi32(rs, S)), 8);
    b = _mm256_blendv_epi8(b, _mm256_min_epu32(_mm256_add_epi32(b, colour), ffff), colourLanes);
    // An unpainted pixel must not feed the buffer either, so its buffer value is put back as read.
    bOut = _mm256_blendv_epi8(b, S, none);
  } else {
    bOut = S;
  }
}

// Whole groups of four pixels of a straight row (shape indices consecutive, so no buffer
// pixel is read twice in the row); gives how many were done.
CORVANE_TARGET_AVX2 int32_t pickupNormalPixelsAvx2(uint16_t* t, uint16_t* buf, const uint32_t* cov, int32_t n,
                                                   uint32_t strength, bool remix) {
  const __m256i rs = _mm256_set1_epi32(int32_t(strength)), rks = _mm256_set1_epi32(int32_t(256u - strength));
  int32_t j = 0;
  for (; j + 4 <= n; j += 4) {
    const __m128i c4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cov + j));
    // A group with no coverage is skipped whole, leaving target and buffer unwritten.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(c4, _mm_setzero_si128())) == 0xFFFF) continue;
    // Spreads one coverage value over the four channel lanes of its pixel: columns 0 and 1 here, 2
    // and 3 below.
    const __m256i c01 = _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(c4), _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1));
    const __m256i c23 = _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(c4), _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3));
    __m256i* tp = reinterpret_cast<__m256i*>(t + size_t(j) * 4);
    __m256i* bp = reinterpret_cast<__m256i*>(buf + size_t(j) * 4);
    const __m256i t16 = _mm256_loadu_si256(tp), b16 = _mm256_loadu_si256(bp);
    __m256i tA, tB, bA, bB;
    pickupNormalPair(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(b16)),
                     _mm256_cvtepu16_epi32(_mm256_castsi256_si128(t16)), c01, rs, rks, remix, tA, bA);
    pickupNormalPair(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(b16, 1)),
                     _mm256_cvtepu16_epi32(_mm256_extracti128_si256(t16, 1)), c23, rs, rks, remix, tB, bB);
    _mm256_storeu_si256(tp, truncatePack(tA, tB));
    // Without remix the buffer is left alone, and bA and bB are ignored.
    if (remix) _mm256_storeu_si256(bp, truncatePack(bA, bB));
  }
  return j;
}
#endif

// Painted-pixel pass. kPickup: colour from the BlendBuffer; kExtras: the rarely used
// options are tested per dab at run time, otherwise they are known to be off.
template <class Mix, bool kPickup, bool kExtras, RemixMode kRemix>
void fastRow(const DabParams& p, DabRow& row) {
  uint32_t cov[kMaxDabSamples];
  uint32_t idx[kMaxDabSamples];
  // The pick-up buffer is indexed by shape sample, not by canvas position, so only pick-up rows
  // need the indices.
  const int32_t n = coverageRow(p, row, cov, kPickup ? idx : nullptr);
  if (n <= 0) return;

  uint16_t* trow = p.target + (size_t(row.y) * size_t(p.width) + size_t(p.x0)) * 4;
  const uint32_t c0 = p.c[0], c1 = p.c[1], c2 = p.c[2], c3 = p.c[3];
  // Signed 64-bit, because a primary strength above 256 makes this weight negative.
  const int64_t keepW = 256 - int64_t(p.primary);
  const uint32_t rs = p.strength, rks = 256 - p.strength;
  // The generator state is kept in a local for the loop and stored back at the end. The early
  // return above comes before any draw, so nothing needs storing there.
  uint32_t rng = *row.rng;

  int32_t j0 = 0;
#if CORVANE_DAB_AVX2
  if constexpr (kPickup && !kExtras && std::is_same_v<Mix, mix::Normal>) {
    // Straight rows read consecutive buffer pixels; a primary strength outside 0..256
    // needs the 64-bit steps, so it stays on the loop below.
    if (!p.rotate && p.identityTable && p.primary == 0 && wideVectors())
      j0 = pickupNormalPixelsAvx2(trow, p.buffer + size_t(idx[0]) * 4, cov, n, p.strength,
                                  kRemix == kAlwaysRemix || (kRemix == kRuntimeRemix && p.remix));
  }
#endif
  for (int32_t j = j0; j < n; ++j) {
    uint32_t cv = cov[j];
    // This test must stay ahead of the vary steps: a column without coverage uses up no random
    // draw and no cursor step, and moving it would shift the values of the pixels after it.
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
        // An image brush turns the buffer's alpha into coverage and then counts as opaque. With cv
        // and alpha both 0x8000 the coverage becomes 0x4000.
        if (p.imageBrush && px.sA < 0xFFFF) {
          cv = (cv * px.sA) >> 16;
          px.sA = 0xFFFF;
          // Coverage is held at 1 or more, so the pixel still goes through the vary, mix and remix
          // steps.
          if (cv == 0) cv = 1;
        }
        if (p.pixColorVary > 0 && row.pc.usable()) {
          const int64_t rem = row.pc.next() % uint32_t(p.pixColorVary);
          // The offset is centred on zero in steps of 256. With a vary of 5 the remainders 0 to 4
          // give 512, 256, 0, -256 and -512.
          const int64_t delta = (int64_t(p.pixColorVary & ~1) - 2 * rem) * 128;
          for (int i = 0; i < 3; ++i) px.s[i] = clamp16(int64_t(px.s[i]) + delta);
        }
        if (p.pixLumVary > 0 && row.pl.usable()) luminanceStep(p.pixLumVary, row.pl.next(), px.s);
      }
      // Primary paint is blended in after the vary, so it is not varied itself. At strength 256
      // keepW is 0 and the result is exactly the dab colour.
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
          // The plain-colour path draws from the engine's generator per painted pixel, where the
          // pick-up path steps a cursor, and it shifts alpha along with the colours.
          const int64_t rem = int64_t(engineDraw(rng)) % p.pixColorVary;
          const int64_t delta = (int64_t(p.pixColorVary / 2) - rem) * 256;
          for (int i = 0; i < 3; ++i) px.s[i] = clamp16(int64_t(p.c[i]) + delta);
          px.sA = clamp16(int64_t(c3) + delta);
        }
        if (p.pixLumVary > 0 && row.pl.usable()) {
          // The luminance step starts from the unvaried dab colour and replaces the three colour
          // channels, so of the colour vary above the alpha shift remains. Its random draw still
          // has to happen to keep the sequence in step.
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
      // Erasing composites toward alpha 0, so partial coverage removes part of the alpha. It must
      // come before px.a is copied.
      if (p.erase) px.sA = 0;
    }
    px.a = px.sA;
    Mix::apply(p.mix, px);

    uint32_t newA = px.a;
    if (cv < 0xFFFF) {
      // The weights cv and u add up to 0x10000. With cv 0x8000, source 0xFFFF and destination 0
      // the shifts give 0x7FFF, and the +1 makes it 0x8000.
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
          // Mixes the tinted destination with the source, not with the composited result. In a
          // rotated row several columns may share a buffer pixel, so a later one reads what an
          // earlier one wrote and the columns must run left to right.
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
      // With the blob option, alpha is kept when either the old or the new value is 0x1FFF or
      // less, so a dab can neither start paint on nearly empty pixels nor thin existing paint down
      // to that level.
      const bool blobKeeps = p.blob && (dA <= 0x1FFF || newA <= 0x1FFF);
      if (!p.alphaKept && !blobKeeps) t[3] = uint16_t(p.alphaLevelOn ? p.alphaLevel : newA);
    } else if (p.blob) {
      // Erasing with the blob option skips pixels at 0x1FFF or below and stops the others at
      // 0x23FF, which keeps them above the limit for later dabs.
      if (dA > 0x1FFF) t[3] = uint16_t(newA > 0x23FF ? newA : 0x23FF);
    } else {
      t[3] = uint16_t(newA);
    }
  }
  *row.rng = rng;
}

#if defined(__SSE2__)
// ((a x b) >> 8 + (c x d) >> 8) >> 8 in each 16-bit lane, the products taken in 32 bits:
// the high halves add up, and the two dropped low bytes carry at most one.
inline __m128i shiftedSum(__m128i a, __m128i b, __m128i c, __m128i d) {
  const __m128i hi = _mm_add_epi16(_mm_mulhi_epu16(a, b), _mm_mulhi_epu16(c, d));
  const __m128i lo = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(a, b), 8),
                                   _mm_srli_epi16(_mm_mullo_epi16(c, d), 8));
  // The carry of the low parts: products 0x1C000 and 0x8000 have high halves 1 and 0 and middle
  // bytes 0xC0 and 0x80. These add up to 0x140, which carries 1, so the result is 2.
  return _mm_adds_epu16(hi, _mm_srli_epi16(lo, 8));
}
// Picks bits by mask, since plain SSE2 has no blend instruction. The mask lanes must be all ones
// or all zeros, as the compares give.
inline __m128i select16(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// Two target pixels under the plain colour S (both pixels' channels in one register).
// Every sum stays within 16 bits (cov + u = 0x10000, w + k3 = 0xFFFF), and the colour's
// min(..., 0xFFFF) is the saturation of the last add. The tint is worked out only when a
// destination is partly transparent, which opaque layers and fresh paint layers are not.
inline __m128i plainNormalPair(__m128i t, __m128i cv, __m128i S) {
  const __m128i ones = _mm_set1_epi16(-1);
  const __m128i zero = _mm_setzero_si128();
  const __m128i fullCover = _mm_cmpeq_epi16(cv, ones);
  const __m128i noCover = _mm_cmpeq_epi16(cv, zero);
  if (_mm_movemask_epi8(fullCover) == 0xFFFF) return S;
  const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  const __m128i plusOne = _mm_set_epi16(0, 1, 1, 1, 0, 1, 1, 1);
  // Copies each pixel's alpha over its four lanes so that the compares below decide for the pixel
  // as a whole.
  const __m128i dA = _mm_shufflehi_epi16(_mm_shufflelo_epi16(t, 0xFF), 0xFF);
  const __m128i transparent = _mm_cmpeq_epi16(dA, zero);
  const __m128i opaque = _mm_cmpeq_epi16(dA, ones);
  __m128i D = select16(transparent, S, t);
  if (_mm_movemask_epi8(_mm_or_si128(transparent, opaque)) != 0xFFFF) {
    // Tint of a partly transparent destination.
    const __m128i k = _mm_mulhi_epu16(_mm_xor_si128(dA, ones), cv);
    // Two saturating additions give min(3 * k, 0xFFFF) within 16 bits.
    const __m128i k3 = _mm_adds_epu16(_mm_adds_epu16(k, k), k);
    const __m128i tinted = shiftedSum(_mm_xor_si128(k3, ones), t, k3, S);
    D = select16(_mm_or_si128(transparent, opaque), D, tinted);
  }
  // Alpha lanes return to the target's own alpha, undoing both the transparent case and the tint.
  D = select16(alphaLanes, t, D);
  // Composite; full coverage writes the source as it is, none leaves the pixel.
  const __m128i u = _mm_sub_epi16(zero, cv);
  __m128i o = _mm_adds_epu16(shiftedSum(S, cv, u, D), plusOne);
  o = select16(fullCover, S, o);
  // For zero coverage u wraps to 0 in 16 bits, so the sum is meaningless in those lanes and the
  // old pixel has to be put back.
  return select16(noCover, t, o);
}
#endif

#if defined(__SSE2__)
// Whole groups of four pixels; gives how many were done.
int32_t plainNormalPixelsSse2(uint16_t* t, const uint32_t* cov, int32_t n, const uint32_t* c) {
  // Arguments run from the highest lane down, so channel 0 lands in the lowest lane, matching the
  // order in memory. The casts keep the bit pattern of values above 0x7FFF.
  const __m128i S = _mm_set_epi16(int16_t(c[3]), int16_t(c[2]), int16_t(c[1]), int16_t(c[0]),
                                  int16_t(c[3]), int16_t(c[2]), int16_t(c[1]), int16_t(c[0]));
  int32_t j = 0;
  for (; j + 4 <= n; j += 4) {
    // cov of four pixels (0..0xFFFF, packed through the signed range), each spread over
    // its four channels.
    const __m128i c32 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cov + j));
    // The pack saturates as signed, so coverage is moved down by 0x8000 first and the xor below
    // moves it back: 0xFFFF becomes 0x7FFF, survives the pack and returns as 0xFFFF.
    const __m128i c16 = _mm_packs_epi32(_mm_sub_epi32(c32, _mm_set1_epi32(0x8000)), _mm_setzero_si128());
    const __m128i cq = _mm_xor_si128(c16, _mm_set1_epi16(int16_t(0x8000)));
    // Doubling 16-bit values here and 32-bit pairs below gives four equal lanes per pixel.
    const __m128i pairs = _mm_unpacklo_epi16(cq, cq);
    __m128i* dst = reinterpret_cast<__m128i*>(t + size_t(j) * 4);
    const __m128i t01 = _mm_loadu_si128(dst);
    const __m128i t23 = _mm_loadu_si128(dst + 1);
    _mm_storeu_si128(dst, plainNormalPair(t01, _mm_unpacklo_epi32(pairs, pairs), S));
    _mm_storeu_si128(dst + 1, plainNormalPair(t23, _mm_unpackhi_epi32(pairs, pairs), S));
  }
  return j;
}
#endif

#if CORVANE_DAB_AVX2
// The same four pixels to a register where the processor has AVX2.
CORVANE_TARGET_AVX2 inline __m256i shiftedSum256(__m256i a, __m256i b, __m256i c, __m256i d) {
  const __m256i hi = _mm256_add_epi16(_mm256_mulhi_epu16(a, b), _mm256_mulhi_epu16(c, d));
  const __m256i lo = _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(a, b), 8),
                                      _mm256_srli_epi16(_mm256_mullo_epi16(c, d), 8));
  return _mm256_adds_epu16(hi, _mm256_srli_epi16(lo, 8));
}
CORVANE_TARGET_AVX2 inline __m256i select256(__m256i mask, __m256i yes, __m256i no) {
  // The intrinsic takes its second operand where the mask is set, hence the swapped order.
  return _mm256_blendv_epi8(no, yes, mask);
}
CORVANE_TARGET_AVX2 inline __m256i plainNormalQuad(__m256i t, __m256i cv, __m256i S) {
  const __m256i ones = _mm256_set1_epi16(-1);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i fullCover = _mm256_cmpeq_epi16(cv, ones);
  if (_mm256_movemask_epi8(fullCover) == -1) return S;
  // Alpha is the top 16 bits of each 64-bit pixel; the constant below puts a 1 in the three colour
  // lanes under it.
  const __m256i alphaLanes = _mm256_set1_epi64x(int64_t(0xFFFF000000000000ull));
  const __m256i plusOne = _mm256_set1_epi64x(0x0000000100010001ll);
  const __m256i dA = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(t, 0xFF), 0xFF);
  const __m256i transparent = _mm256_cmpeq_epi16(dA, zero);
  const __m256i ends = _mm256_or_si256(transparent, _mm256_cmpeq_epi16(dA, ones));
  __m256i D = select256(transparent, S, t);
  if (_mm256_movemask_epi8(ends) != -1) {
    const __m256i k = _mm256_mulhi_epu16(_mm256_xor_si256(dA, ones), cv);
    const __m256i k3 = _mm256_adds_epu16(_mm256_adds_epu16(k, k), k);
    D = select256(ends, D, shiftedSum256(_mm256_xor_si256(k3, ones), t, k3, S));
  }
  D = select256(alphaLanes, t, D);
  // As in the SSE2 version, this wraps to 0 for zero coverage, and the final select restores those
  // pixels.
  const __m256i u = _mm256_sub_epi16(zero, cv);
  __m256i o = _mm256_adds_epu16(shiftedSum256(S, cv, u, D), plusOne);
  o = select256(fullCover, S, o);
  return select256(_mm256_cmpeq_epi16(cv, zero), t, o);
}
CORVANE_TARGET_AVX2 int32_t plainNormalPixelsAvx2(uint16_t* t, const uint32_t* cov, int32_t n,
                                                  const uint32_t* c) {
  // Builds one pixel as a 64-bit value with channel 0 lowest. The channels must fit in 16 bits or
  // they would spill into their neighbours, which the clamp in dabColour ensures.
  const __m256i S = _mm256_set1_epi64x(int64_t(uint64_t(c[0]) | uint64_t(c[1]) << 16 |
                                               uint64_t(c[2]) << 32 | uint64_t(c[3]) << 48));
  const __m128i bias32 = _mm_set1_epi32(0x8000);
  const __m128i bias16 = _mm_set1_epi16(int16_t(0x8000));
  int32_t j = 0;
  for (; j + 8 <= n; j += 8) {
    const __m128i a = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cov + j)), bias32);
    const __m128i b = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cov + j + 4)), bias32);
    const __m128i c16 = _mm_xor_si128(_mm_packs_epi32(a, b), bias16);
    const __m128i lo = _mm_unpacklo_epi16(c16, c16), hi = _mm_unpackhi_epi16(c16, c16);
    // The first argument is the upper half, so the later pixel goes first to keep the pixels in
    // memory order.
    const __m256i cv0 = _mm256_set_m128i(_mm_unpackhi_epi32(lo, lo), _mm_unpacklo_epi32(lo, lo));
    const __m256i cv1 = _mm256_set_m128i(_mm_unpackhi_epi32(hi, hi), _mm_unpacklo_epi32(hi, hi));
    __m256i* dst = reinterpret_cast<__m256i*>(t + size_t(j) * 4);
    const __m256i t0 = _mm256_loadu_si256(dst);
    const __m256i t1 = _mm256_loadu_si256(dst + 1);
    _mm256_storeu_si256(dst, plainNormalQuad(t0, cv0, S));
    _mm256_storeu_si256(dst + 1, plainNormalQuad(t1, cv1, S));
  }
  return j;
}
#endif

// Kind 32 with the paint colour and no extras: whole vectors of pixels, then the rest.
void plainNormalRow(const DabParams& p, DabRow& row) {
  uint32_t cov[kMaxDabSamples];
  const int32_t n = coverageRow(p, row, cov, nullptr);
  if (n <= 0) return;
  uint16_t* t = p.target + (size_t(row.y) * size_t(p.width) + size_t(p.x0)) * 4;
  int32_t j = 0;
#if CORVANE_DAB_AVX2
  if (wideVectors()) j = plainNormalPixelsAvx2(t, cov, n, p.c);
#endif
#if defined(__SSE2__)
  // Takes over where the wider loop stopped and returns a count from its own start, hence the
  // addition. After the AVX2 loop at most seven pixels remain, so it does one group at most.
  j += plainNormalPixelsSse2(t + size_t(j) * 4, cov + j, n - j, p.c);
#endif
  // The rest one by one, as the reference does it.
  for (; j < n; ++j) {
    const uint32_t cv = cov[j];
    if (cv == 0) continue;
    uint16_t* px = t + size_t(j) * 4;
    uint32_t d[3] = {px[0], px[1], px[2]};
    const uint32_t dA = px[3];
    if (dA == 0) {
      for (int i = 0; i < 3; ++i) d[i] = p.c[i];
    } else if (dA < 0xFFFF) {
      const uint32_t k = ((0xFFFF - dA) * cv) >> 16;
      const uint32_t k3 = 3 * k < 0xFFFF ? 3 * k : 0xFFFF;
      const uint32_t w = 0xFFFF - k3;
      for (int i = 0; i < 3; ++i) d[i] = (((w * d[i]) >> 8) + ((k3 * p.c[i]) >> 8)) >> 8;
    }
    // Full coverage copies all four channels as they are; the sum below would turn an alpha of
    // 0xFFFF over an opaque pixel into 0xFFFE.
    if (cv == 0xFFFF) {
      for (int i = 0; i < 4; ++i) px[i] = uint16_t(p.c[i]);
      continue;
    }
    const uint32_t u = 0x10000 - cv;
    for (int i = 0; i < 3; ++i) {
      const uint32_t v = ((((p.c[i] * cv) >> 8) + ((u * d[i]) >> 8)) >> 8) + 1;
      px[i] = uint16_t(v < 0xFFFF ? v : 0xFFFF);
    }
    // Alpha uses the original dA and gets no +1, unlike the colours.
    px[3] = uint16_t((((p.c[3] * cv) >> 8) + ((u * dA) >> 8)) >> 8);
  }
}

template <class M>
constexpr RowFn plainRow() {
  return &fastRow<M, false, false, kNoRemix>;
}
template <>
constexpr RowFn plainRow<mix::Normal>() {
  // The normal kind swaps in the hand-written vector row. This specialisation has to stand before
  // kindEntry<mix::Normal> is first used, or the general template would be chosen.
  return &plainNormalRow;
}

template <class M>
constexpr DabMixKind kindEntry(int32_t id, const char* name) {
  // The five rows must stand in the order of the kRow indices that chooseFastRow uses. The remix
  // row is compiled without a test, while the extras row checks p.remix itself.
  return DabMixKind{id,
                    name,
                    &M::apply,
                    {plainRow<M>(), &fastRow<M, false, true, kNoRemix>,
                     &fastRow<M, true, false, kNoRemix>, &fastRow<M, true, false, kAlwaysRemix>,
                     &fastRow<M, true, true, kRuntimeRemix>}};
}

template <class F>
using Ch = mix::PerChannel<F>;

}  // namespace

// The normal kind must stay first, because dabMixKind falls back to entry 0. The ids have gaps, so
// an id is not a position in the table.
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

// A linear search, run once per dab by hoistDab. An unknown id gives the normal kind, so the
// caller has no failure to handle, and the reference stays valid because the table is static.
const DabMixKind& dabMixKind(int32_t id) {
  for (const DabMixKind& k : kDabMixKinds)
    if (k.id == id) return k;
  return kDabMixKinds[0];
}

void setWideVectorsAllowed(bool allowed) {
  // Allowing wide vectors does not force them on: the cache is reset and the processor is asked
  // again at the next use.
  g_wideVectors = -1;
  if (!allowed) g_wideVectors = 0;
}

RowFn chooseFastRow(const DabParams& p) {
  // These are the options that the specialised rows assume to be off. A new option handled under
  // kExtras has to be listed here too, or dabs using it would get a row that ignores it.
  const bool extras = p.pixColorVary > 0 || p.pixLumVary > 0 || p.erase || p.colorLocked ||
                      p.alphaKept || p.blob || p.alphaLevelOn;
  if (!p.pickup) return p.kind->fastRows[extras ? kRowPlainExtras : kRowPlain];
  // The image brush matters only with pick-up, so it is tested here and not among the extras.
  // Primary strength is missing from both tests because all the pick-up rows handle it.
  if (extras || p.imageBrush) return p.kind->fastRows[kRowPickupExtras];
  return p.kind->fastRows[p.remix ? kRowPickupRemix : kRowPickup];
}

}  // namespace plr
