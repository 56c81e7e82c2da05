// The ellipse, text and gradient tools.
//
// Pixel formats: the current layer RGBA64 (uint16 r, g, b, a); the work images RGBA32
// (bytes r, g, b, a). The ellipse and the gradient are drawn into DstBuffer32 and laid over
// the layer by the compositor ("Normal"); the text is drawn into SrcBuffer32, a copy of the
// layer, and loaded back through the mask and texture. Drawing with coverage c blends each
// byte toward the drawing colour: (old x (255 - c) + new x c + 127) / 255, so text raises
// alpha toward 255 and never lowers it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/guard.h"
#include "imaging/work_buffers.h"
#include "paint/composite.h"
#include "pelorin.h"
#include "platform/raster/fill.h"
#include "platform/raster/gradient.h"
#include "platform/text/text.h"

namespace plr {

namespace {

constexpr int32_t kNormalBlend = 0;

uint8_t byteOf(int32_t v) { return uint8_t(v & 0xFF); }

// The stop table of the gradient tool: stops 0 and 1 fade colour 1 against transparency,
// 2..4 run through that many colours at k x (100 / (stops - 1)) percent. Alpha bytes here
// are transparency (inverted after the fill), so 0 is opaque. Returns the entry count,
// 0 for a stop count outside 0..4.
int32_t gradientStops(int32_t stops, const uint8_t colours[4][3], pf::GradientStop out[4]) {
  auto put = [&](int32_t i, int32_t colour, uint8_t alpha, double position) {
    std::memcpy(out[i].colour, colours[colour], 3);
    out[i].colour[3] = alpha;
    out[i].position = position;
  };
  switch (stops) {
    case 0:
      put(0, 0, 255, 0);
      put(1, 0, 0, 100);
      return 2;
    case 1:
      put(0, 0, 0, 0);
      put(1, 0, 255, 100);
      return 2;
    case 2:
    case 3:
    case 4: {
      const int32_t u = 100 / (stops - 1);
      for (int32_t k = 0; k < stops; ++k) put(k, k, 0, double(k * u));
      return stops;
    }
    default:
      return 0;
  }
}

int32_t preserveAlphaOfCurrent() {
  const LayerRecord* l = doc().current;
  return l ? l->lock : 0;
}

}  // namespace
}  // namespace plr

using namespace plr;

extern "C" {

PLR_API void PLR_IPLEllipse(int32_t r, int32_t g, int32_t b, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                            int32_t opacity) noexcept {
  guarded("IPLEllipse Excpt", [&] {
    EngineDocument& d = doc();
    if (!hasCanvas()) return;
    const int64_t rx = std::max<int64_t>((int64_t(std::max(x0, x1)) - std::min(x0, x1)) / 2, 1);
    const int64_t ry = std::max<int64_t>((int64_t(std::max(y0, y1)) - std::min(y0, y1)) / 2, 1);
    const int64_t cx = int64_t(std::min(x0, x1)) + rx, cy = int64_t(std::min(y0, y1)) + ry;
    PLR_IPLAllocDstBuffer32();
    uint8_t* buf = canvasWorkBuffer(d.work.dst32, 4);
    if (buf) {
      // Cleared to the colour with alpha 0, so the smoothed edge fades in that same colour.
      PLR_ClearRGBA32(buf, d.width * 4, r & 0xFF, g & 0xFF, b & 0xFF, 0);
      const uint8_t colour[4] = {byteOf(r), byteOf(g), byteOf(b), 255};
      const bool drawn = rx <= INT32_MAX && ry <= INT32_MAX && cx <= INT32_MAX && cy <= INT32_MAX &&
                         pf::fillSmoothEllipse(workBufferView(d.work.dst32), int32_t(cx), int32_t(cy),
                                               int32_t(rx), int32_t(ry), colour);
      const double o = std::clamp(double(opacity) * 2.55, 0.0, 256.0);
      if (drawn) MergeRGBA32IntoLayer(buf, kNormalBlend, 0, int32_t(o), preserveAlphaOfCurrent());
    }
    PLR_IPLFreeDstBuffer32();
  });
}

PLR_API void PLR_IPLText(int32_t r, int32_t g, int32_t b, int32_t x, int32_t y, const char* fontName,
                         int32_t fontHeight, int32_t bold, int32_t italic, const char* text) noexcept {
  (void)bold;  // the face comes from the name alone
  (void)italic;
  guarded("IPLText Excpt", [&] {
    EngineDocument& d = doc();
    if (!hasCanvas()) return;
    PLR_IPLAllocSrcBuffer32();
    uint8_t* copy = canvasWorkBuffer(d.work.src32, 4);
    const int64_t height = std::llabs(int64_t(fontHeight));
    if (copy && text && height >= 1 && height <= pf::kMaxTextPixelHeight) {
      if (auto face = pf::TextFace::open(fontName, int32_t(height))) {
        // Colour toward the text colour, alpha toward opaque, by the text's coverage.
        const uint8_t colour[4] = {byteOf(r), byteOf(g), byteOf(b), 255};
        const pf::ClipRect clip{x, y, d.width, d.height};
        if (pf::drawText(workBufferView(d.work.src32), *face, text, x, y, colour, clip))
          PLR_LoadRGBA32(copy, d.width * 4, 1);
      }
    }
    PLR_IPLFreeSrcBuffer32();
  });
}

PLR_API void PLR_IPLGradient(int32_t r1, int32_t g1, int32_t b1, int32_t r2, int32_t g2, int32_t b2, int32_t r3,
                             int32_t g3, int32_t b3, int32_t r4, int32_t g4, int32_t b4, int32_t stops, int32_t x0,
                             int32_t y0, int32_t x1, int32_t y1, const char* type) noexcept {
  guarded("IPLGradient Excpt", [&] {
    EngineDocument& d = doc();
    if (!hasCanvas()) return;
    const uint8_t colours[4][3] = {{byteOf(r1), byteOf(g1), byteOf(b1)},
                                   {byteOf(r2), byteOf(g2), byteOf(b2)},
                                   {byteOf(r3), byteOf(g3), byteOf(b3)},
                                   {byteOf(r4), byteOf(g4), byteOf(b4)}};
    pf::GradientStop table[4];
    const int32_t count = gradientStops(stops, colours, table);
    if (count == 0) return;  // stop counts outside 0..4 change nothing
    PLR_IPLAllocDstBuffer32();
    uint8_t* buf = canvasWorkBuffer(d.work.dst32, 4);
    if (buf) {
      const pf::MutableImageView view = workBufferView(d.work.dst32);
      bool filled;
      if (type && std::strcmp(type, "Linear") == 0) {
        // Equal end points give no direction: the fill refuses them.
        filled = pf::fillLinearGradient(view, x0, y0, x1, y1, table, count);
      } else {
        const double dx = double(x1) - x0, dy = double(y1) - y0;
        const double radius = std::fabs(std::trunc(std::sqrt(dy * dy + dx * dx)));
        filled = pf::fillRadialGradient(view, x0, y0, radius, table, count);
      }
      if (filled) {
        PLR_InvertAlpha_RGBA32(buf);
        PLR_AdjustRGBA32ByMaskAndTexture(buf, d.width, d.height);
        MergeRGBA32IntoLayer(buf, kNormalBlend, 0, 255, preserveAlphaOfCurrent());
      }
    }
    PLR_IPLFreeDstBuffer32();
  });
}

}  // extern "C"
