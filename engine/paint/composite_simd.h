// Body of the compositor's vector row kernels, compiled once per instruction set. The
// including file defines CORVANE_LANES (4 or 8), includes <cstdint>, <cstring>, <utility>
// and "paint/blend_modes.h" first, then includes this inside an anonymous namespace (so each
// build keeps its own copies) under its target options.
//
// Pixel format: RGBA64, eight pixels (or four) are split into one 32-bit lane per pixel and
// channel. Every step is the reference's unsigned 32-bit integer algebra; modes 11..14 divide
// by a float estimate corrected with the integer remainder (see quotient), the shading
// modes use the reference's double expressions in the same order, and trunc(x * 1.75) is (7x) >> 2.

#ifndef CORVANE_LANES
#error "define CORVANE_LANES before including composite_simd.h"
#endif

constexpr int L = CORVANE_LANES;
typedef uint32_t V __attribute__((vector_size(4 * L)));
typedef int32_t VI __attribute__((vector_size(4 * L)));
typedef int64_t VL __attribute__((vector_size(8 * L)));
typedef float VF __attribute__((vector_size(4 * L)));
typedef double VD __attribute__((vector_size(8 * L)));

#define CV_INLINE inline __attribute__((always_inline))

// Splitting pixels into lanes uses in-lane shuffles only; with eight lanes that leaves the
// pixels in lane order 0 1 4 5 2 3 6 7 (CV_NATURAL swaps them back, and is its own inverse).
// Every kernel of one build loads and stores in the same order, so only code that looks at
// single samples of the view's running colour needs the natural order.
#if CORVANE_LANES == 8
#define CV_EVEN 0, 2, 8, 10, 4, 6, 12, 14
#define CV_ODD 1, 3, 9, 11, 5, 7, 13, 15
#define CV_LO 0, 8, 1, 9, 4, 12, 5, 13
#define CV_HI 2, 10, 3, 11, 6, 14, 7, 15
#define CV_NATURAL 0, 1, 4, 5, 2, 3, 6, 7
constexpr bool kLaneOrderIsNatural = false;
#elif CORVANE_LANES == 4
#define CV_EVEN 0, 2, 4, 6
#define CV_ODD 1, 3, 5, 7
#define CV_LO 0, 4, 1, 5
#define CV_HI 2, 6, 3, 7
#define CV_NATURAL 0, 1, 2, 3
constexpr bool kLaneOrderIsNatural = true;
#else
#error "CORVANE_LANES must be 4 or 8"
#endif

constexpr uint32_t kF = 0xFFFF;

// How far ahead (in pixels) the view's passes ask for a layer's pixels: each pass reads a
// run of every visible layer in turn, and the hardware's stream detection alone does not
// keep that many streams ahead.
constexpr int kPrefetchPixels = 512;

struct Px {
  V r, g, b, a;
};
struct Rgb {
  V r, g, b;
};

CV_INLINE V splat(uint32_t x) { return V{} + x; }
CV_INLINE VD splatD(double x) { return VD{} + x; }
CV_INLINE V vmin(V a, V b) { return a < b ? a : b; }
CV_INLINE V vmax(V a, V b) { return a > b ? a : b; }

// L pixels: each pixel is two 32-bit words, (R | G << 16) and (B | A << 16).
CV_INLINE Px loadPx(const uint16_t* p) {
  V v0, v1;
  __builtin_memcpy(&v0, p, sizeof(V));
  __builtin_memcpy(&v1, p + 2 * L, sizeof(V));
  const V e = __builtin_shufflevector(v0, v1, CV_EVEN);
  const V o = __builtin_shufflevector(v0, v1, CV_ODD);
  return Px{e & 0xFFFF, e >> 16, o & 0xFFFF, o >> 16};
}

CV_INLINE void storePx(uint16_t* p, V r, V g, V b, V a) {
  const V e = r | (g << 16);
  const V o = b | (a << 16);
  const V v0 = __builtin_shufflevector(e, o, CV_LO);
  const V v1 = __builtin_shufflevector(e, o, CV_HI);
  __builtin_memcpy(p, &v0, sizeof(V));
  __builtin_memcpy(p + 2 * L, &v1, sizeof(V));
}

CV_INLINE V loadU(const uint32_t* p) {
  V v;
  __builtin_memcpy(&v, p, sizeof(V));
  return v;
}
CV_INLINE void storeU(uint32_t* p, V v) { __builtin_memcpy(p, &v, sizeof(V)); }

// x div 3 for x < 2^18: the float product lies within 0.01 above x / 3 and never below an
// exact quotient, so truncation gives the integer quotient.
CV_INLINE V div3(V x) {
  const VF f = __builtin_convertvector((VI)x, VF) * (1.0f / 3.0f);
  return (V)__builtin_convertvector(f, VI);
}
CV_INLINE V grey(const Rgb& c) { return div3(c.r + c.g + c.b); }

CV_INLINE VD toD(V x) { return __builtin_convertvector((VI)x, VD); }
// trunc toward zero limited to 0..hi (hi below 2^31).
CV_INLINE V fromD(VD v, double hi) {
  const VD top = splatD(hi), zero = VD{};
  v = v < top ? v : top;
  v = v > zero ? v : zero;
  return (V)__builtin_convertvector(v, VI);
}

// ---- shared steps of the coverage modes --------------------------------------------

CV_INLINE V shiftCh(V c, V d, VI lo) {
  const V down = c >= d ? c - d : V{};
  const V up = vmin(c + d, splat(kF));
  return lo ? down : up;
}
CV_INLINE Rgb shiftByAlpha(const Rgb& S, V a) {
  const VI lo = a < 0x7FFF;
  const V d = lo ? 2 * (0x7FFF - a) : 2 * a - 0xFFFE;
  return Rgb{shiftCh(S.r, d, lo), shiftCh(S.g, d, lo), shiftCh(S.b, d, lo)};
}

CV_INLINE V reliefCh(V dc, V e, VI lo) {
  const V down = dc > e ? dc - e : V{};
  const V up = vmin(dc + e, splat(kF));
  return lo ? down : up;
}
CV_INLINE Rgb reliefOfD(const Rgb& D, V g) {
  const VI lo = g < 0x7FFF;
  const V e = lo ? ((0x7FFF - g) * 7) >> 2 : ((g - 0x7FFF) * 7) >> 2;
  return Rgb{reliefCh(D.r, e, lo), reliefCh(D.g, e, lo), reliefCh(D.b, e, lo)};
}

// Lightening c + (0xFFFF - c) x f and darkening c - c x f are both c + (+-(m x f)).
CV_INLINE V shadeCh(V c, VI light, VL lightL, VD f) {
  const V m = light ? kF - c : c;
  const VD p = toD(m) * f;
  return fromD(toD(c) + (lightL ? p : -p), 65535.0);
}
template <uint32_t Pivot>
CV_INLINE Rgb shade(const Rgb& S, V a, double up, double down) {
  const VI light = a > Pivot;
  const VL lightL = __builtin_convertvector(light, VL);
  const V diff = light ? a - Pivot : Pivot - a;
  const VD f = toD(diff) * (lightL ? splatD(up) : splatD(down));
  return Rgb{shadeCh(S.r, light, lightL, f), shadeCh(S.g, light, lightL, f),
             shadeCh(S.b, light, lightL, f)};
}

CV_INLINE V hardEdge(V a) { return a < 0x1FFF ? V{} : splat(kF); }
CV_INLINE V softEdge(V a) {
  const V ramp = kF - vmin((0x23FF - a) * 64, splat(kF));
  return a < 0x1FFF ? V{} : a < 0x23FF ? ramp : splat(kF);
}

CV_INLINE Rgb select(VI m, const Rgb& x, const Rgb& y) {
  return Rgb{m ? x.r : y.r, m ? x.g : y.g, m ? x.b : y.b};
}
CV_INLINE Rgb allOf(V v) { return Rgb{v, v, v}; }

// floor(num / den) limited to hi, for any 32-bit num, 0 < den < 2^16 and hi <= 2^17: a
// float estimate (within 0.03 of the quotient while that is below 2^17, so off by at most
// one), corrected by the remainder num - q den. The remainder is taken mod 2^32 and its true
// value lies in (-den, 2 den), so read as signed it is exact.
CV_INLINE V quotient(V num, V den, uint32_t hi) {
  const VF numF = __builtin_convertvector((VI)(num >> 16), VF) * 65536.0f + __builtin_convertvector((VI)(num & 0xFFFF), VF);
  const VF est = numF / __builtin_convertvector((VI)den, VF);
  const VI big = est > 131072.0f;
  V q = (V)__builtin_convertvector(big ? VF{} : est, VI);
  VI r = (VI)(num - q * den);
  const VI under = r < 0;
  q = under ? q - 1 : q;
  r = under ? r + (VI)den : r;
  q = r >= (VI)den ? q + 1 : q;
  return big ? splat(hi) : vmin(q, splat(hi));
}

// ---- the 40 modes ------------------------------------------------------------------
// Colour modes give rc from (s, b, g); coverage modes rewrite (S, a) given D.

constexpr double kInv32767 = 1.0 / 32767;
constexpr double kInv65535 = 1.0 / 65535;
constexpr double kInv28672 = 1.0 / 28672;
constexpr double kInv30000 = 1.0 / 30000;

template <int M>
struct VMode;

template <>
struct VMode<0> {};
template <>
struct VMode<1> {
  static CV_INLINE V colour(V s, V b, V) { return (s * b) >> 16; }
};
template <>
struct VMode<2> {
  static CV_INLINE V colour(V s, V b, V) { return kF - (((kF - s) * (kF - b)) >> 16); }
};
template <>
struct VMode<3> {
  static CV_INLINE V colour(V s, V b, V) { return vmin(s, b); }
};
template <>
struct VMode<4> {
  static CV_INLINE V colour(V s, V b, V) { return vmax(s, b); }
};
template <>
struct VMode<5> {
  static CV_INLINE V colour(V s, V b, V) { return s > b ? s - b : b - s; }
};
template <>
struct VMode<6> {
  static CV_INLINE V colour(V s, V b, V) {
    const V x = s + b;
    return kF - (x > kF ? x - kF : kF - x);
  }
};
template <>
struct VMode<7> {
  static CV_INLINE V colour(V s, V b, V) { return s + b - ((s * b) >> 15); }
};
template <>
struct VMode<8> {
  static CV_INLINE V colour(V s, V b, V) {
    return b < 0x7FFF ? (s * b) >> 15 : kF - (((kF - s) * (kF - b)) >> 15);
  }
};
template <>
struct VMode<9> {
  static CV_INLINE V colour(V s, V b, V) {
    return s < 0x7FFF ? (s * b) >> 15 : kF - (((kF - s) * (kF - b)) >> 15);
  }
};
template <>
struct VMode<10> {
  static CV_INLINE V colour(V s, V b, V) {
    const V p = (s * b) >> 16;
    const V q = kF - (((kF - s) * (kF - b)) >> 16);
    return ((q - p) * b + p) >> 16;
  }
};
template <>
struct VMode<11> {
  static CV_INLINE V colour(V s, V b, V) {
    const VI top = s == kF;
    const V den = top ? splat(1) : kF - s;
    return top ? splat(kF) : quotient(b << 16, den, 65535);
  }
};
template <>
struct VMode<12> {
  static CV_INLINE V colour(V s, V b, V) {
    const VI zero = s == 0;
    const V q = quotient((kF - b) << 16, zero ? splat(1) : s, 65536);
    return zero ? V{} : q > kF ? V{} : kF - q;
  }
};
template <>
struct VMode<13> {
  static CV_INLINE V colour(V s, V b, V) {
    const VI top = s == kF;
    return top ? splat(kF) : quotient(b * b, top ? splat(1) : kF - s, 65535);
  }
};
template <>
struct VMode<14> {
  static CV_INLINE V colour(V s, V b, V) {
    const VI top = b == kF;
    return top ? splat(kF) : quotient(s * s, top ? splat(1) : kF - b, 65535);
  }
};
template <>
struct VMode<15> {
  static CV_INLINE V colour(V s, V b, V) { return vmin(s + b, splat(kF)); }
};
template <>
struct VMode<16> {
  static CV_INLINE V colour(V s, V b, V) { return s + b > kF ? s + b - kF : V{}; }
};
template <>
struct VMode<17> {
  static CV_INLINE V colour(V, V b, V g) {
    const V d = 0x7FFF - g;
    const V down = b > d ? b - d : V{};
    const V up = vmin(b + (g - 0x7FFF), splat(kF));
    return g < 0x7FFF ? down : up;
  }
};
template <>
struct VMode<18> {
  static CV_INLINE V colour(V, V b, V g) {
    const VI lo = g < 0x7FFF;
    const V e = lo ? ((0x7FFF - g) * 7) >> 2 : ((g - 0x7FFF) * 7) >> 2;
    const V down = b > e ? b - e : V{};
    const V up = vmin(b + e, splat(kF));
    return lo ? down : up;
  }
};
template <>
struct VMode<19> {
  static CV_INLINE V colour(V, V b, V) { return b; }
};

template <>
struct VMode<20> {
  static CV_INLINE void coverage(Rgb& S, V& a, const Rgb&) {
    S = allOf(splat(kF));
    a = kF - a;
  }
};
template <>
struct VMode<21> {
  static CV_INLINE void coverage(Rgb& S, V& a, const Rgb&) {
    const VI edge = (a - 1) < 0xFEFF;  // 0 < a < 0xFF00
    S = select(edge, allOf(V{}), S);
    a = edge ? splat(kF) : a;
  }
};
template <uint32_t Cap>
CV_INLINE V outlineTint(V a) {
  return a == 0 ? a : a < 0x2FFF ? kF - a : splat(Cap);
}
template <>
struct VMode<22> {
  static CV_INLINE void coverage(Rgb&, V& a, const Rgb&) { a = outlineTint<0x2FFF>(a); }
};
template <>
struct VMode<23> {
  static CV_INLINE void coverage(Rgb&, V& a, const Rgb&) { a = outlineTint<0x7FFF>(a); }
};
template <>
struct VMode<24> {
  static CV_INLINE void coverage(Rgb&, V& a, const Rgb&) { a = a == 0 ? a : kF - a; }
};
template <>
struct VMode<25> {
  static CV_INLINE void coverage(Rgb& S, V& a, const Rgb&) {
    const VI nz = a != 0;
    S = select(nz, allOf(a), S);
    a = nz ? splat(kF) : a;
  }
};
template <>
struct VMode<26> {
  static CV_INLINE void coverage(Rgb& S, V& a, const Rgb&) {
    const VI nz = a != 0;
    S = select(nz, shiftByAlpha(S, a), S);
    a = nz ? splat(kF) : a;
  }
};
template <>
struct VMode<27> {
  static CV_INLINE void coverage(Rgb& S, V& a, const Rgb& D) {
    const VI nz = a != 0;
    const Rgb shifted = shiftByAlpha(S, a);
    S = select(nz, reliefOfD(D, grey(shifted)), S);
    a = nz ? splat(kF) : a;
  }
};
template <>
struct VMode<28> {
  static CV_INLINE void coverage(Rgb& S, V& a, const Rgb& D) {
    const VI nz = a != 0;
    const VI lo = a < 0x7FFF;
    const V a3 = 3 * a;
    const V aLo = a3 >= 0xFFFE ? a3 - 0xFFFE : V{};  // a - 2 (0x7FFF - a), floored at 0
    const Rgb pre = select(lo, S, shiftByAlpha(S, a));
    S = select(nz, reliefOfD(D, grey(pre)), S);
    a = nz ? (lo ? aLo : splat(kF)) : a;
  }
};
template <>
struct VMode<29> {
  static CV_INLINE void coverage(Rgb&, V& a, const Rgb&) {
    const V a5 = 5 * a;
    const V aLo = a5 >= 0x1FFFC ? a5 - 0x1FFFC : V{};  // a - 4 (0x7FFF - a), floored at 0
    a = a == 0 ? a : a >= 0x7FFF ? splat(kF) : aLo;
  }
};
template <>
struct VMode<30> {
  static CV_INLINE void coverage(Rgb& S, V& a, const Rgb&) {
    S = shade<0x7FFF>(S, a, kInv32767, kInv32767);
    a = hardEdge(a);
  }
};
template <>
struct VMode<31> {
  static CV_INLINE void coverage(Rgb& S, V& a, const Rgb&) {
    S = shade<0x7FFF>(S, a, kInv32767, kInv65535);
    a = hardEdge(a);
  }
};
template <>
struct VMode<32> {
  static CV_INLINE void coverage(Rgb& S, V& a, const Rgb&) {
    S = shade<0x8FFE>(S, a, kInv28672, kInv30000);
    a = hardEdge(a);
  }
};
template <>
struct VMode<33> {
  static CV_INLINE void coverage(Rgb& S, V& a, const Rgb&) {
    S = shade<0x8FFE>(S, a, kInv28672, kInv30000);
    a = softEdge(a);
  }
};
template <>
struct VMode<34> {
  static CV_INLINE void coverage(Rgb& S, V& a, const Rgb&) {
    S = shade<0x7FFF>(S, a, kInv32767, kInv32767);
    a = softEdge(a);
  }
};
template <>
struct VMode<35> {
  static CV_INLINE void coverage(Rgb& S, V& a, const Rgb& D) {
    const VI none = a == 0;
    const VI edge = (a - 1) < 0xFEFF;  // 0 < a < 0xFF00
    S = select(none, allOf(splat(kF)), select(edge, D, S));
    a = (none | edge) ? splat(kF) : a;
  }
};
template <>
struct VMode<36> {
  static CV_INLINE void coverage(Rgb&, V& a, const Rgb&) { a = a > 0x7F00 ? V{} : a; }
};
template <>
struct VMode<37> {
  static CV_INLINE void coverage(Rgb&, V& a, const Rgb&) { a = V{}; }
};
template <>
struct VMode<38> {
  static CV_INLINE void coverage(Rgb& S, V& a, const Rgb&) {
    a = grey(S);
    S = allOf(splat(kF));
  }
};
template <>
struct VMode<39> {
  static CV_INLINE void coverage(Rgb& S, V& a, const Rgb&) {
    a = kF - grey(S);
    S = allOf(V{});
  }
};

template <int M>
constexpr ModeFamily kFamilyOf = kBlendModeTable[M].family;

// Steps 1..3: masked source alpha, coverage, coverage-mode rewrite. Returns a; t = 0xFFFF - a.
template <int M, bool Mask>
CV_INLINE V sourceCoverage(const Px& s, const uint16_t* mask, V op, const Rgb& D, Rgb& S) {
  V sA = s.a;
  if constexpr (Mask) {
    const Px m = loadPx(mask);
    const V mg = div3(m.r + m.g + m.b);
    sA = m.a != 0 ? (mg * sA) >> 16 : sA;
  }
  V a = (sA * op) >> 8;
  S = Rgb{s.r, s.g, s.b};
  if constexpr (kFamilyOf<M> == ModeFamily::Coverage) VMode<M>::coverage(S, a, D);
  return a;
}

// Steps 5 and 6 given the base B.
template <int M>
CV_INLINE Rgb blendResult(const Rgb& S, const Rgb& B, V a) {
  const V t = kF - a;
  Rgb R = S;
  if constexpr (kFamilyOf<M> == ModeFamily::Colour) {
    const V g = grey(S);
    R = Rgb{VMode<M>::colour(S.r, B.r, g), VMode<M>::colour(S.g, B.g, g),
            VMode<M>::colour(S.b, B.b, g)};
  }
  return Rgb{(((t * B.r) >> 8) + ((a * R.r) >> 8)) >> 8, (((t * B.g) >> 8) + ((a * R.g) >> 8)) >> 8,
             (((t * B.b) >> 8) + ((a * R.b) >> 8)) >> 8};
}

CV_INLINE V baseCh(V sc, V dc, V k, V km, VI clear, VI opaque) {
  const V mix = (((k * sc) >> 8) + ((km * dc) >> 8)) >> 8;
  return clear ? sc : opaque ? dc : mix;
}

template <int M, bool Mask, bool Preserve>
CV_INLINE void layerGroup(const uint16_t* src, const uint16_t* mask, uint16_t* dst, V op) {
  const Px s = loadPx(src);
  const Px d = loadPx(dst);
  const Rgb D{d.r, d.g, d.b};
  Rgb S;
  const V a = sourceCoverage<M, Mask>(s, mask, op, D, S);
  const V k = ((kF - d.a) * a) >> 16;
  const V km = kF - k;
  const VI clear = d.a == 0, opaque = d.a == kF;
  const Rgb B{baseCh(S.r, d.r, k, km, clear, opaque), baseCh(S.g, d.g, k, km, clear, opaque),
              baseCh(S.b, d.b, k, km, clear, opaque)};
  const Rgb out = blendResult<M>(S, B, a);
  storePx(dst, out.r, out.g, out.b, Preserve ? d.a : vmin(d.a + k, splat(kF)));
}

template <int M, bool Mask, bool Preserve>
void layerRow(const uint16_t* src, const uint16_t* mask, uint16_t* dst, int32_t n,
              const RowParams& p) {
  const V op = splat(p.opacity);
  int32_t i = 0;
  for (; i + L <= n; i += L) {
    const size_t o = 4 * size_t(i);
    const uint16_t* m = nullptr;
    if constexpr (Mask) m = mask + o;
    layerGroup<M, Mask, Preserve>(src + o, m, dst + o, op);
  }
  if (i < n) {
    uint16_t ts[4 * L] = {}, tm[4 * L] = {}, td[4 * L] = {};
    const size_t o = 4 * size_t(i), bytes = size_t(n - i) * 8;
    __builtin_memcpy(ts, src + o, bytes);
    if constexpr (Mask) __builtin_memcpy(tm, mask + o, bytes);
    __builtin_memcpy(td, dst + o, bytes);
    layerGroup<M, Mask, Preserve>(ts, tm, td, op);
    __builtin_memcpy(dst + o, td, bytes);
  }
}

// The view's destination is opaque: B is the running colour, k = 0, no alpha is kept.
template <int M, bool Mask>
CV_INLINE void viewGroup(const uint16_t* src, const uint16_t* mask, uint32_t* ar, uint32_t* ag,
                         uint32_t* ab, V op) {
  const Px s = loadPx(src);
  const Rgb D{loadU(ar), loadU(ag), loadU(ab)};
  Rgb S;
  const V a = sourceCoverage<M, Mask>(s, mask, op, D, S);
  const Rgb out = blendResult<M>(S, D, a);
  storeU(ar, out.r);
  storeU(ag, out.g);
  storeU(ab, out.b);
}

// Lanes past n in the last group compute on the padding of AccRow and are never shown.
template <int M, bool Mask>
void viewRow(const uint16_t* src, const uint16_t* mask, AccRow& acc, int32_t n,
             const RowParams& p) {
  static_assert(kViewChunk % L == 0, "whole groups fit the running colour");
  const V op = splat(p.opacity);
  int32_t i = 0;
  for (; i + L <= n; i += L) {
    const uint16_t* m = nullptr;
    if constexpr (Mask) m = mask + 4 * i;
    // a hint only: the address may lie past the layer and is never read
    __builtin_prefetch(reinterpret_cast<const void*>(uintptr_t(src + 4 * i) + 8 * kPrefetchPixels));
    viewGroup<M, Mask>(src + 4 * i, m, acc.r + i, acc.g + i, acc.b + i, op);
  }
  if (i < n) {
    uint16_t ts[4 * L] = {}, tm[4 * L] = {};
    const size_t bytes = size_t(n - i) * 8;
    __builtin_memcpy(ts, src + 4 * i, bytes);
    if constexpr (Mask) __builtin_memcpy(tm, mask + 4 * i, bytes);
    viewGroup<M, Mask>(ts, tm, acc.r + i, acc.g + i, acc.b + i, op);
  }
}

void ownColourRow(const uint16_t* src, AccRow& acc, int32_t n) {
  int32_t i = 0;
  uint16_t ts[4 * L] = {};
  for (; i < n; i += L) {
    const uint16_t* p = src + 4 * i;
    if (i + L > n) {
      __builtin_memcpy(ts, p, size_t(n - i) * 8);
      p = ts;
    }
    const Px s = loadPx(p);
    storeU(acc.r + i, ((kF * s.r) >> 8) >> 8);
    storeU(acc.g + i, ((kF * s.g) >> 8) >> 8);
    storeU(acc.b + i, ((kF * s.b) >> 8) >> 8);
  }
}

// ---- the view's steps around the layer passes ----------------------------------------

// Runs of L samples; the last one reads a padded copy of src, and writes past n land in the
// padding of AccRow or of the kViewChunk words.
template <class Body>
CV_INLINE void forGroups(const uint16_t* src, int32_t n, Body body) {
  int32_t i = 0;
  for (; i + L <= n; i += L) body(i, src + 4 * i);
  if (i < n) {
    uint16_t ts[4 * L] = {};
    __builtin_memcpy(ts, src + 4 * i, size_t(n - i) * 8);
    body(i, ts);
  }
}

void baseRow(const uint16_t* src, AccRow& acc, int32_t n) {
  forGroups(src, n, [&](int32_t i, const uint16_t* p) __attribute__((always_inline)) {
    const Px s = loadPx(p);
    storeU(acc.r + i, s.r);
    storeU(acc.g + i, s.g);
    storeU(acc.b + i, s.b);
  });
}

void traceRow(const uint16_t* src, AccRow& acc, int32_t n) {
  forGroups(src, n, [&](int32_t i, const uint16_t* p) __attribute__((always_inline)) {
    const Px s = loadPx(p);
    storeU(acc.r + i, (loadU(acc.r + i) + s.r) >> 1);
    storeU(acc.g + i, (loadU(acc.g + i) + s.g) >> 1);
    storeU(acc.b + i, (loadU(acc.b + i) + s.b) >> 1);
  });
}

// Natural pixel order.
CV_INLINE V packedWords(const AccRow& acc, int32_t i) {
  const V w = (loadU(acc.b + i) >> 8) | ((loadU(acc.g + i) >> 8) << 8) | ((loadU(acc.r + i) >> 8) << 16);
  return __builtin_shufflevector(w, w, CV_NATURAL);
}

// Lane order to natural order and back.
void reorderRow(AccRow& acc, int32_t n) {
  for (int32_t i = 0; i < n; i += L) {
    const V r = loadU(acc.r + i), g = loadU(acc.g + i), b = loadU(acc.b + i);
    storeU(acc.r + i, __builtin_shufflevector(r, r, CV_NATURAL));
    storeU(acc.g + i, __builtin_shufflevector(g, g, CV_NATURAL));
    storeU(acc.b + i, __builtin_shufflevector(b, b, CV_NATURAL));
  }
}

void packRow(const AccRow& acc, uint32_t* words, int32_t n) {
  for (int32_t i = 0; i < n; i += L) storeU(words + i, packedWords(acc, i));
}

typedef uint8_t B16 __attribute__((vector_size(16)));
typedef uint32_t Q4 __attribute__((vector_size(16)));

// Four words blue | green << 8 | red << 16 become 12 bytes at the front of 16.
CV_INLINE B16 compact4(Q4 w) {
  const B16 b = (B16)w;
  return __builtin_shufflevector(b, b, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0, 0, 0, 0);
}

void storeBGR(const AccRow& acc, uint8_t* out, int32_t n) {
  const size_t total = size_t(n) * 3;
  int32_t i = 0;
  for (; i + L <= n; i += L) {
    const V w = packedWords(acc, i);
    for (int q = 0; q < L / 4; ++q) {
      Q4 part;
      __builtin_memcpy(&part, reinterpret_cast<const uint32_t*>(&w) + 4 * q, 16);
      const B16 c = compact4(part);
      const size_t o = size_t(i + 4 * q) * 3;
      // 16 bytes when the 4 past the 12 still lie inside the row (the next store rewrites them)
      __builtin_memcpy(out + o, &c, o + 16 <= total ? 16 : 12);
    }
  }
  if (i < n) {
    uint32_t words[L];
    storeU(words, packedWords(acc, i));
    for (int32_t j = 0; i + j < n; ++j) {
      uint8_t* p = out + size_t(i + j) * 3;
      p[0] = uint8_t(words[j]);
      p[1] = uint8_t(words[j] >> 8);
      p[2] = uint8_t(words[j] >> 16);
    }
  }
}

constexpr ViewHelpers kViewHelpers = {baseRow, traceRow, packRow, storeBGR,
                                      kLaneOrderIsNatural ? nullptr : reorderRow};

template <int M>
constexpr ModeKernels modeKernels() {
  return ModeKernels{{{layerRow<M, false, false>, layerRow<M, false, true>},
                      {layerRow<M, true, false>, layerRow<M, true, true>}},
                     {viewRow<M, false>, viewRow<M, true>}};
}

struct ModeTable {
  ModeKernels modes[kBlendModeCount];
};
template <size_t... I>
constexpr ModeTable makeModeTable(std::index_sequence<I...>) {
  return ModeTable{{modeKernels<int(I)>()...}};
}
constexpr ModeTable kModeTable = makeModeTable(std::make_index_sequence<kBlendModeCount>{});

#undef CV_INLINE
#undef CV_EVEN
#undef CV_ODD
#undef CV_LO
#undef CV_HI
#undef CV_NATURAL
