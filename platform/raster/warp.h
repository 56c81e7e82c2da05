// The push warp of the warp tools.
//
// Pixel format: one-byte channels (PixelFormat depth 1, 1..8 channels), straight alpha;
// all channels are interpolated alike.
//
// Algebra: with r = 2 x trunc(|(x1, y1) - (x0, y0)|), destination pixel (x, y) inside the
// square |x - x1| <= r, |y - y1| <= r (clipped to the image) takes the source at
// (x, y) + u v (x0 - x1, y0 - y1), u = 1 - |x - x1| / r, v = 1 - |y - y1| / r: each
// quadrant of the square is re-mapped bilinearly so that its inner corner (x1, y1)
// shows the content of (x0, y0) while the square's outer edges stay put. Positions are
// clamped to the image and sampled bilinearly with 8-bit fractions. Every other pixel
// is copied unchanged, so equal points give an exact copy.
//
// Ownership: the caller owns both images (same size and format, not overlapping).
#pragma once

#include <cstdint>

#include "platform/raster/resample.h"

namespace pf {

bool pushWarp(const ImageView& src, const MutableImageView& dst, int32_t x0, int32_t y0, int32_t x1,
              int32_t y1) noexcept;

}  // namespace pf
