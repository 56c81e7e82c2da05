// Layer stack, paint layer, Texture and per-layer alpha operations.
//
// Pixels are RGBA64 (uint16 red, green, blue, alpha, straight alpha); a layer walks its
// own height x width pixels with its own row elements unless it must match the canvas.
#include "document/layers.h"

#include <cstring>
#include <new>
#include <vector>

#include "document/guard.h"
#include "pelorin.h"
#include "platform/raster/blur.h"
#include "platform/host/memory.h"

namespace plr {

// Keeps the layer slots of the one document behind doc(), plus a separate paint layer and a single
// shared texture, and edits their pixels in place. Callers first give a slot pixels, then set its
// options, then select it; selecting also refreshes the undo back buffer, so later undo steps are
// cut from the right layer. Blend modes are stored as indexes into the name table below, so its
// order is fixed: "Texturize3" must stay at 19 and "Layer Mask" at 37 to match the constants in
// layers.h. Texturize3 ties layers to the texture, which is built from a layer that is not current
// and dropped when that layer is selected or its options change.
const char* const kBlendModeNames[kBlendModeCount] = {
    "Normal",
    "Multiply",
    "Screen",
    "Darken",
    "Lighten",
    "Difference",
    "Negation",
    "Exclusion",
    "Overlay",
    "Hard Light",
    "Soft Light",
    "Dodge",
    "Burn",
    "Reflect",
    "Glow",
    "Add",
    "Subtract",
    "Texturize",
    "Texturize2",
    "Texturize3",
    "Alpha Filter",
    "Alpha Black Outline",
    "Alpha Outline Tint 1",
    "Alpha Outline Tint 2",
    "Alpha Invert",
    "Alpha Shader",
    "Alpha Shader Color",
    "Alpha Shader Texture2",
    "Alpha Highlight Texture2",
    "Alpha Smooth",
    "Alpha Smooth Lum",
    "Alpha Smooth Lum2",
    "Alpha Smooth Lum3",
    "Alpha Smooth Lum4",
    "Alpha Smooth Lum5",
    "Alpha Overlay Outline",
    "Alpha Highlight",
    "Layer Mask",
    "Luminance Alpha",
    "Luminance Alpha Invert",
};

int32_t BlendModeFromName(const char* name) {
  if (!name) return 0;
  for (int32_t i = 0; i < kBlendModeCount; ++i)
    if (std::strcmp(name, kBlendModeNames[i]) == 0) return i;
  return 0;
}

void SetBufferAlpha(uint8_t* rgba32, int32_t width, int32_t height, uint8_t alpha) {
  if (!rgba32) return;
  const size_t n = pixelCount(width, height);
  for (size_t i = 0; i < n; ++i) rgba32[i * 4 + 3] = alpha;
}

namespace {

constexpr size_t kNameCapacity = 50;  // names this long or longer are not stored

// Opacity is stored as 0..256 rather than 0..255, so that multiplying by it and shifting right by
// 8 leaves a value unchanged at 100 percent. The product is truncated: 100 gives 256, 33 gives 84
// (from 84.48).
uint16_t opacityFromPercent(int32_t percent) {
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  return uint16_t(int32_t(percent * 2.56));
}

size_t layerPixels(const LayerRecord& r) { return pixelCount(r.width, r.height); }

// Passes each pixel's alpha through f and leaves the colour alone. The count comes from the
// layer's own size, so layers that differ from the canvas work too; r.pixels must not be null.
template <class F>
void forEachAlpha(LayerRecord& r, F f) {
  const size_t n = layerPixels(r);
  uint16_t* p = r.pixels;
  for (size_t i = 0; i < n; ++i) p[i * 4 + 3] = f(p[i * 4 + 3]);
}

// Stores the highest slot index that holds pixels, not a count: with only slots 1 and 5 filled the
// result is 5. Slot 0 is not looked at, and the result is 1 when nothing above it is filled.
void recountLayersInUse() {
  EngineDocument& d = doc();
  int32_t top = 1;
  for (int32_t i = kSlotCount - 1; i >= 1; --i)
    if (d.slots[i].pixels) {
      top = i;
      break;
    }
  d.layersInUse = top;
}

// The null pointer is what tells PLR_CreateTexture to allocate again and the option code that
// there is no texture.
void freeTexture() {
  pf::freeBytes(doc().texture);
  doc().texture = nullptr;
}

}  // namespace
}  // namespace plr

using namespace plr;

extern "C" {

// Makes a slot transparent white. A block of the same size is reused, so calling this on an
// existing layer wipes its picture. Name, opacity and blend mode are not touched. If allocation
// fails the new size is already stored, but the null pixels mark the slot as empty.
PLR_API int32_t PLR_CreateLayer(int32_t slot, int32_t width, int32_t height) noexcept {
  return guarded("CreateLayer Excpt", [&]() -> int32_t {
    if (!slotInRange(slot)) return 0;
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) return 0;
    LayerRecord& r = doc().slots[slot];
    if (r.pixels && (r.width != width || r.height != height)) {
      pf::freeBytes(r.pixels);
      r.pixels = nullptr;
    }
    r.width = width;
    r.height = height;
    r.rowElems = width * 4;
    const size_t n = pixelCount(width, height);
    if (!r.pixels) {
      r.pixels = static_cast<uint16_t*>(pf::allocBytes(n * 8));
      if (!r.pixels) return 0;
    }
    // Filling with 0xFF sets alpha to 0xFFFF as well; the inversion that follows turns just the
    // alpha into 0 and keeps the white colour.
    std::memset(r.pixels, 0xFF, n * 8);
    PLR_InvertAlpha(slot);
    return 1;
  });
}

// Frees the pixels only. Size, name and options stay in the record, and a slot counts as empty
// because its pixels are null.
PLR_API void PLR_DeleteLayer(int32_t slot) noexcept {
  guarded("DeleteLayer Excpt", [&] {
    if (!slotInRange(slot)) return;
    LayerRecord& r = doc().slots[slot];
    if (!r.pixels) return;
    pf::freeBytes(r.pixels);
    r.pixels = nullptr;
  });
}

// Exchanges whole records, so the pixel blocks change owner without being copied. The current
// layer is held as a slot address and number, so it stays on the same slot and sees whatever was
// moved there.
PLR_API void PLR_SwapLayers(int32_t a, int32_t b) noexcept {
  if (!slotInRange(a) || !slotInRange(b) || a == b) return;
  EngineDocument& d = doc();
  LayerRecord t = d.slots[a];
  d.slots[a] = d.slots[b];
  d.slots[b] = t;
}

PLR_API void PLR_SetLayer(int32_t n) noexcept {
  EngineDocument& d = doc();
  if (!layerWithPixels(n)) return;
  // The old texture goes before a new one is made. If both the layer being left and the one being
  // selected use Texturize3, the opposite order would throw away the texture just built from the
  // layer being left.
  if (d.slots[n].blendIndex == kBlendTexturize3 && d.texture) freeTexture();
  const int32_t c = d.currentLayer;
  if (c != n && slotInRange(c) && d.slots[c].visible && d.slots[c].blendIndex == kBlendTexturize3)
    PLR_CreateTexture(c);
  d.current = &d.slots[n];
  d.currentLayer = n;
  // The back buffer must equal the newly current layer before it is changed, because
  // PLR_SaveUndoBuffer takes the "before" pixels from there.
  PLR_SaveUndoBackBuffer(n);
}

PLR_API void PLR_SetLayerOptions(int32_t n, int32_t visible, int32_t lock, int32_t percent,
                                 const char* name) noexcept {
  if (!slotInRange(n)) return;
  EngineDocument& d = doc();
  LayerRecord& r = d.slots[n];
  // Tests the old blend index, so this has to come before the index is replaced below.
  if (r.blendIndex == kBlendTexturize3 && d.texture) freeTexture();
  r.visible = uint8_t(visible);
  r.lock = uint8_t(lock);
  r.opacity = opacityFromPercent(percent);
  // Clearing first means a null or overlong name leaves an empty string. The same text names the
  // layer and picks its blend mode, so a name outside the table gives mode 0.
  std::memset(r.name, 0, sizeof r.name);
  if (name && std::strlen(name) < kNameCapacity) std::strcpy(r.name, name);
  r.blendIndex = BlendModeFromName(name);
  recountLayersInUse();
  if (n != d.currentLayer && r.visible && r.blendIndex == kBlendTexturize3) PLR_CreateTexture(n);
}

PLR_API int32_t PLR_GetLayerNum(void) noexcept { return doc().currentLayer; }

PLR_API int32_t PLR_GetLayerCount(void) noexcept {
  int32_t count = 0;
  for (const LayerRecord& r : doc().slots) count += r.pixels ? 1 : 0;
  return count;
}

// Allocates only when there is no paint layer yet, so a repeated call changes the options and
// keeps the painted pixels. Unlike PLR_SetLayerOptions, a null or overlong name leaves the stored
// name as it was, though the blend index still falls back to 0.
PLR_API void PLR_CreatePaintLayer(int32_t percent, const char* name) noexcept {
  EngineDocument& d = doc();
  LayerRecord& p = d.paintLayer;
  if (!p.pixels && hasCanvas()) {
    p.width = d.width;
    p.height = d.height;
    p.rowElems = d.width * 4;
    p.pixels = static_cast<uint16_t*>(pf::allocBytes(pixelCount(d.width, d.height) * 8));
    // Also copes with a failed allocation, since it does nothing when the pixels are null.
    PLR_ClearPaintLayer();
  }
  if (name && std::strlen(name) < kNameCapacity) {
    std::memset(p.name, 0, sizeof p.name);
    std::strcpy(p.name, name);
  }
  p.visible = 1;
  p.lock = 0;
  p.opacity = opacityFromPercent(percent);
  p.blendIndex = BlendModeFromName(name);
}

PLR_API void PLR_ClearPaintLayer(void) noexcept {
  LayerRecord& p = doc().paintLayer;
  if (p.pixels) std::memset(p.pixels, 0, layerPixels(p) * 8);
}

PLR_API void PLR_DeletePaintLayer(void) noexcept {
  LayerRecord& p = doc().paintLayer;
  pf::freeBytes(p.pixels);
  p.pixels = nullptr;
}

// Turns a canvas-size layer into one grey byte per pixel, ignoring alpha. There is one texture for
// the whole document, so the latest call overwrites it; the block can be reused because a canvas
// resize frees it.
PLR_API void PLR_CreateTexture(int32_t n) noexcept {
  guarded("CreateTexture Excpt", [&] {
    EngineDocument& d = doc();
    const LayerRecord* src = canvasLayer(n);
    if (!src) return;
    const size_t count = pixelCount(d.width, d.height);
    if (!d.texture) {
      d.texture = static_cast<uint8_t*>(pf::allocBytes(count));
      if (!d.texture) return;
    }
    const uint16_t* s = src->pixels;
    for (size_t i = 0; i < count; ++i, s += 4) {
      // Averages the three channels, keeps the high byte and limits it to 4..250: white gives
      // 65535 / 256 = 255, stored as 250, and black gives 4.
      uint32_t v = ((uint32_t(s[0]) + s[1] + s[2]) / 3) / 256;
      d.texture[i] = uint8_t(v < 4 ? 4 : (v > 250 ? 250 : v));
    }
  });
}

PLR_API void PLR_DeleteTexture(void) noexcept { freeTexture(); }

PLR_API void PLR_InvertAlpha(int32_t slot) noexcept {
  if (LayerRecord* r = layerWithPixels(slot))
    forEachAlpha(*r, [](uint16_t a) { return uint16_t(0xFFFF - a); });
}

PLR_API void PLR_InvertAlpha_RGBA32(uint8_t* rgba32) noexcept {
  if (!rgba32 || !hasCanvas()) return;
  const size_t n = pixelCount(doc().width, doc().height);
  for (size_t i = 0; i < n; ++i) rgba32[i * 4 + 3] = uint8_t(255 - rgba32[i * 4 + 3]);
}

PLR_API void PLR_SetColorAlpha(int32_t r, int32_t g, int32_t b) noexcept {
  LayerRecord* layer = currentCanvasLayer();
  if (!layer) return;
  // Multiplying by 257 repeats the byte in both halves, so 255 becomes 0xFFFF and 128 becomes
  // 0x8080.
  const uint16_t cr = uint16_t((r & 0xFF) * 257), cg = uint16_t((g & 0xFF) * 257),
                 cb = uint16_t((b & 0xFF) * 257);
  const size_t n = layerPixels(*layer);
  uint16_t* p = layer->pixels;
  for (size_t i = 0; i < n; ++i, p += 4) {
    // Alpha below 0x100 has a zero high byte, which the colour samplers also treat as transparent.
    // Such pixels take the given colour and exactly 0 alpha.
    if (p[3] < 0x100) {
      p[0] = cr;
      p[1] = cg;
      p[2] = cb;
      p[3] = 0;
    }
  }
}

PLR_API void PLR_SetLayerAlpha(int32_t slot, int32_t alpha) noexcept {
  if (LayerRecord* r = layerWithPixels(slot)) {
    const uint16_t a = uint16_t(alpha & 0xFFFF);
    forEachAlpha(*r, [a](uint16_t) { return a; });
  }
}

// Moves the layer's opacity into its pixels and resets it to 256, so a second call changes
// nothing. At opacity 128, alpha 0xFFFF becomes 32767.
PLR_API void PLR_NormalizeLayerAlpha(int32_t slot) noexcept {
  LayerRecord* r = layerWithPixels(slot);
  if (!r) return;
  const uint32_t opacity = r->opacity > 256 ? 256 : r->opacity;
  if (opacity != 256) forEachAlpha(*r, [opacity](uint16_t a) { return uint16_t((a * opacity) >> 8); });
  r->opacity = 256;
}

PLR_API void PLR_BlurPaintLayerAlpha(void) noexcept {
  guarded("BlurPaintLayerAlpha Excpt", [&] {
    LayerRecord* p = canvasPaintLayer();
    if (!p) return;
    const size_t n = layerPixels(*p);
    std::vector<uint8_t> before, blurred;
    try {
      before.resize(n);
      blurred.resize(n);
    } catch (const std::bad_alloc&) {
      // Returning here keeps the failure from the outer guard, so no error text is stored.
      return;  // no work memory: the paint layer stays as it is
    }
    uint16_t* px = p->pixels;
    for (size_t i = 0; i < n; ++i) before[i] = uint8_t(px[i * 4 + 3] >> 8);
    if (!pf::blurBytes3x3(before.data(), p->width, p->height, p->width, blurred.data(), p->width, 100))
      return;
    for (size_t i = 0; i < n; ++i)
      px[i * 4 + 3] = before[i] >= 0xF0 ? uint16_t(0xFFFF) : uint16_t(blurred[i] << 8);
  });
}

PLR_API void PLR_SetAlphaFromRGBAImageColor(uint8_t* rgba32, int32_t r, int32_t g, int32_t b) noexcept {
  if (!rgba32 || !hasCanvas()) return;
  const size_t n = pixelCount(doc().width, doc().height);
  for (size_t i = 0; i < n; ++i) {
    uint8_t* p = rgba32 + i * 4;
    // The arguments are compared unmasked, so a value outside 0..255 matches no pixel.
    if (p[0] == r && p[1] == g && p[2] == b) p[3] = 0;
  }
}

PLR_API void PLR_CreateBlobFromImage(int32_t slot, int32_t keep) noexcept {
  LayerRecord* r = layerWithPixels(slot);
  if (!r) return;
  constexpr double kInv65534 = 1.0 / 65534.0;
  const size_t n = layerPixels(*r);
  uint16_t* p = r->pixels;
  for (size_t i = 0; i < n; ++i, p += 4) {
    const uint32_t g = (uint32_t(p[0]) + p[1] + p[2]) / 3;
    // Maps brightness 0..65535 onto 8191..65534. It is worked out before the colours are changed
    // below, and replaces only alpha above 0x1FFF, so fainter pixels keep theirs.
    const uint16_t candidate = uint16_t(int32_t(g * 0.875 + 8191.0));
    if (keep == 1) {
      if (g < 0x7FFF) {
        // Dark pixels move towards white and light ones towards black, further the more they
        // differ from mid grey. Black ends at 32767, white at 32766, and a pixel averaging 0x7FFF
        // is unchanged.
        const double f = (0x7FFF - g) * kInv65534;
        for (int c = 0; c < 3; ++c) p[c] = uint16_t(int32_t((0xFFFF - p[c]) * f + p[c]));
      } else {
        const double f = (g - 0x7FFF) * kInv65534;
        for (int c = 0; c < 3; ++c) p[c] = uint16_t(int32_t(p[c] - p[c] * f));
      }
    } else {
      p[0] = p[1] = p[2] = 0x7FFF;
    }
    if (p[3] > 0x1FFF) p[3] = candidate;
  }
}

}  // extern "C"
