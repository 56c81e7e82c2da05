// Stylising operations (formats and algebra in stylise.h). All integer unless a call
// states real factors; randomness is a splitmix64 hash of (seed, position, index).
#include "platform/host/position_hash.h"
#include "platform/filters/stylise.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/filters/filter_internal.h"
#include "platform/host/fast_paths.h"
#include "platform/raster/mean_blur.h"

namespace pf {
namespace {
using namespace fdetail;

constexpr double kPi = 3.14159265358979323846;


// The colour operations below read and write channels 0 to 2 without testing the count again, so
// this check must come before them. A fourth channel, where present, is alpha.
inline bool colourPair(const ImageView& s, const Image& d) { return pairOk(s, d) && s.format.channels >= 3; }

// Goes row by row because the two images may have different row strides; bytes past the last pixel
// of a row in d stay as they were. Both images must have the same size and channel count, as only
// s is consulted.
void copyImage(const ImageView& s, const Image& d) {
  const size_t n = size_t(s.width) * s.format.channels;
  for (int32_t y = 0; y < s.height; ++y) std::memcpy(rowOf(d, y), rowOf(s, y), n);
}

// A packed w x h image of ch channels from the platform allocator.
struct Packed {
  // b must stay declared before v: members are initialised in declaration order, and v takes its
  // pointer from b. v is just a view into that block, so it must not be used after the Packed is
  // gone.
  Block<uint8_t> b;
  Image v;
  // The size_t cast comes first so the whole product is computed in size_t and not in int32. The
  // constructor reports nothing on failure; test the object with operator bool before touching v.
  Packed(int32_t w, int32_t h, int32_t ch) : b(size_t(w) * h * ch), v{b.get(), w, h, size_t(w) * ch, bytePixels(ch)} {}
  explicit operator bool() const { return bool(b); }
};

// ---- oil paint -------------------------------------------------------------------------
struct OilParams {
  // r is the window radius and levels the number of brightness bins. Bit 0 of modeBits merges the
  // two fullest bins, bit 1 raises the contrast of the result.
  int32_t r, levels, modeBits;
};
// Maps density 0..255 linearly to 2..64 bins: 0 gives 2, 128 gives 2 + 7936 / 255 = 33, and 255
// gives 64. The radius limit of 50 is what the int32 sums of oilFast rely on.
OilParams oilParams(int32_t brushWidth, int32_t density, int32_t modeBits) {
  return OilParams{std::clamp(brushWidth, 0, 50), 2 + std::clamp(density, 0, 255) * 62 / 255, modeBits};
}
// The mean of the three channels is at most 255, so the result stays below levels: with 64 levels
// white lands in 255 * 64 / 256 = 63. Both oil paths index their arrays with it unchecked.
inline int32_t oilBin(const uint8_t* p, int32_t levels) { return (p[0] + p[1] + p[2]) / 3 * levels / 256; }

// With bit 1 set the distance from 128 grows by a quarter: 200 becomes 128 + 72 * 5 / 4 = 218. The
// clamp is needed because the ends overshoot, 255 reaching 286 and 0 reaching -32.
inline uint8_t oilContrast(int32_t v, int32_t modeBits) {
  if (modeBits & 2) v = 128 + (v - 128) * 5 / 4;
  return uint8_t(std::clamp(v, 0, 255));
}

// The pixel from the bin counts and colour sums (three a bin).
template <class Sum>
void oilPick(const int32_t* count, const Sum* sum, const OilParams& p, uint8_t* out) {
  // Running top two. Strict comparisons let the lower bin win a tie, and a new leader hands its
  // old place to b2. At least one bin must be non-empty, or b1 would stay -1 and be used as an
  // index; the callers meet this because a window contains its own pixel.
  int32_t b1 = -1, b2 = -1;
  for (int32_t b = 0; b < p.levels; ++b) {
    if (count[b] == 0) continue;
    if (b1 < 0 || count[b] > count[b1]) {
      b2 = b1;
      b1 = b;
    } else if (b2 < 0 || count[b] > count[b2]) {
      b2 = b;
    }
  }
  int64_t n = count[b1], t[3] = {sum[3 * b1], sum[3 * b1 + 1], sum[3 * b1 + 2]};
  // Merging adds the second bin's pixels to the first, so the colour becomes the mean over both
  // bins weighted by their counts, not the midpoint of two means. If just one bin is filled, b2 is
  // -1 and nothing changes.
  if ((p.modeBits & 1) && b2 >= 0) {
    n += count[b2];
    for (int c = 0; c < 3; ++c) t[c] += sum[3 * b2 + c];
  }
  for (int c = 0; c < 3; ++c) out[c] = oilContrast(int32_t((t[c] + n / 2) / n), p.modeBits);
}

// The same pick over planar counts and sums (count[L], red[L], green[L], blue[L]).
void oilPickPlanar(const int32_t* v, const OilParams& p, uint8_t* out) {
  // The fullest bin as the first of the largest count (a max the compiler vectorises, then
  // one search); the second as the first of the largest among the others, if not empty:
  // the bins the running top-two of oilPick finds.
  const int32_t L = p.levels;
  const int32_t* count = v;
  int32_t m1 = 0;
  for (int32_t b = 0; b < L; ++b) m1 = std::max(m1, count[b]);
  // The search needs no bound, since m1 was taken from these same counts. The bin it finds is
  // non-empty because the window holds at least the pixel itself, so the later division by n is by
  // at least 1.
  int32_t b1 = 0;
  while (count[b1] != m1) ++b1;
  int32_t b2 = -1;
  if (p.modeBits & 1) {
    int32_t m2 = 0;
    // The leader counts as 0 here so that it cannot be its own runner-up. With counts {4, 9, 9},
    // b1 is 1 and m2 is again 9; the search below must therefore also step over b1 and ends at bin
    // 2.
    for (int32_t b = 0; b < L; ++b) m2 = std::max(m2, b == b1 ? 0 : count[b]);
    if (m2 > 0) {
      b2 = 0;
      while (b2 == b1 || count[b2] != m2) ++b2;
    }
  }
  int64_t n = count[b1], t[3] = {v[L + b1], v[2 * L + b1], v[3 * L + b1]};
  if ((p.modeBits & 1) && b2 >= 0) {
    n += count[b2];
    for (int c = 0; c < 3; ++c) t[c] += v[(c + 1) * L + b2];
  }
  for (int c = 0; c < 3; ++c) out[c] = oilContrast(int32_t((t[c] + n / 2) / n), p.modeBits);
}

// The reference: every window counted directly.
bool oilReference(const ImageView& src, const Image& dst, const OilParams& p) {
  if (!colourPair(src, dst)) return false;
  const int32_t w = src.width, h = src.height, ch = src.format.channels, r = p.r;
  std::vector<int32_t> count(size_t(p.levels), 0);
  std::vector<int64_t> sums(size_t(p.levels) * 3, 0);
  for (int32_t y = 0; y < h; ++y) {
    const int32_t y0 = std::max(y - r, 0), y1 = std::min(y + r, h - 1);
    uint8_t* d = rowOf(dst, y);
    const uint8_t* s = rowOf(src, y);
    for (int32_t x = 0; x < w; ++x) {
      std::fill(count.begin(), count.end(), 0);
      std::fill(sums.begin(), sums.end(), 0);
      for (int32_t yy = y0; yy <= y1; ++yy)
        for (int32_t xx = std::max(x - r, 0); xx <= std::min(x + r, w - 1); ++xx) {
          const uint8_t* q = rowOf(src, yy) + size_t(xx) * ch;
          const size_t b = size_t(oilBin(q, p.levels));
          ++count[b];
          for (int c = 0; c < 3; ++c) sums[3 * b + size_t(c)] += q[c];
        }
      oilPick(count.data(), sums.data(), p, d + size_t(x) * ch);
      if (ch == 4) d[size_t(x) * 4 + 3] = s[size_t(x) * 4 + 3];
    }
  }
  return true;
}

// The sliding form: one histogram per column over the rows of the window (counts, then
// red, green and blue sums, L each), moved down one row at a time; the window's histogram
// is the sum of 2 r + 1 columns, moved right one column at a time. int32 sums: a window
// holds at most 101^2 x 255.
bool oilFast(const ImageView& src, const Image& dst, const OilParams& p) {
  if (!colourPair(src, dst)) return false;
  const int32_t w = src.width, h = src.height, ch = src.format.channels, r = p.r, L = p.levels;
  // Four runs of L integers per column, the layout oilPickPlanar reads. Keeping them contiguous
  // lets a whole column be added to or taken from the window in one plain loop.
  const size_t stride = size_t(4) * size_t(L);
  Block<int32_t> cols(size_t(w) * stride);
  Block<int32_t> win(stride);
  if (!cols || !win) return false;
  std::fill(cols.get(), cols.get() + size_t(w) * stride, 0);
  // With sign 1 a source row enters the column histograms, with -1 it leaves them. Both go through
  // oilBin with the same L, so a removed pixel comes out of the bin it went into.
  const auto addRow = [&](int32_t y, int32_t sign) {
    const uint8_t* q = rowOf(src, y);
    for (int32_t x = 0; x < w; ++x, q += ch) {
      int32_t* c = cols.get() + size_t(x) * stride;
      const int32_t b = oilBin(q, L);
      c[b] += sign;
      c[L + b] += sign * int32_t(q[0]);
      c[2 * L + b] += sign * int32_t(q[1]);
      c[3 * L + b] += sign * int32_t(q[2]);
    }
  };
  // Primes the columns for y = 0, whose clipped window covers rows 0 to r. The loop below then
  // changes them just from y = 1 on; for r = 2, row 1 adds source row 3, and row 3 is the first to
  // drop one, row 0.
  for (int32_t y = 0; y <= std::min(r, h - 1); ++y) addRow(y, 1);
  int32_t* wv = win.get();
  for (int32_t y = 0; y < h; ++y) {
    if (y > 0) {
      if (y - r - 1 >= 0) addRow(y - r - 1, -1);
      if (y + r < h) addRow(y + r, 1);
    }
    // The window histogram is rebuilt at the start of each row, as the previous row left it at the
    // right border. It starts with columns 0 to r, the clipped window of x = 0.
    std::fill(wv, wv + stride, 0);
    for (int32_t x = 0; x <= std::min(r, w - 1); ++x) {
      const int32_t* c = cols.get() + size_t(x) * stride;
      for (size_t k = 0; k < stride; ++k) wv[k] += c[k];
    }
    uint8_t* d = rowOf(dst, y);
    const uint8_t* s = rowOf(src, y);
    for (int32_t x = 0; x < w; ++x) {
      if (x > 0) {
        // One column enters and one leaves per step, each under its own border test. The work per
        // pixel thus depends on the number of bins and not on the brush radius.
        if (x + r < w) {
          const int32_t* c = cols.get() + size_t(x + r) * stride;
          for (size_t k = 0; k < stride; ++k) wv[k] += c[k];
        }
        if (x - r - 1 >= 0) {
          const int32_t* c = cols.get() + size_t(x - r - 1) * stride;
          for (size_t k = 0; k < stride; ++k) wv[k] -= c[k];
        }
      }
      oilPickPlanar(wv, p, d + size_t(x) * ch);
      if (ch == 4) d[size_t(x) * 4 + 3] = s[size_t(x) * 4 + 3];
    }
  }
  return true;
}

// ---- crackle ---------------------------------------------------------------------------
struct CellPoints {
  // cols and rows count the cells including the border cells, so index 0 of each array row belongs
  // to cell -1. The accessors do no range check; i must lie in -1..cols - 2 and j in -1..rows - 2.
  int32_t side, cols, rows;
  std::vector<double> px, py;
  // Point of cell (i, j), cells from (-1, -1).
  double x(int32_t i, int32_t j) const { return px[size_t(j + 1) * cols + size_t(i + 1)]; }
  double y(int32_t i, int32_t j) const { return py[size_t(j + 1) * cols + size_t(i + 1)]; }
};

}  // namespace

// Rebuilds every second row from its neighbours, alpha included. Mode 1 keeps the even rows and
// any other mode the odd ones. It can work in place because the rows it reads have the other
// parity and are not rewritten.
bool deinterlace(const Image& img, int32_t mode) noexcept {
  if (!byteImage(img)) return false;
  const int32_t h = img.height, n = img.width * img.format.channels;
  const int32_t keep = mode == 1 ? 0 : 1;
  // A single row has no neighbour to rebuild from, so it is left as it is and reported as success.
  // From here on at least one of the rows a and b exists.
  if (h < 2) return true;
  for (int32_t y = 1 - keep; y < h; y += 2) {
    const int32_t a = y - 1, b = y + 1;
    uint8_t* d = rowOf(img, y);
    // The first or last row may have a neighbour on one side only and then becomes a copy of it.
    // Elsewhere the mean rounds halves up: 10 and 13 give (10 + 13 + 1) >> 1 = 12.
    if (a < 0 || b >= h) {
      std::memcpy(d, rowOf(img, a < 0 ? b : a), size_t(n));
      continue;
    }
    const uint8_t* p = rowOf(img, a);
    const uint8_t* q = rowOf(img, b);
    for (int32_t i = 0; i < n; ++i) d[i] = uint8_t((p[i] + q[i] + 1) >> 1);
  }
  return true;
}

// The switch chooses between two ways to the same result. The try block matters because
// oilReference uses vectors: an exception leaving a noexcept function would end the program, so it
// is turned into false.
bool oilPaint(const ImageView& src, const Image& dst, int32_t brushWidth, int32_t density, int32_t modeBits) noexcept {
  try {
    const OilParams p = oilParams(brushWidth, density, modeBits);
    return fastPathsEnabled() ? oilFast(src, dst, p) : oilReference(src, dst, p);
  } catch (...) {
    return false;
  }
}

// Takes the direct path whatever the fast path switch says, with the same parameter mapping as
// oilPaint, so the two outputs can be compared byte for byte.
bool oilPaintReference(const ImageView& src, const Image& dst, int32_t brushWidth, int32_t density,
                       int32_t modeBits) noexcept {
  try {
    return oilReference(src, dst, oilParams(brushWidth, density, modeBits));
  } catch (...) {
    return false;
  }
}

namespace {
void addStippleNoise(const Image& img, uint64_t seed) {
  const int32_t ch = img.format.channels;
  for (int32_t y = 0; y < img.height; ++y) {
    uint8_t* p = rowOf(img, y);
    for (int32_t x = 0; x < img.width; ++x, p += ch) {
      // The remainder 0..128 is shifted to -64..64. One value serves all three channels, so a
      // pixel gets lighter or darker by an equal step until a channel hits a limit; alpha keeps
      // its value.
      const int32_t n = int32_t(positionHash(seed, x, y) % 129) - 64;
      for (int c = 0; c < 3; ++c) p[c] = clampInt(p[c] + n);
    }
  }
}

// Root mean square over the (2r + 1)-square, edges repeated, colour channels; alpha copied.
bool rmsFilter(const ImageView& src, const Image& dst, int32_t r) {
  const int32_t w = src.width, h = src.height, ch = src.format.channels;
  Block<uint32_t> col(size_t(w) * ch);
  if (!col) return false;
  // Repeated edge pixels are summed as often as they are hit, so the divisor is the full window
  // area at the borders too. With r at most 10 from stipple, a column sum is at most 21 * 65025
  // and fits in uint32.
  const int64_t n = int64_t(2 * r + 1) * (2 * r + 1);
  for (int32_t y = 0; y < h; ++y) {
    std::fill(col.get(), col.get() + size_t(w) * ch, 0u);
    for (int32_t dy = -r; dy <= r; ++dy) {
      const uint8_t* s = rowOf(src, clampIndex(y + dy, h));
      for (size_t i = 0; i < size_t(w) * ch; ++i) col[i] += uint32_t(s[i]) * s[i];
    }
    uint8_t* d = rowOf(dst, y);
    const uint8_t* s = rowOf(src, y);
    for (int32_t x = 0; x < w; ++x)
      for (int32_t c = 0; c < ch; ++c) {
        if (c == 3) {
          d[size_t(x) * ch + 3] = s[size_t(x) * ch + 3];
          continue;
        }
        uint64_t t = 0;
        for (int32_t dx = -r; dx <= r; ++dx) t += col[size_t(clampIndex(x + dx, w)) * ch + c];
        d[size_t(x) * ch + c] = roundByte(std::sqrt(double(t) / double(n)));
      }
  }
  return true;
}

// Type 0 and unknown types fall to the arithmetic mean. The source must not be dst, since
// rmsFilter writes its output while it still reads the input.
bool stippleFilter(const ImageView& src, const Image& dst, int32_t r, int32_t type) {
  switch (type) {
    case 1: return windowFilter(src, dst, WindowFilter::Minimum, r, 7);
    case 2: return windowFilter(src, dst, WindowFilter::Maximum, r, 7);
    case 3: return windowFilter(src, dst, WindowFilter::Geometric, r, 7);
    case 4: return rmsFilter(src, dst, r);
    default: return windowFilter(src, dst, WindowFilter::Arithmetic, r, 7);
  }
}
}  // namespace

// The size of 0..100 becomes a radius of 0..10 by integer division, so 95 gives 9. Order 1 filters
// first and leaves the grain sharp; any other order filters the noisy picture, which softens or
// spreads the grain according to type.
bool stipple(const ImageView& src, const Image& dst, int32_t size, int32_t type, int32_t order, uint64_t seed) noexcept {
  if (!colourPair(src, dst)) return false;
  const int32_t r = std::clamp(size, 0, 100) / 10;
  Packed tmp(src.width, src.height, src.format.channels);
  if (!tmp) return false;
  if (order == 1) {
    if (!stippleFilter(src, dst, r, type)) return false;
    addStippleNoise(dst, seed);
    return true;
  }
  // The noise is added in place, but src is read-only and the filter needs a source apart from
  // dst, hence the copy.
  copyImage(src, tmp.v);
  addStippleNoise(tmp.v, seed);
  return stippleFilter(tmp.v, dst, r, type);
}

// Ordered dithering with a d x d threshold tile. Cells are ranked by their distance from the tile
// centre, so as a tone darkens the dot grows outwards from the middle. Each colour channel is
// screened separately with the same tile, in place.
bool halftone(const Image& img, int32_t dotSize, bool smooth) noexcept {
  if (!colourImage(img)) return false;
  const int32_t d = std::clamp(dotSize, 1, 256);
  std::vector<int32_t> rank(size_t(d) * d);
  std::vector<int32_t> order(size_t(d) * d);
  for (int32_t i = 0; i < d * d; ++i) order[size_t(i)] = i;
  // Works in doubled coordinates, so the centre of an even tile, which falls between pixels, is
  // still an integer. For d = 2 all four cells are at distance 2; the stable sort then keeps them
  // in index order and the pattern is the same on each run.
  const auto dist2 = [&](int32_t i) {
    const int32_t x = i % d, y = i / d;
    return (2 * x - (d - 1)) * (2 * x - (d - 1)) + (2 * y - (d - 1)) * (2 * y - (d - 1));
  };
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return dist2(a) < dist2(b); });
  for (int32_t k = 0; k < d * d; ++k) rank[size_t(order[size_t(k)])] = k;
  const int32_t ch = img.format.channels, area = d * d;
  for (int32_t y = 0; y < img.height; ++y) {
    uint8_t* p = rowOf(img, y);
    const int32_t* rk = rank.data() + size_t(y % d) * d;
    for (int32_t x = 0; x < img.width; ++x, p += ch) {
      const int64_t step = int64_t(255) * rk[x % d];
      for (int c = 0; c < 3; ++c) {
        // e is the ink left for this cell after the lower ranks took 255 each. For d = 2 and a
        // value of 128 the total is 127 * 4 = 508: smooth gives ranks 0 to 3 ink of 255, 253, 0
        // and 0, which again sums to 508. Without smooth, a cell turns black when e is above half
        // of 255.
        const int64_t e = int64_t(255 - p[c]) * area - step;
        p[c] = smooth ? uint8_t(255 - std::clamp<int64_t>(e, 0, 255)) : uint8_t(2 * e > 255 ? 0 : 255);
      }
    }
  }
  return true;
}

// Replaces each block by its mean, alpha averaged like any other channel. Blocks start at the top
// left corner; those at the right and bottom borders may be smaller.
bool mosaic(const Image& img, int32_t size) noexcept {
  if (!byteImage(img)) return false;
  const int32_t d = std::clamp(size, 1, 4096), ch = img.format.channels;
  for (int32_t by = 0; by < img.height; by += d) {
    const int32_t y1 = std::min(by + d, img.height);
    for (int32_t bx = 0; bx < img.width; bx += d) {
      const int32_t x1 = std::min(bx + d, img.width);
      uint64_t s[4] = {};
      for (int32_t y = by; y < y1; ++y) {
        const uint8_t* p = rowOf(img, y) + size_t(bx) * ch;
        for (int32_t x = bx; x < x1; ++x, p += ch)
          for (int32_t c = 0; c < ch; ++c) s[c] += p[c];
      }
      // The area of the clipped block, not d * d, or border blocks would come out too dark. It is
      // at least 1, and adding n / 2 before the division rounds to the nearest value.
      const uint64_t n = uint64_t(y1 - by) * uint64_t(x1 - bx);
      uint8_t m[4];
      for (int32_t c = 0; c < ch; ++c) m[c] = uint8_t((s[c] + n / 2) / n);
      for (int32_t y = by; y < y1; ++y) {
        uint8_t* p = rowOf(img, y) + size_t(bx) * ch;
        for (int32_t x = bx; x < x1; ++x, p += ch) std::memcpy(p, m, size_t(ch));
      }
    }
  }
  return true;
}

bool bevel(const Image& img, int32_t size, int32_t left, int32_t top, int32_t right, int32_t bottom,
           int32_t smoothness) noexcept {
  if (!colourImage(img)) return false;
  const int32_t w = img.width, h = img.height, ch = img.format.channels;
  // Half the shorter side is the limit, so bands from opposite sides do not cross. A size of 0, or
  // a picture one pixel wide or high, gives an empty band and leaves the picture unchanged.
  const int32_t band = std::clamp(size, 0, std::min(w, h) / 2);
  // An edge value of 128 means no change; 0 gives a shift of -256 and 255 one of +254, enough to
  // drive nearly any channel value to its limit.
  const int32_t shift[4] = {(std::clamp(left, 0, 255) - 128) * 2, (std::clamp(top, 0, 255) - 128) * 2,
                            (std::clamp(right, 0, 255) - 128) * 2, (std::clamp(bottom, 0, 255) - 128) * 2};
  // The inner part of the band over which the shift fades out. With a band of 10 and smoothness
  // 250 it is 5: pixels up to 5 from the border get the full shift, and one at distance 9 gets (10
  // - 9) / 5 = 0.2 of it. Smoothness 0 leaves no fade, and the test on fadeWidth then avoids a
  // division by zero.
  const double fadeWidth = double(band) * std::clamp(smoothness, 0, 500) / 500.0;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* p = rowOf(img, y);
    for (int32_t x = 0; x < w; ++x, p += ch) {
      const int32_t dist[4] = {x, y, w - 1 - x, h - 1 - y};
      int32_t e = 0;
      // Each pixel belongs to its nearest side. On the corner diagonals the strict comparison
      // gives the tie to the earlier one in the order left, top, right, bottom.
      for (int32_t k = 1; k < 4; ++k)
        if (dist[k] < dist[e]) e = k;
      const int32_t t = dist[e];
      if (t >= band) continue;
      double f = 1.0;
      if (fadeWidth > 0) f = std::min(1.0, double(band - t) / fadeWidth);
      const int32_t s = int32_t(std::floor(shift[e] * f + 0.5));
      for (int c = 0; c < 3; ++c) p[c] = clampInt(p[c] + s);
    }
  }
  return true;
}

// Scatters one hashed point per square cell and darkens or lightens the pixels about equally far
// from their two nearest points, which draws the borders between the points' regions. dst must be
// apart from src, because mode 3 reads source pixels away from the current one.
bool crackle(const ImageView& src, const Image& dst, int32_t mode, int32_t definition, bool normalContrast,
             uint64_t seed) noexcept {
  if (!colourPair(src, dst)) return false;
  try {
    const int32_t w = src.width, h = src.height, ch = src.format.channels;
    CellPoints cp;
    cp.side = 4 + std::clamp(definition, 0, 100) / 2;
    // One cell of margin before the picture and enough after it for the 3 x 3 search. With w = 100
    // and side 10 there are 13 columns, cells -1 to 11; the last pixel, 99, lies in cell 9 and
    // looks at 8 to 10.
    cp.cols = w / cp.side + 3;
    cp.rows = h / cp.side + 3;
    cp.px.resize(size_t(cp.cols) * cp.rows);
    cp.py.resize(size_t(cp.cols) * cp.rows);
    for (int32_t j = -1; j < cp.rows - 1; ++j)
      for (int32_t i = -1; i < cp.cols - 1; ++i) {
        // Two separate 16-bit parts of one hash place the point within its cell. Both fractions
        // are below 1, so the point stays inside cell (i, j), and negative indices give points
        // left of or above the picture.
        const uint64_t hv = positionHash(seed, i, j);
        const size_t at = size_t(j + 1) * cp.cols + size_t(i + 1);
        cp.px[at] = (i + double(hv & 0xFFFF) / 65536.0) * cp.side;
        cp.py[at] = (j + double((hv >> 16) & 0xFFFF) / 65536.0) * cp.side;
      }
    const double a = normalContrast ? 0.6 : 1.0;
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* s = rowOf(src, y);
      uint8_t* d = rowOf(dst, y);
      const int32_t cj = y / cp.side;
      for (int32_t x = 0; x < w; ++x) {
        const int32_t ci = x / cp.side;
        double f1 = 1e300, f2 = 1e300;
        int32_t bi = ci, bj = cj;
        for (int32_t j = cj - 1; j <= cj + 1; ++j)
          for (int32_t i = ci - 1; i <= ci + 1; ++i) {
            const double dx = cp.x(i, j) - x, dy = cp.y(i, j) - y, dd = dx * dx + dy * dy;
            // Distances stay squared during the search, as only their order matters; the roots are
            // taken once afterwards. The old nearest point has to move to f2 before f1 is
            // replaced.
            if (dd < f1) {
              f2 = f1;
              f1 = dd;
              bi = i;
              bj = j;
            } else if (dd < f2) {
              f2 = dd;
            }
          }
        f1 = std::sqrt(f1);
        f2 = std::sqrt(f2);
        // k is the strength of the crack: 1 where both points are equally far, falling to 0 once
        // the distances differ by 2 pixels. Distances of 10 and 11 give 0.5.
        const double k = std::clamp(1.0 - (f2 - f1) / 2.0, 0.0, 1.0);
        const uint8_t* v = s + size_t(x) * ch;
        // Mode 3 paints the whole region in the source colour found at its point. Points of margin
        // cells can lie outside the picture, so the position is clamped before the read.
        if (mode == 3) {
          const int32_t px = std::clamp(int32_t(cp.x(bi, bj)), 0, w - 1), py = std::clamp(int32_t(cp.y(bi, bj)), 0, h - 1);
          v = rowOf(src, py) + size_t(px) * ch;
        }
        uint8_t* o = d + size_t(x) * ch;
        for (int c = 0; c < 3; ++c) {
          double r;
          // Mode 1 moves towards white along the cracks and mode 4 ignores the source, drawing
          // dark cracks on white. Mode 2 also darkens with the distance from the point; its two
          // terms add up to at most 2, and the factor 0.5 keeps the darkening within a. With a =
          // 0.6 the darkest crack in mode 4 is 255 * 0.4 = 102.
          switch (mode) {
            case 1: r = v[c] + (255 - v[c]) * a * k; break;
            case 2: r = v[c] * (1.0 - a * (k + std::min(f1 / cp.side, 1.0)) * 0.5); break;
            case 4: r = 255.0 * (1.0 - a * k); break;
            default: r = v[c] * (1.0 - a * k); break;  // 0 and 3
          }
          o[c] = roundByte(r);
        }
        if (ch == 4) o[3] = s[size_t(x) * 4 + 3];
      }
    }
    return true;
  } catch (...) {
    return false;
  }
}

// Returns a new packed four-channel image made with allocBytes, which the caller owns and must
// release with freeBytes. On failure it returns null and both sizes stay 0. The picture keeps its
// place at the top left, and the canvas grows to the right and downwards for the shadow.
uint8_t* dropShadow(const ImageView& src, int32_t offset, int32_t diffusion, int32_t angleDegrees, int32_t& outWidth,
                    int32_t& outHeight) noexcept {
  outWidth = outHeight = 0;
  if (!byteImage(src) || src.format.channels != 4) return nullptr;
  const int32_t w = src.width, h = src.height;
  const int32_t r = std::clamp(diffusion, 0, 100);
  const double a = std::clamp(angleDegrees, -3600, 3600) * kPi / 180.0;
  const double off = std::clamp(offset, 0, 1000);
  // Rows run downwards, so the angle turns clockwise from the right: 90 degrees drops the shadow
  // straight down.
  const int32_t dx = int32_t(std::floor(off * std::cos(a) + 0.5)), dy = int32_t(std::floor(off * std::sin(a) + 0.5));
  const int64_t W = int64_t(w) + std::max(dx, 0) + r, H = int64_t(h) + std::max(dy, 0) + r;
  if (W > 1000000 || H > 1000000 || W * H > (int64_t(1) << 30)) return nullptr;
  // The alpha at its shadow place, with a margin of r zeros so the clamped box mean sees
  // zeros past the picture.
  const int32_t PW = int32_t(W) + 2 * r, PH = int32_t(H) + 2 * r;
  Packed plane(PW, PH, 1), blurred(PW, PH, 1);
  uint8_t* out = static_cast<uint8_t*>(allocBytes(size_t(W) * size_t(H) * 4));
  // out is a plain pointer without an owner, so each failing exit from here on has to release it
  // by hand, while the two Packed buffers clean up after themselves.
  if (!plane || !blurred || !out) {
    freeBytes(out);
    return nullptr;
  }
  std::memset(plane.b.get(), 0, size_t(PW) * PH);
  for (int32_t y = 0; y < h; ++y) {
    const int64_t ty = int64_t(y) + dy + r;
    if (ty < 0 || ty >= PH) continue;
    const uint8_t* s = rowOf(src, y);
    for (int32_t x = 0; x < w; ++x) {
      const int64_t tx = int64_t(x) + dx + r;
      // Pixels that miss the plane on the left lie more than r columns outside the canvas, beyond
      // the reach of the blur, so skipping them changes no output.
      if (tx >= 0 && tx < PW) plane.b[size_t(ty) * PW + size_t(tx)] = s[size_t(x) * 4 + 3];
    }
  }
  if (!meanBlur(plane.v, blurred.v, 2 * r + 1, 1.0, 1)) {
    freeBytes(out);
    return nullptr;
  }
  for (int64_t y = 0; y < H; ++y) {
    uint8_t* o = out + size_t(y) * size_t(W) * 4;
    // Skips the margin of r rows and r columns, so that sh[x] is the shadow alpha under canvas
    // pixel x.
    const uint8_t* sh = blurred.b.get() + size_t(y + r) * PW + size_t(r);
    for (int64_t x = 0; x < W; ++x, o += 4) {
      uint32_t c[3] = {0, 0, 0}, as = 0;
      if (x < w && y < h) {
        const uint8_t* s = rowOf(src, int32_t(y)) + size_t(x) * 4;
        c[0] = s[0];
        c[1] = s[1];
        c[2] = s[2];
        as = s[3];
      }
      // Picture over the black shadow, straight alpha.
      const uint32_t a255 = as * 255 + uint32_t(sh[x]) * (255 - as);
      // The shadow is black and adds only alpha, so the picture's colour is scaled by its share of
      // the total. Picture alpha 128 over shadow 100 gives a255 = 32640 + 12700 = 45340; a colour
      // of 200 becomes 144 and alpha 178. Where both are transparent, a255 is 0 and the colour is
      // set to 0 instead of dividing.
      for (int k = 0; k < 3; ++k) o[k] = a255 ? uint8_t((uint64_t(c[k]) * as * 255 + a255 / 2) / a255) : 0;
      o[3] = uint8_t((a255 + 127) / 255);
    }
  }
  outWidth = int32_t(W);
  outHeight = int32_t(H);
  return out;
}

// Treats grey as a height map and multiplies the source colour by the cosine between the surface
// normal and the light. The angles are in radians. grey needs w readable bytes in each of h rows;
// its stride is not checked here.
bool emboss(const uint8_t* grey, size_t greyRowBytes, const ImageView& src, const Image& dst, double azimuth,
            double elevation, int32_t depth) noexcept {
  if (!grey || !colourPair(src, dst)) return false;
  const double az = clampReal(azimuth, -100, 100), el = clampReal(elevation, -100, 100);
  const double lx = std::cos(az) * std::cos(el), ly = std::sin(az) * std::cos(el), lz = std::sin(el);
  // Steepness of the relief: depth 32 uses the grey slope as it is, and depth 0 makes the surface
  // flat, leaving a uniform factor of sin(elevation).
  const double k = std::clamp(depth, 0, 1000) / 32.0;
  const int32_t w = src.width, h = src.height, ch = src.format.channels;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* g = grey + greyRowBytes * size_t(y);
    const uint8_t* gu = grey + greyRowBytes * size_t(clampIndex(y - 1, h));
    const uint8_t* gd = grey + greyRowBytes * size_t(clampIndex(y + 1, h));
    const uint8_t* s = rowOf(src, y);
    uint8_t* d = rowOf(dst, y);
    for (int32_t x = 0; x < w; ++x) {
      const double gx = (g[clampIndex(x + 1, w)] - g[clampIndex(x - 1, w)]) * 0.5;
      const double gy = (gd[x] - gu[x]) * 0.5;
      const double nx = -gx * k, ny = -gy * k;
      // The normal is (nx, ny, 1), hence the 1.0 under the root. Faces turned away from the light
      // give a negative product and are cut to black. Flat ground gets lz: at an elevation of pi /
      // 6 a source value of 200 becomes 100.
      const double shade = std::max(0.0, (nx * lx + ny * ly + lz) / std::sqrt(nx * nx + ny * ny + 1.0));
      for (int c = 0; c < 3; ++c) d[size_t(x) * ch + c] = roundByte(s[size_t(x) * ch + c] * shade);
      if (ch == 4) d[size_t(x) * 4 + 3] = s[size_t(x) * 4 + 3];
    }
  }
  return true;
}

// Thresholds each pixel against the mean of its own neighbourhood, so lines survive uneven
// lighting. The first pass reads a and writes to the temporary plane alone, and b is filled
// afterwards, so the input is fully read before any output is stored.
bool fingerprint(const uint8_t* a, size_t aRowBytes, uint8_t* b, size_t bRowBytes, int32_t w, int32_t h, double depth,
                 int32_t size, bool dilate) noexcept {
  if (!a || !b || w < 1 || h < 1) return false;
  const int32_t r = std::clamp(size, 1, 50);
  const double offset = clampReal(depth, 0, 100) / 4.0;
  Packed mean(w, h, 1);
  if (!mean) return false;
  // The mean in double from the box sums (meanBlur truncates its mean; the rule needs it
  // exact): S / n compared as a > S / n - offset, i.e. a n > S - offset n.
  Block<uint32_t> col{size_t(w)};
  if (!col) return false;
  const double n = double(2 * r + 1) * (2 * r + 1);
  for (int32_t y = 0; y < h; ++y) {
    std::fill(col.get(), col.get() + w, 0u);
    for (int32_t dy = -r; dy <= r; ++dy) {
      const uint8_t* s = a + aRowBytes * size_t(clampIndex(y + dy, h));
      for (int32_t x = 0; x < w; ++x) col[size_t(x)] += s[x];
    }
    uint64_t t = 0;
    for (int32_t dx = -r; dx <= r; ++dx) t += col[size_t(clampIndex(dx, w))];
    const uint8_t* s = a + aRowBytes * size_t(y);
    uint8_t* o = mean.b.get() + size_t(y) * w;
    for (int32_t x = 0; x < w; ++x) {
      // With r = 1, n is 9; for a window sum of 900 and depth 40 the offset is 10 and the limit is
      // 900 - 90 = 810. A pixel of 90 gives 810, which is not greater, and becomes 0, while 91
      // becomes 255. A flat area turns 0 at depth 0 but 255 at any positive depth.
      o[x] = double(s[x]) * n > double(t) - offset * n ? 255 : 0;
      // The window moves on by one column. Both indices are clamped, so edge columns enter and
      // leave with their repeats and the sum keeps covering 2r + 1 columns. Adding before
      // subtracting keeps the unsigned sum from passing below zero.
      t += col[size_t(clampIndex(x + r + 1, w))];
      t -= col[size_t(clampIndex(x - r, w))];
    }
  }
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* o = b + bRowBytes * size_t(y);
    if (!dilate) {
      std::memcpy(o, mean.b.get() + size_t(y) * w, size_t(w));
      continue;
    }
    for (int32_t x = 0; x < w; ++x) {
      // Takes the minimum of the 3 x 3 neighbourhood, so it is the black marks that grow by one
      // pixel on each side, not the white ground.
      uint8_t m = 255;
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
          m = std::min(m, mean.b[size_t(clampIndex(y + dy, h)) * w + size_t(clampIndex(x + dx, w))]);
      o[x] = m;
    }
  }
  return true;
}

// Mixes the source with a softened version chosen by mode, then adds back sharpness times the
// detail that the blur removed. The blur is finished in its own buffer before dst is written.
bool gauzy(const ImageView& src, const Image& dst, double blur, double sharpness, double clarity,
           int32_t mode) noexcept {
  if (!colourPair(src, dst)) return false;
  Packed b(src.width, src.height, src.format.channels);
  if (!b) return false;
  if (!gaussianBlur(src, b.v, 10.0 * clampReal(blur, 0, 1), 0xF)) return false;
  const double cl = clampReal(clarity, 0, 1), sh = clampReal(sharpness, 0, 1);
  const int32_t ch = src.format.channels;
  for (int32_t y = 0; y < src.height; ++y) {
    const uint8_t* s = rowOf(src, y);
    const uint8_t* q = rowOf(b.v, y);
    uint8_t* d = rowOf(dst, y);
    for (int32_t x = 0; x < src.width; ++x, s += ch, q += ch, d += ch) {
      const double grey = (299.0 * q[0] + 587.0 * q[1] + 114.0 * q[2]) / 1000.0;
      for (int c = 0; c < 3; ++c) {
        double g;
        // Mode 0 uses the grey of the blurred picture, mode 1 doubles its contrast around 128, and
        // modes 3 and 4 take the darker or lighter of source and blur. Any other mode uses the
        // blur itself.
        switch (mode) {
          case 0: g = grey; break;
          case 1: g = clampReal(128.0 + (q[c] - 128.0) * 2.0, 0, 255); break;
          case 3: g = std::min(s[c], q[c]); break;
          case 4: g = std::max(s[c], q[c]); break;
          default: g = q[c]; break;
        }
        // For the plain blur with clarity and sharpness both 0.5, a source of 200 over a blur of
        // 160 gives 100 + 80 + 20 = 200. Since sharpness comes on top of the mix, the sum can
        // leave 0..255, and roundByte has to bring it back to a byte.
        d[c] = roundByte(cl * s[c] + (1.0 - cl) * g + sh * (double(s[c]) - q[c]));
      }
      if (ch == 4) d[3] = s[3];
    }
  }
  return true;
}

namespace {
// posterize works in place, so mode 2 must copy the source first; the other modes write dst from
// src directly.
bool scribbleFilter(const ImageView& src, const Image& dst, int32_t mode) {
  switch (mode) {
    case 1: return windowFilter(src, dst, WindowFilter::Median, 1, 7);
    case 2:
      copyImage(src, dst);
      return posterize(dst);
    case 3: return despeckle(src, dst, 7);
    default: return meanBlur(src, dst, 3, 1.0, 7);
  }
}

// Draws short straight strokes from hashed starting points, darker where tone is darker. Tone is
// passed apart from the target so that strokes already drawn do not alter the strength of later
// ones. It must have the size and channel count of img.
void scribbleStrokes(const ImageView& tone, const Image& img, int32_t darkness, uint64_t seed) {
  const int32_t w = img.width, h = img.height, ch = img.format.channels;
  // One stroke per 32 pixels, and at least one for tiny pictures.
  const int64_t strokes = std::max<int64_t>(int64_t(w) * h / 32, 1);
  const double dk = std::clamp(darkness, 0, 100) / 100.0;
  for (int64_t k = 0; k < strokes; ++k) {
    // Two hashes per stroke number: the halves of the first give the starting pixel, and the
    // second gives the angle and a length value of 4 to 12.
    const uint64_t h1 = positionHash(seed, k, 1), h2 = positionHash(seed, k, 2);
    const int32_t x0 = int32_t((h1 & 0xFFFFFFFFu) % uint64_t(w)), y0 = int32_t((h1 >> 32) % uint64_t(h));
    const double ang = double(h2 & 0xFFFF) / 65536.0 * 2.0 * kPi;
    const int32_t len = 4 + int32_t((h2 >> 16) % 9);
    const uint8_t* t = rowOf(tone, y0) + size_t(x0) * ch;
    const double g = (299.0 * t[0] + 587.0 * t[1] + 114.0 * t[2]) / 1000.0;
    // Darkness 50 over a grey of 55 gives 0.5 * 200 = 100, and a channel of 200 then becomes 200 *
    // 155 / 255 = 121. White tone or darkness 0 gives 0, and the stroke is skipped.
    const int32_t sd = int32_t(dk * (255.0 - g));
    if (sd <= 0) continue;
    const double cx = std::cos(ang), sy = std::sin(ang);
    for (int32_t i = 0; i <= len; ++i) {
      const int32_t x = x0 + int32_t(std::floor(cx * i + 0.5)), y = y0 + int32_t(std::floor(sy * i + 0.5));
      // Stopping is enough here: the stroke is straight and starts inside the picture, so once it
      // has left it does not come back.
      if (x < 0 || x >= w || y < 0 || y >= h) break;
      uint8_t* p = rowOf(img, y) + size_t(x) * ch;
      for (int c = 0; c < 3; ++c) p[c] = uint8_t(p[c] * (255 - sd) / 255);
    }
  }
}
}  // namespace

// In both orders the stroke strength comes from the untouched src. With filterFirst the strokes
// stay crisp on the filtered picture; otherwise they are drawn on a copy and the filter then works
// on them too.
bool scribble(const ImageView& src, const Image& dst, int32_t mode, bool filterFirst, int32_t darkness,
              uint64_t seed) noexcept {
  if (!colourPair(src, dst)) return false;
  Packed tmp(src.width, src.height, src.format.channels);
  if (!tmp) return false;
  if (filterFirst) {
    if (!scribbleFilter(src, dst, mode)) return false;
    scribbleStrokes(src, dst, darkness, seed);
    return true;
  }
  copyImage(src, tmp.v);
  scribbleStrokes(src, tmp.v, darkness, seed);
  return scribbleFilter(tmp.v, dst, mode);
}

bool cannyEdges(const uint8_t* a, size_t aRowBytes, uint8_t* b, size_t bRowBytes, int32_t w, int32_t h, double sigma,
                double low, double high) noexcept {
  if (!a || !b || w < 1 || h < 1) return false;
  try {
    const size_t n = size_t(w) * h;
    Packed smooth(w, h, 1);
    Block<float> mag(n);
    Block<uint8_t> dir(n), state(n);
    if (!smooth || !mag || !dir || !state) return false;
    const ImageView av{a, w, h, aRowBytes, bytePixels(1)};
    if (!gaussianBlur(av, smooth.v, clampReal(sigma, 0.1, 20), 1)) return false;
    const uint8_t* s = smooth.b.get();
    // Coordinates are clamped, so the gradient at the border sees repeated edge pixels and the
    // frame of the picture does not itself show up as an edge.
    const auto at = [&](int32_t x, int32_t y) { return int32_t(s[size_t(clampIndex(y, h)) * w + size_t(clampIndex(x, w))]); };
    float maxMag = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const int32_t gx = at(x + 1, y - 1) + 2 * at(x + 1, y) + at(x + 1, y + 1) - at(x - 1, y - 1) -
                           2 * at(x - 1, y) - at(x - 1, y + 1);
        const int32_t gy = at(x - 1, y + 1) + 2 * at(x, y + 1) + at(x + 1, y + 1) - at(x - 1, y - 1) -
                           2 * at(x, y - 1) - at(x + 1, y - 1);
        const size_t i = size_t(y) * w + x;
        mag[i] = float(std::sqrt(double(gx) * gx + double(gy) * gy));
        maxMag = std::max(maxMag, mag[i]);
        // Direction class of the gradient: 0 horizontal, 1 the 45 degree diagonal, 2
        // vertical, 3 the 135 degree one (tan 22.5 = 0.4142).
        const double ax = std::fabs(double(gx)), ay = std::fabs(double(gy));
        uint8_t dc;
        // Comparing against the tangent avoids an arc tangent per pixel. Rows run downwards, so
        // gradients with equal signs point along (1, 1) and get class 1, which matches the step
        // table below.
        if (ay <= 0.41421356 * ax) dc = 0;
        else if (ax <= 0.41421356 * ay) dc = 2;
        else dc = (gx > 0) == (gy > 0) ? 1 : 3;
        dir[i] = dc;
      }
    // Cleared after the blur has consumed a; from here on only 255 is written, at the edge pixels.
    for (int32_t y = 0; y < h; ++y) std::memset(b + bRowBytes * size_t(y), 0, size_t(w));
    // A flat picture has no edges, so the cleared output is the answer. The exit also protects the
    // histogram, which divides by maxMag.
    if (!(maxMag > 0)) return true;
    // Non-maximum suppression; the kept magnitudes go into a histogram for the quantile.
    static const int32_t kStep[4][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}};
    const auto m = [&](int32_t x, int32_t y) {
      return (x < 0 || y < 0 || x >= w || y >= h) ? 0.0f : mag[size_t(y) * w + size_t(x)];
    };
    constexpr int32_t kBins = 1024;
    std::vector<int64_t> hist(kBins, 0);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const size_t i = size_t(y) * w + x;
        const int32_t* st = kStep[dir[i]];
        const float v = mag[i];
        const bool keep = v > 0 && v >= m(x + st[0], y + st[1]) && v > m(x - st[0], y - st[1]);
        if (!keep) mag[i] = 0;
        // Suppressed pixels are counted too, in bin 0, so the quantile taken from the histogram
        // refers to the whole picture and not just to edge candidates.
        hist[size_t(std::min(kBins - 1, int32_t(double(mag[i]) / maxMag * (kBins - 1))))]++;
      }
    const double q = clampReal(high, 0, 1);
    // With high = 0.9 and 1000 pixels the threshold bin is the first at which the running count
    // reaches 900. If 950 pixels have magnitude 0, that is bin 0 and the threshold becomes maxMag
    // / 1023.
    const int64_t target = int64_t(std::ceil(q * double(n)));
    int64_t acc = 0;
    int32_t bin = 0;
    while (bin < kBins - 1 && acc + hist[size_t(bin)] < target) acc += hist[size_t(bin++)];
    const double tHigh = std::max(double(bin + 1) / (kBins - 1) * maxMag, 1e-9);
    // low is a fraction of the high threshold, not a quantile of its own, so the weak limit cannot
    // exceed the strong one.
    const double tLow = clampReal(low, 0, 1) * tHigh;
    // Hysteresis: from each strong pixel through the 8-connected weak ones.
    std::vector<size_t> stack;
    std::memset(state.get(), 0, n);
    for (size_t i = 0; i < n; ++i) {
      if (state[i] || !(mag[i] >= tHigh)) continue;
      // A pixel is marked when it is pushed, not when it is popped, so it enters the stack at most
      // once. The explicit stack also avoids deep recursion along long edges.
      state[i] = 1;
      stack.push_back(i);
      while (!stack.empty()) {
        const size_t k = stack.back();
        stack.pop_back();
        const int32_t x = int32_t(k % size_t(w)), y = int32_t(k / size_t(w));
        b[bRowBytes * size_t(y) + size_t(x)] = 255;
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t xx = x + dx, yy = y + dy;
            if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
            const size_t j = size_t(yy) * w + size_t(xx);
            // The test for a magnitude above 0 matters when low is 0: tLow is then 0 as well, and
            // without it the fill would spread over suppressed pixels.
            if (!state[j] && mag[j] > 0 && mag[j] >= tLow) {
              state[j] = 1;
              stack.push_back(j);
            }
          }
      }
    }
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace pf
