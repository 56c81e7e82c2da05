// Effect compositor. BGRA32 pixels; S = trunc(src x opacity / 255), D = destination byte,
// integer divisions truncating, results stored as bytes; the fourth byte is never written.
#include "core/compositor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/prim_fast_paths.h"
#include "core/prim_math.h"
#include "core/prim_state.h"
#include "core/tables.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qiv {
namespace {

// Modes that combine each colour byte on its own.
template <class Op>
struct ByteMode {
  // The operation receives both the scaled byte op[s[c]] and the raw s[c] with the opacity,
  // because the normal mode works from the raw byte. Stopping at three leaves the fourth byte
  // alone.
  static inline void Pixel(uint8_t* d, const uint8_t* s, const int* op, int opacity) {
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(Op::Byte(op[s[c]], d[c], s[c], opacity));
  }
};

#if defined(__SSE2__)
// Vector forms on 16-bit lanes holding bytes: S, D and src as in Byte; inv = 255 - opacity.
using V = __m128i;
inline V K(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
// The body is a single macro argument, so a comma in it must sit inside parentheses. The casts to
// void silence warnings for operands a mode does not use.
#define QIV_VEC(body) \
  static constexpr bool kVec = true; \
  static inline V Vec(V S, V D, V src, V inv) { (void)S; (void)D; (void)src; (void)inv; body }
#else
#define QIV_VEC(body) static constexpr bool kVec = false;
#endif

// The sum reaches at most 510, which fits a signed 16-bit lane, so the signed minimum is exact.
struct OpAdd {
  static int Byte(int S, int D, int, int) { return std::min(255, D + S); }
  QIV_VEC(return _mm_min_epi16(_mm_add_epi16(D, S), K(255));)
};
struct OpAverage {
  static int Byte(int S, int D, int, int) { return (D + S) / 2; }
  QIV_VEC(return _mm_srli_epi16(_mm_add_epi16(D, S), 1);)
};
// The product reaches at most 65025, which fits 16 bits only as unsigned, hence the logical shift.
// Dividing by 256 rather than 255 shows at the ends: S = 0 over D = 0 gives 255 - 254 = 1.
struct OpScreen {
  static int Byte(int S, int D, int, int) { return 255 - (255 - D) * (255 - S) / 256; }
  QIV_VEC(return _mm_sub_epi16(K(255), _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(K(255), D), _mm_sub_epi16(K(255), S)), 8));)
};
// Mixes the multiply result m and the screen result c, weighted by the destination. For S = D =
// 128, m = 64 and c = 192, so the byte is (64 x 127 + 192 x 128) / 256 = 127.
struct OpSoftLight {
  static constexpr bool kVec = false;
  static int Byte(int S, int D, int, int) {
    int m = D * S / 256;
    int c = 255 - (255 - D) * (255 - S) / 256;
    return (m * (255 - D) + c * D) / 256;
  }
};
struct OpSubtract {
  static int Byte(int S, int D, int, int) { return std::max(0, D - S); }
  QIV_VEC(return _mm_max_epi16(_mm_sub_epi16(D, S), K(0));)
};
// Larger minus smaller equals the absolute difference and never goes negative in a lane.
struct OpDifference {
  static int Byte(int S, int D, int, int) { return std::abs(S - D); }
  QIV_VEC(return _mm_sub_epi16(_mm_max_epi16(S, D), _mm_min_epi16(S, D));)
};
// Division by 256 makes 255 times 255 come out as 254, so white over white loses one level.
struct OpMultiply {
  static int Byte(int S, int D, int, int) { return std::min(255, D * S / 256); }
  QIV_VEC(return _mm_min_epi16(_mm_srli_epi16(_mm_mullo_epi16(D, S), 8), K(255));)
};
struct OpLighten {
  static int Byte(int S, int D, int, int) { return std::max(D, S); }
  QIV_VEC(return _mm_max_epi16(D, S);)
};
struct OpDarken {
  static int Byte(int S, int D, int, int) { return std::min(D, S); }
  QIV_VEC(return _mm_min_epi16(D, S);)
};
// Set from the built tables at the start of every composite.
const uint8_t (*g_hardLight)[256] = nullptr;
// The table is indexed by scaled source first and destination second. The pointer is null until
// BuildOpacityTable has run, so no row or pixel function of this mode may be called before it.
struct OpHardLight {
  static constexpr bool kVec = false;
  static int Byte(int S, int D, int, int) { return g_hardLight[S][D]; }
};
// Starts from the raw source byte and adds back the part of the destination that the opacity
// leaves. With src = 100, D = 200 and opacity 200 this is 100 + 100 x 55 / 256 = 121. At opacity
// 255 the added term is zero and the source is copied exactly.
struct OpNormal {
  static int Byte(int, int D, int src, int opacity) { return src + (D - src) * (255 - opacity) / 256; }
  // src + trunc(e x inv / 256) with e = D - src: the magnitude scaled, then the sign put back.
  QIV_VEC(const V e = _mm_sub_epi16(D, src); const V neg = _mm_cmpgt_epi16(K(0), e);
          const V a = _mm_max_epi16(e, _mm_sub_epi16(K(0), e));
          const V q = _mm_srli_epi16(_mm_mullo_epi16(a, inv), 8);
          return _mm_add_epi16(src, _mm_sub_epi16(_mm_xor_si128(q, neg), neg));)
};
struct OpAnd {
  static int Byte(int S, int D, int, int) { return D & S; }
  QIV_VEC(return _mm_and_si128(D, S);)
};
struct OpXor {
  static int Byte(int S, int D, int, int) { return D ^ S; }
  QIV_VEC(return _mm_xor_si128(D, S);)
};
struct OpOr {
  static int Byte(int S, int D, int, int) { return D | S; }
  QIV_VEC(return _mm_or_si128(D, S);)
};
#undef QIV_VEC

// Modes 10 and 11: hue and saturation from one pixel, value from the other. The pixel's
// byte 0 takes the red role and byte 2 the blue role in both conversions.
template <bool KeepDestHue>
struct HsvMode {
  // The destination is converted first and its three results saved, because w is reused for the
  // source. Hue and saturation always travel as a pair: a grey pixel has hue -1 with saturation 0,
  // and HsvToRgb then takes its grey branch without using the hue.
  static inline void Pixel(uint8_t* d, const uint8_t* s, const int* op, int) {
    HsvColour w;
    w.red = d[0];
    w.green = d[1];
    w.blue = d[2];
    RgbToHsv(w);
    const float hue = w.hue, sat = w.saturation, val = w.value;
    w.red = op[s[0]];
    w.green = op[s[1]];
    w.blue = op[s[2]];
    RgbToHsv(w);
    if (KeepDestHue) {
      w.hue = hue;
      w.saturation = sat;
    } else {
      w.value = val;
    }
    HsvToRgb(w);
    d[0] = static_cast<uint8_t>(w.red);
    d[1] = static_cast<uint8_t>(w.green);
    d[2] = static_cast<uint8_t>(w.blue);
  }
};

template <bool OverBlack>
struct ConditionalMode {
  // Blackness is judged on the three destination colour bytes before any is written. A chosen
  // pixel is replaced by the scaled source, not mixed with the destination: source 200 at opacity
  // 128 stores 100.
  static inline void Pixel(uint8_t* d, const uint8_t* s, const int* op, int) {
    const bool black = d[0] == 0 && d[1] == 0 && d[2] == 0;
    if (black == OverBlack) {
      d[0] = static_cast<uint8_t>(op[s[0]]);
      d[1] = static_cast<uint8_t>(op[s[1]]);
      d[2] = static_cast<uint8_t>(op[s[2]]);
    }
  }
};

// Being a template, the loop calls the mode directly instead of through a pointer per pixel. The
// __restrict qualifiers require that source and destination do not overlap, which CompositeFast
// checks beforehand.
template <class M>
void Row(uint8_t* __restrict d, const uint8_t* __restrict s, int n, const int* op, int opacity) {
  for (int i = 0; i < n; ++i) M::Pixel(d + 4 * i, s + 4 * i, op, opacity);
}

#if defined(__SSE2__)
// Four pixels at a time: S = floor(src x opacity / 255) as (t + 1 + (t >> 8)) >> 8 with
// t = src x opacity, the mode on 16-bit lanes, and the fourth byte put back from D.
template <class Op>
void VectorRow(uint8_t* __restrict d, const uint8_t* __restrict s, int n, const int* op, int opacity) {
  const V zero = _mm_setzero_si128(), one = K(1), opv = K(opacity), inv = K(255 - opacity);
  const V colour = _mm_set1_epi32(0x00FFFFFF);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const V D = _mm_loadu_si128(reinterpret_cast<const V*>(d + 4 * i));
    const V src = _mm_loadu_si128(reinterpret_cast<const V*>(s + 4 * i));
    V half[2];
    for (int h = 0; h < 2; ++h) {
      const V D16 = h ? _mm_unpackhi_epi8(D, zero) : _mm_unpacklo_epi8(D, zero);
      const V s16 = h ? _mm_unpackhi_epi8(src, zero) : _mm_unpacklo_epi8(src, zero);
      const V t = _mm_mullo_epi16(s16, opv);
      // This matches the scalar opacity table without a division. For src = 200 and opacity 200, t
      // = 40000 and (40000 + 1 + 156) >> 8 = 156, as 40000 / 255 truncates. The largest sum,
      // 65280, still fits the unsigned lane.
      const V S16 = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, one), _mm_srli_epi16(t, 8)), 8);
      // Masking to the low byte mirrors the scalar cast to uint8_t and keeps the saturating pack
      // below from altering a value.
      half[h] = _mm_and_si128(Op::Vec(S16, D16, s16, inv), K(0xFF));
    }
    const V r = _mm_packus_epi16(half[0], half[1]);
    _mm_storeu_si128(reinterpret_cast<V*>(d + 4 * i), _mm_or_si128(_mm_and_si128(colour, r), _mm_andnot_si128(colour, D)));
  }
  // The last zero to three pixels go through the scalar loop, so no load or store reaches past the
  // run.
  Row<ByteMode<Op>>(d + 4 * i, s + 4 * i, n - i, op, opacity);
}
#endif

template <class M>
struct RowOf {
  static constexpr BlendRowFn fn = &Row<M>;
};
#if defined(__SSE2__)
// The choice must be made with if constexpr: operations with kVec false have no Vec member, so
// instantiating VectorRow for them would not compile.
template <class Op>
constexpr BlendRowFn PickRow() {
  if constexpr (Op::kVec) {
    return &VectorRow<Op>;
  } else {
    return &Row<ByteMode<Op>>;
  }
}
template <class Op>
struct RowOf<ByteMode<Op>> {
  static constexpr BlendRowFn fn = PickRow<Op>();
};
#endif

template <class M>
constexpr BlendModeInfo Entry(int mode, const char* name, BlendFamily family) {
  return BlendModeInfo{mode, name, family, &M::Pixel, RowOf<M>::fn};
}

// Also refreshes the hard light pointer, so both composite paths must call this before touching a
// pixel. The table truncates: at opacity 200, entry 100 is 20000 / 255 = 78. The opacity must
// already be limited to 0..255.
void BuildOpacityTable(int opacity, int table[256]) {
  g_hardLight = Tables().HardLightTable;
  for (int v = 0; v < 256; ++v) table[v] = v * opacity / 255;
}

bool Usable(const uint8_t* src, uint8_t* dst, int w, int h) { return src && dst && w > 0 && h > 0; }

// When the source and destination are the same buffer, updated pixels are read again; the
// reference order defines that case, so only the reference handles it.
bool Aliased(const uint8_t* src, const uint8_t* dst, int w, int h) {
  // Two half-open byte ranges overlap when each starts before the other ends, so buffers that
  // merely touch do not count.
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  return src < dst + bytes && dst < src + bytes;
}

}  // namespace

// FindBlendMode uses the mode number as the array index, so each entry must stay at the position
// equal to its number.
const BlendModeInfo kBlendModes[kBlendModeCount] = {
    Entry<ByteMode<OpAdd>>(0, "add", BlendFamily::Arithmetic),
    Entry<ByteMode<OpAverage>>(1, "average", BlendFamily::Arithmetic),
    Entry<ByteMode<OpScreen>>(2, "screen", BlendFamily::Arithmetic),
    Entry<ByteMode<OpSoftLight>>(3, "soft light", BlendFamily::Arithmetic),
    Entry<ByteMode<OpSubtract>>(4, "subtract", BlendFamily::Arithmetic),
    Entry<ByteMode<OpDifference>>(5, "difference", BlendFamily::Arithmetic),
    Entry<ByteMode<OpMultiply>>(6, "multiply", BlendFamily::Arithmetic),
    Entry<ByteMode<OpLighten>>(7, "lighten", BlendFamily::Arithmetic),
    Entry<ByteMode<OpDarken>>(8, "darken", BlendFamily::Arithmetic),
    Entry<ByteMode<OpHardLight>>(9, "hard light", BlendFamily::Table),
    Entry<HsvMode<true>>(10, "value", BlendFamily::Hsv),
    Entry<HsvMode<false>>(11, "colour", BlendFamily::Hsv),
    Entry<ByteMode<OpNormal>>(12, "normal", BlendFamily::Normal),
    Entry<ByteMode<OpAnd>>(13, "and", BlendFamily::Bitwise),
    Entry<ByteMode<OpXor>>(14, "xor", BlendFamily::Bitwise),
    Entry<ByteMode<OpOr>>(15, "or", BlendFamily::Bitwise),
    Entry<ConditionalMode<false>>(16, "over non-black", BlendFamily::Conditional),
    Entry<ConditionalMode<true>>(17, "over black", BlendFamily::Conditional),
};

const BlendModeInfo* FindBlendMode(int mode) {
  if (mode < 0 || mode >= kBlendModeCount) return nullptr;
  return &kBlendModes[mode];
}

// Visits destination pixels row by row and left to right, reading the source as it goes. That
// order defines the result when the buffers overlap, so it must not change.
void CompositeReference(const uint8_t* src, uint8_t* dst, int w, int h, bool wrap, const CompositeParams& p) {
  const BlendModeInfo* mode = FindBlendMode(p.blendMode);
  if (!mode || !Usable(src, dst, w, h)) return;
  const int opacity = std::clamp(p.opacity, 0, 255);
  int table[256];
  BuildOpacityTable(opacity, table);
  for (int y = 0; y < h; ++y) {
    // The sum is taken in 64 bits because a large offset would overflow an int. When clipping, a
    // row or column whose source lies outside leaves its destination pixels as they were.
    int64_t sy = static_cast<int64_t>(y) + p.offsetY;
    if (sy < 0 || sy >= h) {
      if (!wrap) continue;
      sy = WrapIndex(sy, h);
    }
    for (int x = 0; x < w; ++x) {
      int64_t sx = static_cast<int64_t>(x) + p.offsetX;
      if (sx < 0 || sx >= w) {
        if (!wrap) continue;
        sx = WrapIndex(sx, w);
      }
      const uint8_t* s = src + (static_cast<size_t>(sy) * static_cast<size_t>(w) + static_cast<size_t>(sx)) * 4;
      uint8_t* d = dst + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
      mode->pixel(d, s, table, opacity);
    }
  }
}

// Works out the column split once, then hands each row to the mode's row function in one or two
// contiguous pieces, so there is no bounds test per pixel.
void CompositeFast(const uint8_t* src, uint8_t* dst, int w, int h, bool wrap, const CompositeParams& p) {
  const BlendModeInfo* mode = FindBlendMode(p.blendMode);
  if (!mode || !Usable(src, dst, w, h)) return;
  if (Aliased(src, dst, w, h)) {
    CompositeReference(src, dst, w, h, wrap, p);
    return;
  }
  const int opacity = std::clamp(p.opacity, 0, 255);
  int table[256];
  BuildOpacityTable(opacity, table);
  const size_t pitch = static_cast<size_t>(w) * 4;
  // Columns as at most two contiguous runs: [x0, x1) reads sx = x + dx.
  struct Run {
    int x0, x1;
    int64_t dx;
  } runs[2];
  int nRuns = 0;
  if (wrap) {
    // For w = 10 and offset 3, columns 0..6 read 3..9 with dx = 3, and columns 7..9 read 0..2 with
    // dx = -7. A remainder of zero needs only the first run.
    const int ox = WrapIndex(p.offsetX, w);
    runs[nRuns++] = {0, w - ox, ox};
    if (ox > 0) runs[nRuns++] = {w - ox, w, static_cast<int64_t>(ox) - w};
  } else {
    // For w = 10, offset 3 keeps columns 0..6 and offset -3 keeps 3..9. An offset of w or more
    // either way leaves no run. Widening before the negation keeps the smallest int from
    // overflowing.
    const int64_t lo = std::max<int64_t>(0, -static_cast<int64_t>(p.offsetX));
    const int64_t hi = std::min<int64_t>(w, static_cast<int64_t>(w) - p.offsetX);
    if (lo < hi) runs[nRuns++] = {static_cast<int>(lo), static_cast<int>(hi), p.offsetX};
  }
  for (int y = 0; y < h; ++y) {
    int64_t sy = static_cast<int64_t>(y) + p.offsetY;
    if (sy < 0 || sy >= h) {
      if (!wrap) continue;
      sy = WrapIndex(sy, h);
    }
    uint8_t* drow = dst + static_cast<size_t>(y) * pitch;
    const uint8_t* srow = src + static_cast<size_t>(sy) * pitch;
    for (int r = 0; r < nRuns; ++r) {
      const Run& run = runs[r];
      mode->row(drow + static_cast<size_t>(run.x0) * 4, srow + static_cast<size_t>(run.x0 + run.dx) * 4,
                run.x1 - run.x0, table, opacity);
    }
  }
}

// Both paths check the mode, pointers and sizes themselves, so callers may pass them unchecked.
void CompositeOn(const uint8_t* src, uint8_t* dst, int w, int h, bool wrap, const CompositeParams& p) {
  if (PrimFastPaths()) {
    CompositeFast(src, dst, w, h, wrap, p);
  } else {
    CompositeReference(src, dst, w, h, wrap, p);
  }
}

// One instance shared by all callers. Its values persist between calls, so an effect must set
// every parameter it depends on before compositing.
CompositorState& Compositor() {
  static CompositorState state;
  return state;
}

void CompositeEffectLayer(const uint8_t* source) {
  const CompositorState& cs = Compositor();
  const Surface img = ImageSurface();
  if (!img.valid()) return;
  if (source) {
    // The source comes without a size, so it must hold at least width x height x 4 bytes of the
    // image's dimensions.
    CompositeOn(source, img.pixels, img.width, img.height, WrapOn(), cs.params);
    return;
  }
  const Surface target = SlotSurface(cs.CompositeTarget);
  if (!target.valid()) return;
  // The roles swap here: the image becomes the source and the slot is written. The image's size is
  // used for both, so the slot must be at least that large.
  CompositeOn(img.pixels, target.pixels, img.width, img.height, WrapOn(), cs.params);
}

// ---- HSV ----------------------------------------------------------------------------

HsvColour& HsvWork() {
  static HsvColour work;
  return work;
}

void RgbToHsv(HsvColour& c) {
  const int mx = std::max(c.red, std::max(c.green, c.blue));
  const int mn = std::min(c.red, std::min(c.green, c.blue));
  c.value = static_cast<float>(mx);
  c.saturation = mx != 0 ? static_cast<float>(static_cast<double>(mx - mn) / mx) : 0.0f;
  // Zero saturation means black or grey. Returning here also keeps delta from being zero in the
  // divisions below.
  if (c.saturation == 0.0f) {
    c.hue = -1.0f;
    return;
  }
  const double delta = static_cast<double>(mx) - mn;
  double h;
  // Ties go to red, then green. The sector is measured from the winning channel: red 255, green 0,
  // blue 128 gives about -30 degrees, which the loops below bring to about 330.
  if (c.red == mx) {
    h = (static_cast<double>(c.green) - c.blue) / delta;
  } else if (c.green == mx) {
    h = 2.0 + (static_cast<double>(c.blue) - c.red) / delta;
  } else {
    h = 4.0 + (static_cast<double>(c.red) - c.green) / delta;
  }
  float hue = static_cast<float>(60.0 * h);
  while (hue < 0.0f) hue = static_cast<float>(hue + 360.0);
  while (hue >= 360.0f) hue = static_cast<float>(hue - 360.0);
  c.hue = hue;
}

// Splits the hue into a sector i and a fraction f, then assigns four precomputed levels to the
// channels. Hue 90, saturation 1, value 200 becomes 1.5, so i = 1 and f = 0.5, giving red 100,
// green 200, blue 0.
void HsvToRgb(HsvColour& c) {
  if (c.saturation > 1.0f) c.saturation = 1.0f;
  const double s = c.saturation, v = c.value;
  if (c.saturation == 0.0f) {
    c.red = c.green = c.blue = TruncToInt(v);
  } else {
    // The hue is overwritten in place, so converting the same colour again without resetting it
    // would divide by 60 twice. The grey branch leaves the hue as it was.
    c.hue = static_cast<float>(static_cast<double>(c.hue) / 60.0);
    const int i = TruncToInt(c.hue);
    const float f = static_cast<float>(static_cast<double>(c.hue) - i);
    const int pv = TruncToInt((1.0 - s) * v);
    const int qv = TruncToInt((1.0 - f * s) * v);
    const int tv = TruncToInt((1.0 - (1.0 - f) * s) * v);
    const int vv = TruncToInt(v);
    switch (i) {
      case 0: c.red = vv; c.green = tv; c.blue = pv; break;
      case 1: c.red = qv; c.green = vv; c.blue = pv; break;
      case 2: c.red = pv; c.green = vv; c.blue = tv; break;
      case 3: c.red = pv; c.green = qv; c.blue = vv; break;
      case 4: c.red = tv; c.green = pv; c.blue = vv; break;
      case 5: c.red = vv; c.green = pv; c.blue = qv; break;
      default: break;  // sectors beyond 5 keep the colour
    }
  }
  c.red = std::min(c.red, 255);
  c.green = std::min(c.green, 255);
  c.blue = std::min(c.blue, 255);
}

void EffectRgbToHsv() { RgbToHsv(HsvWork()); }
void EffectHsvToRgb() { HsvToRgb(HsvWork()); }

}  // namespace qiv
