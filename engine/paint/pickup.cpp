// The pick-up buffer (BlendBuffer): filled from a surface under the brush mixed with the
// paint colour, and filtered in place. Pixels are RGBA64 (uint16 R, G, B, A); a fill
// gives each channel (p x (256 - strength) + c x strength) >> 8 in unsigned 32-bit
// arithmetic (colour + 1, capped at 0xFF00).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "document/document.h"
#include "paint/dab_internal.h"
#include "pelorin.h"

namespace plr {
namespace {

// Copies the square of canvas under the brush into the document's pick-up buffer, mixing in the
// tool colour, and can then filter that buffer in place. The exported copy calls differ in the
// surface they read and in whether they pass a flag; one routine does the work. Buffer rows are
// maxBrush pixels apart while just the first size pixels of each are used, the same indexing the
// dab row reads with. Size, colour and blend strength are read at the time of the call, so set
// them first.
void copyBlendBuffer(int32_t x, int32_t y, const uint16_t* src, int32_t strength, int32_t flag) {
  EngineDocument& d = doc();
  const ToolGroup& t = d.tool;
  // A tool blend strength of 0 leaves the buffer as it was; the strength argument, not this field,
  // weighs the mix.
  if (!src || !dabStoresReady() || t.blendStrength == 0) return;
  const int64_t size = t.size;
  // For x = 10, size 5 covers 8..12 and size 4 covers 8..11.
  int64_t x0 = int64_t(x) - size / 2, y0 = int64_t(y) - size / 2;
  int64_t x1 = x0 + size - 1, y1 = y0 + size - 1;  // inclusive
  int64_t bc = 0, br = 0;
  bool clipped = false;
  // bc is the first buffer column that has canvas under it: x0 = -3 gives bc = 3.
  if (x0 < 0) {
    bc = -x0;
    x0 = 0;
    clipped = true;
  }
  if (y0 < 0) {
    br = -y0;
    y0 = 0;
    clipped = true;
  }
  // A window wholly off the canvas ends with x1 below x0, so the copy loops do nothing and only
  // the alpha fill takes effect.
  if (x1 >= d.width) {
    x1 = d.width - 1;
    clipped = true;
  }
  if (y1 >= d.height) {
    y1 = d.height - 1;
    clipped = true;
  }

  // For a strength of 0..256 the two weights add up to 256, which the shift by 8 divides out.
  const uint32_t inv = 256u - uint32_t(strength), str = uint32_t(strength);
  const bool flagged = (uint32_t(flag) & 0xFF) != 0;
  const size_t rowElems = size_t(d.maxBrush) * 4;
  uint16_t* buffer = d.pickup.pixels;
  // This sets alpha over the whole square, so it must run before the copy, which overwrites the
  // part that has canvas.
  if (clipped) {
    // What the window does not reach: opaque with the flag, else transparent.
    for (int64_t r = 0; r < size; ++r)
      for (int64_t c = 0; c < size; ++c) buffer[size_t(r) * rowElems + size_t(c) * 4 + 3] = flagged ? 0xFFFF : 0;
  }
  const uint32_t cc[3] = {t.color[0], t.color[1], t.color[2]};
  // For strength 64 this is 0xC000 with the flag and 0x4000 without.
  const uint32_t transparentAlpha = flagged ? (inv & 0xFF) << 8 : (str & 0xFF) << 8;
  for (int64_t yy = y0; yy <= y1; ++yy) {
    const uint16_t* s = src + (size_t(yy) * size_t(d.width) + size_t(x0)) * 4;
    uint16_t* b = buffer + size_t(br + yy - y0) * rowElems + size_t(bc) * 4;
    for (int64_t xx = x0; xx <= x1; ++xx, s += 4, b += 4) {
      // A fully transparent pixel has no colour worth mixing, so the buffer takes the paint colour
      // unweighted.
      if (s[3] == 0) {
        b[0] = uint16_t(cc[0]);
        b[1] = uint16_t(cc[1]);
        b[2] = uint16_t(cc[2]);
        b[3] = uint16_t(transparentAlpha);
        continue;
      }
      for (int i = 0; i < 3; ++i) {
        // A surface channel of 0x8000 with paint 0x4000 at strength 64 gives 0x7000, stored as
        // 0x7001.
        const uint32_t v = ((s[i] * inv + cc[i] * str) >> 8) + 1;
        b[i] = uint16_t(v < 0xFF00 ? v : 0xFF00);
      }
      // The paint counts as opaque: alpha 0x8000 at strength 64 rises to 0x9FFF.
      b[3] = uint16_t((s[3] * inv + 0xFFFFu * str) >> 8);
    }
  }
}

struct BlendBufferFilter {
  int32_t kind;
  const char* name;  // the application's dab effect name
  // Changes one pixel in place; the threshold is in channel units, and the filters below leave
  // alpha alone.
  void (*apply)(uint16_t* px, int64_t threshold);
};

const BlendBufferFilter kBlendBufferFilters[] = {
    {289, "Flt Grayscale",
     [](uint16_t* px, int64_t) {
       const uint16_t g = uint16_t((uint32_t(px[0]) + px[1] + px[2]) / 3);
       px[0] = px[1] = px[2] = g;
     }},
    {290, "Flt Negative",
     [](uint16_t* px, int64_t) {
       for (int i = 0; i < 3; ++i) px[i] = uint16_t(0xFFFF - px[i]);
     }},
    {291, "Flt Ths Low",
     [](uint16_t* px, int64_t t) {
       // The comparison is strict, so a channel equal to the threshold is kept, here and in the
       // high filter.
       for (int i = 0; i < 3; ++i)
         if (px[i] < t) px[i] = 0;
     }},
    {292, "Flt Ths High",
     [](uint16_t* px, int64_t t) {
       for (int i = 0; i < 3; ++i)
         if (px[i] > t) px[i] = 0xFF00;
     }},
};

}  // namespace
}  // namespace plr

using namespace plr;

extern "C" {

PLR_API void PLR_DoCopyBlendBuffer(int32_t x, int32_t y, uint16_t* src, int32_t strength,
                                   int32_t flag) noexcept {
  copyBlendBuffer(x, y, src, strength, flag);
}

// Does nothing when there is no current layer.
PLR_API void PLR_CopyBlendBufferSurface(int32_t x, int32_t y, int32_t strength, int32_t flag) noexcept {
  if (LayerRecord* r = currentCanvasLayer()) copyBlendBuffer(x, y, r->pixels, strength, flag);
}

// Passes flag 0, so whatever lies off the canvas becomes transparent.
PLR_API void PLR_CopyBlendBufferLayer(int32_t n, int32_t x, int32_t y, int32_t strength) noexcept {
  if (LayerRecord* r = canvasLayer(n)) copyBlendBuffer(x, y, r->pixels, strength, 0);
}

PLR_API void PLR_CopyBlendBufferUnderLayer(int32_t x, int32_t y, int32_t strength) noexcept {
  if (hasCanvas()) copyBlendBuffer(x, y, doc().undo.back.pixels, strength, 0);
}

PLR_API void PLR_CopyBlendBufferHistory(int32_t x, int32_t y, int32_t strength) noexcept {
  PLR_CopyBlendBufferUnderLayer(x, y, strength);
}

PLR_API void PLR_CopyBlendBufferTrace(int32_t x, int32_t y, int32_t strength) noexcept {
  if (LayerRecord* r = canvasLayer(0)) copyBlendBuffer(x, y, r->pixels, strength, 0);
}

// The level is a percentage of full scale: 50 becomes 32767.5, cut to 32767.
PLR_API void PLR_FilterBlendBuffer(int32_t kind, int32_t level) noexcept {
  if (!dabStoresReady()) return;
  const BlendBufferFilter* f = nullptr;
  for (const BlendBufferFilter& e : kBlendBufferFilters)
    if (e.kind == kind) f = &e;
  // An unknown kind leaves the buffer unchanged.
  if (!f) return;
  // Channels are 0..0xFFFF, so a threshold beyond that range compares the same.
  const int64_t threshold = int64_t(std::clamp(std::trunc(double(level) * 655.35), -1.0, 65536.0));
  EngineDocument& d = doc();
  const size_t rowElems = size_t(d.maxBrush) * 4;
  const int32_t size = d.tool.size;
  for (int32_t r = 0; r < size; ++r)
    for (int32_t c = 0; c < size; ++c) f->apply(d.pickup.pixels + size_t(r) * rowElems + size_t(c) * 4, threshold);
}

}  // extern "C"
