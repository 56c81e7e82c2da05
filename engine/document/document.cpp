// The engine's one document, its random generator, last error and random byte arrays.
#include "document/document.h"

#include <cstring>

#include "platform/host/memory.h"

namespace plr {

// Built on the first call and never deleted, so references to it stay valid even while other
// static objects are torn down at exit.
EngineDocument& doc() {
  static EngineDocument* d = new EngineDocument();  // lives for the whole process
  return *d;
}

bool hasCanvas() {
  const EngineDocument& d = doc();
  return d.width > 0 && d.height > 0 && d.mask.pixels != nullptr;
}

LayerRecord* layerWithPixels(int32_t slot) {
  if (!slotInRange(slot)) return nullptr;
  LayerRecord& r = doc().slots[slot];
  return r.pixels ? &r : nullptr;
}

LayerRecord* canvasLayer(int32_t slot) {
  LayerRecord* r = layerWithPixels(slot);
  if (!r || !hasCanvas()) return nullptr;
  const EngineDocument& d = doc();
  return (r->width == d.width && r->height == d.height) ? r : nullptr;
}

LayerRecord* currentCanvasLayer() {
  EngineDocument& d = doc();
  if (!d.current) return nullptr;
  // The slot number and the pointer must name the same record; when they disagree there is no
  // current layer.
  return canvasLayer(d.currentLayer) == d.current ? d.current : nullptr;
}

LayerRecord* canvasPaintLayer() {
  EngineDocument& d = doc();
  LayerRecord& p = d.paintLayer;
  if (!p.pixels || !hasCanvas() || p.width != d.width || p.height != d.height) return nullptr;
  return &p;
}

void seedEngineRandom(uint32_t seed) { doc().rngState = seed; }

int32_t engineRandom() {
  uint32_t& s = doc().rngState;
  // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. State 0 steps to
  // 2531011, whose upper half gives the draw 38.
  s = s * 214013u + 2531011u;
  return int32_t((s >> 16) & 0x7FFF);
}

void setLastError(const char* text) {
  char* dst = doc().lastError;
  if (!text) {
    dst[0] = 0;
    return;
  }
  // Cuts at 511 characters to leave room for the terminator. The copy tolerates overlap, so the
  // stored error text may itself be passed in.
  size_t n = strnlen(text, kLastErrorCapacity - 1);
  std::memmove(dst, text, n);
  dst[n] = 0;
}

namespace {

template <uint32_t N>
struct Modulus {
  operator uint32_t() const { return N; }
};

// count draws of engineRandom() mod m, with the generator state held locally for the long
// fill; gives the state after the last draw.
template <class M>
uint32_t fillRandomBytes(uint8_t* out, int32_t count, uint32_t state, M m) {
  for (int32_t i = 0; i < count; ++i) {
    state = state * 214013u + 2531011u;
    out[i] = uint8_t(((state >> 16) & 0x7FFF) % uint32_t(m));
  }
  return state;
}

}  // namespace

bool makeRandArrayByte(RandArrayByte& array, int32_t modulus, int32_t count) {
  if (count <= 0 || modulus <= 0) return false;
  seedEngineRandom(doc().seed);
  // The array is reused when present: it must be large enough, so a smaller one is remade.
  if (array.data && array.length < count) deleteRandArrayByte(array);
  if (!array.data) {
    array.data = static_cast<uint8_t*>(pf::allocBytes(size_t(count)));
    if (!array.data) {
      setLastError("MakeRandArrayByte Excpt");
      return false;
    }
  }
  // The document's two moduli as constants, so the division becomes a multiplication.
  uint32_t& state = doc().rngState;
  if (modulus == 255) state = fillRandomBytes(array.data, count, state, Modulus<255>{});
  else if (modulus == 254) state = fillRandomBytes(array.data, count, state, Modulus<254>{});
  else state = fillRandomBytes(array.data, count, state, uint32_t(modulus));
  array.length = count;
  return true;
}

void deleteRandArrayByte(RandArrayByte& array) {
  pf::freeBytes(array.data);
  // The null pointer makes the next fill allocate, whatever length still says.
  array.data = nullptr;
}

}  // namespace plr
