/*
 * Computes two effects from the slopes of a grey height map, one scaling the colours of an image
 * by a light and one shifting the position each pixel is sampled from. Both entry points check
 * their arguments before the first write, then wrap the raw map in a small edge-clamping reader
 * and make one pass over the destination. The map has no size of its own: it is read with the
 * width and height of the source image. Pixels are computed independently from the inputs, with no
 * state kept between them.
 */
#include "platform/relief/relief.h"

#include <algorithm>
#include <cmath>

namespace pf {
namespace {

bool sameShape(const ImageView& a, const MutableImageView& b) {
  return validImage(a) && validImage(b) && a.width == b.width && a.height == b.height &&
         a.format.channels == b.format.channels && a.format.depth == 1 && b.format.depth == 1;
}

struct Relief {
  const uint8_t* p;
  size_t row;
  int32_t w, h;
  // Clamping lets callers ask for neighbours at -1 or w without edge cases. It needs w and h of at
  // least 1, which validImage has established by then.
  int32_t at(int32_t x, int32_t y) const {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    return p[size_t(y) * row + size_t(x)];
  }
};

}  // namespace

bool lightByRelief(const uint8_t* relief, size_t reliefRowBytes, double azimuth, double elevation, int32_t depth,
                   const ImageView& src, const MutableImageView& dst) noexcept {
  if (!relief || !sameShape(src, dst) || src.format.channels != 3) return false;
  if (!std::isfinite(azimuth) || !std::isfinite(elevation)) return false;
  if (reliefRowBytes < size_t(src.width)) return false;
  const Relief hmap{relief, reliefRowBytes, src.width, src.height};
  // The angles are in radians. The light vector has length 255, so its dot product with a unit
  // normal is already a shade of at most 255.
  const double lx = std::cos(azimuth) * std::cos(elevation) * 255.0;
  const double ly = std::sin(azimuth) * std::cos(elevation) * 255.0;
  const double lz = std::sin(elevation) * 255.0;
  const auto toShade = [](double v) { return v <= 0.0 ? 0 : (v >= 255.0 ? 255 : int32_t(v)); };
  // A level spot has the normal (0, 0, nz), whose shade reduces to lz, so the square root is
  // skipped there.
  const int32_t flat = toShade(lz);
  // A larger depth makes nz smaller and the slopes count for more. Depth 30 gives nz 51; with the
  // left neighbours 10 above the right ones nx is 40 and the normal's length about 64.8.
  const double nz = depth > 0 ? 6.0 * 255.0 / double(depth) : 0.0;
  for (int32_t y = 0; y < src.height; ++y) {
    const uint8_t* s = src.data + size_t(y) * src.rowBytes;
    uint8_t* d = dst.data + size_t(y) * dst.rowBytes;
    for (int32_t x = 0; x < src.width; ++x, s += 3, d += 3) {
      int32_t shade = flat;
      if (depth > 0) {
        const int32_t nx = hmap.at(x - 1, y - 1) + 2 * hmap.at(x - 1, y) + hmap.at(x - 1, y + 1) -
                           hmap.at(x + 1, y - 1) - 2 * hmap.at(x + 1, y) - hmap.at(x + 1, y + 1);
        const int32_t ny = hmap.at(x - 1, y + 1) + 2 * hmap.at(x, y + 1) + hmap.at(x + 1, y + 1) -
                           hmap.at(x - 1, y - 1) - 2 * hmap.at(x, y - 1) - hmap.at(x + 1, y - 1);
        if (nx != 0 || ny != 0) {
          const double dot = nx * lx + ny * ly + nz * lz;
          shade = dot <= 0.0 ? 0 : toShade(dot / std::sqrt(double(nx) * nx + double(ny) * ny + nz * nz));
        }
      }
      for (int c = 0; c < 3; ++c) d[c] = uint8_t((uint32_t(s[c]) * uint32_t(shade) + 127) / 255);
    }
  }
  return true;
}

bool displaceByRelief(const uint8_t* relief, size_t reliefRowBytes, double amount, const ImageView& src,
                      const MutableImageView& dst, const uint8_t* outside) noexcept {
  if (!relief || !outside || !sameShape(src, dst) || !std::isfinite(amount)) return false;
  if (reliefRowBytes < size_t(src.width)) return false;
  const Relief hmap{relief, reliefRowBytes, src.width, src.height};
  const int32_t ch = src.format.channels;
  const int32_t w = src.width, h = src.height;
  // Offsets are bounded by |amount| x 0.5 pixels; anything past the image is outside anyway.
  const double k = std::clamp(amount, -4.0 * 65536.0, 4.0 * 65536.0) / 255.0;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* d = dst.data + size_t(y) * dst.rowBytes;
    for (int32_t x = 0; x < w; ++x, d += ch) {
      // Half the difference across two pixels, at most 127.5 either way. With amount 255, k is 1,
      // and neighbours of 10 and 14 move the sample 2 pixels right.
      const double gx = (hmap.at(x + 1, y) - hmap.at(x - 1, y)) * 0.5;
      const double gy = (hmap.at(x, y + 1) - hmap.at(x, y - 1)) * 0.5;
      const double sx = x + k * gx, sy = y + k * gy;
      // Testing before the casts keeps x0 and y0 within the image. The last row and column still
      // count as inside.
      if (!(sx >= 0.0 && sy >= 0.0 && sx <= double(w - 1) && sy <= double(h - 1))) {
        for (int32_t c = 0; c < ch; ++c) d[c] = outside[c];
        continue;
      }
      const int32_t x0 = int32_t(sx), y0 = int32_t(sy);
      // Truncation keeps the fractions in 0..255, so no carry into the next pixel is needed.
      const uint32_t fx = uint32_t((sx - x0) * 256.0), fy = uint32_t((sy - y0) * 256.0);
      const int32_t x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
      const uint8_t* r0 = src.data + size_t(y0) * src.rowBytes;
      const uint8_t* r1 = src.data + size_t(y1) * src.rowBytes;
      for (int32_t c = 0; c < ch; ++c) {
        const uint32_t top = r0[size_t(x0) * ch + c] * (256 - fx) + r0[size_t(x1) * ch + c] * fx;
        const uint32_t bottom = r1[size_t(x0) * ch + c] * (256 - fx) + r1[size_t(x1) * ch + c] * fx;
        d[c] = uint8_t((top * (256 - fy) + bottom * fy + 32768) >> 16);
      }
    }
  }
  return true;
}

}  // namespace pf
