// Pixel exchange between layers and 8-bit caller images: the loads (plain, or mixed by the
// coverage of the selection mask and the Texture), the reads, and the format conversions
// other modules call directly.
//
// Pixel formats: RGBA64 = four uint16 red, green, blue, alpha; RGBA32 = four bytes in the
// same order; RGB24 = three bytes red, green, blue; BGR24 = blue, green, red.
// 8 to 16 bits: v << 8 (0xFF becomes 0xFF00); 16 to 8 bits: the high byte.
//
// Coverage k of canvas pixel (x, y), 0..0xFFFF:
//   k = 0xFFFF; with a Texture byte t < 128: k = (2t x 0xFFFF) >> 8;
//   with the mask enabled and its value m < 0xFFFF: k = (m x k) >> 16.
// Mixing an 8-bit s into a 16-bit o by k, unsigned 32-bit:
//   k = 0: o;  k = 0xFFFF: s << 8;  else (((s << 8) x k >> 8) + (o x (0xFFFF - k) >> 8)) >> 8.
#pragma once

#include <cstddef>
#include <cstdint>

#include "document/document.h"

namespace plr {

constexpr uint32_t kFullCoverage = 0xFFFF;

// Where coverage comes from: canvas-size planes, rows of `width` entries. A null plane is
// absent (mask disabled, or no Texture).
struct CoverageSource {
  const uint8_t* texture = nullptr;
  const uint16_t* mask = nullptr;
  int32_t width = 0;   // canvas width: the row length of both planes
  int32_t height = 0;  // canvas height
  bool active() const { return texture != nullptr || mask != nullptr; }
};

// The document's coverage now: the Texture when it exists, the mask when it is enabled.
// Inactive without a canvas.
CoverageSource documentCoverage();
// As above without the Texture (the masked clear uses only the mask).
CoverageSource documentMaskCoverage();

// Coverage of one canvas pixel by the rule above; (x, y) must lie on the canvas.
uint32_t coverageAt(const CoverageSource& cov, int32_t x, int32_t y);

// One channel: an 8-bit source value mixed into a 16-bit value by coverage k.
inline uint16_t mixChannel(uint32_t s8, uint32_t o16, uint32_t k) {
  if (k == 0) return uint16_t(o16);
  if (k >= kFullCoverage) return uint16_t(s8 << 8);
  uint32_t a = ((s8 << 8) * k) >> 8;
  uint32_t b = (o16 * (kFullCoverage - k)) >> 8;
  return uint16_t((a + b) >> 8);
}

// A w x h block of RGBA32 (rows srcPitch bytes apart) loaded into the top-left of a layer
// (rows dstRowElems uint16 apart). Pixel (x, y) takes the coverage of canvas pixel (x, y)
// when `cov` is active, so w and h must then lie within the canvas; else every pixel is
// replaced. lockAlpha leaves the layer's alpha unchanged.
struct RGBA32LoadJob {
  const uint8_t* src = nullptr;
  size_t srcPitch = 0;
  uint16_t* dst = nullptr;
  size_t dstRowElems = 0;
  int32_t width = 0;
  int32_t height = 0;
  CoverageSource cov;
  bool lockAlpha = false;
};
void loadRGBA32Reference(const RGBA32LoadJob& job);
void loadRGBA32Fast(const RGBA32LoadJob& job);
void loadRGBA32(const RGBA32LoadJob& job);  // the fast path unless fast paths are off

// A w x h block of RGBA64 (rows srcRowElems uint16 apart) written as RGBA32 high bytes.
struct RGBA64ReadJob {
  const uint16_t* src = nullptr;
  size_t srcRowElems = 0;
  uint8_t* dst = nullptr;
  size_t dstPitch = 0;
  int32_t width = 0;
  int32_t height = 0;
};
void readRGBA32Reference(const RGBA64ReadJob& job);
void readRGBA32Fast(const RGBA64ReadJob& job);
void readRGBA32(const RGBA64ReadJob& job);

// Packed w x h conversions for other modules (image brush, compositor, named effects):
// RGBA32 to RGBA64 (v << 8, all four channels) and RGBA64 to RGBA32 (high bytes).
// Nothing happens for a null pointer or a side below 1. Buffers are the caller's.
void RGBA32ToRGBA64(const uint8_t* src, uint16_t* dst, int32_t w, int32_t h);
void RGBA64ToRGBA32(const uint16_t* src, uint8_t* dst, int32_t w, int32_t h);

// PLR_LoadRGBA32Layer without the export's wrapper: loads min(w, layer) x min(h, layer)
// pixels of an RGBA32 image into slot n, mixed by the document's coverage when withCoverage
// is set and coverage is active (then clipped to the canvas too). The slot's alpha lock is
// honoured. False when nothing could be loaded (empty slot, null source, bad pitch or size).
bool loadRGBA32IntoSlot(const uint8_t* src, int32_t pitch, int32_t slot, int32_t w, int32_t h,
                        bool withCoverage);

// Compression level of the compressed layer images of page files (pf::compressZlib levels).
constexpr int kLayerImageZlibLevel = 2;

// Writes min(layer, canvas) of slot n as RGBA32 rows `pitch` bytes apart. Returns the rows
// written (the canvas height for a canvas-size layer), 0 when nothing was written.
int32_t readSlotRGBA32(int32_t slot, uint8_t* dst, int32_t pitch);

}  // namespace plr
