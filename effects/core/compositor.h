// The effect compositor: a source picture combined into a destination with an offset, an
// opacity and one of 18 blend modes, and the HSV conversions of the shared work colour.
//
// Pixels are BGRA32 (bytes blue, green, red, fourth byte). Per colour byte, S is the
// opacity-scaled source byte trunc(src x opacity / 255), D the destination byte and src
// the source byte as stored; every division truncates and results are stored as bytes.
// Destination pixel (x, y) takes source pixel (x + offsetX, y + offsetY), wrapped or skipped
// when outside. The fourth byte of the destination is never written. Internal to effects/.
#pragma once

#include <cstdint>

namespace qiv {

enum class BlendFamily { Arithmetic, Table, Hsv, Normal, Bitwise, Conditional };

constexpr int kBlendModeCount = 18;

struct CompositeParams {
  int opacity = 255;  // 0..255; values outside are limited to it
  int offsetX = 0;
  int offsetY = 0;
  int blendMode = 0;  // BlendMode 0..17; any other value leaves the destination unchanged
};

using BlendPixelFn = void (*)(uint8_t* dst, const uint8_t* src, const int* opacityTable, int opacity);
using BlendRowFn = void (*)(uint8_t* dst, const uint8_t* src, int pixels, const int* opacityTable, int opacity);

// The 18 modes: the one table that feeds the dispatch, the benchmarks and the tests.
struct BlendModeInfo {
  int mode;
  const char* name;
  BlendFamily family;
  BlendPixelFn pixel;  // reference: one pixel
  BlendRowFn row;      // fast: a contiguous run of pixels, the mode hoisted out of the loop
};
extern const BlendModeInfo kBlendModes[kBlendModeCount];
// The entry of a mode, or nullptr outside 0..17.
const BlendModeInfo* FindBlendMode(int mode);

// Composites src onto dst, both w x h at a pitch of w x 4. Offsets of any size are taken
// modulo the size when wrapping and skip everything they push outside when clipping.
void CompositeOn(const uint8_t* src, uint8_t* dst, int w, int h, bool wrap, const CompositeParams& p);
void CompositeReference(const uint8_t* src, uint8_t* dst, int w, int h, bool wrap, const CompositeParams& p);
void CompositeFast(const uint8_t* src, uint8_t* dst, int w, int h, bool wrap, const CompositeParams& p);

// Compositor state set by the calling effect: the parameters and the CompositeTarget, the
// SlotBuffer index that receives the ImageBuffer when no source is given.
struct CompositorState {
  CompositeParams params;
  int CompositeTarget = 0;
};
CompositorState& Compositor();

// With a source (a working-size buffer), composites it onto the ImageBuffer; with none, the
// ImageBuffer onto the CompositeTarget slot. Does nothing without buffers or with a target
// that names no allocated slot.
void CompositeEffectLayer(const uint8_t* source);

// The HSV work colour: red, green, blue ints; hue in degrees 0 <= hue < 360 or -1 when
// undefined, saturation 0..1 and value 0..255 as single-precision floats.
struct HsvColour {
  int red = 0, green = 0, blue = 0;
  float hue = 0.0f, saturation = 0.0f, value = 0.0f;
};
HsvColour& HsvWork();

void RgbToHsv(HsvColour& c);
// Leaves the hue divided by 60; sectors beyond 5 leave red, green and blue as they were.
void HsvToRgb(HsvColour& c);
void EffectRgbToHsv();  // on HsvWork
void EffectHsvToRgb();  // on HsvWork

}  // namespace qiv
