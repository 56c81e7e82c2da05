// Whole-pixel geometry (formats and ownership in geometry.h).
#include "platform/raster/geometry.h"

#include <algorithm>
#include <cstring>

#include "platform/host/fast_paths.h"

namespace pf {
namespace {

// Moves whole pixels between images by row and column arithmetic: crops, turns, flips, overlays
// and offsets. The public functions check their images before writing, because helpers such as
// pixelAt index without checks. Turning has a tiled form for common pixel sizes and a plain one
// for the rest, both following the same coordinate mapping. Offsetting works out its column runs
// once and reuses them for each row. Blending in the overlay is the one place where channel values
// matter.
bool sameFormat(const PixelFormat& a, const PixelFormat& b) {
  return a.channels == b.channels && a.depth == b.depth;
}

// x and y must already lie in the image; a negative value would become a huge offset in size_t.
inline const uint8_t* pixelAt(const ImageView& im, int64_t x, int64_t y, size_t bpp) {
  return im.data + size_t(y) * im.rowBytes + size_t(x) * bpp;
}
inline uint8_t* pixelAt(const MutableImageView& im, int64_t x, int64_t y, size_t bpp) {
  return im.data + size_t(y) * im.rowBytes + size_t(x) * bpp;
}

// Source pixel of destination (dx, dy) for a turn.
inline void turnSource(QuarterTurn turn, int32_t w, int32_t h, int32_t x, int32_t y, int32_t& sx, int32_t& sy) {
  // For a source 3 wide and 2 high, destination (0, 0) takes source (2, 0), the top right corner,
  // on a left turn and (0, 1), the bottom left corner, on a right turn.
  if (turn == QuarterTurn::Left) {
    sx = w - 1 - y;
    sy = x;
  } else {
    sx = y;
    sy = h - 1 - x;
  }
}

void turnReference(const ImageView& src, const MutableImageView& dst, QuarterTurn turn) {
  const size_t bpp = src.format.bytesPerPixel();
  for (int32_t y = 0; y < dst.height; ++y)
    for (int32_t x = 0; x < dst.width; ++x) {
      int32_t sx, sy;
      turnSource(turn, src.width, src.height, x, y, sx, sy);
      std::memcpy(pixelAt(dst, x, y, bpp), pixelAt(src, sx, sy, bpp), bpp);
    }
}

// Tiles keep both the rows read and the rows written in cache.
template <size_t BPP>
void turnTiled(const ImageView& src, const MutableImageView& dst, QuarterTurn turn) {
  // Neighbouring output pixels come from different source rows, so a full-width pass would touch a
  // new row for each pixel. A tile limits that to 64 source rows, reused by up to 64 output rows.
  constexpr int32_t kTile = 64;
  for (int32_t y0 = 0; y0 < dst.height; y0 += kTile) {
    const int32_t y1 = std::min(y0 + kTile, dst.height);
    for (int32_t x0 = 0; x0 < dst.width; x0 += kTile) {
      const int32_t x1 = std::min(x0 + kTile, dst.width);
      for (int32_t y = y0; y < y1; ++y) {
        uint8_t* out = pixelAt(dst, 0, y, BPP);
        if (turn == QuarterTurn::Left) {
          // new (x, y) = old (w - 1 - y, x): walks down a source column.
          const uint8_t* col = src.data + size_t(src.width - 1 - y) * BPP;
          for (int32_t x = x0; x < x1; ++x) std::memcpy(out + size_t(x) * BPP, col + size_t(x) * src.rowBytes, BPP);
        } else {
          // new (x, y) = old (y, h - 1 - x).
          const uint8_t* col = src.data + size_t(y) * BPP;
          for (int32_t x = x0; x < x1; ++x)
            std::memcpy(out + size_t(x) * BPP, col + size_t(src.height - 1 - x) * src.rowBytes, BPP);
        }
      }
    }
  }
}

void fillPixels(uint8_t* out, int64_t count, const uint8_t* pixel, size_t bpp) {
  for (int64_t i = 0; i < count; ++i) std::memcpy(out + size_t(i) * bpp, pixel, bpp);
}

// The wrapped source coordinate, or -1 when it stays outside.
inline int64_t wrapOnce(int64_t s, int64_t size, bool wrap) {
  // With size 10 and wrap on, -3 becomes 7 and 12 becomes 2, while -12 becomes -2, is still
  // outside and gives -1.
  if (s >= 0 && s < size) return s;
  if (!wrap) return -1;
  s = s < 0 ? s + size : s - size;
  return (s >= 0 && s < size) ? s : -1;
}

// A stretch of destination columns that is either all background or copied from consecutive source
// columns starting at srcX.
struct Run {
  int32_t x = 0, len = 0;
  int64_t srcX = -1;  // -1: background
};

}  // namespace

bool cropImage(const ImageView& src, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
               const MutableImageView& dst) noexcept {
  if (!validImage(src) || !validImage(dst) || !sameFormat(src.format, dst.format)) return false;
  // These checks also keep x1 - x0 and y1 - y0 positive and free of overflow for the size
  // comparison that follows.
  if (x0 < 0 || y0 < 0 || x0 >= x1 || y0 >= y1 || x1 > src.width || y1 > src.height) return false;
  if (dst.width != x1 - x0 || dst.height != y1 - y0) return false;
  const size_t bpp = src.format.bytesPerPixel();
  const size_t rowLen = size_t(dst.width) * bpp;
  for (int32_t y = y0; y < y1; ++y) std::memcpy(pixelAt(dst, 0, y - y0, bpp), pixelAt(src, x0, y, bpp), rowLen);
  return true;
}

bool turnImage(const ImageView& src, const MutableImageView& dst, QuarterTurn turn) noexcept {
  if (!validImage(src) || !validImage(dst) || !sameFormat(src.format, dst.format)) return false;
  if (dst.width != src.height || dst.height != src.width) return false;
  // Other values must stop here, since the turn helpers treat anything but Left as Right.
  if (turn != QuarterTurn::Left && turn != QuarterTurn::Right) return false;
  if (fastPathsEnabled()) {
    // A pixel size fixed at compile time lets each memcpy become a plain load and store; other
    // sizes fall through to the reference.
    switch (src.format.bytesPerPixel()) {
      case 1: turnTiled<1>(src, dst, turn); return true;
      case 3: turnTiled<3>(src, dst, turn); return true;
      case 4: turnTiled<4>(src, dst, turn); return true;
      case 8: turnTiled<8>(src, dst, turn); return true;
      default: break;
    }
  }
  turnReference(src, dst, turn);
  return true;
}

bool flipHorizontal(const MutableImageView& image) noexcept {
  if (!validImage(image)) return false;
  const size_t bpp = image.format.bytesPerPixel();
  uint8_t tmp[16];
  for (int32_t y = 0; y < image.height; ++y) {
    uint8_t* row = pixelAt(image, 0, y, bpp);
    // The indices meet in the middle, so with an odd width the centre column stays as it is.
    for (int32_t a = 0, b = image.width - 1; a < b; ++a, --b) {
      std::memcpy(tmp, row + size_t(a) * bpp, bpp);
      std::memcpy(row + size_t(a) * bpp, row + size_t(b) * bpp, bpp);
      std::memcpy(row + size_t(b) * bpp, tmp, bpp);
    }
  }
  return true;
}

bool flipVertical(const MutableImageView& image) noexcept {
  if (!validImage(image)) return false;
  // Counts pixel bytes only, so any bytes between the row's end and rowBytes are not swapped.
  const size_t rowLen = size_t(image.width) * image.format.bytesPerPixel();
  for (int32_t a = 0, b = image.height - 1; a < b; ++a, --b) {
    uint8_t* ra = image.data + size_t(a) * image.rowBytes;
    uint8_t* rb = image.data + size_t(b) * image.rowBytes;
    std::swap_ranges(ra, ra + rowLen, rb);
  }
  return true;
}

bool overlayImage(const MutableImageView& dst, const ImageView& src, int32_t x, int32_t y,
                  OverlayMode mode) noexcept {
  if (!validImage(src) || !validImage(dst) || !sameFormat(src.format, dst.format)) return false;
  if (mode == OverlayMode::AlphaOver && (src.format.channels != 4 || src.format.depth != 1)) return false;
  const size_t bpp = src.format.bytesPerPixel();
  // The clipped area is kept in destination coordinates, in 64 bits so that x + width cannot
  // overflow.
  const int64_t cx0 = std::max<int64_t>(x, 0), cy0 = std::max<int64_t>(y, 0);
  const int64_t cx1 = std::min<int64_t>(int64_t(x) + src.width, dst.width);
  const int64_t cy1 = std::min<int64_t>(int64_t(y) + src.height, dst.height);
  if (cx0 >= cx1 || cy0 >= cy1) return true;  // nothing of the source lands on dst
  for (int64_t dy = cy0; dy < cy1; ++dy) {
    // Subtracting x and y returns to source coordinates: with x = -5, cx0 is 0 and copying starts
    // at source column 5.
    const uint8_t* s = pixelAt(src, cx0 - x, dy - y, bpp);
    uint8_t* d = pixelAt(dst, cx0, dy, bpp);
    if (mode == OverlayMode::Copy) {
      std::memcpy(d, s, size_t(cx1 - cx0) * bpp);
      continue;
    }
    for (int64_t i = 0; i < cx1 - cx0; ++i, s += 4, d += 4) {
      const uint32_t sa = s[3];
      if (sa == 255) {
        std::memcpy(d, s, 4);
        continue;
      }
      // A clear source pixel leaves the destination untouched. Skipping it also keeps oa above 0,
      // which the division below needs even when d[3] is 0.
      if (sa == 0) continue;
      // Straight alpha on the 255 x 255 scale: oa = sa + da (1 - sa).
      const uint32_t rest = uint32_t(d[3]) * (255 - sa);
      // Source 200 at alpha 128 over opaque 100: rest = 32385, oa = 65025, colour 150, alpha 255.
      // The largest numerator is about 16.6 million, well within 32 bits.
      const uint32_t oa = sa * 255 + rest;
      for (int c = 0; c < 3; ++c) d[c] = uint8_t((uint32_t(s[c]) * sa * 255 + uint32_t(d[c]) * rest + oa / 2) / oa);
      d[3] = uint8_t((oa + 127) / 255);
    }
  }
  return true;
}

bool offsetImage(const ImageView& src, const MutableImageView& dst, int32_t dx, int32_t dy, OffsetWrap wrap,
                 const uint8_t* background) noexcept {
  if (!validImage(src) || !validImage(dst) || !sameFormat(src.format, dst.format) || !background) return false;
  if (src.width != dst.width || src.height != dst.height) return false;
  const size_t bpp = src.format.bytesPerPixel();
  const int32_t w = src.width;
  // Every row maps its columns the same way: at most five runs (background, wrapped,
  // direct, wrapped, background), found once.
  Run runs[8];
  int32_t nRuns = 0;
  for (int32_t x = 0; x < w;) {
    // With w = 10, dx = 3 and wrapping, columns 0..2 take source 7..9 and columns 3..9 take 0..6,
    // giving two runs. Without wrapping the first run is background.
    const int64_t s = wrapOnce(int64_t(x) - dx, w, wrap.x);
    int32_t e = x + 1;
    while (e < w) {
      const int64_t t = wrapOnce(int64_t(e) - dx, w, wrap.x);
      // A background run ends at the first column that has a source; a copied run ends where the
      // source column stops rising by one, so each run fits a single memcpy.
      if (s < 0 ? t >= 0 : t != s + (e - x)) break;
      ++e;
    }
    // The runs are found before any row is written, so returning here leaves dst unchanged.
    if (nRuns == 8) return false;  // cannot happen: single wrap gives at most five runs
    runs[nRuns++] = Run{x, e - x, s};
    x = e;
  }
  for (int32_t y = 0; y < dst.height; ++y) {
    uint8_t* out = pixelAt(dst, 0, y, bpp);
    // Rows wrap by the same rule as columns, but one at a time; a row with no source is filled
    // whole and the runs are not used.
    const int64_t sy = wrapOnce(int64_t(y) - dy, src.height, wrap.y);
    if (sy < 0) {
      fillPixels(out, w, background, bpp);
      continue;
    }
    const uint8_t* row = pixelAt(src, 0, sy, bpp);
    for (int32_t r = 0; r < nRuns; ++r) {
      const Run& run = runs[r];
      if (run.srcX < 0)
        fillPixels(out + size_t(run.x) * bpp, run.len, background, bpp);
      else
        std::memcpy(out + size_t(run.x) * bpp, row + size_t(run.srcX) * bpp, size_t(run.len) * bpp);
    }
  }
  return true;
}

}  // namespace pf
