// Row kernels of the pixel exchange: the scalar reference of each operation, and a fast
// path with the per-load choices (alpha lock, which coverage planes exist) hoisted into
// template parameters. Plain copies work in fixed blocks of pixels, which the compiler turns
// into vector code; coverage and mixing use SSE2 lanes where the target has them. The fast
// paths must match the references bit for bit.
//
// Pixel formats: RGBA32 bytes r, g, b, a; RGBA64 uint16 r, g, b, a. 8 to 16 bits: v << 8;
// 16 to 8 bits: v >> 8. Coverage and mixing follow exchange.h.
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "document/exchange.h"
#include "document/fast_paths.h"

namespace plr {

// ---- coverage ------------------------------------------------------------------------

namespace {

inline uint32_t textureCoverage(uint32_t t) { return t >= 128 ? kFullCoverage : ((2 * t) * kFullCoverage) >> 8; }

inline uint32_t maskCoverage(uint32_t m, uint32_t k) { return m < kFullCoverage ? (m * k) >> 16 : k; }

}  // namespace

uint32_t coverageAt(const CoverageSource& cov, int32_t x, int32_t y) {
  size_t i = size_t(y) * size_t(cov.width) + size_t(x);
  uint32_t k = kFullCoverage;
  if (cov.texture) k = textureCoverage(cov.texture[i]);
  if (cov.mask) k = maskCoverage(cov.mask[i], k);
  return k;
}

// ---- loads: reference ------------------------------------------------------------------

void loadRGBA32Reference(const RGBA32LoadJob& job) {
  const int channels = job.lockAlpha ? 3 : 4;
  for (int32_t y = 0; y < job.height; ++y) {
    const uint8_t* s = job.src + size_t(y) * job.srcPitch;
    uint16_t* d = job.dst + size_t(y) * job.dstRowElems;
    for (int32_t x = 0; x < job.width; ++x) {
      uint32_t k = job.cov.active() ? coverageAt(job.cov, x, y) : kFullCoverage;
      for (int c = 0; c < channels; ++c) d[4 * x + c] = mixChannel(s[4 * x + c], d[4 * x + c], k);
    }
  }
}

// ---- loads: fast path ------------------------------------------------------------------

namespace {

constexpr int kBlock = 16;  // pixels per block

template <bool Lock>
void replaceRow(const uint8_t* __restrict s, uint16_t* __restrict d, int32_t n) {
  int32_t x = 0;
  for (; x + kBlock <= n; x += kBlock) {
    const uint8_t* bs = s + 4 * size_t(x);
    uint16_t* bd = d + 4 * size_t(x);
    for (int j = 0; j < 4 * kBlock; ++j) {
      uint16_t v = uint16_t(bs[j] << 8);
      bd[j] = (Lock && (j & 3) == 3) ? bd[j] : v;
    }
  }
  for (; x < n; ++x)
    for (int c = 0; c < (Lock ? 3 : 4); ++c) d[4 * x + c] = uint16_t(s[4 * x + c] << 8);
}

// Classes of a run of coverage values: all 0xFFFF, all 0, or anything else.
constexpr int32_t kRunFull = 0xFFFF, kRunNone = 0, kRunMixed = -1;

inline int32_t runClass(uint32_t all, uint32_t any) {
  return all == kFullCoverage ? kRunFull : any == 0 ? kRunNone : kRunMixed;
}

// Fills k[0..n) and tells whether the run is uniform (an enabled mask is mostly all
// paintable, or all protected, over long runs).
template <bool Tex, bool Mask>
int32_t coverageRow(const uint8_t* t, const uint16_t* m, uint16_t* k, int32_t n) {
  int32_t x = 0;
  uint32_t all = 0xFFFF, any = 0;
#if defined(__SSE2__)
  // For t < 128, (2t x 0xFFFF) >> 8 is t << 9 less one (0 for t = 0); (m x k) >> 16 is the
  // high half of the 16 x 16-bit product.
  const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi16(-1), t127 = _mm_set1_epi16(127);
  __m128i vall = ones, vany = zero;
  for (; x + 8 <= n; x += 8) {
    __m128i v = ones;
    if (Tex) {
      __m128i t16 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t + x)), zero);
      __m128i nonzero = _mm_xor_si128(_mm_cmpeq_epi16(t16, zero), ones);
      v = _mm_add_epi16(_mm_slli_epi16(t16, 9), nonzero);
      v = _mm_or_si128(v, _mm_cmpgt_epi16(t16, t127));
    }
    if (Mask) {
      __m128i m16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + x));
      __m128i keep = _mm_cmpeq_epi16(m16, ones);
      v = _mm_or_si128(_mm_and_si128(keep, v), _mm_andnot_si128(keep, _mm_mulhi_epu16(m16, v)));
    }
    vall = _mm_and_si128(vall, v);
    vany = _mm_or_si128(vany, v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(k + x), v);
  }
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(vall, ones)) != 0xFFFF) all = 0;
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(vany, zero)) != 0xFFFF) any = 1;
#endif
  for (; x < n; ++x) {
    uint32_t v = kFullCoverage;
    if (Tex) v = textureCoverage(t[x]);
    if (Mask) v = maskCoverage(m[x], v);
    k[x] = uint16_t(v);
    all &= v;
    any |= v;
  }
  return runClass(all, any);
}

#if defined(__SSE2__)

// Eight 16-bit lanes of the mixing formula with 16 x 16-bit products only. With
// sv = s << 8, Q = sv x k and P = o x (0xFFFF - k), the formula's
// ((Q >> 8) + (P >> 8)) >> 8 equals hi(Q) + hi(P) + ((lo(Q) >> 8) + (lo(P) >> 8)) >> 8,
// which stays within 16 bits at every step (the true result is at most 0xFFFE).
inline __m128i mixLanes(__m128i s16, __m128i o, __m128i k) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i ones = _mm_set1_epi16(-1);
  __m128i ik = _mm_xor_si128(k, ones);
  __m128i sv = _mm_slli_epi16(s16, 8);
  __m128i qh = _mm_mulhi_epu16(sv, k), ql = _mm_srli_epi16(_mm_mullo_epi16(sv, k), 8);
  __m128i ph = _mm_mulhi_epu16(o, ik), pl = _mm_srli_epi16(_mm_mullo_epi16(o, ik), 8);
  __m128i r = _mm_add_epi16(_mm_add_epi16(qh, ph), _mm_srli_epi16(_mm_add_epi16(ql, pl), 8));
  __m128i full = _mm_cmpeq_epi16(k, ones), none = _mm_cmpeq_epi16(k, zero);
  r = _mm_or_si128(_mm_andnot_si128(full, r), _mm_and_si128(full, sv));
  return _mm_or_si128(_mm_andnot_si128(none, r), _mm_and_si128(none, o));
}

template <bool Lock>
void mixRow(const uint8_t* s, uint16_t* d, const uint16_t* k, int32_t n) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaLanes = Lock ? _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0) : zero;
  int32_t x = 0;
  for (; x + 4 <= n; x += 4) {  // four pixels: 16 bytes in, 16 lanes out
    __m128i sb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * size_t(x)));
    __m128i* pd = reinterpret_cast<__m128i*>(d + 4 * size_t(x));
    __m128i o0 = _mm_loadu_si128(pd), o1 = _mm_loadu_si128(pd + 1);
    __m128i kk = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k + x));
    __m128i kd = _mm_unpacklo_epi16(kk, kk);  // each pixel's k in its four lanes
    __m128i r0 = mixLanes(_mm_unpacklo_epi8(sb, zero), o0, _mm_unpacklo_epi32(kd, kd));
    __m128i r1 = mixLanes(_mm_unpackhi_epi8(sb, zero), o1, _mm_unpackhi_epi32(kd, kd));
    if (Lock) {
      r0 = _mm_or_si128(_mm_andnot_si128(alphaLanes, r0), _mm_and_si128(alphaLanes, o0));
      r1 = _mm_or_si128(_mm_andnot_si128(alphaLanes, r1), _mm_and_si128(alphaLanes, o1));
    }
    _mm_storeu_si128(pd, r0);
    _mm_storeu_si128(pd + 1, r1);
  }
  for (; x < n; ++x)
    for (int c = 0; c < (Lock ? 3 : 4); ++c) d[4 * x + c] = mixChannel(s[4 * x + c], d[4 * x + c], k[x]);
}

#else

template <bool Lock>
void mixRow(const uint8_t* s, uint16_t* d, const uint16_t* k, int32_t n) {
  for (int32_t x = 0; x < n; ++x)
    for (int c = 0; c < (Lock ? 3 : 4); ++c) d[4 * x + c] = mixChannel(s[4 * x + c], d[4 * x + c], k[x]);
}

#endif

using MixRowFn = void (*)(const uint8_t*, uint16_t*, const uint16_t*, int32_t);
using ReplaceRowFn = void (*)(const uint8_t*, uint16_t*, int32_t);
using CoverageRowFn = int32_t (*)(const uint8_t*, const uint16_t*, uint16_t*, int32_t);

// Indexed by [lock], and by [texture][mask] for the coverage rows.
constexpr ReplaceRowFn kReplaceRows[2] = {replaceRow<false>, replaceRow<true>};
constexpr MixRowFn kMixRows[2] = {mixRow<false>, mixRow<true>};
constexpr CoverageRowFn kCoverageRows[2][2] = {{coverageRow<false, false>, coverageRow<false, true>},
                                               {coverageRow<true, false>, coverageRow<true, true>}};

constexpr int32_t kCoverageChunk = 1024;  // coverage is computed this many pixels at a time

}  // namespace

#if defined(__SSE2__)
// A plain replace of a row too large to stay in the caches: 16-byte aligned parts are
// written past them (no read of the old pixels for ownership), the rest as replaceRow does.
void replaceRowStreaming(const uint8_t* __restrict s, uint16_t* __restrict d, int32_t n) {
  int32_t x = 0;
  // Pixels are 8 bytes: an odd start leaves one before the first aligned pair.
  if ((reinterpret_cast<uintptr_t>(d) & 15) != 0) {
    replaceRow<false>(s, d, 1);
    x = 1;
  }
  const __m128i zero = _mm_setzero_si128();
  for (; x + 4 <= n; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * size_t(x)));
    __m128i* o = reinterpret_cast<__m128i*>(d + 4 * size_t(x));
    _mm_stream_si128(o, _mm_unpacklo_epi8(zero, v));  // byte b becomes b << 8
    _mm_stream_si128(o + 1, _mm_unpackhi_epi8(zero, v));
  }
  if (x < n) replaceRow<false>(s + 4 * size_t(x), d + 4 * size_t(x), n - x);
}
// Loads of more than this many bytes of pixels stream their stores.
constexpr size_t kStreamingBytes = size_t(32) << 20;
#endif

void loadRGBA32Fast(const RGBA32LoadJob& job) {
  if (job.width <= 0 || job.height <= 0) return;
#if defined(__SSE2__)
  if (!job.cov.active() && !job.lockAlpha && size_t(job.width) * size_t(job.height) * 8 > kStreamingBytes &&
      (reinterpret_cast<uintptr_t>(job.dst) & 7) == 0) {
    for (int32_t y = 0; y < job.height; ++y)
      replaceRowStreaming(job.src + size_t(y) * job.srcPitch, job.dst + size_t(y) * job.dstRowElems, job.width);
    _mm_sfence();  // the streamed stores are seen before anything after the load
    return;
  }
#endif
  if (!job.cov.active()) {
    ReplaceRowFn row = kReplaceRows[job.lockAlpha];
    for (int32_t y = 0; y < job.height; ++y)
      row(job.src + size_t(y) * job.srcPitch, job.dst + size_t(y) * job.dstRowElems, job.width);
    return;
  }
  MixRowFn mix = kMixRows[job.lockAlpha];
  ReplaceRowFn replace = kReplaceRows[job.lockAlpha];
  CoverageRowFn cover = kCoverageRows[job.cov.texture != nullptr][job.cov.mask != nullptr];
  uint16_t k[kCoverageChunk];
  for (int32_t y = 0; y < job.height; ++y) {
    const uint8_t* s = job.src + size_t(y) * job.srcPitch;
    uint16_t* d = job.dst + size_t(y) * job.dstRowElems;
    size_t row = size_t(y) * size_t(job.cov.width);
    const uint8_t* t = job.cov.texture ? job.cov.texture + row : nullptr;
    const uint16_t* m = job.cov.mask ? job.cov.mask + row : nullptr;
    for (int32_t x = 0; x < job.width; x += kCoverageChunk) {
      int32_t n = job.width - x < kCoverageChunk ? job.width - x : kCoverageChunk;
      switch (cover(t ? t + x : nullptr, m ? m + x : nullptr, k, n)) {
        case kRunFull: replace(s + 4 * size_t(x), d + 4 * size_t(x), n); break;
        case kRunNone: break;
        default: mix(s + 4 * size_t(x), d + 4 * size_t(x), k, n);
      }
    }
  }
}

void loadRGBA32(const RGBA32LoadJob& job) {
  if (fastPathsEnabled())
    loadRGBA32Fast(job);
  else
    loadRGBA32Reference(job);
}

// ---- reads ------------------------------------------------------------------------------

void readRGBA32Reference(const RGBA64ReadJob& job) {
  for (int32_t y = 0; y < job.height; ++y) {
    const uint16_t* s = job.src + size_t(y) * job.srcRowElems;
    uint8_t* d = job.dst + size_t(y) * job.dstPitch;
    for (int32_t i = 0; i < 4 * job.width; ++i) d[i] = uint8_t(s[i] >> 8);
  }
}

namespace {
void readRow(const uint16_t* __restrict s, uint8_t* __restrict d, int32_t n) {
  int32_t x = 0;
  for (; x + kBlock <= n; x += kBlock) {
    const uint16_t* bs = s + 4 * size_t(x);
    uint8_t* bd = d + 4 * size_t(x);
    for (int j = 0; j < 4 * kBlock; ++j) bd[j] = uint8_t(bs[j] >> 8);
  }
  for (int32_t i = 4 * x; i < 4 * n; ++i) d[i] = uint8_t(s[i] >> 8);
}
}  // namespace

void readRGBA32Fast(const RGBA64ReadJob& job) {
  for (int32_t y = 0; y < job.height; ++y)
    readRow(job.src + size_t(y) * job.srcRowElems, job.dst + size_t(y) * job.dstPitch, job.width);
}

void readRGBA32(const RGBA64ReadJob& job) {
  if (fastPathsEnabled())
    readRGBA32Fast(job);
  else
    readRGBA32Reference(job);
}

}  // namespace plr
