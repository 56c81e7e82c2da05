// Hand-off kernels, one pass each. The scalar forms are the reference; the SSE2 forms of the
// three whole-canvas conversions (swap, refresh as BGRA32, alpha-pass refresh) do the same
// per pixel on four pixels at a time and are held to the reference bit for bit in tests.
// Pixels as 32-bit words are little-endian: byte 0 in bits 0..7.
#include "filters/qiv_handoff.h"

#include <emmintrin.h>

#include <cstring>

#include "platform/host/fast_paths.h"

namespace plr {
namespace qivfx {
namespace {

// Swapping twice gives the word back, so one function serves both directions. Bytes 10 20 30 40
// (hex) are the word 0x40302010: the mask keeps 0x40002000, the shifts add 0x30 and 0x100000, and
// 0x40102030 is stored as 30 20 10 40.
inline uint32_t swapWord(uint32_t v) { return (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16); }

inline __m128i swapWords(__m128i v) {
  const __m128i keep = _mm_set1_epi32(int(0xFF00FF00u));
  const __m128i low = _mm_set1_epi32(0xFF);
  // The right shift also brings byte 3 down, so it is masked afterwards; the left shift is masked
  // first, or byte 1 would land on the alpha.
  const __m128i moved = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), low), _mm_slli_epi32(_mm_and_si128(v, low), 16));
  return _mm_or_si128(_mm_and_si128(v, keep), moved);
}

// Four RGBA64 pixels as four RGBA32 words (high bytes).
inline __m128i highBytes(const uint16_t* s) {
  // The shift leaves each word at 0..255, so the saturating pack below changes nothing. Unshifted,
  // 0x8000 and above would count as negative and pack to 0.
  const __m128i a = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), 8);
  const __m128i b = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8)), 8);
  return _mm_packus_epi16(a, b);
}

}  // namespace

void swapRedBlueReference(uint8_t* pixels, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t v;
    std::memcpy(&v, pixels + 4 * i, 4);
    v = swapWord(v);
    std::memcpy(pixels + 4 * i, &v, 4);
  }
}

void swapRedBlueFast(uint8_t* pixels, size_t n) {
  size_t i = 0;
  // Written as i + 4 <= n because n - 4 would wrap for n below 4.
  for (; i + 4 <= n; i += 4) {
    __m128i* p = reinterpret_cast<__m128i*>(pixels + 4 * i);
    _mm_storeu_si128(p, swapWords(_mm_loadu_si128(p)));
  }
  // The reference form finishes the 0 to 3 pixels left over: with n = 10, two rounds cover 8 and
  // it takes 2.
  swapRedBlueReference(pixels + 4 * i, n - i);
}

void layerToBGRA32Reference(const uint16_t* layer, uint8_t* bgra, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint16_t* s = layer + 4 * i;
    uint8_t* d = bgra + 4 * i;
    // The low byte is dropped without rounding, so 0x80FF becomes 0x80.
    d[0] = uint8_t(s[2] >> 8);
    d[1] = uint8_t(s[1] >> 8);
    d[2] = uint8_t(s[0] >> 8);
    d[3] = uint8_t(s[3] >> 8);
  }
}

void layerToBGRA32Fast(const uint16_t* layer, uint8_t* bgra, size_t n) {
  size_t i = 0;
  for (; i + 4 <= n; i += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bgra + 4 * i), swapWords(highBytes(layer + 4 * i)));
  layerToBGRA32Reference(layer + 4 * i, bgra + 4 * i, n - i);
}

void layerToAlphaPassReference(const uint16_t* layer, uint8_t* pixels, uint8_t* alphaPlane, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint16_t* s = layer + 4 * i;
    uint8_t* d = pixels + 4 * i;
    const uint8_t a = uint8_t(s[3] >> 8);
    // Red is not kept in this pass, so the layer has to be read again before its colours are used.
    d[0] = a;
    d[1] = uint8_t(s[1] >> 8);
    d[2] = uint8_t(s[2] >> 8);
    d[3] = a;
    alphaPlane[i] = a;
  }
}

void layerToAlphaPassFast(const uint16_t* layer, uint8_t* pixels, uint8_t* alphaPlane, size_t n) {
  const __m128i upper = _mm_set1_epi32(int(0xFFFFFF00u));
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i v = highBytes(layer + 4 * i);
    const __m128i alpha = _mm_srli_epi32(v, 24);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + 4 * i), _mm_or_si128(_mm_and_si128(v, upper), alpha));
    // Both packs saturate as signed or to bytes, but alphas of 0..255 pass unchanged. The low four
    // bytes then hold the four alphas in pixel order.
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(alpha, alpha), alpha);
    const int32_t four = _mm_cvtsi128_si32(bytes);
    std::memcpy(alphaPlane + i, &four, 4);
  }
  layerToAlphaPassReference(layer + 4 * i, pixels + 4 * i, alphaPlane + i, n - i);
}

void swapRedBlue(uint8_t* pixels, size_t n) {
  if (pf::fastPathsEnabled()) swapRedBlueFast(pixels, n);
  else swapRedBlueReference(pixels, n);
}

void layerToBGRA32(const uint16_t* layer, uint8_t* bgra, size_t n) {
  if (pf::fastPathsEnabled()) layerToBGRA32Fast(layer, bgra, n);
  else layerToBGRA32Reference(layer, bgra, n);
}

void layerToAlphaPass(const uint16_t* layer, uint8_t* pixels, uint8_t* alphaPlane, size_t n) {
  if (pf::fastPathsEnabled()) layerToAlphaPassFast(layer, pixels, alphaPlane, n);
  else layerToAlphaPassReference(layer, pixels, alphaPlane, n);
}

// c must be 0 to 3, and the plane needs room for n bytes.
void takeChannel(const uint8_t* pixels, int c, uint8_t* plane, size_t n) {
  for (size_t i = 0; i < n; ++i) plane[i] = pixels[4 * i + size_t(c)];
}

void putChannel(uint8_t* pixels, int c, const uint8_t* plane, size_t n) {
  for (size_t i = 0; i < n; ++i) pixels[4 * i + size_t(c)] = plane[i];
}

void greyToRGB24(const uint8_t* plane, uint8_t* rgb, size_t n) {
  for (size_t i = 0; i < n; ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = plane[i];
}

// Source and target advance by different steps: pixel 2 reads words 8 to 10 and writes bytes 6 to
// 8.
void rgba64ToRGB24(const uint16_t* src, uint8_t* rgb, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    rgb[3 * i] = uint8_t(src[4 * i] >> 8);
    rgb[3 * i + 1] = uint8_t(src[4 * i + 1] >> 8);
    rgb[3 * i + 2] = uint8_t(src[4 * i + 2] >> 8);
  }
}

// Writes at 3 * i never overtake the reads at 4 * i, so packing within one buffer also works.
void rgba32ToRGB24(const uint8_t* src, uint8_t* rgb, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    rgb[3 * i] = src[4 * i];
    rgb[3 * i + 1] = src[4 * i + 1];
    rgb[3 * i + 2] = src[4 * i + 2];
  }
}

}  // namespace qivfx
}  // namespace plr
