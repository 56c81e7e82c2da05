// Clipboard exports. Pixels are RGBA32 (bytes red, green, blue, straight alpha); the mask
// scales alpha exactly, a' = (a x m + 0x7FFF) / 0xFFFF, unsigned 32-bit.
#include "imaging/clipboard.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "document/document.h"
#include "document/exchange.h"
#include "document/guard.h"
#include "imaging/scratch_image.h"
#include "imaging/work_buffers.h"
#include "pelorin.h"
#include "platform/codecs/image_codecs.h"
#include "platform/codecs/packed_bitmap.h"
#include "platform/display/x_display.h"
#include "platform/raster/geometry.h"

namespace plr {

namespace {

ClipboardBitmap g_local;  // the process-local clipboard: one packed bitmap or nothing

// Clipboard answers larger than this are refused before decoding.
constexpr size_t kMaxClipboardBytes = pf::kMaxImageFileBytes;

inline uint8_t scaleAlpha(uint32_t a, uint32_t m) { return uint8_t((a * m + 0x7FFFu) / 0xFFFFu); }

}  // namespace

MaskPlacement documentMaskAt(int32_t ox, int32_t oy) {
  const EngineDocument& d = doc();
  MaskPlacement p;
  if (hasCanvas() && d.mask.enabled && d.mask.pixels) p.mask = d.mask.pixels;
  p.canvasWidth = d.width;
  p.canvasHeight = d.height;
  p.ox = ox;
  p.oy = oy;
  return p;
}

void packWithMask(const uint8_t* src, size_t srcPitch, uint8_t* dst, int32_t w, int32_t h,
                  const MaskPlacement& m) {
  const size_t row = size_t(w) * 4;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = src + size_t(y) * srcPitch;
    uint8_t* o = dst + size_t(y) * row;
    std::memcpy(o, s, row);
    const int64_t cy = int64_t(m.oy) + y;
    if (!m.mask || cy < 0 || cy >= m.canvasHeight) continue;
    // Columns of this row that lie on the canvas.
    const int64_t x0 = std::max<int64_t>(0, -int64_t(m.ox));
    const int64_t x1 = std::min<int64_t>(w, int64_t(m.canvasWidth) - m.ox);
    const uint16_t* mrow = m.mask + size_t(cy) * size_t(m.canvasWidth) + m.ox;
    for (int64_t x = x0; x < x1; ++x) {
      const uint32_t mv = mrow[x];
      if (mv != 0xFFFFu) o[x * 4 + 3] = scaleAlpha(o[x * 4 + 3], mv);
    }
  }
}

ClipboardBitmap makeClipboardBitmap(const uint8_t* src, size_t srcPitch, int32_t w, int32_t h,
                                    const MaskPlacement& mask) {
  ClipboardBitmap dib;
  const size_t bytes = pf::packedBitmapBytes(w, h);
  if (!src || bytes == 0) return dib;
  dib.bytes.reset(new uint8_t[bytes]);
  dib.size = bytes;
  pf::writePackedBitmapHeader(dib.bytes.get(), w, h);
  packWithMask(src, srcPitch, dib.bytes.get() + pf::kPackedBitmapHeaderBytes, w, h, mask);
  return dib;
}

bool putClipboardBitmap(ClipboardBitmap&& bitmap) {
  int32_t w = 0, h = 0;
  const uint8_t* rgba = pf::packedBitmapRGBA(bitmap.bytes.get(), bitmap.size, w, h);
  if (!rgba) return false;
  if (pf::displayNamed()) {
    std::vector<uint8_t> png;
    if (!pf::encodePNG(rgba, w, h, 4, 0, png)) return false;
    const pf::DisplayResult r = pf::offerClipboardImage(png, rgba, w, h);
    if (r == pf::DisplayResult::Done) return true;
    if (r == pf::DisplayResult::Failed) return false;
  }
  g_local = std::move(bitmap);
  return true;
}

bool readClipboardToScratch() {
  pf::DecodedImage img;
  bool got = false;
  bool local = true;
  if (pf::displayNamed()) {
    std::vector<uint8_t> bytes;
    const pf::DisplayResult r = pf::readClipboardImage(bytes, kMaxClipboardBytes);
    if (r != pf::DisplayResult::NoDisplay) {
      local = false;
      // Another program's picture is untrusted: only PNG and BMP files are taken, only
      // when the size they claim can come from their bytes, and decoded under the
      // decoders' size bounds.
      const pf::ImageType type = pf::sniffImageType(bytes.data(), bytes.size());
      if (r == pf::DisplayResult::Done && (type == pf::ImageType::PNG || type == pf::ImageType::BMP) &&
          pf::pictureFitsData(bytes.data(), bytes.size())) {
        pf::DecodeOptions options;
        options.maxSide = kMaxSide;
        got = pf::decodeImageMemory(bytes.data(), bytes.size(), img, options);
      }
    }
  }
  if (local && !g_local.empty()) {
    // Our own layout is RGBA32 already: one copy into the scratch image.
    int32_t w = 0, h = 0;
    if (const uint8_t* own = pf::packedBitmapRGBA(g_local.bytes.get(), g_local.size, w, h)) {
      if (!createNewRGBA(w, h)) return false;
      std::memcpy(doc().newRGBA.pixels, own, pixelCount(w, h) * 4);
      return true;
    }
    got = pf::decodePackedBitmap(g_local.bytes.get(), g_local.size, img, kMaxSide);
  }
  if (!got || img.width < 1 || img.height < 1) return false;
  if (!createNewRGBA(img.width, img.height)) return false;
  std::memcpy(doc().newRGBA.pixels, img.rgba.data(), pixelCount(img.width, img.height) * 4);
  return true;
}

void clearLocalClipboard() { g_local = ClipboardBitmap(); }
std::vector<uint8_t> localClipboard() {
  if (g_local.empty()) return {};
  return std::vector<uint8_t>(g_local.bytes.get(), g_local.bytes.get() + g_local.size);
}

bool layScratchOverCurrentLayer(int64_t x, int64_t y) {
  EngineDocument& d = doc();
  bool done = false;
  PLR_IPLAllocSrcBuffer32();
  uint8_t* src = canvasWorkBuffer(d.work.src32, 4);
  const ScratchImage& s = d.newRGBA;
  LayerRecord* layer = layerWithPixels(d.currentLayer);
  if (src && s.pixels && s.width > 0 && s.height > 0 && layer) {
    // Positions far off the canvas land nowhere; clamping keeps them in int range.
    const int32_t cx = int32_t(std::clamp<int64_t>(x, -int64_t(kMaxSide) * 2, int64_t(kMaxSide) * 2));
    const int32_t cy = int32_t(std::clamp<int64_t>(y, -int64_t(kMaxSide) * 2, int64_t(kMaxSide) * 2));
    pf::MutableImageView dst{src, d.width, d.height, size_t(d.width) * 4, pf::bytePixels(4)};
    pf::ImageView img{s.pixels, s.width, s.height, size_t(s.width) * 4, pf::bytePixels(4)};
    if (pf::overlayImage(dst, img, cx, cy, pf::OverlayMode::AlphaOver))
      done = loadRGBA32IntoSlot(src, d.width * 4, d.currentLayer, layer->width, layer->height, true);
  }
  PLR_IPLFreeSrcBuffer32();
  return done;
}

}  // namespace plr

using namespace plr;

namespace {

// Top-left of the bounding box of the partly or fully paintable mask values; (0, 0) when
// none is.
void paintableOrigin(int32_t& ox, int32_t& oy) {
  const EngineDocument& d = doc();
  ox = oy = 0;
  int32_t minX = d.width, minY = -1;
  for (int32_t y = 0; y < d.height; ++y) {
    const uint16_t* row = d.mask.pixels + size_t(y) * size_t(d.width);
    for (int32_t x = 0; x < std::min(minX, d.width); ++x) {
      if (!row[x]) continue;
      if (minY < 0) minY = y;
      minX = x;
      break;
    }
  }
  if (minY < 0) return;
  ox = minX;
  oy = minY;
}

}  // namespace

extern "C" {

PLR_API void PLR_ToClipboard(void) noexcept {
  try {
    EngineDocument& d = doc();
    PLR_IPLAllocSrcBuffer32();
    if (uint8_t* src = canvasWorkBuffer(d.work.src32, 4)) {
      ClipboardBitmap dib = makeClipboardBitmap(src, size_t(d.width) * 4, d.width, d.height, documentMaskAt(0, 0));
      PLR_IPLFreeSrcBuffer32();
      if (!dib.empty()) putClipboardBitmap(std::move(dib));
    }
  } catch (...) {
  }
  PLR_IPLFreeSrcBuffer32();
}

PLR_API void PLR_ToClipboardRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) noexcept {
  guarded("ToClipBoardRect Excpt", [&] {
    EngineDocument& d = doc();
    if (!hasCanvas()) return;
    // Corners in either order, clamped to the canvas; an empty rectangle copies nothing.
    const int32_t left = std::clamp(std::min(x0, x1), 0, d.width), right = std::clamp(std::max(x0, x1), 0, d.width);
    const int32_t top = std::clamp(std::min(y0, y1), 0, d.height), bottom = std::clamp(std::max(y0, y1), 0, d.height);
    if (left >= right || top >= bottom) return;
    PLR_IPLAllocSrcBuffer32();
    const uint8_t* src = canvasWorkBuffer(d.work.src32, 4);
    if (!src) return;
    const size_t pitch = size_t(d.width) * 4;
    ClipboardBitmap dib;
    try {
      dib = makeClipboardBitmap(src + size_t(top) * pitch + size_t(left) * 4, pitch, right - left, bottom - top,
                                documentMaskAt(left, top));
    } catch (...) {
      PLR_IPLFreeSrcBuffer32();
      throw;
    }
    PLR_IPLFreeSrcBuffer32();
    if (!dib.empty()) putClipboardBitmap(std::move(dib));
  });
}

PLR_API void PLR_RGBA32ToClipboard(const uint8_t* rgba32, int32_t w, int32_t h) noexcept {
  try {
    if (!rgba32 || w < 1 || h < 1) return;
    const EngineDocument& d = doc();
    int32_t ox = 0, oy = 0;
    MaskPlacement mask = documentMaskAt(0, 0);
    // A canvas-size image takes the mask as it lies; a smaller one is the selection's
    // rectangle, which starts where the paintable part of the mask starts.
    if (mask.mask && (w != d.width || h != d.height)) {
      paintableOrigin(ox, oy);
      mask = documentMaskAt(ox, oy);
    }
    ClipboardBitmap dib = makeClipboardBitmap(rgba32, size_t(w) * 4, w, h, mask);
    if (!dib.empty()) putClipboardBitmap(std::move(dib));
  } catch (...) {
  }
}

PLR_API int32_t PLR_FromClipboard(void) noexcept {
  return guarded("FromClipBoard Excpt", []() -> int32_t { return readClipboardToScratch() ? 1 : 0; });
}

PLR_API int32_t PLR_FromClipboardInto(int32_t x, int32_t y, int32_t centred) noexcept {
  const int32_t r = guarded("FromClipBoardInto Excpt", [&]() -> int32_t {
    // Nothing read means nothing pasted, whatever an earlier scratch image holds.
    if (!readClipboardToScratch()) return 0;
    const ScratchImage& s = doc().newRGBA;
    int64_t px = x, py = y;
    if (centred == 1) {
      px -= s.width / 2;
      py -= s.height / 2;
    }
    return layScratchOverCurrentLayer(px, py) ? 1 : 0;
  });
  PLR_DeleteNewRGBA();
  return r;
}

}  // extern "C"
