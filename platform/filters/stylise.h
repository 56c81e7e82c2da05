// Our own stylising operations in place of the imaging kits' artistic effects: deinterlace,
// oil paint, stipple, halftone, mosaic, bevel, crackle, drop shadow, emboss, fingerprint,
// gauzy glow, scribble and Canny edges.
//
// Pixel format: as filters.h, interleaved one-byte channels; the colour operations take 3-
// or 4-byte pixels (bytes red, green, blue, alpha), change bytes 0..2 and copy byte 3 unless
// a call says otherwise. Grey planes are one byte per pixel, rows greyRowBytes apart.
//
// Randomness is counter-based (a hash of seed and position), so a seed gives the same bytes
// however often a call runs. Ownership: the caller owns every image; a call allocates only
// working memory from the platform allocator and keeps nothing, except dropShadow, which
// returns a picture the caller frees with freeBytes. Calls return false, dst untouched
// where possible, on a bad view or no working memory. Integer arguments are clamped into
// their stated ranges.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/filters/filters.h"

namespace pf {

// Deinterlace in place: mode 1 keeps the even rows (0, 2, ...), any other mode the odd
// rows; each dropped row becomes the rounded mean of the kept rows above and below (the
// one kept neighbour at an edge). All channels.
bool deinterlace(const Image& img, int32_t mode) noexcept;

// Oil paint, the classic intensity histogram: in the (2 r + 1)-square about each pixel
// (r = brushWidth, 0..50, clipped at the edges), intensities (R + G + B) / 3 fall into
// L = 2 + density x 62 / 255 bins (density 0..255); the pixel takes the rounded mean colour
// of the fullest bin (lowest on ties). Mode bit 0 (blend edges) takes the mean over the two
// fullest bins instead; bit 1 (enhance contrast) then maps v to 128 + (v - 128) x 5 / 4.
bool oilPaint(const ImageView& src, const Image& dst, int32_t brushWidth, int32_t density, int32_t modeBits) noexcept;
// The same, each window counted directly: the source of truth.
bool oilPaintReference(const ImageView& src, const Image& dst, int32_t brushWidth, int32_t density,
                       int32_t modeBits) noexcept;

// Stipple: seeded uniform grey noise of +-64 added to the colour, and a window filter of
// radius size / 10 (size 0..100): type 0 arithmetic mean, 1 minimum, 2 maximum, 3 geometric
// mean, 4 Yp mean (root mean square, p = 2); order 0 noise first, 1 filter first.
bool stipple(const ImageView& src, const Image& dst, int32_t size, int32_t type, int32_t order,
             uint64_t seed) noexcept;

// Ordered halftone dots per colour channel over d x d cells (d 1..256) from the top-left:
// cell positions ranked by distance from the cell's centre (index order on ties), darkness
// k = 255 - v, e = k d^2 - 255 rank; smooth gives 255 - clamp(e, 0, 255), else 0 when
// 2 e > 255 and 255 otherwise. d = 1 smooth leaves the image.
bool halftone(const Image& img, int32_t dotSize, bool smooth) noexcept;

// Mosaic: d x d blocks (d 1..4096) from the top-left, partial blocks at the right and
// bottom included, each the rounded mean of its pixels, every channel.
bool mosaic(const Image& img, int32_t size) noexcept;

// Bevel: a band `size` pixels wide (0..min(w, h) / 2) along each edge, each pixel owned by
// its nearest edge (left, top, right, bottom on ties), shifted by (b - 128) x 2 for that
// edge's brightness b (0..255) and clamped; smoothness (0..500) fades the shift over the
// inner size x smoothness / 500 pixels of the band.
bool bevel(const Image& img, int32_t size, int32_t left, int32_t top, int32_t right, int32_t bottom,
           int32_t smoothness) noexcept;

// Crackle: a Voronoi network of seeded cells of side 4 + definition / 2 (definition
// 0..100); the crack weight k = clamp(1 - (F2 - F1) / 2) from the two nearest cell points,
// at strength a = 0.6 with normal contrast, else 1. Mode 0 dark cracks v (1 - a k), 1 light
// cracks v + (255 - v) a k, 2 cobbles v (1 - a (k + F1 / side) / 2), 3 each cell the colour
// at its point with dark cracks, 4 the cracks alone, 255 (1 - a k); others as 0.
bool crackle(const ImageView& src, const Image& dst, int32_t mode, int32_t definition, bool normalContrast,
             uint64_t seed) noexcept;

// Drop shadow of a 4-byte picture with straight alpha: the alpha blurred by the
// (2 diffusion + 1)-square mean (diffusion 0..100), offset by round(offset (cos a, sin a))
// (offset 0..1000, a in degrees, 0 right, 90 down), black, drawn under the picture. The
// result holds the picture at its top-left and is enlarged right and down to hold the
// shadow: (w + max(dx, 0) + diffusion) x (h + max(dy, 0) + diffusion); shadow left of or
// above the picture is cut. Returns the new picture (freeBytes), null on failure.
uint8_t* dropShadow(const ImageView& src, int32_t offset, int32_t diffusion, int32_t angleDegrees, int32_t& outWidth,
                    int32_t& outHeight) noexcept;

// Emboss: the colour image lit by a light at azimuth and elevation (radians) over the grey
// plane as height map: N = (-gx depth / 32, -gy depth / 32, 1) from central differences
// (edges repeated), shade = max(0, N.L / |N|); each colour byte becomes round(v shade).
// depth 0..1000. grey, src and dst are all w x h.
bool emboss(const uint8_t* grey, size_t greyRowBytes, const ImageView& src, const Image& dst, double azimuth,
            double elevation, int32_t depth) noexcept;

// Fingerprint: each pixel of a is compared with the mean of its (2 size + 1)-square
// (size 1..50, edges repeated): white when a > mean - depth / 4 (depth 0..100), else black;
// dilate thickens the dark ridges by the 3 x 3 minimum. a and b are w x h grey planes.
bool fingerprint(const uint8_t* a, size_t aRowBytes, uint8_t* b, size_t bRowBytes, int32_t w, int32_t h,
                 double depth, int32_t size, bool dilate) noexcept;

// Gauzy glow: b = gaussianBlur(src, 10 blur) (blur 0..1); glow g by mode: 0 the grey of b,
// 1 b at double contrast, 2 b, 3 min(v, b), 4 max(v, b) (others as 2); each colour byte
// becomes round(clarity v + (1 - clarity) g + sharpness (v - b)), clamped (clarity and
// sharpness 0..1).
bool gauzy(const ImageView& src, const Image& dst, double blur, double sharpness, double clarity,
           int32_t mode) noexcept;

// Scribble: w h / 32 seeded pen strokes (4..12 pixels at any angle) darken the picture by
// darkness / 100 (0..100) of the darkness under each stroke's start; a filter, mode 0 3 x 3
// mean, 1 3 x 3 median, 2 posterize, 3 despeckle (others as 0), runs before the strokes
// when filterFirst, else after.
bool scribble(const ImageView& src, const Image& dst, int32_t mode, bool filterFirst, int32_t darkness,
              uint64_t seed) noexcept;

// Canny edges of grey plane a into b (255 edge, 0 else): Gaussian smoothing of sigma
// (0.1..20), Sobel gradients, non-maximum suppression across the gradient, hysteresis
// with the high threshold at the `high` quantile (0..1) of the gradient magnitudes and the
// low one at `low` (0..1) times the high one; a flat plane has no edges.
bool cannyEdges(const uint8_t* a, size_t aRowBytes, uint8_t* b, size_t bRowBytes, int32_t w, int32_t h, double sigma,
                double low, double high) noexcept;

}  // namespace pf
