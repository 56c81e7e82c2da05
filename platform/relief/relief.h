// Height-map effects: lighting an image by a grey relief, and displacing an image by the
// slopes of a grey relief.
//
// Pixel formats: the relief is a grey plane, one byte per pixel (0 low, 255 high), rows
// reliefRowBytes apart; images are interleaved one-byte channels (RGB24 for the lighting,
// any 1..4 channels for the displacement), rows rowBytes apart. Neighbours past an edge
// take the edge pixel.
//
// Algebra of the lighting, per pixel with h the relief:
//   nx = (h[x-1][y-1] + 2 h[x-1][y] + h[x-1][y+1]) - (h[x+1][y-1] + 2 h[x+1][y] + h[x+1][y+1])
//   ny = (h[x-1][y+1] + 2 h[x][y+1] + h[x+1][y+1]) - (h[x-1][y-1] + 2 h[x][y-1] + h[x+1][y-1])
//   nz = 6 x 255 / depth;  L = 255 (cos az cos el, sin az cos el, sin el)
//   shade = L.z where nx = ny = 0 or depth <= 0, else max(0, N.L / |N|), truncated to 0..255;
//   out = (in x shade + 127) / 255 for each colour byte.
// Algebra of the displacement: destination (x, y) samples the source at
//   (x + amount x gx / 255, y + amount x gy / 255), gx = (h[x+1][y] - h[x-1][y]) / 2 and
// gy likewise, bilinearly with 1/256-step weights (rounded); a position outside
// 0..w-1 x 0..h-1 takes the bytes of `outside`.
//
// Ownership: the caller owns every buffer; nothing is kept. Source and destination must not
// overlap. False, with nothing written, for a bad view, a null relief, sizes that differ or
// a non-finite real argument.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/raster/resample.h"

namespace pf {

bool lightByRelief(const uint8_t* relief, size_t reliefRowBytes, double azimuth, double elevation, int32_t depth,
                   const ImageView& src, const MutableImageView& dst) noexcept;

bool displaceByRelief(const uint8_t* relief, size_t reliefRowBytes, double amount, const ImageView& src,
                      const MutableImageView& dst, const uint8_t* outside) noexcept;

}  // namespace pf
