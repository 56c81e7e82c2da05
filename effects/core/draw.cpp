// Drawing primitives. Pixels are BGRA32 (blue, green, red, fourth byte); a stamp value s
// moves a colour byte p toward the brush byte c as c + trunc((p - c) x s / 255), mod 256.
#include "core/draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/prim_fast_paths.h"
#include "core/prim_math.h"
#include "core/prim_state.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qiv {

DrawState& Draw() {
  static DrawState state;
  return state;
}

namespace {

// Position of a point under the form: wrapped into the picture, or false when clipped.
inline bool Place(const Surface& s, bool wrap, int64_t x, int64_t y, int& px, int& py) {
  if (wrap) {
    px = WrapIndex(x, s.width);
    py = WrapIndex(y, s.height);
    return true;
  }
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return false;
  px = static_cast<int>(x);
  py = static_cast<int>(y);
  return true;
}

// trunc((p - c) x s / 255) for the brush blend; the sum stays in 0..255.
inline uint8_t BlendToward(uint8_t p, uint8_t c, uint8_t s) {
  int d = (static_cast<int>(p) - c) * s;
  return static_cast<uint8_t>(c + d / 255);
}

// Fall-off of the stamp profile at distance d.
inline float FallOff(float d, float R, float E) {
  if (d > R) return 0.0f;
  double x = std::pow(static_cast<double>(d) / static_cast<double>(R), static_cast<double>(E));
  double f = x < 0.5 ? 1.0 - 2.0 * x * x : 2.0 * (1.0 - x) * (1.0 - x);
  return static_cast<float>(f);
}

// floor(a / b) and ceil(a / b) for b > 0.
inline int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && (a < 0)) --q;
  return q;
}
inline int64_t CeilDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && (a > 0)) ++q;
  return q;
}

// The k in [kLo, kHi] with lo <= S + k T <= hi, narrowed in place; false when none.
bool NarrowSteps(int64_t S, int64_t T, int64_t lo, int64_t hi, int64_t& kLo, int64_t& kHi) {
  if (T == 0) {
    if (S < lo || S > hi) return false;
  } else if (T > 0) {
    kLo = std::max(kLo, CeilDiv(lo - S, T));
    kHi = std::min(kHi, FloorDiv(hi - S, T));
  } else {
    kLo = std::max(kLo, CeilDiv(S - hi, -T));
    kHi = std::min(kHi, FloorDiv(S - lo, -T));
  }
  return kLo <= kHi;
}

}  // namespace

void BuildBrushStamp() {
  DrawState& st = Draw();
  int r = std::clamp(st.brushRadius, 0, kMaxStampRadius);
  float hardness = st.brushHardness;
  if (!(hardness <= 1.0f)) hardness = 1.0f;
  std::memset(st.stampProfile, 0, sizeof st.stampProfile);
  st.stampRadius = r;
  const size_t side = static_cast<size_t>(2 * r);
  st.brushStamp.assign(side * side, 255);
  st.stampBytes.assign(side * side * 4, 255);
  if (r == 0) return;

  const float R = static_cast<float>(r);
  // Hardness 1 makes the exponent infinite: (d / R)^E is 0 inside the radius.
  const float E = hardness == 1.0f ? std::numeric_limits<float>::infinity()
                                   : static_cast<float>(0.5 / (1.0 - static_cast<double>(hardness)));
  float win[5];
  float sum = 0.0f;
  for (int i = 0; i < 5; ++i) {
    float d = static_cast<float>(std::fabs((i + 0.5) * 0.2 - 0.5));
    win[i] = FallOff(d, R, E);
    sum = static_cast<float>(sum + win[i]);
  }
  // The stamp reads entries up to floor(5 x dist + 0.5) <= 5r for dist < r, so the walk
  // stops there: the unbounded form never ends when rounding leaves the sum above the
  // threshold, and it would run past the 4096 entries.
  const int limit = std::min(kStampProfileSize, 5 * r + 1);
  float d = 0.4f;
  for (int k = 0; k < limit && (d < R || static_cast<double>(sum) > 0.00001); ++k) {
    int j = k % 5;
    sum = static_cast<float>(sum - win[j]);
    win[j] = FallOff(d, R, E);
    sum = static_cast<float>(sum + win[j]);
    double e = std::floor(static_cast<double>(sum) * 51.0 + 0.5);
    st.stampProfile[k] = static_cast<uint8_t>(e >= 255.0 ? 255 : (e > 0.0 ? static_cast<int>(e) : 0));
    d = static_cast<float>(d + 0.2);
  }

  for (int dy = -r; dy < r; ++dy) {
    for (int dx = -r; dx < r; ++dx) {
      double dist = std::sqrt(static_cast<double>(dx * dx + dy * dy));
      uint8_t value = 255;
      if (dist < r) value = static_cast<uint8_t>(255 - st.stampProfile[static_cast<int>(std::floor(5.0 * dist + 0.5))]);
      size_t i = static_cast<size_t>(dy + r) * side + static_cast<size_t>(dx + r);
      st.brushStamp[i] = value;
      st.stampBytes[i * 4 + 0] = value;
      st.stampBytes[i * 4 + 1] = value;
      st.stampBytes[i * 4 + 2] = value;
    }
  }
}

void StampBrushReference(const Surface& s, bool wrap, int x, int y) {
  if (!s.valid()) return;
  const DrawState& st = Draw();
  const uint8_t col[3] = {st.brushColour[2], st.brushColour[1], st.brushColour[0]};
  const int r = st.stampRadius;
  int px, py;
  if (r < 2) {
    if (!Place(s, wrap, x, y, px, py)) return;
    uint8_t* p = PixelAt(s, px, py);
    p[0] = col[0];
    p[1] = col[1];
    p[2] = col[2];
    return;
  }
  const int side = 2 * r;
  for (int i = 0; i < side; ++i) {
    for (int j = 0; j < side; ++j) {
      if (!Place(s, wrap, static_cast<int64_t>(x) - r + j, static_cast<int64_t>(y) - r + i, px, py)) continue;
      uint8_t sv = st.brushStamp[static_cast<size_t>(i) * side + j];
      uint8_t* p = PixelAt(s, px, py);
      for (int c = 0; c < 3; ++c) p[c] = BlendToward(p[c], col[c], sv);
    }
  }
}

namespace {

// One run of stamp bytes over contiguous pixel bytes starting at a pixel. The weights of
// the fourth byte are 255, which gives back p exactly whatever c is. Per byte with a = |p - c|:
// q = floor(a s / 255) = (t + 1 + (t >> 8)) >> 8 for t = a s <= 65025, and p' = c +- q.
inline void BlendRun(uint8_t* __restrict dst, const uint8_t* __restrict weights, const uint8_t pattern[4],
                     size_t bytes) {
  size_t k = 0;
#if defined(__SSE2__)
  uint32_t pat;
  std::memcpy(&pat, pattern, 4);
  const __m128i c = _mm_set1_epi32(static_cast<int>(pat));
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
  for (; k + 16 <= bytes; k += 16) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + k));
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + k));
    const __m128i pc = _mm_subs_epu8(p, c), cp = _mm_subs_epu8(c, p);
    const __m128i a = _mm_or_si128(pc, cp);
    const __m128i up = _mm_cmpeq_epi8(cp, zero);  // p >= c
    const __m128i tlo = _mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(s, zero));
    const __m128i thi = _mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(s, zero));
    const __m128i qlo = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(tlo, one), _mm_srli_epi16(tlo, 8)), 8);
    const __m128i qhi = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(thi, one), _mm_srli_epi16(thi, 8)), 8);
    const __m128i q = _mm_packus_epi16(qlo, qhi);
    const __m128i r = _mm_or_si128(_mm_and_si128(up, _mm_add_epi8(c, q)), _mm_andnot_si128(up, _mm_sub_epi8(c, q)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), r);
  }
#endif
  for (; k < bytes; ++k) {
    const int c = pattern[k & 3], p = dst[k];
    const int a = p >= c ? p - c : c - p;
    const int t = a * weights[k];
    const int q = (t + 1 + (t >> 8)) >> 8;
    dst[k] = static_cast<uint8_t>(p >= c ? c + q : c - q);
  }
}

}  // namespace

void StampBrushFast(const Surface& s, bool wrap, int x, int y) {
  const DrawState& st = Draw();
  const int r = st.stampRadius;
  if (!s.valid() || r < 2) {
    StampBrushReference(s, wrap, x, y);
    return;
  }
  const uint8_t pattern[4] = {st.brushColour[2], st.brushColour[1], st.brushColour[0], 0};
  const int side = 2 * r;
  const int w = s.width, h = s.height;
  const int64_t left = static_cast<int64_t>(x) - r;
  const int64_t topRow = static_cast<int64_t>(y) - r;
  if (!wrap) {
    // Clip once per stamp.
    int64_t j0 = std::max<int64_t>(0, -left), j1 = std::min<int64_t>(side, w - left);
    int64_t i0 = std::max<int64_t>(0, -topRow), i1 = std::min<int64_t>(side, h - topRow);
    if (j0 >= j1 || i0 >= i1) return;
    for (int64_t i = i0; i < i1; ++i) {
      uint8_t* row = PixelAt(s, static_cast<int>(left + j0), static_cast<int>(topRow + i));
      const uint8_t* wts = st.stampBytes.data() + (static_cast<size_t>(i) * side + static_cast<size_t>(j0)) * 4;
      BlendRun(row, wts, pattern, static_cast<size_t>(j1 - j0) * 4);
    }
    return;
  }
  // Wrapped: rows and columns in stamp order, each row split where it crosses the edge,
  // so a stamp wider than the picture still lays its pixels in the reference order.
  int ty = WrapIndex(topRow, h);
  const int tx0 = WrapIndex(left, w);
  for (int i = 0; i < side; ++i) {
    const uint8_t* wts = st.stampBytes.data() + static_cast<size_t>(i) * side * 4;
    int j = 0, tx = tx0;
    while (j < side) {
      int run = std::min(side - j, w - tx);
      BlendRun(PixelAt(s, tx, ty), wts + static_cast<size_t>(j) * 4, pattern, static_cast<size_t>(run) * 4);
      j += run;
      tx = 0;
    }
    if (++ty == h) ty = 0;
  }
}

void StampBrushOn(const Surface& s, bool wrap, int x, int y) {
  if (PrimFastPaths()) {
    StampBrushFast(s, wrap, x, y);
  } else {
    StampBrushReference(s, wrap, x, y);
  }
}

void DrawBrushLineOn(const Surface& s, bool wrap, int x0, int y0, int x1, int y1) {
  if (!s.valid()) return;
  const int64_t dx = static_cast<int64_t>(x1) - x0, dy = static_cast<int64_t>(y1) - y0;
  const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  const bool xMajor = 2 * adx > 2 * ady;
  // Along the major axis step j moves one pixel; the minor coordinate has advanced by
  // floor((j x 2|dminor| + |dmajor|) / (2|dmajor|)), which is what the error term of the
  // stepwise form yields (it stays in [2|dminor| - 2|dmajor|, 2|dminor|)).
  const int64_t nMajor = xMajor ? adx : ady, nMinor = xMajor ? ady : adx;
  const int64_t sMajor = (xMajor ? dx : dy) < 0 ? -1 : 1, sMinor = (xMajor ? dy : dx) < 0 ? -1 : 1;
  const int64_t p0 = xMajor ? x0 : y0, q0 = xMajor ? y0 : x0;
  auto minorAt = [&](int64_t j) -> int64_t {
    if (nMajor == 0) return q0;
    unsigned __int128 num = static_cast<unsigned __int128>(j) * (2 * static_cast<uint64_t>(nMinor)) +
                            static_cast<uint64_t>(nMajor);
    int64_t m = static_cast<int64_t>(num / (2 * static_cast<uint64_t>(nMajor)));
    return q0 + sMinor * m;
  };
  const int64_t spacing = Draw().brushSpacing;
  // The counter starts one short of the spacing, so step 0 always stamps; a spacing of 0
  // or less never comes round again.
  const int64_t every = spacing > 0 ? spacing : nMajor + 1;

  int64_t jLo = 0, jHi = nMajor;
  bool any = true;
  if (!wrap) {
    const int64_t r = Draw().stampRadius;
    const int64_t lim = xMajor ? s.width : s.height;
    any = NarrowSteps(p0, sMajor, -r - 1, lim + r, jLo, jHi);
  }
  if (any) {
    int64_t j = CeilDiv(jLo, every) * every;
    for (; j <= jHi; j += every) {
      int64_t a = p0 + sMajor * j, b = minorAt(j);
      int64_t px = xMajor ? a : b, py = xMajor ? b : a;
      if (!wrap && (px < INT32_MIN || px > INT32_MAX || py < INT32_MIN || py > INT32_MAX)) continue;
      StampBrushOn(s, wrap, static_cast<int>(wrap ? WrapIndex(px, s.width) : px),
                   static_cast<int>(wrap ? WrapIndex(py, s.height) : py));
    }
  }
  StampBrushOn(s, wrap, x1, y1);
}

void DrawLineOn(const Surface& s, bool wrap, bool ramp, int x0, int y0, int x1, int y1) {
  if (!s.valid()) return;
  const int64_t dx = static_cast<int64_t>(x1) - x0, dy = static_cast<int64_t>(y1) - y0;
  const int64_t n = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
  if (n == 0) return;
  DrawState& st = Draw();
  const int64_t stepX = dx * 65536 / n, stepY = dy * 65536 / n;
  const int64_t X0 = static_cast<int64_t>(x0) * 65536, Y0 = static_cast<int64_t>(y0) * 65536;
  int64_t inc[3] = {0, 0, 0};
  if (ramp)
    for (int c = 0; c < 3; ++c) inc[c] = static_cast<int64_t>(st.lineColour[c]) * 65536 / n;

  int64_t kLo = 0, kHi = n - 1;
  bool any = true;
  if (!wrap) {
    // Only the steps whose point lies inside are visited.
    any = NarrowSteps(X0, stepX, 0, static_cast<int64_t>(s.width) * 65536 - 1, kLo, kHi) &&
          NarrowSteps(Y0, stepY, 0, static_cast<int64_t>(s.height) * 65536 - 1, kLo, kHi);
  }
  if (any) {
    const uint8_t plain[3] = {static_cast<uint8_t>(st.lineColour[2]), static_cast<uint8_t>(st.lineColour[1]),
                              static_cast<uint8_t>(st.lineColour[0])};
    int64_t X = X0 + kLo * stepX, Y = Y0 + kLo * stepY;
    for (int64_t k = kLo; k <= kHi; ++k, X += stepX, Y += stepY) {
      int px, py;
      if (!Place(s, wrap, X >> 16, Y >> 16, px, py)) continue;
      uint8_t* p = PixelAt(s, px, py);
      if (ramp) {
        p[0] = static_cast<uint8_t>((k * inc[2]) >> 16);
        p[1] = static_cast<uint8_t>((k * inc[1]) >> 16);
        p[2] = static_cast<uint8_t>((k * inc[0]) >> 16);
      } else {
        p[0] = plain[0];
        p[1] = plain[1];
        p[2] = plain[2];
      }
    }
  }
  if (ramp)
    for (int c = 0; c < 3; ++c) st.lineColour[c] = static_cast<int>(((n - 1) * inc[c]) >> 16);
}

namespace {

// Writes the 4-byte value over columns from .. to (inclusive) of one row, in the form.
void EllipseSpan(const Surface& s, bool wrap, int64_t row, int64_t from, int64_t to, uint32_t colour) {
  if (wrap) {
    row = WrapIndex(row, s.height);
  } else if (row < 0 || row >= s.height) {
    return;
  }
  int64_t count = to - from + 1;
  if (count <= 0) return;
  uint32_t* line = reinterpret_cast<uint32_t*>(PixelAt(s, 0, static_cast<int>(row)));
  if (!wrap) {
    from = std::max<int64_t>(from, 0);
    to = std::min<int64_t>(to, s.width - 1);
    for (int64_t x = from; x <= to; ++x) line[x] = colour;
    return;
  }
  if (count >= s.width) {
    std::fill(line, line + s.width, colour);
    return;
  }
  int64_t x = WrapIndex(from, s.width);
  while (count > 0) {
    int64_t run = std::min<int64_t>(count, s.width - x);
    std::fill(line + x, line + x + run, colour);
    count -= run;
    x = 0;
  }
}

}  // namespace

void FillEllipseOn(const Surface& s, bool wrap, int cx, int cy, int a, int b, uint32_t colour) {
  if (!s.valid() || a <= 0) return;
  const int64_t A = std::min(a, kMaxEllipseRadius);
  const int64_t B = std::min<int64_t>(b < 0 ? -static_cast<int64_t>(b) : b, kMaxEllipseRadius);
  const int64_t A2 = A * A, B2 = B * B;
  int64_t X = A, Y = 0, Tx = 4 * B2 * A, Ty = 0;
  int64_t d1 = B2 / 2 - 2 * B2 * A + 2 * A2;
  int64_t d2 = A2 / 2 - 4 * B2 * A + 2 * B2;
  // A span repeated on a row it already covered (the second region keeps Y while X
  // shrinks) adds nothing to the union, so each row is filled once at its widest.
  int64_t lastY = -1;
  auto span = [&](int64_t y, int64_t x) {
    if (x <= 0 || y == lastY) return;
    lastY = y;
    EllipseSpan(s, wrap, cy + y, cx - x + 1, cx + x, colour);
    if (y != 0) EllipseSpan(s, wrap, cy - y, cx - x + 1, cx + x, colour);
  };
  int64_t guard = 4 * (A + B) + 16;
  while (d2 < 0 && guard-- > 0) {
    span(Y, X);
    Y += 1;
    Ty += 4 * A2;
    if (d1 < 0) {
      d1 += Ty + 2 * A2;
      d2 += Ty;
    } else {
      X -= 1;
      Tx -= 4 * B2;
      d1 += Ty - Tx + 2 * A2;
      d2 += Ty - Tx + 2 * B2;
    }
  }
  while (X >= 0 && guard-- > 0) {
    span(Y, X);
    X -= 1;
    Tx -= 4 * B2;
    if (d2 < 0) {
      Y += 1;
      Ty += 4 * A2;
      d2 += Ty - Tx + 2 * B2;
    } else {
      d2 += 2 * B2 - Tx;
    }
  }
}

void BlitScaledPicture(int x0, int y0, int srcW, int srcH, int dstW, int dstH, int bufW, int bufH,
                       const uint8_t* src, uint8_t* dst) {
  if (!src || !dst || bufW <= 0 || bufH <= 0 || srcW <= 0 || srcH <= 0) return;
  const float xs = dstW != 0 ? static_cast<float>(static_cast<double>(srcW) / dstW) : 0.0f;
  const float ys = dstH != 0 ? static_cast<float>(static_cast<double>(srcH) / dstH) : 0.0f;
  int64_t X0 = x0, Y0 = y0, DW = dstW, DH = dstH;
  if (X0 + DW >= bufW) DW = bufW - X0;
  if (Y0 + DH >= bufH) DH = bufH - Y0;
  float uStart = 0.0f, vStart = 0.0f;
  if (X0 < 0) {
    DW += X0;
    uStart = static_cast<float>(static_cast<double>(-X0) * xs);
    X0 = 0;
  }
  if (Y0 < 0) {
    DH += Y0;
    vStart = static_cast<float>(static_cast<double>(-Y0) * ys);
    Y0 = 0;
  }
  if (DW <= 0 || DH <= 0) return;
  const size_t srcPitch = static_cast<size_t>(srcW) * 4, dstPitch = static_cast<size_t>(bufW) * 4;
  float v = vStart;
  for (int64_t j = 0; j < DH; ++j, v += ys) {
    const int64_t iy = FloorToInt64(v);
    const float fv = static_cast<float>(v - static_cast<double>(iy));
    uint8_t* out = dst + static_cast<size_t>(Y0 + j) * dstPitch + static_cast<size_t>(X0) * 4;
    float u = uStart;
    for (int64_t i = 0; i < DW; ++i, u += xs, out += 4) {
      const int64_t ix = FloorToInt64(u);
      if (ix < 0 || ix >= srcW || iy < 0 || iy >= srcH) continue;
      const float fu = static_cast<float>(u - static_cast<double>(ix));
      const int64_t ix1 = ix + 1 >= srcW ? srcW - 1 : ix + 1;
      const int64_t iy1 = iy + 1 >= srcH ? srcH - 1 : iy + 1;
      const uint8_t* p00 = src + static_cast<size_t>(iy) * srcPitch + static_cast<size_t>(ix) * 4;
      const uint8_t* p01 = src + static_cast<size_t>(iy1) * srcPitch + static_cast<size_t>(ix) * 4;
      const uint8_t* p10 = src + static_cast<size_t>(iy) * srcPitch + static_cast<size_t>(ix1) * 4;
      const uint8_t* p11 = src + static_cast<size_t>(iy1) * srcPitch + static_cast<size_t>(ix1) * 4;
      for (int c = 0; c < 3; ++c) {
        double a = p00[c] + (static_cast<double>(p01[c]) - p00[c]) * fv;
        double b = p10[c] + (static_cast<double>(p11[c]) - p10[c]) * fv;
        out[c] = static_cast<uint8_t>(TruncToInt(a + (b - a) * fu));
      }
    }
  }
}

int EvaluateBezier(int n, int* xs, int* ys) {
  const DrawState& st = Draw();
  const int m = std::clamp(st.controlCount, 0, kMaxControlPoints);
  n = std::clamp(n, 0, kMaxBezierSamples);
  if (m == 0 || !xs || !ys) return 0;
  float a[kMaxControlPoints];
  for (int k = 0; k < n; ++k) {
    // One sample has no spread of parameters: it is the first control point.
    const float t = n > 1 ? static_cast<float>(static_cast<double>(k) / (n - 1)) : 0.0f;
    for (int axis = 0; axis < 2; ++axis) {
      const int* src = axis == 0 ? st.controlX : st.controlY;
      for (int i = 0; i < m; ++i) a[i] = static_cast<float>(src[i]);
      for (int level = m - 1; level >= 1; --level)
        for (int i = 0; i < level; ++i)
          a[i] = static_cast<float>(a[i] * (1.0 - t) + static_cast<double>(a[i + 1]) * t);
      (axis == 0 ? xs : ys)[k] = TruncToInt(a[0]);
    }
  }
  return n;
}

// ---- Named members on the working buffers ------------------------------------------

void StampBrushWrapped(int x, int y) { StampBrushOn(LayerSurface(), true, x, y); }
void StampBrushClipped(int x, int y) { StampBrushOn(LayerSurface(), false, x, y); }
void DrawBrushLineWrapped(int x0, int y0, int x1, int y1) { DrawBrushLineOn(LayerSurface(), true, x0, y0, x1, y1); }
void DrawBrushLineClipped(int x0, int y0, int x1, int y1) { DrawBrushLineOn(LayerSurface(), false, x0, y0, x1, y1); }
void DrawLineWrapped(int x0, int y0, int x1, int y1) { DrawLineOn(ImageSurface(), true, false, x0, y0, x1, y1); }
void DrawLineClipped(int x0, int y0, int x1, int y1) { DrawLineOn(ImageSurface(), false, false, x0, y0, x1, y1); }
void DrawRampLineWrapped(int x0, int y0, int x1, int y1) { DrawLineOn(ImageSurface(), true, true, x0, y0, x1, y1); }
void DrawRampLineClipped(int x0, int y0, int x1, int y1) { DrawLineOn(ImageSurface(), false, true, x0, y0, x1, y1); }

void FillEllipse(int cx, int cy, int a, int b, uint32_t colour) {
  FillEllipseOn(LayerSurface(), WrapOn(), cx, cy, a, b, colour);
}

void MapTexturedTriangle(const TexVertex corners[3]) {
  const Surface img = ImageSurface();
  if (!img.valid() || !LayerSurface().valid()) return;
  MapTexturedTriangleOn(corners, img.width, img.height, [&](int col, int row, float u, float v) {
    SampleLayerWrappedAt(u, v, (static_cast<size_t>(row) * static_cast<size_t>(img.width) + static_cast<size_t>(col)) * 4);
  });
}

}  // namespace qiv
