// Gaussian blur as three box blurs per axis, and the unsharp mask built on it.
//
// Algebra: a byte v enters as u = v << 6 (6 fraction bits). Each box pass of radius r
// replaces u by q = trunc(float(S) x float(1 / (2r + 1)) + 0.5f), S the exact integer sum
// of the 2r + 1 samples around it (edges repeated); u stays below 2^14 and S below 2^24,
// so S is exact in single precision and a constant line stays constant. Rows take their
// three passes first, then columns; a byte leaves as (u + 32) >> 6. The radii follow the
// variance-matching rule for three boxes: widths wl and wl + 2, wl the largest odd width
// <= sqrt(4 sigma^2 + 1).
//
// The reference sums every window directly; the fast form takes rows by prefix sums and
// streams the column passes with sliding sums, a few rows at a time. Sums are exact integers and the
// quotient is the same float expression, so both agree bit for bit.
#include <vector>

#include "platform/filters/filter_internal.h"
#include "platform/host/fast_paths.h"

namespace pf {
namespace {
using namespace fdetail;

constexpr int kPasses = 3;
constexpr int kShift = 6;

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

inline float boxFactor(int32_t r) { return 1.0f / float(2 * r + 1); }
inline uint16_t boxDivide(int32_t s, float f) { return uint16_t(int32_t(float(s) * f + 0.5f)); }
inline uint8_t leave(uint16_t u) { return uint8_t((u + (1u << (kShift - 1))) >> kShift); }

// ---- reference: one line at a time, every window summed ------------------------------
void linePassReference(const uint16_t* in, uint16_t* out, int32_t n, int32_t r) {
  const float f = boxFactor(r);
  for (int32_t i = 0; i < n; ++i) {
    int32_t s = 0;
    for (int32_t j = -r; j <= r; ++j) s += in[clampIndex(int64_t(i) + j, n)];
    out[i] = boxDivide(s, f);
  }
}

bool blurReference(const ImageView& src, const Image& dst, const Boxes& boxes) {
  const int32_t w = src.width, h = src.height, ch = src.format.channels;
  const size_t rowElems = size_t(w) * ch;
  Block<uint16_t> t(rowElems * size_t(h));
  Block<uint16_t> a(static_cast<size_t>(std::max(w, h))), b(static_cast<size_t>(std::max(w, h)));
  if (!t || !a || !b) return false;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t c = 0; c < ch; ++c) {
      for (int32_t x = 0; x < w; ++x) a[x] = uint16_t(rowOf(src, y)[size_t(x) * ch + c] << kShift);
      for (int k = 0; k < kPasses; ++k) {
        linePassReference(a.get(), b.get(), w, boxes.r[k]);
        std::memcpy(a.get(), b.get(), size_t(w) * 2);
      }
      for (int32_t x = 0; x < w; ++x) t[size_t(y) * rowElems + size_t(x) * ch + c] = a[x];
    }
  for (size_t e = 0; e < rowElems; ++e) {
    for (int32_t y = 0; y < h; ++y) a[y] = t[size_t(y) * rowElems + e];
    for (int k = 0; k < kPasses; ++k) {
      linePassReference(a.get(), b.get(), h, boxes.r[k]);
      std::memcpy(a.get(), b.get(), size_t(h) * 2);
    }
    for (int32_t y = 0; y < h; ++y) rowOf(dst, y)[e] = leave(a[y]);
  }
  return true;
}

// ---- fast ----------------------------------------------------------------------------
// One box pass along a padded interleaved row (n + 2R pixels, the data at pixel R, pads
// repeating the edge pixels) by prefix sums: P[i] = sum of the first i pixels, so the
// window sum of pixel x is P[x + r + 1] - P[x - r] (padded indices).
template <int CH>
__attribute__((target_clones("avx2", "default")))
void rowPass(const uint16_t* __restrict a, uint16_t* __restrict out, int32_t n, int32_t R, int32_t r,
             int32_t* __restrict P) {
  const int32_t len = n + 2 * R;
  int32_t run[CH];  // the running sums stay in registers
  for (int c = 0; c < CH; ++c) P[c] = run[c] = 0;
  for (int32_t i = 0; i < len; ++i)
    for (int c = 0; c < CH; ++c) P[size_t(i + 1) * CH + c] = run[c] += a[size_t(i) * CH + c];
  const float f = boxFactor(r);
  const int32_t* __restrict hi = P + size_t(R + r + 1) * CH;
  const int32_t* __restrict lo = P + size_t(R - r) * CH;
  uint16_t* __restrict o = out + size_t(R) * CH;
  const int32_t elems = n * CH;
  for (int32_t e = 0; e < elems; ++e) o[e] = uint16_t(int32_t(float(hi[e] - lo[e]) * f + 0.5f));
}

template <int CH>
void padRow(uint16_t* p, int32_t n, int32_t R) {
  for (int32_t i = 0; i < R; ++i)
    for (int c = 0; c < CH; ++c) {
      p[size_t(i) * CH + c] = p[size_t(R) * CH + c];
      p[size_t(R + n + i) * CH + c] = p[size_t(R + n - 1) * CH + c];
    }
}

__attribute__((target_clones("avx2", "default")))
void enterRow(const uint8_t* __restrict s, uint16_t* __restrict d, size_t n) {
  for (size_t i = 0; i < n; ++i) d[i] = uint16_t(s[i] << kShift);
}

// Column passes streamed row by row: stage 0 makes the row-passed rows, stage k (1..3)
// their k-th column pass. Each stage keeps its last rows in a ring just long enough for
// the next stage's window (2r + 2 rows) and a sliding sum per element; the last stage
// writes bytes straight into dst. Nothing of image size is held.
struct Stream {
  int32_t h = 0;
  size_t elems = 0;
  int32_t r[kPasses + 1] = {};       // r[k]: radius of column pass k (k = 1..3)
  uint16_t* ring[kPasses] = {};      // outputs of stage k, ringSize[k] rows
  int32_t ringSize[kPasses] = {};
  int32_t made[kPasses] = {};        // rows stage k has made
  int32_t* acc[kPasses + 1] = {};    // sliding sums of stage k (k = 1..3)
  int32_t accRow[kPasses + 1] = {};  // the output row acc[k] stands for
};

__attribute__((target_clones("avx2", "default")))
void addRow(int32_t* __restrict acc, const uint16_t* __restrict row, size_t n, int32_t times) {
  for (size_t e = 0; e < n; ++e) acc[e] += int32_t(row[e]) * times;
}
// One output row of a column pass: the sum slides down one row (unless `sub` is null, for
// the first row), then every element is divided into out.
template <class T>
inline void slideDivide(int32_t* __restrict acc, const uint16_t* __restrict add, const uint16_t* __restrict sub,
                        T* __restrict out, size_t n, float f) {
  if (sub) {
    for (size_t e = 0; e < n; ++e) {
      const int32_t v = acc[e] + int32_t(add[e]) - int32_t(sub[e]);
      acc[e] = v;
      const uint16_t q = uint16_t(int32_t(float(v) * f + 0.5f));
      out[e] = sizeof(T) == 1 ? T(leave(q)) : T(q);
    }
  } else {
    for (size_t e = 0; e < n; ++e) {
      const uint16_t q = uint16_t(int32_t(float(acc[e]) * f + 0.5f));
      out[e] = sizeof(T) == 1 ? T(leave(q)) : T(q);
    }
  }
}
__attribute__((target_clones("avx2", "default")))
void slideDivide16(int32_t* acc, const uint16_t* add, const uint16_t* sub, uint16_t* out, size_t n, float f) {
  slideDivide(acc, add, sub, out, n, f);
}
__attribute__((target_clones("avx2", "default")))
void slideDivide8(int32_t* acc, const uint16_t* add, const uint16_t* sub, uint8_t* out, size_t n, float f) {
  slideDivide(acc, add, sub, out, n, f);
}

template <int CH>
bool blurFast(const ImageView& src, const Image& dst, const Boxes& boxes) {
  const int32_t w = src.width, h = src.height;
  const int32_t R = boxes.maxR() + 1;
  const size_t rowElems = size_t(w) * CH;
  const size_t padded = size_t(w + 2 * R) * CH;
  Block<uint16_t> ra(padded), rb(padded);
  Block<int32_t> prefix(padded + CH);
  Stream st;
  st.h = h;
  st.elems = rowElems;
  for (int k = 1; k <= kPasses; ++k) st.r[k] = boxes.r[k - 1];
  Block<uint16_t> rings[kPasses] = {Block<uint16_t>(rowElems * size_t(2 * st.r[1] + 2)),
                                    Block<uint16_t>(rowElems * size_t(2 * st.r[2] + 2)),
                                    Block<uint16_t>(rowElems * size_t(2 * st.r[3] + 2))};
  Block<int32_t> accs[kPasses] = {Block<int32_t>(rowElems), Block<int32_t>(rowElems), Block<int32_t>(rowElems)};
  if (!ra || !rb || !prefix) return false;
  for (int k = 0; k < kPasses; ++k) {
    if (!rings[k] || !accs[k]) return false;
    st.ring[k] = rings[k].get();
    st.ringSize[k] = 2 * st.r[k + 1] + 2;
    st.acc[k + 1] = accs[k].get();
  }
  // The stages: 0 makes rows through the three row passes, 1..3 the column passes.
  struct Stages {
    Stream& st;
    const ImageView& src;
    const Boxes& boxes;
    uint16_t* ra;
    uint16_t* rb;
    int32_t* prefix;
    int32_t w, R;
    uint16_t* ringRow(int k, int32_t y) const { return st.ring[k] + size_t(y % st.ringSize[k]) * st.elems; }
    void makeRow(int32_t y, uint16_t* out) const {
      uint16_t* a = ra;
      uint16_t* b = rb;
      enterRow(rowOf(src, y), a + size_t(R) * CH, st.elems);
      for (int k = 0; k < kPasses; ++k) {
        padRow<CH>(a, w, R);
        rowPass<CH>(a, b, w, R, boxes.r[k], prefix);
        std::swap(a, b);
      }
      std::memcpy(out, a + size_t(R) * CH, st.elems * 2);
    }
    // Output row y of column pass k (1..3), from stage k - 1's ring, into out16 (a ring
    // row) or, for the last pass, out8 (a row of dst).
    void pass(int k, int32_t y, uint16_t* out16, uint8_t* out8) {
      const int32_t r = st.r[k], h = st.h;
      int32_t* acc = st.acc[k];
      const float f = boxFactor(r);
      if (y == 0) {  // rows -r .. r, clamped
        ensure(k - 1, r);
        std::memset(acc, 0, st.elems * 4);
        addRow(acc, ringRow(k - 1, 0), st.elems, r + 1);
        for (int32_t j = 1; j <= r; ++j) addRow(acc, ringRow(k - 1, std::min(j, h - 1)), st.elems, 1);
        divide(acc, nullptr, nullptr, out16, out8, f);
      } else {
        ensure(k - 1, y + r);
        divide(acc, ringRow(k - 1, std::min(y + r, h - 1)), ringRow(k - 1, std::max(y - r - 1, 0)), out16, out8, f);
      }
    }
    void divide(int32_t* acc, const uint16_t* add, const uint16_t* sub, uint16_t* out16, uint8_t* out8,
                float f) const {
      if (out8) {
        slideDivide8(acc, add, sub, out8, st.elems, f);
      } else {
        slideDivide16(acc, add, sub, out16, st.elems, f);
      }
    }
    // Stage k has made rows 0..min(n, h - 1).
    void ensure(int k, int32_t n) {
      n = std::min(n, st.h - 1);
      while (st.made[k] <= n) {
        const int32_t y = st.made[k];
        uint16_t* out = ringRow(k, y);
        if (k == 0) {
          makeRow(y, out);
        } else {
          pass(k, y, out, nullptr);
        }
        ++st.made[k];
      }
    }
  } stages{st, src, boxes, ra.get(), rb.get(), prefix.get(), w, R};
  // The last pass writes bytes.
  for (int32_t y = 0; y < h; ++y) stages.pass(kPasses, y, nullptr, rowOf(dst, y));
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
