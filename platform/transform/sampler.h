// The transform sampler (algebra in transform.h): a generic per-pixel form, the source of
// truth, and row forms specialised by channel count and sampling.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/transform/transform.h"

namespace pf {
namespace tdetail {

// Catmull-Rom weights for the 256 fractions, 11 bits each, summing to 2048.
const int32_t (*cubicWeights())[4];

// The source point as 1/256 steps; false when it lies outside [-0.5, side - 0.5) on
// either axis (NaN included).
inline bool fixedPoint(float sx, float sy, int32_t w, int32_t h, int32_t& X, int32_t& Y) {
  const double x = double(sx), y = double(sy);
  // The test is written as a negated conjunction so that NaN, which fails every comparison, takes
  // the false branch before any conversion to an integer.
  if (!(x >= -0.5 && x < double(w) - 0.5 && y >= -0.5 && y < double(h) - 0.5)) return false;
  // x >= -0.5 keeps the sum positive, so truncation is the floor of x 256 + 0.5.
  X = int32_t(x * 256.0 + 128.5) - 128;
  // Rounding can carry a point just under the limit onto it: with h = 4, 3.4999 becomes 896, and
  // (896 + 128) >> 8 is 4, one past the last row. The samplers therefore still clamp their indices
  // after this check.
  Y = int32_t(y * 256.0 + 128.5) - 128;
  return true;
}

inline int32_t clampi(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
// The bicubic's two roundings: each row's sum of 11-bit weights back to whole steps
// (floor of (row + 1024) / 2048, within -32..287), then the column's, clamped to a byte.
inline int32_t cubicRow(int32_t row) { return (row + 1024) >> 11; }
// Negative outer weights let a sharp edge overshoot on both sides, so the sum may leave 0..255.
// The clamp has to come after the shift, when the value is back in whole steps.
inline uint8_t cubicByte(int32_t sum) {
  const int32_t v = (sum + 1024) >> 11;
  return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// One pixel of `ch` channels at the point, generic in everything.
inline void samplePixel(const ImageView& src, int32_t ch, Sampling s, int32_t X, int32_t Y, uint8_t* out) {
  const int32_t w = src.width, h = src.height;
  const auto at = [&](int32_t x, int32_t y, int32_t c) {
    return int32_t(src.data[src.rowBytes * size_t(y) + size_t(x) * size_t(ch) + size_t(c)]);
  };
  if (s == Sampling::Nearest) {
    // Adding half a step before the shift rounds to the nearest pixel, halves upward: X = 128
    // (0.5) gives column 1, and X = -128 (-0.5) gives column 0.
    const int32_t x = clampi((X + 128) >> 8, 0, w - 1), y = clampi((Y + 128) >> 8, 0, h - 1);
    for (int32_t c = 0; c < ch; ++c) out[c] = uint8_t(at(x, y, c));
    return;
  }
  // The shift floors and the mask gives the matching non-negative fraction, also left of the first
  // pixel: X = -64 splits into ix = -1 and fx = 192, and -256 + 192 is -64 again.
  const int32_t ix = X >> 8, iy = Y >> 8, fx = X & 255, fy = Y & 255;
  if (s == Sampling::Bilinear) {
    // Clamping each neighbour separately repeats the edge pixel, so a point up to half a pixel
    // outside still blends two valid columns.
    const int32_t x0 = clampi(ix, 0, w - 1), x1 = clampi(ix + 1, 0, w - 1);
    const int32_t y0 = clampi(iy, 0, h - 1), y1 = clampi(iy + 1, 0, h - 1);
    for (int32_t c = 0; c < ch; ++c) {
      // Blending 100 and 200 at fx = 64 gives 100 x 192 + 200 x 64 = 32000, which is 125 x 256.
      // Nothing is rounded here; the single rounding comes after the vertical blend, where the
      // total stays below 2^24.
      const uint32_t top = uint32_t(at(x0, y0, c) * (256 - fx) + at(x1, y0, c) * fx);
      const uint32_t bot = uint32_t(at(x0, y1, c) * (256 - fx) + at(x1, y1, c) * fx);
      out[c] = uint8_t((top * uint32_t(256 - fy) + bot * uint32_t(fy) + 32768u) >> 16);
    }
    return;
  }
  const int32_t* wx = cubicWeights()[fx];
  const int32_t* wy = cubicWeights()[fy];
  for (int32_t c = 0; c < ch; ++c) {
    int32_t sum = 0;
    for (int32_t j = 0; j < 4; ++j) {
      // The four taps cover iy - 1 to iy + 2, with rows beyond the border replaced by the nearest
      // edge row.
      const int32_t y = clampi(iy - 1 + j, 0, h - 1);
      int32_t row = 0;
      for (int32_t i = 0; i < 4; ++i) row += at(clampi(ix - 1 + i, 0, w - 1), y, c) * wx[i];
      // Each row is rounded before the column weights are applied. The row samplers must round at
      // this same place, or their bytes would differ from this form.
      sum += cubicRow(row) * wy[j];
    }
    out[c] = cubicByte(sum);
  }
}

// Channel 0 is the lowest byte of the word, whatever the machine's byte order: 0x04030201 writes
// 1, 2, 3, 4.
inline void fillBytes(uint32_t fillWord, int32_t ch, uint8_t* out) {
  for (int32_t c = 0; c < ch; ++c) out[c] = uint8_t(fillWord >> (8 * c));
}

// A row of n destination pixels from the maps. keepOutside: points with no source leave
// the destination pixel as it is, else they take the fill.
template <int CH, Sampling S>
void sampleRowT(const ImageView& src, const float* sx, const float* sy, int32_t n, uint8_t* out,
                uint32_t fillWord, bool keepOutside) {
  const int32_t w = src.width, h = src.height;
  const uint8_t* base = src.data;
  const size_t rb = src.rowBytes;
  uint8_t fill[4];
  // All four bytes are unpacked whatever CH is; the pixel loop then copies just the first CH of
  // them.
  fillBytes(fillWord, 4, fill);
  const int32_t(*cw)[4] = cubicWeights();
  for (int32_t i = 0; i < n; ++i, out += CH) {
    int32_t X, Y;
    // Coordinates are tested per pixel, since a single row may mix points inside the source,
    // points outside it and NaN marks.
    if (!fixedPoint(sx[i], sy[i], w, h, X, Y)) {
      if (!keepOutside)
        for (int c = 0; c < CH; ++c) out[c] = fill[c];
      continue;
    }
    if (S == Sampling::Nearest) {
      const int32_t x = clampi((X + 128) >> 8, 0, w - 1), y = clampi((Y + 128) >> 8, 0, h - 1);
      std::memcpy(out, base + rb * size_t(y) + size_t(x) * CH, CH);
    } else if (S == Sampling::Bilinear && CH == 4 && uint32_t(X >> 8) < uint32_t(w - 1) &&
               uint32_t(Y >> 8) < uint32_t(h - 1)) {
      // Inside: no clamping; two channels per 64-bit word, 32 bits a lane, so every lane
      // holds the exact integer of the formula.
      const uint8_t* p0 = base + rb * size_t(Y >> 8) + size_t(X >> 8) * 4;
#if defined(__SSE2__)
      // The same integers in 16-bit lanes: every product and the horizontal sums stay
      // below 65536; the vertical sums are widened to 32 bits.
      const int fx = X & 255, fy = Y & 255, gx = 256 - fx, gy = 256 - fy;
      const __m128i z = _mm_setzero_si128();
      // Eight bytes hold the pixels at ix and ix + 1. The branch condition compares as unsigned,
      // so a negative index becomes huge and fails, and ix + 1 is at most w - 1; the load stays
      // within the row's pixels.
      const __m128i r0 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0)), z);
      const __m128i r1 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0 + rb)), z);
      // The low four lanes, which hold the left pixel, get gx and the high four, the right pixel,
      // get fx.
      const __m128i wx = _mm_set_epi16(short(fx), short(fx), short(fx), short(fx), short(gx), short(gx), short(gx),
                                       short(gx));
      const __m128i m0 = _mm_mullo_epi16(r0, wx), m1 = _mm_mullo_epi16(r1, wx);
      // Shifting by eight bytes lays the right pixel's products over the left's, so the low four
      // lanes become the horizontal sums, at most 255 x 256 = 65280.
      const __m128i top = _mm_add_epi16(m0, _mm_srli_si128(m0, 8));
      const __m128i bot = _mm_add_epi16(m1, _mm_srli_si128(m1, 8));
      const __m128i wgy = _mm_set1_epi16(short(gy)), wfy = _mm_set1_epi16(short(fy));
      // The low and high halves of each unsigned 16-bit product are interleaved into full 32-bit
      // values; the low halves alone would lose the upper bits.
      const __m128i t32 = _mm_unpacklo_epi16(_mm_mullo_epi16(top, wgy), _mm_mulhi_epu16(top, wgy));
      const __m128i b32 = _mm_unpacklo_epi16(_mm_mullo_epi16(bot, wfy), _mm_mulhi_epu16(bot, wfy));
      __m128i v = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(t32, b32), _mm_set1_epi32(32768)), 16);
      // The values are already within 0..255, so neither pack changes them; they just narrow the
      // lanes to bytes.
      v = _mm_packs_epi32(v, v);
      v = _mm_packus_epi16(v, v);
      const int32_t px = _mm_cvtsi128_si32(v);
      std::memcpy(out, &px, 4);
#else
      const uint64_t fx = uint64_t(X & 255), fy = uint64_t(Y & 255), gx = 256 - fx, gy = 256 - fy;
      uint32_t q[4];
      std::memcpy(&q[0], p0, 4);
      std::memcpy(&q[1], p0 + 4, 4);
      std::memcpy(&q[2], p0 + rb, 4);
      std::memcpy(&q[3], p0 + rb + 4, 4);
      // Bytes 0 and 2 move to bits 0 and 32, and the next lambda does the same for bytes 1 and 3,
      // leaving each channel 24 empty bits above it for the products.
      const auto rbOf = [](uint32_t v) { return uint64_t(v & 0xFFu) | (uint64_t(v & 0xFF0000u) << 16); };
      const auto gaOf = [](uint32_t v) { return uint64_t((v >> 8) & 0xFFu) | (uint64_t(v & 0xFF000000u) << 8); };
      const uint64_t lanes = 0x000000FF000000FFull, half = 0x0000800000008000ull;
      const uint64_t tRB = rbOf(q[0]) * gx + rbOf(q[1]) * fx, bRB = rbOf(q[2]) * gx + rbOf(q[3]) * fx;
      const uint64_t tGA = gaOf(q[0]) * gx + gaOf(q[1]) * fx, bGA = gaOf(q[2]) * gx + gaOf(q[3]) * fx;
      // A lane reaches at most 255 x 65536 + 32768, so it cannot carry into its neighbour. The
      // shift does push the upper lane's low bits into the lower lane, and the mask removes them.
      const uint64_t vRB = ((tRB * gy + bRB * fy + half) >> 16) & lanes;
      const uint64_t vGA = ((tGA * gy + bGA * fy + half) >> 16) & lanes;
      const uint32_t v = uint32_t(vRB & 0xFF) | uint32_t(vGA & 0xFF) << 8 | uint32_t((vRB >> 32) & 0xFF) << 16 |
                         uint32_t((vGA >> 32) & 0xFF) << 24;
      std::memcpy(out, &v, 4);
#endif
    } else if (S == Sampling::Bilinear) {
      // Border pixels and channel counts other than 4 come here, with the same clamping and
      // integers as samplePixel.
      const int32_t ix = X >> 8, iy = Y >> 8;
      const uint32_t fx = uint32_t(X & 255), fy = uint32_t(Y & 255);
      const int32_t x0 = clampi(ix, 0, w - 1), x1 = clampi(ix + 1, 0, w - 1);
      const int32_t y0 = clampi(iy, 0, h - 1), y1 = clampi(iy + 1, 0, h - 1);
      const uint8_t* r0 = base + rb * size_t(y0);
      const uint8_t* r1 = base + rb * size_t(y1);
      // In these names the first digit picks the column and the second the row: p10 is column x1
      // of row y0.
      const uint8_t* p00 = r0 + size_t(x0) * CH;
      const uint8_t* p10 = r0 + size_t(x1) * CH;
      const uint8_t* p01 = r1 + size_t(x0) * CH;
      const uint8_t* p11 = r1 + size_t(x1) * CH;
      const uint32_t gx = 256 - fx, gy = 256 - fy;
      for (int c = 0; c < CH; ++c) {
        const uint32_t top = p00[c] * gx + p10[c] * fx;
        const uint32_t bot = p01[c] * gx + p11[c] * fx;
        out[c] = uint8_t((top * gy + bot * fy + 32768u) >> 16);
      }
    } else {
      const int32_t ix = X >> 8, iy = Y >> 8;
      const int32_t* wx = cw[X & 255];
      const int32_t* wy = cw[Y & 255];
#if defined(__SSE2__)
      // The unsigned comparisons admit ix from 1 to w - 3, so all taps ix - 1 to ix + 2 exist; for
      // w = 4 just ix = 1 passes. The size tests come first because w - 3 must not wrap.
      if (CH == 4 && w >= 4 && h >= 4 && uint32_t(ix - 1) < uint32_t(w - 3) && uint32_t(iy - 1) < uint32_t(h - 3)) {
        // Inside: the row sums by pairs of 16-bit products (pixel x weight, both well
        // inside 16 bits), the column by pairs of rounded rows; the same integers.
        const __m128i z = _mm_setzero_si128();
        // Two weights share a 32-bit lane, the first in the low half. The uint16_t cast stops a
        // negative first weight from sign-extending over the second.
        const __m128i w01 = _mm_set1_epi32(int32_t(uint32_t(uint16_t(wx[0])) | uint32_t(wx[1]) << 16));
        const __m128i w23 = _mm_set1_epi32(int32_t(uint32_t(uint16_t(wx[2])) | uint32_t(wx[3]) << 16));
        const __m128i half = _mm_set1_epi32(1024);
        const uint8_t* p = base + rb * size_t(iy - 1) + size_t(ix - 1) * 4;
        __m128i rows[4];
        for (int j = 0; j < 4; ++j, p += rb) {
          const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
          const __m128i lo = _mm_unpacklo_epi8(q, z), hi = _mm_unpackhi_epi8(q, z);
          // Interleaving neighbouring pixels puts the two values of one channel side by side, so
          // the multiply-add returns their weighted sum per channel.
          const __m128i a = _mm_unpacklo_epi16(lo, _mm_srli_si128(lo, 8));
          const __m128i b = _mm_unpacklo_epi16(hi, _mm_srli_si128(hi, 8));
          const __m128i sum = _mm_add_epi32(_mm_madd_epi16(a, w01), _mm_madd_epi16(b, w23));
          rows[j] = _mm_srai_epi32(_mm_add_epi32(sum, half), 11);
        }
        // Rounded rows lie within -32..287, so the signed pack to 16 bits loses nothing.
        const __m128i r01 = _mm_packs_epi32(rows[0], rows[1]), r23 = _mm_packs_epi32(rows[2], rows[3]);
        const __m128i y01 = _mm_set1_epi32(int32_t(uint32_t(uint16_t(wy[0])) | uint32_t(wy[1]) << 16));
        const __m128i y23 = _mm_set1_epi32(int32_t(uint32_t(uint16_t(wy[2])) | uint32_t(wy[3]) << 16));
        const __m128i c01 = _mm_unpacklo_epi16(r01, _mm_srli_si128(r01, 8));
        const __m128i c23 = _mm_unpacklo_epi16(r23, _mm_srli_si128(r23, 8));
        __m128i v = _mm_add_epi32(_mm_madd_epi16(c01, y01), _mm_madd_epi16(c23, y23));
        v = _mm_srai_epi32(_mm_add_epi32(v, half), 11);
        v = _mm_packs_epi32(v, v);
        // The unsigned pack saturates at 0 and 255, which is the clamp cubicByte does.
        v = _mm_packus_epi16(v, v);
        const int32_t px = _mm_cvtsi128_si32(v);
        std::memcpy(out, &px, 4);
        continue;
      }
#endif
      // The clamped byte offsets of the four columns are the same for all four rows, so they are
      // worked out once per pixel.
      size_t xo[4];
      for (int k = 0; k < 4; ++k) xo[k] = size_t(clampi(ix - 1 + k, 0, w - 1)) * CH;
      int32_t sum[CH] = {};
      for (int j = 0; j < 4; ++j) {
        const uint8_t* r = base + rb * size_t(clampi(iy - 1 + j, 0, h - 1));
        for (int c = 0; c < CH; ++c) {
          const int32_t row = int32_t(r[xo[0] + c]) * wx[0] + int32_t(r[xo[1] + c]) * wx[1] +
                              int32_t(r[xo[2] + c]) * wx[2] + int32_t(r[xo[3] + c]) * wx[3];
          sum[c] += cubicRow(row) * wy[j];
        }
      }
      for (int c = 0; c < CH; ++c) out[c] = cubicByte(sum[c]);
    }
  }
}

using RowSampler = void (*)(const ImageView&, const float*, const float*, int32_t, uint8_t*, uint32_t, bool);

// Returns null for a channel count outside 1..4; callers must check the count first, as sameImages
// does. A sampling value other than the two named cases gets the bicubic, matching the
// fall-through in samplePixel.
inline RowSampler rowSampler(int32_t ch, Sampling s) {
#define PF_ROWS(CH)                                                        \
  case CH:                                                                 \
    switch (s) {                                                           \
      case Sampling::Nearest: return sampleRowT<CH, Sampling::Nearest>;    \
      case Sampling::Bilinear: return sampleRowT<CH, Sampling::Bilinear>;  \
      default: return sampleRowT<CH, Sampling::Bicubic>;                   \
    }
  switch (ch) {
    PF_ROWS(1)
    PF_ROWS(2)
    PF_ROWS(3)
    PF_ROWS(4)
    default: return nullptr;
  }
#undef PF_ROWS
}

}  // namespace tdetail
}  // namespace pf
