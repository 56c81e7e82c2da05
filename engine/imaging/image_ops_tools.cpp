// The move tool's pan and the warp tools' push, both from SrcBuffer32 into DstBuffer32
// (RGBA32, canvas size) and loaded into the current layer. They run at every pointer
// move of a drag, so they allocate nothing and use only buffers made at this canvas size.
#include <algorithm>
#include <cstdint>

#include "document/document.h"
#include "document/exchange.h"
#include "imaging/work_buffers.h"
#include "pelorin.h"
#include "platform/raster/geometry.h"
#include "platform/raster/warp.h"

using namespace plr;

namespace {

// Both 32-bit buffers at the canvas size, or false.
bool tileBuffers(uint8_t*& src, uint8_t*& dst) {
  EngineDocument& d = doc();
  src = canvasWorkBuffer(d.work.src32, 4);
  dst = canvasWorkBuffer(d.work.dst32, 4);
  return src && dst;
}

// The buffer holds the canvas only: a current layer of another size takes the part the
// two have in common (reading the layer's own height of rows would pass the buffer's end).
void loadIntoCurrent(const uint8_t* rgba32, bool withCoverage) {
  EngineDocument& d = doc();
  const LayerRecord* layer = layerWithPixels(d.currentLayer);
  if (!layer) return;
  loadRGBA32IntoSlot(rgba32, d.width * 4, d.currentLayer, std::min(layer->width, d.width),
                     std::min(layer->height, d.height), withCoverage);
}

}  // namespace

extern "C" {

PLR_API void PLR_IPLPan(int32_t dx, int32_t dy, int32_t wrapMode, int32_t c0, int32_t c1, int32_t c2,
                        int32_t c3) noexcept {
  uint8_t *src, *dst;
  if (!tileBuffers(src, dst)) return;
  const EngineDocument& d = doc();
  pf::OffsetWrap wrap;
  uint8_t background[4] = {0, 0, 0, 0};  // mode 0 leaves uncovered pixels transparent black
  if (wrapMode != 0) {
    wrap.x = wrapMode == 1 || wrapMode == 2;
    wrap.y = wrapMode == 1 || wrapMode == 3;
    // The background word c0 + c1 x 256 + c2 x 65536 + c3 x 16777216, byte by byte.
    const uint32_t word = uint32_t(c0) + uint32_t(c1) * 256u + uint32_t(c2) * 65536u + uint32_t(c3) * 16777216u;
    for (int i = 0; i < 4; ++i) background[i] = uint8_t(word >> (8 * i));
  }
  const pf::MutableImageView s = workBufferView(d.work.src32), t = workBufferView(d.work.dst32);
  if (!pf::offsetImage(s, t, dx, dy, wrap, background)) return;
  loadIntoCurrent(dst, false);
}

PLR_API void PLR_WarpPointToPoint(int32_t x0, int32_t y0, int32_t x1, int32_t y1) noexcept {
  uint8_t *src, *dst;
  if (!tileBuffers(src, dst)) return;
  const EngineDocument& d = doc();
  if (!pf::pushWarp(workBufferView(d.work.src32), workBufferView(d.work.dst32), x0, y0, x1, y1)) return;
  loadIntoCurrent(dst, true);
}

}  // extern "C"
