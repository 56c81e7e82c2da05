// Box blurs, sharpening and motion blurs (formats in filters.h).
//
// Sharpening: v' = round(v + f (v - mean)) clamped, the mean from meanBlur (trunc of the
// exact window mean). Motion blur: the rounded mean of `steps` nearest samples whose
// positions depend only on the pixel and the step, so it is exact and repeatable.
#include <vector>

#include "platform/filters/filter_internal.h"
#include "platform/raster/mean_blur.h"

namespace pf {
namespace {
using namespace fdetail;

bool sharpenBy(const ImageView& src, const Image& dst, int32_t side, double f, uint32_t mask) {
  if (!pairOk(src, dst)) return false;
  if (!meanBlur(src, dst, side, 1.0, 0xF)) return false;
  const int32_t ch = src.format.channels;
  for (int32_t y = 0; y < src.height; ++y) {
    const uint8_t* s = rowOf(src, y);
    uint8_t* d = rowOf(dst, y);
    for (int32_t i = 0; i < src.width * ch; ++i)
      d[i] = (mask & (1u << (i % ch))) ? roundByte(s[i] + f * (int32_t(s[i]) - int32_t(d[i]))) : s[i];
  }
  return true;
}

}  // namespace

bool blur3x3(const ImageView& src, const Image& dst, int32_t strength, uint32_t channelMask) noexcept {
  if (!pairOk(src, dst)) return false;
  return meanBlur(src, dst, 3, std::clamp(strength, 0, 100) / 100.0, channelMask);
}

bool blurBox(const ImageView& src, const Image& dst, int32_t size, double level, uint32_t channelMask) noexcept {
  if (!pairOk(src, dst)) return false;
  return meanBlur(src, dst, 2 * std::clamp(size, 0, 100) + 1, clampReal(level, 0.0, 1.0), channelMask);
}

bool sharpen3x3(const ImageView& src, const Image& dst, int32_t amount, uint32_t channelMask) noexcept {
  return sharpenBy(src, dst, 3, std::clamp(amount, 0, 100) / 50.0, channelMask);
}

bool sharpenBox(const ImageView& src, const Image& dst, int32_t size, double intensity,
                uint32_t channelMask) noexcept {
  return sharpenBy(src, dst, 2 * std::clamp(size, 0, 100) + 1, 2.0 * clampReal(intensity, 0.0, 1.0), channelMask);
}

namespace {
bool motionBlurImpl(const ImageView& src, const Image& dst, double angleDegrees, double distance, int32_t steps,
                    int32_t mode, uint32_t channelMask) {
  const int32_t w = src.width, h = src.height, ch = src.format.channels;
  steps = std::clamp(steps, 1, 256);
  distance = clampReal(distance, 0.0, 1000.0);
  const double angle = clampReal(angleDegrees, -3600.0, 3600.0) * (3.14159265358979323846 / 180.0);
  // Step i sits at t = i / (steps - 1) - 0.5 of the spread (t = 0 for one step).
  std::vector<double> t(static_cast<size_t>(steps), 0.0);
  for (int32_t i = 0; i < steps && steps > 1; ++i) t[size_t(i)] = double(i) / (steps - 1) - 0.5;
  std::vector<double> ca(static_cast<size_t>(steps)), sa(static_cast<size_t>(steps));
  for (int32_t i = 0; i < steps; ++i) {
    const double a = (mode == 1 ? distance * t[size_t(i)] * (3.14159265358979323846 / 180.0) : angle);
    ca[size_t(i)] = std::cos(a);
    sa[size_t(i)] = std::sin(a);
  }
  const double cx = (w - 1) * 0.5, cy = (h - 1) * 0.5;
  std::vector<uint32_t> sum(static_cast<size_t>(ch));
  if (mode != 1 && mode != 2) {
    // Along a line every pixel takes the same whole-pixel offsets; equal offsets are
    // summed once with their count.
    struct Tap {
      int32_t dx, dy;
      uint32_t count;
    };
    std::vector<Tap> taps;
    for (int32_t i = 0; i < steps; ++i) {
      const int32_t dx = int32_t(std::floor(t[size_t(i)] * distance * ca[size_t(i)] + 0.5));
      const int32_t dy = int32_t(std::floor(t[size_t(i)] * distance * sa[size_t(i)] + 0.5));
      if (!taps.empty() && taps.back().dx == dx && taps.back().dy == dy) {
        ++taps.back().count;
      } else {
        taps.push_back({dx, dy, 1});
      }
    }
    std::vector<const uint8_t*> rows(taps.size());
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* s = rowOf(src, y);
      uint8_t* d = rowOf(dst, y);
      for (size_t i = 0; i < taps.size(); ++i) rows[i] = rowOf(src, clampIndex(int64_t(y) + taps[i].dy, h));
      for (int32_t x = 0; x < w; ++x) {
        uint32_t acc[4] = {0, 0, 0, 0};
        for (size_t i = 0; i < taps.size(); ++i) {
          const uint8_t* p = rows[i] + size_t(clampIndex(int64_t(x) + taps[i].dx, w)) * ch;
          for (int32_t c = 0; c < ch; ++c) acc[c] += taps[i].count * p[c];
        }
        for (int32_t c = 0; c < ch; ++c)
          d[size_t(x) * ch + c] = (channelMask & (1u << c)) ? uint8_t((acc[c] + uint32_t(steps / 2)) / uint32_t(steps))
                                                              : s[size_t(x) * ch + c];
      }
    }
    return true;
  }
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = rowOf(src, y);
    uint8_t* d = rowOf(dst, y);
    for (int32_t x = 0; x < w; ++x) {
      std::fill(sum.begin(), sum.end(), 0u);
      for (int32_t i = 0; i < steps; ++i) {
        double sx, sy;
        if (mode == 1) {  // rotation about the centre
          const double dx = x - cx, dy = y - cy;
          sx = cx + dx * ca[size_t(i)] - dy * sa[size_t(i)];
          sy = cy + dx * sa[size_t(i)] + dy * ca[size_t(i)];
        } else if (mode == 2) {  // scale about the centre, distance percent at the ends
          const double k = 1.0 + t[size_t(i)] * distance * 0.01;
          sx = cx + (x - cx) * k;
          sy = cy + (y - cy) * k;
        } else {
          sx = x;  // (the line is taken above)
          sy = y;
        }
        const int32_t ix = clampIndex(int64_t(std::floor(clampReal(sx, -1e6, 1e6) + 0.5)), w);
        const int32_t iy = clampIndex(int64_t(std::floor(clampReal(sy, -1e6, 1e6) + 0.5)), h);
        const uint8_t* p = rowOf(src, iy) + size_t(ix) * ch;
        for (int32_t c = 0; c < ch; ++c) sum[size_t(c)] += p[c];
      }
      for (int32_t c = 0; c < ch; ++c)
        d[size_t(x) * ch + c] = (channelMask & (1u << c))
                                    ? uint8_t((sum[size_t(c)] + uint32_t(steps / 2)) / uint32_t(steps))
                                    : s[size_t(x) * ch + c];
    }
  }
  return true;
}
}  // namespace

bool motionBlur(const ImageView& src, const Image& dst, double angleDegrees, double distance, int32_t steps,
                int32_t mode, uint32_t channelMask) noexcept {
  if (!pairOk(src, dst)) return false;
  try {
    return motionBlurImpl(src, dst, angleDegrees, distance, steps, mode, channelMask);
  } catch (...) {
    return false;  // working memory
  }
}

}  // namespace pf
