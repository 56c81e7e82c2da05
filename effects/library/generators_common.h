// Helpers shared by the generator families (brush-drawn, structured, fill): the wrap or
// clip choice of the brush primitives, saturating integer steps and the item-count guard.
// Pixels are BGRA32 (blue, green, red, fourth byte). Internal to effects/library/.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/draw.h"
#include "core/prim_math.h"
#include "library/catalogue.h"

namespace qiv::gen {

constexpr double kDegToRad = 0.017453292519943295;

// A 64-bit value brought into the int range (coordinates far outside draw nothing anyway).
inline int Sat(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// rand(n) for a range computed in 64 bits; ranges beyond the int range are limited to it.
int Rand64(int64_t n);

// Items a count word asks for, limited so that a script's count of 2^31 - 1 cannot keep the
// caller for minutes: at least 65536 and 16 per pixel, far above what the engine's sliders
// reach (one tenth of an item per pixel). Negative counts draw nothing.
int64_t ItemCount(int32_t word, int W, int H);

// To stamp or to draw a line: the wrapped member with wrapping, the clipped one otherwise.
// The LayerBuffer's surface and the form are taken once per effect, not per stamp.
struct Brush {
  Surface layer;
  bool wrap;
  explicit Brush(const EffectContext& ctx);
  void stamp(int x, int y) const { StampBrushOn(layer, wrap, x, y); }
  void line(int x0, int y0, int x1, int y1) const { DrawBrushLineOn(layer, wrap, x0, y0, x1, y1); }
};

// The random colour rule into BrushColour.
inline void RandomBrushColour(const EffectContext& ctx, ParameterSlot red, ParameterSlot fixedFlag) {
  SetBrushColour(RandomColour(ctx.word(red), ctx.word(red + 1), ctx.word(red + 2), ctx.word(fixedFlag)));
}

}  // namespace qiv::gen
