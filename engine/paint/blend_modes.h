// The 40 layer blend modes: one table of per-mode formulas (the scalar reference) that also
// steers the specialised row kernels, and the dispatch that picks a kernel once per call.
//
// Pixel format: RGBA64, four uint16 per pixel (red, green, blue, alpha), straight alpha.
// Algebra: unsigned 32-bit integer arithmetic on 16-bit values, logical shifts, truncating
// division; double precision only where a mode says so, truncated toward zero. Per pixel:
// mask scales the source alpha, coverage a = (sA x opacity) >> 8 with t = 0xFFFF - a, coverage
// modes rewrite S and a, the base B pulls the destination toward S where it is partly
// transparent, colour modes turn (S, B) into R, and the result is ((t x B) >> 8 + (a x R) >> 8) >> 8.
#pragma once

#include <cstdint>

#include "document/layers.h"

namespace plr {

enum class ModeFamily : uint8_t {
  Plain,     // paints the layer's own colour ("Normal")
  Colour,    // 1..19: R from source and base colour
  Coverage,  // 20..39: rewrites the source colour and coverage
};

// Reference colour formula of one channel: source s, base b, grey g of the source colour.
using ColourRef = uint32_t (*)(uint32_t s, uint32_t b, uint32_t g);
// Reference coverage rewrite: source colour S and coverage a, t in and out; D is the
// destination colour as read.
using CoverageRef = void (*)(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t D[3]);

struct BlendModeEntry {
  ModeFamily family;
  ColourRef colour;      // Colour family only
  CoverageRef coverage;  // Coverage family only
  bool usesDouble;       // the formula is defined in double precision
};

namespace blendref {
uint32_t multiply(uint32_t s, uint32_t b, uint32_t g);
uint32_t screen(uint32_t s, uint32_t b, uint32_t g);
uint32_t darken(uint32_t s, uint32_t b, uint32_t g);
uint32_t lighten(uint32_t s, uint32_t b, uint32_t g);
uint32_t difference(uint32_t s, uint32_t b, uint32_t g);
uint32_t negation(uint32_t s, uint32_t b, uint32_t g);
uint32_t exclusion(uint32_t s, uint32_t b, uint32_t g);
uint32_t overlay(uint32_t s, uint32_t b, uint32_t g);
uint32_t hardLight(uint32_t s, uint32_t b, uint32_t g);
uint32_t softLight(uint32_t s, uint32_t b, uint32_t g);
uint32_t dodge(uint32_t s, uint32_t b, uint32_t g);
uint32_t burn(uint32_t s, uint32_t b, uint32_t g);
uint32_t reflect(uint32_t s, uint32_t b, uint32_t g);
uint32_t glow(uint32_t s, uint32_t b, uint32_t g);
uint32_t add(uint32_t s, uint32_t b, uint32_t g);
uint32_t subtract(uint32_t s, uint32_t b, uint32_t g);
uint32_t texturize(uint32_t s, uint32_t b, uint32_t g);
uint32_t texturize2(uint32_t s, uint32_t b, uint32_t g);
uint32_t texturize3(uint32_t s, uint32_t b, uint32_t g);

void alphaFilter(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t D[3]);
void alphaBlackOutline(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t D[3]);
void alphaOutlineTint1(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t D[3]);
void alphaOutlineTint2(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t D[3]);
void alphaInvert(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t D[3]);
void alphaShader(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t D[3]);
void alphaShaderColor(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t D[3]);
void alphaShaderTexture2(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t D[3]);
void alphaHighlightTexture2(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t D[3]);
void alphaSmooth(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t D[3]);
void alphaSmoothLum(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t D[3]);
void alphaSmoothLum2(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t D[3]);
void alphaSmoothLum3(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t D[3]);
void alphaSmoothLum4(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t D[3]);
void alphaSmoothLum5(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t D[3]);
void alphaOverlayOutline(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t D[3]);
void alphaHighlight(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t D[3]);
void layerMask(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t D[3]);
void luminanceAlpha(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t D[3]);
void luminanceAlphaInvert(uint32_t S[3], uint32_t& a, uint32_t& t, const uint32_t D[3]);
}  // namespace blendref

// Indexed by LayerBlendMode; names are kBlendModeNames.
inline constexpr BlendModeEntry kBlendModeTable[kBlendModeCount] = {
    {ModeFamily::Plain, nullptr, nullptr, false},  // 0
    {ModeFamily::Colour, blendref::multiply, nullptr, false},
    {ModeFamily::Colour, blendref::screen, nullptr, false},
    {ModeFamily::Colour, blendref::darken, nullptr, false},
    {ModeFamily::Colour, blendref::lighten, nullptr, false},
    {ModeFamily::Colour, blendref::difference, nullptr, false},  // 5
    {ModeFamily::Colour, blendref::negation, nullptr, false},
    {ModeFamily::Colour, blendref::exclusion, nullptr, false},
    {ModeFamily::Colour, blendref::overlay, nullptr, false},
    {ModeFamily::Colour, blendref::hardLight, nullptr, false},
    {ModeFamily::Colour, blendref::softLight, nullptr, false},  // 10
    {ModeFamily::Colour, blendref::dodge, nullptr, false},
    {ModeFamily::Colour, blendref::burn, nullptr, false},
    {ModeFamily::Colour, blendref::reflect, nullptr, false},
    {ModeFamily::Colour, blendref::glow, nullptr, false},
    {ModeFamily::Colour, blendref::add, nullptr, false},  // 15
    {ModeFamily::Colour, blendref::subtract, nullptr, false},
    {ModeFamily::Colour, blendref::texturize, nullptr, false},
    {ModeFamily::Colour, blendref::texturize2, nullptr, true},
    {ModeFamily::Colour, blendref::texturize3, nullptr, false},
    {ModeFamily::Coverage, nullptr, blendref::alphaFilter, false},  // 20
    {ModeFamily::Coverage, nullptr, blendref::alphaBlackOutline, false},
    {ModeFamily::Coverage, nullptr, blendref::alphaOutlineTint1, false},
    {ModeFamily::Coverage, nullptr, blendref::alphaOutlineTint2, false},
    {ModeFamily::Coverage, nullptr, blendref::alphaInvert, false},
    {ModeFamily::Coverage, nullptr, blendref::alphaShader, false},  // 25
    {ModeFamily::Coverage, nullptr, blendref::alphaShaderColor, false},
    {ModeFamily::Coverage, nullptr, blendref::alphaShaderTexture2, true},
    {ModeFamily::Coverage, nullptr, blendref::alphaHighlightTexture2, true},
    {ModeFamily::Coverage, nullptr, blendref::alphaSmooth, false},
    {ModeFamily::Coverage, nullptr, blendref::alphaSmoothLum, true},  // 30
    {ModeFamily::Coverage, nullptr, blendref::alphaSmoothLum2, true},
    {ModeFamily::Coverage, nullptr, blendref::alphaSmoothLum3, true},
    {ModeFamily::Coverage, nullptr, blendref::alphaSmoothLum4, true},
    {ModeFamily::Coverage, nullptr, blendref::alphaSmoothLum5, true},
    {ModeFamily::Coverage, nullptr, blendref::alphaOverlayOutline, false},  // 35
    {ModeFamily::Coverage, nullptr, blendref::alphaHighlight, false},
    {ModeFamily::Coverage, nullptr, blendref::layerMask, false},
    {ModeFamily::Coverage, nullptr, blendref::luminanceAlpha, false},
    {ModeFamily::Coverage, nullptr, blendref::luminanceAlphaInvert, false},
};

// Any index outside 1..39 paints as "Normal".
constexpr int32_t normalizedBlendIndex(int32_t index) {
  return (index >= 1 && index < kBlendModeCount) ? index : 0;
}

// Opacity as the compositor uses it: 0..256.
constexpr uint32_t clampedOpacity(int32_t opacity) {
  return opacity < 0 ? 0u : opacity > 256 ? 256u : uint32_t(opacity);
}

// ---- per-pixel reference ---------------------------------------------------------------

// One pixel of CompositeLayer: s over d (both RGBA64), mask pixel m or null (already chosen
// by mask mode), mode 0..39, opacity 0..256.
void compositePixelRef(const uint16_t* s, const uint16_t* m, uint16_t* d, int32_t mode,
                       uint32_t opacity, bool preserveAlpha);

// ---- row kernels ----------------------------------------------------------------------

constexpr int kViewChunk = 1024;  // page samples the view composites at a time

// The view's running colour for a run of page samples, one plane per channel (0..0xFFFF).
struct AccRow {
  alignas(64) uint32_t r[kViewChunk];
  alignas(64) uint32_t g[kViewChunk];
  alignas(64) uint32_t b[kViewChunk];
};

struct RowParams {
  int32_t mode = 0;      // 0..39
  uint32_t opacity = 0;  // 0..256
  bool preserveAlpha = false;
};

// n pixels of src (and mask, or null) over dst; all three contiguous RGBA64.
using LayerRowFn = void (*)(const uint16_t* src, const uint16_t* mask, uint16_t* dst, int32_t n,
                            const RowParams& p);
// n (<= kViewChunk) pixels of src (and mask, or null) over the opaque running colour.
using ViewRowFn = void (*)(const uint16_t* src, const uint16_t* mask, AccRow& acc, int32_t n,
                           const RowParams& p);
// A layer shown with its own colour at full coverage (the current "Texturize3" layer).
using OwnColourRowFn = void (*)(const uint16_t* src, AccRow& acc, int32_t n);

struct ModeKernels {
  LayerRowFn layer[2][2];  // [mask][preserve alpha]
  ViewRowFn view[2];       // [mask]
};

// The view's per-sample steps around the layer passes.
struct ViewHelpers {
  void (*base)(const uint16_t* src, AccRow& acc, int32_t n);   // running colour := src colour
  void (*trace)(const uint16_t* src, AccRow& acc, int32_t n);  // channel := (channel + src) >> 1
  // words[j] := blue | green << 8 | red << 16 of the high bytes; words holds kViewChunk.
  void (*pack)(const AccRow& acc, uint32_t* words, int32_t n);
  // Exactly n x 3 bytes, blue, green, red: the high bytes of the running colour.
  void (*storeBGR)(const AccRow& acc, uint8_t* out, int32_t n);
  // A set may keep the running colour's samples in its own lane order; this swaps between
  // that order and the natural one (its own inverse). Null: the order is natural.
  void (*reorder)(AccRow& acc, int32_t n);
};

struct KernelSet {
  const char* name;
  const ModeKernels* modes;  // kBlendModeCount entries
  OwnColourRowFn ownColour;
  ViewHelpers view;
};

enum class KernelChoice : uint8_t { Reference, Baseline, Avx2, Count };

// Null when that set is not built or the processor cannot run it.
const KernelSet* kernelSet(KernelChoice choice);

// The set dispatch uses: the reference when fast paths are off (CORVANE_NO_FAST_PATHS=1),
// else the widest the processor runs.
const KernelSet& activeKernels();
// For tests and benchmarks: force a set (false when it is not available); Count restores
// the default choice.
bool forceKernels(KernelChoice choice);

inline LayerRowFn layerRowKernel(int32_t mode, bool mask, bool preserveAlpha) {
  return activeKernels().modes[normalizedBlendIndex(mode)].layer[mask][preserveAlpha];
}
inline ViewRowFn viewRowKernel(int32_t mode, bool mask) {
  return activeKernels().modes[normalizedBlendIndex(mode)].view[mask];
}

// Built by the kernel sources.
extern const KernelSet kReferenceKernels;
const KernelSet* baselineKernels();  // the 128-bit set: SSE4.1 where the processor has it
const KernelSet* sse2Kernels();      // the 128-bit set on plain SSE2
const KernelSet* sse41Kernels();     // null when not built or not runnable
const KernelSet* avx2Kernels();  // null when not built for this target

}  // namespace plr
