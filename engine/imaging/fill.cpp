// The flood fill and colour replace tool, the filled rectangle, and the unused-colour search.
//
// Pixel formats: the current layer RGBA64 (uint16 r, g, b, a); the work copy SrcBuffer32
// RGBA32 (its high bytes), brought back with PLR_LoadRGBA32 through the mask and texture.
// A fill finds its pixels as a bit plane of the copy (connected region or every matching
// pixel), so it needs no marker colour and touches exactly those pixels.
#include "imaging/fill.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "document/document.h"
#include "imaging/work_buffers.h"
#include "pelorin.h"
#include "platform/raster/fill.h"

namespace plr {

uint32_t kitColourTolerance(int32_t t) {
  const double v = double(t) * 0.00002 * 195075.0;
  return v <= 0.0 ? 0u : (v >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(v));
}

bool FindUnusedColor(const uint8_t* rgba32, int32_t w, int32_t h, uint32_t& word) {
  word = 0;
  const size_t n = pixelCount(w, h);
  if (!rgba32 || !n) return false;
  std::vector<uint64_t> seen;
  try {
    seen.assign((size_t(1) << 24) / 64, 0);
  } catch (...) {
    return false;
  }
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = rgba32 + 4 * i;
    const uint32_t c = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    seen[c >> 6] |= uint64_t(1) << (c & 63);
  }
  for (size_t k = 0; k < seen.size(); ++k) {
    if (seen[k] != ~uint64_t(0)) {
      word = uint32_t(k * 64 + size_t(__builtin_ctzll(~seen[k])));
      return true;
    }
  }
  return false;
}

namespace {

enum class FillRegion { Connected, Matching };
enum class FillPaint {
  Colour,        // red, green and blue take the fill colour; alpha stays
  OpaqueColour,  // the fill colour with alpha 255
  Clear,         // alpha 0; each pixel keeps its own colour
};
struct FloodMode {
  const char* name;
  FillRegion region;
  FillPaint paint;
  FillPaint onBaseLayer;  // what the paint is on layer 1
};
const FloodMode kFloodModes[] = {
    {"Flood", FillRegion::Connected, FillPaint::OpaqueColour, FillPaint::OpaqueColour},
    {"Flood to Alpha", FillRegion::Connected, FillPaint::Clear, FillPaint::OpaqueColour},
    {"Replace", FillRegion::Matching, FillPaint::Colour, FillPaint::Colour},
    {"Replace to Alpha", FillRegion::Matching, FillPaint::Clear, FillPaint::Clear},
};

const FloodMode* floodModeNamed(const char* name) {
  if (!name) return nullptr;
  for (const FloodMode& m : kFloodModes)
    if (std::strcmp(name, m.name) == 0) return &m;
  return nullptr;
}

void floodFill(int32_t r, int32_t g, int32_t b, int32_t x, int32_t y, uint32_t tol, const FloodMode& mode) {
  EngineDocument& d = doc();
  uint8_t* copy = canvasWorkBuffer(d.work.src32, 4);
  if (!copy) return;
  const pf::MutableImageView view = workBufferView(d.work.src32);
  pf::RegionPlane region;
  bool found;
  if (mode.region == FillRegion::Connected) {
    found = pf::floodRegion(view, x, y, tol, region);
  } else {
    const int32_t c = PLR_GetColorAtSurface(x, y);  // -1 (transparent) reads as white
    const uint8_t key[3] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
    found = pf::colourRegion(view, key, tol, region);
  }
  if (!found) return;
  const FillPaint paint = d.currentLayer == 1 ? mode.onBaseLayer : mode.paint;
  const uint8_t value[4] = {uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(paint == FillPaint::OpaqueColour ? 255 : 0)};
  const uint32_t channels = paint == FillPaint::Colour ? 0x7u : paint == FillPaint::OpaqueColour ? 0xFu : 0x8u;
  if (pf::paintRegion(view, region, value, channels)) PLR_LoadRGBA32(copy, d.width * 4, 1);
}

}  // namespace
}  // namespace plr

using namespace plr;

extern "C" {

PLR_API void PLR_IPLFloodFill(int32_t r, int32_t g, int32_t b, int32_t x, int32_t y, int32_t tolerance,
                              const char* mode) noexcept {
  try {
    EngineDocument& d = doc();
    const uint32_t tol = kitColourTolerance(tolerance);
    if (!hasCanvas() || x < 0 || y < 0 || x >= d.width || y >= d.height) return;
    PLR_IPLAllocSrcBuffer32();
    if (const FloodMode* m = floodModeNamed(mode)) floodFill(r & 0xFF, g & 0xFF, b & 0xFF, x, y, tol, *m);
    PLR_IPLFreeSrcBuffer32();
  } catch (...) {
    // Failures store no text; the layer is only ever changed by the final load.
  }
}

PLR_API void PLR_IPLRectangle(int32_t r, int32_t g, int32_t b, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                              int32_t opacity) noexcept {
  EngineDocument& d = doc();
  if (!hasCanvas()) return;
  PLR_IPLAllocSrcBuffer32();
  uint8_t* copy = canvasWorkBuffer(d.work.src32, 4);
  LayerRecord* layer = layerWithPixels(d.currentLayer);
  if (copy && layer) {
    // The copy holds transparency (255 - alpha) while the colour is laid on, so the
    // rectangle's byte blend gives coverage a + o x (1 - a); the layer itself is never
    // inverted, so no path can leave it changed.
    const size_t n = pixelCount(d.width, d.height);
    for (size_t i = 0; i < n; ++i) copy[4 * i + 3] = uint8_t(255 - copy[4 * i + 3]);
    const float o = float(opacity) * 0.01f;
    const uint8_t colour[4] = {uint8_t(r & 0xFF), uint8_t(g & 0xFF), uint8_t(b & 0xFF), 0};
    const pf::MutableImageView view = workBufferView(d.work.src32);
    if (pf::fillTransparentRect(view, std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1),
                                colour, double(o))) {
      for (size_t i = 0; i < n; ++i) copy[4 * i + 3] = uint8_t(255 - copy[4 * i + 3]);
      PLR_LoadRGBA32Layer(copy, d.width * 4, d.currentLayer, layer->width, layer->height, 1);
    }
  }
  PLR_IPLFreeSrcBuffer32();
}

}  // extern "C"
