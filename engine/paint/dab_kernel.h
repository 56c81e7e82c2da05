// Dab renderer internals: the values one dab hoists out of its pixel loop, the mix kinds,
// and the per-pixel steps the reference and fast row kernels share.
//
// Pixels are RGBA64 (uint16 R, G, B, A, straight alpha). Channel arithmetic is unsigned
// 32-bit with logical shifts and truncating division; where a step is signed (marked
// "arithmetic") it is done in 64 bits and wraps back to 32, so out-of-range tool values
// give defined results. Coverage is 0..0xFFFF; a composite of mix result o over
// destination d is ((o x cov) >> 8 + ((0x10000 - cov) x d) >> 8) >> 8 (+1 on colour).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace plr {

constexpr int kMaxDabSamples = 1000;  // columns of one dab row (sample count <= 999)

// Random bytes read onward from a start, continuing at the array's start past its end.
struct VaryCursor {
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  uint32_t pos = 0;
  bool usable() const { return data && length; }
  uint32_t next() {
    const uint32_t b = data[pos];
    if (++pos >= length) pos = 0;
    return b;
  }
};

struct MixParams {
  uint32_t m = 0, mi = 0;  // mix amount and 255 - amount
  int32_t bandShift = 0;
  uint32_t bank[4][3] = {};
};

// One pixel through the mix: S, sA in; D, dA as tinted (kind 340 replaces D); O and a out.
struct MixPixel {
  uint32_t s[3];
  uint32_t sA;
  uint32_t d[3];
  uint32_t dA;
  uint32_t o[3];
  uint32_t a;
};

using MixFn = void (*)(const MixParams&, MixPixel&);

struct DabParams;
struct DabRow;
using RowFn = void (*)(const DabParams&, DabRow&);

// Which specialised row loop a dab takes (see dab_fast.cpp). "Extras" are the per-pixel
// vary, image brush mode, erase, the locks and the alpha level.
enum RowVariant : int {
  kRowPlain = 0,     // paint colour, no extras
  kRowPlainExtras,   // paint colour, extras tested at run time
  kRowPickup,        // pick-up without remix or extras
  kRowPickupRemix,   // pick-up with remix, no extras
  kRowPickupExtras,  // pick-up, remix and extras tested at run time
  kRowVariantCount
};

// One row of the mix kind table: it feeds the renderer's dispatch and the tests.
struct DabMixKind {
  int32_t id;
  const char* name;  // the application's dab effect name
  MixFn mix;         // used by the reference kernel
  RowFn fastRows[kRowVariantCount];
};

extern const DabMixKind kDabMixKinds[];
extern const int kDabMixKindCount;
// The table row of a kind; kinds outside the table paint as 32 ("Bld normal").
const DabMixKind& dabMixKind(int32_t id);

// Everything one dab fixes before its first pixel.
struct DabParams {
  int32_t width = 0, height = 0, maxBrush = 0, size = 0, half = 0;
  int32_t x0 = 0, x1 = 0;  // canvas columns x0..x1-1
  int32_t colStart = 0;
  int32_t validCols = 0;  // without rotation: columns whose sample column is inside the shape
  const int32_t* table = nullptr;
  bool identityTable = false;

  const uint16_t* shape = nullptr;
  const uint8_t* pattern = nullptr;  // at the current pattern position; null without grit
  int32_t densityThreshold = 0;
  bool opacityScale = false;
  int32_t opacityFactor = 0;
  const uint8_t* texture = nullptr;  // canvas bytes, null when absent
  const uint16_t* mask = nullptr;    // canvas values, null when the mask is off
  bool solid = false;

  bool pickup = false;
  bool imageBrush = false;
  uint16_t* buffer = nullptr;  // BlendBuffer, rows of maxBrush pixels
  int32_t pixColorVary = 0, pixLumVary = 0;
  uint32_t c[4] = {};       // dab colour C
  int32_t primary = 0;      // primary strength P
  int64_t primaryC[4] = {};  // P x C
  bool erase = false;

  MixParams mix;
  const DabMixKind* kind = nullptr;
  bool remix = false;
  uint32_t strength = 0;  // blend strength for the remix

  bool colorLocked = false;
  bool alphaKept = false;  // layer lock or alpha lock: paint leaves alpha alone
  bool blob = false;
  bool alphaLevelOn = false;
  uint32_t alphaLevel = 0;  // the alpha every painted pixel gets while alphaLevelOn

  uint16_t* target = nullptr;  // canvas RGBA64
  bool rotate = false;
  float sine = 0, cosine = 0;
};

struct DabRow {
  int32_t y = 0;
  int32_t shapeRow = 0;
  VaryCursor pc, pl;   // per-pixel colour and luminance vary bytes
  uint32_t* rng = nullptr;  // engine generator state (fast rows draw from it directly)
};

// ---- per-pixel steps shared by both kernels -------------------------------------------

inline uint32_t clamp16(int64_t v) { return v < 0 ? 0u : (v > 0xFFFF ? 0xFFFFu : uint32_t(v)); }

// Rotation of a sample point; the point stays when the turned one leaves the square.
inline void rotateSample(const DabParams& p, int32_t& sx, int32_t& sy) {
  const double u = double(sx - p.half), v = double(sy - p.half);
  const double fx = u * double(p.cosine) - v * double(p.sine);
  const double fy = u * double(p.sine) + v * double(p.cosine);
  if (!(std::fabs(fx) < 1e9) || !(std::fabs(fy) < 1e9)) return;
  const int32_t rx = int32_t(fx) + p.half;
  const int32_t ry = int32_t(fy) + p.half;
  if (rx >= 0 && rx < p.size && ry >= 0 && ry < p.size) {
    sx = rx;
    sy = ry;
  }
}

// Pushes the three channels toward white or black by one luminance vary byte.
inline void luminanceStep(int32_t q, uint32_t b, uint32_t* x) {
  const int32_t h = q >> 1;
  const int32_t rem = int32_t(b % uint32_t(q));
  const double g = double(rem > h ? rem - h : h - rem) / 128.0;
  for (int i = 0; i < 3; ++i) {
    const double X = double(x[i]);
    double v = rem > h ? X + (65535.0 - X) * g : X - X * g;
    // Amounts above 256 would leave 16 bits.
    if (v < 0) v = 0;
    if (v > 65535.0) v = 65535.0;
    x[i] = uint32_t(v);
  }
}

// Coverage of one sample after opacity, texture and mask; 0 = skip.
inline uint32_t scaleCoverage(const DabParams& p, uint32_t cov, size_t canvasIndex) {
  if (p.opacityScale) cov = (cov * uint32_t(p.opacityFactor)) >> 7;
  if (p.texture) {
    const uint32_t t = p.texture[canvasIndex];
    if (t < 255) cov = (t * cov) >> 8;
  }
  if (p.mask) {
    const uint32_t mk = p.mask[canvasIndex];
    if (mk < 0xFFFF) cov = (mk * cov) >> 16;
  }
  return cov;
}

inline uint32_t engineDraw(uint32_t& state) {
  state = state * 214013u + 2531011u;
  return (state >> 16) & 0x7FFF;
}

// The reference row kernel (dab_reference.cpp): every step in order, pixel by pixel.
void referenceDabRow(const DabParams& p, DabRow& row);

}  // namespace plr
