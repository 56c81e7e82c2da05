// The layer compositor, for the engine's other modules.
//
// Pixel format: RGBA64 (red, green, blue, alpha uint16), straight alpha; the blend algebra
// is in blend_modes.h. Opacity is 0..256 (values outside are limited to it); blend indices
// outside 1..39 paint as "Normal".
#pragma once

#include <cstdint>

#include "document/document.h"

namespace plr {

// Lays src over dst for the rectangle x0 <= x < x0 + width, y0 <= y < y0 + height, clipped to
// the canvas. src and mask are canvas-layout RGBA64 (pixel (x, y) at element
// y x canvas row elements + x x 4); dst pixel (x, y) is at pixel index y x width + x, so dst
// must hold (y0 + height - 1) x width + min(x0 + width, canvas width) pixels (x and y are page
// coordinates, also in dst). Every caller passes 0, 0 and the canvas size: then
// all three share the canvas layout. The mask is used only when maskMode is 37 ("Layer Mask").
// A preserve flag whose low byte is nonzero keeps dst's alpha. Null pointers or no canvas:
// nothing happens.
void CompositeLayer(const uint16_t* src, int32_t x0, int32_t y0, int32_t width, int32_t height,
                    const uint16_t* mask, uint16_t* dst, int32_t blendIndex, int32_t maskMode,
                    int32_t opacity, int32_t preserve);

// Composites a canvas-size RGBA32 image (rows canvas width x 4 bytes, borrowed) onto the
// current layer with no layer mask; each 8-bit value v enters as v << 8. Returns false, and
// changes nothing, without a current canvas-size layer or with a null image.
bool MergeRGBA32IntoLayer(const uint8_t* rgba32, int32_t blendIndex, int32_t maskMode,
                          int32_t opacity, int32_t preserve);

// Pixels of the "Layer Mask" layer of slot n: slot n + 1 when n is below the number of
// layers in use and slot n + 1 is visible, has blend index 37 and holds canvas-size pixels;
// else null.
const uint16_t* layerMaskOf(int32_t slot);

}  // namespace plr
