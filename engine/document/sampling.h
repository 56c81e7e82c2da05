// Colour sampling shared inside the engine (the magic wand samples the same way).
//
// Pixel format: RGBA64 (uint16 r, g, b, a). A packed colour is 0xRRGGBB of the high bytes
// of red, green and blue, or -1 when the high byte of alpha is 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plr {

// Packed colour of an RGBA64 pixel.
inline int32_t packColor(const uint16_t* px) {
  if ((px[3] >> 8) == 0) return -1;
  return int32_t((uint32_t(px[0] >> 8) << 16) | (uint32_t(px[1] >> 8) << 8) | uint32_t(px[2] >> 8));
}

// Packed colour at (x, y) of a w x h RGBA64 store whose rows are rowElems uint16 apart, after
// x is clamped into 0..w-1 and y into 0..h-1. 0 for a null store or an empty size.
int32_t packedColorAt(const uint16_t* pixels, size_t rowElems, int32_t w, int32_t h, int32_t x, int32_t y);

}  // namespace plr
