// Brush shapes built from a picture (the shape path of PLR_SetTool).
#pragma once

#include <cstdint>

#include "paint/tool_state.h"

namespace plr {

// Reads the picture at path, scales it to t.size x t.size (area averaging when the brush
// is narrower than the picture, else bilinear), turns it by angle degrees with the effect
// library's Rotate (effect 51), and writes trunc((grey << 8) x t.alpha) into the top-left
// t.size x t.size square of t.dabShape (rows of maxBrush values; the caller has zeroed it
// and keeps t.size within maxBrush). Once the picture was read and the working images
// exist, t.drawingLength becomes t.dabitLength. True when the shape was written; false
// (shape untouched, no error text) when the file cannot be read or memory is short. A
// failing rotation leaves the shape unturned. Never throws.
bool buildShapeFromImage(ToolGroup& t, int32_t maxBrush, const char* path, int32_t angle) noexcept;

// The 8-bit grey of an RGBA32 pixel (alpha not used): the weights 0.299, 0.587, 0.114,
// rounded. The texture patterns use the same weights.
inline uint8_t greyOfRgba(const uint8_t* px) {
  return uint8_t((299u * px[0] + 587u * px[1] + 114u * px[2] + 500u) / 1000u);
}

}  // namespace plr
