// Gaussian blur as three box blurs per axis, and the unsharp mask built on it.
//
// Algebra: a byte v enters as u = v << 8 (uint16, 8 fraction bits). Each box pass of
// radius r replaces u by round(S / (2r + 1)) over the 2r + 1 samples around it (edges
// repeated), taken exactly as (S x m + 2^31) >> 32 with m = floor(2^32 / (2r + 1)); a
// constant line stays constant. Rows take their three passes first, then columns; a byte
// leaves as (u + 128) >> 8. The radii follow the variance-matching rule for three boxes:
// widths wl and wl + 2, wl the largest odd width <= sqrt(4 sigma^2 + 1).
//
// The reference sums every window directly; the fast form slides the sums. Both are
// integer throughout, so they agree bit for bit.
#include <vector>

#include "platform/filters/filter_internal.h"
#include "platform/host/fast_paths.h"

namespace pf {
namespace {
using namespace fdetail;

constexpr int kPasses = 3;

struct Boxes {
  int32_t r[kPasses] = {0, 0, 0};
  int32_t maxR() const { return std::max(r[0], std::max(r[1], r[2])); }
};

Boxes boxesFor(double sigma) {
  Boxes b;
  const double s2 = sigma * sigma;
  const double ideal = std::sqrt(12.0 * s2 / kPasses + 1.0);
  int32_t wl = int32_t(ideal);
  if (wl % 2 == 0) --wl;
  if (wl < 1) wl = 1;
  const int32_t wu = wl + 2;
  const double mIdeal = (12.0 * s2 - kPasses * double(wl) * wl - 4.0 * kPasses * wl - 3.0 * kPasses) / (-4.0 * wl - 4.0);
  const int32_t m = int32_t(clampReal(std::floor(mIdeal + 0.5), 0.0, double(kPasses)));
  for (int i = 0; i < kPasses; ++i) b.r[i] = ((i < m ? wl : wu) - 1) / 2;
  return b;
}

inline uint64_t boxFactor(int32_t r) { return (uint64_t(1) << 32) / uint64_t(2 * r + 1); }
inline uint16_t boxDivide(uint64_t s, uint64_t m) { return uint16_t((s * m + (uint64_t(1) << 31)) >> 32); }

// ---- reference: one line at a time, every window summed ------------------------------
void linePassReference(const uint16_t* in, uint16_t* out, int32_t n, int32_t r) {
  const uint64_t m = boxFactor(r);
  for (int32_t i = 0; i < n; ++i) {
    uint64_t s = 0;
    for (int32_t j = -r; j <= r; ++j) s += in[clampIndex(int64_t(i) + j, n)];
    out[i] = boxDivide(s, m);
  }
}

bool blurReference(const ImageView& src, const Image& dst, const Boxes& boxes) {
  const int32_t w = src.width, h = src.height, ch = src.format.channels;
  const size_t rowElems = size_t(w) * ch;
  Block<uint16_t> t(rowElems * size_t(h));
  Block<uint16_t> a(static_cast<size_t>(std::max(w, h))), b(static_cast<size_t>(std::max(w, h)));
  if (!t || !a || !b) return false;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = rowOf(src, y);
    for (int32_t c = 0; c < ch; ++c) {
      for (int32_t x = 0; x < w; ++x) a[x] = uint16_t(s[size_t(x) * ch + c] << 8);
      for (int k = 0; k < kPasses; ++k) {
        linePassReference(a.get(), b.get(), w, boxes.r[k]);
        std::memcpy(a.get(), b.get(), size_t(w) * 2);
      }
      for (int32_t x = 0; x < w; ++x) t[size_t(y) * rowElems + size_t(x) * ch + c] = a[x];
    }
  }
  for (size_t e = 0; e < rowElems; ++e) {
    for (int32_t y = 0; y < h; ++y) a[y] = t[size_t(y) * rowElems + e];
    for (int k = 0; k < kPasses; ++k) {
      linePassReference(a.get(), b.get(), h, boxes.r[k]);
      std::memcpy(a.get(), b.get(), size_t(h) * 2);
    }
    for (int32_t y = 0; y < h; ++y) rowOf(dst, y)[e] = uint8_t((a[y] + 128u) >> 8);
  }
  return true;
}

// ---- fast: sliding sums over padded rows, columns in blocks --------------------------
// Row pass over a padded interleaved row: p holds (n + 2R) pixels, the image at offset R;
// the pads repeat the edge pixels.
template <int CH>
void rowPass(const uint16_t* __restrict p, uint16_t* __restrict q, int32_t n, int32_t R, int32_t r) {
  const uint64_t m = boxFactor(r);
  uint64_t s[CH];
  const uint16_t* base = p + size_t(R) * CH;
  for (int c = 0; c < CH; ++c) {
    s[c] = 0;
    for (int32_t j = -r; j <= r; ++j) s[c] += base[ptrdiff_t(j) * CH + c];
  }
  uint16_t* out = q + size_t(R) * CH;
  for (int32_t x = 0; x < n; ++x) {
    for (int c = 0; c < CH; ++c) {
      out[size_t(x) * CH + c] = boxDivide(s[c], m);
      s[c] += base[(ptrdiff_t(x) + r + 1) * CH + c];
      s[c] -= base[(ptrdiff_t(x) - r) * CH + c];
    }
  }
}

template <int CH>
void padRow(uint16_t* p, int32_t n, int32_t R) {
  uint16_t* first = p + size_t(R) * CH;
  uint16_t* last = p + size_t(R + n - 1) * CH;
  for (int32_t i = 0; i < R; ++i)
    for (int c = 0; c < CH; ++c) {
      p[size_t(i) * CH + c] = first[c];
      p[size_t(R + n + i) * CH + c] = last[c];
    }
}

constexpr int32_t kBlock = 256;  // column elements per vertical block

// Vertical pass over a block of columns: in / out hold (h + 2R) rows of kBlock elements,
// the image rows at offset R, pads repeating the edge rows.
void columnPass(const uint16_t* __restrict in, uint16_t* __restrict out, int32_t h, int32_t R, int32_t r,
                int32_t width, uint32_t* __restrict acc) {
  const uint64_t m = boxFactor(r);
  const uint16_t* base = in + size_t(R) * kBlock;
  for (int32_t e = 0; e < width; ++e) acc[e] = 0;
  for (int32_t j = -r; j <= r; ++j) {
    const uint16_t* row = base + ptrdiff_t(j) * kBlock;
    for (int32_t e = 0; e < width; ++e) acc[e] += row[e];
  }
  uint16_t* o = out + size_t(R) * kBlock;
  for (int32_t y = 0; y < h; ++y) {
    const uint16_t* add = base + (ptrdiff_t(y) + r + 1) * kBlock;
    const uint16_t* sub = base + (ptrdiff_t(y) - r) * kBlock;
    uint16_t* orow = o + size_t(y) * kBlock;
    for (int32_t e = 0; e < width; ++e) {
      orow[e] = boxDivide(acc[e], m);
      acc[e] = acc[e] + add[e] - sub[e];
    }
  }
}

void padColumns(uint16_t* v, int32_t h, int32_t R, int32_t width) {
  const uint16_t* first = v + size_t(R) * kBlock;
  const uint16_t* last = v + size_t(R + h - 1) * kBlock;
  for (int32_t i = 0; i < R; ++i) {
    std::memcpy(v + size_t(i) * kBlock, first, size_t(width) * 2);
    std::memcpy(v + size_t(R + h + i) * kBlock, last, size_t(width) * 2);
  }
}

template <int CH>
bool blurFast(const ImageView& src, const Image& dst, const Boxes& boxes) {
  const int32_t w = src.width, h = src.height;
  const int32_t R = boxes.maxR() + 1;
  const size_t rowElems = size_t(w) * CH;
  Block<uint16_t> t(rowElems * size_t(h));
  Block<uint16_t> pa(size_t(w + 2 * R) * CH), pb(size_t(w + 2 * R) * CH);
  Block<uint16_t> va(size_t(h + 2 * R) * kBlock), vb(size_t(h + 2 * R) * kBlock);
  Block<uint32_t> acc(kBlock);
  if (!t || !pa || !pb || !va || !vb || !acc) return false;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = rowOf(src, y);
    uint16_t* a = pa.get();
    uint16_t* b = pb.get();
    for (size_t i = 0; i < rowElems; ++i) a[size_t(R) * CH + i] = uint16_t(s[i] << 8);
    for (int k = 0; k < kPasses; ++k) {
      padRow<CH>(a, w, R);
      rowPass<CH>(a, b, w, R, boxes.r[k]);
      std::swap(a, b);
    }
    std::memcpy(t.get() + size_t(y) * rowElems, a + size_t(R) * CH, rowElems * 2);
  }
  for (size_t e0 = 0; e0 < rowElems; e0 += kBlock) {
    const int32_t bw = int32_t(std::min<size_t>(kBlock, rowElems - e0));
    uint16_t* a = va.get();
    uint16_t* b = vb.get();
    for (int32_t y = 0; y < h; ++y)
      std::memcpy(a + size_t(R + y) * kBlock, t.get() + size_t(y) * rowElems + e0, size_t(bw) * 2);
    for (int k = 0; k < kPasses; ++k) {
      padColumns(a, h, R, bw);
      columnPass(a, b, h, R, boxes.r[k], bw, acc.get());
      std::swap(a, b);
    }
    for (int32_t y = 0; y < h; ++y) {
      const uint16_t* v = a + size_t(R + y) * kBlock;
      uint8_t* d = rowOf(dst, y) + e0;
      for (int32_t e = 0; e < bw; ++e) d[e] = uint8_t((v[e] + 128u) >> 8);
    }
  }
  return true;
}

bool runBlur(const ImageView& src, const Image& dst, double sigma, uint32_t channelMask, bool reference) {
  if (!pairOk(src, dst)) return false;
  sigma = clampReal(sigma, 0.0, 200.0);
  if (sigma < 0.5) {
    for (int32_t y = 0; y < src.height; ++y)
      std::memcpy(rowOf(dst, y), rowOf(src, y), size_t(src.width) * src.format.channels);
    return true;
  }
  const Boxes boxes = boxesFor(sigma);
  bool ok;
  if (reference) {
    ok = blurReference(src, dst, boxes);
  } else {
    switch (src.format.channels) {
      case 1: ok = blurFast<1>(src, dst, boxes); break;
      case 2: ok = blurFast<2>(src, dst, boxes); break;
      case 3: ok = blurFast<3>(src, dst, boxes); break;
      default: ok = blurFast<4>(src, dst, boxes); break;
    }
  }
  if (ok) copyUnselected(src, dst, channelMask);
  return ok;
}

}  // namespace

bool gaussianBlurReference(const ImageView& src, const Image& dst, double sigma, uint32_t channelMask) noexcept {
  return runBlur(src, dst, sigma, channelMask, true);
}

bool gaussianBlur(const ImageView& src, const Image& dst, double sigma, uint32_t channelMask) noexcept {
  return runBlur(src, dst, sigma, channelMask, !fastPathsEnabled());
}

bool unsharpMask(const ImageView& src, const Image& dst, int32_t threshold, double amount, double sigma,
                 uint32_t channelMask) noexcept {
  if (!pairOk(src, dst)) return false;
  const int32_t ch = src.format.channels;
  // The blur goes straight into dst, then each byte is rebuilt from src and it.
  if (!gaussianBlur(src, dst, sigma, 0xF)) return false;
  amount = clampReal(amount, 0.0, 100.0);
  threshold = std::clamp(threshold, 0, 255);
  for (int32_t y = 0; y < src.height; ++y) {
    const uint8_t* s = rowOf(src, y);
    uint8_t* d = rowOf(dst, y);
    for (int32_t i = 0; i < src.width * ch; ++i) {
      const int32_t v = s[i];
      if (!(channelMask & (1u << (i % ch)))) {
        d[i] = uint8_t(v);
        continue;
      }
      const int32_t diff = v - int32_t(d[i]);
      if (std::abs(diff) > threshold) {
        d[i] = roundByte(v + amount * diff);
      } else {
        d[i] = uint8_t(v);
      }
    }
  }
  return true;
}

}  // namespace pf
