// Resampling of interleaved images: one separable kernel-table resampler serves every
// named kernel, bilinear and bicubic interpolation and area averaging; nearest neighbour
// is a plain index mapping.
//
// Pixel format: `channels` interleaved channels per pixel, each one byte (depth 1) or one
// native-endian uint16 (depth 2). Straight (not premultiplied) alpha: every channel,
// alpha included, is resampled alike. Supported: bytes with 1..8 channels (so the
// kits' "8 bytes per pixel" is 8 one-byte channels), uint16 with 1..4 channels.
//
// Algebra: pixel centres sit at integer + 0.5; destination pixel d of an axis samples the
// source at c = (d + 0.5) x src / dst - 0.5. A kernel of support s is widened by
// f = max(src / dst, 1) when shrinking (support s x f, argument (j - c) / f). Taps past an
// edge take the edge pixel. Each destination pixel's weights are normalised and quantised
// to 14 bits with an exact sum of 16384, so a solid image stays exactly solid. The
// vertical pass runs first into a row of 1/64-step intermediates, the horizontal pass
// rounds to the nearest value and clamps to the channel range.
//
// Ownership: the caller owns both images; nothing is kept between calls. Every call
// writes every destination pixel or, on failure (false), may have written part of it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pf {

struct PixelFormat {
  int32_t channels = 4;
  int32_t depth = 1;  // bytes per channel: 1 or 2
  size_t bytesPerPixel() const { return size_t(channels) * size_t(depth); }
};

// The kits' "n bytes per pixel": n one-byte channels.
inline PixelFormat bytePixels(int32_t n) { return PixelFormat{n, 1}; }

struct ImageView {
  const uint8_t* data = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  size_t rowBytes = 0;  // at least width x bytesPerPixel
  PixelFormat format;
};

struct MutableImageView {
  uint8_t* data = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  size_t rowBytes = 0;
  PixelFormat format;
  operator ImageView() const { return ImageView{data, width, height, rowBytes, format}; }
};

// True when the view is usable: data present, sides >= 1, a supported format and rows
// long enough.
bool validImage(const ImageView& image);

// The 14 named kernels, in the kits' filter index order 0..13.
enum class Kernel : int32_t {
  Box = 0,
  Triangle,
  Hamming,
  Gaussian,
  Bell,
  BSpline,
  Cubic1,
  Cubic2,
  Lanczos3,
  Mitchell,
  Sinc,
  Hermite,
  Hanning,
  Catrom,
};
constexpr int32_t kKernelCount = 14;

struct KernelInfo {
  const char* name;  // the kits' filter name, e.g. "Lanczos3"
  double support;    // half-width at scale 1, in source pixels
  double (*weight)(double x);
};
// Indexed by Kernel.
extern const KernelInfo kKernels[kKernelCount];

// Every method the resampler offers.
enum class ResampleMethod : int32_t {
  Kernel,       // one of the named kernels (see `kernel`)
  Bilinear,     // the triangle kernel
  Bicubic,      // Catmull-Rom cubic convolution
  Nearest,      // point sampling, no prefilter
  AreaAverage,  // exact box coverage: a reduction averages whole and partial source
                // pixels; an axis that grows blends the one or two pixels it overlaps
};

struct ResampleOptions {
  ResampleMethod method = ResampleMethod::Bilinear;
  Kernel kernel = Kernel::Triangle;  // used when method == Kernel
};

// Resamples src into dst (any sizes >= 1, equal formats). False when a view is invalid,
// the formats differ or working memory (a few rows and the weight tables) is not
// available. Never throws.
bool resampleImage(const ImageView& src, const MutableImageView& dst, ResampleOptions options) noexcept;

// Shorthands.
bool resampleKernel(const ImageView& src, const MutableImageView& dst, Kernel k) noexcept;
bool resampleBilinear(const ImageView& src, const MutableImageView& dst) noexcept;
bool resampleBicubic(const ImageView& src, const MutableImageView& dst) noexcept;
bool resampleNearest(const ImageView& src, const MutableImageView& dst) noexcept;
bool areaAverage(const ImageView& src, const MutableImageView& dst) noexcept;

}  // namespace pf
