// Gradient fills; algebra in gradient.h.
#include "platform/raster/gradient.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/host/fast_paths.h"

namespace pf {

namespace {

uint8_t roundByte(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 255.0) return 255;
  return uint8_t(int32_t(v + 0.5));
}

double clampPercent(double t) { return t > 0.0 ? (t < 100.0 ? t : 100.0) : 0.0; }  // NaN gives 0

// The colour table, kGradientSteps entries of four bytes.
struct GradientTable {
  std::vector<uint32_t> entries;

  bool build(const GradientStop* stops, int32_t count) noexcept {
    if (!stops || count < 1 || count > kMaxGradientStops) return false;
    GradientStop s[kMaxGradientStops];
    for (int32_t i = 0; i < count; ++i) {
      if (!std::isfinite(stops[i].position)) return false;
      s[i] = stops[i];
      s[i].position = clampPercent(stops[i].position);
    }
    std::stable_sort(s, s + count, [](const GradientStop& a, const GradientStop& b) { return a.position < b.position; });
    try {
      entries.assign(size_t(kGradientSteps), 0);
    } catch (...) {
      return false;
    }
    for (int32_t k = 0; k < kGradientSteps; ++k) {
      const double t = 100.0 * double(k) / double(kGradientSteps - 1);
      uint8_t px[4];
      int32_t j = 0;
      while (j < count && s[j].position <= t) ++j;  // s[j] is the first stop beyond t
      if (j == 0) {
        std::memcpy(px, s[0].colour, 4);
      } else if (j == count) {
        std::memcpy(px, s[count - 1].colour, 4);
      } else {
        const GradientStop& a = s[j - 1];
        const GradientStop& b = s[j];
        const double f = (t - a.position) / (b.position - a.position);
        for (int c = 0; c < 4; ++c)
          px[c] = roundByte(double(a.colour[c]) + (double(b.colour[c]) - double(a.colour[c])) * f);
      }
      std::memcpy(&entries[size_t(k)], px, 4);
    }
    return true;
  }
};

inline int32_t tableIndex(double t) {
  return int32_t(clampPercent(t) * (double(kGradientSteps - 1) / 100.0) + 0.5);
}

bool rgba32(const MutableImageView& image) {
  return validImage(image) && image.format.depth == 1 && image.format.channels == 4;
}

// Linear position of pixel (x, y): ((x - x0) dx + (y - y0) dy) x (100 / |d|^2). Both kernels
// evaluate exactly this expression, so they agree to the bit.
struct Linear {
  double x0, y0, dx, dy, scale;
  double at(int32_t x, double rowPart) const { return ((double(x) - x0) * dx + rowPart) * scale; }
  double row(int32_t y) const { return (double(y) - y0) * dy; }
};

bool linearSetup(const MutableImageView& image, double x0, double y0, double x1, double y1, Linear& lin) {
  if (!rgba32(image) || !std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
    return false;
  const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
  if (!(len2 > 0.0) || !std::isfinite(len2)) return false;
  lin = Linear{x0, y0, dx, dy, 100.0 / len2};
  return true;
}

bool radialSetup(const MutableImageView& image, double cx, double cy, double radius) {
  return rgba32(image) && std::isfinite(cx) && std::isfinite(cy) && std::isfinite(radius) && radius > 0.0;
}

inline double radialAt(int32_t x, int32_t y, double cx, double cy, double scale) {
  const double ex = double(x) - cx, ey = double(y) - cy;
  return std::sqrt(ex * ex + ey * ey) * scale;
}

}  // namespace

bool fillLinearGradientReference(const MutableImageView& image, double x0, double y0, double x1, double y1,
                                 const GradientStop* stops, int32_t count) noexcept {
  Linear lin;
  GradientTable table;
  if (!linearSetup(image, x0, y0, x1, y1, lin) || !table.build(stops, count)) return false;
  for (int32_t y = 0; y < image.height; ++y) {
    uint8_t* p = image.data + size_t(y) * image.rowBytes;
    const double rowPart = lin.row(y);
    for (int32_t x = 0; x < image.width; ++x, p += 4)
      std::memcpy(p, &table.entries[size_t(tableIndex(lin.at(x, rowPart)))], 4);
  }
  return true;
}

bool fillRadialGradientReference(const MutableImageView& image, double cx, double cy, double radius,
                                 const GradientStop* stops, int32_t count) noexcept {
  GradientTable table;
  if (!radialSetup(image, cx, cy, radius) || !table.build(stops, count)) return false;
  const double scale = 100.0 / radius;
  for (int32_t y = 0; y < image.height; ++y) {
    uint8_t* p = image.data + size_t(y) * image.rowBytes;
    for (int32_t x = 0; x < image.width; ++x, p += 4)
      std::memcpy(p, &table.entries[size_t(tableIndex(radialAt(x, y, cx, cy, scale)))], 4);
  }
  return true;
}

namespace {

// Row kernels with every loop-invariant in a local, so byte stores cannot force reloads.
void linearRows(const MutableImageView& image, const Linear& lin, const uint32_t* table) {
  const double x0 = lin.x0, dx = lin.dx, scale = lin.scale;
  const int32_t w = image.width;
  for (int32_t y = 0; y < image.height; ++y) {
    uint8_t* p = image.data + size_t(y) * image.rowBytes;
    const double rowPart = lin.row(y);
    for (int32_t x = 0; x < w; ++x, p += 4) {
      const uint32_t v = table[tableIndex(((double(x) - x0) * dx + rowPart) * scale)];
      std::memcpy(p, &v, 4);
    }
  }
}

// Radial fill for a centre on whole pixels: a pixel's index depends only on the integer
// d2 = (x - cx)^2 + (y - cy)^2 (exact in double), and grows with it. threshold[k] is the
// least d2 whose index is at least k, found with the reference formula itself; along a row
// the index then follows d2 by a few steps per pixel.
constexpr double kExactCoordinate = 16777216.0;  // 2^24: squares and sums stay exact

bool radialByThresholds(const MutableImageView& image, double cx, double cy, double radius, const uint32_t* table) {
  if (cx != std::floor(cx) || cy != std::floor(cy) || std::fabs(cx) > kExactCoordinate ||
      std::fabs(cy) > kExactCoordinate || radius > kExactCoordinate || image.width > (1 << 24) ||
      image.height > (1 << 24))
    return false;
  const double scale = 100.0 / radius;
  auto indexOf = [scale](int64_t d2) { return tableIndex(std::sqrt(double(d2)) * scale); };
  std::vector<int64_t> threshold(size_t(kGradientSteps), 0);
  const double perPercent = double(kGradientSteps - 1) / 100.0;
  for (int32_t k = 1; k < kGradientSteps; ++k) {
    const double r = (double(k) - 0.5) / perPercent / scale;
    int64_t c = std::max(int64_t(r * r), threshold[size_t(k) - 1]);
    while (c > threshold[size_t(k) - 1] && indexOf(c - 1) >= k) --c;
    while (indexOf(c) < k) ++c;
    threshold[size_t(k)] = c;
  }
  const int64_t icx = int64_t(cx), icy = int64_t(cy);
  const int64_t* thr = threshold.data();
  const int32_t top = kGradientSteps - 1, w = image.width;
  for (int32_t y = 0; y < image.height; ++y) {
    uint8_t* p = image.data + size_t(y) * image.rowBytes;
    const int64_t ey = y - icy, ey2 = ey * ey;
    const int64_t ex0 = -icx;
    int32_t idx = int32_t(std::upper_bound(thr, thr + kGradientSteps, ex0 * ex0 + ey2) - thr) - 1;
    for (int32_t x = 0; x < w; ++x, p += 4) {
      const int64_t ex = x - icx, d2 = ex * ex + ey2;
      while (idx < top && thr[idx + 1] <= d2) ++idx;
      while (idx > 0 && thr[idx] > d2) --idx;
      std::memcpy(p, &table[idx], 4);
    }
  }
  return true;
}

void radialRows(const MutableImageView& image, double cx, double cy, double scale, const uint32_t* table) {
  const int32_t w = image.width;
  for (int32_t y = 0; y < image.height; ++y) {
    uint8_t* p = image.data + size_t(y) * image.rowBytes;
    for (int32_t x = 0; x < w; ++x, p += 4) {
      const uint32_t v = table[tableIndex(radialAt(x, y, cx, cy, scale))];
      std::memcpy(p, &v, 4);
    }
  }
}

}  // namespace

bool fillLinearGradient(const MutableImageView& image, double x0, double y0, double x1, double y1,
                        const GradientStop* stops, int32_t count) noexcept {
  if (!fastPathsEnabled()) return fillLinearGradientReference(image, x0, y0, x1, y1, stops, count);
  Linear lin;
  GradientTable table;
  if (!linearSetup(image, x0, y0, x1, y1, lin) || !table.build(stops, count)) return false;
  linearRows(image, lin, table.entries.data());
  return true;
}

bool fillRadialGradient(const MutableImageView& image, double cx, double cy, double radius,
                        const GradientStop* stops, int32_t count) noexcept {
  if (!fastPathsEnabled()) return fillRadialGradientReference(image, cx, cy, radius, stops, count);
  GradientTable table;
  if (!radialSetup(image, cx, cy, radius) || !table.build(stops, count)) return false;
  try {
    if (radialByThresholds(image, cx, cy, radius, table.entries.data())) return true;
  } catch (...) {
    // no memory for the thresholds: the plain row kernel needs none
  }
  radialRows(image, cx, cy, 100.0 / radius, table.entries.data());
  return true;
}

}  // namespace pf
