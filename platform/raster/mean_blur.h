// The n x n mean blur of interleaved one-byte images (the kits' "box blur").
//
// Pixel format: 1..4 one-byte channels per pixel, rows rowBytes apart.
//
// Algebra, per selected channel of each pixel: S = the sum of the n x n neighbourhood
// centred on the pixel (n odd, coordinates clamped at the edges), mean = S / (n x n) in
// double, result = trunc(amount x mean + (1 - amount) x byte) limited to 0..255, all in
// double. Unselected channels are copied. Window sums slide along rows and columns, so the
// cost does not depend on n.
//
// Ownership: the caller owns both images (same size and format, not overlapping); the
// call allocates a few rows of sums from the platform allocator.
#pragma once

#include <cstdint>

#include "platform/raster/resample.h"

namespace pf {

constexpr int32_t kMaxMeanBlurSide = 65535;  // larger windows are taken as this one

// n below 1 is taken as 1; an even n as n + 1. channelMask bit c selects channel c.
// False on bad views or when the working rows cannot be had (dst untouched then).
bool meanBlur(const ImageView& src, const MutableImageView& dst, int32_t n, double amount,
              uint32_t channelMask) noexcept;

// The kits' window rule: n = radius / 5 (truncated), plus 1 when even.
inline int32_t meanBlurWindow(int32_t radius) {
  int32_t n = radius / 5;
  if (n % 2 == 0) n += 1;
  return n;
}

}  // namespace pf
