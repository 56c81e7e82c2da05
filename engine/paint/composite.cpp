// The layer compositor and the merges built on it.
//
// Pixel format: RGBA64 (red, green, blue, alpha uint16), straight alpha; RGBA32 images are
// widened with v << 8. The per-pixel algebra is in blend_modes.h; rows go through the kernel
// chosen once per call.
#include "paint/composite.h"

#include <cstring>

#include "document/layers.h"
#include "paint/blend_modes.h"
#include "pelorin.h"

namespace plr {

// Tests the slot above the layer, since a mask sits directly over the layer it covers. A null
// result sends callers down the unmasked path; otherwise the pointer is to that layer's own
// pixels, not a copy.
const uint16_t* layerMaskOf(int32_t slot) {
  const EngineDocument& d = doc();
  if (slot < 0 || slot >= d.layersInUse || !slotInRange(slot + 1)) return nullptr;
  const LayerRecord* m = canvasLayer(slot + 1);
  if (!m || !m->visible || m->blendIndex != kBlendLayerMask) return nullptr;
  return m->pixels;
}

void CompositeLayer(const uint16_t* src, int32_t x0, int32_t y0, int32_t width, int32_t height,
                    const uint16_t* mask, uint16_t* dst, int32_t blendIndex, int32_t maskMode,
                    int32_t opacity, int32_t preserve) {
  if (!src || !dst || !hasCanvas() || width <= 0 || height <= 0) return;
  const EngineDocument& d = doc();
  // Clipped in 64 bits because x0 + width can exceed int32_t. On a canvas 100 wide, x0 = 90 with
  // width 20 gives xs = 90, xe = 100 and runs of n = 10.
  const int64_t xs = x0 < 0 ? 0 : x0, ys = y0 < 0 ? 0 : y0;
  const int64_t xe = int64_t(x0) + width < d.width ? int64_t(x0) + width : d.width;
  const int64_t ye = int64_t(y0) + height < d.height ? int64_t(y0) + height : d.height;
  if (xs >= xe || ys >= ye) return;

  // Dropping the mask here also selects the kernel without mask reads, so the choice is made once,
  // not per row.
  const uint16_t* m = maskMode == kBlendLayerMask ? mask : nullptr;
  RowParams p;
  p.mode = normalizedBlendIndex(blendIndex);
  p.opacity = clampedOpacity(opacity);
  p.preserveAlpha = (preserve & 0xFF) != 0;
  const LayerRowFn row = layerRowKernel(p.mode, m != nullptr, p.preserveAlpha);
  const int32_t n = int32_t(xe - xs);
  for (int64_t y = ys; y < ye; ++y) {
    const size_t so = (size_t(y) * size_t(d.width) + size_t(xs)) * 4;
    const size_t dof = (size_t(y) * size_t(width) + size_t(xs)) * 4;
    row(src + so, m ? m + so : nullptr, dst + dof, n, p);
  }
}

bool MergeRGBA32IntoLayer(const uint8_t* rgba32, int32_t blendIndex, int32_t /*maskMode*/,
                          int32_t opacity, int32_t preserve) {
  LayerRecord* cur = currentCanvasLayer();
  if (!rgba32 || !cur) return false;
  const EngineDocument& d = doc();
  RowParams p;
  p.mode = normalizedBlendIndex(blendIndex);
  p.opacity = clampedOpacity(opacity);
  p.preserveAlpha = (preserve & 0xFF) != 0;
  const LayerRowFn row = layerRowKernel(p.mode, false, p.preserveAlpha);
  // Widened a run at a time, so the merge needs no canvas-size work array.
  constexpr int32_t kRun = 512;
  uint16_t wide[kRun * 4];
  // The canvas is walked as one unbroken sequence of pixels. Runs may cross row ends, because no
  // kernel looks at neighbouring pixels and neither buffer has row padding.
  const size_t total = pixelCount(d.width, d.height);
  for (size_t i = 0; i < total; i += kRun) {
    // The last run may be short: 1300 pixels go as 512, 512 and 276.
    const int32_t n = int32_t(total - i < size_t(kRun) ? total - i : size_t(kRun));
    const uint8_t* in = rgba32 + i * 4;
    // 255 becomes 0xFF00, not 0xFFFF. At full opacity that just reaches the level from which modes
    // 21 and 35 leave a pixel's colour and alpha alone.
    for (int32_t j = 0; j < n * 4; ++j) wide[j] = uint16_t(in[j] << 8);
    row(wide, nullptr, cur->pixels + i * 4, n, p);
  }
  return true;
}

}  // namespace plr

using namespace plr;

extern "C" {

PLR_API void PLR_MergeLayer(int32_t src, int32_t dst) noexcept {
  const LayerRecord* s = canvasLayer(src);
  LayerRecord* t = canvasLayer(dst);
  if (!s || !t) return;
  const uint16_t* mask = layerMaskOf(src);
  // Mode, opacity and mask all come from the source layer; the target supplies only its pixels.
  CompositeLayer(s->pixels, 0, 0, doc().width, doc().height, mask, t->pixels, s->blendIndex,
                 mask ? kBlendLayerMask : 0, s->opacity, 0);
}

PLR_API void PLR_MergeLayerInto(int32_t slot, uint16_t* rgba64) noexcept {
  const LayerRecord* s = canvasLayer(slot);
  if (!s || !rgba64) return;
  const uint16_t* mask = layerMaskOf(slot);
  // The caller's buffer must hold a whole canvas, width x height x 8 bytes, and is both read as
  // the backdrop and overwritten.
  CompositeLayer(s->pixels, 0, 0, doc().width, doc().height, mask, rgba64, s->blendIndex,
                 mask ? kBlendLayerMask : 0, s->opacity, 0);
}

PLR_API void PLR_MergePaintLayer(int32_t slot) noexcept {
  LayerRecord* paint = canvasPaintLayer();
  LayerRecord* t = canvasLayer(slot);
  if (!paint || !t) return;
  // The mask belongs to the target slot, while mode and opacity come from the paint layer.
  const uint16_t* mask = layerMaskOf(slot);
  CompositeLayer(paint->pixels, 0, 0, doc().width, doc().height, mask, t->pixels,
                 paint->blendIndex, mask ? kBlendLayerMask : 0, paint->opacity, 0);
  // Must follow the composite, which reads these pixels. The early return above leaves the stroke
  // in place; 8 is the bytes per RGBA64 pixel.
  std::memset(paint->pixels, 0, pixelCount(paint->width, paint->height) * 8);
}

}  // extern "C"
