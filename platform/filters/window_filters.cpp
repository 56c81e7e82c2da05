// Window filters over the (2r + 1)-square, edges repeated (formats in filters.h).
//
// Algebra, per selected channel, n = (2r + 1)^2 samples v:
//   arithmetic trunc(sum v / n); geometric round(exp(sum L(v) / (65536 n))) with
//   L(v) = round(65536 ln v); harmonic round(n 2^24 / sum R(v)) with R(v) = round(2^24 / v);
//   both of these 0 when any v is 0 (a zero adds kZeroMark, far above any sum of L or R);
//   maximum, minimum, midpoint trunc((max + min) / 2), median the middle sample.
// The sums are integers, so the separable sliding forms equal the direct reference.
#include <algorithm>
#include <vector>

#include "platform/filters/filter_internal.h"
#include "platform/host/fast_paths.h"
#include "platform/raster/mean_blur.h"

namespace pf {
namespace {
using namespace fdetail;

// The largest window, radius 100, has 40401 samples. Without a zero its sum stays below 40401 x
// 2^24, about 6.8 x 10^11, while the mark is about 4.4 x 10^12. Even a window of nothing but zeros
// adds up to about 1.8 x 10^17, which still fits int64_t.
constexpr int64_t kZeroMark = int64_t(1) << 42;

// Integer logarithms and reciprocals per byte value. Being integers, they can be added and later
// subtracted again in a sliding sum without rounding drift, zero marks included.
struct SumTables {
  int64_t geo[256];
  int64_t harm[256];
  SumTables() {
    geo[0] = harm[0] = kZeroMark;
    for (int v = 1; v < 256; ++v) {
      geo[v] = int64_t(std::floor(std::log(double(v)) * 65536.0 + 0.5));
      harm[v] = int64_t(std::floor(16777216.0 / v + 0.5));
    }
  }
};
const SumTables& sumTables() {
  static const SumTables t;
  return t;
}

// Turns a window sum into the output byte. The zero mark is tested before either formula, and
// since the smallest reciprocal entry, that of 255, is 65793, the harmonic divisor is never zero.
uint8_t fromSum(WindowFilter kind, int64_t s, int64_t n) {
  if (kind == WindowFilter::Arithmetic) return uint8_t(s / n);
  if (s >= kZeroMark) return 0;
  if (kind == WindowFilter::Geometric) return roundByte(std::exp(double(s) / (65536.0 * double(n))));
  return roundByte(double(n) * 16777216.0 / double(s));  // harmonic; s > 0 here
}

// Serves the geometric and harmonic kinds only; every other kind would get the reciprocals.
const int64_t* tableFor(WindowFilter kind) {
  return kind == WindowFilter::Geometric ? sumTables().geo : sumTables().harm;
}

// ---- reference ---------------------------------------------------------------------
bool referenceFilter(const ImageView& src, const Image& dst, WindowFilter kind, int32_t r, uint32_t mask) {
  const int32_t w = src.width, h = src.height, ch = src.format.channels;
  const int32_t side = 2 * r + 1;
  // One buffer serves all pixels and is refilled in full for each sample, so the reordering done
  // by nth_element below does no harm.
  std::vector<uint8_t> win(size_t(side) * side);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* d = rowOf(dst, y);
    const uint8_t* s0 = rowOf(src, y);
    for (int32_t x = 0; x < w; ++x)
      for (int32_t c = 0; c < ch; ++c) {
        const size_t at = size_t(x) * ch + c;
        if (!(mask & (1u << c))) {
          d[at] = s0[at];
          continue;
        }
        size_t k = 0;
        for (int32_t j = -r; j <= r; ++j) {
          const uint8_t* row = rowOf(src, clampIndex(int64_t(y) + j, h));
          for (int32_t i = -r; i <= r; ++i) win[k++] = row[size_t(clampIndex(int64_t(x) + i, w)) * ch + c];
        }
        uint8_t out = 0;
        switch (kind) {
          case WindowFilter::Arithmetic: case WindowFilter::Geometric: case WindowFilter::Harmonic: {
            int64_t sum = 0;
            const int64_t* t = kind == WindowFilter::Arithmetic ? nullptr : tableFor(kind);
            for (uint8_t v : win) sum += t ? t[v] : v;
            out = fromSum(kind, sum, int64_t(win.size()));
            break;
          }
          case WindowFilter::Maximum: out = *std::max_element(win.begin(), win.end()); break;
          case WindowFilter::Minimum: out = *std::min_element(win.begin(), win.end()); break;
          case WindowFilter::Midpoint: {
            auto mm = std::minmax_element(win.begin(), win.end());
            out = uint8_t((int32_t(*mm.first) + int32_t(*mm.second)) / 2);
            break;
          }
          case WindowFilter::Median:
            std::nth_element(win.begin(), win.begin() + win.size() / 2, win.end());
            out = win[win.size() / 2];
            break;
        }
        d[at] = out;
      }
  }
  return true;
}

// ---- fast: sums of table values, separable and sliding --------------------------------
bool tableSumFilter(const ImageView& src, const Image& dst, WindowFilter kind, int32_t r, uint32_t mask) {
  const int32_t w = src.width, h = src.height, ch = src.format.channels;
  const size_t rowElems = size_t(w) * ch;
  // The ring holds the 2r + 1 rows of the current window plus the one entering next. With r = 1
  // there are 4 slots: rows -1, 0, 1, 2 sit in slots 3, 0, 1, 2, and row 3 later replaces row -1
  // in slot 3.
  const int32_t ring = 2 * r + 2;
  const int64_t* t = tableFor(kind);
  Block<int64_t> hs(rowElems * size_t(ring)), col(rowElems);
  if (!hs || !col) return false;
  // Horizontal window sums of one source row. After the first window is added up, each step adds
  // the entering sample and subtracts the leaving one, so the cost per pixel does not grow with r.
  // The index clamping repeats the edge pixels.
  auto rowSums = [&](int32_t y, int64_t* out) {
    const uint8_t* s = rowOf(src, y);
    for (int32_t c = 0; c < ch; ++c) {
      int64_t sum = 0;
      for (int32_t i = -r; i <= r; ++i) sum += t[s[size_t(clampIndex(i, w)) * ch + c]];
      for (int32_t x = 0; x < w; ++x) {
        out[size_t(x) * ch + c] = sum;
        sum += t[s[size_t(clampIndex(int64_t(x) + r + 1, w)) * ch + c]];
        sum -= t[s[size_t(clampIndex(int64_t(x) - r, w)) * ch + c]];
      }
    }
  };
  // Ring slot of source row y (clamped rows are computed once per clamped index).
  auto slot = [&](int32_t y) { return hs.get() + size_t((y + ring * 4096) % ring) * rowElems; };
  for (int32_t y = -r; y <= r + 1; ++y) rowSums(clampIndex(y, h), slot(y));
  for (size_t e = 0; e < rowElems; ++e) col[e] = 0;
  for (int32_t j = -r; j <= r; ++j) {
    const int64_t* row = slot(j);
    for (size_t e = 0; e < rowElems; ++e) col[e] += row[e];
  }
  const int64_t n = int64_t(2 * r + 1) * (2 * r + 1);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* d = rowOf(dst, y);
    for (size_t e = 0; e < rowElems; ++e) d[e] = fromSum(kind, col[e], n);
    if (y + 1 < h) {
      // Row y + r + 1 is already in the ring; bring in y + r + 2 for the next step.
      const int64_t* add = slot(y + r + 1);
      // Row y - r must be subtracted before rowSums runs, because row y + r + 2 lies exactly one
      // ring length further on and overwrites the same slot.
      const int64_t* sub = slot(y - r);
      for (size_t e = 0; e < rowElems; ++e) col[e] += add[e] - sub[e];
      rowSums(clampIndex(int64_t(y) + r + 2, h), slot(y + r + 2));
    }
  }
  copyUnselected(src, dst, mask);
  return true;
}

// van Herk / Gil-Werman running extreme over k = 2r + 1 samples of a padded line: in holds
// n + 2r samples; out[i] = extreme of in[i .. i + 2r].
template <bool Max>
void runningExtreme(const uint8_t* in, uint8_t* out, int32_t n, int32_t r, uint8_t* g, uint8_t* hh) {
  // The line is cut into blocks of k samples: g holds the extreme from the block's start up to i,
  // hh from i to the block's end. A window of k samples touches at most two blocks, so hh at its
  // first sample and g at its last cover it. For the maximum with k = 3 over 5 1 4 2 8, window 1 4
  // 2 takes hh[1] = 4 and g[3] = 2, giving 4.
  const int32_t k = 2 * r + 1;
  const int32_t len = n + 2 * r;
  auto pick = [](uint8_t a, uint8_t b) { return Max ? (a > b ? a : b) : (a < b ? a : b); };
  for (int32_t i = 0; i < len; ++i) g[i] = (i % k == 0) ? in[i] : pick(g[i - 1], in[i]);
  for (int32_t i = len - 1; i >= 0; --i) hh[i] = (i == len - 1 || (i + 1) % k == 0) ? in[i] : pick(hh[i + 1], in[i]);
  for (int32_t i = 0; i < n; ++i) out[i] = pick(hh[i], g[i + k - 1]);
}

// Extreme over the square as a row pass into t, then a column pass from t into dst. Every channel
// is filtered, so the caller restores the unselected ones afterwards.
template <bool Max>
bool extremeFilter(const ImageView& src, const Image& dst, int32_t r) {
  const int32_t w = src.width, h = src.height, ch = src.format.channels;
  const size_t rowElems = size_t(w) * ch;
  const int32_t maxLen = std::max(w, h) + 2 * r;
  Block<uint8_t> t(rowElems * size_t(h));
  Block<uint8_t> line(static_cast<size_t>(maxLen)), g(static_cast<size_t>(maxLen)), hh(static_cast<size_t>(maxLen)), out(static_cast<size_t>(maxLen));
  if (!t || !line || !g || !hh || !out) return false;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = rowOf(src, y);
    for (int32_t c = 0; c < ch; ++c) {
      for (int32_t i = 0; i < w + 2 * r; ++i) line[i] = s[size_t(clampIndex(int64_t(i) - r, w)) * ch + c];
      runningExtreme<Max>(line.get(), out.get(), w, r, g.get(), hh.get());
      uint8_t* o = t.get() + size_t(y) * rowElems + c;
      for (int32_t x = 0; x < w; ++x) o[size_t(x) * ch] = out[x];
    }
  }
  // Columns in blocks of elements: the same recurrences with whole row blocks as lanes.
  constexpr int32_t B = 512;
  // Line i stands for image row i - r, so the padded column has r repeated rows at each end and
  // the window of row y runs from line y to y + k - 1. Rows in the work blocks stay B bytes apart
  // even when the last block is narrower.
  const int32_t len = h + 2 * r;
  const int32_t k = 2 * r + 1;
  Block<uint8_t> vin(size_t(len) * B), vg(size_t(len) * B), vh(size_t(len) * B);
  if (!vin || !vg || !vh) return false;
  for (size_t e0 = 0; e0 < rowElems; e0 += B) {
    const int32_t bw = int32_t(std::min<size_t>(B, rowElems - e0));
    for (int32_t i = 0; i < len; ++i)
      std::memcpy(vin.get() + size_t(i) * B, t.get() + size_t(clampIndex(int64_t(i) - r, h)) * rowElems + e0, size_t(bw));
    for (int32_t i = 0; i < len; ++i) {
      uint8_t* __restrict gi = vg.get() + size_t(i) * B;
      const uint8_t* __restrict vi = vin.get() + size_t(i) * B;
      if (i % k == 0) {
        std::memcpy(gi, vi, size_t(bw));
      } else {
        const uint8_t* __restrict gp = gi - B;
        for (int32_t e = 0; e < bw; ++e) gi[e] = Max ? std::max(gp[e], vi[e]) : std::min(gp[e], vi[e]);
      }
    }
    for (int32_t i = len - 1; i >= 0; --i) {
      uint8_t* __restrict hi = vh.get() + size_t(i) * B;
      const uint8_t* __restrict vi = vin.get() + size_t(i) * B;
      if (i == len - 1 || (i + 1) % k == 0) {
        std::memcpy(hi, vi, size_t(bw));
      } else {
        const uint8_t* __restrict hn = hi + B;
        for (int32_t e = 0; e < bw; ++e) hi[e] = Max ? std::max(hn[e], vi[e]) : std::min(hn[e], vi[e]);
      }
    }
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* __restrict a = vh.get() + size_t(y) * B;
      const uint8_t* __restrict b = vg.get() + size_t(y + k - 1) * B;
      uint8_t* __restrict d = rowOf(dst, y) + e0;
      for (int32_t e = 0; e < bw; ++e) d[e] = Max ? std::max(a[e], b[e]) : std::min(a[e], b[e]);
    }
  }
  return true;
}

// Median by sliding histograms (Perreault and Hebert): every column keeps the histogram of
// its 2r + 1 window rows, moved down one row at a time (one sample out, one in); the
// window's histogram moves right by adding the entering column's histogram and taking
// the leaving one's. A 16-bin coarse level finds the median's bin group, then its fine
// bins the median. The cost per pixel does not depend on the window.
__attribute__((target_clones("avx2", "default")))
void histStep(uint16_t* __restrict k, const uint16_t* __restrict add, const uint16_t* __restrict sub, int n) {
  for (int i = 0; i < n; ++i) k[i] = uint16_t(k[i] + add[i] - sub[i]);
}

bool medianFilter(const ImageView& src, const Image& dst, int32_t r, uint32_t mask) {
  const int32_t w = src.width, h = src.height, ch = src.format.channels;
  // The sample count is odd, so the median is the sample with exactly half others on each side;
  // for r = 1, half is 4 and it is the fifth smallest of nine. Counts reach at most 40401 and so
  // fit uint16_t.
  const int32_t half = ((2 * r + 1) * (2 * r + 1)) / 2;
  Block<uint16_t> fine(size_t(w) * 256), coarse(size_t(w) * 16);
  if (!fine || !coarse) return false;
  for (int32_t c = 0; c < ch; ++c) {
    if (!(mask & (1u << c))) {
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) rowOf(dst, y)[size_t(x) * ch + c] = rowOf(src, y)[size_t(x) * ch + c];
      continue;
    }
    std::memset(fine.get(), 0, size_t(w) * 256 * 2);
    std::memset(coarse.get(), 0, size_t(w) * 16 * 2);
    // Adds or removes one source row in all column histograms. Rows beyond the edge are clamped
    // the same way on entry and exit, so an edge row counted several times is also taken out that
    // many times.
    auto columnAdd = [&](int32_t row, int delta) {
      const uint8_t* s = rowOf(src, clampIndex(row, h)) + c;
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t v = s[size_t(x) * ch];
        fine[size_t(x) * 256 + v] = uint16_t(fine[size_t(x) * 256 + v] + delta);
        coarse[size_t(x) * 16 + (v >> 4)] = uint16_t(coarse[size_t(x) * 16 + (v >> 4)] + delta);
      }
    };
    for (int32_t j = -r; j <= r; ++j) columnAdd(j, 1);
    for (int32_t y = 0; y < h; ++y) {
      if (y > 0) {
        columnAdd(y - r - 1, -1);
        columnAdd(y + r, 1);
      }
      alignas(32) uint16_t kf[256] = {};
      alignas(32) uint16_t kc[16] = {};
      // The first window of each row is summed afresh, with column 0 counted r + 1 times for the
      // repeated left edge.
      for (int32_t i = -r; i <= r; ++i) {
        const int32_t col = clampIndex(i, w);
        for (int v = 0; v < 256; ++v) kf[v] = uint16_t(kf[v] + fine[size_t(col) * 256 + v]);
        for (int v = 0; v < 16; ++v) kc[v] = uint16_t(kc[v] + coarse[size_t(col) * 16 + v]);
      }
      uint8_t* d = rowOf(dst, y) + c;
      for (int32_t x = 0; x < w; ++x) {
        if (x > 0) {
          const int32_t in = clampIndex(int64_t(x) + r, w), out = clampIndex(int64_t(x) - r - 1, w);
          // When clamping makes the entering and leaving column the same, as in a picture one
          // pixel wide, the window does not change.
          if (in != out) {
            histStep(kf, fine.get() + size_t(in) * 256, fine.get() + size_t(out) * 256, 256);
            histStep(kc, coarse.get() + size_t(in) * 16, coarse.get() + size_t(out) * 16, 16);
          }
        }
        // Both searches stop at the first bin that lifts the running count above half. The coarse
        // and fine histograms count the same samples, so the fine search ends within the 16 values
        // of the chosen group. If 3 samples lie below a group holding 4, half = 4 is passed inside
        // that group.
        int32_t below = 0, g = 0;
        while (below + kc[g] <= half) below += kc[g++];
        int32_t v = g * 16;
        while (below + kf[v] <= half) below += kf[v++];
        d[size_t(x) * ch] = uint8_t(v);
      }
    }
  }
  return true;
}

bool run(const ImageView& src, const Image& dst, WindowFilter kind, int32_t radius, uint32_t mask, bool reference) {
  if (!pairOk(src, dst)) return false;
  // The limit of 100 is what the zero mark and the 16-bit median counts rely on.
  const int32_t r = std::clamp(radius, 0, 100);
  if (reference) return referenceFilter(src, dst, kind, r, mask);
  bool ok = false;
  switch (kind) {
    // The channel mask goes to meanBlur itself, so this case returns without the copy at the end.
    case WindowFilter::Arithmetic: ok = meanBlur(src, dst, 2 * r + 1, 1.0, mask); return ok;
    case WindowFilter::Geometric: case WindowFilter::Harmonic: return tableSumFilter(src, dst, kind, r, mask);
    case WindowFilter::Maximum: ok = extremeFilter<true>(src, dst, r); break;
    case WindowFilter::Minimum: ok = extremeFilter<false>(src, dst, r); break;
    case WindowFilter::Midpoint: {
      const size_t bytes = size_t(src.width) * src.format.channels;
      // The minimum goes to a buffer of its own while dst takes the maximum, and dst is then
      // averaged in place, truncating: 10 and 25 give 17.
      Block<uint8_t> lo(bytes * size_t(src.height));
      if (!lo) return false;
      const Image low{lo.get(), src.width, src.height, bytes, src.format};
      if (!extremeFilter<false>(src, low, r) || !extremeFilter<true>(src, dst, r)) return false;
      for (int32_t y = 0; y < src.height; ++y) {
        uint8_t* d = rowOf(dst, y);
        const uint8_t* l = rowOf(low, y);
        for (size_t i = 0; i < bytes; ++i) d[i] = uint8_t((int32_t(d[i]) + int32_t(l[i])) / 2);
      }
      ok = true;
      break;
    }
    case WindowFilter::Median: return medianFilter(src, dst, r, mask);
  }
  // The extreme filters wrote every channel, so the ones outside the mask are put back from src
  // here.
  if (ok) copyUnselected(src, dst, mask);
  return ok;
}

}  // namespace

bool windowFilter(const ImageView& src, const Image& dst, WindowFilter kind, int32_t radius,
                  uint32_t channelMask) noexcept {
  // The reference path allocates with std::vector, which throws when memory runs out; an exception
  // leaving a noexcept function would end the program, so it becomes false.
  try {
    return run(src, dst, kind, radius, channelMask, !fastPathsEnabled());
  } catch (...) {
    return false;
  }
}

bool windowFilterReference(const ImageView& src, const Image& dst, WindowFilter kind, int32_t radius,
                           uint32_t channelMask) noexcept {
  try {
    return run(src, dst, kind, radius, channelMask, true);
  } catch (...) {
    return false;
  }
}

// A 3 x 3 median: a lone outlying pixel is outvoted by its eight neighbours.
bool despeckle(const ImageView& src, const Image& dst, uint32_t channelMask) noexcept {
  return windowFilter(src, dst, WindowFilter::Median, 1, channelMask);
}

bool dustAndScratches(const ImageView& src, const Image& dst, int32_t side, int32_t threshold, double amount,
                      uint32_t channelMask) noexcept {
  if (!pairOk(src, dst)) return false;
  // The window is always odd: side / 2 is the radius, so sides 4 and 5 both give a 5 x 5 window,
  // and the lower limit of 2 ensures a radius of at least 1.
  side = std::clamp(side, 2, 101);
  if (!windowFilter(src, dst, WindowFilter::Median, side / 2, channelMask)) return false;
  threshold = std::clamp(threshold, 0, 255);
  amount = clampReal(amount, 0.0, 1.0);
  const int32_t ch = src.format.channels;
  for (int32_t y = 0; y < src.height; ++y) {
    const uint8_t* s = rowOf(src, y);
    uint8_t* d = rowOf(dst, y);
    for (int32_t i = 0; i < src.width * ch; ++i) {
      const int32_t v = s[i], m = d[i];
      // Only samples that differ from their median by more than the threshold are moved: with
      // threshold 50 and amount 0.5, 200 over a median of 100 becomes 150, while 140 stays.
      // Unselected channels already equal src in dst, so their difference is 0 and they pass
      // through. src is read after dst was filled, so the two need separate memory.
      d[i] = std::abs(m - v) > threshold ? clampByte(v + amount * (m - v)) : uint8_t(v);
    }
  }
  return true;
}

}  // namespace pf
