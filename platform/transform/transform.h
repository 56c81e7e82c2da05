// Inverse-map geometric transforms: a list of transforms, each one map from a destination
// pixel to the source point it shows, processed over an image with nearest, bilinear or
// bicubic sampling; points with no source (or outside the source) take a fill colour.
// Quadrilateral (perspective) warps from four corner pairs.
//
// Pixel format: interleaved one-byte channels, 1..4 per pixel (RGBA32 bytes red, green,
// blue, alpha; RGB24 red, green, blue), rows rowBytes apart; every channel, alpha
// included, is sampled alike (straight alpha).
//
// Coordinates: pixel (i, j) has its centre at (i, j); the image covers [-0.5, w - 0.5) x
// [-0.5, h - 0.5). A transform's centre is ((w - 1) / 2 + xOffset, (h - 1) / 2 + yOffset);
// d is the distance of the destination pixel from it and rho = d / radius. Angles are in
// degrees. Each map is evaluated in double precision and rounded to float once; the maps'
// sines and cosines come from a table of 4096 steps a turn, linear between (within 3e-7).
//
// Sampling: source points are rounded to 1/256 pixel. Nearest takes the pixel whose square
// holds the point; bilinear weighs the four around it with 8-bit weights,
// v = (top (256 - fy) + bottom fy + 32768) >> 16, top = p00 (256 - fx) + p10 fx;
// bicubic is Catmull-Rom (Keys, a = -0.5) with 11-bit weights per axis: each of the four
// rows' sums is rounded to whole steps, floor((row + 1024) / 2048), then the column of
// rows the same way, clamped to 0..255. Neighbours past an edge repeat the edge pixel. Whole-pixel points give the
// pixel exactly under every sampling.
//
// Ownership: the caller owns both images (same size and format, not overlapping, sides up
// to 2^22); a list owns its transforms. Calls never throw; false means nothing usable was
// done.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/raster/resample.h"

namespace pf {

enum class Sampling : int32_t { Nearest = 0, Bilinear = 1, Bicubic = 2 };

// One inverse map. mapPoint sets the source point for destination pixel (x, y), or NaN
// coordinates when the pixel has no source. mapRow does the same for pixels x0 .. x0 + n - 1
// of row y; it gives the same floats as mapPoint.
class InverseMap {
 public:
  virtual ~InverseMap() = default;
  virtual void mapPoint(double x, double y, float& sx, float& sy) const noexcept = 0;
  virtual void mapRow(int32_t y, int32_t x0, int32_t n, float* sx, float* sy) const noexcept;
};

class TransformList {
 public:
  void clear() noexcept { maps_.clear(); }
  size_t size() const noexcept { return maps_.size(); }

  // Each add returns false (list unchanged) for sides below 1 or no memory. Real arguments
  // are clamped into the stated ranges first (NaN counts as the low end, or 0 where 0 is
  // inside the range); a radius or period of 0 (or less) and zero strength give the
  // identity.

  // The ellipse of radii rx, ry (0..1e6) shown as a sphere's face: compress 0 along x only
  // (each row's chord), 1 along y only (each column's chord), 2 (and others) radially;
  // along the chord, the source offset is t' = (2 / pi) asin(t) of the chord half-length.
  bool addElliptical(int32_t w, int32_t h, double rx, double ry, double xOffset, double yOffset,
                     int32_t compress) noexcept;
  // A lens of the given radius: inside, d' = d (1 - 0.5 sqrt(1 - rho^2)) (twice as large at
  // the centre, unchanged at the rim).
  bool addLens(int32_t w, int32_t h, double radius, double xOffset, double yOffset) noexcept;
  // Marble: the point moves by (scaleX / 4 sin t1, scaleY / 4 sin t2) with
  // tk = pi amount nk(x / scaleX, y / scaleY) (the divisions as products by reciprocals),
  // n1 and n2 two seeded value noises on one lattice, in
  // [-1, 1]; amount 0..10, scales 1..1e4.
  bool addMarble(int32_t w, int32_t h, double amount, double scaleX, double scaleY, uint64_t seed) noexcept;
  // Offset: source (x - xOffset, y - yOffset) (offsets -1e6..1e6, whole pixels after
  // truncation); wrap 1 wraps both axes, 2 x only, 3 y only, others (0) none: an
  // unwrapped axis past the image takes the fill.
  bool addOffset(int32_t w, int32_t h, int32_t xOffset, int32_t yOffset, int32_t wrap) noexcept;
  // Pinch: inside the radius d' = d (1 - k + k / sin(pi / 2 rho)), k = amount / 100
  // (0..100): the picture is pulled toward the centre.
  bool addPinch(int32_t w, int32_t h, double radius, double amount, double xOffset, double yOffset) noexcept;
  // Ripple: inside the radius d' = d + A f(rho) sin(2 pi d / period), A = amount / 4 pixels
  // (amount 0..1000), period 0..1e4 pixels; falloff f: 0 full (1), 1 linear (1 - rho),
  // 2 square ((1 - rho)^2), 3 sine (sin(pi rho)), 4 cosine (cos(pi / 2 rho)); others as 0.
  bool addRipple(int32_t w, int32_t h, double radius, double amount, double period, double xOffset,
                 double yOffset, int32_t falloff) noexcept;
  // Spin: inside the radius the picture turns by angle (1 - rho)^2 (-3600..3600 degrees).
  bool addSpin(int32_t w, int32_t h, double radius, double angle, double xOffset, double yOffset) noexcept;
  // Spin wave: the turn is angle (1 - rho) sin(2 pi d / period) (period 0..1e4).
  bool addSpinWave(int32_t w, int32_t h, double radius, double angle, double period, double xOffset,
                   double yOffset) noexcept;
  // Wave of amplitude `distance` pixels (0..1000) and `period` pixels (0..1e4): style 0 sine
  // and 1 cosine across x (rows move vertically by D wave(2 pi x / period)), 2 sine and
  // 3 cosine down y (columns move horizontally); others as 0.
  bool addWave(int32_t w, int32_t h, double distance, double period, int32_t style) noexcept;
  // Wow of the given radius about the centre: mode 0 wow, d' = d rho (the centre grows);
  // mode 1 (and others) stretch, per axis u' = u |u| in the square of side 2 radius.
  bool addWow(int32_t w, int32_t h, double radius, int32_t mode) noexcept;
  // Zig zag: as the wave with the triangle wave 1 - 4 |frac(x / period + 1/4) - 1/2|
  // (from 0, up to 1 at a quarter period); direction 0 across x, 1 (and others) down y.
  bool addZigZag(int32_t w, int32_t h, double distance, int32_t period, int32_t direction) noexcept;
  // Frosted glass: each pixel shows one at a seeded random whole-pixel offset of at most
  // `amount` (0..1000) in each axis, kept inside the image.
  bool addRandom(int32_t w, int32_t h, int32_t amount, uint64_t seed) noexcept;
  // Any map (for tests and callers with their own maps).
  bool add(std::unique_ptr<InverseMap> map) noexcept;

  // Destination pixel p shows the source at M1(M2(... Mn(p))): the last transform added is
  // applied to the picture last. fillWord is 0xAABBGGRR: bytes r, g, b, a for channels
  // 0..3. False for bad views or no memory (dst untouched); an empty list copies.
  bool process(const ImageView& src, const MutableImageView& dst, Sampling sampling,
               uint32_t fillWord) const noexcept;
  // The same, pixel by pixel through the generic sampler: the source of truth.
  bool processReference(const ImageView& src, const MutableImageView& dst, Sampling sampling,
                        uint32_t fillWord) const noexcept;
  // The composed source points of pixels 0 .. n - 1 of row y, as process samples them.
  void mapRow(int32_t y, int32_t n, float* sx, float* sy) const noexcept;

 private:
  void mapPoint(double x, double y, float& sx, float& sy) const noexcept;
  std::vector<std::unique_ptr<InverseMap>> maps_;
};

// Resamples src along explicit maps: destination pixel (x, y) shows the source at
// (mapX[i], mapY[i]), i = y w + x (NaN: the fill). The sampler of process.
bool remap(const ImageView& src, const MutableImageView& dst, const float* mapX, const float* mapY,
           Sampling sampling, uint32_t fillWord) noexcept;

struct IntPoint {
  int32_t x, y;
};

// Quadrilateral warp: the source quadrilateral from[0..3] is drawn onto the destination
// quadrilateral to[0..3] (from[k] lands on to[k]) by the projective map between them.
// Only destination pixels inside `to` are written; the rest stay. The corners run in
// order round each quadrilateral. Where either quadrilateral is not strictly convex
// (corners collapsed, on a line, crossing or concave) the bilinear patch between them is
// used instead; corners all at one point, or on one line, draw nothing. No division by
// zero, no NaN coordinate is ever sampled. src and dst may differ in size but not in
// format. False for bad views.
bool polygonWarp(const ImageView& src, const MutableImageView& dst, const IntPoint from[4], const IntPoint to[4],
                 Sampling sampling) noexcept;

}  // namespace pf
