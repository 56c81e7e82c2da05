// The hand-off between the engine's RGBA32 work buffers and the effect library's BGRA32
// pixels, and the call-owned blocks and library session the bodies share.
//
// Pixel formats: RGBA32 (red, green, blue, alpha bytes), BGRA32 (blue, green, red, fourth
// byte), layer pixels RGBA64 (uint16, the high byte is the 8-bit value), planes one byte per
// pixel. Every kernel covers n packed pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "effects/qiv.h"
#include "platform/host/memory.h"

namespace plr {
namespace qivfx {

// One use of the library: QIV_Initialize on construction, QIV_Finish when it ends (also on
// unwinding) if the initialisation succeeded.
class QivSession {
 public:
  QivSession() : ok_(QIV_Initialize() != 0) {}
  ~QivSession() { finish(); }
  QivSession(const QivSession&) = delete;
  QivSession& operator=(const QivSession&) = delete;
  bool ok() const { return ok_; }
  void finish() {
    if (ok_) QIV_Finish();
    ok_ = false;
  }

 private:
  bool ok_;
};

// A call-owned block from the platform allocator, freed when it goes out of scope.
template <class T>
class Block {
 public:
  explicit Block(size_t count) : p_(count ? static_cast<T*>(pf::allocBytes(count * sizeof(T))) : nullptr) {}
  ~Block() { pf::freeBytes(p_); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_;
};

// Red and blue exchanged in place (RGBA32 <-> BGRA32).
void swapRedBlue(uint8_t* pixels, size_t n);
// High bytes of RGBA64 layer pixels written as BGRA32.
void layerToBGRA32(const uint16_t* layer, uint8_t* bgra, size_t n);
// High bytes of RGBA64 layer pixels as RGBA32 with the alpha also in byte 0 (alpha, green,
// blue, alpha), and the alpha into a plane.
void layerToAlphaPass(const uint16_t* layer, uint8_t* pixels, uint8_t* alphaPlane, size_t n);
// The three above take their fast forms unless fast paths are off; both forms, for tests.
void swapRedBlueReference(uint8_t* pixels, size_t n);
void swapRedBlueFast(uint8_t* pixels, size_t n);
void layerToBGRA32Reference(const uint16_t* layer, uint8_t* bgra, size_t n);
void layerToBGRA32Fast(const uint16_t* layer, uint8_t* bgra, size_t n);
void layerToAlphaPassReference(const uint16_t* layer, uint8_t* pixels, uint8_t* alphaPlane, size_t n);
void layerToAlphaPassFast(const uint16_t* layer, uint8_t* pixels, uint8_t* alphaPlane, size_t n);
// Byte c of every pixel into / from a plane.
void takeChannel(const uint8_t* pixels, int c, uint8_t* plane, size_t n);
void putChannel(uint8_t* pixels, int c, const uint8_t* plane, size_t n);
// Every byte v of a plane spread into the three bytes of RGB24 pixels.
void greyToRGB24(const uint8_t* plane, uint8_t* rgb, size_t n);
// High bytes of RGBA64 pixels as RGB24 (alpha dropped).
void rgba64ToRGB24(const uint16_t* src, uint8_t* rgb, size_t n);
// RGBA32 pixels as RGB24 (alpha dropped).
void rgba32ToRGB24(const uint8_t* src, uint8_t* rgb, size_t n);

}  // namespace qivfx
}  // namespace plr
