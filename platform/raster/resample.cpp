// Separable kernel-table resampler (format and algebra in resample.h).
//
// Intermediates: one-byte channels keep the vertical result as int16 in 1/64 steps
// (weights of at most 2 x 16384 in absolute sum keep every sum inside int32); 16-bit
// channels use int64 sums and int32 intermediates. The fast paths below reorder only
// integer additions, so they match the reference bit for bit.
#include "platform/raster/resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "platform/host/fast_paths.h"
#include "platform/host/memory.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pf {
namespace {

// Resizes an image by turning each axis into a table of source ranges and integer weights, then
// blending source rows into one intermediate row and blending that row sideways into the output.
// The tables are filled before any pixel is written and are only read afterwards. For each
// destination row the vertical pass must finish before the horizontal one, since both share the
// single intermediate row. Nearest sampling skips the tables and copies whole pixels. Reference
// and fast passes read the same tables and must round and clamp alike.
constexpr double kPi = 3.14159265358979323846;
// A weight of 1.0 is 16384, so an int16 weight can reach almost 2.0, or -2.0, which leaves room
// for kernels with negative lobes.
constexpr int32_t kWeightBits = 14;
constexpr int32_t kWeightOne = 1 << kWeightBits;  // 16384
// A flat 255 gives 255 x 16384 >> 8 = 16320, about half the int16 range, so overshoot has room
// before it saturates.
constexpr int32_t kMidShift = 8;                  // vertical sum >> 8: 1/64 steps remain
// The two passes scale by 28 bits together and the first has removed 8. For the flat 255, 16320 x
// 16384 >> 20 is 255 again.
constexpr int32_t kOutShift = 2 * kWeightBits - kMidShift;  // 20

double sinc(double x) {
  // The limit at zero; the formula would divide 0 by 0.
  if (x == 0.0) return 1.0;
  x *= kPi;
  return std::sin(x) / x;
}

double keys(double x, double a) {
  x = std::fabs(x);
  if (x < 1.0) return ((a + 2.0) * x - (a + 3.0)) * x * x + 1.0;
  if (x < 2.0) return ((a * x - 5.0 * a) * x + 8.0 * a) * x - 4.0 * a;
  return 0.0;
}

// Half open, so a sample exactly between two positions counts for one of them, not both.
double kBox(double x) { return (x >= -0.5 && x < 0.5) ? 1.0 : 0.0; }
double kTriangle(double x) {
  x = std::fabs(x);
  return x < 1.0 ? 1.0 - x : 0.0;
}
// The window falls to 0.08 at the cutoff rather than to 0, so a small step remains there.
double kHamming(double x) {
  return std::fabs(x) < 3.0 ? sinc(x) * (0.54 + 0.46 * std::cos(kPi * x / 3.0)) : 0.0;
}
// Does not integrate to 1 and is cut where it is still about 0.011; quantise divides by the actual
// total, so neither affects brightness.
double kGaussian(double x) { return std::fabs(x) < 1.5 ? std::exp(-2.0 * x * x) : 0.0; }
// The two parabolas meet at 0.5, both with value 0.5.
double kBell(double x) {
  x = std::fabs(x);
  if (x < 0.5) return 0.75 - x * x;
  if (x < 1.5) return 0.5 * (x - 1.5) * (x - 1.5);
  return 0.0;
}
// Gives 2/3 at 0 and 1/6 at 1, so it softens the picture even when the size does not change.
double kBSpline(double x) {
  x = std::fabs(x);
  if (x < 1.0) return (0.5 * x - 1.0) * x * x + 2.0 / 3.0;
  if (x < 2.0) {
    const double t = 2.0 - x;
    return t * t * t / 6.0;
  }
  return 0.0;
}
double kCubic1(double x) { return keys(x, -1.0); }
double kCubic2(double x) { return keys(x, -0.75); }
double kLanczos3(double x) { return std::fabs(x) < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0; }
// At 0 this gives 8/9, not 1, so it also blurs slightly at equal size.
double kMitchell(double x) {
  constexpr double B = 1.0 / 3.0, C = 1.0 / 3.0;
  x = std::fabs(x);
  if (x < 1.0) return ((12 - 9 * B - 6 * C) * x * x * x + (-18 + 12 * B + 6 * C) * x * x + (6 - 2 * B)) / 6.0;
  if (x < 2.0)
    return ((-B - 6 * C) * x * x * x + (6 * B + 30 * C) * x * x + (-12 * B - 48 * C) * x + (8 * B + 24 * C)) / 6.0;
  return 0.0;
}
// A bare cutoff with no window, so the raw weights add up to varying totals and rely on the
// normalising in quantise.
double kSinc(double x) { return std::fabs(x) < 4.0 ? sinc(x) : 0.0; }
double kHermite(double x) {
  x = std::fabs(x);
  return x < 1.0 ? (2.0 * x - 3.0) * x * x + 1.0 : 0.0;
}
// Unlike kHamming, this window reaches 0 at the cutoff.
double kHanning(double x) {
  return std::fabs(x) < 3.0 ? sinc(x) * (0.5 + 0.5 * std::cos(kPi * x / 3.0)) : 0.0;
}
double kCatrom(double x) { return keys(x, -0.5); }

// Memory from the platform allocator, so tests can make it fail.
template <class T>
class Scratch {
 public:
  // A failed allocation leaves a null pointer and throws nothing, so owners test the object before
  // calling get(). No element is constructed here.
  explicit Scratch(size_t count) : p_(static_cast<T*>(allocBytes(count * sizeof(T)))) {}
  ~Scratch() { freeBytes(p_); }
  // A copy would free the same block a second time.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_;
};

// For each destination index: the first source index, the tap count and `stride`
// weights (the first `count` used), summing exactly to kWeightOne.
struct AxisTable {
  int32_t dst = 0;
  // Room per destination index, from tapBound; it must be at least the number of raw weights
  // passed to quantise.
  int32_t stride = 0;
  Scratch<int32_t> start;
  Scratch<int32_t> count;
  Scratch<int16_t> weights;
  // Allocation failure is not reported here; fillAxis tests ok() before it writes.
  AxisTable(int32_t dstSize, int32_t taps)
      : dst(dstSize), stride(taps), start(size_t(dstSize)), count(size_t(dstSize)),
        weights(size_t(dstSize) * size_t(taps)) {}
  bool ok() const { return start && count && weights; }
};

// Quantises raw weights for source indices first..first+n-1 into slot d of the table.
void quantise(AxisTable& t, int32_t d, int32_t first, const double* raw, int32_t n, double centre) {
  double total = 0.0;
  for (int32_t k = 0; k < n; ++k) total += raw[k];
  int16_t* w = t.weights.get() + size_t(d) * size_t(t.stride);
  // Written as a negated comparison so that a NaN total also takes the fallback. A total near zero
  // would blow the weights up in the division.
  if (!(std::fabs(total) > 1e-12) || !std::isfinite(total)) {
    // A kernel that gives nothing here: take the nearest pixel.
    int32_t j = int32_t(std::floor(centre + 0.5));
    j = std::clamp(j, first, first + n - 1);
    t.start.get()[d] = j;
    t.count.get()[d] = 1;
    w[0] = int16_t(kWeightOne);
    return;
  }
  int32_t sum = 0, big = 0;
  for (int32_t k = 0; k < n; ++k) {
    // Three equal raw weights become 5461 each, which add up to 16383, one short of kWeightOne.
    double q = std::nearbyint(raw[k] / total * kWeightOne);
    q = std::clamp(q, -32768.0, 32767.0);
    w[k] = int16_t(q);
    sum += w[k];
    // The strict comparison keeps the first of several equal largest weights.
    if (w[k] > w[big]) big = k;
  }
  // The rounding residue goes to the largest weight, where it matters least; in the example above,
  // 5461 becomes 5462. Without it flat areas could shift in brightness.
  w[big] = int16_t(std::clamp(int32_t(w[big]) + (kWeightOne - sum), -32768, 32767));
  // Zero weights at the ends cost time in both passes. The lo < hi conditions keep at least one
  // tap.
  int32_t lo = 0, hi = n - 1;
  while (lo < hi && w[lo] == 0) ++lo;
  while (hi > lo && w[hi] == 0) --hi;
  // The ranges can overlap, hence memmove. The start moves by lo too, so the weights still meet
  // their own pixels.
  if (lo > 0) std::memmove(w, w + lo, size_t(hi - lo + 1) * sizeof(int16_t));
  t.start.get()[d] = first + lo;
  t.count.get()[d] = hi - lo + 1;
}

// Kernel sampling: taps j in [floor(c - s), ceil(c + s)], weight k((j - c) / f), edges
// folded onto the border pixel.
bool fillKernelAxis(AxisTable& t, int32_t src, double (*k)(double), double support) {
  const double scale = double(src) / double(t.dst);
  // When shrinking, the kernel is stretched to cover the source pixels between two destination
  // centres; when enlarging it keeps its own width.
  const double f = std::max(scale, 1.0);
  const double s = support * f;
  Scratch<double> raw(size_t(t.stride));
  if (!raw) return false;
  for (int32_t d = 0; d < t.dst; ++d) {
    // Maps pixel centres, not corners. For 8 to 4 pixels, d = 1 gives c = 2.5; a triangle then
    // weighs pixels 1..4 as 2048, 6144, 6144 and 2048.
    const double c = (d + 0.5) * scale - 0.5;
    const int32_t lo = int32_t(std::floor(c - s));
    const int32_t hi = int32_t(std::ceil(c + s));
    // c stays between -0.5 and src - 0.5, so the clipped range holds at least one pixel.
    const int32_t first = std::max(lo, 0), last = std::min(hi, src - 1);
    const int32_t n = last - first + 1;
    // raw is reused for each destination index and the loop below adds to it.
    std::fill(raw.get(), raw.get() + n, 0.0);
    for (int32_t j = lo; j <= hi; ++j) {
      // Taps outside the image add to the border element, as if the edge pixel were repeated: j =
      // -1 and j = 0 both go to element 0.
      const int32_t at = std::clamp(j, first, last) - first;
      raw.get()[at] += k((j - c) / f);
    }
    quantise(t, d, first, raw.get(), n, c);
  }
  return true;
}

// Box coverage: destination pixel d spans [d x scale, (d + 1) x scale) of the source.
bool fillAreaAxis(AxisTable& t, int32_t src) {
  const double scale = double(src) / double(t.dst);
  Scratch<double> raw(size_t(t.stride));
  if (!raw) return false;
  for (int32_t d = 0; d < t.dst; ++d) {
    // For 3 to 2 pixels, d = 0 spans 0 to 1.5 and covers pixel 0 fully and pixel 1 by half, giving
    // weights 10923 and 5461.
    const double a = d * scale, b = (d + 1) * scale;
    const int32_t first = std::clamp(int32_t(std::floor(a)), 0, src - 1);
    // ceil(b) - 1 leaves out a pixel that the span only touches at its border. The clamp covers a
    // product that rounds past the end of the source.
    const int32_t last = std::clamp(int32_t(std::ceil(b)) - 1, first, src - 1);
    const int32_t n = last - first + 1;
    for (int32_t j = first; j <= last; ++j) {
      const double lo = std::max(a, double(j)), hi = std::min(b, double(j + 1));
      raw.get()[j - first] = std::max(hi - lo, 0.0);
    }
    // The centre matters only if quantise falls back to the nearest pixel.
    quantise(t, d, first, raw.get(), n, (a + b) * 0.5 - 0.5);
  }
  return true;
}

// An upper bound on the taps per destination index. It sizes both the table slots and the raw
// buffers, so a change to the sampling ranges in the fill functions needs a matching change here.
int32_t tapBound(int32_t src, int32_t dst, const ResampleOptions& options, double support) {
  const double scale = double(src) / double(dst);
  double span;
  if (options.method == ResampleMethod::AreaAverage)
    span = scale + 2.0;
  else
    span = 2.0 * support * std::max(scale, 1.0) + 3.0;
  // Folding at the edges leaves at most src taps, so a wide kernel on a small image needs no more.
  // For a triangle from 8 to 4 pixels the span is 7.
  return int32_t(std::min(std::ceil(span), double(src) + 2.0));
}

double (*kernelOf(const ResampleOptions& options, double& support))(double) {
  // Bilinear keeps this choice; options.kernel counts only for the Kernel method.
  Kernel k = Kernel::Triangle;
  if (options.method == ResampleMethod::Kernel) k = options.kernel;
  if (options.method == ResampleMethod::Bicubic) k = Kernel::Catrom;
  // Indexed by the enum value, which resampleImage has checked for the Kernel method.
  const KernelInfo& info = kKernels[int32_t(k)];
  support = info.support;
  return info.weight;
}

bool fillAxis(AxisTable& t, int32_t src, const ResampleOptions& options) {
  if (!t.ok()) return false;
  if (options.method == ResampleMethod::AreaAverage) return fillAreaAxis(t, src);
  double support = 0.0;
  double (*k)(double) = kernelOf(options, support);
  return fillKernelAxis(t, src, k, support);
}

// ---- passes -----------------------------------------------------------------------

template <class T>
struct Traits;
template <>
struct Traits<uint8_t> {
  using Mid = int16_t;
  using Acc = int32_t;
  static constexpr int32_t kMax = 255;
  // The int16 limits, so the clamp in toMid equals the saturation of the SSE2 pack.
  static constexpr int64_t kMidLo = -32768, kMidHi = 32767;
};
template <>
struct Traits<uint16_t> {
  using Mid = int32_t;
  using Acc = int64_t;
  static constexpr int32_t kMax = 65535;
  // A flat 65535 is 4194240 in 1/64 steps, so overshoot stays far from these limits.
  static constexpr int64_t kMidLo = -(int64_t(1) << 30), kMidHi = (int64_t(1) << 30);
};

template <class T>
inline typename Traits<T>::Mid toMid(typename Traits<T>::Acc acc) {
  using Tr = Traits<T>;
  // Adds half a step, then shifts. Negative sums round the same way, halves upwards, which the
  // vector code repeats. A flat 100 gives 6400, or 100 x 64.
  const int64_t v = (int64_t(acc) + (1 << (kMidShift - 1))) >> kMidShift;
  return typename Tr::Mid(std::clamp<int64_t>(v, Tr::kMidLo, Tr::kMidHi));
}

template <class T>
inline T toOut(typename Traits<T>::Acc acc) {
  const int64_t v = (int64_t(acc) + (int64_t(1) << (kOutShift - 1))) >> kOutShift;
  // Only here is overshoot cut to the channel's range; the intermediate keeps negative and too
  // large values so that the second pass can still balance them.
  return T(std::clamp<int64_t>(v, 0, Traits<T>::kMax));
}

// Vertical pass for one destination row: mid[i] for i < len elements.
template <class T>
void verticalReference(const uint8_t* src, size_t rowBytes, int32_t first, int32_t n, const int16_t* w,
                       size_t len, typename Traits<T>::Mid* mid) {
  using Acc = typename Traits<T>::Acc;
  // A row is a flat list of elements here; channels need no separate handling, because vertical
  // neighbours share the same index.
  for (size_t i = 0; i < len; ++i) {
    Acc acc = 0;
    for (int32_t k = 0; k < n; ++k) {
      const T* row = reinterpret_cast<const T*>(src + size_t(first + k) * rowBytes);
      acc += Acc(w[k]) * Acc(row[i]);
    }
    mid[i] = toMid<T>(acc);
  }
}

template <class T>
void verticalFast(const uint8_t* src, size_t rowBytes, int32_t first, int32_t n, const int16_t* w,
                  size_t len, typename Traits<T>::Mid* mid) {
  using Acc = typename Traits<T>::Acc;
  // Sums are gathered block by block, one source row at a time, so the inner loops run along
  // memory and the accumulators stay in a small stack buffer.
  constexpr size_t kBlock = 1024;
  Acc acc[kBlock];
  for (size_t i0 = 0; i0 < len; i0 += kBlock) {
    const size_t m = std::min(kBlock, len - i0);
    {
      const T* __restrict row = reinterpret_cast<const T*>(src + size_t(first) * rowBytes) + i0;
      // The first tap assigns instead of adding, so acc needs no clearing. This relies on quantise
      // storing a count of at least 1.
      const Acc wk = w[0];
      for (size_t i = 0; i < m; ++i) acc[i] = wk * Acc(row[i]);
    }
    for (int32_t k = 1; k < n; ++k) {
      const T* __restrict row = reinterpret_cast<const T*>(src + size_t(first + k) * rowBytes) + i0;
      const Acc wk = w[k];
      for (size_t i = 0; i < m; ++i) acc[i] += wk * Acc(row[i]);
    }
    typename Traits<T>::Mid* __restrict out = mid + i0;
    for (size_t i = 0; i < m; ++i) out[i] = toMid<T>(acc[i]);
  }
}

#if defined(__SSE2__)
// One-byte channels with SSE2: pmaddwd takes two taps per step (row pairs in the vertical
// pass, neighbouring pixels in the horizontal one). The sums are the reference's int32
// sums, which stay below 2^31 in magnitude, and packs saturate exactly as the clamps do.
inline __m128i weightPair(const int16_t* w, int32_t k, int32_t n) {
  // Going through uint16 stops a negative weight from spreading its sign bits into the upper half,
  // which belongs to the next weight.
  const uint32_t lo = uint16_t(w[k]);
  // An odd last tap is paired with weight 0.
  const uint32_t hi = k + 1 < n ? uint16_t(w[k + 1]) : 0u;
  return _mm_set1_epi32(int32_t(lo | (hi << 16)));
}

void verticalBytesSse2(const uint8_t* src, size_t rowBytes, int32_t first, int32_t n, const int16_t* w,
                       size_t len, int16_t* mid) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi32(1 << (kMidShift - 1));
  size_t i = 0;
  for (; i + 16 <= len; i += 16) {
    __m128i a0 = zero, a1 = zero, a2 = zero, a3 = zero;
    for (int32_t k = 0; k < n; k += 2) {
      const __m128i wp = weightPair(w, k, n);
      const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + size_t(first + k) * rowBytes + i));
      // With an odd count there is no partner row to load; the row after the window may lie beyond
      // the image.
      const __m128i r1 = k + 1 < n
                             ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + size_t(first + k + 1) * rowBytes + i))
                             : zero;
      const __m128i lo0 = _mm_unpacklo_epi8(r0, zero), hi0 = _mm_unpackhi_epi8(r0, zero);
      const __m128i lo1 = _mm_unpacklo_epi8(r1, zero), hi1 = _mm_unpackhi_epi8(r1, zero);
      // Interleaving puts the same element of both rows side by side, so each int32 lane receives
      // row0 x w[k] + row1 x w[k + 1].
      a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi16(lo0, lo1), wp));
      a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi16(lo0, lo1), wp));
      a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_unpacklo_epi16(hi0, hi1), wp));
      a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_unpackhi_epi16(hi0, hi1), wp));
    }
    // The same half step and shift as in toMid.
    a0 = _mm_srai_epi32(_mm_add_epi32(a0, half), kMidShift);
    a1 = _mm_srai_epi32(_mm_add_epi32(a1, half), kMidShift);
    a2 = _mm_srai_epi32(_mm_add_epi32(a2, half), kMidShift);
    a3 = _mm_srai_epi32(_mm_add_epi32(a3, half), kMidShift);
    // a0 to a3 hold elements 0..3, 4..7, 8..11 and 12..15, so packing them in this order restores
    // the row order.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(mid + i), _mm_packs_epi32(a0, a1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(mid + i + 8), _mm_packs_epi32(a2, a3));
  }
  // Fewer than 16 elements remain; loading them as a full vector could run past the end of the
  // row.
  if (i < len) verticalReference<uint8_t>(src + i, rowBytes, first, n, w, len - i, mid + i);
}

// Four one-byte channels: two neighbouring taps of four int16 each per pmaddwd.
void horizontalRgba8Sse2(const int16_t* mid, const AxisTable& t, uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi32(1 << (kOutShift - 1));
  const int32_t* starts = t.start.get();
  const int32_t* counts = t.count.get();
  for (int32_t x = 0; x < t.dst; ++x) {
    const int32_t n = counts[x];
    const int16_t* w = t.weights.get() + size_t(x) * size_t(t.stride);
    const int16_t* m = mid + size_t(starts[x]) * 4;
    __m128i acc = zero;
    int32_t k = 0;
    for (; k + 1 < n; k += 2) {
      // Reads two whole pixels; k + 1 < n keeps both inside the intermediate row.
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + size_t(k) * 4));
      // Places each channel of pixel k next to the same channel of pixel k + 1, as the pairwise
      // multiply needs.
      const __m128i inter = _mm_unpacklo_epi16(v, _mm_srli_si128(v, 8));
      acc = _mm_add_epi32(acc, _mm_madd_epi16(inter, weightPair(w, k, n)));
    }
    if (k < n) {
      // Loads eight bytes only, since the last tap may be the last pixel of the intermediate row.
      const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(m + size_t(k) * 4));
      acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi16(v, zero), weightPair(w, k, n)));
    }
    acc = _mm_srai_epi32(_mm_add_epi32(acc, half), kOutShift);
    // The two saturating packs together limit the result to 0..255, as toOut does.
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(acc, acc), zero);
    const uint32_t px = uint32_t(_mm_cvtsi128_si32(packed));
    std::memcpy(out + size_t(x) * 4, &px, 4);
  }
}
#endif

template <class T>
void horizontalReference(const typename Traits<T>::Mid* mid, int32_t channels, const AxisTable& t, T* out) {
  using Acc = typename Traits<T>::Acc;
  for (int32_t x = 0; x < t.dst; ++x) {
    const int32_t first = t.start.get()[x], n = t.count.get()[x];
    const int16_t* w = t.weights.get() + size_t(x) * size_t(t.stride);
    for (int32_t c = 0; c < channels; ++c) {
      Acc acc = 0;
      for (int32_t k = 0; k < n; ++k) acc += Acc(w[k]) * Acc(mid[size_t(first + k) * channels + c]);
      out[size_t(x) * channels + c] = toOut<T>(acc);
    }
  }
}

template <class T, int CH>
void horizontalFast(const typename Traits<T>::Mid* mid, const AxisTable& t, T* out) {
  using Acc = typename Traits<T>::Acc;
  const int32_t* starts = t.start.get();
  const int32_t* counts = t.count.get();
  for (int32_t x = 0; x < t.dst; ++x) {
    const int32_t n = counts[x];
    const int16_t* __restrict w = t.weights.get() + size_t(x) * size_t(t.stride);
    const typename Traits<T>::Mid* __restrict m = mid + size_t(starts[x]) * CH;
    Acc acc[CH] = {};
    for (int32_t k = 0; k < n; ++k) {
      const Acc wk = w[k];
      // CH is a compile-time constant, so the compiler can unroll this loop; otherwise the sums
      // are those of horizontalReference.
      for (int c = 0; c < CH; ++c) acc[c] += wk * Acc(m[size_t(k) * CH + c]);
    }
    T* o = out + size_t(x) * CH;
    for (int c = 0; c < CH; ++c) o[c] = toOut<T>(acc[c]);
  }
}

template <class T>
void horizontalDispatch(const typename Traits<T>::Mid* mid, int32_t channels, const AxisTable& t, T* out,
                        bool fast) {
  if (fast) {
    switch (channels) {
      case 1: return horizontalFast<T, 1>(mid, t, out);
      case 3: return horizontalFast<T, 3>(mid, t, out);
      case 4:
#if defined(__SSE2__)
        // The compile-time test is needed because the SSE2 function takes int16 intermediates,
        // which only one-byte channels have.
        if constexpr (std::is_same_v<T, uint8_t>) return horizontalRgba8Sse2(mid, t, out);
#endif
        return horizontalFast<T, 4>(mid, t, out);
      case 8: return horizontalFast<T, 8>(mid, t, out);
      // Counts of 2, 5, 6 and 7 have no specialised pass and go to the reference, even with fast
      // paths on.
      default: break;
    }
  }
  horizontalReference<T>(mid, channels, t, out);
}

template <class T>
bool runKernel(const ImageView& src, const MutableImageView& dst, const AxisTable& tx, const AxisTable& ty) {
  using Mid = typename Traits<T>::Mid;
  const int32_t ch = src.format.channels;
  // The vertical pass comes first, so the intermediate row has the source width.
  const size_t len = size_t(src.width) * size_t(ch);
  Scratch<Mid> mid(len);
  // The last point of failure, still ahead of any write to dst.
  if (!mid) return false;
  const bool fast = fastPathsEnabled();
  for (int32_t y = 0; y < dst.height; ++y) {
    const int32_t first = ty.start.get()[y], n = ty.count.get()[y];
    const int16_t* w = ty.weights.get() + size_t(y) * size_t(ty.stride);
    if (fast)
#if defined(__SSE2__)
      if constexpr (std::is_same_v<T, uint8_t>)
        verticalBytesSse2(src.data, src.rowBytes, first, n, w, len, mid.get());
      else
#endif
        verticalFast<T>(src.data, src.rowBytes, first, n, w, len, mid.get());
    else
      verticalReference<T>(src.data, src.rowBytes, first, n, w, len, mid.get());
    // Output row y is written before the source rows for later output rows are read, so dst must
    // not share memory with src.
    horizontalDispatch<T>(mid.get(), ch, tx, reinterpret_cast<T*>(dst.data + size_t(y) * dst.rowBytes), fast);
  }
  return true;
}

// Nearest: destination d takes source floor((d + 0.5) x src / dst).
bool runNearest(const ImageView& src, const MutableImageView& dst) {
  // The column map is the same for all rows, so it is computed once.
  Scratch<int32_t> xs(size_t(dst.width));
  if (!xs) return false;
  const size_t bpp = src.format.bytesPerPixel();
  for (int32_t x = 0; x < dst.width; ++x)
    xs.get()[x] = int32_t(std::min<int64_t>((int64_t(2 * int64_t(x) + 1) * src.width) / (2 * int64_t(dst.width)),
                                            src.width - 1));
  for (int32_t y = 0; y < dst.height; ++y) {
    // Integer arithmetic avoids rounding doubts at the borders: for 5 to 2 rows, y = 0 gives 5 / 4
    // = 1 and y = 1 gives 15 / 4 = 3.
    const int64_t sy = std::min<int64_t>((int64_t(2 * int64_t(y) + 1) * src.height) / (2 * int64_t(dst.height)),
                                         src.height - 1);
    const uint8_t* row = src.data + size_t(sy) * src.rowBytes;
    uint8_t* out = dst.data + size_t(y) * dst.rowBytes;
    switch (bpp) {
      // With a constant size the compiler can turn memcpy into a single load and store; other
      // pixel sizes take the general case.
      case 4:
        for (int32_t x = 0; x < dst.width; ++x) std::memcpy(out + size_t(x) * 4, row + size_t(xs.get()[x]) * 4, 4);
        break;
      case 8:
        for (int32_t x = 0; x < dst.width; ++x) std::memcpy(out + size_t(x) * 8, row + size_t(xs.get()[x]) * 8, 8);
        break;
      default:
        for (int32_t x = 0; x < dst.width; ++x) std::memcpy(out + size_t(x) * bpp, row + size_t(xs.get()[x]) * bpp, bpp);
        break;
    }
  }
  return true;
}

bool supported(const PixelFormat& f) {
  // Together the two limits cap a pixel at eight bytes.
  if (f.depth == 1) return f.channels >= 1 && f.channels <= 8;
  if (f.depth == 2) return f.channels >= 1 && f.channels <= 4;
  return false;
}

}  // namespace

// Entries must follow the order of the Kernel enum. The support value must match the cutoff inside
// the function: a smaller one would drop taps that still have weight.
const KernelInfo kKernels[kKernelCount] = {
    {"Box", 0.5, kBox},         {"Triangle", 1.0, kTriangle}, {"Hamming", 3.0, kHamming},
    {"Gaussian", 1.5, kGaussian}, {"Bell", 1.5, kBell},        {"B-Spline", 2.0, kBSpline},
    {"Cubic 1", 2.0, kCubic1},  {"Cubic 2", 2.0, kCubic2},    {"Lanczos3", 3.0, kLanczos3},
    {"Mitchell", 2.0, kMitchell}, {"Sinc", 4.0, kSinc},       {"Hermite", 1.0, kHermite},
    {"Hanning", 3.0, kHanning}, {"Catrom", 2.0, kCatrom},
};

bool validImage(const ImageView& image) {
  if (!image.data || image.width < 1 || image.height < 1 || !supported(image.format)) return false;
  // Rows may be padded but not shorter than their pixels. The product is formed in size_t, so a
  // large width does not overflow int32.
  return image.rowBytes >= size_t(image.width) * image.format.bytesPerPixel();
}

bool resampleImage(const ImageView& src, const MutableImageView& dst, ResampleOptions options) noexcept {
  if (!validImage(src) || !validImage(dst)) return false;
  if (src.format.channels != dst.format.channels || src.format.depth != dst.format.depth) return false;
  // The value indexes kKernels, so one outside the enum has to stop here.
  if (options.method == ResampleMethod::Kernel && (int32_t(options.kernel) < 0 || int32_t(options.kernel) >= kKernelCount))
    return false;
  if (options.method == ResampleMethod::Nearest) return runNearest(src, dst);

  double support = 0.0;
  // Only the support is wanted here, to size the tables; fillAxis asks again for the function
  // itself.
  if (options.method != ResampleMethod::AreaAverage) kernelOf(options, support);
  // The axes are independent, so one may shrink while the other grows.
  AxisTable tx(dst.width, tapBound(src.width, dst.width, options, support));
  AxisTable ty(dst.height, tapBound(src.height, dst.height, options, support));
  if (!fillAxis(tx, src.width, options) || !fillAxis(ty, src.height, options)) return false;
  if (src.format.depth == 1) return runKernel<uint8_t>(src, dst, tx, ty);
  return runKernel<uint16_t>(src, dst, tx, ty);
}

bool resampleKernel(const ImageView& src, const MutableImageView& dst, Kernel k) noexcept {
  return resampleImage(src, dst, ResampleOptions{ResampleMethod::Kernel, k});
}
// The Triangle argument only fills the field; kernelOf selects that kernel for this method by
// itself.
bool resampleBilinear(const ImageView& src, const MutableImageView& dst) noexcept {
  return resampleImage(src, dst, ResampleOptions{ResampleMethod::Bilinear, Kernel::Triangle});
}
bool resampleBicubic(const ImageView& src, const MutableImageView& dst) noexcept {
  return resampleImage(src, dst, ResampleOptions{ResampleMethod::Bicubic, Kernel::Catrom});
}
// runNearest takes no options, so the kernel given here has no effect.
bool resampleNearest(const ImageView& src, const MutableImageView& dst) noexcept {
  return resampleImage(src, dst, ResampleOptions{ResampleMethod::Nearest, Kernel::Box});
}
// The kernel is not consulted either: fillAreaAxis weighs pixels by how much of them the
// destination pixel covers.
bool areaAverage(const ImageView& src, const MutableImageView& dst) noexcept {
  return resampleImage(src, dst, ResampleOptions{ResampleMethod::AreaAverage, Kernel::Box});
}

}  // namespace pf
