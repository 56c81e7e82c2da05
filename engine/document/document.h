// The engine's one document, in library-wide state.
//
// Pixel format: RGBA64, four uint16 per pixel in the order red, green, blue, alpha,
// straight alpha; a layer's row holds width x 4 uint16 ("row elements").
// Channel arithmetic is unsigned 32-bit on 16-bit values; an 8-bit v enters as
// (v & 0xFF) << 8 and leaves as its high byte.
//
// Each group of fields belongs to the module named beside it; the group structs live in
// that module's header so each module extends its own state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "paint/tool_state.h"
#include "paint/view_state.h"
#include "imaging/work_buffers.h"
#include "imaging/scratch_image.h"
#include "imaging/image_brush.h"

namespace plr {

constexpr int kSlotCount = 64;
constexpr int kUndoSlots = 500;
constexpr int kMaxSide = 10000;      // largest canvas or layer side
constexpr int kMaxBrushLimit = 999;  // largest brush side the per-dab stores allow
constexpr int kLastErrorCapacity = 512;

// A byte array filled from the engine random generator.
struct RandArrayByte {
  uint8_t* data = nullptr;
  int32_t length = 0;  // bytes drawn last; kept when the data is freed
};

struct LayerRecord {
  uint16_t* pixels = nullptr;  // width x height RGBA64; null = empty slot
  int32_t width = 0;
  int32_t height = 0;
  int32_t rowElems = 0;  // width x 4
  uint8_t visible = 0;
  uint8_t lock = 0;
  uint16_t opacity = 0;  // 0..256
  char name[52] = {};
  int32_t blendIndex = 0;
};

// One undo step: the saved rectangle of a layer and the mask (inclusive corners).
struct UndoEntry {
  uint16_t* pixels = nullptr;  // rw x rh RGBA64, rows packed
  uint16_t* mask = nullptr;    // rw x rh uint16; null when that block could not be had
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int32_t chargeKB = 0;  // what this entry added to the usage, subtracted exactly on free
  uint8_t maskEnabled = 0;
};

struct UndoBudget {
  int32_t limitKB = 0;
  bool automatic = false;
  int32_t usageKB = 0;
};

struct DirtyRect {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // inclusive
};

struct UndoState {
  UndoEntry back;            // back layer (canvas RGBA64) and back mask (canvas uint16)
  UndoEntry entries[kUndoSlots];
  int32_t entryLayer[kUndoSlots] = {};
  int32_t levels = 0;    // L, 0..500
  int32_t position = 0;  // undo position
  UndoBudget budget;
  DirtyRect dirty;
};

struct SelectionMaskState {
  uint16_t* pixels = nullptr;  // width x height; 0xFFFF paintable, 0 protected
  int32_t rowBytes = 0;        // width x 2
  uint8_t enabled = 0;
  uint8_t displayed = 0;
};

struct EngineDocument {
  // canvas
  int32_t width = 0;
  int32_t height = 0;
  int32_t rowElems = 0;  // width x 4
  void* hostWindow = nullptr;
  // brush bound
  int32_t maxBrush = 0;
  int32_t maxBrushRowElems = 0;  // maxBrush x 4

  ViewState view;

  // layers
  LayerRecord slots[kSlotCount];
  int32_t currentLayer = 0;
  LayerRecord* current = nullptr;
  int32_t layersInUse = 0;
  LayerRecord paintLayer;
  uint8_t* texture = nullptr;  // width x height bytes, 4..250; null = absent

  SelectionMaskState mask;

  // tracing
  uint8_t tracing = 0;
  LayerRecord* tracingSource = nullptr;

  UndoState undo;

  ToolGroup tool;       // tool state, dab shape, patterns, size table, vary arrays
  PickupBuffer pickup;  // BlendBuffer

  WorkBuffers work;
  ScratchImage newRGBA;
  ImageBrushState imageBrush;  // kept across documents

  // engine-wide
  uint32_t seed = 0;
  uint32_t rngState = 0;
  RandArrayByte rand255;
  RandArrayByte rand254;
  char lastError[kLastErrorCapacity] = {};
};

// The one document. Zero-initialised when the library is loaded.
EngineDocument& doc();

// ---- helpers every module uses -------------------------------------------------

inline bool slotInRange(int32_t slot) { return slot >= 0 && slot < kSlotCount; }

// True when the document has a canvas (both sides at least 1) and its mask exists.
bool hasCanvas();

// The slot's record when the slot is in range and holds pixels, else null.
LayerRecord* layerWithPixels(int32_t slot);
// As above, and only when the layer has exactly the canvas size.
LayerRecord* canvasLayer(int32_t slot);
// The current layer when it holds canvas-size pixels, else null.
LayerRecord* currentCanvasLayer();
// The paint layer when it exists at canvas size, else null.
LayerRecord* canvasPaintLayer();

// Engine random generator: state = state x 214013 + 2531011, draw = (state >> 16) & 0x7FFF.
void seedEngineRandom(uint32_t seed);
int32_t engineRandom();

// Stores at most 511 characters of text as the last error.
void setLastError(const char* text);

// Fills a random byte array: reseed with the stored seed, allocate when absent,
// byte i = low 8 bits of (draw mod n). False (and "MakeRandArrayByte Excpt") without memory.
bool makeRandArrayByte(RandArrayByte& array, int32_t modulus, int32_t count);
void deleteRandArrayByte(RandArrayByte& array);

// Pixel count of a w x h image in size_t; 0 when either side is not positive.
inline size_t pixelCount(int32_t w, int32_t h) {
  return (w > 0 && h > 0) ? static_cast<size_t>(w) * static_cast<size_t>(h) : 0;
}

}  // namespace plr
