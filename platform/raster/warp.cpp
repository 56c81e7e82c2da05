// Push warp (format and algebra in warp.h).
#include "platform/raster/warp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pf {

bool pushWarp(const ImageView& src, const MutableImageView& dst, int32_t x0, int32_t y0, int32_t x1,
              int32_t y1) noexcept {
  if (!validImage(src) || !validImage(dst)) return false;
  if (src.format.depth != 1 || dst.format.depth != 1 || src.format.channels != dst.format.channels) return false;
  if (src.width != dst.width || src.height != dst.height) return false;
  const int32_t w = src.width, h = src.height, ch = src.format.channels;
  const size_t rowLen = size_t(w) * size_t(ch);
  // The whole image is copied first because the loop below writes only the pixels it displaces. It
  // reads src and never dst, so no pixel is resampled twice.
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(dst.data + size_t(y) * dst.rowBytes, src.data + size_t(y) * src.rowBytes, rowLen);

  const double ddx = double(x0) - double(x1), ddy = double(y0) - double(y1);
  const double dist = std::sqrt(ddx * ddx + ddy * ddy);
  // For (10, 10) to (13, 14) the distance is 5 and r is 10, so the square spans x 3..23 and y
  // 4..24. Distinct integer points give r of at least 2; only equal points return early, which
  // also keeps r from dividing as zero.
  const double r = 2.0 * std::trunc(dist);  // finite: the points are ints
  if (r < 1.0) return true;

  // 64-bit bounds, since x1 plus or minus r can leave the int32 range. A square wholly off the
  // image gives an empty range.
  const int64_t qx0 = std::max<int64_t>(int64_t(x1) - int64_t(r), 0);
  const int64_t qx1 = std::min<int64_t>(int64_t(x1) + int64_t(r), w - 1);
  const int64_t qy0 = std::max<int64_t>(int64_t(y1) - int64_t(r), 0);
  const int64_t qy1 = std::min<int64_t>(int64_t(y1) + int64_t(r), h - 1);
  const double maxX = w - 1, maxY = h - 1;
  for (int64_t y = qy0; y <= qy1; ++y) {
    const double v = 1.0 - std::fabs(double(y) - y1) / r;
    uint8_t* out = dst.data + size_t(y) * dst.rowBytes;
    for (int64_t x = qx0; x <= qx1; ++x) {
      const double u = 1.0 - std::fabs(double(x) - x1) / r;
      const double t = u * v;
      if (t <= 0.0) continue;
      const double px = std::clamp(double(x) + t * ddx, 0.0, maxX);
      const double py = std::clamp(double(y) + t * ddy, 0.0, maxY);
      int32_t ix = int32_t(px), iy = int32_t(py);
      int32_t fx = int32_t((px - ix) * 256.0 + 0.5), fy = int32_t((py - iy) * 256.0 + 0.5);
      // Rounding can lift the fraction to 256: 4.999 gives ix 4 and fx 256, carried to ix 5 and fx
      // 0. The clamp to maxX keeps the carried index inside the row.
      if (fx == 256) ++ix, fx = 0;
      if (fy == 256) ++iy, fy = 0;
      const int32_t jx = std::min(ix + 1, w - 1), jy = std::min(iy + 1, h - 1);
      const uint8_t* r0 = src.data + size_t(iy) * src.rowBytes;
      const uint8_t* r1 = src.data + size_t(jy) * src.rowBytes;
      const uint8_t* p00 = r0 + size_t(ix) * ch;
      const uint8_t* p10 = r0 + size_t(jx) * ch;
      const uint8_t* p01 = r1 + size_t(ix) * ch;
      const uint8_t* p11 = r1 + size_t(jx) * ch;
      uint8_t* o = out + size_t(x) * ch;
      for (int32_t c = 0; c < ch; ++c) {
        const uint32_t top = uint32_t(p00[c]) * uint32_t(256 - fx) + uint32_t(p10[c]) * uint32_t(fx);
        const uint32_t bot = uint32_t(p01[c]) * uint32_t(256 - fx) + uint32_t(p11[c]) * uint32_t(fx);
        // The weights sum to 65536, so adding 32768 rounds to nearest and the result cannot exceed
        // 255.
        o[c] = uint8_t((top * uint32_t(256 - fy) + bot * uint32_t(fy) + 32768u) >> 16);
      }
    }
  }
  return true;
}

}  // namespace pf
