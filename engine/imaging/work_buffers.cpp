// The work buffers and their exports. Sources are snapshots of the current layer as
// RGBA32 / RGB24 high bytes; every buffer is zero-filled when made, so a snapshot of an
// empty slot (or of a layer smaller than the canvas) holds zeros rather than stale memory.
#include "imaging/work_buffers.h"

#include <cstring>

#include "document/document.h"
#include "document/exchange.h"
#include "document/guard.h"
#include "pelorin.h"
#include "platform/host/memory.h"

namespace plr {

void freeWorkBuffer(WorkBuffer& buffer) {
  pf::freeBytes(buffer.data);
  // The sizes are cleared with the pointer, so no stale dimensions remain to describe freed
  // memory.
  buffer = WorkBuffer{};
}

void freeWorkBuffers(WorkBuffers& work) {
  for (WorkBuffer* b : {&work.src32, &work.dst32, &work.src24, &work.dst24}) freeWorkBuffer(*b);
}

// The old pixels go first, so a failed call loses them as well. The sizes are stored only once the
// memory exists, which keeps a buffer of none at 0 x 0.
bool allocWorkBuffer(WorkBuffer& buffer, int32_t width, int32_t height, int32_t bytesPerPixel) {
  freeWorkBuffer(buffer);
  const size_t n = pixelCount(width, height);
  if (!n || bytesPerPixel < 1) return false;
  buffer.data = static_cast<uint8_t*>(pf::allocZeroed(n * size_t(bytesPerPixel)));
  if (!buffer.data) return false;
  buffer.width = width;
  buffer.height = height;
  buffer.bytesPerPixel = bytesPerPixel;
  return true;
}

uint8_t* canvasWorkBuffer(const WorkBuffer& buffer, int32_t bytesPerPixel) {
  if (!buffer.data || !hasCanvas()) return nullptr;
  const EngineDocument& d = doc();
  // A buffer made at 800 x 600 is refused once the canvas is 1024 x 768, and a 3-byte buffer is
  // refused where 4 bytes are asked for.
  if (buffer.width != d.width || buffer.height != d.height || buffer.bytesPerPixel != bytesPerPixel) return nullptr;
  return buffer.data;
}

// The view borrows the pixels and checks nothing, so test the buffer with canvasWorkBuffer first.
// Rows are packed: width 100 at 3 bytes gives 300 bytes a row.
pf::MutableImageView workBufferView(const WorkBuffer& buffer) {
  return pf::MutableImageView{buffer.data, buffer.width, buffer.height,
                              size_t(buffer.width) * size_t(buffer.bytesPerPixel),
                              pf::bytePixels(buffer.bytesPerPixel)};
}

namespace {

// The current layer's red, green and blue high bytes into a canvas-size RGB24 buffer
// (the part of the layer that lies on the canvas).
void readCurrentRGB24(uint8_t* dst) {
  EngineDocument& d = doc();
  const LayerRecord* layer = layerWithPixels(d.currentLayer);
  // Without a layer the destination is left as it is, which means zeros straight after allocation.
  if (!layer) return;
  const int32_t w = layer->width < d.width ? layer->width : d.width;
  const int32_t h = layer->height < d.height ? layer->height : d.height;
  for (int32_t y = 0; y < h; ++y) {
    // rowElems counts 16-bit elements rather than bytes, and the layer's row length may differ
    // from the canvas's, so each side finds its row start separately.
    const uint16_t* s = layer->pixels + size_t(y) * size_t(layer->rowElems);
    uint8_t* o = dst + size_t(y) * size_t(d.width) * 3;
    for (int32_t x = 0; x < w; ++x, s += 4, o += 3) {
      // The low byte is dropped without rounding: 0x12FF becomes 0x12.
      o[0] = uint8_t(s[0] >> 8);
      o[1] = uint8_t(s[1] >> 8);
      o[2] = uint8_t(s[2] >> 8);
    }
  }
}

}  // namespace
}  // namespace plr

using namespace plr;

extern "C" {

// Gives the canvas height when the snapshot was read, else 0. After a 0 the zeroed buffer may
// still exist, if only the reading failed, so test the buffer itself with canvasWorkBuffer.
PLR_API int32_t PLR_IPLAllocSrcBuffer32(void) noexcept {
  return guarded("IPLAllocSrcBuffer32 Excpt", [&]() -> int32_t {
    EngineDocument& d = doc();
    // Freed ahead of the canvas test, so that a call without a canvas also leaves no old buffer
    // behind.
    freeWorkBuffer(d.work.src32);
    if (!hasCanvas() || !allocWorkBuffer(d.work.src32, d.width, d.height, 4)) return 0;
    return readSlotRGBA32(d.currentLayer, d.work.src32.data, d.width * 4) > 0 ? d.height : 0;
  });
}

// Takes the snapshot again in the existing memory; without a buffer of the present canvas size it
// does nothing and allocates nothing.
PLR_API void PLR_IPLUpdateSrcBuffer32(void) noexcept {
  EngineDocument& d = doc();
  if (uint8_t* buf = canvasWorkBuffer(d.work.src32, 4)) readSlotRGBA32(d.currentLayer, buf, d.width * 4);
}

PLR_API void PLR_IPLSetSrcBuffer32(const uint8_t* rgba32) noexcept {
  EngineDocument& d = doc();
  uint8_t* buf = canvasWorkBuffer(d.work.src32, 4);
  if (!buf || !rgba32) return;
  // The caller's picture must be packed canvas-size RGBA32, as no pitch is given. memmove allows
  // it to overlap the buffer, or to be the buffer.
  std::memmove(buf, rgba32, pixelCount(d.width, d.height) * 4);
}

PLR_API void PLR_IPLFreeSrcBuffer32(void) noexcept {
  guarded("IPLFreeSrcBuffer32 Excpt", [&] { freeWorkBuffer(doc().work.src32); });
}

// Starts as zeros, with no snapshot taken; a failed allocation is not reported, so users must
// check the buffer.
PLR_API void PLR_IPLAllocDstBuffer32(void) noexcept {
  guarded("IPLAllocDstBuffer32 Excpt", [&] {
    EngineDocument& d = doc();
    freeWorkBuffer(d.work.dst32);
    if (hasCanvas()) allocWorkBuffer(d.work.dst32, d.width, d.height, 4);
  });
}

PLR_API void PLR_IPLFreeDstBuffer32(void) noexcept {
  guarded("IPLFreeDstBuffer32 Excpt", [&] { freeWorkBuffer(doc().work.dst32); });
}

PLR_API void PLR_IPLAllocSrcBuffer24(void) noexcept {
  guarded("IPLAllocSrcBuffer24 Excpt", [&] {
    EngineDocument& d = doc();
    freeWorkBuffer(d.work.src24);
    // The snapshot is read only into a fresh buffer, whose zeros remain wherever the layer does
    // not reach.
    if (hasCanvas() && allocWorkBuffer(d.work.src24, d.width, d.height, 3)) readCurrentRGB24(d.work.src24.data);
  });
}

PLR_API void PLR_IPLFreeSrcBuffer24(void) noexcept {
  guarded("IPLFreeSrcBuffer24 Excpt", [&] { freeWorkBuffer(doc().work.src24); });
}

PLR_API void PLR_IPLAllocDstBuffer24(void) noexcept {
  guarded("IPLAllocDstBuffer24 Excpt", [&] {
    EngineDocument& d = doc();
    freeWorkBuffer(d.work.dst24);
    if (hasCanvas()) allocWorkBuffer(d.work.dst24, d.width, d.height, 3);
  });
}

PLR_API void PLR_IPLFreeDstBuffer24(void) noexcept {
  guarded("IPLFreeDstBuffer24 Excpt", [&] { freeWorkBuffer(doc().work.dst24); });
}

}  // extern "C"
