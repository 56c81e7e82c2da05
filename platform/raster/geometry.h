// Whole-pixel geometry of interleaved images: crop, quarter turns, flips, rectangle
// overlay and the offset transform with its wrap modes.
//
// Pixel format: any PixelFormat of resample.h; these operations move whole pixels of
// bytesPerPixel bytes and never look inside them (except the AlphaOver overlay, which
// needs four one-byte channels red, green, blue, straight alpha).
//
// Ownership: the caller owns every image; nothing is kept between calls. Source and
// destination must not overlap (the flips work in place on one image). A call that
// returns false has written nothing.
#pragma once

#include <cstdint>

#include "platform/raster/resample.h"

namespace pf {

// Copies columns x0..x1-1 of rows y0..y1-1 (right and bottom edges excluded) into dst,
// which must be (x1 - x0) x (y1 - y0). False unless 0 <= x0 < x1 <= width and likewise y.
bool cropImage(const ImageView& src, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
               const MutableImageView& dst) noexcept;

enum class QuarterTurn : int32_t {
  Left,   // counter-clockwise: new (x', y') = old (w - 1 - y', x')
  Right,  // clockwise: new (x', y') = old (y', h - 1 - x')
};
// dst must be src.height wide and src.width high.
bool turnImage(const ImageView& src, const MutableImageView& dst, QuarterTurn turn) noexcept;

// In place: column x takes column width - 1 - x / row y takes row height - 1 - y.
bool flipHorizontal(const MutableImageView& image) noexcept;
bool flipVertical(const MutableImageView& image) noexcept;

enum class OverlayMode : int32_t {
  Copy,       // the source rectangle lands byte for byte
  AlphaOver,  // four-byte RGBA: straight-alpha "source over destination"
};
// Lays src over dst with its top-left corner at (x, y), clipped to dst.
bool overlayImage(const MutableImageView& dst, const ImageView& src, int32_t x, int32_t y,
                  OverlayMode mode) noexcept;

// Destination (x, y) takes source (x - dx, y - dy). A coordinate outside the image is
// wrapped once when its axis wraps (below 0: plus the size; past the end: minus the
// size); a position still outside takes the bytesPerPixel bytes of `background`.
// src and dst have the same size and format.
struct OffsetWrap {
  bool x = false;
  bool y = false;
};
bool offsetImage(const ImageView& src, const MutableImageView& dst, int32_t dx, int32_t dy, OffsetWrap wrap,
                 const uint8_t* background) noexcept;

}  // namespace pf
