// The numbered named effects on the effect library: six single effects and fifteen
// generators run once over the layer with red and blue swapped around the run; thirteen
// distortions run twice without a swap, first over the layer's alpha carried in byte 0,
// then over its colours, and the distorted alpha goes back into byte 3.
//
// Pixel formats: SrcBuffer32 RGBA32 (BGRA32 while the library has it); the alpha plane one
// byte per pixel. Slot words are trunc(((x x mul) x mul2) + add) in double from the
// single-precision sliders, x a slider or the canvas-area count times a slider.
#include <cstring>

#include "document/document.h"
#include "document/exchange.h"
#include "effects/qiv.h"
#include "filters/qiv_effects.h"
#include "filters/qiv_handoff.h"
#include "imaging/work_buffers.h"
#include "pelorin.h"

namespace plr {
namespace qivfx {
namespace {

// Where a slot word comes from.
enum class Src : uint8_t {
  S,           // slider s[i]
  AreaS10000,  // A10000 x s[i]
  AreaS1000,   // A1000 x s[i]
  Variant,     // variant1 as given
  Flag,        // low byte of flag[i]
  Style1,      // style1 as given
};

struct Term {
  int8_t slot;
  Src src;
  int8_t i;
  double mul, mul2, add;
};

constexpr double kThirdF = double(1.0f / 3.0f);  // 1/3 held in single precision
constexpr double kTenthF = double(0.1f);         // 0.1 held in single precision

constexpr Term s(int8_t slot, int8_t i, double mul = 1.0, double add = 0.0) { return {slot, Src::S, i, mul, 1.0, add}; }
constexpr Term s2(int8_t slot, int8_t i, double mul, double mul2) { return {slot, Src::S, i, mul, mul2, 0.0}; }
constexpr Term area10000(int8_t slot, int8_t i) { return {slot, Src::AreaS10000, i, 1.0, 1.0, 0.0}; }
constexpr Term area1000(int8_t slot, int8_t i) { return {slot, Src::AreaS1000, i, 1.0, 1.0, 0.0}; }
constexpr Term variant(int8_t slot) { return {slot, Src::Variant, 0, 1.0, 1.0, 0.0}; }
constexpr Term flag(int8_t slot, int8_t i) { return {slot, Src::Flag, i, 1.0, 1.0, 0.0}; }
constexpr Term style1(int8_t slot) { return {slot, Src::Style1, 0, 1.0, 1.0, 0.0}; }

constexpr int kMaxTerms = 10;
constexpr int8_t kNone = -1;

struct Row {
  NumberedEffect info;
  int8_t modeSlot, seedSlot;  // generators: the mix mode and the seed (kNone: not set)
  int8_t colour[3];           // generators: red, green, blue slots (kNone: not set)
  bool raiseS23;              // s2 and s3 below 1.0 are taken as 1.0 first
  int8_t termCount;
  Term terms[kMaxTerms];
};

constexpr QivKind kSingle = QivKind::Single, kDistort = QivKind::Distortion, kGen = QivKind::Generator;
#define NO_GEN kNone, kNone, {kNone, kNone, kNone}

// One row per name, in the order of the name tests.
const Row kRows[] = {
    {{"Colorize", 28, kSingle}, NO_GEN, false, 3, {s(3, 0, 2.55), s(4, 1, 2.55), s(5, 2, 2.55)}},
    {{"Twirl", 6, kDistort}, NO_GEN, true, 4, {s(3, 0, 7.2, -360), s(4, 1), s(5, 2), flag(7, 0)}},
    {{"Sine Distortion", 13, kDistort}, NO_GEN, false, 7,
     {s(3, 0, 8), s(4, 1, 8), s(5, 2, kThirdF), s(6, 3, kThirdF), s(7, 4, 8), s(8, 5, 8), flag(9, 0)}},
    {{"Kaleidoscope", 49, kDistort}, NO_GEN, false, 4, {s(3, 0, 8), s(4, 1, 8), s(5, 2, kThirdF), style1(6)}},
    {{"Scratch", 56, kDistort}, NO_GEN, false, 6,
     {variant(3), s(4, 0), s(5, 1, 4), s(6, 2, 3.6), flag(7, 0), flag(9, 1)}},
    {{"Waves", 16, kDistort}, NO_GEN, false, 4, {s(3, 0, 10), s(4, 1, 5), flag(5, 0), s(6, 2, 3.6)}},
    {{"Divider", 17, kDistort}, NO_GEN, false, 2, {s(3, 0), s(4, 1)}},
    {{"Carpet", 18, kDistort}, NO_GEN, false, 2, {s(3, 0, 5), s(4, 1, 5)}},
    {{"Glass", 39, kDistort}, NO_GEN, false, 3, {variant(3), s(4, 0, 10), s(5, 1, 0.25)}},
    {{"Voxel", 22, kDistort}, NO_GEN, false, 1, {s(3, 0, 1, 4)}},
    {{"Zoom", 50, kDistort}, NO_GEN, false, 4, {s(3, 0, 10, 1), s(4, 1, 20, -1000), s(5, 2, 20, -1000), flag(7, 0)}},
    {{"Rotate", 51, kDistort}, NO_GEN, false, 2, {s(3, 0, 7.2, -360), s(4, 1, 10)}},
    {{"Tilt", 54, kDistort}, NO_GEN, false, 2, {s(3, 0, 20, -1000), s(4, 1, 20, -1000)}},
    {{"Seamless", 52, kDistort}, NO_GEN, false, 1, {s(3, 0, 3)}},
    {{"Edge", 19, kSingle}, NO_GEN, false, 3, {s(3, 0, 2.55), s(4, 1), s(5, 2)}},
    {{"Bump", 27, kSingle}, NO_GEN, false, 3, {s(3, 0, 2.55, 1), s(4, 1, 0.5, 1), s(5, 2, 0.5, -25)}},
    {{"Emboss2", 23, kSingle}, NO_GEN, false, 4, {s(3, 0, 2.55, 1), s(4, 1, 3.6), s(5, 2, 1.8), s(7, 3)}},
    {{"Maximum", 25, kSingle}, NO_GEN, false, 1, {s(3, 0, 0.25, 1)}},
    {{"Minimum", 26, kSingle}, NO_GEN, false, 1, {s(3, 0, 0.25, 1)}},
    {{"Lines", 1, kGen}, 14, 3, {8, 9, 10}, false, 8,
     {area10000(4, 0), s(5, 1, 10), s(18, 2), s2(6, 3, 0.01, 360), s(7, 4, 0.25), s(17, 5), flag(15, 0), flag(16, 1)}},
    {{"Points", 43, kGen}, 12, 3, {6, 7, 8}, false, 4, {area1000(4, 0), s(5, 1, 0.25), s(14, 2), flag(13, 0)}},
    {{"Circles", 2, kGen}, 14, 3, {8, 9, 10}, false, 7,
     {area10000(4, 0), s(5, 1, 10), s(18, 2), s(7, 3, 0.25), s(17, 4), flag(15, 0), flag(16, 1)}},
    {{"Rectangles", 3, kGen}, 14, 3, {8, 9, 10}, false, 8,
     {area10000(4, 0), s(5, 1, 10), s(6, 2, 10), s(18, 3), s(7, 4, 0.25), s(17, 5), flag(15, 0), flag(16, 1)}},
    {{"Splines", 4, kGen}, 15, 3, {9, 10, 11}, false, 7,
     {area10000(4, 0), s(5, 1, 0.64), s(7, 2, 10), s(18, 3), s(8, 4, 0.25), s(17, 5), flag(16, 0)}},
    {{"Worms", 37, kGen}, 14, 3, {8, 9, 10}, false, 6,
     {area10000(4, 0), s(5, 1, 10), s(6, 2, 10), s(7, 3, 0.25), s(16, 4), flag(15, 0)}},
    {{"Fibers", 59, kGen}, 16, 3, {8, 9, 10}, false, 6,
     {s(4, 0, 1, 4), s(5, 1, 10), s(6, 2, 0.25), s(12, 3), s(7, 4, 0.25), s(11, 5)}},
    {{"Trees", 58, kGen}, 15, 3, {9, 10, 11}, false, 7,
     {area10000(4, 0), s(19, 1), s(5, 2, 10), s(6, 3, kTenthF), s(8, 4, 0.25), s(17, 5), flag(16, 0)}},
    {{"Generate Noise", 21, kGen}, 13, 3, {7, 8, 9}, false, 4, {s(4, 0, 1, 1), s(5, 1, 1, 1), s(6, 2), flag(14, 0)}},
    {{"Blobs", 20, kGen}, 13, 3, {7, 8, 9}, false, 3, {area10000(4, 0), s(5, 1, 10), flag(14, 0)}},
    {{"Plasma", 5, kGen}, 11, 3, {5, 6, 7}, false, 2, {s(4, 0, 5), flag(12, 0)}},
    {{"Sine Plasma", 24, kGen}, 13, kNone, {7, 8, 9}, false, 4,
     {s(3, 0, kThirdF), s(4, 1, kThirdF), s(5, 2, 2.5), s(6, 3, 2.5)}},
    {{"Fractal Plasma", 55, kGen}, 10, 3, {4, 5, 6}, false, 1, {flag(11, 0)}},
    {{"Generate Perlin Noise", 11, kGen}, 12, 3, {6, 7, 8}, false, 3, {s(4, 0, 1, 1), s(5, 1, 1, 1), flag(13, 0)}},
    {{"Pattern", 42, kGen}, 10, kNone, {kNone, kNone, kNone}, false, 7,
     {s(3, 0), s(4, 1), s(12, 2), s(5, 3, 0.25), s(11, 4), style1(6), flag(13, 0)}},
};
#undef NO_GEN
constexpr size_t kRowCount = sizeof(kRows) / sizeof(kRows[0]);
static_assert(kRowCount == 34, "six single effects, thirteen distortions, fifteen generators");

const Row* findRow(const char* name) {
  if (!name) return nullptr;
  for (const Row& r : kRows)
    if (std::strcmp(r.info.name, name) == 0) return &r;
  return nullptr;
}

int32_t termValue(const Term& t, const EffectArgs& a, const double* sl) {
  switch (t.src) {
    case Src::Variant: return a.variant1;
    case Src::Flag: return a.flag[t.i] & 0xFF;
    case Src::Style1: return a.style1;
    case Src::AreaS10000: return truncInt(double(a.area10000) * sl[t.i]);
    case Src::AreaS1000: return truncInt(double(a.area1000) * sl[t.i]);
    case Src::S: break;
  }
  return truncInt(sl[t.i] * t.mul * t.mul2 + t.add);
}

int rowSlots(const Row& r, const EffectArgs& a, SlotValue out[kMaxSlotValues]) {
  double sl[6];
  for (int i = 0; i < 6; ++i) sl[i] = double(a.s[i]);
  if (r.raiseS23) {
    if (sl[1] < 1.0) sl[1] = 1.0;
    if (sl[2] < 1.0) sl[2] = 1.0;
  }
  int n = 0;
  for (int i = 0; i < r.termCount; ++i) out[n++] = {r.terms[i].slot, termValue(r.terms[i], a, sl)};
  if (r.modeSlot != kNone) out[n++] = {r.modeSlot, generatorColorModeToQiv(a.style2)};
  if (r.seedSlot != kNone) out[n++] = {r.seedSlot, a.variant1};
  if (r.colour[0] != kNone) {
    const bool chosen = a.style1 != 0;  // the current colour, else white
    const int32_t rgb[3] = {chosen ? a.r : 255, chosen ? a.g : 255, chosen ? a.b : 255};
    for (int c = 0; c < 3; ++c) out[n++] = {r.colour[c], rgb[c]};
  }
  return n;
}

// Appends the row's effect and sets its slots; false when the library refused the effect.
bool addEffect(const Row& r, const EffectArgs& a) {
  if (!QIV_AddEffect(r.info.effect, 1)) return false;
  SlotValue v[kMaxSlotValues];
  const int n = rowSlots(r, a, v);
  for (int i = 0; i < n; ++i) QIV_SetEffectValue(0, v[i].slot, v[i].value);
  return true;
}

// Single effects and generators: the layer goes in as BGRA32 and the result comes back as
// RGBA32 through the mask and Texture. SrcBuffer32 is left holding the result, or the
// refreshed layer when the run failed.
bool runSwapped(const Row& r, const EffectArgs& a) {
  EngineDocument& d = doc();
  uint8_t* src = d.work.src32.data;
  const size_t n = size_t(a.w) * size_t(a.h);
  QivSession qiv;
  if (!qiv.ok() || !addEffect(r, a)) {
    readSlotRGBA32(d.currentLayer, src, a.w * 4);  // the refresh the flow starts with
    return false;
  }
  layerToBGRA32(d.current->pixels, src, n);  // refresh and swap in one pass
  const bool ran = QIV_ExecuteScriptOnImage(src, a.w, a.h) != 0;
  swapRedBlue(src, n);
  if (!ran) return false;
  PLR_LoadRGBA32(src, a.w * 4, 1);
  return true;
}

// Distortions: the alpha rides in byte 0 through a first run; the second run moves the
// colours, and the moved alpha replaces byte 3 before the load.
bool runTwice(const Row& r, const EffectArgs& a) {
  EngineDocument& d = doc();
  uint8_t* src = d.work.src32.data;
  const size_t n = size_t(a.w) * size_t(a.h);
  Block<uint8_t> alpha(n);
  if (!alpha) {
    readSlotRGBA32(d.currentLayer, src, a.w * 4);
    return false;
  }
  layerToAlphaPass(d.current->pixels, src, alpha.get(), n);
  {
    QivSession qiv;
    if (qiv.ok() && addEffect(r, a) && QIV_ExecuteScriptOnImage(src, a.w, a.h))
      takeChannel(src, 0, alpha.get(), n);
  }
  readSlotRGBA32(d.currentLayer, src, a.w * 4);
  QivSession qiv;
  if (!qiv.ok() || !addEffect(r, a) || !QIV_ExecuteScriptOnImage(src, a.w, a.h)) return false;
  putChannel(src, 3, alpha.get(), n);
  PLR_LoadRGBA32(src, a.w * 4, 1);
  return true;
}

}  // namespace

const NumberedEffect* findNumberedEffect(const char* name) {
  const Row* r = findRow(name);
  return r ? &r->info : nullptr;
}

int slotValues(const char* name, const EffectArgs& a, SlotValue out[kMaxSlotValues]) {
  const Row* r = findRow(name);
  return r ? rowSlots(*r, a, out) : 0;
}

bool numbered(const EffectArgs& a) {
  const Row* r = findRow(a.name);
  if (!r || !doc().current || !doc().current->pixels) return false;
  return r->info.kind == QivKind::Distortion ? runTwice(*r, a) : runSwapped(*r, a);
}

}  // namespace qivfx
}  // namespace plr
