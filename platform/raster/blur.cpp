/*
 * Averages each pixel with its eight neighbours and blends the result with the original. Source
 * rows are read again after output rows are written, so the two planes must not overlap.
 */
#include "platform/raster/blur.h"

#include <algorithm>

namespace pf {

bool blurBytes3x3(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride,
                  uint8_t* dst, int32_t dstStride, int32_t strength) {
  if (!src || !dst || width < 1 || height < 1 || srcStride < width || dstStride < width) return false;
  strength = std::clamp(strength, 0, 100);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* rows[3] = {src + size_t(std::max(y - 1, 0)) * srcStride, src + size_t(y) * srcStride,
                              src + size_t(std::min(y + 1, height - 1)) * srcStride};
    uint8_t* out = dst + size_t(y) * dstStride;
    for (int32_t x = 0; x < width; ++x) {
      const int32_t xl = std::max(x - 1, 0), xr = std::min(x + 1, width - 1);
      uint32_t sum = 0;
      for (const uint8_t* r : rows) sum += uint32_t(r[xl]) + r[x] + r[xr];
      // Adding 4 rounds to nearest; nine pixels of 255 still give 255.
      const uint32_t mean = (sum + 4) / 9;
      const uint32_t orig = rows[1][x];
      // With mean 100, original 200 and strength 25: (2500 + 15000 + 50) / 100 = 175.
      out[x] = uint8_t((mean * uint32_t(strength) + orig * uint32_t(100 - strength) + 50) / 100);
    }
  }
  return true;
}

}  // namespace pf
