// Document lifecycle, random seed, last error and host queries.
#include <cstring>
#include <new>

#include "document/document.h"
#include "document/guard.h"
#include "pelorin.h"
#include "platform/host/memory.h"
#include "platform/host/system.h"

namespace plr {
namespace {

// Creates, resizes and deletes the single document behind doc(), and answers small host queries.
// Creation and resizing take the same path: free the sized stores, record the new canvas and brush
// sizes, then allocate from those recorded sizes, so the three steps cannot be reordered. They
// differ in the layers, which creation frees and resizing keeps. An allocation failure is thrown
// up to the export's guard, which stores the error text and leaves the stores made so far in place
// until the next create, resize or delete.
constexpr int32_t kRandArrayCount = 1000000;

// Sides below 0 or above 10000 become 100; 0 stays 0.
int32_t sizeRule(int32_t side) { return (side < 0 || side > kMaxSide) ? 100 : side; }

int32_t brushRule(int32_t maxBrush) {
  return maxBrush < 1 ? 1 : (maxBrush > kMaxBrushLimit ? kMaxBrushLimit : maxBrush);
}

// Throws instead of returning null, so the callers need no checks; it must therefore run inside a
// guarded export.
template <class T>
T* allocOrThrow(size_t count, bool zeroed = false) {
  const size_t bytes = count * sizeof(T);
  void* p = zeroed ? pf::allocZeroed(bytes) : pf::allocBytes(bytes);
  if (!p) throw std::bad_alloc();
  return static_cast<T*>(p);
}

// Nulls the pointer as well, because other code tests it to see whether the store exists, and so
// that a later release cannot free the same block twice.
template <class T>
void release(T*& p) {
  pf::freeBytes(p);
  p = nullptr;
}

// Does not take the entry's charge off the undo usage total, so callers have to set that total
// again afterwards.
void freeUndoEntry(UndoEntry& e, uint8_t maskEnabled) {
  release(e.pixels);
  release(e.mask);
  e.x0 = e.y0 = e.x1 = e.y1 = 0;
  e.chargeKB = 0;
  e.maskEnabled = maskEnabled;
}

// Frees the stores PLR_NewSize remakes; the layer slots are left alone.
void freeSizedStores() {
  EngineDocument& d = doc();
  deleteRandArrayByte(d.rand255);
  deleteRandArrayByte(d.rand254);
  release(d.mask.pixels);
  release(d.texture);
  freeUndoEntry(d.undo.back, d.mask.enabled);
  for (UndoEntry& e : d.undo.entries) freeUndoEntry(e, d.mask.enabled);
  release(d.pickup.pixels);
  release(d.paintLayer.pixels);
  release(d.tool.dabShape);
  for (uint8_t*& p : d.tool.dabitPatterns) release(p);
  resetPatternPosition(d.tool);
  freeWorkBuffers(d.work);
}

// Ten bytes per pixel: eight for the RGBA64 back layer and two for its mask. A 1000 x 1000 canvas
// costs 10000000 / 1024 = 9765 KB.
void setUndoUsageToBackBufferCost() {
  EngineDocument& d = doc();
  d.undo.budget.usageKB = int32_t(pixelCount(d.width, d.height) * 10 / 1024);
}

// Steps shared by creation and resize once the canvas fields are stored.
void allocateSizedStores() {
  EngineDocument& d = doc();
  // Each pattern is a square of bytes 25 wider than the largest brush: a maximum brush of 100
  // gives 125 x 125 = 15625 bytes.
  const size_t side = size_t(d.maxBrush) + 25;
  for (uint8_t*& p : d.tool.dabitPatterns) p = allocOrThrow<uint8_t>(side * side, true);
  const size_t brushPixels = size_t(d.maxBrush) * size_t(d.maxBrush);
  d.tool.dabShape = allocOrThrow<uint16_t>(brushPixels, true);
  d.pickup.pixels = allocOrThrow<uint16_t>(brushPixels * 4, true);
  d.pickup.rowElems = d.maxBrushRowElems;

  const size_t n = pixelCount(d.width, d.height);
  // A side of 0 is allowed by the size rule, and then the mask and back buffer stay null, which
  // the undo code checks for.
  if (n) {
    d.mask.pixels = allocOrThrow<uint16_t>(n);
    for (size_t i = 0; i < n; ++i) d.mask.pixels[i] = 0xFFFF;
  }
  d.mask.rowBytes = d.width * 2;
  d.mask.enabled = 1;
  d.tracing = 0;

  if (n) {
    d.undo.back.pixels = allocOrThrow<uint16_t>(n * 4, true);  // defined before a layer is selected
    d.undo.back.mask = allocOrThrow<uint16_t>(n, true);
  }
  // Runs after the mask is filled and the back buffers exist, since it copies the mask into the
  // back mask. It also copies the current layer if that fits the canvas; otherwise the back pixels
  // stay zero.
  PLR_ClearUndo();
  setUndoUsageToBackBufferCost();

  // A failed fill stores its own text; the document is usable without the arrays.
  makeRandArrayByte(d.rand255, 255, kRandArrayCount);
  makeRandArrayByte(d.rand254, 254, kRandArrayCount);
}

// Zero passes the size rule, but the brush size is raised to at least 1, so the brush stores are
// never empty. The view goes back to factor 1 with no offset.
void storeCanvas(void* host, int32_t width, int32_t height, int32_t maxBrush) {
  EngineDocument& d = doc();
  d.hostWindow = host;
  d.width = sizeRule(width);
  d.height = sizeRule(height);
  d.rowElems = d.width * 4;
  d.maxBrush = brushRule(maxBrush);
  d.maxBrushRowElems = d.maxBrush * 4;
  d.view.viewFactor = 1;
  d.view.imageFactor = 1;
  d.view.offsetX = 0;
  d.view.offsetY = 0;
}

}  // namespace
}  // namespace plr

using namespace plr;

extern "C" {

PLR_API void PLR_CreateImage(PLR_Window host, int32_t width, int32_t height, int32_t maxBrush,
                             int32_t /*reserved*/) noexcept {
  guarded("CreateImage Excpt", [&] {
    EngineDocument& d = doc();
    // An earlier document's stores would otherwise survive at the old size.
    freeSizedStores();
    d.undo.position = 0;
    for (LayerRecord& slot : d.slots) release(slot.pixels);
    // The pointer may refer to a slot whose pixels were just freed. With null here the samplers
    // return 0 until PLR_SetLayer picks a layer.
    d.current = nullptr;
    storeCanvas(host, width, height, maxBrush);
    d.tracingSource = &d.slots[0];
    allocateSizedStores();
  });
}

// Leaves the layer slots and the current layer alone, so layers keep their old size. Operations
// that need a canvas-size layer skip them until they are made again with PLR_CreateLayer. Undo
// history is lost, because its rectangles belong to the old canvas.
PLR_API void PLR_NewSize(PLR_Window host, int32_t width, int32_t height, int32_t maxBrush,
                         int32_t /*reserved*/) noexcept {
  guarded("NewSize Excpt", [&] {
    EngineDocument& d = doc();
    freeSizedStores();
    d.undo.position = 0;
    storeCanvas(host, width, height, maxBrush);
    d.undo.budget.usageKB = 0;
    allocateSizedStores();
  });
}

PLR_API void PLR_DeleteImage(void) noexcept {
  guarded("DeleteImage Excpt", [&] {
    EngineDocument& d = doc();
    freeSizedStores();
    PLR_ClearUndo();
    // Has to follow PLR_ClearUndo, which sets the usage to the cost of a back buffer for the
    // canvas size; that size is still recorded although the buffer is gone.
    d.undo.budget.usageKB = 0;
    for (int32_t slot = 0; slot < kSlotCount; ++slot) PLR_DeleteLayer(slot);
  });
}

PLR_API void PLR_SetRandomSeed(uint32_t seed) noexcept {
  doc().seed = seed;
  seedEngineRandom(seed);
}

PLR_API void PLR_SetLastError(const char* text) noexcept { setLastError(text); }

// Reading the text does not clear it, so it may come from an earlier call that failed.
PLR_API const char* PLR_GetLastError(void) noexcept { return doc().lastError; }

PLR_API uint32_t PLR_GetWindowBackgroundColor(void) noexcept { return pf::kButtonFaceColor; }
PLR_API uint32_t PLR_GetWindowTextColor(void) noexcept { return pf::kButtonTextColor; }

// The memory queries shift bytes right by 20 to give whole megabytes, rounded down: 8 GB gives
// 8192.
PLR_API uint32_t PLR_GetTotalPhyMemory(void) noexcept {
  return uint32_t(pf::memoryStatus().totalPhys >> 20);
}
PLR_API uint32_t PLR_GetAvailPhyMemory(void) noexcept {
  return uint32_t(pf::memoryStatus().availPhys >> 20);
}
PLR_API uint32_t PLR_GetTotalPgMemory(void) noexcept {
  return uint32_t(pf::memoryStatus().totalPageFile >> 20);
}
PLR_API uint32_t PLR_GetAvailPgMemory(void) noexcept {
  return uint32_t(pf::memoryStatus().availPageFile >> 20);
}
PLR_API uint32_t PLR_GetTotalVirMemory(void) noexcept {
  return uint32_t(pf::memoryStatus().totalVirtual >> 20);
}
PLR_API uint32_t PLR_GetAvailVirMemory(void) noexcept {
  return uint32_t(pf::memoryStatus().availVirtual >> 20);
}

PLR_API int32_t PLR_IsDisplayChanged(void) noexcept { return pf::takeDisplayChanged() ? 1 : 0; }

PLR_API int32_t PLR_RenameFile(const char* from, const char* to) noexcept {
  return pf::renameNoReplace(from, to) ? 1 : 0;
}

PLR_API void PLR_SetGrid(int32_t) noexcept {}
PLR_API void PLR_SetGridSpacing(int32_t) noexcept {}

}  // extern "C"
