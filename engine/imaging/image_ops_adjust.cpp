// Buffer adjustments: HSL / HSV shifts of a packed RGBA32 buffer (alpha kept) and the
// n x n mean blur of a packed RGB24 buffer. Both work on caller buffers borrowed for the
// call; sizes are computed in size_t.
#include <algorithm>
#include <cstring>

#include "document/fast_paths.h"
#include "document/guard.h"
#include "imaging/colour_models.h"
#include "imaging/image_ops.h"
#include "pelorin.h"
#include "platform/raster/mean_blur.h"
#include "platform/host/memory.h"

namespace plr {

// Both colour conversions take their three inputs before anything is stored, and alpha is copied
// last, so in and out may be the same pixel, as adjustBufferReference passes them.
void adjustPixel(const ColourAdjust& a, const uint8_t* in, uint8_t* out) {
  double hue, s, l;
  if (a.hsv)
    RgbToHsv(in[0], in[1], in[2], hue, s, l);
  else
    RgbToHsl(in[0], in[1], in[2], hue, s, l);
  // A hue of -1 stands for a colour without hue. Its saturation is held at 0, so raising the
  // saturation cannot tint a grey; only l moves.
  if (hue == -1.0) {
    hue = 0.0;
    s = 0.0;
  } else {
    hue = hue + a.hueShift;
    // One turn is corrected at most, enough for shifts from -360 to 360: hue 350 shifted by 20
    // gives 370, then 10.
    if (hue > 360.0) hue = hue - 360.0;
    if (hue < 0.0) hue = hue + 360.0;
    s = std::clamp(s + double(a.ds), 0.0, 1.0);
  }
  l = std::clamp(l + double(a.dl), 0.0, 1.0);
  if (a.hsv)
    HsvToRgb(hue, s, l, out[0], out[1], out[2]);
  else
    HslToRgb(hue, s, l, out[0], out[1], out[2]);
  out[3] = in[3];
}

void adjustBufferReference(const ColourAdjust& a, uint8_t* rgba32, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i) adjustPixel(a, rgba32 + i * 4, rgba32 + i * 4);
}

// Must give the same bytes as adjustBufferReference; only repeated conversions are saved.
void adjustBufferFast(const ColourAdjust& a, uint8_t* rgba32, size_t pixels) {
  if (!pixels) return;
  uint8_t lastIn[4], lastOut[4];
  std::memcpy(lastIn, rgba32, 4);
  // The first pixel primes the pair, so the loop always has a valid result to reuse.
  adjustPixel(a, lastIn, lastOut);
  for (size_t i = 0; i < pixels; ++i) {
    uint8_t* p = rgba32 + i * 4;
    // Compared with the saved input, since the pixels already passed hold adjusted values. Alpha
    // is left out because it does not affect the colour, and it is never written here.
    if (p[0] != lastIn[0] || p[1] != lastIn[1] || p[2] != lastIn[2]) {
      std::memcpy(lastIn, p, 4);
      adjustPixel(a, lastIn, lastOut);
    }
    p[0] = lastOut[0];
    p[1] = lastOut[1];
    p[2] = lastOut[2];
  }
}

namespace {

void adjustExport(bool hsv, uint8_t* rgba32, int32_t w, int32_t h, int32_t hue, int32_t sat, int32_t light) {
  const size_t n = pixelCount(w, h);
  if (!rgba32 || !n) return;
  ColourAdjust a;
  a.hsv = hsv;
  a.hueShift = hue;
  // A saturation of 25 becomes 0.25, which is added to the pixel's 0..1 saturation and clamped
  // there.
  a.ds = float(sat * 0.01);
  a.dl = float(light * 0.01);
  if (fastPathsEnabled())
    adjustBufferFast(a, rgba32, n);
  else
    adjustBufferReference(a, rgba32, n);
}

}  // namespace
}  // namespace plr

using namespace plr;

extern "C" {

PLR_API void PLR_ProcessBuffer_HSLAdjust(uint8_t* rgba32, int32_t w, int32_t h, int32_t hueShift,
                                         int32_t saturation, int32_t lightness) noexcept {
  adjustExport(false, rgba32, w, h, hueShift, saturation, lightness);
}

PLR_API void PLR_ProcessBuffer_HSVAdjust(uint8_t* rgba32, int32_t w, int32_t h, int32_t hueShift,
                                         int32_t saturation, int32_t value) noexcept {
  adjustExport(true, rgba32, w, h, hueShift, saturation, value);
}

PLR_API void PLR_BlurMoreBufferRGB24(uint8_t* rgb24, int32_t w, int32_t h, int32_t radius, int32_t amount) noexcept {
  guarded("BlurMoreBuffer Excpt", [&] {
    const size_t n = pixelCount(w, h);
    if (!rgb24 || !n) return;
    uint8_t* tmp = static_cast<uint8_t*>(pf::allocBytes(n * 3));
    if (!tmp) return;
    const size_t row = size_t(w) * 3;
    const pf::MutableImageView src{rgb24, w, h, row, pf::bytePixels(3)};
    const pf::MutableImageView dst{tmp, w, h, row, pf::bytePixels(3)};
    const double level = double(float(amount * 0.01));
    // The blur writes to a separate buffer because neighbouring windows still need the original
    // pixels. Copying back only on success leaves the caller's picture unchanged otherwise.
    if (pf::meanBlur(src, dst, pf::meanBlurWindow(radius), level, 15)) std::memcpy(rgb24, tmp, n * 3);
    pf::freeBytes(tmp);
  });
}

}  // extern "C"
