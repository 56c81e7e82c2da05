// Brush shapes from a picture: read, scale to the brush size, turn with the effect
// library's Rotate, grey, coverage. The working picture is RGBA32 (bytes red, green, blue,
// alpha, rows packed); the rotation moves whole pixels, so it goes to the effect library
// without swapping red and blue. Coverage is trunc((grey << 8) x tool alpha) in double,
// clamped to 0..0xFFFF, so white at alpha 1 gives 0xFF00.
#include "paint/shape_image.h"

#include <cstddef>
#include <cstdint>

#include "paint/rotate_effect.h"
#include "platform/codecs/image_codecs.h"
#include "platform/host/memory.h"
#include "platform/raster/resample.h"

namespace plr {
namespace {

using Block = pf::Block<uint8_t>;

uint16_t coverage(uint8_t grey, double alpha) {
  const double v = double(uint32_t(grey) << 8) * alpha;
  if (!(v > 0)) return 0;  // NaN and negative alphas cover nothing
  return v >= 65535.0 ? 0xFFFF : uint16_t(v);
}

}  // namespace

bool buildShapeFromImage(ToolGroup& t, int32_t maxBrush, const char* path, int32_t angle) noexcept {
  try {
    const int32_t size = t.size;
    if (!path || !t.dabShape || size < 1 || size > maxBrush) return false;
    pf::DecodedImage img;
    if (!pf::decodeImageFile(path, img)) return false;
    const size_t w = size_t(img.width), h = size_t(img.height);
    if (img.width < 1 || img.height < 1 || img.rgba.size() < w * h * 4) return false;

    const size_t side = size_t(size);
    Block scaled(side * side * 4);
    if (!scaled.p) return false;
    t.drawingLength = t.dabitLength;

    // Only the width decides: a wide, short picture is reduced across and enlarged down.
    const pf::ImageView src{img.rgba.data(), img.width, img.height, w * 4, pf::bytePixels(4)};
    const pf::MutableImageView dst{scaled.p, size, size, side * 4, pf::bytePixels(4)};
    const bool resized = size < img.width ? pf::areaAverage(src, dst) : pf::resampleBilinear(src, dst);
    if (!resized) return false;
    img.rgba = std::vector<uint8_t>();  // the decoded picture is no longer needed

    // A failed rotation keeps the unturned picture.
    runRotateEffect(scaled.p, size, size, angle);

    const double alpha = double(t.alpha);
    for (size_t y = 0; y < side; ++y) {
      const uint8_t* in = scaled.p + y * side * 4;
      uint16_t* out = t.dabShape + y * size_t(maxBrush);
      for (size_t x = 0; x < side; ++x) out[x] = coverage(greyOfRgba(in + x * 4), alpha);
    }
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace plr
