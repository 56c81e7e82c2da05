// Gradient fills; algebra in gradient.h.
#include "platform/raster/gradient.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/host/fast_paths.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace pf {

namespace {

// Turns colour stops into a table of ready pixels, then gives each pixel of the image the entry
// that its position along a line or its distance from a centre selects. The setup helpers reject
// bad geometry and the table's build rejects bad stops, both ahead of the first write. A reference
// loop handles one pixel at a time; the row kernels do the same arithmetic in groups of four, then
// two, then one. They must keep the same operations in the same order, because a different
// rounding could select a neighbouring entry.
uint8_t roundByte(double v) {
  // The negated test also catches NaN, which would otherwise reach the integer cast.
  if (!(v > 0.0)) return 0;
  if (v >= 255.0) return 255;
  // Here v is below 255, so v + 0.5 truncates to 255 at most; 127.5 becomes 128.
  return uint8_t(int32_t(v + 0.5));
}

// Infinities go to the two ends, so tableIndex works on a value in 0..100 whatever the geometry
// gave.
double clampPercent(double t) { return t > 0.0 ? (t < 100.0 ? t : 100.0) : 0.0; }  // NaN gives 0

// The colour table, kGradientSteps entries of four bytes.
struct GradientTable {
  // An entry holds the four colour bytes in memory order, put in and taken out by memcpy, so the
  // machine's byte order does not affect the image.
  std::vector<uint32_t> entries;

  // Works on a sorted copy of the stops and leaves the caller's array as it was.
  bool build(const GradientStop* stops, int32_t count) noexcept {
    // The count has to be checked before the copy, since s has room for kMaxGradientStops only.
    if (!stops || count < 1 || count > kMaxGradientStops) return false;
    GradientStop s[kMaxGradientStops];
    for (int32_t i = 0; i < count; ++i) {
      // Tested before clamping, because clampPercent would turn NaN or an infinity into an
      // ordinary position.
      if (!std::isfinite(stops[i].position)) return false;
      s[i] = stops[i];
      s[i].position = clampPercent(stops[i].position);
    }
    // Stability gives hard edges a defined direction: of two stops at 50, the one given first ends
    // the ramp on the left and the other starts the ramp on the right.
    std::stable_sort(s, s + count, [](const GradientStop& a, const GradientStop& b) { return a.position < b.position; });
    // The allocation can throw, and an exception leaving a noexcept function would end the
    // program.
    try {
      entries.assign(size_t(kGradientSteps), 0);
    } catch (...) {
      return false;
    }
    for (int32_t k = 0; k < kGradientSteps; ++k) {
      // Dividing by steps - 1 puts entry 0 at 0 and entry 4095 at exactly 100.
      const double t = 100.0 * double(k) / double(kGradientSteps - 1);
      uint8_t px[4];
      int32_t j = 0;
      while (j < count && s[j].position <= t) ++j;  // s[j] is the first stop beyond t
      // No stop lies at or before t. With the first stop at 20, this covers entries 0 to 818;
      // entry 819 sits at 20 exactly and counts that stop.
      if (j == 0) {
        std::memcpy(px, s[0].colour, 4);
      } else if (j == count) {
        std::memcpy(px, s[count - 1].colour, 4);
      } else {
        const GradientStop& a = s[j - 1];
        const GradientStop& b = s[j];
        // The search leaves a.position <= t < b.position, so the divisor is above zero even among
        // equal stops, and f is at least 0 and below 1. Stops at 20 and 60 with t = 30 give f =
        // 0.25.
        const double f = (t - a.position) / (b.position - a.position);
        // The four bytes are blended independently, the fourth like the others: 200 towards 100 at
        // f = 0.25 gives 175.
        for (int c = 0; c < 4; ++c)
          px[c] = roundByte(double(a.colour[c]) + (double(b.colour[c]) - double(a.colour[c])) * f);
      }
      std::memcpy(&entries[size_t(k)], px, 4);
    }
    return true;
  }
};

inline int32_t tableIndex(double t) {
  // 100 maps to 4095.5 and truncates to 4095, the last entry; 25 maps to 1024.25 and gives 1024.
  // The factor is one precomputed quotient, as in perPercent of the vector kernels, so both round
  // alike.
  return int32_t(clampPercent(t) * (double(kGradientSteps - 1) / 100.0) + 0.5);
}

bool rgba32(const MutableImageView& image) {
  // validImage also accepts two-byte channels and other channel counts, while the fills store four
  // bytes per pixel.
  return validImage(image) && image.format.depth == 1 && image.format.channels == 4;
}

// Linear position of pixel (x, y): ((x - x0) dx + (y - y0) dy) x (100 / |d|^2). Both kernels
// evaluate exactly this expression, so they agree to the bit.
struct Linear {
  double x0, y0, dx, dy, scale;
  // rowPart must come from row(y) of the same row. For a line from (10, 0) to (30, 0), dx is 20
  // and scale 0.25, so x = 15 gives 5 x 20 x 0.25 = 25 percent.
  double at(int32_t x, double rowPart) const { return ((double(x) - x0) * dx + rowPart) * scale; }
  double row(int32_t y) const { return (double(y) - y0) * dy; }
};

// Assigns lin only on success.
bool linearSetup(const MutableImageView& image, double x0, double y0, double x1, double y1, Linear& lin) {
  if (!rgba32(image) || !std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
    return false;
  const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
  // Finite end points are not enough: points 1e200 apart overflow len2, and a len2 of 1e-310
  // overflows the division. The first test rejects equal points and distances whose square
  // underflows to zero.
  if (!(len2 > 0.0) || !std::isfinite(len2) || !std::isfinite(100.0 / len2)) return false;
  lin = Linear{x0, y0, dx, dy, 100.0 / len2};
  return true;
}

bool radialSetup(const MutableImageView& image, double cx, double cy, double radius) {
  // The last test rejects a radius so small that the scale would become infinite.
  return rgba32(image) && std::isfinite(cx) && std::isfinite(cy) && std::isfinite(radius) && radius > 0.0 &&
         std::isfinite(100.0 / radius);
}

inline double radialAt(int32_t x, int32_t y, double cx, double cy, double scale) {
  // With centre (0, 0) and radius 50, the scale is 2, so pixel (3, 4) at distance 5 gets 10
  // percent.
  const double ex = double(x) - cx, ey = double(y) - cy;
  return std::sqrt(ex * ex + ey * ey) * scale;
}

}  // namespace

bool fillLinearGradientReference(const MutableImageView& image, double x0, double y0, double x1, double y1,
                                 const GradientStop* stops, int32_t count) noexcept {
  Linear lin;
  GradientTable table;
  // Both steps finish before the pixel loop, which is how a failure leaves the image untouched.
  if (!linearSetup(image, x0, y0, x1, y1, lin) || !table.build(stops, count)) return false;
  for (int32_t y = 0; y < image.height; ++y) {
    // The offset is computed in size_t, as it can exceed int32 in a large image. Bytes between the
    // last pixel and rowBytes are not written.
    uint8_t* p = image.data + size_t(y) * image.rowBytes;
    const double rowPart = lin.row(y);
    for (int32_t x = 0; x < image.width; ++x, p += 4)
      std::memcpy(p, &table.entries[size_t(tableIndex(lin.at(x, rowPart)))], 4);
  }
  return true;
}

bool fillRadialGradientReference(const MutableImageView& image, double cx, double cy, double radius,
                                 const GradientStop* stops, int32_t count) noexcept {
  GradientTable table;
  if (!radialSetup(image, cx, cy, radius) || !table.build(stops, count)) return false;
  const double scale = 100.0 / radius;
  for (int32_t y = 0; y < image.height; ++y) {
    uint8_t* p = image.data + size_t(y) * image.rowBytes;
    for (int32_t x = 0; x < image.width; ++x, p += 4)
      std::memcpy(p, &table.entries[size_t(tableIndex(radialAt(x, y, cx, cy, scale)))], 4);
  }
  return true;
}

namespace {

#if defined(__x86_64__)
// Four pixels per step where the processor has AVX2; each lane is the reference's double
// expression (sqrt correctly rounded, no fused multiply-add), so the bytes are the same.
// Returns the first pixel it did not write.
__attribute__((target("avx2"))) int32_t linearRowAvx2(uint8_t* p, int32_t w, double x0, double dx, double rowPart,
                                                      double scale, const uint32_t* table) {
  const __m256d x0v = _mm256_set1_pd(x0), dxv = _mm256_set1_pd(dx), rowv = _mm256_set1_pd(rowPart),
                scalev = _mm256_set1_pd(scale), zero = _mm256_setzero_pd(), hundred = _mm256_set1_pd(100.0),
                perPercent = _mm256_set1_pd(double(kGradientSteps - 1) / 100.0), half = _mm256_set1_pd(0.5),
                four = _mm256_set1_pd(4.0);
  // Column numbers as doubles. Adding 4 to whole numbers of this size is exact, so the lanes hold
  // the same values as double(x) with no drift.
  __m256d xs = _mm256_setr_pd(0.0, 1.0, 2.0, 3.0);
  int32_t x = 0;
  for (; x + 4 <= w; x += 4, p += 16, xs = _mm256_add_pd(xs, four)) {
    const __m256d t = _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(xs, x0v), dxv), rowv), scalev);
    // The operand order matters: max returns its second operand when t is NaN, so NaN becomes 0 as
    // in clampPercent.
    const __m256d c = _mm256_min_pd(_mm256_max_pd(t, zero), hundred);
    // Truncates like the cast in tableIndex, and the clamp above keeps the indices within 0..4095
    // for the gather.
    const __m128i idx = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(c, perPercent), half));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_i32gather_epi32(reinterpret_cast<const int*>(table), idx, 4));
  }
  // A multiple of four; a width of 10 returns 8 and leaves two pixels to the caller.
  return x;
}

// ey2d is the squared vertical distance, which is constant along a row.
__attribute__((target("avx2"))) int32_t radialRowAvx2(uint8_t* p, int32_t w, double cx, double ey2d, double scale,
                                                      const uint32_t* table) {
  const __m256d cxv = _mm256_set1_pd(cx), ey2 = _mm256_set1_pd(ey2d), scalev = _mm256_set1_pd(scale),
                zero = _mm256_setzero_pd(), hundred = _mm256_set1_pd(100.0),
                perPercent = _mm256_set1_pd(double(kGradientSteps - 1) / 100.0), half = _mm256_set1_pd(0.5),
                four = _mm256_set1_pd(4.0);
  __m256d xs = _mm256_setr_pd(0.0, 1.0, 2.0, 3.0);
  int32_t x = 0;
  for (; x + 4 <= w; x += 4, p += 16, xs = _mm256_add_pd(xs, four)) {
    const __m256d ex = _mm256_sub_pd(xs, cxv);
    const __m256d t = _mm256_mul_pd(_mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(ex, ex), ey2)), scalev);
    const __m256d c = _mm256_min_pd(_mm256_max_pd(t, zero), hundred);
    const __m128i idx = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(c, perPercent), half));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_i32gather_epi32(reinterpret_cast<const int*>(table), idx, 4));
  }
  return x;
}

bool haveAvx2() {
  // The processor is asked once, on the first call. The AVX2 row functions may run only after this
  // returned true, since their instructions fault on other processors.
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
#endif

// Row kernels with every loop-invariant in a local, so byte stores cannot force reloads.
void linearRows(const MutableImageView& image, const Linear& lin, const uint32_t* table) {
  const double x0 = lin.x0, dx = lin.dx, scale = lin.scale;
  const int32_t w = image.width;
  for (int32_t y = 0; y < image.height; ++y) {
    uint8_t* p = image.data + size_t(y) * image.rowBytes;
    const double rowPart = lin.row(y);
    // x and p pass through up to three stages, each starting where the last stopped. With AVX2 and
    // a width of 11, pixels 0..7, 8..9 and 10 are written in turn.
    int32_t x = 0;
#if defined(__x86_64__)
    if (haveAvx2()) {
      x = linearRowAvx2(p, w, x0, dx, rowPart, scale, table);
      // The row function advanced its own copy of the pointer, so this one has to catch up.
      p += size_t(x) * 4;
    }
#endif
#if defined(__SSE2__)
    // Two pixels per step, each lane the same double expression as the reference.
    const __m128d x0v = _mm_set1_pd(x0), dxv = _mm_set1_pd(dx), rowv = _mm_set1_pd(rowPart),
                  scalev = _mm_set1_pd(scale), zero = _mm_setzero_pd(), hundred = _mm_set1_pd(100.0),
                  perPercent = _mm_set1_pd(double(kGradientSteps - 1) / 100.0), half = _mm_set1_pd(0.5),
                  two = _mm_set1_pd(2.0);
    // Starts at x, not 0, because the AVX2 stage may have written the pixels before it.
    __m128d xs = _mm_setr_pd(double(x), double(x) + 1.0);
    for (; x + 2 <= w; x += 2, p += 8, xs = _mm_add_pd(xs, two)) {
      const __m128d t = _mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_sub_pd(xs, x0v), dxv), rowv), scalev);
      const __m128d c = _mm_min_pd(_mm_max_pd(t, zero), hundred);
      const __m128i idx = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(c, perPercent), half));
      // The two indices sit in the low half of idx; shifting by four bytes brings the second one
      // down.
      const uint32_t v0 = table[_mm_cvtsi128_si32(idx)], v1 = table[_mm_cvtsi128_si32(_mm_srli_si128(idx, 4))];
      std::memcpy(p, &v0, 4);
      std::memcpy(p + 4, &v1, 4);
    }
#endif
    for (; x < w; ++x, p += 4) {
      // Linear::at written out on locals; a change to either must be made in both.
      const uint32_t v = table[tableIndex(((double(x) - x0) * dx + rowPart) * scale)];
      std::memcpy(p, &v, 4);
    }
  }
}

void radialRows(const MutableImageView& image, double cx, double cy, double scale, const uint32_t* table) {
  const int32_t w = image.width;
  for (int32_t y = 0; y < image.height; ++y) {
    uint8_t* p = image.data + size_t(y) * image.rowBytes;
    int32_t x = 0;
#if defined(__x86_64__)
    if (haveAvx2()) {
      const double ey = double(y) - cy;
      // ey * ey is formed just as in radialAt, so the sum under the root rounds the same way.
      x = radialRowAvx2(p, w, cx, ey * ey, scale, table);
      p += size_t(x) * 4;
    }
#endif
#if defined(__SSE2__)
    // Two pixels per step; sqrt is correctly rounded in both forms, so the lanes equal the
    // reference expression.
    const double eyd = double(y) - cy;
    const __m128d cxv = _mm_set1_pd(cx), ey2 = _mm_set1_pd(eyd * eyd), scalev = _mm_set1_pd(scale),
                  zero = _mm_setzero_pd(), hundred = _mm_set1_pd(100.0),
                  perPercent = _mm_set1_pd(double(kGradientSteps - 1) / 100.0), half = _mm_set1_pd(0.5),
                  two = _mm_set1_pd(2.0);
    __m128d xs = _mm_setr_pd(double(x), double(x) + 1.0);
    for (; x + 2 <= w; x += 2, p += 8, xs = _mm_add_pd(xs, two)) {
      const __m128d ex = _mm_sub_pd(xs, cxv);
      // The horizontal square comes first and ey2 is added to it, the order radialAt uses.
      const __m128d t = _mm_mul_pd(_mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(ex, ex), ey2)), scalev);
      const __m128d c = _mm_min_pd(_mm_max_pd(t, zero), hundred);
      const __m128i idx = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(c, perPercent), half));
      const uint32_t v0 = table[_mm_cvtsi128_si32(idx)], v1 = table[_mm_cvtsi128_si32(_mm_srli_si128(idx, 4))];
      std::memcpy(p, &v0, 4);
      std::memcpy(p + 4, &v1, 4);
    }
#endif
    for (; x < w; ++x, p += 4) {
      const uint32_t v = table[tableIndex(radialAt(x, y, cx, cy, scale))];
      std::memcpy(p, &v, 4);
    }
  }
}

}  // namespace

bool fillLinearGradient(const MutableImageView& image, double x0, double y0, double x1, double y1,
                        const GradientStop* stops, int32_t count) noexcept {
  // The reference does its own checks, so nothing needs validating before this branch.
  if (!fastPathsEnabled()) return fillLinearGradientReference(image, x0, y0, x1, y1, stops, count);
  Linear lin;
  GradientTable table;
  if (!linearSetup(image, x0, y0, x1, y1, lin) || !table.build(stops, count)) return false;
  linearRows(image, lin, table.entries.data());
  return true;
}

bool fillRadialGradient(const MutableImageView& image, double cx, double cy, double radius,
                        const GradientStop* stops, int32_t count) noexcept {
  if (!fastPathsEnabled()) return fillRadialGradientReference(image, cx, cy, radius, stops, count);
  GradientTable table;
  if (!radialSetup(image, cx, cy, radius) || !table.build(stops, count)) return false;
  // The scale is the same quotient the reference computes, which equal bytes depend on.
  radialRows(image, cx, cy, 100.0 / radius, table.entries.data());
  return true;
}

}  // namespace pf
