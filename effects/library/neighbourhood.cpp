// Neighbourhood filters: each ImageBuffer pixel from its neighbours, read from the copy in
// the LayerBuffer unless the filter works in place. Pixels are BGRA32 (byte 0 blue, 1 green,
// 2 red, 3 the fourth byte), W x H at a pitch of W x 4. Neighbours outside the image wrap
// when CurrentWrapFlag is 1 and are clamped otherwise; offsets from words are brought into
// the image before they are added, so no coordinate overflows. Sums and products that a word
// can push past 32 bits are formed in 64 bits; results are limited to 0..255 where the filter
// says so and stored as their low 8 bits elsewhere.
#include "library/neighbourhood.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/plasma_blur.h"
#include "core/prim_fast_paths.h"
#include "core/prim_math.h"
#include "core/prim_state.h"
#include "core/samplers.h"
#include "core/tables.h"
#include "library/effect_bodies.h"

namespace qiv {
namespace {

// The casts come before the multiplication so the product is formed in size_t rather than int.
inline size_t Bytes(const Surface& s) { return static_cast<size_t>(s.width) * static_cast<size_t>(s.height) * 4; }
// Both surfaces must also be valid. The kernels test this before touching a pixel, and on failure
// they leave the picture as it is.
inline bool SameSize(const Surface& a, const Surface& b) {
  return a.valid() && b.valid() && a.width == b.width && a.height == b.height;
}
// The coordinate arrives in 64 bits so that a caller can add a full 32-bit offset to a row or
// column without overflow before the edge rule brings it back into 0 .. n - 1.
inline int MapCoord(int64_t v, int n, bool wrap) { return wrap ? WrapIndex(v, n) : ClampIndex(v, n); }
inline uint8_t Clamp255(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Column (or row) positions v + offset for v = 0 .. n - 1 under the edge rule.
std::vector<int> ShiftedIndex(int n, int64_t offset, bool wrap) {
  // Building the positions once per axis keeps the edge rule out of the pixel loops. For n = 4 and
  // offset 1 the table is 1, 2, 3, 0 when wrapping and 1, 2, 3, 3 when clamping.
  std::vector<int> out(static_cast<size_t>(n));
  for (int v = 0; v < n; ++v) out[static_cast<size_t>(v)] = MapCoord(v + offset, n, wrap);
  return out;
}

}  // namespace

// ---- Median ---------------------------------------------------------------------------------

void MedianReference(const Surface& img, const Surface& layer) {
  if (!SameSize(img, layer)) return;
  const size_t P = static_cast<size_t>(img.width) * 4, total = Bytes(img);
  const int h = img.height;
  const uint8_t* L = layer.pixels;
  for (int y = 0; y < h; ++y) {
    for (size_t o = 0; o < P; o += 4) {
      for (size_t c = 0; c < 3; ++c) {
        const size_t i = static_cast<size_t>(y) * P + o + c;
        int v[5];
        v[0] = L[i];
        v[1] = y == h - 1 ? L[i] : L[i + P];
        // The two vertical edges differ: above row 0 lies row h - 1, while below the last row the
        // byte stands in for itself. CurrentWrapFlag plays no part here, and MedianFast must keep
        // the same asymmetry.
        v[2] = y == 0 ? L[i + static_cast<size_t>(h - 1) * P] : L[i - P];
        // The test is against the whole buffer, not the row, so the last pixel of a row takes the
        // first pixel of the next row as its neighbour.
        v[3] = i + 4 < total ? L[i + 4] : L[i];
        v[4] = i >= 4 ? L[i - 4] : L[i];
        // Four comparisons per pass bubble the largest remaining value to the end, so after the
        // five passes v is sorted and v[2] is the median.
        for (int pass = 0; pass < 5; ++pass)
          for (int j = 0; j < 4; ++j)
            if (v[j] > v[j + 1]) std::swap(v[j], v[j + 1]);
        img.pixels[i] = static_cast<uint8_t>(v[2]);
      }
    }
  }
}

namespace {

// Median of five by min and max: med3(e, max(min(a, b), min(c, d)), min(max(a, b), max(c, d))).
inline uint8_t Median5(int a, int b, int c, int d, int e) {
  // lo and hi are the two middle values of a, b, c, d, but in either order: for 1, 2, 5, 6 they
  // come out as lo = 5 and hi = 2. The median-of-three below does not rely on lo <= hi; with e = 3
  // it gives max(3, min(5, 2)) = 3.
  const int lo = std::max(std::min(a, b), std::min(c, d));
  const int hi = std::min(std::max(a, b), std::max(c, d));
  return static_cast<uint8_t>(std::max(std::min(e, lo), std::min(std::max(e, lo), hi)));
}

}  // namespace

// Must match MedianReference byte for byte. The edge choices are made once per row through the up
// and down pointers, the vector loop takes four pixels at a time, the scalar loop takes the rest,
// and the picture's two end pixels are done separately.
void MedianFast(const Surface& img, const Surface& layer) {
  if (!SameSize(img, layer)) return;
  const size_t P = static_cast<size_t>(img.width) * 4, total = Bytes(img);
  const int h = img.height;
  const uint8_t* L = layer.pixels;
  uint8_t* out = img.pixels;
  for (int y = 0; y < h; ++y) {
    const size_t row = static_cast<size_t>(y) * P;
    const uint8_t* up = L + (y == 0 ? static_cast<size_t>(h - 1) * P : row - P);
    const uint8_t* down = L + (y == h - 1 ? row : row + P);
    const uint8_t* cur = L + row;
    // Bytes whose flat neighbours 4 before and after exist: all but the picture's first and last pixel.
    const size_t begin = y == 0 ? 4 : 0;
    // Only the last row stops one pixel early. Other rows run to P, since the bytes 4 past their
    // end are the start of the next row.
    const size_t end = y == h - 1 ? P - 4 : P;
    size_t o = begin;
#if defined(__SSE2__)
    // The mask selects the fourth byte of each pixel, which is the high byte of a little-endian
    // 32-bit lane.
    const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; o + 16 <= end; o += 16) {
      // At o = 0 this reads the last pixel of the row before, which exists because row 0 starts at
      // o = 4.
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + o - 4));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + o + 4));
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(up + o));
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(down + o));
      const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + o));
      const __m128i lo = _mm_max_epu8(_mm_min_epu8(a, b), _mm_min_epu8(c, d));
      const __m128i hi = _mm_min_epu8(_mm_max_epu8(a, b), _mm_max_epu8(c, d));
      // The same median-of-three as Median5, on sixteen bytes at once. Unsigned byte min and max
      // need no widening.
      const __m128i med = _mm_max_epu8(_mm_min_epu8(e, lo), _mm_min_epu8(_mm_max_epu8(e, lo), hi));
      // The fourth byte stays as the picture has it.
      const __m128i was = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + row + o));
      const __m128i res = _mm_or_si128(_mm_andnot_si128(keep, med), _mm_and_si128(keep, was));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + row + o), res);
    }
#endif
    // Finishes the pixels left over from the vector loop, or does the whole span when SSE2 is not
    // available.
    for (; o < end; o += 4)
      for (size_t c = 0; c < 3; ++c)
        out[row + o + c] = Median5(cur[o + c - 4], cur[o + c + 4], up[o + c], down[o + c], cur[o + c]);
    // The first and last pixel of the picture: the missing flat neighbour is the byte itself.
    for (int end2 = 0; end2 < 2; ++end2) {
      // Turn 0 acts only on the first row and turn 1 only on the last. A picture of one row takes
      // both, and a single pixel is simply written twice with the same value, since the inputs
      // come from the layer.
      if (end2 == 0 ? y != 0 : y != h - 1) continue;
      const size_t edge = end2 == 0 ? 0 : P - 4;
      for (size_t c = 0; c < 3; ++c) {
        const size_t i = row + edge + c;
        const int self = L[i];
        const int before = i >= 4 ? L[i - 4] : self;
        const int after = i + 4 < total ? L[i + 4] : self;
        out[i] = Median5(before, after, up[edge + c], down[edge + c], self);
      }
    }
  }
}

// Both paths give the same picture, so the switch affects speed only.
void MedianOn(const Surface& img, const Surface& layer) {
  if (PrimFastPaths()) {
    MedianFast(img, layer);
  } else {
    MedianReference(img, layer);
  }
}

// ---- Maximum and Minimum ------------------------------------------------------------------

bool RankPassReference(const Surface& img, const Surface& layer, bool wrap, bool maximum) {
  // False also means "nothing changed", so a mismatch ends the pass loop in RankFilterOn.
  if (!SameSize(img, layer)) return false;
  const int w = img.width, h = img.height;
  // Coordinates are at most one step outside the picture here, so plain int arithmetic is enough.
  auto at = [&](int x, int y) -> const uint8_t* {
    const int cx = wrap ? WrapCoordinate(x, w) : ClampCoordinate(x, w);
    const int cy = wrap ? WrapCoordinate(y, h) : ClampCoordinate(y, h);
    return PixelAt(layer, cx, cy);
  };
  bool changed = false;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* n[5] = {at(x, y), at(x + 1, y), at(x, y + 1), at(x - 1, y), at(x, y - 1)};
      uint8_t* d = PixelAt(img, x, y);
      for (int c = 0; c < 3; ++c) {
        int v = n[0][c];
        for (int k = 1; k < 5; ++k) v = maximum ? std::max<int>(v, n[k][c]) : std::min<int>(v, n[k][c]);
        // The comparison is with the layer's byte, not with img. It tells whether the picture
        // changed only because RankFilterOn has just made the two equal.
        changed |= v != n[0][c];
        d[c] = static_cast<uint8_t>(v);
      }
    }
  }
  return changed;
}

namespace {

// The choice is a template constant, so the inner loops carry no run-time test for maximum or
// minimum.
template <bool kMax>
inline int Pick(int a, int b) {
  return kMax ? std::max(a, b) : std::min(a, b);
}

// Each row is done as left edge, interior, right edge. Only the edge columns need the horizontal
// edge rule; the vertical rule is settled once per row by the up and down pointers.
template <bool kMax>
bool RankPassFastT(const Surface& img, const Surface& layer, bool wrap) {
  const int w = img.width, h = img.height;
  const size_t P = static_cast<size_t>(w) * 4;
  bool changed = false;
  // Handles one pixel given its five sources and records a change in the shared flag. The edge
  // columns and the scalar remainder both go through it, so they cannot drift apart.
  auto pixel = [&](uint8_t* d, const uint8_t* self, const uint8_t* right, const uint8_t* down, const uint8_t* left,
                   const uint8_t* up) {
    for (int c = 0; c < 3; ++c) {
      const int v = Pick<kMax>(Pick<kMax>(Pick<kMax>(self[c], right[c]), Pick<kMax>(down[c], left[c])), up[c]);
      changed |= v != self[c];
      d[c] = static_cast<uint8_t>(v);
    }
  };
  for (int y = 0; y < h; ++y) {
    const uint8_t* cur = layer.pixels + static_cast<size_t>(y) * P;
    const uint8_t* up = layer.pixels + static_cast<size_t>(wrap ? WrapCoordinate(y - 1, h) : ClampCoordinate(y - 1, h)) * P;
    const uint8_t* down = layer.pixels + static_cast<size_t>(wrap ? WrapCoordinate(y + 1, h) : ClampCoordinate(y + 1, h)) * P;
    uint8_t* out = img.pixels + static_cast<size_t>(y) * P;
    // Columns 0 and w - 1 take their left and right neighbours by the edge rule.
    auto edge = [&](int x) {
      const size_t o = static_cast<size_t>(x) * 4;
      const size_t l = static_cast<size_t>(wrap ? WrapCoordinate(x - 1, w) : ClampCoordinate(x - 1, w)) * 4;
      const size_t r = static_cast<size_t>(wrap ? WrapCoordinate(x + 1, w) : ClampCoordinate(x + 1, w)) * 4;
      pixel(out + o, cur + o, cur + r, down + o, cur + l, up + o);
    };
    edge(0);
    // With one column, column 0 is also the last one and is already done. With two, end equals 4,
    // the interior is empty and only edge(1) follows.
    if (w == 1) continue;
    size_t o = 4;
    const size_t end = P - 4;  // interior pixels 1 .. w - 2
#if defined(__SSE2__)
    const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    __m128i diff = _mm_setzero_si128();
    for (; o + 16 <= end; o += 16) {
      const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + o));
      const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + o + 4));
      const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + o - 4));
      const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(up + o));
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(down + o));
      __m128i v;
      if (kMax) {
        v = _mm_max_epu8(_mm_max_epu8(_mm_max_epu8(s, r), _mm_max_epu8(d, l)), u);
      } else {
        v = _mm_min_epu8(_mm_min_epu8(_mm_min_epu8(s, r), _mm_min_epu8(d, l)), u);
      }
      // Collects every differing bit of the row. The fourth bytes are masked out, because v holds
      // their maximum or minimum there until the next step restores them, and that must not count
      // as a change.
      diff = _mm_or_si128(diff, _mm_andnot_si128(keep, _mm_xor_si128(v, s)));
      const __m128i was = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + o));
      v = _mm_or_si128(_mm_andnot_si128(keep, v), _mm_and_si128(keep, was));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), v);
    }
    // Bytes of diff that are zero compare as 0xFF, so a mask of 0xFFFF means that no colour byte
    // in the vector part changed.
    changed |= _mm_movemask_epi8(_mm_cmpeq_epi8(diff, _mm_setzero_si128())) != 0xFFFF;
#endif
    for (; o < end; o += 4) pixel(out + o, cur + o, cur + o + 4, down + o, cur + o - 4, up + o);
    edge(w - 1);
  }
  return changed;
}

}  // namespace

bool RankPassFast(const Surface& img, const Surface& layer, bool wrap, bool maximum) {
  if (!SameSize(img, layer)) return false;
  return maximum ? RankPassFastT<true>(img, layer, wrap) : RankPassFastT<false>(img, layer, wrap);
}

// Each pass reaches one pixel further: a single bright pixel under Maximum becomes a plus of 5
// pixels, then a diamond of 13. The centre byte takes part in the choice, so bytes move in one
// direction only and even a huge pass count ends once the picture settles.
void RankFilterOn(const Surface& img, const Surface& layer, bool wrap, bool maximum, int passes) {
  if (!SameSize(img, layer)) return;
  const bool fast = PrimFastPaths();
  for (int i = 0; i < passes; ++i) {
    // The copy must precede every pass, since the kernels read only the layer and would otherwise
    // repeat the first pass.
    std::memcpy(layer.pixels, img.pixels, Bytes(img));
    const bool changed =
        fast ? RankPassFast(img, layer, wrap, maximum) : RankPassReference(img, layer, wrap, maximum);
    if (!changed) break;
  }
}

// ---- Relief Lighting -------------------------------------------------------------------------

ReliefLight MakeReliefLight(const ReliefParams& p) {
  // Turns degrees into radians. With the default angles, azimuth 45 and elevation 100, the light
  // becomes lx = ly = -31 and lz = 252.
  const double el = p.elevation * 0.017453292519943295, az = p.azimuth * 0.017453292519943295;
  ReliefLight L;
  L.lx = TruncToInt(std::cos(el) * std::cos(az) * 255.9);
  L.ly = TruncToInt(std::cos(el) * std::sin(az) * 255.9);
  // The angle is narrowed to float for this sine only. The rounding can carry a product across a
  // whole number, so dropping the cast could change lz.
  L.lz = TruncToInt(std::sin(static_cast<double>(static_cast<float>(el))) * 255.9);
  L.flat = p.depth == 0;
  // The flat flag keeps a depth of 0 out of the division. The quotient is truncated: depth 8 gives
  // 191, and a depth above 1530 gives 0.
  L.k = L.flat ? 0 : 1530 / static_cast<int64_t>(p.depth);
  return L;
}

namespace {

// Projects the light on the surface normal (gx, gy, k) and divides by the normal's length. With
// the default light and k = 191, gx = 100 and gy = 0 give d = -3100 + 48132 = 45032 and a length
// of about 215.6, so the shade is 208 against 252 on flat ground. The early return also keeps the
// length above zero when k is 0.
inline int Shade(int gx, int gy, const ReliefLight& L) {
  if (L.flat || (gx == 0 && gy == 0)) return L.lz;
  const int64_t d = static_cast<int64_t>(gx) * L.lx + static_cast<int64_t>(gy) * L.ly + L.lz * L.k;
  // A slope turned away from the light is black.
  if (d < 0) return 0;
  const double len = std::sqrt(static_cast<double>(gx) * gx + static_cast<double>(gy) * gy +
                               static_cast<double>(L.k) * static_cast<double>(L.k));
  return TruncToInt(static_cast<double>(d) / len);
}

// The shade is a factor in 256ths: a byte of 200 under shade 252 becomes 50400 >> 8 = 196. The
// fourth byte is left alone.
inline void Light(uint8_t* px, int s) {
  for (int c = 0; c < 3; ++c) px[c] = static_cast<uint8_t>((s * px[c]) >> 8);
}

// Rows 0 .. h - 1 of the grid: heights with their border bytes.
void FillHeightRows(const Surface& heights, uint8_t* grid, bool wrap) {
  // All heights are taken before any pixel is lit. This matters when the heights surface is the
  // picture itself, because lighting then overwrites the source.
  const int w = heights.width, h = heights.height;
  const size_t G = static_cast<size_t>(w) + 2;
  const LookupTables& t = Tables();
  for (int y = 0; y < h; ++y) {
    uint8_t* row = grid + static_cast<size_t>(y) * G;
    const uint8_t* src = PixelAt(heights, 0, y);
    for (int x = 0; x < w; ++x) row[x + 1] = static_cast<uint8_t>(Luma(t, src + static_cast<size_t>(x) * 4));
    // Heights sit in columns 1 .. w, so when wrapping the left border is the last height and the
    // right border the first; otherwise each border repeats its nearest height.
    row[0] = wrap ? row[w] : row[1];
    row[w + 1] = wrap ? row[1] : row[w];
  }
}

// Asks only for the h rows that the reference needs; ReliefFast checks for its extra rows itself.
// Dividing the size by the pitch avoids a product that could overflow. A buffer of w x h x 4 bytes
// is enough for any width, as 4w >= w + 2 from w = 1.
bool ReliefUsable(const Surface& img, const Surface& heights, const uint8_t* grid, size_t gridBytes,
                  const ReliefParams& p) {
  if (!SameSize(img, heights) || !grid || p.reach < 0) return false;
  return gridBytes / (static_cast<size_t>(img.width) + 2) >= static_cast<size_t>(img.height);
}

}  // namespace

void ReliefReference(const Surface& img, const Surface& heights, uint8_t* grid, size_t gridBytes, bool wrap,
                     const ReliefParams& p) {
  if (!ReliefUsable(img, heights, grid, gridBytes, p)) return;
  const int w = img.width, h = img.height;
  const int64_t G = static_cast<int64_t>(w) + 2, R = p.reach;
  FillHeightRows(heights, grid, wrap);
  const ReliefLight L = MakeReliefLight(p);
  // Byte `index` of the full grid; its rows from h on are copies made by the edge rule.
  auto hgt = [&](int64_t index) -> int {
    // The index is flat, so a reach past the right border continues in the next row. With w = 4
    // the pitch is 6, and x = 3 with R = 3 lands on column 1 of row y + 1. The fast path gets the
    // same effect from plain pointer offsets.
    int64_t row = index / G;
    const int64_t col = index % G;
    if (row >= h) row = wrap ? row % h : h - 1;
    return grid[row * G + col];
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      auto at = [&](int64_t dx, int64_t dy) { return hgt((y + dy) * G + x + dx + 1); };
      // Each slope is a difference of two sums of three heights, so it stays within -765 .. 765.
      // The rows used are y, y + 1 and y + 2, not centred on y.
      const int gx = at(-1, 0) + at(-1, 1) + at(-1, 2) - at(R, 0) - at(R, 1) - at(R, 2);
      const int gy = at(-1, R + 1) + at(0, R + 1) + at(1, R + 1) - at(-1, 0) - at(0, 0) - at(1, 0);
      Light(PixelAt(img, x, y), Shade(gx, gy, L));
    }
  }
}

void ReliefFast(const Surface& img, const Surface& heights, uint8_t* grid, size_t gridBytes, bool wrap,
                const ReliefParams& p) {
  if (!ReliefUsable(img, heights, grid, gridBytes, p)) return;
  const int w = img.width, h = img.height;
  const size_t G = static_cast<size_t>(w) + 2;
  // The vertical slope reads down to row h + R. The horizontal one starts at row h + 1 and can
  // spill over by at most R further rows, so h + R + 2 rows cover both.
  const size_t rows = static_cast<size_t>(h) + static_cast<size_t>(p.reach) + 2;
  if (gridBytes / G < rows) {
    // The reference fills the grid again from the start and needs only h rows, so the picture is
    // the same when memory is short.
    ReliefReference(img, heights, grid, gridBytes, wrap, p);
    return;
  }
  FillHeightRows(heights, grid, wrap);
  // Rows are appended in rising order, so when the reach exceeds the height a wrapped row may be
  // copied from one appended earlier: with h = 2, row 4 comes from row 2, itself a copy of row 0.
  // That equals the reference's row % h.
  for (size_t r = static_cast<size_t>(h); r < rows; ++r)
    std::memcpy(grid + r * G, grid + (wrap ? r - static_cast<size_t>(h) : static_cast<size_t>(h) - 1) * G, G);
  const ReliefLight L = MakeReliefLight(p);
  const ptrdiff_t g = static_cast<ptrdiff_t>(G), R = p.reach;
  // Offsets from the anchor byte (y, x + 1) of the grid.
  const ptrdiff_t l0 = -1, l1 = g - 1, l2 = 2 * g - 1, r0 = R, r1 = g + R, r2 = 2 * g + R;
  const ptrdiff_t b = (R + 1) * g;
  std::vector<int32_t> gxs(static_cast<size_t>(w) + 4), gys(static_cast<size_t>(w) + 4), shade(static_cast<size_t>(w) + 4);
  for (int y = 0; y < h; ++y) {
    // Points at the height of column 0, so a[-1] is the left border byte.
    const uint8_t* a = grid + static_cast<size_t>(y) * G + 1;
    for (int x = 0; x < w; ++x) {
      gxs[static_cast<size_t>(x)] = a[x + l0] + a[x + l1] + a[x + l2] - a[x + r0] - a[x + r1] - a[x + r2];
      gys[static_cast<size_t>(x)] = a[x + b - 1] + a[x + b] + a[x + b + 1] - a[x - 1] - a[x] - a[x + 1];
    }
    // Shared by the vector and scalar loops: the scalar one resumes where the vectors stop, and
    // does the whole row when the light is flat or SSE2 is missing.
    int x = 0;
#if defined(__SSE2__)
    // Four pixels at a time, the shade in double precision two by two: sqrtpd and divpd round
    // exactly as the scalar sqrt and division do, and every product and sum of squares is an
    // exact integer below 2^53. A negative quotient (d < 0) becomes 0, a flat pixel Lz.
    if (!L.flat) {
      const __m128d lx = _mm_set1_pd(L.lx), ly = _mm_set1_pd(L.ly);
      const __m128d lzk = _mm_set1_pd(static_cast<double>(L.lz * L.k));
      const __m128d kk = _mm_set1_pd(static_cast<double>(L.k) * static_cast<double>(L.k));
      const __m128i lz = _mm_set1_epi32(L.lz), zero = _mm_setzero_si128();
      auto half = [&](__m128i gx32, __m128i gy32) {
        const __m128d gx = _mm_cvtepi32_pd(gx32), gy = _mm_cvtepi32_pd(gy32);
        const __m128d d = _mm_add_pd(_mm_add_pd(_mm_mul_pd(gx, lx), _mm_mul_pd(gy, ly)), lzk);
        const __m128d len = _mm_sqrt_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(gx, gx), _mm_mul_pd(gy, gy)), kk));
        return _mm_cvttpd_epi32(_mm_div_pd(d, len));  // two lanes, the upper two zero
      };
      for (; x + 4 <= w; x += 4) {
        const __m128i gx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&gxs[static_cast<size_t>(x)]));
        const __m128i gy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&gys[static_cast<size_t>(x)]));
        // Each call converts the two low lanes only. The byte shift by 8 brings lanes 2 and 3 down
        // for the second call, and the unpack joins the two pairs in order.
        __m128i s = _mm_unpacklo_epi64(half(gx, gy), half(_mm_srli_si128(gx, 8), _mm_srli_si128(gy, 8)));
        s = _mm_andnot_si128(_mm_srai_epi32(s, 31), s);
        // Flat lanes are replaced after the division, not skipped. When k is 0 such a lane
        // computes 0 / 0, whose conversion yields the most negative integer; the sign mask zeroes
        // it and the blend then puts in lz.
        const __m128i flat = _mm_and_si128(_mm_cmpeq_epi32(gx, zero), _mm_cmpeq_epi32(gy, zero));
        s = _mm_or_si128(_mm_and_si128(flat, lz), _mm_andnot_si128(flat, s));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&shade[static_cast<size_t>(x)]), s);
      }
    }
#endif
    for (; x < w; ++x) shade[static_cast<size_t>(x)] = Shade(gxs[static_cast<size_t>(x)], gys[static_cast<size_t>(x)], L);
    uint8_t* px = PixelAt(img, 0, y);
    for (int i = 0; i < w; ++i, px += 4) Light(px, shade[static_cast<size_t>(i)]);
  }
}

void ReliefOn(const Surface& img, const Surface& heights, uint8_t* grid, size_t gridBytes, bool wrap,
              const ReliefParams& p) {
  if (PrimFastPaths()) {
    ReliefFast(img, heights, grid, gridBytes, wrap, p);
  } else {
    ReliefReference(img, heights, grid, gridBytes, wrap, p);
  }
}

// ---- The effect bodies ------------------------------------------------------------------------

namespace {

// One in-place box pass: each byte := (down + up + right + left) >> 2, reading the left and
// upper neighbours already updated. True when a byte changed.
bool BoxPass(const Surface& s, bool wrap) {
  // Runs over all four bytes of a pixel, unlike the median and rank filters. Since the pass works
  // in place, its scan order is part of the result and rows cannot be reordered or done in
  // parallel.
  const int w = s.width, h = s.height;
  const size_t P = static_cast<size_t>(w) * 4;
  bool changed = false;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = s.pixels + static_cast<size_t>(y) * P;
    const uint8_t* up = y > 0 ? row - P : wrap ? s.pixels + static_cast<size_t>(h - 1) * P : nullptr;
    // When wrapping, the last row looks down at row 0, which this pass has already rewritten,
    // while row 0 looked up at a last row not yet touched. A null pointer makes the byte stand in
    // for its missing neighbour.
    const uint8_t* down = y < h - 1 ? row + P : wrap ? s.pixels : nullptr;
    for (size_t i = 0; i < P; ++i) {
      const int self = row[i];
      const int l = i >= 4 ? row[i - 4] : wrap ? row[P - 4 + i] : self;
      const int r = i + 4 < P ? row[i + 4] : wrap ? row[i + 4 - P] : self;
      const int u = up ? up[i] : self;
      const int d = down ? down[i] : self;
      // The byte itself is not in the average, and the shift drops the remainder: neighbours 10,
      // 10, 10 and 13 give 43 >> 2 = 10.
      const int v = (d + u + r + l) >> 2;
      changed |= v != self;
      row[i] = static_cast<uint8_t>(v);
    }
  }
  return changed;
}

Surface Img() { return ImageSurface(); }
Surface Lay() { return LayerSurface(); }

}  // namespace

// The smoothing passes run first and the box passes work on their result, both in place in
// ImageBuffer. A negative box count runs no pass.
bool EffectBlur(EffectContext& ctx) {
  if (ctx.word(3) != 0) SmoothPasses(state().ImageBuffer.data(), ctx.word(3));
  // Like the smoothing passes, box passes are limited to 1024 and stop once one changes nothing.
  const int passes = std::min(ctx.word(4), kMaxSmoothPasses);
  const Surface img = Img();
  for (int i = 0; i < passes; ++i)
    if (!BoxPass(img, ctx.wrap)) break;
  return true;
}

bool EffectEdge(EffectContext& ctx) {
  const float k = static_cast<float>(ctx.word(3) * 0.1);
  // The shifted neighbour may lie in a row already rewritten, so all reads go to the copy.
  CopyImageToLayer();
  const Surface img = Img(), lay = Lay();
  const std::vector<int> bx = ShiftedIndex(ctx.W, ctx.word(4), ctx.wrap);
  const std::vector<int> by = ShiftedIndex(ctx.H, ctx.word(5), ctx.wrap);
  for (int y = 0; y < ctx.H; ++y) {
    const uint8_t* brow = PixelAt(lay, 0, by[static_cast<size_t>(y)]);
    const uint8_t* a = PixelAt(lay, 0, y);
    uint8_t* d = PixelAt(img, 0, y);
    for (int x = 0; x < ctx.W; ++x, a += 4, d += 4) {
      const uint8_t* b = brow + static_cast<size_t>(bx[static_cast<size_t>(x)]) * 4;
      for (int c = 0; c < 3; ++c) {
        // Adds the scaled difference to the byte, so contrast in either direction brightens: with
        // word 3 at 10, k is 1, and bytes 100 and 60 give 40 + 100 = 140.
        const double v = std::abs(a[c] - b[c]) * static_cast<double>(k) + a[c];
        d[c] = Clamp255(TruncToInt(v));
      }
    }
  }
  return true;
}

bool EffectReliefLighting(EffectContext& ctx) {
  LibraryState& s = state();
  ReliefParams p;
  p.depth = ctx.word(3);
  p.azimuth = ctx.word(4);
  p.elevation = ctx.word(5);
  p.reach = ctx.word(7);
  // RunEffect has refused a map word naming no SlotBuffer.
  const Surface heights = ctx.word(6) != 0 ? SlotSurface(ctx.word(8)) : Img();
  // LayerBuffer is lent as the grid here, so it holds heights afterwards and not a copy of the
  // picture.
  ReliefOn(Img(), heights, s.LayerBuffer.data(), s.LayerBuffer.size(), ctx.wrap, p);
  return true;
}

bool EffectMaximum(EffectContext& ctx) {
  RankFilterOn(Img(), Lay(), ctx.wrap, true, ctx.word(3));
  return true;
}

bool EffectMinimum(EffectContext& ctx) {
  RankFilterOn(Img(), Lay(), ctx.wrap, false, ctx.word(3));
  return true;
}

bool EffectBump(EffectContext& ctx) {
  const int64_t base = ctx.word(3), strength = ctx.word(4), offset = ctx.word(5);
  CopyImageToLayer();
  const Surface img = Img(), lay = Lay();
  // One offset serves both axes, so the neighbour lies on a diagonal.
  const std::vector<int> ax = ShiftedIndex(ctx.W, offset, ctx.wrap);
  const std::vector<int> ay = ShiftedIndex(ctx.H, offset, ctx.wrap);
  const LookupTables& t = Tables();
  for (int y = 0; y < ctx.H; ++y) {
    const uint8_t* arow = PixelAt(lay, 0, ay[static_cast<size_t>(y)]);
    const uint8_t* b = PixelAt(lay, 0, y);
    uint8_t* d = PixelAt(img, 0, y);
    for (int x = 0; x < ctx.W; ++x, b += 4, d += 4) {
      const uint8_t* a = arow + static_cast<size_t>(ax[static_cast<size_t>(x)]) * 4;
      for (int c = 0; c < 3; ++c) {
        // The clamp also keeps e inside the table's first index. With base 128 and strength 2,
        // bytes a = 110 and b = 100 give 148, which is then blended over b.
        const uint8_t e = Clamp255(base + (a[c] - b[c]) * strength);
        d[c] = t.HardLightTable[e][b[c]];
      }
    }
  }
  return true;
}

bool EffectSharpen(EffectContext& ctx) {
  const float k = static_cast<float>(ctx.word(3) * 0.01);
  const int64_t threshold = ctx.word(5);
  LibraryState& s = state();
  CopyImageToLayer();
  // Only the copy is smoothed; ImageBuffer must still hold the sharp picture for the comparison
  // below.
  SmoothPasses(s.LayerBuffer.data(), ctx.word(4));
  uint8_t* p = s.ImageBuffer.data();
  const uint8_t* blurred = s.LayerBuffer.data();
  const size_t n = s.imageBytes();
  for (size_t i = 0; i < n; ++i) {
    const int d = p[i] - blurred[i];
    // The threshold is compared with twice the difference, so a threshold of 20 lets through
    // differences from 11 up.
    if (2 * static_cast<int64_t>(std::abs(d)) > threshold) {
      // Only bytes brighter than their smoothed value change, since a negative difference counts
      // as 0. With k = 0.5, a byte of 120 over a smoothed 100 becomes 130. Each byte depends on
      // itself and the layer alone, so writing in place is fine.
      p[i] = Clamp255(TruncToInt(std::max(d, 0) * static_cast<double>(k) + p[i]));
    }
  }
  return true;
}

bool EffectMedian(EffectContext&) {
  CopyImageToLayer();
  MedianOn(Img(), Lay());
  return true;
}

bool EffectMotionBlur(EffectContext& ctx) {
  // The clamp holds the half-length in 0 .. min(W, H) / 2; none means no samples to average.
  const int n = 2 * ctx.word(3);
  if (n <= 0) return true;
  const double angle = ctx.word(4) * 0.017453292519943295;
  const float s = static_cast<float>(std::sin(angle)), c = static_cast<float>(std::cos(angle));
  std::vector<int> ox(static_cast<size_t>(n)), oy(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    // Samples run from -n / 2 to n / 2 - 1, so a half-length of 3 gives -3 .. 2. Columns follow
    // the sine and rows the cosine, which makes angle 0 a vertical blur.
    const double t = k - n * 0.5;
    ox[static_cast<size_t>(k)] = TruncToInt(t * s);
    oy[static_cast<size_t>(k)] = TruncToInt(t * c);
  }
  CopyImageToLayer();
  const Surface img = Img(), lay = Lay();
  const int W = ctx.W, H = ctx.H;
  // Integer sums do not depend on their order: each row adds the n shifted source rows in turn.
  std::vector<uint32_t> acc(static_cast<size_t>(W) * 3);
  std::vector<int> cols(static_cast<size_t>(W));
  for (int y = 0; y < H; ++y) {
    std::fill(acc.begin(), acc.end(), 0u);
    for (int k = 0; k < n; ++k) {
      const uint8_t* src = PixelAt(lay, 0, MapCoord(static_cast<int64_t>(y) + oy[static_cast<size_t>(k)], H, ctx.wrap));
      const int dx = ox[static_cast<size_t>(k)];
      // Columns whose source x + dx lies inside the row read it directly.
      const int lo = std::max(0, -dx), hi = std::min(W, W - dx);
      for (int x = 0; x < W; ++x) {
        if (x == lo && lo < hi) {
          const uint8_t* q = src + static_cast<size_t>(x + dx) * 4;
          uint32_t* a = acc.data() + static_cast<size_t>(x) * 3;
          for (int i = 0; i < hi - lo; ++i, q += 4, a += 3) {
            a[0] += q[0];
            a[1] += q[1];
            a[2] += q[2];
          }
          // The loop's own increment then moves x to hi, the first column after the direct run.
          x = hi - 1;
          continue;
        }
        const uint8_t* q = src + static_cast<size_t>(MapCoord(static_cast<int64_t>(x) + dx, W, ctx.wrap)) * 4;
        uint32_t* a = acc.data() + static_cast<size_t>(x) * 3;
        a[0] += q[0];
        a[1] += q[1];
        a[2] += q[2];
      }
    }
    uint8_t* d = PixelAt(img, 0, y);
    // The sums are divided once at the end, and the remainder is dropped.
    for (int x = 0; x < W; ++x, d += 4)
      for (int ch = 0; ch < 3; ++ch) d[ch] = static_cast<uint8_t>(acc[static_cast<size_t>(x) * 3 + ch] / static_cast<uint32_t>(n));
  }
  return true;
}

bool EffectKernelBlur(EffectContext& ctx) {
  if (ctx.word(5) == 1) {
    // BoxBlurImage takes no argument, so the radius is handed over through the shared blur state
    // and must be set before the call.
    PlasmaBlur().boxBlurRadius = ctx.word(3);
    BoxBlurImage();
  } else {
    GaussianBlurImage(ctx.word(3), ctx.word(4));
  }
  return true;
}

}  // namespace qiv
