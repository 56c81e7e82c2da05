// Fills and shapes on interleaved byte images: flood fill and colour replace within a
// tolerance, the transparent rectangle fill and the smooth (anti-aliased) ellipse.
//
// Pixel format: 3 or 4 one-byte channels per pixel (RGB24 or RGBA32: red, green, blue and
// a fourth byte); only the first three bytes take part in colour matching.
//
// Colour distance: the sum of the squared differences of the first three bytes,
// 0..3 x 255 x 255 = 195075; a pixel matches a key colour when its distance is at most the
// tolerance. The flood fill joins pixels that share an edge (4-neighbours).
//
// A region is a bit plane of the image's size, one bit per pixel, so a fill never needs a
// marker colour to tell the pixels it took from the others.
//
// Ownership: the caller owns every image and plane; nothing is kept between calls. A call
// that returns false has written nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/raster/resample.h"

namespace pf {

constexpr uint32_t kMaxColourDistance = 3u * 255u * 255u;

inline uint32_t colourDistance(const uint8_t* a, const uint8_t* b) {
  const int32_t dr = int32_t(a[0]) - b[0], dg = int32_t(a[1]) - b[1], db = int32_t(a[2]) - b[2];
  return uint32_t(dr * dr + dg * dg + db * db);
}

// Rows start on whole 64-bit words: row y's bits are words y x stride() .. + stride() - 1,
// pixel x at bit x % 64 of word x / 64; bits past the width stay 0.
class RegionPlane {
 public:
  // False (and an empty plane) when the memory could not be had or a side is below 1.
  bool reset(int32_t width, int32_t height) noexcept;
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  size_t stride() const { return stride_; }
  bool test(int32_t x, int32_t y) const { return (row(y)[size_t(x) >> 6] >> (x & 63)) & 1u; }
  void set(int32_t x, int32_t y) { row(y)[size_t(x) >> 6] |= uint64_t(1) << (x & 63); }
  // Sets x0..x1 (inclusive) of row y.
  void setSpan(int32_t x0, int32_t x1, int32_t y);
  size_t count() const;
  uint64_t* row(int32_t y) { return bits_.data() + size_t(y) * stride_; }
  const uint64_t* row(int32_t y) const { return bits_.data() + size_t(y) * stride_; }

 private:
  std::vector<uint64_t> bits_;
  int32_t width_ = 0, height_ = 0;
  size_t stride_ = 0;
};

// The 4-connected region around (x, y) of pixels within `tolerance` of the colour of pixel
// (x, y). Scanline fill on an explicit stack: no recursion, no allocation per pixel.
// False when the image is not 3 or 4 bytes per pixel, the point lies outside or no memory.
// The fast path works a word of 64 pixels at a time on a plane of matching pixels made row
// by row as the fill reaches them; the reference tests one pixel at a time. Both give the
// same region.
bool floodRegion(const ImageView& image, int32_t x, int32_t y, uint32_t tolerance, RegionPlane& region) noexcept;
bool floodRegionReference(const ImageView& image, int32_t x, int32_t y, uint32_t tolerance,
                          RegionPlane& region) noexcept;

// Every pixel within `tolerance` of key (three bytes).
bool colourRegion(const ImageView& image, const uint8_t key[3], uint32_t tolerance, RegionPlane& region) noexcept;

// Writes byte c of `value` into channel c of every pixel of the region, for the channels
// whose bit is set in channelMask (bit 0 the first byte). The plane must have the image's size.
bool paintRegion(const MutableImageView& image, const RegionPlane& region, const uint8_t value[4],
                 uint32_t channelMask) noexcept;

// floodRegion then paintRegion of all bytes of the pixel (3 or 4) with `colour`.
bool floodFill(const MutableImageView& image, int32_t x, int32_t y, const uint8_t colour[4],
               uint32_t tolerance) noexcept;
// colourRegion then paintRegion of the first three bytes with `colour`.
bool colourReplace(const MutableImageView& image, const uint8_t key[3], const uint8_t colour[3],
                   uint32_t tolerance) noexcept;

// Blends every byte of the pixels of columns left..right-1, rows top..bottom-1 (the right
// and bottom edges excluded; corners in any order; clipped to the image) toward `colour`
// by opacity o (clamped to 0..1; NaN gives 0): byte = round(old x (1 - o) + new x o).
// False for an unusable image or an empty rectangle after clipping.
bool fillTransparentRect(const MutableImageView& image, int32_t left, int32_t top, int32_t right,
                         int32_t bottom, const uint8_t colour[4], double opacity) noexcept;

// Filled ellipse centred on pixel (cx, cy) with radii rx, ry >= 0 (pixels cx - rx .. cx + rx
// lie inside along the centre row): the shape's edge runs half a pixel outside those pixel
// centres. Each pixel's coverage c (0..255, from the signed distance of its centre to the
// edge, anti-aliased over one pixel; exact 255 inside) blends every byte of the pixel toward
// `colour`: byte = (old x (255 - c) + new x c + 127) / 255.
bool fillSmoothEllipse(const MutableImageView& image, int32_t cx, int32_t cy, int32_t rx, int32_t ry,
                       const uint8_t colour[4]) noexcept;

}  // namespace pf
