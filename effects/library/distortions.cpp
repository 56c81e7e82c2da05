// Resampling distortions: Twirl (6), Sine Distortion (13), Slot Displacement (14), Waves (16),
// Pinch (45), Kaleidoscope (49), Zoom (50), Rotate (51) and Tilt (54).
//
// Pixels are BGRA32 (blue, green, red, fourth byte), rows top-down at a pitch of W x 4. Each
// effect copies the ImageBuffer to the LayerBuffer and writes the ImageBuffer from the copy
// through the core's bilinear samplers, which blend with 8-bit weights
//   out = ((top x (256 - fy)) / 256 + (bottom x fy) / 256) / 256
// and write colour bytes only, so the fourth byte stays as it came in (Zoom without smoothing
// copies whole pixels). Geometry is evaluated in double precision and rounded to single
// precision where a value is a float; float-to-int conversions go through clamped helpers.
//
// Fast paths: a sample whose four corners lie inside the picture reads the same four pixels
// under every edge rule, so the fast paths blend those inline and hand every other position
// to the core sampler. Per-pixel trigonometry that depends on one axis only is a row or
// column table holding the same values the per-pixel expression gives.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/prim_fast_paths.h"
#include "core/prim_math.h"
#include "core/prim_state.h"
#include "core/random.h"
#include "core/samplers.h"
#include "core/state.h"
#include "core/tables.h"
#include "library/effect_bodies.h"

namespace qiv {
namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kPi = 3.141592653589793;
constexpr double kPiOver120 = 0.02617993877991494;

enum class Rule : uint8_t { Wrapped, Reduced, Edge, Transparent, At };

// A sampler flag of exactly 1 picks the reduce rule, anything else the edge rule.
Rule SamplerFlagRule(int32_t flag) { return flag == 1 ? Rule::Reduced : Rule::Edge; }

// The bilinear blend of p00, p10 (the next pixel), p01 and p11 into the three colour bytes
// of d, as the core samplers blend. In 16-bit lanes every first-stage sum is at most
// 255 x 256, and (t x w) >> 8 of the second stage is put together from the high and low
// halves of the 32-bit product.
[[gnu::always_inline]] inline void BlendInterior(const uint8_t* p00, const uint8_t* p01, unsigned ux, unsigned uy,
                                                 uint8_t* d) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p00)), zero);
  const __m128i bottom = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p01)), zero);
  const short wx0 = static_cast<short>(256 - ux), wx1 = static_cast<short>(ux);
  const __m128i wx = _mm_setr_epi16(wx0, wx0, wx0, wx0, wx1, wx1, wx1, wx1);
  __m128i t = _mm_mullo_epi16(top, wx), b = _mm_mullo_epi16(bottom, wx);
  t = _mm_add_epi16(t, _mm_srli_si128(t, 8));
  b = _mm_add_epi16(b, _mm_srli_si128(b, 8));
  const __m128i wy0 = _mm_set1_epi16(static_cast<short>(256 - uy)), wy1 = _mm_set1_epi16(static_cast<short>(uy));
  const __m128i ts = _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epu16(t, wy0), 8), _mm_srli_epi16(_mm_mullo_epi16(t, wy0), 8));
  const __m128i bs = _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epu16(b, wy1), 8), _mm_srli_epi16(_mm_mullo_epi16(b, wy1), 8));
  const __m128i out = _mm_packus_epi16(_mm_srli_epi16(_mm_add_epi16(ts, bs), 8), zero);
  const uint32_t v = static_cast<uint32_t>(_mm_cvtsi128_si32(out));
  d[0] = static_cast<uint8_t>(v);
  d[1] = static_cast<uint8_t>(v >> 8);
  d[2] = static_cast<uint8_t>(v >> 16);
#else
  for (int c = 0; c < 3; ++c) {
    const unsigned top = p00[c] * (256u - ux) + p00[c + 4] * ux;
    const unsigned bottom = p01[c] * (256u - ux) + p01[c + 4] * ux;
    d[c] = static_cast<uint8_t>((((top * (256u - uy)) >> 8) + ((bottom * uy) >> 8)) >> 8);
  }
#endif
}

// Writes one sample at byte offset `at` of the ImageBuffer, as the core sampler of `rule`
// would; with `fast`, positions whose four corners are inside are blended here.
class Sampler {
 public:
  Sampler(Rule rule, bool fast)
      : s_(state()), layer_(s_.LayerBuffer.data()), image_(s_.ImageBuffer.data()), w_(s_.WorkingWidth),
        h_(s_.WorkingHeight), lastX_(static_cast<float>(w_ - 1)), lastY_(static_cast<float>(h_ - 1)),
        pitch_(static_cast<size_t>(s_.WorkingWidth) * 4), rule_(rule), fast_(fast) {}

  [[gnu::always_inline]] inline void put(float x, float y, size_t at) {
    if (fast_ && x >= 0.0f && y >= 0.0f && x < lastX_ && y < lastY_) {
      // Both are below 2^17, so x x 256 is exact and its truncation is floor(x x 256).
      const int px = static_cast<int>(x * 256.0f), py = static_cast<int>(y * 256.0f);
      const unsigned ux = static_cast<unsigned>(px & 255), uy = static_cast<unsigned>(py & 255);
      const uint8_t* p00 = layer_ + static_cast<size_t>(py >> 8) * pitch_ + static_cast<size_t>(px >> 8) * 4;
      BlendInterior(p00, p00 + pitch_, ux, uy, image_ + at);
      return;
    }
    // Transparent: a position with all four corners outside blends four zeros.
    if (fast_ && rule_ == Rule::Transparent &&
        (x < -1.0f || y < -1.0f || x >= static_cast<float>(w_) || y >= static_cast<float>(h_))) {
      std::memset(image_ + at, 0, 3);
      return;
    }
    reference(x, y, at);
  }

  inline void reference(float x, float y, size_t at) {
    switch (rule_) {
      case Rule::At: SampleLayerBilinearAt(x, y, at); return;
      case Rule::Wrapped: s_.SampleCursor = at; SampleLayerBilinearWrapped(x, y); return;
      case Rule::Reduced: s_.SampleCursor = at; SampleLayerBilinearReduced(x, y); return;
      case Rule::Edge: s_.SampleCursor = at; SampleLayerBilinearEdge(x, y); return;
      case Rule::Transparent: s_.SampleCursor = at; SampleLayerBilinearTransparent(x, y); return;
    }
  }

 private:
  LibraryState& s_;
  const uint8_t* layer_;
  uint8_t* image_;
  int w_, h_;
  float lastX_, lastY_;
  size_t pitch_;
  Rule rule_;
  bool fast_;
};

inline size_t Offset(int x, int y) {
  static LibraryState& s = state();
  return s.pixelOffset(x, y);
}

// The cursor as sequential output leaves it: past the last pixel.
void EndSequential() { state().SampleCursor = state().imageBytes(); }

// ---- Twirl and Pinch --------------------------------------------------------------------------

// One tile's geometry, in single precision.
struct TileGeometry {
  float cx, cy, sx, sy, R;
};

TileGeometry Geometry(int x0, int x1, int y0, int y1) {
  TileGeometry g;
  g.cx = static_cast<float>((x0 + x1 - 1) * 0.5);
  g.cy = static_cast<float>((y0 + y1 - 1) * 0.5);
  const float hw = static_cast<float>((x1 - x0) * 0.5), hh = static_cast<float>((y1 - y0) * 0.5);
  g.sx = hw < hh ? hh / hw : 1.0f;
  g.sy = hw > hh ? hw / hh : 1.0f;
  g.R = std::max(hw, hh);
  return g;
}

// The tile walk both effects share. `strength` draws the tile's k (it may draw random
// numbers, also for tiles that cover no pixel); `shared` gives what depends on a pixel's
// distance d2 alone; `emit` maps one pixel inside the ellipse.
template <class Value, class Strength, class Shared, class Emit>
void ForEachTile(EffectContext& ctx, Strength&& strength, Shared&& shared, Emit&& emit) {
  std::vector<Value> values;
  std::vector<uint8_t> inside;
  const int W = ctx.W, H = ctx.H;
  // Below 16 pixels the tile clamp gives 0 tiles: taken as one tile.
  const int64_t across = std::max<int64_t>(1, static_cast<uint32_t>(ctx.word(4)));
  const int64_t down = std::max<int64_t>(1, static_cast<uint32_t>(ctx.word(5)));
  const int64_t tw = std::max<int64_t>(1, W / across), th = std::max<int64_t>(1, H / down);
  const bool fast = PrimFastPaths();
  SeedRandom(ctx.word(6));
  for (int64_t r = 0; r * th < H; ++r) {
    const int64_t y0 = 4 + r * th, y1 = std::min<int64_t>((r + 1) * th, H - 4);
    for (int64_t N = 4; N - 4 < W; N += tw) {
      const int64_t x0 = N, x1 = std::min<int64_t>(N + tw - 4, W - 4);
      const double k = strength();
      if (x1 <= x0 || y1 <= y0) continue;
      const TileGeometry g = Geometry(static_cast<int>(x0), static_cast<int>(x1), static_cast<int>(y0),
                                      static_cast<int>(y1));
      const double R2 = static_cast<double>(g.R) * g.R;
      auto dxOf = [&](int64_t x) { return static_cast<float>((static_cast<float>(x) - g.cx) * static_cast<double>(g.sx)); };
      auto dyOf = [&](int64_t y) { return static_cast<float>((static_cast<float>(y) - g.cy) * static_cast<double>(g.sy)); };
      auto distance = [](float dx, float dy) {
        return static_cast<float>(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
      };
      if (!fast) {
        for (int64_t y = y0; y < y1; ++y) {
          const float dy = dyOf(y);
          for (int64_t x = x0; x < x1; ++x) {
            const float dx = dxOf(x), d2 = distance(dx, dy);
            if (d2 < R2) emit(g, shared(g, k, d2), dx, dy, static_cast<int>(x), static_cast<int>(y));
          }
        }
        continue;
      }
      // Pixels mirrored about the tile centre have offsets of opposite sign and the same
      // distance, so one evaluation of the distance terms serves up to four of them: the
      // left half of a row is evaluated once for that row and its mirror row, and each row
      // is then written left to right.
      const int64_t xSum = x0 + x1 - 1, ySum = y0 + y1 - 1;
      const size_t half = static_cast<size_t>(xSum / 2 - x0 + 1);
      values.resize(half);
      inside.resize(half);
      for (int64_t y = y0; 2 * y <= ySum; ++y) {
        const float dy = dyOf(y);
        for (int64_t x = x0; 2 * x <= xSum; ++x) {
          const float d2 = distance(dxOf(x), dy);
          inside[x - x0] = d2 < R2;
          if (d2 < R2) values[x - x0] = shared(g, k, d2);
        }
        const int64_t ym = ySum - y;
        for (int64_t row : {y, ym}) {
          const float rdy = dyOf(row);
          for (int64_t x = x0; x < x1; ++x) {
            const size_t i = static_cast<size_t>((2 * x <= xSum ? x : xSum - x) - x0);
            if (inside[i]) emit(g, values[i], dxOf(x), rdy, static_cast<int>(x), static_cast<int>(row));
          }
          if (ym == y) break;
        }
      }
    }
  }
}

struct CosSin {
  double c, s;
};

}  // namespace

bool EffectTwirl(EffectContext& ctx) {
  CopyImageToLayer();
  const int64_t strength = ctx.word(3);
  const bool fixed = ctx.word(7) != 0;
  Sampler out(Rule::At, PrimFastPaths());
  ForEachTile<CosSin>(
      ctx,
      [&] {
        if (fixed) return -static_cast<double>(strength) * kPiOver120;
        const int t = RandomBelow(90);
        int64_t A;
        if (t <= 45) {
          A = RandomBelow(120) + strength - 60;
        } else {
          A = 60 - strength - RandomBelow(120);
        }
        return static_cast<double>(A) * kPiOver120;
      },
      [](const TileGeometry& g, double k, float d2) {
        const double q = 1.0 - std::sqrt(static_cast<double>(d2)) / g.R;
        const double a = q * q * k;
        return CosSin{std::cos(a), std::sin(a)};
      },
      [&](const TileGeometry& g, const CosSin& a, float dx, float dy, int x, int y) {
        const double srcX = g.cx + (dx * a.c - dy * a.s) / g.sx;
        const double srcY = g.cy + (dy * a.c + dx * a.s) / g.sy;
        out.put(static_cast<float>(srcX), static_cast<float>(srcY), Offset(x, y));
      });
  return true;
}

bool EffectPinch(EffectContext& ctx) {
  CopyImageToLayer();
  const int64_t strength = ctx.word(3);
  const bool fixed = ctx.word(7) != 0;
  Sampler out(Rule::At, PrimFastPaths());
  ForEachTile<double>(
      ctx,
      [&] {
        if (fixed) return static_cast<double>(strength) * static_cast<double>(0.0027777778f);
        const int t = RandomBelow(90);
        const int64_t A = RandomBelow(120) + strength - 60;
        return t <= 45 ? static_cast<double>(A) / 360.0 : -static_cast<double>(A) / 360.0;
      },
      [](const TileGeometry& g, double k, float d2) {
        return std::pow(std::sin(std::sqrt(static_cast<double>(d2)) * 1.57 / g.R), k);
      },
      [&](const TileGeometry& g, double f, float dx, float dy, int x, int y) {
        // At the centre a negative k makes f infinite while the offset is 0: the centre
        // stays where it is instead of becoming 0 x infinity.
        const double ox = dx == 0.0f ? 0.0 : f * dx / g.sx;
        const double oy = dy == 0.0f ? 0.0 : f * dy / g.sy;
        out.put(static_cast<float>(g.cx + ox), static_cast<float>(g.cy + oy), Offset(x, y));
      });
  return true;
}

// ---- Sine Distortion, Slot Displacement and Waves ------------------------------------------------

namespace {

// The phase term pi x (v + phase) / (n / (2 x waves)); 0 waves (an infinite divisor) gives 0.
double WavePhase(int64_t v, int64_t phase, int n, int32_t waves) {
  if (waves == 0) return 0.0;
  return kPi * static_cast<double>(v + phase) / (n / (2.0 * waves));
}

}  // namespace

bool EffectSineDistortion(EffectContext& ctx) {
  CopyImageToLayer();
  const int W = ctx.W, H = ctx.H;
  const double ax = ctx.word(3), ay = ctx.word(4);
  const int32_t across = ctx.word(5), down = ctx.word(6);
  const int64_t px = ctx.word(7), py = ctx.word(8);
  // The x displacement depends on the row only, the y displacement on the column only.
  std::vector<double> rowTerm(H), colTerm(W);
  for (int y = 0; y < H; ++y) rowTerm[y] = std::sin(WavePhase(y, py, H, down)) * ax;
  for (int x = 0; x < W; ++x) colTerm[x] = std::cos(WavePhase(x, px, W, across)) * ay;
  Sampler out(SamplerFlagRule(ctx.word(9)), PrimFastPaths());
  for (int y = 0; y < H; ++y) {
    size_t at = Offset(0, y);
    for (int x = 0; x < W; ++x, at += 4) {
      const double sx = rowTerm[y] + (x + ax);
      const double sy = colTerm[x] + (y + ay);
      out.put(static_cast<float>(sx), static_cast<float>(sy), at);
    }
  }
  EndSequential();
  return true;
}

bool EffectSlotDisplacement(EffectContext& ctx) {
  CopyImageToLayer();
  const int W = ctx.W, H = ctx.H;
  const uint8_t* map = state().SlotBuffer(ctx.word(8));
  if (!map) return false;
  const double ax = ctx.word(3), ay = ctx.word(4);
  // A period of 129 leaves no divisor: that axis is not displaced by the map.
  const int64_t dxp = 129 - static_cast<int64_t>(ctx.word(5)), dyp = 129 - static_cast<int64_t>(ctx.word(6));
  // The displacement depends on the map's luma only (0 .. 254).
  double termX[256], termY[256];
  for (int L = 0; L < 256; ++L) {
    termX[L] = std::sin(dxp == 0 ? 0.0 : L * kPi / static_cast<double>(dxp)) * ax;
    termY[L] = std::cos(dyp == 0 ? 0.0 : L * kPi / static_cast<double>(dyp)) * ay;
  }
  const LookupTables& t = Tables();
  Sampler out(SamplerFlagRule(ctx.word(7)), PrimFastPaths());
  for (int y = 0; y < H; ++y) {
    size_t at = Offset(0, y);
    for (int x = 0; x < W; ++x, at += 4) {
      const int L = Luma(t, map + at);
      out.put(static_cast<float>(termX[L] + (x + ax)), static_cast<float>(termY[L] + (y + ay)), at);
    }
  }
  EndSequential();
  return true;
}

bool EffectWaves(EffectContext& ctx) {
  CopyImageToLayer();
  const int W = ctx.W, H = ctx.H;
  const int32_t amplitude = ctx.word(3);
  const double freq = ctx.word(4);
  const double phase = static_cast<double>(ctx.word(6)) * static_cast<double>(0.017453292f);
  const int off = amplitude / 16;
  const int cxh = W / 2, cyh = H / 2;
  Sampler out(SamplerFlagRule(ctx.word(5)), PrimFastPaths());
  // s depends on the distance to (W/2, H/2) only: rows y and 2 x (H/2) - y share one table,
  // and within it columns x and 2 x (W/2) - x share one value.
  std::vector<double> s(W);
  for (int y = 0; y <= cyh && y < H; ++y) {
    const int64_t dy = y - cyh;
    for (int x = 0; x < W; ++x) {
      if (x > cxh) {
        s[x] = s[2 * cxh - x];
        continue;
      }
      const int64_t dx = x - cxh;
      const double d = std::sqrt(static_cast<double>(dy * dy + dx * dx));
      s[x] = std::sin(d * freq * 0.00390625 + phase) * amplitude * 0.03125;
    }
    const int mirror = 2 * cyh - y;
    for (int row : {y, mirror}) {
      if (row >= H || (row != y && mirror == y)) continue;
      size_t at = Offset(0, row);
      for (int x = 0; x < W; ++x, at += 4)
        out.put(static_cast<float>(s[x] + x + off), static_cast<float>(s[x] + row + off), at);
      if (mirror == y) break;
    }
  }
  EndSequential();
  return true;
}

// ---- Kaleidoscope ---------------------------------------------------------------------------------

namespace {

// One triangle: target corners in half-tile units, texture corners in source units.
struct KaleidoTriangle {
  float x[3], y[3], s[3], t[3];
};

#define QIV_TRI(x0, y0, x1, y1, x2, y2, s0, t0, s1, t1, s2, t2) \
  KaleidoTriangle{{x0, x1, x2}, {y0, y1, y2}, {s0, s1, s2}, {t0, t1, t2}}

const KaleidoTriangle kEight[] = {
    QIV_TRI(0, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 1), QIV_TRI(0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 1, 1),
    QIV_TRI(1, 0, 2, 0, 1, 1, 0, 1, 0, 0, 1, 1), QIV_TRI(2, 0, 1, 1, 2, 1, 0, 0, 1, 1, 0, 1),
    QIV_TRI(0, 1, 1, 1, 0, 2, 0, 1, 1, 1, 0, 0), QIV_TRI(1, 1, 1, 2, 0, 2, 1, 1, 0, 1, 0, 0),
    QIV_TRI(1, 1, 2, 1, 2, 2, 1, 1, 0, 1, 0, 0), QIV_TRI(1, 1, 2, 2, 1, 2, 1, 1, 0, 0, 0, 1),
};

const KaleidoTriangle kTwelve[] = {
    QIV_TRI(0.33f, 0, 0, 1, 0.66f, 1, 0.33f, 0, 0, 1, 0.66f, 1),
    QIV_TRI(0.33f, 0, 1, 0, 0.66f, 1, 0.33f, 0, 0, 1, 0.66f, 1),
    QIV_TRI(1, 0, 1.33f, 1, 0.66f, 1, 0, 1, 0.33f, 0, 0.66f, 1),
    QIV_TRI(1, 0, 1.66f, 0, 1.33f, 1, 0, 1, 0.66f, 1, 0.33f, 0),
    QIV_TRI(1.66f, 0, 1.33f, 1, 2, 1, 0.66f, 1, 0.33f, 0, 0, 1),
    QIV_TRI(1.66f, 0, 2.33f, 0, 2, 1, 0.66f, 1, 0.33f, 0, 0, 1),
    QIV_TRI(0, 1, 0.66f, 1, 0.33f, 2, 0, 1, 0.66f, 1, 0.33f, 0),
    QIV_TRI(0.66f, 1, 0.33f, 2, 1, 2, 0.66f, 1, 0.33f, 0, 0, 1),
    QIV_TRI(0.66f, 1, 1.33f, 1, 1, 2, 0.66f, 1, 0.33f, 0, 0, 1),
    QIV_TRI(1.33f, 1, 1, 2, 1.66f, 2, 0.33f, 0, 0, 1, 0.66f, 1),
    QIV_TRI(1.33f, 1, 2, 1, 1.66f, 2, 0.33f, 0, 0, 1, 0.66f, 1),
    QIV_TRI(2, 1, 1.66f, 2, 2.33f, 2, 0, 1, 0.66f, 1, 0.33f, 0),
};

#undef QIV_TRI

}  // namespace

bool EffectKaleidoscope(EffectContext& ctx) {
  CopyImageToLayer();
  const int W = ctx.W, H = ctx.H;
  // Below 16 pixels the tile clamp gives 0 tiles: taken as one tile.
  const int n = std::max<int>(1, ctx.word(5));
  const float G = static_cast<float>(2.0 * n);
  const double srcX = ctx.word(3), srcY = ctx.word(4);
  const double halfW = std::ceil(W / static_cast<double>(G)), halfH = std::ceil(H / static_cast<double>(G));
  const int64_t tileW = TruncToInt(std::ceil(W / static_cast<double>(n)));
  const int64_t tileH = TruncToInt(std::ceil(H / static_cast<double>(n)));
  const bool eight = ctx.word(6) == 0;
  const KaleidoTriangle* table = eight ? kEight : kTwelve;
  const int count = eight ? 8 : 12;
  const bool fast = PrimFastPaths();
  Sampler out(Rule::Wrapped, true);
  const size_t pitch = static_cast<size_t>(W) * 4;
  for (int e = 0; e < n; ++e) {
    for (int d = 0; d < n; ++d) {
      for (int i = 0; i < count; ++i) {
        const KaleidoTriangle& k = table[i];
        TexVertex c[3];
        for (int j = 0; j < 3; ++j) {
          c[j].x = static_cast<float>(halfW * k.x[j] + static_cast<double>(tileW * d));
          c[j].y = static_cast<float>(halfH * k.y[j] + static_cast<double>(tileH * e));
          c[j].u = static_cast<float>(srcX + W * static_cast<double>(k.s[j]) / G);
          c[j].v = static_cast<float>(H * static_cast<double>(k.t[j]) / G + srcY);
        }
        if (!fast) {
          MapTexturedTriangle(c);
          continue;
        }
        MapTexturedTriangleOn(c, W, H, [&](int col, int row, float u, float v) {
          out.put(u, v, static_cast<size_t>(row) * pitch + static_cast<size_t>(col) * 4);
        });
      }
    }
  }
  return true;
}

// ---- Zoom -----------------------------------------------------------------------------------------

bool EffectZoom(EffectContext& ctx) {
  CopyImageToLayer();
  LibraryState& s = state();
  const int W = ctx.W, H = ctx.H;
  const int32_t z = ctx.word(3);
  const int64_t shiftX = ctx.word(4), shiftY = ctx.word(5);
  const bool smooth = ctx.word(7) != 0;
  uint8_t* img = s.ImageBuffer.data();
  if (z == 0) {
    // A zoom of 0 shrinks the picture to nothing: every source lies outside.
    for (size_t at = 0; at < s.imageBytes(); at += 4) std::memset(img + at, 0, smooth ? 3 : 4);
    return true;
  }
  // trunc(z x W x 0.01) in double precision: the product can exceed 32 bits.
  const double shrunkW = std::trunc(static_cast<double>(z) * W * 0.01);
  const double shrunkH = std::trunc(static_cast<double>(H) * z * 0.01);
  if (smooth) {
    const float step = static_cast<float>(100.0 / z);
    const float x0 = static_cast<float>(-shiftX * static_cast<double>(step) - (W - shrunkW) * step * 0.5);
    const float y0 = static_cast<float>(-shiftY * static_cast<double>(step) - (H - shrunkH) * step * 0.5);
    Sampler out(Rule::Transparent, PrimFastPaths());
    float y = y0;
    for (int r = 0; r < H; ++r) {
      float x = x0;
      size_t at = Offset(0, r);
      for (int c = 0; c < W; ++c, at += 4) {
        out.put(x, y, at);
        x = static_cast<float>(x + static_cast<double>(step));
      }
      y = static_cast<float>(y + static_cast<double>(step));
    }
    EndSequential();
    return true;
  }
  // 16.16 fixed point in 64 bits: at ordinary widths the products pass 2^31.
  const int64_t st = 0x640000 / z;
  const int64_t x0 = static_cast<int64_t>(W - shrunkW) * st / -2 - st * shiftX;
  const int64_t y0 = static_cast<int64_t>(H - shrunkH) * st / -2 - st * shiftY;
  const uint8_t* layer = s.LayerBuffer.data();
  auto whole = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v >> 16, INT32_MIN, INT32_MAX)); };
  int64_t y = y0;
  if (!PrimFastPaths()) {
    for (int r = 0; r < H; ++r, y += st) {
      int64_t x = x0;
      for (int c = 0; c < W; ++c, x += st) CopyPixelOrClear(whole(x), whole(y), c, r, layer, img);
    }
    return true;
  }
  for (int r = 0; r < H; ++r, y += st) {
    uint8_t* d = img + Offset(0, r);
    const int sy = whole(y);
    if (sy < 0 || sy >= H) {
      std::memset(d, 0, static_cast<size_t>(W) * 4);
      continue;
    }
    const uint8_t* row = layer + Offset(0, sy);
    int64_t x = x0;
    for (int c = 0; c < W; ++c, x += st, d += 4) {
      const int sx = whole(x);
      if (sx >= 0 && sx < W) {
        std::memcpy(d, row + static_cast<size_t>(sx) * 4, 4);
      } else {
        std::memset(d, 0, 4);
      }
    }
  }
  return true;
}

// ---- Rotate ---------------------------------------------------------------------------------------

bool EffectRotate(EffectContext& ctx) {
  CopyImageToLayer();
  LibraryState& s = state();
  const int W = ctx.W, H = ctx.H;
  const int32_t scale = ctx.word(4);
  if (scale == 0) {
    // A scale of 0 shrinks the picture to nothing: black colour bytes, the fourth byte kept.
    uint8_t* img = s.ImageBuffer.data();
    for (size_t at = 0; at < s.imageBytes(); at += 4) std::memset(img + at, 0, 3);
    return true;
  }
  // 100 / scale is a float division; sine and cosine are quantised to four decimals.
  const double a = -static_cast<double>(ctx.word(3)) * kDegToRad;
  const double zoom = 100.0 / scale;
  const float sn = static_cast<float>(TruncToInt(zoom * std::sin(a) * 10000.0) * 0.0001);
  const float cs = static_cast<float>(TruncToInt(zoom * std::cos(a) * 10000.0) * 0.0001);
  const float cx = static_cast<float>((W - 1) * 0.5), cy = static_cast<float>((H - 1) * 0.5);
  const bool fast = PrimFastPaths();
  Sampler out(Rule::Transparent, fast);
  if (!fast) {
    size_t at = 0;
    for (int y = 0; y < H; ++y) {
      const float dy = static_cast<float>(y) - cy;
      for (int x = 0; x < W; ++x, at += 4) {
        const float dx = static_cast<float>(x) - cx;
        const double sx = static_cast<double>(cx) + static_cast<double>(dx) * cs - static_cast<double>(dy) * sn;
        const double sy = static_cast<double>(cy) + static_cast<double>(cs) * dy + static_cast<double>(dx) * sn;
        out.reference(static_cast<float>(sx), static_cast<float>(sy), at);
      }
    }
    EndSequential();
    return true;
  }
  // The same sums split into a column part and a row part, added in the same order.
  std::vector<double> colX(W), colY(W);
  for (int x = 0; x < W; ++x) {
    const float dx = static_cast<float>(x) - cx;
    colX[x] = static_cast<double>(cx) + static_cast<double>(dx) * cs;
    colY[x] = static_cast<double>(dx) * sn;
  }
  for (int y = 0; y < H; ++y) {
    const float dy = static_cast<float>(y) - cy;
    const double rx = static_cast<double>(dy) * sn;
    const double ry = static_cast<double>(cy) + static_cast<double>(cs) * dy;
    size_t at = Offset(0, y);
    for (int x = 0; x < W; ++x, at += 4) out.put(static_cast<float>(colX[x] - rx), static_cast<float>(ry + colY[x]), at);
  }
  EndSequential();
  return true;
}

// ---- Tilt -----------------------------------------------------------------------------------------

bool EffectTilt(EffectContext& ctx) {
  CopyImageToLayer();
  LibraryState& s = state();
  const int W = ctx.W, H = ctx.H;
  const bool wrap = WrapOn();
  const Rule rule = wrap ? Rule::Wrapped : Rule::Transparent;
  const bool fast = PrimFastPaths();
  // Both shears are divided by H, as float divisions (the vertical one too).
  const int32_t horizontal = ctx.word(3), vertical = ctx.word(4);
  if (horizontal != 0) {
    const float step = static_cast<float>(static_cast<double>(horizontal) / H);
    float g = 0.0f;
    if (!wrap) std::memset(s.ImageBuffer.data(), 0, s.imageBytes());
    Sampler out(rule, fast);
    for (int y = 0; y < H; ++y) {
      size_t at = Offset(0, y);
      for (int x = 0; x < W; ++x, at += 4) out.put(static_cast<float>(x - static_cast<double>(g)), static_cast<float>(y), at);
      g = static_cast<float>(g + static_cast<double>(step));
    }
    CopyImageToLayer();
  }
  if (vertical != 0) {
    const float step = static_cast<float>(static_cast<double>(vertical) / H);
    float g = 0.0f;
    if (!wrap) std::memset(s.ImageBuffer.data(), 0, s.imageBytes());
    Sampler out(rule, fast);
    for (int x = 0; x < W; ++x) {
      for (int y = 0; y < H; ++y) out.put(static_cast<float>(x), static_cast<float>(y - static_cast<double>(g)), Offset(x, y));
      g = static_cast<float>(g + static_cast<double>(step));
    }
  }
  EndSequential();
  return true;
}

}  // namespace qiv
