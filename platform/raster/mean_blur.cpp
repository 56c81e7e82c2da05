// Sliding-window n x n mean (format and algebra in mean_blur.h).
//
// Row sums fit uint32 (255 x 65535), window sums uint64 (uint32 in the fast path while
// 255 x n x n fits). With amount 1 the result is trunc(S / nn), which the fast path takes
// as the exact integer quotient: S / nn in double is correctly rounded and lies at least
// 1 / nn below the next integer, far more than its rounding error, so both give the same
// byte.
#include "platform/raster/mean_blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/host/fast_paths.h"
#include "platform/host/memory.h"

namespace pf {
namespace {

template <class T>
class Rows {
 public:
  explicit Rows(size_t count) : p_(static_cast<T*>(allocBytes(count * sizeof(T)))) {}
  ~Rows() { freeBytes(p_); }
  Rows(const Rows&) = delete;
  Rows& operator=(const Rows&) = delete;
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_;
};

inline int32_t clampIndex(int64_t i, int32_t size) {
  return int32_t(i < 0 ? 0 : (i >= size ? size - 1 : i));
}

// hrow[x * ch + c] = the sum of row `row` over columns x - k .. x + k (clamped).
void rowSums(const uint8_t* row, int32_t w, int32_t ch, int32_t k, uint32_t* hrow) {
  for (int32_t c = 0; c < ch; ++c) {
    const uint8_t* p = row + c;
    // Columns -k .. k: k copies of column 0 and of column w - 1 past the edges.
    uint32_t s = uint32_t(k) * p[0];
    const int32_t inside = std::min(k, w - 1);
    for (int32_t x = 0; x <= inside; ++x) s += p[size_t(x) * ch];
    if (k > w - 1) s += uint32_t(k - (w - 1)) * p[size_t(w - 1) * ch];
    for (int32_t x = 0; x < w; ++x) {
      hrow[size_t(x) * ch + c] = s;
      s += p[size_t(clampIndex(int64_t(x) + k + 1, w)) * ch];
      s -= p[size_t(clampIndex(int64_t(x) - k, w)) * ch];
    }
  }
}

inline uint8_t mixed(uint64_t sum, double nn, double amount, uint8_t byte) {
  const double mean = double(sum) / nn;
  double v = amount * mean + (1.0 - amount) * double(byte);
  v = std::clamp(v, 0.0, 255.0);  // amount is finite, so v is too
  return uint8_t(v);
}

// The reference: both passes recomputed row by row, one element at a time.
bool meanBlurReference(const ImageView& src, const MutableImageView& dst, int32_t n, double amount,
                       uint32_t channelMask) {
  const int32_t w = src.width, h = src.height, ch = src.format.channels, k = n / 2;
  const size_t len = size_t(w) * size_t(ch);
  Rows<uint32_t> hrow(len);
  Rows<uint64_t> vsum(len);
  if (!hrow || !vsum) return false;

  auto srcRow = [&](int64_t y) { return src.data + size_t(clampIndex(y, h)) * src.rowBytes; };
  // Window sums of rows -k .. k for output row 0.
  std::fill(vsum.get(), vsum.get() + len, uint64_t(0));
  auto addRow = [&](int64_t y, uint64_t times, bool add) {
    rowSums(srcRow(y), w, ch, k, hrow.get());
    uint64_t* v = vsum.get();
    const uint32_t* hr = hrow.get();
    if (add)
      for (size_t i = 0; i < len; ++i) v[i] += uint64_t(hr[i]) * times;
    else
      for (size_t i = 0; i < len; ++i) v[i] -= uint64_t(hr[i]);
  };
  addRow(0, uint64_t(k) + 1, true);
  for (int32_t y = 1; y <= std::min(k, h - 1); ++y) addRow(y, 1, true);
  if (k > h - 1) addRow(h - 1, uint64_t(k - (h - 1)), true);

  const uint64_t nn = uint64_t(n) * uint64_t(n);
  const double nnd = double(nn);
  bool selected[4];
  for (int32_t c = 0; c < 4; ++c) selected[c] = (channelMask >> c) & 1u;

  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* in = srcRow(y);
    uint8_t* out = dst.data + size_t(y) * dst.rowBytes;
    const uint64_t* v = vsum.get();
    for (size_t i = 0; i < len; i += size_t(ch))
      for (int32_t c = 0; c < ch; ++c) {
        const size_t e = i + size_t(c);
        out[e] = selected[c] ? mixed(v[e], nnd, amount, in[e]) : in[e];
      }
    if (y + 1 == h) break;
    // Slide: drop row y - k, take row y + k + 1 (both clamped); equal rows cancel.
    const int32_t leave = clampIndex(int64_t(y) - k, h), enter = clampIndex(int64_t(y) + k + 1, h);
    if (leave != enter) {
      addRow(enter, 1, true);
      addRow(leave, 1, false);
    }
  }
  return true;
}

// floor(S / nn) from a reciprocal estimate and one correction either way.
template <class Sum>
inline uint8_t quotient(Sum sum, uint64_t nn, double inv) {
  uint64_t q = uint64_t(double(sum) * inv);
  if (q * nn > sum)
    --q;
  else if ((q + 1) * nn <= sum)
    ++q;
  return uint8_t(q > 255 ? 255 : q);
}

// Row sums with the clamped columns only at the two ends.
template <int CH, class Sum>
void rowSumsFast(const uint8_t* p, int32_t w, int32_t k, Sum* out) {
  Sum s[CH];
  for (int c = 0; c < CH; ++c) {
    s[c] = Sum(k) * p[c];
    const int32_t inside = std::min(k, w - 1);
    for (int32_t x = 0; x <= inside; ++x) s[c] += p[size_t(x) * CH + c];
    if (k > w - 1) s[c] += Sum(k - (w - 1)) * p[size_t(w - 1) * CH + c];
  }
  // Interior: x - k >= 0 and x + k + 1 <= w - 1.
  const int32_t lo = std::min(k, w), hi = std::max(lo, w - 1 - k);
  int32_t x = 0;
  for (; x < lo; ++x)
    for (int c = 0; c < CH; ++c) {
      out[size_t(x) * CH + c] = s[c];
      s[c] += Sum(p[size_t(clampIndex(int64_t(x) + k + 1, w)) * CH + c]) - Sum(p[size_t(clampIndex(int64_t(x) - k, w)) * CH + c]);
    }
  for (; x < hi; ++x) {
    const uint8_t* add = p + size_t(x + k + 1) * CH;
    const uint8_t* sub = p + size_t(x - k) * CH;
    for (int c = 0; c < CH; ++c) {
      out[size_t(x) * CH + c] = s[c];
      s[c] += Sum(add[c]) - Sum(sub[c]);
    }
  }
  for (; x < w; ++x)
    for (int c = 0; c < CH; ++c) {
      out[size_t(x) * CH + c] = s[c];
      s[c] += Sum(p[size_t(clampIndex(int64_t(x) + k + 1, w)) * CH + c]) - Sum(p[size_t(clampIndex(int64_t(x) - k, w)) * CH + c]);
    }
}

// Keeps the row sums of the n rows under the window in a ring, so every source row is
// summed once; Sum is uint32 while 255 x n x n fits.
template <int CH, class Sum>
bool meanBlurFast(const ImageView& src, const MutableImageView& dst, int32_t n, double amount, uint32_t channelMask) {
  const int32_t w = src.width, h = src.height, k = n / 2;
  const size_t len = size_t(w) * CH;
  Rows<Sum> ring(len * size_t(n));
  Rows<Sum> vsum(len);
  if (!ring || !vsum) return false;
  Sum* v = vsum.get();
  std::fill(v, v + len, Sum(0));
  int32_t lastRow = -1;
  auto fill = [&](int32_t slot, int64_t logicalY) {
    Sum* r = ring.get() + size_t(slot) * len;
    const int32_t y = clampIndex(logicalY, h);
    if (y == lastRow && slot > 0)
      std::memcpy(r, r - len, len * sizeof(Sum));  // the rows before are the same clamped row
    else
      rowSumsFast<CH, Sum>(src.data + size_t(y) * src.rowBytes, w, k, r);
    lastRow = y;
    return r;
  };
  for (int32_t j = 0; j < n; ++j) {
    const Sum* r = fill(j, int64_t(j) - k);
    for (size_t i = 0; i < len; ++i) v[i] += r[i];
  }
  const uint64_t nn = uint64_t(n) * uint64_t(n);
  const double nnd = double(nn), inv = 1.0 / nnd;
  const bool all = (channelMask & ((1u << CH) - 1)) == (1u << CH) - 1;
  // For n <= 255, floor(S / nn) = (S x ceil(2^40 / nn)) >> 40 exactly: the estimate
  // exceeds S / nn by less than S / 2^40 <= 255 nn / 2^40, which is below 1 / nn.
  const uint64_t magic = n <= 255 ? ((uint64_t(1) << 40) + nn - 1) / nn : 0;
  bool selected[CH];
  for (int c = 0; c < CH; ++c) selected[c] = (channelMask >> c) & 1u;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* in = src.data + size_t(y) * src.rowBytes;
    uint8_t* out = dst.data + size_t(y) * dst.rowBytes;
    if (all && amount == 1.0 && magic) {
      for (size_t i = 0; i < len; ++i) out[i] = uint8_t((uint64_t(v[i]) * magic) >> 40);
    } else if (all && amount == 1.0) {
      for (size_t i = 0; i < len; ++i) out[i] = quotient(v[i], nn, inv);
    } else {
      for (size_t i = 0; i < len; i += CH)
        for (int c = 0; c < CH; ++c)
          out[i + c] = selected[c] ? mixed(uint64_t(v[i + c]), nnd, amount, in[i + c]) : in[i + c];
    }
    if (y + 1 == h) break;
    // The ring slot of row y - k takes row y + k + 1.
    const int32_t slot = y % n;
    Sum* r = ring.get() + size_t(slot) * len;
    for (size_t i = 0; i < len; ++i) v[i] -= r[i];
    lastRow = -1;
    rowSumsFast<CH, Sum>(src.data + size_t(clampIndex(int64_t(y) + k + 1, h)) * src.rowBytes, w, k, r);
    for (size_t i = 0; i < len; ++i) v[i] += r[i];
  }
  return true;
}

template <int CH>
bool meanBlurFastFor(const ImageView& src, const MutableImageView& dst, int32_t n, double amount, uint32_t mask) {
  if (uint64_t(n) * uint64_t(n) * 255u < (uint64_t(1) << 32)) return meanBlurFast<CH, uint32_t>(src, dst, n, amount, mask);
  return meanBlurFast<CH, uint64_t>(src, dst, n, amount, mask);
}

}  // namespace

bool meanBlur(const ImageView& src, const MutableImageView& dst, int32_t n, double amount,
              uint32_t channelMask) noexcept {
  if (!validImage(src) || !validImage(dst)) return false;
  if (src.format.depth != 1 || dst.format.depth != 1 || src.format.channels != dst.format.channels) return false;
  if (src.format.channels > 4 || src.width != dst.width || src.height != dst.height) return false;
  if (!std::isfinite(amount)) return false;
  n = std::clamp(n, 1, kMaxMeanBlurSide);
  if (n % 2 == 0) ++n;
  // The ring holds n rows of sums: past 64 MB the reference's two rows serve instead.
  const size_t ringBytes = size_t(n) * size_t(src.width) * size_t(src.format.channels) * 8;
  if (fastPathsEnabled() && ringBytes <= (size_t(64) << 20)) {
    switch (src.format.channels) {
      case 1: return meanBlurFastFor<1>(src, dst, n, amount, channelMask);
      case 2: return meanBlurFastFor<2>(src, dst, n, amount, channelMask);
      case 3: return meanBlurFastFor<3>(src, dst, n, amount, channelMask);
      default: return meanBlurFastFor<4>(src, dst, n, amount, channelMask);
    }
  }
  return meanBlurReference(src, dst, n, amount, channelMask);
}

}  // namespace pf
