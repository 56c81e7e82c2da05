// Linear and radial gradient fills of RGBA32 images (four one-byte channels, written in
// the order the stops give them).
//
// Algebra: every pixel (x, y), sampled at its integer coordinates, gets a position t in
// percent. Linear: t = 100 x ((x - x0, y - y0) . d) / |d|^2 with d = (x1 - x0, y1 - y0), so
// 0 % lies at (x0, y0) and 100 % at (x1, y1). Radial: t = 100 x |(x - cx, y - cy)| / radius.
// t is clamped to 0..100 and quantised to one of kGradientSteps table entries,
// index = trunc(t / 100 x (kGradientSteps - 1) + 0.5). Entry k (at t_k = 100 k / (steps - 1))
// takes the first stop's colour up to the first stop, the last stop's colour from the last
// stop on, and between two neighbouring stops p_i < p_j every byte
// round(c_i + (c_j - c_i) x (t_k - p_i) / (p_j - p_i)). Stop positions are clamped to
// 0..100 and taken in order of position (equal positions keep their given order).
//
// Ownership: the caller owns the image and the stops; nothing is kept. A call that returns
// false has written nothing.
#pragma once

#include <cstdint>

#include "platform/raster/resample.h"

namespace pf {

constexpr int32_t kGradientSteps = 4096;
constexpr int32_t kMaxGradientStops = 16;

struct GradientStop {
  uint8_t colour[4] = {};
  double position = 0;  // percent
};

// False for an image that is not four one-byte channels, a stop count outside
// 1..kMaxGradientStops, a non-finite argument, equal end points (linear) or a radius that
// is not above 0 (radial).
bool fillLinearGradient(const MutableImageView& image, double x0, double y0, double x1, double y1,
                        const GradientStop* stops, int32_t count) noexcept;
bool fillRadialGradient(const MutableImageView& image, double cx, double cy, double radius,
                        const GradientStop* stops, int32_t count) noexcept;

// The reference kernels, one pixel at a time; the fills above take a faster row kernel
// unless fast paths are off, and both write the same bytes.
bool fillLinearGradientReference(const MutableImageView& image, double x0, double y0, double x1, double y1,
                                 const GradientStop* stops, int32_t count) noexcept;
bool fillRadialGradientReference(const MutableImageView& image, double cx, double cy, double radius,
                                 const GradientStop* stops, int32_t count) noexcept;

}  // namespace pf
