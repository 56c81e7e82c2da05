// Plasma, smoothing, blurs and value noise. BGRA32 pixels; the plasma's grey lives in bytes
// 0..2 (read from byte 0, 0 = unset); the blurs and noise touch bytes 0..2 only.
#include "core/plasma_blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/prim_fast_paths.h"
#include "core/prim_math.h"
#include "core/prim_state.h"
#include "core/random.h"

namespace qiv {

// The one state object is built on the first call and lives as long as the program. The named
// members at the end take roughness, box radius and noise settings from it, and the noise grid
// stays in it between calls.
PlasmaBlurState& PlasmaBlur() {
  static PlasmaBlurState state;
  return state;
}

namespace {

inline size_t PictureBytes(const Surface& s) {
  return static_cast<size_t>(s.width) * static_cast<size_t>(s.height) * 4;
}

// The two buffers must also differ: the blurs read from a copy in the second while they overwrite
// the first, so a shared buffer would feed blurred bytes back into the sums.
inline bool SameSize(const Surface& a, const Surface& b) {
  return a.valid() && b.valid() && a.width == b.width && a.height == b.height && a.pixels != b.pixels;
}

inline int MapCoord(int64_t v, int n, bool wrap) { return wrap ? WrapIndex(v, n) : ClampIndex(v, n); }

// Exact q = floor(acc / n) for 0 <= acc < 2^52 through a reciprocal and a correction.
inline int64_t DivFloor(int64_t acc, int64_t n, double inv) {
  // The rounded reciprocal can put the estimate slightly off on either side of a whole quotient,
  // so the two loops move q until q * n <= acc < (q + 1) * n holds.
  int64_t q = static_cast<int64_t>(static_cast<double>(acc) * inv);
  while (q > 0 && q * n > acc) --q;
  while ((q + 1) * n <= acc) ++q;
  return q;
}

// floor(acc / n) for 0 <= acc <= 255 n. Below n = 2^24 by one multiply: with
// m = floor(2^56 / n) + 1 the product overshoots acc / n by less than acc / 2^56 < 1 / n,
// which never reaches the next integer; larger divisors take DivFloor.
struct ByteDivider {
  int64_t n;
  double inv;
  uint64_t m;
  bool multiply;
  explicit ByteDivider(int64_t divisor)
      : n(divisor), inv(1.0 / static_cast<double>(divisor)), m(0), multiply(divisor < (INT64_C(1) << 24)) {
    // The divisor must not be 0. Both users keep to that: the Gaussian weights include a centre
    // weight of 256, and the box window holds at least 2 samples.
    if (multiply) m = (UINT64_C(1) << 56) / static_cast<uint64_t>(divisor) + 1;
  }
  inline int64_t operator()(int64_t acc) const {
    // The product fits in 64 bits because acc / n is at most 255, which leaves it just under 2^64.
    // For n = 6 and acc = 17 it is about 2.83 x 2^56, and the shift leaves 2.
    return multiply ? static_cast<int64_t>((static_cast<uint64_t>(acc) * m) >> 56) : DivFloor(acc, n, inv);
  }
};

// ---- Plasma -----------------------------------------------------------------------------

struct Plasma {
  const Surface& s;
  bool wrap;
  int roughness;
  int get(int x, int y) const { return PixelAt(s, MapCoord(x, s.width, wrap), MapCoord(y, s.height, wrap))[0]; }
  void set(int x, int y, int v) const {
    uint8_t* p = PixelAt(s, MapCoord(x, s.width, wrap), MapCoord(y, s.height, wrap));
    p[0] = p[1] = p[2] = static_cast<uint8_t>(v);
  }
  // Each round fills the midpoints of the four edges and the centre, recurses into three quadrants
  // and loops on the lower right one. Pixels that already hold a grey are kept, so neighbouring
  // rectangles agree on their shared edge and greys set beforehand survive. PlasmaDisplace draws a
  // random number per call, so reordering these tests or the quadrants changes which pixel gets
  // which draw.
  void run(int x0, int y0, int x1, int y1) const {
    while (x1 - x0 > 1 || y1 - y0 > 1) {
      const int mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
      const int64_t dx = std::llabs(static_cast<int64_t>(x1) - x0), dy = std::llabs(static_cast<int64_t>(y1) - y0);
      if (get(mx, y0) == 0) set(mx, y0, PlasmaDisplace(get(x0, y0), get(x1, y0), dx, roughness));
      if (get(x1, my) == 0) set(x1, my, PlasmaDisplace(get(x1, y0), get(x1, y1), dy, roughness));
      if (get(mx, y1) == 0) set(mx, y1, PlasmaDisplace(get(x0, y1), get(x1, y1), dx, roughness));
      if (get(x0, my) == 0) set(x0, my, PlasmaDisplace(get(x0, y0), get(x0, y1), dy, roughness));
      // The centre is the plain mean of the four corners, without a random part and without the
      // edge midpoints just set.
      if (get(mx, my) == 0) set(mx, my, (get(x0, y0) + get(x1, y0) + get(x1, y1) + get(x0, y1)) / 4);
      run(x0, y0, mx, my);
      run(mx, y0, x1, my);
      run(x0, my, mx, y1);
      x0 = mx;
      y0 = my;
    }
  }
};

}  // namespace

// The result is the mean of a and b plus a random shift that grows with the distance. With a =
// 100, b = 120, roughness 2, distance 64 and r = 7 it is (28160 + 384) / 256 = 111. The lower
// limit of 1 matters: a 0 would read as unset and be drawn again by the next rectangle that shares
// the pixel.
int PlasmaDisplace(int a, int b, int64_t dist, int roughness) {
  const int64_t r = RandomBelow(8);
  // Beyond 2^24 the displacement swamps (a + b) x 128 either way, so the limited value
  // gives the same 1 or 255 while the product stays inside 64 bits.
  const int64_t rough = std::clamp<int64_t>(roughness, -(INT64_C(1) << 24), INT64_C(1) << 24);
  const int64_t d = std::min<int64_t>(dist, INT64_C(1) << 31);
  int64_t v = ((static_cast<int64_t>(a) + b) * 128 + (r - 4) * rough * d) / 256;
  return static_cast<int>(std::clamp<int64_t>(v, 1, 255));
}

void SubdividePlasmaOn(const Surface& layer, bool wrap, int roughness, int x0, int y0, int x1, int y1) {
  if (!layer.valid()) return;
  const Plasma p{layer, wrap, roughness};
  // The limits include width and height themselves, one past the last pixel. MapCoord then sends a
  // right corner at x = width to column 0 when wrapping, which makes the plasma tile, or to the
  // last column when clamping.
  p.run(std::clamp(x0, 0, layer.width), std::clamp(y0, 0, layer.height), std::clamp(x1, 0, layer.width),
        std::clamp(y1, 0, layer.height));
}

// ---- Smoothing ----------------------------------------------------------------------------

namespace {

// The two forms round differently and must not be merged. On an even area of value 101 the
// wrapping form gives 404 / 8 + 101 / 2 = 50 + 50 = 100, while the clamping form gives (101 + 101)
// / 2 = 101.
inline int SmoothByte(bool wrap, int self, int l, int r, int u, int d) {
  const int n = l + r + u + d;
  return wrap ? n / 8 + self / 2 : (self + n / 4) / 2;
}

// One in-place pass; true when some byte changed.
bool SmoothPassReference(const Surface& s, bool wrap) {
  const int w = s.width, h = s.height;
  bool changed = false;
  // The pass works in place, so the left and upper neighbours are already smoothed while the right
  // and lower ones are mostly still old. The scan order is therefore part of the result. All four
  // bytes of a pixel are smoothed, the fourth included.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int b = 0; b < 4; ++b) {
        const int self = PixelAt(s, x, y)[b];
        const int l = x > 0 ? PixelAt(s, x - 1, y)[b] : (wrap ? PixelAt(s, w - 1, y)[b] : self);
        const int r = x < w - 1 ? PixelAt(s, x + 1, y)[b] : (wrap ? PixelAt(s, 0, y)[b] : self);
        const int u = y > 0 ? PixelAt(s, x, y - 1)[b] : (wrap ? PixelAt(s, x, h - 1)[b] : self);
        const int d = y < h - 1 ? PixelAt(s, x, y + 1)[b] : (wrap ? PixelAt(s, x, 0)[b] : self);
        const int v = SmoothByte(wrap, self, l, r, u, d);
        if (v != self) changed = true;
        PixelAt(s, x, y)[b] = static_cast<uint8_t>(v);
      }
    }
  }
  return changed;
}

// This gives the same bytes as SmoothPassReference, so it has to keep the same scan order and the
// same in-place reads. A null up or down pointer stands for a missing neighbour row, which is
// replaced by the pixel's own value.
template <bool Wrap>
bool SmoothPassFast(const Surface& s) {
  const int w = s.width, h = s.height;
  const size_t pitch = static_cast<size_t>(w) * 4;
  bool changed = false;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = s.pixels + static_cast<size_t>(y) * pitch;
    const uint8_t* up = y > 0 ? row - pitch : (Wrap ? s.pixels + static_cast<size_t>(h - 1) * pitch : nullptr);
    const uint8_t* down = y < h - 1 ? row + pitch : (Wrap ? s.pixels : nullptr);
    const size_t last = pitch - 4;
    for (size_t k = 0; k < pitch; ++k) {
      const int self = row[k];
      int l, r;
      // Bytes of the first and last pixel take the slower branch. When wrapping, row[last + k] is
      // the last pixel, still old, and row[k - last] the first one, already smoothed in this pass.
      // In a picture one pixel wide last is 0 and both neighbours are the pixel itself.
      if (k >= 4 && k < last) {
        l = row[k - 4];
        r = row[k + 4];
      } else {
        l = k >= 4 ? row[k - 4] : (Wrap ? row[last + k] : self);
        r = k < last ? row[k + 4] : (Wrap ? row[k - last] : self);
      }
      const int u = up ? up[k] : self;
      const int d = down ? down[k] : self;
      const int n = l + r + u + d;
      const int v = Wrap ? n / 8 + self / 2 : (self + n / 4) / 2;
      changed |= v != self;
      row[k] = static_cast<uint8_t>(v);
    }
  }
  return changed;
}

int LimitPasses(int passes) { return std::min(passes, kMaxSmoothPasses); }

}  // namespace

void SmoothPassesReference(const Surface& s, bool wrap, int passes) {
  if (!s.valid()) return;
  // A pass that changes nothing ends the loop early, since each further pass would start from the
  // same bytes and change nothing either. A count of 0 or less leaves the picture alone.
  for (int i = 0, n = LimitPasses(passes); i < n; ++i)
    if (!SmoothPassReference(s, wrap)) break;
}

void SmoothPassesFast(const Surface& s, bool wrap, int passes) {
  if (!s.valid()) return;
  for (int i = 0, n = LimitPasses(passes); i < n; ++i)
    if (!(wrap ? SmoothPassFast<true>(s) : SmoothPassFast<false>(s))) break;
}

void SmoothPassesOn(const Surface& s, bool wrap, int passes) {
  if (PrimFastPaths()) {
    SmoothPassesFast(s, wrap, passes);
  } else {
    SmoothPassesReference(s, wrap, passes);
  }
}

// ---- Gaussian blur ------------------------------------------------------------------------

std::vector<int32_t> GaussianKernel(int radius, int strength) {
  std::vector<int32_t> k;
  if (radius < 0) return k;
  radius = std::min(radius, kMaxGaussianRadius);
  // The kernel has an even length L = 2(radius + 1), with its peak of 256 at index u. Positions
  // are divided by L, so the bell widens with the radius, while a larger strength narrows it.
  // Radius 1 and strength 100 give the weights 0, 53, 256, 53. Strength 0 gives 256 throughout, a
  // plain average.
  const int u = radius + 1, L = 2 * u;
  const double s = strength * 0.01;
  k.resize(static_cast<size_t>(L));
  for (int j = 0; j < L; ++j) {
    // The operands are integers, but only a fractional position makes a bell curve.
    const double t = static_cast<double>(j - u) / L;
    const double e = std::exp(t * t * s * -24.999999999999996) * 256.0;
    // A negative strength grows the weights without bound; 2^24 keeps the sums in range.
    k[static_cast<size_t>(j)] = e >= 16777216.0 ? 16777216 : static_cast<int32_t>(e);
  }
  return k;
}

namespace {

// One pass along rows (vertical = false) or columns from `from` into `to`.
void GaussianPassReference(const Surface& from, const Surface& to, bool wrap, const std::vector<int32_t>& k,
                           bool vertical) {
  const int w = from.width, h = from.height;
  const int u = static_cast<int>(k.size()) / 2;
  int64_t total = 0;
  for (int32_t v : k) total += v;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        int64_t sum = 0;
        for (size_t j = 0; j < k.size(); ++j) {
          // The samples run from u before the pixel to u - 1 after it, because the kernel length
          // is even.
          const int64_t pos = (vertical ? y : x) - u + static_cast<int64_t>(j);
          const uint8_t* p = vertical ? PixelAt(from, x, MapCoord(pos, h, wrap)) : PixelAt(from, MapCoord(pos, w, wrap), y);
          sum += static_cast<int64_t>(k[j]) * p[c];
        }
        // Dividing by the sum of the weights keeps an even area at its value. The fourth byte of
        // the target is left as it is.
        PixelAt(to, x, y)[c] = static_cast<uint8_t>(sum / total);
      }
    }
  }
}

// Writes bytes 0..2 of each pixel of out from the accumulated sums.
void StoreRow(uint8_t* out, const int32_t* acc, int w, const ByteDivider& div) {
  for (int x = 0; x < w; ++x)
    for (int c = 0; c < 3; ++c) out[x * 4 + c] = static_cast<uint8_t>(div(acc[x * 4 + c]));
}

void GaussianPassFast(const Surface& from, const Surface& to, bool wrap, const std::vector<int32_t>& k,
                      bool vertical, std::vector<uint8_t>& pad, std::vector<int32_t>& acc) {
  const int w = from.width, h = from.height;
  const int L = static_cast<int>(k.size()), u = L / 2;
  int64_t total = 0;
  for (int32_t v : k) total += v;
  const ByteDivider div(total);
  const size_t pitch = static_cast<size_t>(w) * 4;
  acc.assign(pitch, 0);
  // Each row is first copied into pad with its outside pixels filled in, entry i standing for
  // position i - u. Tap j of pixel x is then entry x + j, so a whole row of products is added per
  // tap with no edge tests inside the loop.
  if (!vertical) {
    pad.resize((static_cast<size_t>(w) + L) * 4);
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = PixelAt(from, 0, y);
      for (int i = 0; i < w + L; ++i) std::memcpy(&pad[static_cast<size_t>(i) * 4], row + static_cast<size_t>(MapCoord(static_cast<int64_t>(i) - u, w, wrap)) * 4, 4);
      std::fill(acc.begin(), acc.end(), 0);
      int32_t* a = acc.data();
      for (int j = 0; j < L; ++j) {
        const int32_t kj = k[static_cast<size_t>(j)];
        if (kj == 0) continue;  // a zero tap adds nothing
        const uint8_t* src = pad.data() + static_cast<size_t>(j) * 4;
        // The 32-bit sums hold only because GaussianBlurFast has checked the largest possible
        // total first. The fourth byte is summed too, but StoreRow does not write it.
        for (size_t b = 0; b < pitch; ++b) a[b] += kj * src[b];
      }
      StoreRow(PixelAt(to, 0, y), a, w, div);
    }
    return;
  }
  // For columns a tap is a whole source row, so only the row number needs mapping and the inner
  // loop is the same as above.
  for (int y = 0; y < h; ++y) {
    std::fill(acc.begin(), acc.end(), 0);
    int32_t* a = acc.data();
    for (int j = 0; j < L; ++j) {
      const int32_t kj = k[static_cast<size_t>(j)];
      if (kj == 0) continue;
      const uint8_t* src = PixelAt(from, 0, MapCoord(static_cast<int64_t>(y) - u + j, h, wrap));
      for (size_t b = 0; b < pitch; ++b) a[b] += kj * src[b];
    }
    StoreRow(PixelAt(to, 0, y), a, w, div);
  }
}

}  // namespace

void GaussianBlurReference(const Surface& img, const Surface& scratch, bool wrap, int radius, int strength) {
  if (!SameSize(img, scratch) || radius < 0) return;
  const std::vector<int32_t> k = GaussianKernel(radius, strength);
  std::memcpy(scratch.pixels, img.pixels, PictureBytes(img));
  GaussianPassReference(scratch, img, wrap, k, false);
  // The second copy is needed because the column pass must read the picture already blurred along
  // its rows. Afterwards scratch holds that half-finished picture, and its former contents are
  // lost.
  std::memcpy(scratch.pixels, img.pixels, PictureBytes(img));
  GaussianPassReference(scratch, img, wrap, k, true);
}

void GaussianBlurFast(const Surface& img, const Surface& scratch, bool wrap, int radius, int strength) {
  if (!SameSize(img, scratch) || radius < 0) return;
  const std::vector<int32_t> k = GaussianKernel(radius, strength);
  // This is the sum an all-255 area would reach. A single weight at the 2^24 limit already gives
  // 4278190080, past the 2147483647 a 32-bit sum can hold.
  int64_t bound = 0;
  for (int32_t v : k) bound += static_cast<int64_t>(v) * 255;
  if (bound > INT32_MAX) {  // only for negative strengths: 32-bit sums would not hold
    GaussianBlurReference(img, scratch, wrap, radius, strength);
    return;
  }
  std::vector<uint8_t> pad;
  std::vector<int32_t> acc;
  std::memcpy(scratch.pixels, img.pixels, PictureBytes(img));
  GaussianPassFast(scratch, img, wrap, k, false, pad, acc);
  std::memcpy(scratch.pixels, img.pixels, PictureBytes(img));
  GaussianPassFast(scratch, img, wrap, k, true, pad, acc);
}

void GaussianBlurOn(const Surface& img, const Surface& scratch, bool wrap, int radius, int strength) {
  if (PrimFastPaths()) {
    GaussianBlurFast(img, scratch, wrap, radius, strength);
  } else {
    GaussianBlurReference(img, scratch, wrap, radius, strength);
  }
}

// ---- Box blur -----------------------------------------------------------------------------

namespace {

// Sum of value(map(p)) for p = a .. b over a line of n values, without visiting each p:
// a window longer than the line wraps whole times or repeats its end values.
template <class Get>
int64_t WindowSum(Get value, int n, bool wrap, int64_t a, int64_t b, const int64_t* prefix) {
  if (b < a) return 0;
  if (wrap) {
    auto F = [&](int64_t m) {  // sum over p < m from p = 0, extended periodically
      // Division in C++ truncates toward zero, so a negative m needs the step to the floor. With n
      // = 4 and m = -2 the result is q = -1, r = 2, and F is minus the last two values, as the sum
      // over -2 .. -1 requires.
      int64_t q = m / n, r = m % n;
      if (r < 0) {
        r += n;
        --q;
      }
      return q * prefix[n] + prefix[r];
    };
    return F(b + 1) - F(a);
  }
  int64_t sum = 0;
  // The clamped window splits into repeats of the first value, repeats of the last, and the part
  // on the line taken from prefix sums. For n = 4, a = -3, b = 5 that is 3 times value(0), 2 times
  // value(3) and all four values once, 9 samples in total.
  if (a < 0) sum += (std::min<int64_t>(b, -1) - a + 1) * value(0);
  if (b >= n) sum += (b - std::max<int64_t>(a, n) + 1) * value(n - 1);
  const int64_t lo = std::max<int64_t>(a, 0), hi = std::min<int64_t>(b, n - 1);
  if (lo <= hi) sum += prefix[hi + 1] - prefix[lo];
  return sum;
}

// The running sum along one line of n values: the first window in full, then one
// sample leaves and one enters per step.
template <class Get, class Put>
void BoxLineReference(Get value, Put put, int n, bool wrap, int64_t r, std::vector<int64_t>& prefix) {
  prefix.assign(static_cast<size_t>(n) + 1, 0);
  for (int i = 0; i < n; ++i) prefix[static_cast<size_t>(i) + 1] = prefix[static_cast<size_t>(i)] + value(i);
  // The window covers x - r - 1 to x + r, one sample more before x than after it. Radius 0
  // therefore still blurs: it averages each sample with the one before.
  const int64_t count = 2 * r + 2;
  int64_t sum = WindowSum(value, n, wrap, -r - 1, r, prefix.data());
  for (int x = 0; x < n; ++x) {
    put(x, sum / count);
    // The sum is stepped after the value is stored, so it belongs to x + 1 at the next turn. The
    // callers let value read scratch while put writes img; otherwise the leaving sample would no
    // longer be the one that was added.
    sum -= value(MapCoord(x - r - 1, n, wrap));
    sum += value(MapCoord(x + r + 1, n, wrap));
  }
}

}  // namespace

void BoxBlurReference(const Surface& img, const Surface& scratch, bool wrap, int radius) {
  if (!SameSize(img, scratch) || radius < 0) return;
  const int w = img.width, h = img.height;
  std::vector<int64_t> prefix;
  std::memcpy(scratch.pixels, img.pixels, PictureBytes(img));
  for (int y = 0; y < h; ++y)
    for (int c = 0; c < 3; ++c)
      BoxLineReference([&](int x) { return static_cast<int64_t>(PixelAt(scratch, x, y)[c]); },
                       [&](int x, int64_t v) { PixelAt(img, x, y)[c] = static_cast<uint8_t>(v); }, w, wrap, radius, prefix);
  std::memcpy(scratch.pixels, img.pixels, PictureBytes(img));
  for (int x = 0; x < w; ++x)
    for (int c = 0; c < 3; ++c)
      BoxLineReference([&](int y) { return static_cast<int64_t>(PixelAt(scratch, x, y)[c]); },
                       [&](int y, int64_t v) { PixelAt(img, x, y)[c] = static_cast<uint8_t>(v); }, h, wrap, radius, prefix);
}

void BoxBlurFast(const Surface& img, const Surface& scratch, bool wrap, int radius) {
  if (!SameSize(img, scratch) || radius < 0) return;
  const int w = img.width, h = img.height;
  const int64_t r = radius, count = 2 * r + 2;
  const ByteDivider div(count);
  const size_t pitch = static_cast<size_t>(w) * 4;
  std::memcpy(scratch.pixels, img.pixels, PictureBytes(img));

  // Rows: each window sum from the row's prefix sums, so the cost does not grow with r.
  std::vector<int64_t> prefix(static_cast<size_t>(w) + 1);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = PixelAt(scratch, 0, y);
    uint8_t* out = PixelAt(img, 0, y);
    for (int c = 0; c < 3; ++c) {
      prefix[0] = 0;
      for (int x = 0; x < w; ++x) prefix[static_cast<size_t>(x) + 1] = prefix[static_cast<size_t>(x)] + row[x * 4 + c];
      auto value = [&](int x) { return static_cast<int64_t>(row[x * 4 + c]); };
      if (!wrap && r + 1 < w) {
        // Clamped rows: a running sum over the interior, the window formula at the ends.
        int64_t sum = WindowSum(value, w, false, -r - 1, r, prefix.data());
        for (int x = 0; x < w; ++x) {
          out[x * 4 + c] = static_cast<uint8_t>(div(sum));
          sum += value(ClampIndex(x + r + 1, w)) - value(ClampIndex(x - r - 1, w));
        }
      } else {
        for (int x = 0; x < w; ++x)
          out[x * 4 + c] = static_cast<uint8_t>(
              div(WindowSum(value, w, wrap, x - r - 1, x + r, prefix.data())));
      }
    }
  }
  std::memcpy(scratch.pixels, img.pixels, PictureBytes(img));

  // Columns: whole-row accumulators, the first window built from at most one sweep of rows.
  std::vector<int64_t> acc(pitch, 0), colSum(pitch, 0);
  auto addRow = [&](std::vector<int64_t>& into, int y, int64_t times) {
    const uint8_t* row = PixelAt(scratch, 0, y);
    for (size_t b = 0; b < pitch; ++b) into[b] += times * row[b];
  };
  const int64_t a0 = -r - 1, b0 = r;
  if (wrap) {
    for (int y = 0; y < h; ++y) addRow(colSum, y, 1);
    // The first window of 2r + 2 rows is split into full sweeps of the picture and a remainder
    // that starts at its top. With h = 4 and r = 4 there are 10 rows: 2 sweeps, plus rows -5 and
    // -4, which wrap to 3 and 0.
    const int64_t whole = count / h, rest = count % h;
    for (size_t b = 0; b < pitch; ++b) acc[b] = whole * colSum[b];
    for (int64_t p = a0; p < a0 + rest; ++p) addRow(acc, WrapIndex(p, h), 1);
  } else {
    // Here a0 is negative for each allowed radius, so row 0 counts r + 1 times for the positions
    // above the picture. When the window also passes the bottom, the last row counts r - h + 1
    // times for the positions below it.
    if (a0 < 0) addRow(acc, 0, std::min<int64_t>(b0, -1) - a0 + 1);
    if (b0 >= h) addRow(acc, h - 1, b0 - std::max<int64_t>(a0, h) + 1);
    for (int64_t p = std::max<int64_t>(a0, 0); p <= std::min<int64_t>(b0, h - 1); ++p) addRow(acc, static_cast<int>(p), 1);
  }
  for (int y = 0; y < h; ++y) {
    uint8_t* out = PixelAt(img, 0, y);
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) out[x * 4 + c] = static_cast<uint8_t>(div(acc[static_cast<size_t>(x) * 4 + c]));
    const uint8_t* leave = PixelAt(scratch, 0, MapCoord(y - r - 1, h, wrap));
    const uint8_t* enter = PixelAt(scratch, 0, MapCoord(y + r + 1, h, wrap));
    // Both rows come from scratch, which still holds the row-blurred picture, because img above
    // this point has already been overwritten.
    for (size_t b = 0; b < pitch; ++b) acc[b] += static_cast<int64_t>(enter[b]) - leave[b];
  }
}

void BoxBlurOn(const Surface& img, const Surface& scratch, bool wrap, int radius) {
  if (PrimFastPaths()) {
    BoxBlurFast(img, scratch, wrap, radius);
  } else {
    BoxBlurReference(img, scratch, wrap, radius);
  }
}

// ---- Value noise --------------------------------------------------------------------------

float CubicInterpolate(float a, float b, float c, float d, float t) {
  // The curve passes through b at t = 0 and c at t = 1, while a and d only bend it. It can leave
  // the range of its inputs: 0, 255, 255, 0 at t = 0.5 gives 318.75, so the noise limits its final
  // value to 0 .. 255.
  const double P = (static_cast<double>(d) - c) - (static_cast<double>(a) - b);
  const double Q = (static_cast<double>(a) - b) - P;
  const double T = t;
  return static_cast<float>(P * T * T * T + Q * T * T + (static_cast<double>(c) - a) * T + b);
}

namespace {

// A grid index brought in by one addition or subtraction of the covering size when
// wrapping, else only negatives raised to 0; kept inside the allocated grid either way.
int GridIndex(int g, int cover, int allocated, bool wrap) {
  // One step is enough for the noise itself, whose cubic form reads from -1 to cover + 1. An index
  // further out is only forced into the allocated grid, not wrapped fully.
  if (wrap && cover > 0) {
    if (g < 0) {
      g += cover;
    } else if (g >= cover) {
      g -= cover;
    }
  }
  if (g < 0) g = 0;
  if (g >= allocated) g = allocated - 1;
  return g;
}

int Channel(NoiseGrid& g, bool wrap, int gx, int gy, int c) {
  return g.cell(GridIndex(gx, g.gridW, g.cols, wrap), GridIndex(gy, g.gridH, g.rows, wrap))[c];
}

inline uint8_t AddScaled(uint8_t byte, double v, int amplitude) {
  // The noise is added to what the byte already holds, an amplitude of 256 meaning its full value.
  // The sum is not limited to 255: only its low 8 bits are kept, so the amplitudes of stacked
  // octaves decide whether it starts again from 0.
  return static_cast<uint8_t>(TruncToInt(byte + v * amplitude / 256.0));
}

}  // namespace

void ValueNoiseOctaveOn(const Surface& layer, bool wrap, NoiseGrid& g, const ValueNoiseParams& p, int mode,
                        int amplitude) {
  if (!layer.valid() || p.cellWidth < 1 || p.cellHeight < 1) return;
  const int w = layer.width, h = layer.height;
  const int cw = p.cellWidth, ch = p.cellHeight;
  // Only whole cells are counted, and the last column and row of cells are stretched over the
  // remainder. For a width of 100 and cells of 30 there are 3 columns, the last starting at 60 and
  // 40 pixels wide. A cell larger than the picture gives a count of 0, so nothing is drawn though
  // the grid is still filled.
  const int gridW = w / cw, gridH = h / ch;
  // The grid is 130 x 130 as a rule; pictures that need more cells (linear and cosine read up
  // to gridW and gridH, cubic up to gridW + 1 and gridH + 1) get a grid that large, drawn in
  // the same row-by-row order. A grid that fits keeps 130 x 130 and so its draw count.
  const int reach = mode == 2 ? 2 : 1;
  g.cols = std::max(kNoiseGridSide, gridW + reach);
  g.rows = std::max(kNoiseGridSide, gridH + reach);
  g.gridW = gridW;
  g.gridH = gridH;
  g.cells.assign(static_cast<size_t>(g.cols) * static_cast<size_t>(g.rows) * 3, 0);

  for (int gy = 0; gy < g.rows; ++gy) {
    for (int gx = 0; gx < g.cols; ++gx) {
      uint8_t* cell = g.cell(gx, gy);
      // Coloured noise takes one draw per channel, grey noise one draw per cell shared by all
      // three. The scales run opposite ways: at level 200 a draw of 100 gives 45 in the coloured
      // form and 100 in the grey one. Results below 0 become 0.
      if (p.grey == 0) {
        for (int c = 0; c < 3; ++c) {
          const int64_t y = RandomBelow(255);
          cell[c] = static_cast<uint8_t>(std::max<int64_t>(0, y + p.levels[c] - 255));
        }
      } else {
        const int64_t y = RandomBelow(255);
        for (int c = 0; c < 3; ++c) cell[c] = static_cast<uint8_t>(std::max<int64_t>(0, p.levels[c] - y));
      }
    }
    if (wrap) {
      // Column gridW repeats column 0, and row gridH repeats row 0, so opposite edges of the
      // picture meet the same values. The copies come after the row's draws, which would otherwise
      // overwrite them, and leave the number of draws the same as without wrapping.
      std::memcpy(g.cell(gridW, gy), g.cell(0, gy), 3);
      if (gy == gridH) std::memcpy(g.cell(0, gridH), g.cell(0, 0), (static_cast<size_t>(gridW) + 1) * 3);
    }
  }

  constexpr double kPi = 3.14159265358979323846;
  std::vector<float> tx(static_cast<size_t>(w)), ty(static_cast<size_t>(h));
  for (int gy = 0; gy < gridH; ++gy) {
    const int y0 = gy * ch;
    const int chp = (h % ch != 0 && gy == gridH - 1) ? h - y0 : ch;
    for (int gx = 0; gx < gridW; ++gx) {
      const int x0 = gx * cw;
      const int cwp = (w % cw != 0 && gx == gridW - 1) ? w - x0 : cw;
      // The weights run from 0 at the cell's start and stop short of 1, since the next cell begins
      // exactly on the shared corner. For a cell of 4 pixels the linear weights are 0, 0.25, 0.5,
      // 0.75 and the cosine ones about 0, 0.15, 0.5, 0.85.
      if (mode != 2) {
        for (int i = 0; i < cwp; ++i)
          tx[static_cast<size_t>(i)] = mode == 0 ? static_cast<float>(static_cast<double>(i) / cwp)
                                                 : static_cast<float>((1.0 - std::cos(kPi * i / cwp)) / 2.0);
        for (int j = 0; j < chp; ++j)
          ty[static_cast<size_t>(j)] = mode == 0 ? static_cast<float>(static_cast<double>(j) / chp)
                                                 : static_cast<float>((1.0 - std::cos(kPi * j / chp)) / 2.0);
        int c00[3], c01[3], c10[3], c11[3];
        for (int c = 0; c < 3; ++c) {
          // Wrapping can stay off here: the furthest index read is gridW or gridH, where the grid
          // already holds the copied first column and row.
          c00[c] = Channel(g, false, gx, gy, c);
          c01[c] = Channel(g, false, gx, gy + 1, c);
          c10[c] = Channel(g, false, gx + 1, gy, c);
          c11[c] = Channel(g, false, gx + 1, gy + 1, c);
        }
        for (int j = 0; j < chp; ++j) {
          const double t = ty[static_cast<size_t>(j)];
          uint8_t* row = PixelAt(layer, x0, y0 + j);
          for (int c = 0; c < 3; ++c) {
            const float left = static_cast<float>(c00[c] * (1.0 - t) + c01[c] * t);
            const float right = static_cast<float>(c10[c] * (1.0 - t) + c11[c] * t);
            for (int i = 0; i < cwp; ++i) {
              const double s = tx[static_cast<size_t>(i)];
              const float v = static_cast<float>(left * (1.0 - s) + right * s);
              row[i * 4 + c] = AddScaled(row[i * 4 + c], v, amplitude);
            }
          }
        }
        continue;
      }
      // Cubic: four vertical interpolations per row, then one across per pixel.
      const float stepY = static_cast<float>(1.0 / chp), stepX = static_cast<float>(1.0 / cwp);
      for (int c = 0; c < 3; ++c) {
        float k[4][4];
        // The 4 x 4 patch begins one grid point before the cell. These reads do need wrapping, as
        // the outer points of edge cells lie beyond the copied column and row.
        for (int a = 0; a < 4; ++a)
          for (int b = 0; b < 4; ++b) k[a][b] = static_cast<float>(Channel(g, wrap, gx - 1 + a, gy - 1 + b, c));
        float tyv = 0.0f;
        // The position is built up by repeated float additions. Computing it as j * stepY instead
        // could round differently and change some bytes.
        for (int j = 0; j < chp; ++j, tyv = static_cast<float>(tyv + stepY)) {
          float col[4];
          for (int a = 0; a < 4; ++a) col[a] = CubicInterpolate(k[a][0], k[a][1], k[a][2], k[a][3], tyv);
          uint8_t* row = PixelAt(layer, x0, y0 + j);
          float txv = 0.0f;
          for (int i = 0; i < cwp; ++i, txv = static_cast<float>(txv + stepX)) {
            const int v = std::clamp(TruncToInt(CubicInterpolate(col[0], col[1], col[2], col[3], txv)), 0, 255);
            row[i * 4 + c] = AddScaled(row[i * 4 + c], v, amplitude);
          }
        }
      }
    }
  }
}

// ---- Named members on the working buffers ------------------------------------------------

void SetGreyWrapped(int x, int y, int value) {
  // The value is stored as its low 8 bits, and a stored 0 counts as unset for the plasma, which
  // will then fill that pixel itself.
  const Surface s = LayerSurface();
  if (!s.valid()) return;
  uint8_t* p = PixelAt(s, WrapIndex(x, s.width), WrapIndex(y, s.height));
  p[0] = p[1] = p[2] = static_cast<uint8_t>(value);
}

void SetGreyClamped(int x, int y, int value) {
  const Surface s = LayerSurface();
  if (!s.valid()) return;
  uint8_t* p = PixelAt(s, ClampIndex(x, s.width), ClampIndex(y, s.height));
  p[0] = p[1] = p[2] = static_cast<uint8_t>(value);
}

int GetGreyWrapped(int x, int y) {
  const Surface s = LayerSurface();
  // Without a valid layer the answer is 0, the same as for an unset pixel.
  return s.valid() ? PixelAt(s, WrapIndex(x, s.width), WrapIndex(y, s.height))[0] : 0;
}

int GetGreyClamped(int x, int y) {
  const Surface s = LayerSurface();
  return s.valid() ? PixelAt(s, ClampIndex(x, s.width), ClampIndex(y, s.height))[0] : 0;
}

void SubdividePlasmaWrapped(int x0, int y0, int x1, int y1) {
  SubdividePlasmaOn(LayerSurface(), true, PlasmaBlur().roughness, x0, y0, x1, y1);
}

void SubdividePlasmaClamped(int x0, int y0, int x1, int y1) {
  SubdividePlasmaOn(LayerSurface(), false, PlasmaBlur().roughness, x0, y0, x1, y1);
}

void SmoothPasses(uint8_t* buffer, int passes) {
  const Surface img = ImageSurface();
  if (!img.valid() || !buffer) return;
  // The buffer carries no size of its own and is taken to have the image's dimensions, so it must
  // hold at least width x height x 4 bytes.
  SmoothPassesOn(Surface{buffer, img.width, img.height}, WrapOn(), passes);
}

void GaussianBlurImage(int radius, int strength) {
  // The layer serves as scratch space, so its contents are overwritten. If the two surfaces differ
  // in size or one is invalid, neither is touched.
  GaussianBlurOn(ImageSurface(), LayerSurface(), WrapOn(), radius, strength);
}

void BoxBlurImage() { BoxBlurOn(ImageSurface(), LayerSurface(), WrapOn(), PlasmaBlur().boxBlurRadius); }

void GenerateValueNoiseOctave(int mode, int amplitude) {
  PlasmaBlurState& st = PlasmaBlur();
  // The octave is added to the layer without clearing it, so repeated calls build up a sum of
  // octaves. Each call that gets past the checks on the layer and the cell size replaces the
  // stored grid.
  ValueNoiseOctaveOn(LayerSurface(), WrapOn(), st.grid, st.noise, mode, amplitude);
}

int FetchNoiseGrid(int gx, int gy, int channel) {
  NoiseGrid& g = PlasmaBlur().grid;
  // Before the first octave the grid is empty and the answer is 0. Later calls read the grid of
  // the last octave drawn, with the wrap setting in force now rather than the one it was drawn
  // with.
  if (g.cells.empty() || channel < 0 || channel > 2) return 0;
  return Channel(g, WrapOn(), gx, gy, channel);
}

}  // namespace qiv
