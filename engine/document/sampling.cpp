// Colour samplers: one 16-bit channel of the current layer, or a packed 8-bit colour of a
// layer, the undo back layer, the tracing slot or a caller's canvas-size buffer.
//
// Pixel format: RGBA64 (uint16 r, g, b, a); packed colours as in sampling.h. Stores that
// are not canvas-size are read only where they and the canvas overlap. Whatever is
// missing (no document, no layer, no back buffer, a null buffer, a slot outside 0..63)
// gives 0 and nothing is read.
#include "document/sampling.h"

#include <algorithm>

#include "document/document.h"
#include "pelorin.h"

namespace plr {

int32_t packedColorAt(const uint16_t* pixels, size_t rowElems, int32_t w, int32_t h, int32_t x, int32_t y) {
  if (!pixels || w < 1 || h < 1) return 0;
  x = std::clamp(x, 0, w - 1);
  y = std::clamp(y, 0, h - 1);
  return packColor(pixels + size_t(y) * rowElems + size_t(x) * 4);
}

namespace {

const LayerRecord* currentWithPixels() {
  const EngineDocument& d = doc();
  return (d.current && d.current->pixels) ? d.current : nullptr;
}

// A layer sampled as if it were canvas-size: clamped into the part both share.
int32_t layerColorAt(const LayerRecord* l, int32_t x, int32_t y) {
  if (!l || !l->pixels || !hasCanvas()) return 0;
  const EngineDocument& d = doc();
  return packedColorAt(l->pixels, size_t(l->width) * 4, std::min(d.width, l->width),
                       std::min(d.height, l->height), x, y);
}

int32_t canvasStoreColorAt(const uint16_t* pixels, int32_t x, int32_t y) {
  if (!pixels || !hasCanvas()) return 0;
  const EngineDocument& d = doc();
  return packedColorAt(pixels, size_t(d.width) * 4, d.width, d.height, x, y);
}

int32_t channelAt(int32_t x, int32_t y, int channel) {
  const LayerRecord* l = currentWithPixels();
  if (!l || !hasCanvas()) return 0;
  const EngineDocument& d = doc();
  if (x < 0 || y < 0 || x >= std::min(d.width, l->width) || y >= std::min(d.height, l->height)) return 0;
  return l->pixels[size_t(y) * size_t(l->width) * 4 + size_t(x) * 4 + size_t(channel)];
}

}  // namespace
}  // namespace plr

using namespace plr;

extern "C" {

PLR_API int32_t PLR_GetRed64(int32_t x, int32_t y) noexcept { return channelAt(x, y, 0); }
PLR_API int32_t PLR_GetGreen64(int32_t x, int32_t y) noexcept { return channelAt(x, y, 1); }
PLR_API int32_t PLR_GetBlue64(int32_t x, int32_t y) noexcept { return channelAt(x, y, 2); }
PLR_API int32_t PLR_GetAlpha64(int32_t x, int32_t y) noexcept { return channelAt(x, y, 3); }

PLR_API int32_t PLR_GetColorAt(int32_t x, int32_t y, const uint16_t* rgba64) noexcept {
  return canvasStoreColorAt(rgba64, x, y);
}

PLR_API int32_t PLR_GetColorAtSurface(int32_t x, int32_t y) noexcept {
  return layerColorAt(currentWithPixels(), x, y);
}

PLR_API int32_t PLR_GetColorAtLayer(int32_t x, int32_t y, int32_t slot) noexcept {
  return layerColorAt(layerWithPixels(slot), x, y);
}

PLR_API int32_t PLR_GetColorAtUnderLayer(int32_t x, int32_t y) noexcept {
  return canvasStoreColorAt(doc().undo.back.pixels, x, y);
}

PLR_API int32_t PLR_GetColorAtHistory(int32_t x, int32_t y) noexcept {
  const UndoState& u = doc().undo;
  bool canUndo = u.position >= 0 && u.position < u.levels && u.position < kUndoSlots &&
                 u.entries[u.position].pixels != nullptr;
  return canUndo ? canvasStoreColorAt(u.back.pixels, x, y) : 0;
}

PLR_API int32_t PLR_GetColorAtTrace(int32_t x, int32_t y) noexcept { return layerColorAt(layerWithPixels(0), x, y); }

}  // extern "C"
