// Pixel exchange exports: loads into layers, reads out of layers, conversions of caller
// buffers and clears.
//
// Pixel formats: RGBA64 layers (uint16 r, g, b, a); caller images RGBA32, RGB24 or BGR24
// bytes. 8 to 16 bits: v << 8; 16 to 8 bits: the high byte. Coverage and mixing follow
// exchange.h. Pitches are in bytes.
//
// Layers are meant to be canvas-size, but a slot can hold any size: every copy covers only
// what both sides have (the layer's own size, the canvas, the caller's stated size), so no
// row is read or written past either end. Callers' buffers are borrowed for the call.
#include "document/exchange.h"

#include <algorithm>
#include <cstring>

#include "pelorin.h"

namespace plr {

namespace {

// Accepts a current layer of any size, unlike currentCanvasLayer, so users of the result either
// clip to the canvas or work over the layer's own size.
LayerRecord* currentWithPixels() {
  EngineDocument& d = doc();
  return (d.current && d.current->pixels && d.current->width > 0 && d.current->height > 0) ? d.current
                                                                                           : nullptr;
}

// Counts uint16 elements, not bytes, because it offsets uint16_t pointers: a 100-pixel row is 400
// elements, or 800 bytes.
size_t layerRowElems(const LayerRecord& l) { return size_t(l.width) * 4; }

// A pitch (bytes) that holds `w` pixels of `bpp` bytes; RGBA64 rows must stay 2-aligned.
bool pitchHolds(int32_t pitch, int32_t w, size_t bpp) {
  // Must come before the casts: a negative pitch turned into size_t would be huge and pass the
  // last test.
  if (pitch < 0 || w < 0) return false;
  // An odd pitch would put every second row at an odd address, out of step with uint16 access.
  if (bpp == 8 && (pitch & 1)) return false;
  // Padding is allowed: 10 pixels of 3 bytes need 30, so a pitch of 32 passes and 29 fails.
  return size_t(pitch) >= size_t(w) * bpp;
}

// The product is formed in size_t, so a large row number times a large pitch does not overflow
// 32-bit int.
const uint8_t* rowAt(const void* base, size_t pitch, int32_t y) {
  return static_cast<const uint8_t*>(base) + size_t(y) * pitch;
}
uint8_t* rowAt(void* base, size_t pitch, int32_t y) { return static_cast<uint8_t*>(base) + size_t(y) * pitch; }

// The part of a layer a canvas-size caller image meets.
struct Extent {
  // The zero defaults mean nothing in common, which is what canvasExtent returns without a canvas.
  int32_t w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
};
// Both images share the top-left corner, so the smaller side wins each way: an 800 x 600 canvas
// and a 1000 x 400 layer meet in 800 x 400.
Extent canvasExtent(const LayerRecord& l) {
  const EngineDocument& d = doc();
  if (!hasCanvas()) return {};
  return {std::min(d.width, l.width), std::min(d.height, l.height)};
}

// Common path of the RGBA32 loads. It covers the top-left rectangle shared by the stated size and
// the layer, and returns false when no load was run.
bool loadIntoLayer(LayerRecord& l, const uint8_t* src, int32_t pitch, int32_t w, int32_t h,
                   bool withCoverage) {
  if (!src || !l.pixels) return false;
  int32_t cw = std::min(w, l.width), ch = std::min(h, l.height);
  RGBA32LoadJob job;
  // Without coverage the job keeps its default source and the canvas does not limit the load, so
  // layer pixels outside the canvas are reached too.
  if (withCoverage) job.cov = documentCoverage();
  if (job.cov.active()) {  // the mask and the Texture cover the canvas only
    cw = std::min(cw, job.cov.width);
    ch = std::min(ch, job.cov.height);
  }
  // The pitch is tested against the clipped width, so a stated width beyond the layer does no harm
  // as long as the pixels really read fit in a row.
  if (cw <= 0 || ch <= 0 || !pitchHolds(pitch, cw, 4)) return false;
  job.src = src;
  job.srcPitch = size_t(pitch);
  job.dst = l.pixels;
  job.dstRowElems = layerRowElems(l);
  job.width = cw;
  job.height = ch;
  // In this file only this path passes on the layer's lock; PLR_Load, the raw RGBA64 copies and
  // the clears write alpha whatever it says.
  job.lockAlpha = l.lock != 0;
  loadRGBA32(job);
  return true;
}

// Returns the number of rows read, or 0 when refused. Layer parts outside the canvas are not read,
// and without a canvas nothing is.
int32_t readLayer(const LayerRecord& l, uint8_t* dst, int32_t pitch) {
  Extent e = canvasExtent(l);
  if (!dst || e.empty() || !pitchHolds(pitch, e.w, 4)) return 0;
  RGBA64ReadJob job;
  job.src = l.pixels;
  job.srcRowElems = layerRowElems(l);
  job.dst = dst;
  job.dstPitch = size_t(pitch);
  job.width = e.w;
  job.height = e.h;
  readRGBA32(job);
  return e.h;
}

// Masking comes first, so 256 wraps to 0 and -1 counts as 255. The top value is 0xFF00, not
// 0xFFFF.
inline uint16_t in8(int32_t v) { return uint16_t((uint32_t(v) & 0xFF) << 8); }

// Fills the layer's full own size, including parts outside the canvas. Rows are packed, so one
// running pointer covers them; the caller must have checked that pixels exist.
void fillLayer(LayerRecord& l, uint16_t r, uint16_t g, uint16_t b, uint16_t a) {
  const uint16_t px[4] = {r, g, b, a};
  size_t n = pixelCount(l.width, l.height);
  uint16_t* p = l.pixels;
  for (size_t i = 0; i < n; ++i, p += 4) std::memcpy(p, px, sizeof px);
}

// Fills a canvas-size caller image, pixel by pixel, with one pixel of `bpp` bytes.
void fillCanvasImage(void* buf, int32_t pitch, const void* px, size_t bpp) {
  const EngineDocument& d = doc();
  // px must point at bpp readable bytes. The image is taken to have canvas height, which the pitch
  // test cannot check.
  if (!buf || !hasCanvas() || !pitchHolds(pitch, d.width, bpp)) return;
  for (int32_t y = 0; y < d.height; ++y) {
    uint8_t* row = rowAt(buf, size_t(pitch), y);
    // Only width x bpp bytes of each row are written; padding up to the pitch keeps its contents.
    for (int32_t x = 0; x < d.width; ++x) std::memcpy(row + size_t(x) * bpp, px, bpp);
  }
}

}  // namespace

CoverageSource documentCoverage() {
  CoverageSource c = documentMaskCoverage();
  // A width of 0 means there is no canvas; the texture is then left out, as there would be no size
  // to bound its lookups.
  if (c.width > 0) c.texture = doc().texture;
  return c;
}

// The sizes are set even when the mask is disabled, because documentCoverage uses the width to
// decide whether the texture may join. The pointers stay owned by the document.
CoverageSource documentMaskCoverage() {
  CoverageSource c;
  if (!hasCanvas()) return c;
  const EngineDocument& d = doc();
  c.width = d.width;
  c.height = d.height;
  c.mask = d.mask.enabled ? d.mask.pixels : nullptr;
  return c;
}

// An empty or out-of-range slot gives false before the source is looked at; w and h describe the
// caller's picture, not the layer.
bool loadRGBA32IntoSlot(const uint8_t* src, int32_t pitch, int32_t slot, int32_t w, int32_t h,
                        bool withCoverage) {
  LayerRecord* l = layerWithPixels(slot);
  return l && loadIntoLayer(*l, src, pitch, w, h, withCoverage);
}

int32_t readSlotRGBA32(int32_t slot, uint8_t* dst, int32_t pitch) {
  const LayerRecord* l = layerWithPixels(slot);
  return l ? readLayer(*l, dst, pitch) : 0;
}

// Both buffers are packed at width w. Coverage and alpha lock stay at the job's defaults, so no
// document state enters the conversion.
void RGBA32ToRGBA64(const uint8_t* src, uint16_t* dst, int32_t w, int32_t h) {
  if (!src || !dst || w < 1 || h < 1) return;
  RGBA32LoadJob job;
  job.src = src;
  job.srcPitch = size_t(w) * 4;
  job.dst = dst;
  job.dstRowElems = size_t(w) * 4;
  job.width = w;
  job.height = h;
  loadRGBA32(job);
}

// Reverse of RGBA32ToRGBA64, also on packed buffers. The low bytes are lost: 0x12FF becomes 0x12.
void RGBA64ToRGBA32(const uint16_t* src, uint8_t* dst, int32_t w, int32_t h) {
  if (!src || !dst || w < 1 || h < 1) return;
  RGBA64ReadJob job;
  job.src = src;
  job.srcRowElems = size_t(w) * 4;
  job.dst = dst;
  job.dstPitch = size_t(w) * 4;
  job.width = w;
  job.height = h;
  readRGBA32(job);
}

}  // namespace plr

using namespace plr;

extern "C" {

// ---- loads -------------------------------------------------------------------------------

PLR_API void PLR_Load(const uint8_t* bgr24, int32_t pitch, int32_t w, int32_t h) noexcept {
  LayerRecord* l = currentWithPixels();
  if (!l || !bgr24) return;
  // Three limits apply: canvas, layer and stated size. Negative w or h makes the extent empty and
  // ends the call.
  Extent e = canvasExtent(*l);
  e.w = std::min(e.w, w);
  e.h = std::min(e.h, h);
  if (e.empty() || !pitchHolds(pitch, e.w, 3)) return;
  for (int32_t y = 0; y < e.h; ++y) {
    const uint8_t* s = rowAt(bgr24, size_t(pitch), y);
    uint16_t* p = l->pixels + size_t(y) * layerRowElems(*l);
    for (int32_t x = 0; x < e.w; ++x, s += 3, p += 4) {
      // The source order is blue, green, red, so bytes 2 and 0 change places on the way into the
      // red-first layer.
      p[0] = uint16_t(s[2] << 8);
      p[1] = uint16_t(s[1] << 8);
      p[2] = uint16_t(s[0] << 8);
      // Loaded pixels become fully opaque; mask, texture and alpha lock play no part in this load.
      p[3] = 0xFFFF;
    }
  }
}

PLR_API void PLR_LoadRGBA32Layer(const uint8_t* rgba32, int32_t pitch, int32_t slot, int32_t w, int32_t h,
                                 int32_t withMaskAndTexture) noexcept {
  // Only the low byte of the flag counts, so 256 means off.
  loadRGBA32IntoSlot(rgba32, pitch, slot, w, h, (withMaskAndTexture & 0xFF) != 0);
}

PLR_API void PLR_LoadRGBA32(const uint8_t* rgba32, int32_t pitch, int32_t withMaskAndTexture) noexcept {
  LayerRecord* l = currentWithPixels();
  // The layer's own size stands in for the caller's, so the pitch must hold a whole layer row, or
  // the canvas part of it when coverage is active.
  if (l) loadIntoLayer(*l, rgba32, pitch, l->width, l->height, (withMaskAndTexture & 0xFF) != 0);
}

PLR_API void PLR_LoadRGBA32Into(const uint8_t* rgba32, int32_t pitch, int32_t slot, int32_t w,
                                int32_t h) noexcept {
  // Same as PLR_LoadRGBA32Layer with its flag on: mask and texture are taken into account here
  // without being asked for.
  loadRGBA32IntoSlot(rgba32, pitch, slot, w, h, true);
}

PLR_API void PLR_LoadRGB24(const uint8_t* rgb24, int32_t pitch) noexcept {
  LayerRecord* l = currentWithPixels();
  if (!l || !rgb24) return;
  Extent e = canvasExtent(*l);
  if (e.empty() || !pitchHolds(pitch, e.w, 3)) return;
  // Fetched once for the whole image. Layer and canvas share their origin, so x and y index the
  // coverage directly.
  CoverageSource cov = documentCoverage();
  for (int32_t y = 0; y < e.h; ++y) {
    const uint8_t* s = rowAt(rgb24, size_t(pitch), y);
    uint16_t* p = l->pixels + size_t(y) * layerRowElems(*l);
    for (int32_t x = 0; x < e.w; ++x, s += 3, p += 4) {
      // With no active coverage each pixel gets full weight, so one mixing line serves both cases.
      uint32_t k = cov.active() ? coverageAt(cov, x, y) : kFullCoverage;
      for (int c = 0; c < 3; ++c) p[c] = mixChannel(s[c], p[c], k);  // alpha never changes
    }
  }
}

// Raw 16-bit copy that bypasses mask, texture and alpha lock. The pitch is in bytes although the
// pointer is to uint16; the result is the row count, 0 on refusal.
PLR_API int32_t PLR_SetRGBA64Layer(const uint16_t* rgba64, int32_t pitch, int32_t slot) noexcept {
  LayerRecord* l = layerWithPixels(slot);
  if (!l || !rgba64) return 0;
  Extent e = canvasExtent(*l);
  if (e.empty() || !pitchHolds(pitch, e.w, 8)) return 0;
  for (int32_t y = 0; y < e.h; ++y)
    std::memcpy(l->pixels + size_t(y) * layerRowElems(*l), rowAt(rgba64, size_t(pitch), y), size_t(e.w) * 8);
  return e.h;
}

PLR_API void PLR_SetLayerData(const void* data, int32_t slot) noexcept {
  LayerRecord* l = layerWithPixels(slot);
  if (!l || !data) return;
  Extent e = canvasExtent(*l);
  if (e.empty()) return;
  // Rows are spaced by canvas width even when the layer is narrower: an 800-pixel canvas means
  // 6400 bytes per row, of which a 500-pixel layer takes the first 4000.
  size_t srcRow = size_t(doc().width) * 8;  // the data is a packed canvas-size RGBA64 image
  for (int32_t y = 0; y < e.h; ++y)
    std::memcpy(l->pixels + size_t(y) * layerRowElems(*l), rowAt(data, srcRow, y), size_t(e.w) * 8);
}

PLR_API void PLR_CopyLayerData(int32_t fromSlot, int32_t toSlot) noexcept {
  LayerRecord* a = layerWithPixels(fromSlot);
  LayerRecord* b = layerWithPixels(toSlot);
  // Copying a slot onto itself is skipped, since memcpy must not be given overlapping ranges.
  if (!a || !b || a == b) return;
  // The canvas does not limit this copy. Target pixels outside the shared top-left rectangle stay,
  // as do the target's name, opacity and other settings.
  int32_t w = std::min(a->width, b->width), h = std::min(a->height, b->height);
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(b->pixels + size_t(y) * layerRowElems(*b), a->pixels + size_t(y) * layerRowElems(*a),
                size_t(w) * 8);
}

PLR_API void PLR_AdjustRGBA32ByMaskAndTexture(uint8_t* rgba32, int32_t w, int32_t h) noexcept {
  CoverageSource cov = documentCoverage();
  // With no active coverage there is nothing to scale by, so the image is left as it is.
  if (!rgba32 || !cov.active() || w < 1 || h < 1) return;
  // Only pixels that lie on the canvas have a coverage; rows stay w x 4 bytes apart.
  int32_t cw = std::min(w, cov.width), ch = std::min(h, cov.height);
  for (int32_t y = 0; y < ch; ++y) {
    // The row step uses the full width w, not the clipped cw; otherwise rows would slip when the
    // image is wider than the canvas.
    uint8_t* p = rgba32 + size_t(y) * size_t(w) * 4;
    for (int32_t x = 0; x < cw; ++x, p += 4) {
      double k = double(coverageAt(cov, x, y));
      // Only alpha is scaled, and the fraction is dropped: coverage 32768 with alpha 200 gives
      // about 100.002, stored as 100.
      p[3] = uint8_t(k * (1.0 / 65535.0) * double(p[3]));  // at most 255: never out of range
    }
  }
}

// ---- reads -------------------------------------------------------------------------------

PLR_API void PLR_GetRGB24(uint8_t* rgb24, int32_t pitch) noexcept {
  const LayerRecord* l = currentWithPixels();
  if (!l || !rgb24) return;
  Extent e = canvasExtent(*l);
  if (e.empty() || !pitchHolds(pitch, e.w, 3)) return;
  for (int32_t y = 0; y < e.h; ++y) {
    const uint16_t* p = l->pixels + size_t(y) * layerRowElems(*l);
    uint8_t* d = rowAt(rgb24, size_t(pitch), y);
    for (int32_t x = 0; x < e.w; ++x, p += 4, d += 3) {
      // Writes red first, so the result fits PLR_LoadRGB24; PLR_Load would swap red and blue.
      // Alpha is dropped without being multiplied in.
      d[0] = uint8_t(p[0] >> 8);
      d[1] = uint8_t(p[1] >> 8);
      d[2] = uint8_t(p[2] >> 8);
    }
  }
}

PLR_API int32_t PLR_GetRGBA32Layer(uint8_t* rgba32, int32_t pitch, int32_t slot) noexcept {
  return readSlotRGBA32(slot, rgba32, pitch);
}

PLR_API int32_t PLR_GetRGBA32(uint8_t* rgba32, int32_t pitch) noexcept {
  const LayerRecord* l = currentWithPixels();
  return l ? readLayer(*l, rgba32, pitch) : 0;
}

// Counterpart of PLR_SetRGBA64Layer with the same clipping and result, keeping all 16 bits where
// the RGBA32 reads keep the high byte.
PLR_API int32_t PLR_GetRGBA64Layer(uint16_t* rgba64, int32_t pitch, int32_t slot) noexcept {
  const LayerRecord* l = layerWithPixels(slot);
  if (!l || !rgba64) return 0;
  Extent e = canvasExtent(*l);
  if (e.empty() || !pitchHolds(pitch, e.w, 8)) return 0;
  for (int32_t y = 0; y < e.h; ++y)
    std::memcpy(rowAt(rgba64, size_t(pitch), y), l->pixels + size_t(y) * layerRowElems(*l), size_t(e.w) * 8);
  return e.h;
}

PLR_API void PLR_GetLayerData(void* data, int32_t slot) noexcept {
  const LayerRecord* l = layerWithPixels(slot);
  if (!l || !data) return;
  Extent e = canvasExtent(*l);
  if (e.empty()) return;
  // The buffer has no stated pitch or size: it must be laid out as a packed canvas-size RGBA64
  // image. Places beyond a smaller layer are not written.
  size_t dstRow = size_t(doc().width) * 8;
  for (int32_t y = 0; y < e.h; ++y)
    std::memcpy(rowAt(data, dstRow, y), l->pixels + size_t(y) * layerRowElems(*l), size_t(e.w) * 8);
}

// ---- conversions of caller buffers ---------------------------------------------------------

PLR_API void PLR_GetRGB24FromRGBA64(uint8_t* rgb24, int32_t dstPitch, const uint16_t* rgba64,
                                    int32_t srcPitch) noexcept {
  const EngineDocument& d = doc();
  if (!rgb24 || !rgba64 || !hasCanvas()) return;
  // Each side is checked with its own pixel size: a 100-pixel canvas needs at least 300 bytes per
  // output row and 800 per input row.
  if (!pitchHolds(dstPitch, d.width, 3) || !pitchHolds(srcPitch, d.width, 8)) return;
  for (int32_t y = 0; y < d.height; ++y) {
    const uint16_t* s = reinterpret_cast<const uint16_t*>(rowAt(rgba64, size_t(srcPitch), y));
    uint8_t* o = rowAt(rgb24, size_t(dstPitch), y);
    for (int32_t x = 0; x < d.width; ++x, s += 4, o += 3) {
      o[0] = uint8_t(s[0] >> 8);
      o[1] = uint8_t(s[1] >> 8);
      o[2] = uint8_t(s[2] >> 8);
    }
  }
}

PLR_API void PLR_GetRGBA32FromRGBA64(uint8_t* rgba32, int32_t dstPitch, int32_t w, int32_t h,
                                     const uint16_t* rgba64, int32_t srcPitch) noexcept {
  // The caller gives the size here, so this works without a canvas, unlike PLR_GetRGB24FromRGBA64.
  if (!rgba32 || !rgba64 || w < 1 || h < 1) return;
  if (!pitchHolds(dstPitch, w, 4) || !pitchHolds(srcPitch, w, 8)) return;
  RGBA64ReadJob job;
  job.src = rgba64;
  // Turns bytes into uint16 elements. The halving is exact because pitchHolds has refused odd
  // pitches for 8-byte pixels.
  job.srcRowElems = size_t(srcPitch) / 2;
  job.dst = rgba32;
  job.dstPitch = size_t(dstPitch);
  job.width = w;
  job.height = h;
  readRGBA32(job);
}

namespace {

// The part of the w x h rectangle at (x, y) that lies inside a srcW x srcH source.
struct RectClip {
  // x1 and y1 are exclusive, unlike the inclusive corners of DirtyRect; the defaults describe an
  // empty rectangle.
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};
RectClip clipRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t srcW, int32_t srcH) {
  RectClip c;
  if (w < 1 || h < 1 || srcW < 1 || srcH < 1) return c;
  c.x0 = std::max(x, 0);
  c.y0 = std::max(y, 0);
  // The sum is made in 64 bits because x + w can exceed int32. With x = -5, w = 20 and a source 10
  // wide, x0 is 0 and x1 is min(15, 10) = 10; with x = 12, x0 passes x1 and the clip is empty.
  c.x1 = int32_t(std::min<int64_t>(int64_t(x) + w, srcW));
  c.y1 = int32_t(std::min<int64_t>(int64_t(y) + h, srcH));
  return c;
}

}  // namespace

PLR_API void PLR_RGBA64RectToRGBA32(const uint16_t* rgba64, int32_t x, int32_t y, int32_t w, int32_t h,
                                    int32_t srcWidth, int32_t srcHeight, uint8_t* rgba32) noexcept {
  if (!rgba64 || !rgba32) return;
  RectClip c = clipRect(x, y, w, h, srcWidth, srcHeight);
  if (c.empty()) return;
  // Destination places outside the source are left as they are.
  RGBA64ReadJob job;
  job.src = rgba64 + (size_t(c.y0) * size_t(srcWidth) + size_t(c.x0)) * 4;
  job.srcRowElems = size_t(srcWidth) * 4;
  job.dstPitch = size_t(w) * 4;
  // Shifts the start by whatever was clipped off the top and left, so pixels keep their place in
  // the w x h picture: with x = -5 the first one lands in column 5. Needs dstPitch set beforehand.
  job.dst = rgba32 + size_t(c.y0 - y) * job.dstPitch + size_t(c.x0 - x) * 4;
  job.width = c.x1 - c.x0;
  job.height = c.y1 - c.y0;
  readRGBA32(job);
}

PLR_API void PLR_RGBA64RectToRGBA24(const uint16_t* rgba64, int32_t x, int32_t y, int32_t w, int32_t h,
                                    int32_t srcWidth, int32_t srcHeight, uint8_t* rgb24) noexcept {
  if (!rgba64 || !rgb24) return;
  RectClip c = clipRect(x, y, w, h, srcWidth, srcHeight);
  if (c.empty()) return;
  for (int32_t yy = c.y0; yy < c.y1; ++yy) {
    const uint16_t* s = rgba64 + (size_t(yy) * size_t(srcWidth) + size_t(c.x0)) * 4;
    // Same shift as in PLR_RGBA64RectToRGBA32, at 3 bytes per pixel: rows are packed at the
    // requested width w, not the clipped one.
    uint8_t* o = rgb24 + size_t(yy - y) * size_t(w) * 3 + size_t(c.x0 - x) * 3;
    for (int32_t xx = c.x0; xx < c.x1; ++xx, s += 4, o += 3) {
      o[0] = uint8_t(s[0] >> 8);
      o[1] = uint8_t(s[1] >> 8);
      o[2] = uint8_t(s[2] >> 8);
    }
  }
}

PLR_API void PLR_RGBAlphaToRGB(uint8_t* rgb24, int32_t w, int32_t h, const uint8_t* rgba32) noexcept {
  if (!rgb24 || !rgba32) return;
  size_t n = pixelCount(w, h);
  // Alpha goes into all three channels, giving a grey picture of it. A size that is not positive
  // makes n 0 and writes nothing.
  for (size_t i = 0; i < n; ++i) rgb24[3 * i] = rgb24[3 * i + 1] = rgb24[3 * i + 2] = rgba32[4 * i + 3];
}

PLR_API void PLR_RGBToRGBAlpha(uint8_t* rgba32, int32_t w, int32_t h, const uint8_t* rgb24) noexcept {
  if (!rgba32 || !rgb24) return;
  size_t n = pixelCount(w, h);
  for (size_t i = 0; i < n; ++i) {
    // Summed in 32 bits, as three bytes can reach 765, then divided with the fraction dropped: 10,
    // 20 and 31 give 20. A grey written by PLR_RGBAlphaToRGB returns its exact value.
    uint32_t sum = uint32_t(rgb24[3 * i]) + rgb24[3 * i + 1] + rgb24[3 * i + 2];
    // Only the alpha byte is replaced; the colour bytes of rgba32 stay.
    rgba32[4 * i + 3] = uint8_t(sum / 3);
  }
}

PLR_API void PLR_SetPixelRGB24(uint8_t* rgb24, int32_t pitch, int32_t x, int32_t y, int32_t r, int32_t g,
                               int32_t b) noexcept {
  const EngineDocument& d = doc();
  if (!rgb24 || !hasCanvas() || x < 0 || y < 0 || x >= d.width || y >= d.height) return;
  // Testing x + 1 pixels instead of the canvas width lets a narrower image through for the columns
  // it has.
  if (!pitchHolds(pitch, x + 1, 3)) return;  // the pixel must lie inside its own row
  uint8_t* p = rowAt(rgb24, size_t(pitch), y) + size_t(x) * 3;
  // The colours are 16-bit levels here: 0xFF00 stores 255, while 255 stores 0.
  p[0] = uint8_t(uint32_t(r) >> 8);
  p[1] = uint8_t(uint32_t(g) >> 8);
  p[2] = uint8_t(uint32_t(b) >> 8);
}

// ---- clears --------------------------------------------------------------------------------

PLR_API void PLR_Clear(int32_t r, int32_t g, int32_t b, int32_t a) noexcept {
  LayerRecord* l = currentWithPixels();
  // Ignores mask, texture and alpha lock and covers the whole layer. The arguments are 8-bit
  // levels.
  if (l) fillLayer(*l, in8(r), in8(g), in8(b), in8(a));
}

PLR_API void PLR_ClearMasked(int32_t r, int32_t g, int32_t b, int32_t a) noexcept {
  LayerRecord* l = currentWithPixels();
  if (!l) return;
  CoverageSource cov = documentMaskCoverage();
  // A disabled mask or a missing canvas turns this into PLR_Clear, which also fills layer parts
  // outside the canvas.
  if (!cov.mask) {
    fillLayer(*l, in8(r), in8(g), in8(b), in8(a));
    return;
  }
  const uint32_t colour[3] = {uint32_t(r) & 0xFF, uint32_t(g) & 0xFF, uint32_t(b) & 0xFF};
  Extent e = canvasExtent(*l);  // the mask covers the canvas only
  for (int32_t y = 0; y < e.h; ++y) {
    uint16_t* p = l->pixels + size_t(y) * layerRowElems(*l);
    const uint16_t* m = cov.mask + size_t(y) * size_t(cov.width);
    for (int32_t x = 0; x < e.w; ++x, p += 4) {
      uint32_t k = m[x];
      // Protected pixels must be skipped outright: the alpha line below would otherwise make them
      // opaque.
      if (k == 0) continue;
      for (int c = 0; c < 3; ++c) p[c] = mixChannel(colour[c], p[c], k);
      // The requested alpha applies only at full coverage; partly covered pixels turn opaque. With
      // a = 0, mask 0xFFFF stores 0 but mask 0x8000 stores 0xFFFF.
      p[3] = k == kFullCoverage ? in8(a) : 0xFFFF;
    }
  }
}

PLR_API void PLR_ClearRGBA64(uint16_t* rgba64, int32_t pitch, int32_t r, int32_t g, int32_t b,
                             int32_t a) noexcept {
  // Takes 16-bit levels and keeps their low 16 bits, so 65535 is full and 255 nearly black, unlike
  // the 8-bit levels of PLR_Clear.
  const uint16_t px[4] = {uint16_t(r), uint16_t(g), uint16_t(b), uint16_t(a)};
  fillCanvasImage(rgba64, pitch, px, sizeof px);
}

PLR_API void PLR_ClearRGBA32(uint8_t* rgba32, int32_t pitch, int32_t r, int32_t g, int32_t b,
                             int32_t a) noexcept {
  // Keeps the low 8 bits of each level, so 256 wraps to 0.
  const uint8_t px[4] = {uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)};
  fillCanvasImage(rgba32, pitch, px, sizeof px);
}

}  // extern "C"
