// The selection mask operations shared by the mask exports and the fills.
//
// Mask: one uint16 per canvas pixel (0xFFFF paintable, 0 protected), rows of canvas width.
// Grey exchange form, RGB24 with black paintable:
//   writing m: grey 255 - (m >> 8);
//   reading R, G, B: v = (R + G + B) / 3, g = v x 256; 0xFFFF when g <= 255, else 0xFF00 - g.
// A level 0..100 becomes the grey trunc(level x 2.559) (kept within 0..255); a grey level
// g marks pixels with ((0xFFFF - g) << 8) cut to 16 bits, (255 - g) x 256 for 0..255.
#pragma once

#include <cstdint>

#include "document/document.h"
#include "platform/raster/fill.h"

namespace plr {

inline uint8_t maskToGrey(uint16_t m) { return uint8_t(255 - (m >> 8)); }

inline uint16_t greyToMask(uint32_t r, uint32_t g, uint32_t b) {
  const uint32_t v = ((r & 0xFF) + (g & 0xFF) + (b & 0xFF)) / 3;
  const uint32_t grey = v * 256;
  return grey <= 255 ? uint16_t(0xFFFF) : uint16_t(0xFF00 - grey);
}

// trunc(level x 2.559), kept within 0..255.
int32_t maskLevelGrey(int32_t level);

// The value a grey level marks with.
inline uint16_t maskLevelValue(int32_t grey) { return uint16_t((uint32_t(0xFFFF) - uint32_t(grey)) << 8); }

// Sets the mask to value at every pixel of a canvas-size region.
void setMaskInRegion(const pf::RegionPlane& region, uint16_t value);

}  // namespace plr
