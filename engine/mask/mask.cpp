// Selection mask exports: flags, invert, clear, grey exchange, conversions between the mask
// and the current layer, and the masked clear.
//
// Pixel formats: the mask as in mask.h; layers RGBA64 (uint16 r, g, b, a); caller images
// RGB24 (grey exchange) or canvas-size RGBA32 (bytes r, g, b, a; rows canvas width x 4).
#include "mask/mask.h"

#include <algorithm>
#include <cmath>

#include "document/exchange.h"
#include "imaging/work_buffers.h"
#include "pelorin.h"

namespace plr {

// The product is truncated, then limited to 0..255: level 50 gives 127.95 and so 127, level 100
// gives 255.9 and so 255, and a negative level gives 0.
int32_t maskLevelGrey(int32_t level) {
  const double g = double(level) * 2.559;
  return g <= 0.0 ? 0 : (g >= 255.0 ? 255 : int32_t(g));
}

// A region of any size but the canvas's is ignored. Each word covers 64 pixels, lowest bit
// leftmost, and bits past the canvas width must be clear because columns are not checked here.
void setMaskInRegion(const pf::RegionPlane& region, uint16_t value) {
  EngineDocument& d = doc();
  if (!hasCanvas() || region.width() != d.width || region.height() != d.height) return;
  for (int32_t y = 0; y < d.height; ++y) {
    uint16_t* row = d.mask.pixels + size_t(y) * size_t(d.width);
    const uint64_t* words = region.row(y);
    for (size_t k = 0; k < region.stride(); ++k) {
      uint64_t word = words[k];
      // A full word fills its 64 pixels at once instead of bit by bit.
      if (word == ~uint64_t(0)) {
        std::fill(row + k * 64, row + k * 64 + 64, value);
        continue;
      }
      // Clearing the lowest set bit each time visits selected pixels only: binary 10100 writes
      // pixels 2 and 4, then stops.
      for (; word; word &= word - 1) row[k * 64 + size_t(__builtin_ctzll(word))] = value;
    }
  }
}

namespace {

// Gives 0 without a canvas, so the loops below then never touch the mask pointer.
size_t canvasPixels() { return hasCanvas() ? pixelCount(doc().width, doc().height) : 0; }

}  // namespace
}  // namespace plr

using namespace plr;

extern "C" {

// Only the low byte is kept, so 256 counts as off.
PLR_API void PLR_EnableMask(int32_t flag) noexcept { doc().mask.enabled = uint8_t(flag & 0xFF); }

PLR_API void PLR_DisplayMask(int32_t flag) noexcept { doc().mask.displayed = uint8_t(flag & 0xFF); }

PLR_API void PLR_InvertMask(void) noexcept {
  uint16_t* m = doc().mask.pixels;
  const size_t n = canvasPixels();
  // Exact in 16 bits, so inverting twice restores the mask.
  for (size_t i = 0; i < n; ++i) m[i] = uint16_t(0xFFFF - m[i]);
}

PLR_API void PLR_ClearMask(int32_t r, int32_t g, int32_t b) noexcept {
  const size_t n = canvasPixels();
  std::fill(doc().mask.pixels, doc().mask.pixels + n, greyToMask(uint32_t(r), uint32_t(g), uint32_t(b)));
}

PLR_API void PLR_SaveMask(uint8_t* rgb24, int32_t pitch) noexcept {
  EngineDocument& d = doc();
  // The sign is tested first because a negative pitch cast to size_t would pass as a huge one. A
  // pitch below the packed row would make rows overlap.
  if (!rgb24 || !hasCanvas() || pitch < 0 || size_t(pitch) < size_t(d.width) * 3) return;
  for (int32_t y = 0; y < d.height; ++y) {
    const uint16_t* m = d.mask.pixels + size_t(y) * size_t(d.width);
    uint8_t* o = rgb24 + size_t(y) * size_t(pitch);
    for (int32_t x = 0; x < d.width; ++x, o += 3) o[0] = o[1] = o[2] = maskToGrey(m[x]);
  }
}

PLR_API void PLR_LoadMask(const uint8_t* rgb24, int32_t pitch, int32_t w, int32_t h) noexcept {
  EngineDocument& d = doc();
  if (!rgb24 || !hasCanvas()) return;
  // A picture larger than the canvas is clipped to it.
  const int32_t cw = std::min(w, d.width), ch = std::min(h, d.height);
  // Also turns away a picture with no width or height. Mask pixels beyond a smaller picture keep
  // their values.
  if (cw <= 0 || ch <= 0 || pitch < 0 || size_t(pitch) < size_t(cw) * 3) return;
  for (int32_t y = 0; y < ch; ++y) {
    const uint8_t* s = rgb24 + size_t(y) * size_t(pitch);
    uint16_t* m = d.mask.pixels + size_t(y) * size_t(d.width);
    for (int32_t x = 0; x < cw; ++x, s += 3) m[x] = greyToMask(s[0], s[1], s[2]);
  }
}

PLR_API void PLR_CreateImageFromMask(void) noexcept {
  LayerRecord* l = currentCanvasLayer();
  if (!l || !hasCanvas()) return;
  const size_t n = canvasPixels();
  const uint16_t* m = doc().mask.pixels;
  uint16_t* p = l->pixels;
  // Walks the layer as one packed run of canvas pixels, relying on currentCanvasLayer to hand back
  // only a layer of that shape.
  for (size_t i = 0; i < n; ++i, p += 4) {
    // Inverted, so a mask of 0 gives the lightest grey, capped at 0xFF00, and 0xFFFF gives black;
    // 0x8000 gives 0x7FFF.
    const uint16_t grey = uint16_t(std::min<uint32_t>(0xFFFFu - m[i], 0xFF00u));
    p[0] = p[1] = p[2] = grey;
    p[3] = 0xFFFF;
  }
}

PLR_API void PLR_CreateAlphaFromMask(void) noexcept {
  LayerRecord* l = currentCanvasLayer();
  if (!l || !hasCanvas()) return;
  const size_t n = canvasPixels();
  const uint16_t* m = doc().mask.pixels;
  // Copies all 16 bits, so PLR_CreateMaskFromAlpha can bring the same mask back.
  for (size_t i = 0; i < n; ++i) l->pixels[i * 4 + 3] = m[i];
}

PLR_API void PLR_CreateMaskFromImage(void) noexcept {
  const LayerRecord* l = currentCanvasLayer();
  if (!l || !hasCanvas()) return;
  const size_t n = canvasPixels();
  uint16_t* m = doc().mask.pixels;
  const uint16_t* p = l->pixels;
  for (size_t i = 0; i < n; ++i, p += 4) {
    // Summed in 32 bits, as three 16-bit channels can overflow 16.
    const uint32_t c = (uint32_t(p[0]) + p[1] + p[2]) / 3;
    // Inverts against 0xFF00, with the darkest 256 levels going to a full mask: 0x00FF gives
    // 0xFFFF, 0x0100 gives 0xFE00, 0x8000 gives 0x7F00, and 0xFF00 or more gives 0.
    m[i] = c <= 0xFF ? uint16_t(0xFFFF) : (c > 0xFF00 ? uint16_t(0) : uint16_t(0xFF00 - c));
  }
}

PLR_API void PLR_CreateMaskFromAlpha(void) noexcept {
  const LayerRecord* l = currentCanvasLayer();
  if (!l || !hasCanvas()) return;
  const size_t n = canvasPixels();
  uint16_t* m = doc().mask.pixels;
  for (size_t i = 0; i < n; ++i) m[i] = l->pixels[i * 4 + 3];
}

// Pixels equal in both pictures keep their mask, so repeated calls add up. Only the low 16 bits of
// value are used.
PLR_API void PLR_CreateMaskFromDiff_RGBA32(const uint8_t* a, const uint8_t* b, int32_t value) noexcept {
  if (!a || !b) return;
  const size_t n = canvasPixels();
  uint16_t* m = doc().mask.pixels;
  const uint16_t v = uint16_t(uint32_t(value) & 0xFFFF);
  for (size_t i = 0; i < n; ++i)
    if (a[4 * i] != b[4 * i] || a[4 * i + 1] != b[4 * i + 1] || a[4 * i + 2] != b[4 * i + 2] ||
        a[4 * i + 3] != b[4 * i + 3])
      m[i] = v;
}

PLR_API void PLR_ApplyMaskToAlpha_RGBA32(uint8_t* rgba32) noexcept {
  if (!rgba32) return;
  const size_t n = canvasPixels();
  const uint16_t* m = doc().mask.pixels;
  // The shift divides by 256, not 255, so a full mask turns alpha 255 into 65025 >> 8 = 254.
  for (size_t i = 0; i < n; ++i) rgba32[4 * i + 3] = uint8_t((uint32_t(m[i] >> 8) * rgba32[4 * i + 3]) >> 8);
}

PLR_API void PLR_ClearMaskedAlpha(int32_t r, int32_t g, int32_t b, int32_t a) noexcept {
  EngineDocument& d = doc();
  if (!hasCanvas()) return;
  if (!d.mask.enabled) {
    PLR_Clear(r, g, b, a);
    return;
  }
  // Borrows src32 as scratch, so a snapshot held there before the call is lost. The result is
  // ignored because the next line tests the buffer.
  PLR_IPLAllocSrcBuffer32();
  uint8_t* copy = canvasWorkBuffer(d.work.src32, 4);
  if (copy && layerWithPixels(d.currentLayer)) {
    const int32_t pitch = d.width * 4;
    if (d.currentLayer == 1) {
      // The base layer takes the colour where the mask lets it.
      PLR_ClearRGBA32(copy, pitch, r, g, b, a);
      PLR_LoadRGBA32(copy, pitch, 1);
    } else {
      // Alpha scaled by the inverted mask, read straight from the mask so it never changes.
      const size_t n = canvasPixels();
      // A mask of 0xFFFF brings alpha to 0, while a mask of 0 takes 255 to 254.
      const uint16_t* m = d.mask.pixels;
      for (size_t i = 0; i < n; ++i)
        copy[4 * i + 3] = uint8_t((uint32_t((0xFFFFu - m[i]) >> 8) * copy[4 * i + 3]) >> 8);
      PLR_LoadRGBA32(copy, pitch, 0);
      PLR_SetColorAlpha(r, g, b);
    }
  }
  // Reached when the copy or the layer is absent too, so the scratch buffer does not outlive the
  // call.
  PLR_IPLFreeSrcBuffer32();
}

}  // extern "C"
