// Tone and colour: effects that rewrite ImageBuffer bytes in place through 256-entry tables
// or a per-pixel colour rule. Pixels are BGRA32 (byte 0 blue, 1 green, 2 red, 3 the fourth
// byte); W x H x 4 bytes at a pitch of W x 4. Tables are rebuilt per run from the words; every
// product that a word can push past 32 bits is formed in 64 bits, and a value that does not fit
// a byte is stored as its low 8 bits unless the rule saturates it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/compositor.h"
#include "core/plasma_blur.h"
#include "core/prim_math.h"
#include "core/tables.h"
#include "library/effect_bodies.h"
#include "library/tone.h"

namespace qiv {

void BuildGammaTable(int32_t exponent, uint8_t table[256]) {
  // x = i / 255 exactly rounded: the product with the rounded constant 1/255 falls just short
  // of i for 24 entries, and exponent 100 must be the identity.
  const double e = exponent * 0.01;
  for (int i = 0; i < 256; ++i) {
    const double v = std::pow(i / 255.0, e) * 255;
    // Negative exponents make entry 0 infinite: it saturates like every other huge value.
    table[i] = static_cast<uint8_t>(TruncToInt(v) & 0xFF);
  }
}

void BuildGainTable(int32_t gain, uint8_t table[256]) {
  const int64_t k = static_cast<int64_t>(gain * 2.56);  // |gain x 2.56| < 2^33: exact in int64
  for (int i = 0; i < 256; ++i) {
    const int64_t v = i * k;
    table[i] = v < 0 ? 0 : v < 65536 ? static_cast<uint8_t>(v >> 8) : 255;
  }
}

void BuildContrastTable(int32_t contrast, uint8_t table[256]) {
  const int64_t a = static_cast<int64_t>(contrast * 2.56);
  for (int k = 0; k < 256; ++k) {
    const int64_t w = a * (k - 128);
    table[k] = w < -32768 ? 0 : w < 32768 ? static_cast<uint8_t>((w >> 8) + 128) : 255;
  }
}

namespace {

// Maps every byte (all four of each pixel) through one table.
void MapAllBytes(const uint8_t table[256]) {
  LibraryState& s = state();
  uint8_t* p = s.ImageBuffer.data();
  const size_t n = s.imageBytes();
  for (size_t i = 0; i < n; ++i) p[i] = table[p[i]];
}

}  // namespace

bool EffectClear(EffectContext&) {
  LibraryState& s = state();
  std::memset(s.ImageBuffer.data(), 0, s.imageBytes());
  return true;
}

bool EffectGamma(EffectContext& ctx) {
  uint8_t table[256];
  BuildGammaTable(ctx.word(3), table);
  MapAllBytes(table);
  return true;
}

bool EffectChannelGain(EffectContext& ctx) {
  uint8_t red[256], green[256], blue[256];
  BuildGainTable(ctx.word(3), red);
  BuildGainTable(ctx.word(4), green);
  BuildGainTable(ctx.word(5), blue);
  LibraryState& s = state();
  uint8_t* p = s.ImageBuffer.data();
  const size_t n = s.imageBytes();
  for (size_t i = 0; i < n; i += 4) {
    p[i] = blue[p[i]];
    p[i + 1] = green[p[i + 1]];
    p[i + 2] = red[p[i + 2]];
  }
  return true;
}

bool EffectColorize(EffectContext& ctx) {
  const int64_t fr = ctx.word(3), fg = ctx.word(4), fb = ctx.word(5);
  // One result per luma (0..254) and factor: min(255, L x f / 256), truncating toward zero.
  auto tint = [](int64_t L, int64_t f) { return static_cast<uint8_t>(std::min<int64_t>(255, L * f / 256) & 0xFF); };
  uint8_t tr[256], tg[256], tb[256];
  for (int L = 0; L < 256; ++L) {
    tr[L] = tint(L, fr);
    tg[L] = tint(L, fg);
    tb[L] = tint(L, fb);
  }
  const LookupTables& t = Tables();
  LibraryState& s = state();
  uint8_t* p = s.ImageBuffer.data();
  const size_t n = s.imageBytes();
  for (size_t i = 0; i < n; i += 4) {
    const int L = Luma(t, p + i);
    p[i] = tb[L];
    p[i + 1] = tg[L];
    p[i + 2] = tr[L];
  }
  return true;
}

bool EffectInvert(EffectContext&) {
  LibraryState& s = state();
  uint8_t* p = s.ImageBuffer.data();
  const size_t n = s.imageBytes();
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(255 - p[i]);
  return true;
}

bool EffectThreshold(EffectContext& ctx) {
  const int64_t lo = 3 * static_cast<int64_t>(ctx.word(3)), hi = 3 * static_cast<int64_t>(ctx.word(4));
  LibraryState& s = state();
  uint8_t* p = s.ImageBuffer.data();
  const size_t n = s.imageBytes();
  for (size_t i = 0; i < n; i += 4) {
    const int sum = p[i] + p[i + 1] + p[i + 2];
    const uint8_t v = lo <= sum && sum <= hi ? 255 : 0;
    p[i] = p[i + 1] = p[i + 2] = v;
  }
  SmoothPasses(p, ctx.word(5));
  return true;
}

bool EffectContrast(EffectContext& ctx) {
  uint8_t table[256];
  BuildContrastTable(ctx.word(3), table);
  MapAllBytes(table);
  return true;
}

bool EffectHsvScale(EffectContext& ctx) {
  // Products in double, each result rounded to single precision as it is stored.
  const double hueFactor = ctx.word(3), satFactor = ctx.word(4), valFactor = ctx.word(5);
  const double kHue = static_cast<double>(0.0055555557f);
  LibraryState& s = state();
  uint8_t* p = s.ImageBuffer.data();
  const size_t n = s.imageBytes();
  HsvColour& c = HsvWork();
  for (size_t i = 0; i < n; i += 4) {
    c.red = p[i];  // byte 0 takes the red role, as in the compositor's HSV modes
    c.green = p[i + 1];
    c.blue = p[i + 2];
    EffectRgbToHsv();
    c.hue = static_cast<float>(hueFactor * c.hue * kHue);
    c.saturation = static_cast<float>(satFactor * c.saturation * 0.01);
    c.value = static_cast<float>(valFactor * c.value * 0.01);
    EffectHsvToRgb();
    p[i] = static_cast<uint8_t>(c.red);
    p[i + 1] = static_cast<uint8_t>(c.green);
    p[i + 2] = static_cast<uint8_t>(c.blue);
  }
  return true;
}

}  // namespace qiv
