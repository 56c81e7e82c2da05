// Sliding-window n x n mean (format and algebra in mean_blur.h).
//
// Row sums fit uint32 (255 x 65535), window sums uint64. With amount 1 the result is
// trunc(S / nn), which the fast path takes as the exact integer quotient: S / nn in
// double is correctly rounded and lies at least 1 / nn below the next integer, far more
// than its rounding error, so both give the same byte.
#include "platform/mean_blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/fast_paths.h"
#include "platform/memory.h"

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

}  // namespace

bool meanBlur(const ImageView& src, const MutableImageView& dst, int32_t n, double amount,
              uint32_t channelMask) noexcept {
  if (!validImage(src) || !validImage(dst)) return false;
  if (src.format.depth != 1 || dst.format.depth != 1 || src.format.channels != dst.format.channels) return false;
  if (src.format.channels > 4 || src.width != dst.width || src.height != dst.height) return false;
  if (!std::isfinite(amount)) return false;
  n = std::clamp(n, 1, kMaxMeanBlurSide);
  if (n % 2 == 0) ++n;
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
  const bool exactQuotient = fastPathsEnabled() && amount == 1.0;
  const double inv = 1.0 / nnd;
  bool selected[4];
  for (int32_t c = 0; c < 4; ++c) selected[c] = (channelMask >> c) & 1u;

  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* in = srcRow(y);
    uint8_t* out = dst.data + size_t(y) * dst.rowBytes;
    const uint64_t* v = vsum.get();
    for (size_t i = 0; i < len; i += size_t(ch))
      for (int32_t c = 0; c < ch; ++c) {
        const size_t e = i + size_t(c);
        if (!selected[c]) {
          out[e] = in[e];
        } else if (exactQuotient) {
          // floor(S / nn): a reciprocal estimate, then one correction either way.
          uint64_t q = uint64_t(double(v[e]) * inv);
          if (q * nn > v[e]) --q;
          else if ((q + 1) * nn <= v[e]) ++q;
          out[e] = uint8_t(std::min<uint64_t>(q, 255));
        } else {
          out[e] = mixed(v[e], nnd, amount, in[e]);
        }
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

}  // namespace pf
