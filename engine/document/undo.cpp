// Undo and redo of the current layer and the selection mask.
//
// One back buffer (canvas RGBA64 layer and uint16 mask) equals the committed state; a step
// cuts the stroke's dirty rectangle out of it. Memory is counted in KB with integer
// division; every entry remembers what it added so freeing subtracts exactly that.
#include "document/undo.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "document/document.h"
#include "document/guard.h"
#include "pelorin.h"
#include "platform/host/memory.h"
#include "platform/host/system.h"

namespace plr {
namespace {

UndoState& U() { return doc().undo; }

int32_t kbOf(size_t bytes) { return int32_t(std::min<size_t>(bytes / 1024, INT32_MAX)); }

void freeEntry(UndoEntry& e) {
  UndoBudget& b = U().budget;
  if (e.pixels) b.usageKB = std::max(0, b.usageKB - e.chargeKB);
  pf::freeBytes(e.pixels);
  pf::freeBytes(e.mask);
  e.pixels = nullptr;
  e.mask = nullptr;
  e.x0 = e.y0 = e.x1 = e.y1 = 0;
  e.chargeKB = 0;
}

// Copies a rectangle of `rw` x `rh` elements of `elemBytes` between two buffers.
void copyRect(uint8_t* dst, size_t dstStride, const uint8_t* src, size_t srcStride, size_t rowBytes,
              int32_t rows) {
  for (int32_t y = 0; y < rows; ++y) std::memcpy(dst + y * dstStride, src + y * srcStride, rowBytes);
}

// The three rectangle exchanges between a canvas store and an entry block.
void canvasToBlock(const uint16_t* canvas, uint16_t* block, const UndoEntry& e, int elems) {
  const EngineDocument& d = doc();
  const size_t rw = size_t(e.x1 - e.x0 + 1), rh = size_t(e.y1 - e.y0 + 1);
  const size_t canvasStride = size_t(d.width) * elems * 2;
  const uint8_t* src = reinterpret_cast<const uint8_t*>(canvas) + size_t(e.y0) * canvasStride +
                       size_t(e.x0) * elems * 2;
  copyRect(reinterpret_cast<uint8_t*>(block), rw * elems * 2, src, canvasStride, rw * elems * 2, int32_t(rh));
}

void blockToCanvas(const uint16_t* block, uint16_t* canvas, const UndoEntry& e, int elems) {
  const EngineDocument& d = doc();
  const size_t rw = size_t(e.x1 - e.x0 + 1), rh = size_t(e.y1 - e.y0 + 1);
  const size_t canvasStride = size_t(d.width) * elems * 2;
  uint8_t* dst = reinterpret_cast<uint8_t*>(canvas) + size_t(e.y0) * canvasStride + size_t(e.x0) * elems * 2;
  copyRect(dst, canvasStride, reinterpret_cast<const uint8_t*>(block), rw * elems * 2, rw * elems * 2,
           int32_t(rh));
}

void canvasToCanvas(const uint16_t* src, uint16_t* dst, const UndoEntry& e, int elems) {
  const EngineDocument& d = doc();
  const size_t rw = size_t(e.x1 - e.x0 + 1), rh = size_t(e.y1 - e.y0 + 1);
  const size_t stride = size_t(d.width) * elems * 2;
  const size_t off = size_t(e.y0) * stride + size_t(e.x0) * elems * 2;
  copyRect(reinterpret_cast<uint8_t*>(dst) + off, stride, reinterpret_cast<const uint8_t*>(src) + off, stride,
           rw * elems * 2, int32_t(rh));
}

bool rectInsideCanvas(const UndoEntry& e) {
  const EngineDocument& d = doc();
  return e.x0 >= 0 && e.y0 >= 0 && e.x1 < d.width && e.y1 < d.height && e.x0 <= e.x1 && e.y0 <= e.y1;
}

int32_t automaticLimitKB() {
  const pf::MemoryStatus m = pf::memoryStatus();
  const uint64_t phys = m.availPhys >> 10, page = m.availPageFile >> 10;
  const double kb = double(std::max(phys, page)) * 0.75;
  return kb >= double(INT32_MAX) ? INT32_MAX : int32_t(kb);
}

// Exchanges an entry's rectangle with the current layer and the mask; the back buffer follows.
void exchange(UndoEntry& e) {
  EngineDocument& d = doc();
  LayerRecord* layer = currentCanvasLayer();
  UndoEntry& back = U().back;
  if (!layer || !back.pixels) return;
  blockToCanvas(e.pixels, layer->pixels, e, 4);
  canvasToBlock(back.pixels, e.pixels, e, 4);
  canvasToCanvas(layer->pixels, back.pixels, e, 4);
  if (d.mask.pixels && back.mask) {
    // Without a mask block the mask stays as it is, but the back mask still follows it.
    if (e.mask) {
      blockToCanvas(e.mask, d.mask.pixels, e, 1);
      canvasToBlock(back.mask, e.mask, e, 1);
    }
    canvasToCanvas(d.mask.pixels, back.mask, e, 1);
  }
}

// Applies the step at `slot` for undo or redo. A step whose layer has since been deleted or
// resized is skipped: exchanging it would swap pixels with the wrong layer.
void applyStep(int32_t slot) {
  EngineDocument& d = doc();
  UndoEntry& e = U().entries[slot];
  const int32_t layer = U().entryLayer[slot];
  if (!canvasLayer(layer) || !rectInsideCanvas(e)) return;
  if (layer != d.currentLayer) PLR_SetLayer(layer);
  if (d.currentLayer != layer) return;
  exchange(e);
}

}  // namespace

void resetDirtyRect() {
  const EngineDocument& d = doc();
  U().dirty = DirtyRect{d.width - 1, d.height - 1, 0, 0};
}

void ExtendDirtyRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  const EngineDocument& d = doc();
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > d.width - 1) x1 = d.width - 1;
  if (y1 > d.height - 1) y1 = d.height - 1;
  DirtyRect& r = U().dirty;
  r.x0 = std::min(r.x0, x0);
  r.y0 = std::min(r.y0, y0);
  r.x1 = std::max(r.x1, x1);
  r.y1 = std::max(r.y1, y1);
}

}  // namespace plr

using namespace plr;

extern "C" {

PLR_API void PLR_SetUndoLevels(int32_t levels) noexcept {
  PLR_ClearUndo();
  U().levels = std::clamp(levels, 0, kUndoSlots);
}

PLR_API int32_t PLR_SetUndoMB(int32_t megabytes) noexcept {
  UndoBudget& b = U().budget;
  if (megabytes < 0) megabytes = 0;
  if (megabytes != 0) {
    b.automatic = false;
    b.limitKB = megabytes > INT32_MAX / 1024 ? INT32_MAX : megabytes * 1024;
  } else {
    b.automatic = true;
    b.limitKB = automaticLimitKB();
  }
  return b.limitKB;
}

PLR_API int32_t PLR_GetTotalUndoMemory(void) noexcept { return U().budget.limitKB / 1024; }
PLR_API int32_t PLR_GetCurrentUndoMemory(void) noexcept { return U().budget.usageKB / 1024; }

PLR_API void PLR_SaveUndoBackBuffer(int32_t n) noexcept {
  EngineDocument& d = doc();
  UndoEntry& back = U().back;
  const size_t count = pixelCount(d.width, d.height);
  if (const LayerRecord* layer = canvasLayer(n); layer && back.pixels)
    std::memcpy(back.pixels, layer->pixels, count * 8);
  if (d.mask.pixels && back.mask) std::memcpy(back.mask, d.mask.pixels, count * 2);
}

PLR_API void PLR_SaveUndoBuffer(void) noexcept {
  guarded("SaveUndoBuf Excpt", [&] {
    EngineDocument& d = doc();
    UndoState& u = U();
    if (!hasCanvas() || !u.back.pixels || !currentCanvasLayer()) return;
    const int32_t L = u.levels;

    // 1. Drop redo.
    const int32_t p = u.position;
    if (p > 0) {
      for (int32_t i = 0; i < p && i < L; ++i) freeEntry(u.entries[i]);
      for (int32_t i = p; i < L; ++i) {
        u.entries[i - p] = u.entries[i];
        u.entryLayer[i - p] = u.entryLayer[i];
      }
      for (int32_t i = std::max(L - p, 0); i < L; ++i) {
        u.entries[i] = UndoEntry{};
        u.entryLayer[i] = 0;
      }
      u.position = 0;
    }

    // 2. Rectangle.
    DirtyRect& dr = u.dirty;
    if (dr.x0 >= dr.x1 || dr.y0 >= dr.y1) dr = DirtyRect{0, 0, d.width - 1, d.height - 1};
    UndoEntry fresh;
    fresh.x0 = std::max(dr.x0, 0);
    fresh.y0 = std::max(dr.y0, 0);
    fresh.x1 = std::min(dr.x1, d.width - 1);
    fresh.y1 = std::min(dr.y1, d.height - 1);
    const int32_t rw = fresh.x1 - fresh.x0 + 1, rh = fresh.y1 - fresh.y0 + 1;
    if (rw < 1 || rh < 1) return;
    const size_t n = size_t(rw) * size_t(rh);

    // 3. Automatic budget follows the free memory.
    if (u.budget.automatic) {
      const int64_t limit = int64_t(automaticLimitKB()) + u.budget.usageKB;
      u.budget.limitKB = int32_t(std::min<int64_t>(limit, INT32_MAX));
    }

    // 4. Room: give up the oldest steps one by one until the new one fits.
    bool found = false;
    for (int32_t i = L - 1; i >= 0; --i) {
      if (u.entries[i].pixels) freeEntry(u.entries[i]);
      if (int64_t(u.budget.usageKB) + kbOf(n * 10) < u.budget.limitKB) {
        fresh.pixels = static_cast<uint16_t*>(pf::allocBytes(n * 8));
        if (fresh.pixels) {
          fresh.chargeKB = kbOf(n * 8);
          fresh.mask = static_cast<uint16_t*>(pf::allocBytes(n * 2));
          if (fresh.mask) fresh.chargeKB += kbOf(n * 2);
          u.budget.usageKB += fresh.chargeKB;
          found = true;
          break;
        }
      }
    }
    // 5. No room.
    if (!found) {
      setLastError("SaveUndo no rgba");
      return;
    }

    // 6. Insert at slot 0 (slot L-1 was freed by the search).
    for (int32_t i = L - 1; i >= 1; --i) {
      u.entries[i] = u.entries[i - 1];
      u.entryLayer[i] = u.entryLayer[i - 1];
    }
    fresh.maskEnabled = d.mask.enabled;
    u.entries[0] = fresh;
    u.entryLayer[0] = d.currentLayer;

    // 7. The entry takes the state before the change; the back buffer catches up.
    UndoEntry& e = u.entries[0];
    canvasToBlock(u.back.pixels, e.pixels, e, 4);
    if (e.mask && u.back.mask) canvasToBlock(u.back.mask, e.mask, e, 1);
    canvasToCanvas(d.current->pixels, u.back.pixels, e, 4);
    if (u.back.mask && d.mask.pixels) canvasToCanvas(d.mask.pixels, u.back.mask, e, 1);

    // 8.
    resetDirtyRect();
  });
}

PLR_API int32_t PLR_Undo(void) noexcept {
  UndoState& u = U();
  if (u.position >= u.levels || !u.entries[u.position].pixels) return 0;
  applyStep(u.position);
  u.position += 1;
  return 1;
}

PLR_API int32_t PLR_Redo(void) noexcept {
  UndoState& u = U();
  if (u.position <= 0) return 0;
  u.position -= 1;
  if (u.entries[u.position].pixels) applyStep(u.position);
  return 1;
}

PLR_API void PLR_ClearUndo(void) noexcept {
  guarded("ClearUndo Excpt", [&] {
    EngineDocument& d = doc();
    UndoState& u = U();
    resetDirtyRect();
    u.position = 0;
    for (int32_t i = 0; i < kUndoSlots; ++i) {
      freeEntry(u.entries[i]);
      u.entryLayer[i] = 0;
    }
    u.budget.usageKB = kbOf(pixelCount(d.width, d.height) * 10);
    PLR_SaveUndoBackBuffer(d.currentLayer);
  });
}

PLR_API int32_t PLR_CanUndo(void) noexcept {
  const UndoState& u = U();
  return (u.position < u.levels && u.entries[u.position].pixels) ? 1 : 0;
}

PLR_API int32_t PLR_CanRedo(void) noexcept { return U().position > 0 ? 1 : 0; }

}  // extern "C"
