// Our own image filters, adjustments and noises in place of the imaging kits' stock
// operations: blurs, sharpening, rank and mean filters, tone and colour adjustments,
// histogram operations and noises.
//
// Pixel format: interleaved one-byte channels, 1..4 per pixel (bytes red, green, blue,
// alpha for the engine's RGBA32, red, green, blue for RGB24), rows rowBytes apart. A
// channel mask selects channels by bit (bit c = channel c); every unselected channel is
// copied from the source, so each call writes every destination byte and nothing outside
// the w x h image.
//
// Ownership: the caller owns every image; a call allocates only its working rows from the
// platform allocator and keeps nothing. Two-image calls need src and dst of the same size
// and format, not overlapping. Every call returns false, with dst untouched, on a bad view
// or when its working memory cannot be had; true otherwise. Real arguments are clamped to
// their stated ranges (NaN counts as the low end) before any conversion.
#pragma once

#include <cstdint>

#include "platform/raster/resample.h"

namespace pf {

using Image = MutableImageView;

// ---- blurs and sharpening ------------------------------------------------------------
// Gaussian blur of standard deviation sigma (0..200; below 0.5 copies) as a cascade of
// three box blurs per axis, widths chosen so the variance matches, edges repeated; the
// cost does not depend on sigma.
bool gaussianBlur(const ImageView& src, const Image& dst, double sigma, uint32_t channelMask) noexcept;
bool gaussianBlurReference(const ImageView& src, const Image& dst, double sigma, uint32_t channelMask) noexcept;

// Unsharp mask: blurred = gaussianBlur(src, sigma); d = src - blurred; where |d| > threshold
// the byte becomes round(src + amount x d) (clamped), else it stays.
bool unsharpMask(const ImageView& src, const Image& dst, int32_t threshold, double amount, double sigma,
                 uint32_t channelMask) noexcept;

// 3 x 3 mean mixed with the source by strength / 100 (0..100).
bool blur3x3(const ImageView& src, const Image& dst, int32_t strength, uint32_t channelMask) noexcept;
// (2 size + 1)-square mean (size 0..100) mixed by level (0..1).
bool blurBox(const ImageView& src, const Image& dst, int32_t size, double level, uint32_t channelMask) noexcept;
// Sharpen by the 3 x 3 mean: byte + amount / 50 x (byte - mean), amount 0..100.
bool sharpen3x3(const ImageView& src, const Image& dst, int32_t amount, uint32_t channelMask) noexcept;
// Sharpen by the (2 size + 1)-square mean: byte + 2 intensity x (byte - mean); size 0..100,
// intensity 0..1.
bool sharpenBox(const ImageView& src, const Image& dst, int32_t size, double intensity,
                uint32_t channelMask) noexcept;

// Motion blur: the rounded mean of `steps` nearest samples (1..256; below 1 taken as 1)
// spread evenly about the pixel. Mode 0 along a line of `distance` pixels (0..1000) at
// angleDegrees, step i at the whole-pixel offset round(t distance (cos, sin)) with
// t = i / (steps - 1) - 0.5; 1 radial, a turn of `distance` degrees about the image
// centre; 2 zoom, a scaling about the centre by distance percent at either end. Samples
// outside the image take the nearest edge pixel.
bool motionBlur(const ImageView& src, const Image& dst, double angleDegrees, double distance, int32_t steps,
                int32_t mode, uint32_t channelMask) noexcept;

// ---- window filters over the (2 radius + 1)-square (radius 0..100, edges repeated) --------
enum class WindowFilter : int32_t { Arithmetic, Geometric, Harmonic, Maximum, Minimum, Midpoint, Median };
// Arithmetic mean trunc(S / n); geometric mean by fixed-point logarithms (0 when a zero is
// in the window); harmonic mean by fixed-point reciprocals (0 when a zero is in the window);
// maximum and minimum by the separable van Herk / Gil-Werman form (cost independent of the
// window); midpoint (max + min) / 2; median by sliding column histograms (cost
// independent of the window too).
bool windowFilter(const ImageView& src, const Image& dst, WindowFilter kind, int32_t radius,
                  uint32_t channelMask) noexcept;
// The same by direct evaluation of every window: the source of truth for the fast forms.
bool windowFilterReference(const ImageView& src, const Image& dst, WindowFilter kind, int32_t radius,
                           uint32_t channelMask) noexcept;

// Despeckle: the 3 x 3 median.
bool despeckle(const ImageView& src, const Image& dst, uint32_t channelMask) noexcept;
// Dust and scratches: median m of the side-square (side 2..101, even sides take side + 1);
// where |m - byte| > threshold (0..255) the byte becomes trunc(byte + amount x (m - byte)),
// amount 0..1.
bool dustAndScratches(const ImageView& src, const Image& dst, int32_t side, int32_t threshold, double amount,
                      uint32_t channelMask) noexcept;

// ---- tone and colour, in place ---------------------------------------------------------
// Colour channels are bytes 0..2 of 3- or 4-byte pixels; "alpha kept" means byte 3 stays.
// The tables are built once per call; every mapping below is applied per byte.

// Brightness and contrast, each -1..1 (0 and 0 leave the image): v' = round(((v / 255 - 0.5)
// x f + 0.5 + brightness) x 255), f = 1 + c for c < 0, 1 / (1 - c) for c >= 0 (at most 255).
// Colour channels only.
bool brightnessContrast(const Image& img, double brightness, double contrast) noexcept;
// Gamma 0..4 (1 leaves the image): v' = round(255 (v / 255)^(1 / gamma)); gamma below
// 0.01 is taken as 0.01. Colour channels only.
bool adjustGamma(const Image& img, double gamma) noexcept;
// Per selected channel: cumulative-histogram equalisation into low..high (0..255, swapped
// when reversed); a channel of one value stays.
bool histogramEqualize(const Image& img, int32_t low, int32_t high, uint32_t channelMask) noexcept;
// Per selected channel: the value below which lowPercent of the pixels lie goes to 0, the
// one above which highPercent lie goes to 255, linearly between (percents 0..100); a channel
// whose two values meet stays.
bool histogramStretch(const Image& img, double lowPercent, double highPercent, uint32_t channelMask) noexcept;
// The brightness Y = (77 R + 150 G + 29 B) >> 8 equalised into low..high; each colour channel
// moves by Y' - Y (clamped).
bool brightnessHistogramEqualize(const Image& img, int32_t low, int32_t high) noexcept;
// The brightness stretched as histogramStretch does per channel; colours move by Y' - Y.
bool brightnessHistogramStretch(const Image& img, double lowPercent, double highPercent) noexcept;
// The HSL lightness stretched so, hue and saturation kept.
bool lightnessHistogramStretchHSL(const Image& img, double lowPercent, double highPercent) noexcept;
// Duotone in one colour (bytes r, g, b): dark half from black to the colour, light half from
// the colour to white, by the brightness Y.
bool duotone(const Image& img, uint8_t r, uint8_t g, uint8_t b) noexcept;
// Saturation factor f (-10..10; 1 leaves the image): c' = clamp(round(Y + f (c - Y))) with
// Y = 0.299 R + 0.587 G + 0.114 B in double.
bool modifySaturation(const Image& img, double factor) noexcept;
// v' = 255 - v, colour channels.
bool invert(const Image& img) noexcept;
// Four levels per colour channel: v' = (v x 4 / 256) x 85.
bool posterize(const Image& img) noexcept;
// v' = 255 - v for v >= 128, colour channels.
bool solarize(const Image& img) noexcept;
// Per selected channel: 255 when low <= v <= high, else 0.
bool thresholdImage(const Image& img, int32_t low, int32_t high, uint32_t channelMask) noexcept;
// Hue rotation about the grey axis by angleDegrees (-360..360; 0 leaves the image).
bool tint(const Image& img, double angleDegrees) noexcept;
// Watercolour tint: the 5 x 5 median mixed with the source by amount (0..1); mode bit 0
// raises the contrast (v' = v + (v - 128) / 2), bit 1 lightens (v' = v + (255 - v) / 4).
// Colour channels; alpha copied.
bool watercolorTint(const ImageView& src, const Image& dst, double amount, int32_t modeBits) noexcept;
// Grey plane (one byte per pixel, rows greyRowBytes apart) of a 3- or 4-byte image:
// (299 R + 587 G + 114 B + 500) / 1000.
bool toGrey(const ImageView& src, uint8_t* grey, size_t greyRowBytes) noexcept;
// (The flips are pf::flipHorizontal / pf::flipVertical of platform/raster/geometry.h.)

// ---- noises (seeded: the same seed gives the same bytes) -------------------------------
enum class NoiseKind : int32_t { Gaussian, NegativeExponential, Rayleigh, Uniform };
// Adds noise of the given variance (0..1e6) to the selected channels (one draw per pixel
// shared by its channels when monochrome): Gaussian and uniform of mean 0, negative
// exponential and Rayleigh of the given variance (always added, so they brighten).
bool addNoise(const Image& img, NoiseKind kind, double variance, bool monochrome, uint32_t channelMask,
              uint64_t seed) noexcept;
// Grey noise planes (one byte per pixel, rows greyRowBytes apart).
// Value noise of `octaves` octaves (1..12), base cell scale x min(w, h) / 2 pixels (at least
// 1; scale 0..1), amplitude per octave 1 / (1 + smoothness) (smoothness 0..10).
bool hugoNoise(uint8_t* grey, int32_t w, int32_t h, size_t greyRowBytes, int32_t octaves, double smoothness,
               double scale, uint64_t seed) noexcept;
// Gradient (Perlin) noise of four octaves, base cell 1 + scale x min(w, h) / 2 pixels.
bool perlinNoise(uint8_t* grey, int32_t w, int32_t h, size_t greyRowBytes, double scale, uint64_t seed) noexcept;
// Coloured noise over a 3- or 4-byte image (alpha kept): colour x n / 255 per colour
// channel with grey noise n of the type (0 Perlin, 1 Hugo, 2 Gaussian, 3 negative
// exponential, 4 Rayleigh, 5 uniform; others as 0) at cell size `size` (0..1000, below 1
// taken as 1). Colour bytes r, g, b.
bool coloredNoise(const Image& img, uint8_t r, uint8_t g, uint8_t b, int32_t size, int32_t type,
                  uint64_t seed) noexcept;

}  // namespace pf
