// Fills and shapes on 3- or 4-byte pixels; algebra and formats in fill.h.
#include "platform/raster/fill.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace pf {

namespace {

bool byteImage34(const ImageView& image) {
  return validImage(image) && image.format.depth == 1 &&
         (image.format.channels == 3 || image.format.channels == 4);
}

const uint8_t* rowOf(const ImageView& image, int32_t y) { return image.data + size_t(y) * image.rowBytes; }
uint8_t* rowOf(const MutableImageView& image, int32_t y) { return image.data + size_t(y) * image.rowBytes; }

uint8_t roundByte(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 255.0) return 255;
  return uint8_t(int32_t(v + 0.5));
}

}  // namespace

// ---- region planes ------------------------------------------------------------------------

bool RegionPlane::reset(int32_t width, int32_t height) noexcept {
  bits_.clear();
  width_ = height_ = 0;
  if (width < 1 || height < 1) return false;
  try {
    bits_.assign((size_t(width) * size_t(height) + 63) / 64, 0);
  } catch (...) {
    bits_.clear();
    return false;
  }
  width_ = width;
  height_ = height;
  return true;
}

void RegionPlane::setSpan(int32_t x0, int32_t x1, int32_t y) {
  size_t i = index(x0, y);
  const size_t end = index(x1, y) + 1;
  while (i < end && (i & 63)) {
    bits_[i >> 6] |= uint64_t(1) << (i & 63);
    ++i;
  }
  for (; i + 64 <= end; i += 64) bits_[i >> 6] = ~uint64_t(0);
  for (; i < end; ++i) bits_[i >> 6] |= uint64_t(1) << (i & 63);
}

size_t RegionPlane::count() const {
  size_t n = 0;
  for (uint64_t w : bits_) n += size_t(__builtin_popcountll(w));
  return n;
}

// ---- flood fill and colour match -------------------------------------------------------

bool floodRegion(const ImageView& image, int32_t x, int32_t y, uint32_t tolerance, RegionPlane& region) noexcept {
  if (!byteImage34(image) || x < 0 || y < 0 || x >= image.width || y >= image.height) return false;
  if (!region.reset(image.width, image.height)) return false;
  const size_t bpp = size_t(image.format.channels);
  const int32_t w = image.width, h = image.height;
  uint8_t key[3];
  std::memcpy(key, rowOf(image, y) + size_t(x) * bpp, 3);
  auto inside = [&](const uint8_t* row, int32_t px) {
    return colourDistance(row + size_t(px) * bpp, key) <= tolerance;
  };
  try {
    // Seeds are pixels known to match and not yet taken when pushed.
    std::vector<std::pair<int32_t, int32_t>> stack;
    stack.reserve(256);
    stack.emplace_back(x, y);
    while (!stack.empty()) {
      const auto [sx, sy] = stack.back();
      stack.pop_back();
      if (region.test(sx, sy)) continue;
      const uint8_t* row = rowOf(image, sy);
      int32_t l = sx, r = sx;
      while (l > 0 && !region.test(l - 1, sy) && inside(row, l - 1)) --l;
      while (r < w - 1 && !region.test(r + 1, sy) && inside(row, r + 1)) ++r;
      region.setSpan(l, r, sy);
      for (int32_t ny : {sy - 1, sy + 1}) {
        if (ny < 0 || ny >= h) continue;
        const uint8_t* nrow = rowOf(image, ny);
        bool inRun = false;
        for (int32_t i = l; i <= r; ++i) {
          const bool take = !region.test(i, ny) && inside(nrow, i);
          if (take && !inRun) stack.emplace_back(i, ny);
          inRun = take;
        }
      }
    }
  } catch (...) {
    region.reset(0, 0);
    return false;
  }
  return true;
}

bool colourRegion(const ImageView& image, const uint8_t key[3], uint32_t tolerance, RegionPlane& region) noexcept {
  if (!byteImage34(image) || !key || !region.reset(image.width, image.height)) return false;
  const size_t bpp = size_t(image.format.channels);
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* p = rowOf(image, y);
    for (int32_t x = 0; x < image.width; ++x, p += bpp)
      if (colourDistance(p, key) <= tolerance) region.set(x, y);
  }
  return true;
}

bool paintRegion(const MutableImageView& image, const RegionPlane& region, const uint8_t value[4],
                 uint32_t channelMask) noexcept {
  if (!byteImage34(image) || !value || region.width() != image.width || region.height() != image.height)
    return false;
  const size_t bpp = size_t(image.format.channels);
  const size_t w = size_t(image.width);
  const uint64_t* words = region.words();
  for (int32_t y = 0; y < image.height; ++y) {
    uint8_t* row = rowOf(image, y);
    size_t i = size_t(y) * w;
    for (size_t x = 0; x < w; ++x, ++i) {
      const uint64_t word = words[i >> 6];
      if (word == 0 && (i & 63) == 0 && x + 64 <= w) {  // a whole empty word
        x += 63;
        i += 63;
        continue;
      }
      if (!((word >> (i & 63)) & 1u)) continue;
      uint8_t* p = row + x * bpp;
      for (size_t c = 0; c < bpp; ++c)
        if (channelMask & (1u << c)) p[c] = value[c];
    }
  }
  return true;
}

bool floodFill(const MutableImageView& image, int32_t x, int32_t y, const uint8_t colour[4],
               uint32_t tolerance) noexcept {
  RegionPlane region;
  return colour && floodRegion(image, x, y, tolerance, region) && paintRegion(image, region, colour, 0xF);
}

bool colourReplace(const MutableImageView& image, const uint8_t key[3], const uint8_t colour[3],
                   uint32_t tolerance) noexcept {
  if (!colour) return false;
  RegionPlane region;
  const uint8_t value[4] = {colour[0], colour[1], colour[2], 0};
  return colourRegion(image, key, tolerance, region) && paintRegion(image, region, value, 0x7);
}

// ---- rectangle ------------------------------------------------------------------------------

bool fillTransparentRect(const MutableImageView& image, int32_t left, int32_t top, int32_t right,
                         int32_t bottom, const uint8_t colour[4], double opacity) noexcept {
  if (!byteImage34(image) || !colour) return false;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const int32_t x0 = std::max(left, 0), x1 = std::min(right, image.width);
  const int32_t y0 = std::max(top, 0), y1 = std::min(bottom, image.height);
  if (x0 >= x1 || y0 >= y1) return false;
  const double o = opacity > 0.0 ? std::min(opacity, 1.0) : 0.0;  // NaN gives 0
  const size_t bpp = size_t(image.format.channels);
  // One table per channel: every old byte's blended value.
  uint8_t table[4][256];
  for (size_t c = 0; c < bpp; ++c)
    for (int32_t v = 0; v < 256; ++v) table[c][v] = roundByte(double(v) * (1.0 - o) + double(colour[c]) * o);
  for (int32_t y = y0; y < y1; ++y) {
    uint8_t* p = rowOf(image, y) + size_t(x0) * bpp;
    for (int32_t x = x0; x < x1; ++x, p += bpp)
      for (size_t c = 0; c < bpp; ++c) p[c] = table[c][p[c]];
  }
  return true;
}

// ---- ellipse --------------------------------------------------------------------------------

bool fillSmoothEllipse(const MutableImageView& image, int32_t cx, int32_t cy, int32_t rx, int32_t ry,
                       const uint8_t colour[4]) noexcept {
  if (!byteImage34(image) || !colour || rx < 0 || ry < 0) return false;
  const size_t bpp = size_t(image.format.channels);
  const double a = double(rx) + 0.5, b = double(ry) + 0.5;
  const double ia = 1.0 / a, ib = 1.0 / b, ia2 = ia * ia, ib2 = ib * ib;
  const int64_t ys = std::max<int64_t>(int64_t(cy) - ry - 1, 0);
  const int64_t ye = std::min<int64_t>(int64_t(cy) + ry + 1, image.height - 1);
  const int64_t xs = std::max<int64_t>(int64_t(cx) - rx - 1, 0);
  const int64_t xe = std::min<int64_t>(int64_t(cx) + rx + 1, image.width - 1);
  for (int64_t y = ys; y <= ye; ++y) {
    const double py = double(y - cy);
    const double fy = py * py * ib2, gy = py * ib2;
    uint8_t* p = rowOf(image, int32_t(y)) + size_t(xs) * bpp;
    for (int64_t x = xs; x <= xe; ++x, p += bpp) {
      const double px = double(x - cx);
      const double f = px * px * ia2 + fy;
      int32_t c;
      if (f <= 0.0) {
        c = 255;
      } else {
        // Signed distance of the pixel centre to the edge, to first order.
        const double gx = px * ia2;
        const double sd = (f - std::sqrt(f)) / std::sqrt(gx * gx + gy * gy);
        const double cov = 0.5 - sd;
        c = cov >= 1.0 ? 255 : cov <= 0.0 ? 0 : int32_t(cov * 255.0 + 0.5);
      }
      if (c == 0) continue;
      for (size_t k = 0; k < bpp; ++k) p[k] = uint8_t((uint32_t(p[k]) * uint32_t(255 - c) + uint32_t(colour[k]) * uint32_t(c) + 127) / 255);
    }
  }
  return true;
}

}  // namespace pf
