// Fills and shapes on 3- or 4-byte pixels; algebra and formats in fill.h.
#include "platform/raster/fill.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/host/fast_paths.h"

namespace pf {

namespace {

// Selects pixels into a bit plane and then paints them, and blends rectangles and ellipses
// straight into the image. Flood fill and colour matching both fill a RegionPlane, and paintRows
// later walks its set bits, so choosing pixels never alters the image being read. The fast flood
// works on two planes of the same stride, one of matching pixels made row by row and the region
// itself, while the reference compares pixel by pixel. Entry points check format and bounds first,
// because the helpers index without checks.
bool byteImage34(const ImageView& image) {
  return validImage(image) && image.format.depth == 1 &&
         (image.format.channels == 3 || image.format.channels == 4);
}

// y must not be negative: the conversion to size_t would turn it into a huge offset.
const uint8_t* rowOf(const ImageView& image, int32_t y) { return image.data + size_t(y) * image.rowBytes; }
uint8_t* rowOf(const MutableImageView& image, int32_t y) { return image.data + size_t(y) * image.rowBytes; }

// The negated comparison also catches NaN, which fails every ordering test and so gives 0. Cutting
// off at 255 first keeps the integer conversion in range. Halves round up: 127.5 gives 128.
uint8_t roundByte(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 255.0) return 255;
  return uint8_t(int32_t(v + 0.5));
}

}  // namespace

// ---- region planes ------------------------------------------------------------------------

bool RegionPlane::reset(int32_t width, int32_t height) noexcept {
  // The sizes drop to 0 before anything can fail and are set again after the allocation succeeds,
  // so they never describe storage that is not there.
  bits_.clear();
  width_ = height_ = 0;
  stride_ = 0;
  if (width < 1 || height < 1) return false;
  // Rounds up to whole words: 64 pixels take one word, 65 take two, the second with 63 padding
  // bits.
  const size_t stride = (size_t(width) + 63) / 64;
  try {
    bits_.assign(stride * size_t(height), 0);
  } catch (...) {
    bits_.clear();
    return false;
  }
  width_ = width;
  height_ = height;
  stride_ = stride;
  return true;
}

namespace {

// Bits lo..hi (0..63, lo <= hi) of a word.
inline uint64_t bitRange(int32_t lo, int32_t hi) {
  // Shifting a 64-bit value by 64 is undefined, so hi == 63 has its own case. For lo = 2, hi = 4
  // this mask is 0x1F, and clearing the bits below lo leaves 0x1C.
  const uint64_t upTo = hi == 63 ? ~uint64_t(0) : ((uint64_t(1) << (hi + 1)) - 1);
  return upTo & (~uint64_t(0) << lo);
}

}  // namespace

void RegionPlane::setSpan(int32_t x0, int32_t x1, int32_t y) {
  // Nothing is clipped here: the caller must ensure 0 <= x0 <= x1 < width, or bits land in the
  // padding or in another row.
  uint64_t* r = row(y);
  const int32_t w0 = x0 >> 6, w1 = x1 >> 6;
  if (w0 == w1) {
    r[w0] |= bitRange(x0 & 63, x1 & 63);
    return;
  }
  // A span of 60..130 sets bits 60..63 of word 0, all of word 1 and bits 0..2 of word 2.
  r[w0] |= bitRange(x0 & 63, 63);
  for (int32_t k = w0 + 1; k < w1; ++k) r[k] = ~uint64_t(0);
  r[w1] |= bitRange(0, x1 & 63);
}

size_t RegionPlane::count() const {
  size_t n = 0;
  // No width mask is needed because padding bits stay 0; a set one would be counted as a pixel.
  for (uint64_t w : bits_) n += size_t(__builtin_popcountll(w));
  return n;
}

// ---- flood fill and colour match -------------------------------------------------------

bool floodRegionReference(const ImageView& image, int32_t x, int32_t y, uint32_t tolerance,
                          RegionPlane& region) noexcept {
  if (!byteImage34(image) || x < 0 || y < 0 || x >= image.width || y >= image.height) return false;
  if (!region.reset(image.width, image.height)) return false;
  const size_t bpp = size_t(image.format.channels);
  const int32_t w = image.width, h = image.height;
  // Distances are measured from the starting pixel, not from the neighbour last taken, so a slow
  // gradient cannot carry the fill past the tolerance.
  uint8_t key[3];
  std::memcpy(key, rowOf(image, y) + size_t(x) * bpp, 3);
  auto inside = [&](const uint8_t* row, int32_t px) {
    return colourDistance(row + size_t(px) * bpp, key) <= tolerance;
  };
  try {
    // Seeds are pixels known to match and not yet taken when pushed.
    std::vector<std::pair<int32_t, int32_t>> stack;
    stack.reserve(256);
    stack.emplace_back(x, y);
    while (!stack.empty()) {
      const auto [sx, sy] = stack.back();
      stack.pop_back();
      // Spans above and below can seed the same run before it is taken, so a popped seed may be
      // stale. Skipping it avoids walking that run again.
      if (region.test(sx, sy)) continue;
      const uint8_t* row = rowOf(image, sy);
      int32_t l = sx, r = sx;
      while (l > 0 && !region.test(l - 1, sy) && inside(row, l - 1)) --l;
      while (r < w - 1 && !region.test(r + 1, sy) && inside(row, r + 1)) ++r;
      region.setSpan(l, r, sy);
      for (int32_t ny : {sy - 1, sy + 1}) {
        if (ny < 0 || ny >= h) continue;
        const uint8_t* nrow = rowOf(image, ny);
        // One seed per run is enough, since the popped seed grows left and right to the full run,
        // including parts outside l..r.
        bool inRun = false;
        for (int32_t i = l; i <= r; ++i) {
          const bool take = !region.test(i, ny) && inside(nrow, i);
          if (take && !inRun) stack.emplace_back(i, ny);
          inRun = take;
        }
      }
    }
  } catch (...) {
    // Drops the half-built region, so a failed call does not leave a partial selection behind.
    region.reset(0, 0);
    return false;
  }
  return true;
}

namespace {

// One row of match bits: bit x set when pixel x lies within the tolerance of the key.
template <size_t Bpp, bool Exact>
void matchRow(const uint8_t* row, int32_t w, const uint8_t key[3], uint32_t tolerance, uint64_t* out, bool simd) {
  // Little-endian: the first three bytes of a four-byte pixel are its low 24 bits.
  const uint32_t key32 = uint32_t(key[0]) | (uint32_t(key[1]) << 8) | (uint32_t(key[2]) << 16);
  // Each pass builds one output word and stores it whole, replacing what was there. For w = 70 the
  // second pass covers 6 pixels and leaves bits 6..63 at 0, which spanEnd and paintRows rely on.
  for (int32_t x0 = 0; x0 < w; x0 += 64) {
    const int32_t n = std::min(64, w - x0);
    uint64_t bits = 0;
    const uint8_t* p = row + size_t(x0) * Bpp;
    int32_t i = 0;
#if defined(__SSE2__)
    if (Bpp == 4 && simd) {  // four pixels per step
      const __m128i low24 = _mm_set1_epi32(0xFFFFFF);
      const __m128i key4 = _mm_set1_epi32(int32_t(key32));
      // Widens two copies of the key to 16-bit channels, lined up with the two pixels in each half
      // of px.
      const __m128i key16 = _mm_unpacklo_epi8(key4, _mm_setzero_si128());
      // SSE2 compares signed lanes, so a larger tolerance would turn negative and reject every
      // pixel. The cap changes no result, since distances end at 195075.
      const __m128i limit = _mm_set1_epi32(int32_t(std::min<uint32_t>(tolerance, 0x7FFFFFFF)));
      for (; i + 4 <= n; i += 4, p += 16) {
        const __m128i px = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), low24);
        __m128i in4;
        if constexpr (Exact) {
          in4 = _mm_cmpeq_epi32(px, key4);
        } else {
          // Squared differences per channel, summed per pixel (alpha masked to 0 on both sides).
          const __m128i zero = _mm_setzero_si128();
          const __m128i dlo = _mm_sub_epi16(_mm_unpacklo_epi8(px, zero), key16);
          const __m128i dhi = _mm_sub_epi16(_mm_unpackhi_epi8(px, zero), key16);
          // madd squares the differences and adds them in pairs: differences 3, 4, 12 and 0 give
          // 25 and 144, which the lane sums below turn into 169.
          const __m128i slo = _mm_madd_epi16(dlo, dlo), shi = _mm_madd_epi16(dhi, dhi);
          // slo = {p0 rg, p0 b, p1 rg, p1 b}: add neighbouring lanes.
          const __m128i a = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(slo), _mm_castsi128_ps(shi), 0x88));
          const __m128i b = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(slo), _mm_castsi128_ps(shi), 0xDD));
          const __m128i dist = _mm_add_epi32(a, b);
          // There is no "less or equal" compare, so "greater" is inverted; a distance equal to the
          // limit matches.
          in4 = _mm_xor_si128(_mm_cmpgt_epi32(dist, limit), _mm_set1_epi32(-1));
        }
        // movemask gathers one bit per pixel into bits 0..3, and the shift by i puts them at their
        // place in the word.
        bits |= uint64_t(_mm_movemask_ps(_mm_castsi128_ps(in4))) << i;
      }
    }
#endif
    // Carries on from the i and p the vector loop left: at most 3 pixels, or the whole block where
    // that loop did not run.
    for (; i < n; ++i, p += Bpp) {
      bool in;
      if constexpr (Exact && Bpp == 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        in = (v & 0xFFFFFFu) == key32;
      } else if constexpr (Exact) {
        in = ((p[0] ^ key[0]) | (p[1] ^ key[1]) | (p[2] ^ key[2])) == 0;
      } else {
        in = colourDistance(p, key) <= tolerance;
      }
      bits |= uint64_t(in) << i;
    }
    out[x0 >> 6] = bits;
  }
}

// The word-at-a-time fill: `avail` = matching and not yet taken.
class WordFill {
 public:
  // Image and plane are held by reference and must outlive the object. The plane must already be
  // reset to the image's size, as its stride also lays out the match plane.
  WordFill(const ImageView& image, uint32_t tolerance, RegionPlane& region) : image_(image), region_(region) {
    tolerance_ = tolerance;
    const size_t bpp = size_t(image.format.channels);
    const bool exact = tolerance == 0;
    // Choosing the matcher once keeps these tests out of the pixel loop. Tolerance 0 can use plain
    // equality, because a squared distance is 0 only when all three bytes agree.
    match_ = bpp == 4 ? (exact ? &matchRow<4, true> : &matchRow<4, false>)
                      : (exact ? &matchRow<3, true> : &matchRow<3, false>);
  }

  bool run(int32_t x, int32_t y) {
    const size_t bpp = size_t(image_.format.channels);
    std::memcpy(key_, image_.data + size_t(y) * image_.rowBytes + size_t(x) * bpp, 3);
    const size_t stride = region_.stride();
    matches_.assign(stride * size_t(image_.height), 0);
    // A zero flag means the row has not been compared yet, so rows the fill never reaches cost no
    // matching.
    ready_.assign(size_t(image_.height), 0);
    std::vector<std::pair<int32_t, int32_t>> stack;
    stack.reserve(256);
    stack.emplace_back(x, y);
    const int32_t h = image_.height;
    while (!stack.empty()) {
      const auto [sx, sy] = stack.back();
      stack.pop_back();
      if (region_.test(sx, sy)) continue;
      const uint64_t* m = matchesOf(sy);
      const uint64_t* v = region_.row(sy);
      // Both scans need sx to be available, which the seed and the test above guarantee. They must
      // run before setSpan, which makes these same pixels unavailable.
      const int32_t r = spanEnd(m, v, sx), l = spanStart(m, v, sx);
      region_.setSpan(l, r, sy);
      for (int32_t ny : {sy - 1, sy + 1})
        if (ny >= 0 && ny < h) pushRuns(ny, l, r, stack);
    }
    return true;
  }

 private:
  const uint64_t* matchesOf(int32_t y) {
    uint64_t* m = matches_.data() + size_t(y) * region_.stride();
    if (!ready_[size_t(y)]) {
      match_(image_.data + size_t(y) * image_.rowBytes, image_.width, key_, tolerance_, m, true);
      ready_[size_t(y)] = 1;
    }
    return m;
  }

  // Last pixel of the available run through x (x itself available).
  int32_t spanEnd(const uint64_t* m, const uint64_t* v, int32_t x) const {
    const int32_t last = int32_t(region_.stride()) - 1;
    int32_t k = x >> 6;
    // Gaps left of x are masked away. With pixels 5..9 available and x = 7, the lowest gap left is
    // bit 10, so the result is 9.
    uint64_t gaps = ~(m[k] & ~v[k]) & (~uint64_t(0) << (x & 63));
    while (!gaps) {
      // Reached when the run touches the right edge and the width is a multiple of 64; otherwise
      // the 0 padding bits of the match plane act as the gap.
      if (++k > last) return image_.width - 1;
      gaps = ~(m[k] & ~v[k]);
    }
    return k * 64 + __builtin_ctzll(gaps) - 1;
  }

  // First pixel of the available run through x.
  static int32_t spanStart(const uint64_t* m, const uint64_t* v, int32_t x) {
    int32_t k = x >> 6;
    // Only gaps below x matter, and the highest one counts: a gap at 4 with x = 7 gives 5.
    uint64_t gaps = ~(m[k] & ~v[k]) & bitRange(0, x & 63);
    while (!gaps) {
      if (--k < 0) return 0;
      gaps = ~(m[k] & ~v[k]);
    }
    return k * 64 + (63 - __builtin_clzll(gaps)) + 1;
  }

  // One seed for every run of available pixels of row y within l..r.
  void pushRuns(int32_t y, int32_t l, int32_t r, std::vector<std::pair<int32_t, int32_t>>& stack) {
    const uint64_t* m = matchesOf(y);
    const uint64_t* v = region_.row(y);
    uint64_t carry = 0;  // the previous word's top available bit
    for (int32_t k = l >> 6; k <= (r >> 6); ++k) {
      // Only the first and last words are trimmed to l..r; words between them are used whole.
      const int32_t lo = k == (l >> 6) ? (l & 63) : 0, hi = k == (r >> 6) ? (r & 63) : 63;
      const uint64_t a = m[k] & ~v[k] & bitRange(lo, hi);
      // A run starts where the pixel to the left is not available. With bits 1, 2, 3, 5 and 6 set,
      // the starts are 1 and 5. The carry stops a run through pixels 63 and 64 from being seeded
      // twice.
      uint64_t starts = a & ~((a << 1) | carry);
      carry = a >> 63;
      while (starts) {
        stack.emplace_back(k * 64 + __builtin_ctzll(starts), y);
        // Clears the lowest set bit, so the loop turns once per seed.
        starts &= starts - 1;
      }
    }
  }

  const ImageView& image_;
  RegionPlane& region_;
  uint32_t tolerance_ = 0;
  uint8_t key_[3] = {};
  void (*match_)(const uint8_t*, int32_t, const uint8_t*, uint32_t, uint64_t*, bool) = nullptr;
  // Laid out like the region's rows, so the two can be combined word by word. A row is meaningful
  // only once its ready_ flag is set, which is why reads go through matchesOf.
  std::vector<uint64_t> matches_;
  std::vector<uint8_t> ready_;
};

}  // namespace

bool floodRegion(const ImageView& image, int32_t x, int32_t y, uint32_t tolerance, RegionPlane& region) noexcept {
  if (!fastPathsEnabled()) return floodRegionReference(image, x, y, tolerance, region);
  if (!byteImage34(image) || x < 0 || y < 0 || x >= image.width || y >= image.height) return false;
  if (!region.reset(image.width, image.height)) return false;
  try {
    // run itself returns true; running out of memory arrives as an exception, which must be caught
    // here because the function is noexcept.
    return WordFill(image, tolerance, region).run(x, y);
  } catch (...) {
    region.reset(0, 0);
    return false;
  }
}

bool colourRegion(const ImageView& image, const uint8_t key[3], uint32_t tolerance, RegionPlane& region) noexcept {
  // reset stands last, so an unusable image or a null key leaves the caller's plane as it was.
  if (!byteImage34(image) || !key || !region.reset(image.width, image.height)) return false;
  const bool four = image.format.channels == 4, exact = tolerance == 0, simd = fastPathsEnabled();
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* row = rowOf(image, y);
    if (four)
      (exact ? matchRow<4, true> : matchRow<4, false>)(row, image.width, key, tolerance, region.row(y), simd);
    else
      (exact ? matchRow<3, true> : matchRow<3, false>)(row, image.width, key, tolerance, region.row(y), simd);
  }
  return true;
}

namespace {

// Writes the chosen bytes of `value` into every pixel of the region.
template <size_t Bpp>
void paintRows(const MutableImageView& image, const RegionPlane& region, const uint8_t value[4], uint32_t channelMask) {
  // A kept channel gets mask 0xFF and value 0, a written one mask 0x00 and the new byte, so one
  // and-or serves both. With channelMask 0x7 the fourth byte survives.
  uint8_t keep[Bpp], put[Bpp];
  for (size_t c = 0; c < Bpp; ++c) {
    const bool write = (channelMask >> c) & 1u;
    keep[c] = write ? 0x00 : 0xFF;
    put[c] = write ? value[c] : 0;
  }
  uint32_t keep32 = 0, put32 = 0;
  if constexpr (Bpp == 4) {
    std::memcpy(&keep32, keep, 4);
    std::memcpy(&put32, put, 4);
  }
  auto write = [&](uint8_t* p) {
    if constexpr (Bpp == 4) {
      uint32_t v;
      std::memcpy(&v, p, 4);
      v = (v & keep32) | put32;
      std::memcpy(p, &v, 4);
    } else {
      for (size_t c = 0; c < Bpp; ++c) p[c] = uint8_t((p[c] & keep[c]) | put[c]);
    }
  };
  for (int32_t y = 0; y < image.height; ++y) {
    uint8_t* row = image.data + size_t(y) * image.rowBytes;
    const uint64_t* words = region.row(y);
    for (size_t k = 0; k < region.stride(); ++k) {
      uint64_t word = words[k];
      // Writes 64 pixels without looking at the width. That stays inside the row because a partly
      // used last word has 0 padding and cannot be all ones.
      if (word == ~uint64_t(0)) {  // 64 pixels in a row
        uint8_t* p = row + k * 64 * Bpp;
        for (int i = 0; i < 64; ++i, p += Bpp) write(p);
        continue;
      }
      while (word) {
        write(row + (k * 64 + size_t(__builtin_ctzll(word))) * Bpp);
        word &= word - 1;
      }
    }
  }
}

}  // namespace

bool paintRegion(const MutableImageView& image, const RegionPlane& region, const uint8_t value[4],
                 uint32_t channelMask) noexcept {
  // Equal sizes keep the set bits inside the image; paintRows checks no coordinates.
  if (!byteImage34(image) || !value || region.width() != image.width || region.height() != image.height)
    return false;
  if (image.format.channels == 4)
    paintRows<4>(image, region, value, channelMask);
  else
    paintRows<3>(image, region, value, channelMask);
  return true;
}

bool floodFill(const MutableImageView& image, int32_t x, int32_t y, const uint8_t colour[4],
               uint32_t tolerance) noexcept {
  RegionPlane region;
  // The region is complete before painting starts, so new pixels cannot match and spread the fill,
  // even when `colour` lies within the tolerance.
  return colour && floodRegion(image, x, y, tolerance, region) && paintRegion(image, region, colour, 0xF);
}

bool colourReplace(const MutableImageView& image, const uint8_t key[3], const uint8_t colour[3],
                   uint32_t tolerance) noexcept {
  if (!colour) return false;
  RegionPlane region;
  // The fourth value is only filler: mask 0x7 keeps it from being written.
  const uint8_t value[4] = {colour[0], colour[1], colour[2], 0};
  return colourRegion(image, key, tolerance, region) && paintRegion(image, region, value, 0x7);
}

// ---- rectangle ------------------------------------------------------------------------------

bool fillTransparentRect(const MutableImageView& image, int32_t left, int32_t top, int32_t right,
                         int32_t bottom, const uint8_t colour[4], double opacity) noexcept {
  if (!byteImage34(image) || !colour) return false;
  // Ordering comes before clipping: left = 10, right = -5 becomes -5..10 and, in a wide enough
  // image, clips to columns 0..9.
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const int32_t x0 = std::max(left, 0), x1 = std::min(right, image.width);
  const int32_t y0 = std::max(top, 0), y1 = std::min(bottom, image.height);
  if (x0 >= x1 || y0 >= y1) return false;
  const double o = opacity > 0.0 ? std::min(opacity, 1.0) : 0.0;  // NaN gives 0
  const size_t bpp = size_t(image.format.channels);
  // One table per channel: every old byte's blended value.
  uint8_t table[4][256];
  // At most 4 x 256 blends are computed however large the rectangle is. Old 100 toward 200 at
  // opacity 0.25 gives 75 + 50 = 125.
  for (size_t c = 0; c < bpp; ++c)
    for (int32_t v = 0; v < 256; ++v) table[c][v] = roundByte(double(v) * (1.0 - o) + double(colour[c]) * o);
  for (int32_t y = y0; y < y1; ++y) {
    uint8_t* p = rowOf(image, y) + size_t(x0) * bpp;
    for (int32_t x = x0; x < x1; ++x, p += bpp)
      for (size_t c = 0; c < bpp; ++c) p[c] = table[c][p[c]];
  }
  return true;
}

// ---- ellipse --------------------------------------------------------------------------------

bool fillSmoothEllipse(const MutableImageView& image, int32_t cx, int32_t cy, int32_t rx, int32_t ry,
                       const uint8_t colour[4]) noexcept {
  if (!byteImage34(image) || !colour || rx < 0 || ry < 0) return false;
  const size_t bpp = size_t(image.format.channels);
  // The extra half keeps a and b above 0, so radii of 0 are valid and paint just the centre pixel.
  const double a = double(rx) + 0.5, b = double(ry) + 0.5;
  const double ia = 1.0 / a, ib = 1.0 / b, ia2 = ia * ia, ib2 = ib * ib;
  // 64-bit sums keep a far-off centre from overflowing. An ellipse wholly outside leaves an empty
  // range, and the call still returns true.
  const int64_t ys = std::max<int64_t>(int64_t(cy) - ry - 1, 0);
  const int64_t ye = std::min<int64_t>(int64_t(cy) + ry + 1, image.height - 1);
  const int64_t xs = std::max<int64_t>(int64_t(cx) - rx - 1, 0);
  const int64_t xe = std::min<int64_t>(int64_t(cx) + rx + 1, image.width - 1);
  for (int64_t y = ys; y <= ye; ++y) {
    const double py = double(y - cy);
    const double fy = py * py * ib2, gy = py * ib2;
    uint8_t* p = rowOf(image, int32_t(y)) + size_t(xs) * bpp;
    for (int64_t x = xs; x <= xe; ++x, p += bpp) {
      const double px = double(x - cx);
      const double f = px * px * ia2 + fy;
      int32_t c;
      // f is 0 at the centre pixel, where the gradient is 0 too and the division below would be 0
      // / 0.
      if (f <= 0.0) {
        c = 255;
      } else {
        // Signed distance of the pixel centre to the edge, to first order.
        const double gx = px * ia2;
        // With rx = ry = 2 the edge radius is 2.5. Pixel offset (2, 1) has f = 0.8 and gradient
        // length 0.358, so sd is about -0.264, coverage 0.764 and c = 195.
        const double sd = (f - std::sqrt(f)) / std::sqrt(gx * gx + gy * gy);
        const double cov = 0.5 - sd;
        c = cov >= 1.0 ? 255 : cov <= 0.0 ? 0 : int32_t(cov * 255.0 + 0.5);
      }
      if (c == 0) continue;
      for (size_t k = 0; k < bpp; ++k) p[k] = uint8_t((uint32_t(p[k]) * uint32_t(255 - c) + uint32_t(colour[k]) * uint32_t(c) + 127) / 255);
    }
  }
  return true;
}

}  // namespace pf
