// Hand-off kernels: plain loops over packed pixels, one pass each, written so the compiler
// vectorises them (whole 32-bit words where the pixel is four bytes).
#include "filters/qiv_handoff.h"

#include <cstring>

namespace plr {
namespace qivfx {

void swapRedBlue(uint8_t* pixels, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t v;
    std::memcpy(&v, pixels + 4 * i, 4);
    v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
    std::memcpy(pixels + 4 * i, &v, 4);
  }
}

void layerToBGRA32(const uint16_t* layer, uint8_t* bgra, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint16_t* s = layer + 4 * i;
    uint8_t* d = bgra + 4 * i;
    d[0] = uint8_t(s[2] >> 8);
    d[1] = uint8_t(s[1] >> 8);
    d[2] = uint8_t(s[0] >> 8);
    d[3] = uint8_t(s[3] >> 8);
  }
}

void layerToAlphaPass(const uint16_t* layer, uint8_t* pixels, uint8_t* alphaPlane, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint16_t* s = layer + 4 * i;
    uint8_t* d = pixels + 4 * i;
    const uint8_t a = uint8_t(s[3] >> 8);
    d[0] = a;
    d[1] = uint8_t(s[1] >> 8);
    d[2] = uint8_t(s[2] >> 8);
    d[3] = a;
    alphaPlane[i] = a;
  }
}

void takeChannel(const uint8_t* pixels, int c, uint8_t* plane, size_t n) {
  for (size_t i = 0; i < n; ++i) plane[i] = pixels[4 * i + size_t(c)];
}

void putChannel(uint8_t* pixels, int c, const uint8_t* plane, size_t n) {
  for (size_t i = 0; i < n; ++i) pixels[4 * i + size_t(c)] = plane[i];
}

void greyToRGB24(const uint8_t* plane, uint8_t* rgb, size_t n) {
  for (size_t i = 0; i < n; ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = plane[i];
}

void rgba64ToRGB24(const uint16_t* src, uint8_t* rgb, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    rgb[3 * i] = uint8_t(src[4 * i] >> 8);
    rgb[3 * i + 1] = uint8_t(src[4 * i + 1] >> 8);
    rgb[3 * i + 2] = uint8_t(src[4 * i + 2] >> 8);
  }
}

void rgba32ToRGB24(const uint8_t* src, uint8_t* rgb, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    rgb[3 * i] = src[4 * i];
    rgb[3 * i + 1] = src[4 * i + 1];
    rgb[3 * i + 2] = src[4 * i + 2];
  }
}

}  // namespace qivfx
}  // namespace plr
