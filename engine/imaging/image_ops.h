// Internals of the whole-document image operations and the buffer adjustments.
//
// Layers are RGBA64; the operations work on their 8-bit form (high bytes out, v << 8
// back in), so a resized, cropped, turned or flipped layer has every low byte 0. They move
// whole pixels: alpha follows the pixels whatever the layer's alpha lock says.
#pragma once

#include <cstdint>

#include "platform/raster/resample.h"

namespace plr {

// The resize method names, compared exactly (case-sensitive), and what each selects.
struct ResizeMethod {
  const char* name;
  pf::ResampleOptions options;
};
constexpr int32_t kResizeMethodCount = 18;
extern const ResizeMethod kResizeMethods[kResizeMethodCount];

// The method of an exact name, or null.
const ResizeMethod* findResizeMethod(const char* name);

// Per-pixel HSL / HSV adjustment of a packed RGBA32 buffer (alpha kept).
struct ColourAdjust {
  bool hsv = false;   // false: HSL
  int32_t hueShift = 0;
  float ds = 0.0f;    // saturation change x 0.01
  float dl = 0.0f;    // lightness or value change x 0.01
};
void adjustPixel(const ColourAdjust& a, const uint8_t* in, uint8_t* out);
void adjustBufferReference(const ColourAdjust& a, uint8_t* rgba32, size_t pixels);
// Reuses the previous pixel's result across runs of one colour.
void adjustBufferFast(const ColourAdjust& a, uint8_t* rgba32, size_t pixels);

}  // namespace plr
