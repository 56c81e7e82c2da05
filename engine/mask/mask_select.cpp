// Masks made from a picture (colour, colour range, luminance range, hue range), the
// ellipse and rectangle shapes, and the magic wand.
//
// Pixel formats: the mask as in mask.h; pictures canvas-size RGBA32 (bytes r, g, b, a; rows
// canvas width x 4), alpha never compared. Shapes draw into a grey RGB24 copy of the mask
// and read it back, so every other value keeps only its high byte (0xFF00 and up: 0xFFFF).
// The wand's colour tolerance is the sum of squared red, green and blue differences,
// trunc(tolerance x 0.00002 x 195075); it joins pixels that share an edge.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "document/guard.h"
#include "imaging/colour_models.h"
#include "imaging/fill.h"
#include "imaging/work_buffers.h"
#include "mask/mask.h"
#include "pelorin.h"
#include "platform/host/memory.h"

namespace plr {

namespace {

// trunc(v x factor) kept within int range, for tolerances.
int32_t scaledTolerance(int32_t v, double factor) {
  const double t = double(v) * factor;
  return t <= -2147483647.0 ? -2147483647 : (t >= 2147483647.0 ? 2147483647 : int32_t(t));
}

// Marks every pixel of a canvas-size picture that passes `match` (r, g, b bytes).
template <class Match>
void markPicture(const uint8_t* rgba32, int32_t level, Match match) {
  if (!rgba32 || !hasCanvas()) return;
  EngineDocument& d = doc();
  const size_t n = pixelCount(d.width, d.height);
  const uint16_t value = maskLevelValue(level);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = rgba32 + 4 * i;
    if (match(p[0], p[1], p[2])) d.mask.pixels[i] = value;
  }
}

// -1 for a grey, else degrees 0..360.
double hueOf(int32_t r, int32_t g, int32_t b) {
  double h = 0, s = 0, v = 0;
  RgbToHsv(r, g, b, h, s, v);
  return h;
}

bool hueMatches(double hp, double hk, int64_t t) {
  auto within = [t](double diff) { return std::llabs(int64_t(std::trunc(diff))) <= t; };
  return within(hp - hk) || within(hp - (hk - 360.0)) || within((hp - 360.0) - hk);
}

enum class Shape { Ellipse, Rectangle };

// Draws the shape in grey into a grey copy of the mask and reads the copy back when the
// drawing took place; without memory the mask stays as it was.
void maskShape(Shape shape, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t level) {
  if (!hasCanvas()) return;
  EngineDocument& d = doc();
  const uint8_t g = uint8_t(maskLevelGrey(level));
  const int32_t xmin = std::min(x0, x1), xmax = std::max(x0, x1);
  const int32_t ymin = std::min(y0, y1), ymax = std::max(y0, y1);
  const size_t pitch = size_t(d.width) * 3;
  std::unique_ptr<uint8_t, void (*)(void*)> grey(
      static_cast<uint8_t*>(pf::allocBytes(pitch * size_t(d.height))), pf::freeBytes);
  if (!grey) return;
  PLR_SaveMask(grey.get(), int32_t(pitch));
  const pf::MutableImageView view{grey.get(), d.width, d.height, pitch, pf::bytePixels(3)};
  const uint8_t colour[4] = {g, g, g, 0};
  bool drawn;
  if (shape == Shape::Ellipse) {
    const int64_t rx = (int64_t(xmax) - xmin) / 2, ry = (int64_t(ymax) - ymin) / 2;
    drawn = pf::fillSmoothEllipse(view, int32_t(xmin + rx), int32_t(ymin + ry), int32_t(rx), int32_t(ry), colour);
  } else {
    drawn = pf::fillTransparentRect(view, xmin, ymin, xmax, ymax, colour, 1.0);
  }
  if (drawn) PLR_LoadMask(grey.get(), int32_t(pitch), d.width, d.height);
}

enum class WandMode { NonContiguous, Contiguous, ColorRange, LuminanceRange, HueRange };
struct WandModeName {
  const char* name;
  WandMode mode;
};
const WandModeName kWandModes[] = {
    {"Non-Contiguous", WandMode::NonContiguous}, {"Contiguous", WandMode::Contiguous},
    {"Color Range", WandMode::ColorRange},       {"Luminance Range", WandMode::LuminanceRange},
    {"Hue Range", WandMode::HueRange},
};

}  // namespace
}  // namespace plr

using namespace plr;

extern "C" {

PLR_API void PLR_CreateMaskFromRGBAImageColor(const uint8_t* rgba32, int32_t r, int32_t g, int32_t b,
                                              int32_t level) noexcept {
  markPicture(rgba32, level, [=](int32_t pr, int32_t pg, int32_t pb) { return pr == r && pg == g && pb == b; });
}

PLR_API void PLR_CreateMaskFromRGBAImageColorRange(const uint8_t* rgba32, int32_t r, int32_t g, int32_t b,
                                                   int32_t tolerance, int32_t level) noexcept {
  const int64_t t = scaledTolerance(tolerance, 2.56);
  markPicture(rgba32, level, [=](int64_t pr, int64_t pg, int64_t pb) {
    return std::llabs(pr - r) <= t && std::llabs(pg - g) <= t && std::llabs(pb - b) <= t;
  });
}

PLR_API void PLR_CreateMaskFromRGBAImageLuminanceRange(const uint8_t* rgba32, int32_t r, int32_t g, int32_t b,
                                                       int32_t tolerance, int32_t level) noexcept {
  const int64_t t = scaledTolerance(tolerance, 2.56);
  const int64_t key = (int64_t(r) + g + b) / 3;
  markPicture(rgba32, level, [=](int64_t pr, int64_t pg, int64_t pb) { return std::llabs((pr + pg + pb) / 3 - key) <= t; });
}

PLR_API void PLR_CreateMaskFromRGBAImageHueRange(const uint8_t* rgba32, int32_t r, int32_t g, int32_t b,
                                                 int32_t tolerance, int32_t level) noexcept {
  const int64_t t = scaledTolerance(tolerance, 1.8);
  const double hk = hueOf(r, g, b);
  markPicture(rgba32, level, [=](int32_t pr, int32_t pg, int32_t pb) { return hueMatches(hueOf(pr, pg, pb), hk, t); });
}

PLR_API void PLR_IPLMaskEllipse(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t level) noexcept {
  guarded("IPLMaskEllipse Excpt", [&] { maskShape(Shape::Ellipse, x0, y0, x1, y1, level); });
}

PLR_API void PLR_IPLMaskRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t level) noexcept {
  guarded("IPLMaskRectangle Excpt", [&] { maskShape(Shape::Rectangle, x0, y0, x1, y1, level); });
}

PLR_API void PLR_IPLMaskWand(int32_t x, int32_t y, int32_t tolerance, int32_t level, const char* mode) noexcept {
  guarded("IPLMaskWand Excpt", [&] {
    EngineDocument& d = doc();
    const uint32_t ct = kitColourTolerance(tolerance);
    const int32_t g = maskLevelGrey(level);
    // Points off the canvas on any side do nothing.
    if (!hasCanvas() || x < 0 || y < 0 || x >= d.width || y >= d.height) return;
    PLR_IPLAllocSrcBuffer32();
    const uint8_t* copy = canvasWorkBuffer(d.work.src32, 4);
    const WandModeName* found = nullptr;
    for (const WandModeName& m : kWandModes)
      if (mode && std::strcmp(mode, m.name) == 0) found = &m;
    if (copy && found) {
      const pf::ImageView view = workBufferView(d.work.src32);
      const int32_t c = PLR_GetColorAtSurface(x, y);  // -1 (transparent) reads as white
      const int32_t cr = (c >> 16) & 0xFF, cg = (c >> 8) & 0xFF, cb = c & 0xFF;
      pf::RegionPlane region;
      switch (found->mode) {
        case WandMode::NonContiguous: {
          const uint8_t key[3] = {uint8_t(cr), uint8_t(cg), uint8_t(cb)};
          if (pf::colourRegion(view, key, ct, region)) setMaskInRegion(region, maskLevelValue(g));
          break;
        }
        case WandMode::Contiguous:
          if (pf::floodRegion(view, x, y, ct, region)) setMaskInRegion(region, maskLevelValue(g));
          break;
        case WandMode::ColorRange:
          PLR_CreateMaskFromRGBAImageColorRange(copy, cr, cg, cb, tolerance / 500, g);
          break;
        case WandMode::LuminanceRange:
          PLR_CreateMaskFromRGBAImageLuminanceRange(copy, cr, cg, cb, tolerance / 500, g);
          break;
        case WandMode::HueRange:
          PLR_CreateMaskFromRGBAImageHueRange(copy, cr, cg, cb, tolerance / 500, g);
          break;
      }
    }
    PLR_IPLFreeSrcBuffer32();
  });
}

}  // extern "C"
