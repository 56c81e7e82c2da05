// "Charcoal" and the script-picture groups: an effect script file run over the layer, or
// rendered into a picture that is tiled over a canvas-size picture and laid over, embossed
// into, bump-mapped onto or used to displace the layer.
//
// Pixel formats: work buffers and pictures RGBA32 (red, green, blue, alpha) unless noted;
// the library renders BGRA32, swapped where the colours must come out right; wide pictures
// RGBA64; grey planes one byte per pixel; rows packed. Every result reaches the layer
// through the selection mask and the Texture (the 24- and 32-bit loads, or, for
// "Texturize Bump", the mask carried in the picture's alpha).
#include <cstring>
#include <string>

#include "document/document.h"
#include "document/exchange.h"
#include "document/layers.h"
#include "effects/qiv.h"
#include "filters/qiv_effects.h"
#include "filters/qiv_handoff.h"
#include "imaging/work_buffers.h"
#include "paint/composite.h"
#include "pelorin.h"
#include "platform/filters/filters.h"
#include "platform/host/folders.h"
#include "platform/host/settings.h"
#include "platform/raster/geometry.h"
#include "platform/relief/relief.h"

namespace plr {
namespace qivfx {
namespace {

constexpr int32_t kBlendDodge = 11, kBlendTexturize = 17, kBlendTexturize2 = 18;
constexpr int32_t kEffectBump = 27;
// Script pictures and tiles: each side within the library's working-buffer limit, and no
// more pixels than the largest canvas holds.
constexpr int32_t kMaxPictureSide = 98304;
constexpr int64_t kMaxPicturePixels = int64_t(kMaxSide) * kMaxSide;

bool pictureSizeOk(int32_t w, int32_t h) {
  return w >= 1 && h >= 1 && w <= kMaxPictureSide && h <= kMaxPictureSide && int64_t(w) * h <= kMaxPicturePixels;
}

pf::MutableImageView view(uint8_t* p, int32_t w, int32_t h, int32_t ch) {
  return pf::MutableImageView{p, w, h, size_t(w) * size_t(ch), pf::bytePixels(ch)};
}

int32_t le32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// The picture an effect script draws, BGRA32 at the script's size.
class ScriptPicture {
 public:
  ScriptPicture() = default;
  ~ScriptPicture() { pf::freeBytes(data_); }
  ScriptPicture(const ScriptPicture&) = delete;
  ScriptPicture& operator=(const ScriptPicture&) = delete;

  // Inside an open session: loads the script, takes its size from its header (both must
  // succeed and the size must be bounded), makes the working buffers at exactly that size so
  // the rendered copy fits the picture whatever the file holds now, and renders.
  bool render(const std::string& path) {
    if (path.empty() || !QIV_LoadScriptFromFile(path.c_str())) return false;
    uint8_t header[100] = {};
    if (!QIV_ReadScriptHeaderFromFile(path.c_str(), header)) return false;
    const int32_t w = le32(header + 16), h = le32(header + 20);
    if (!pictureSizeOk(w, h) || !QIV_InitBuffers_WH(w, h)) return false;
    data_ = static_cast<uint8_t*>(pf::allocBytes(size_t(w) * size_t(h) * 4));
    if (!data_) return false;
    w_ = w;
    h_ = h;
    QIV_ExecuteScript(data_);  // buffers exist, so every byte of the picture is written
    return true;
  }
  uint8_t* data() const { return data_; }
  int32_t width() const { return w_; }
  int32_t height() const { return h_; }
  size_t pixels() const { return size_t(w_) * size_t(h_); }

 private:
  uint8_t* data_ = nullptr;
  int32_t w_ = 0, h_ = 0;
};

// Copies the tile over the target from (0, 0) on, clipped at the target's edges. A tile
// below one pixel on either side is refused (it would never advance).
bool tileOver(uint8_t* target, int32_t w, int32_t h, const uint8_t* tile, int32_t tw, int32_t th) {
  if (!target || !tile || tw < 1 || th < 1) return false;
  const pf::MutableImageView dst = view(target, w, h, 4);
  const pf::ImageView src{tile, tw, th, size_t(tw) * 4, pf::bytePixels(4)};
  for (int32_t x = 0; x < w; x += tw)
    for (int32_t y = 0; y < h; y += th) pf::overlayImage(dst, src, x, y, pf::OverlayMode::Copy);
  return true;
}

// The current layer's alpha raised to opaque by each pixel's coverage (mask and Texture):
// where the layer is fully paintable it becomes 0xFFFF, where protected it stays.
void makeOpaqueThroughCoverage(LayerRecord& layer) {
  const CoverageSource cov = documentCoverage();
  for (int32_t y = 0; y < layer.height; ++y) {
    uint16_t* p = layer.pixels + size_t(y) * size_t(layer.rowElems);
    for (int32_t x = 0; x < layer.width; ++x, p += 4) {
      const uint32_t k = cov.active() ? coverageAt(cov, x, y) : kFullCoverage;
      if (k == 0) continue;
      const uint32_t o = p[3];
      p[3] = k >= kFullCoverage ? 0xFFFF : uint16_t((((0xFFFFu * k) >> 8) + ((o * (kFullCoverage - k)) >> 8)) >> 8);
    }
  }
}

// Loads the colours of a canvas-size RGBA32 or RGBA64 picture through the mask and the
// Texture, leaving the layer's alpha as it is. False when no 24-bit buffer could be had.
bool loadColours(const uint8_t* rgba32, const uint16_t* rgba64, int32_t w, int32_t h) {
  PLR_IPLAllocDstBuffer24();
  uint8_t* d24 = canvasWorkBuffer(doc().work.dst24, 3);
  if (!d24) return false;
  const size_t n = size_t(w) * size_t(h);
  if (rgba32) rgba32ToRGB24(rgba32, d24, n);
  else rgba64ToRGB24(rgba64, d24, n);
  PLR_LoadRGB24(d24, w * 3);
  PLR_IPLFreeDstBuffer24();
  return true;
}

// A canvas-size texture picture filled with the group's script tiled at its own size, in
// a session of its own. Filled only when every step worked.
bool makeTexture(const EffectArgs& a, uint8_t* texture, bool swap, bool opaque) {
  if (!texture) return false;
  QivSession qiv;
  if (!qiv.ok()) return false;
  ScriptPicture pic;
  if (!pic.render(scriptPath(ScriptGroup::Papers, a.ustring))) return false;
  if (swap) swapRedBlue(pic.data(), pic.pixels());
  if (!tileOver(texture, a.w, a.h, pic.data(), pic.width(), pic.height())) return false;
  if (opaque) SetBufferAlpha(texture, a.w, a.h, 255);
  return true;
}

}  // namespace

std::string charcoalScriptPath() {
  std::string path = pf::setting("CHARCOAL_SCRIPT");
  if (!path.empty()) return path;
  const std::string folder = pf::userConfigFolder();
  return folder.empty() ? std::string() : folder + "/charcoal_filter.isf";
}

std::string scriptPath(ScriptGroup group, const char* ustring) {
  std::string folder = pf::setting(group == ScriptGroup::Backgrounds ? "BACKGROUNDS_FOLDER" : "PAPERS_FOLDER");
  if (folder.empty()) folder = pf::programFolder();
  return pf::resolveInFolder(folder, ustring);
}

bool charcoal(const EffectArgs& a) {
  EngineDocument& d = doc();
  const int32_t w = a.w, h = a.h;
  const size_t n = size_t(w) * size_t(h);
  uint8_t* src = d.work.src32.data;
  uint8_t* dst = d.work.dst32.data;
  QivSession qiv;
  if (!qiv.ok()) return false;
  const std::string path = charcoalScriptPath();
  if (path.empty() || !QIV_LoadScriptFromFile(path.c_str())) return false;
  // The sliders go to the second record: a script of one record is refused.
  if (QIV_GetEffectValue(1, 1) == 0) return false;
  bool loaded = false;

  PLR_GetRGBA32(src, w * 4);
  {  // grey step; a failure skips the rest of this step only
    Block<uint8_t> grey(n);
    if (grey) {
      PLR_IPLAllocDstBuffer24();
      uint8_t* d24 = canvasWorkBuffer(d.work.dst24, 3);
      if (d24 && pf::toGrey(view(src, w, h, 4), grey.get(), size_t(w))) {
        greyToRGB24(grey.get(), d24, n);
        PLR_LoadRGB24(d24, w * 3);
        loaded = true;
      }
      PLR_IPLFreeDstBuffer24();
    }
  }

  PLR_GetRGBA32(src, w * 4);
  QIV_SetEffectValue(1, 3, truncInt(double(a.s[0]) * 2.5));
  QIV_SetEffectValue(1, 4, truncInt(double(a.s[1])));
  swapRedBlue(src, n);
  const bool ran = QIV_ExecuteScriptOnImage(src, w, h) != 0;
  swapRedBlue(src, n);
  if (!ran) return loaded;

  {  // dodge: the script's result, alpha inverted, dodges a copy of the layer, whose colours
     // then load through the mask and Texture (the layer's alpha is kept, as the dodge keeps it)
    PLR_InvertAlpha_RGBA32(src);
    Block<uint16_t> wide(n * 4);
    Block<uint16_t> dodged(n * 4);
    if (wide && dodged) {
      RGBA32ToRGBA64(src, wide.get(), w, h);
      std::memcpy(dodged.get(), d.current->pixels, n * 8);
      CompositeLayer(wide.get(), 0, 0, w, h, nullptr, dodged.get(), kBlendDodge, 0, 255, 1);
      if (loadColours(nullptr, dodged.get(), w, h)) loaded = true;
    }
  }

  PLR_GetRGBA32(src, w * 4);
  if (pf::windowFilter(view(src, w, h, 4), view(dst, w, h, 4), pf::WindowFilter::Minimum,
                       truncInt(double(a.s[2]) * double(0.2f)), 15)) {
    PLR_LoadRGBA32(dst, w * 4, 1);
    loaded = true;
  }
  return loaded;
}

bool backgrounds(const EffectArgs& a) {
  EngineDocument& d = doc();
  const int32_t w = a.w, h = a.h;
  uint8_t* src = d.work.src32.data;
  QivSession qiv;
  if (!qiv.ok()) return false;
  ScriptPicture pic;
  if (!pic.render(scriptPath(ScriptGroup::Backgrounds, a.ustring))) return false;
  const double scale = double(a.s[0]) * 0.01;
  const int32_t tw = truncInt(pic.width() * scale), th = truncInt(pic.height() * scale);
  if (!pictureSizeOk(tw, th)) return false;  // below a pixel the tiling would never advance
  Block<uint8_t> tile(size_t(tw) * size_t(th) * 4);
  if (!tile) return false;
  swapRedBlue(pic.data(), pic.pixels());
  if (!pf::resampleBicubic(view(pic.data(), pic.width(), pic.height(), 4), view(tile.get(), tw, th, 4)))
    return false;
  tileOver(src, w, h, tile.get(), tw, th);
  if (!loadColours(src, nullptr, w, h)) return false;
  if (d.current->lock == 0) makeOpaqueThroughCoverage(*d.current);
  return true;
}

bool texturizeEmboss(const EffectArgs& a) {
  EngineDocument& d = doc();
  const int32_t w = a.w, h = a.h;
  const size_t n = size_t(w) * size_t(h);
  readSlotRGBA32(d.currentLayer, d.work.src32.data, w * 4);
  Block<uint8_t> texture(n * 4);
  if (!makeTexture(a, texture.get(), true, true)) return false;
  const double third = 0.002777777777777778;  // 1/360
  const double azimuth = double(float(double(a.s[0]) * 3.6 * third * 6.28));
  const double elevation = double(float(double(a.s[1]) * 3.6 * third * 3.14));
  const int32_t depth = truncInt(double(a.s[2]) * 0.5);
  Block<uint8_t> grey(n);
  if (!grey) return false;
  PLR_IPLAllocSrcBuffer24();
  PLR_IPLAllocDstBuffer24();
  uint8_t* s24 = canvasWorkBuffer(d.work.src24, 3);
  uint8_t* d24 = canvasWorkBuffer(d.work.dst24, 3);
  bool loaded = false;
  if (s24 && d24 && pf::toGrey(view(texture.get(), w, h, 4), grey.get(), size_t(w)) &&
      pf::lightByRelief(grey.get(), size_t(w), azimuth, elevation, depth, view(s24, w, h, 3), view(d24, w, h, 3))) {
    PLR_LoadRGB24(d24, w * 3);
    loaded = true;
  }
  PLR_IPLFreeSrcBuffer24();
  PLR_IPLFreeDstBuffer24();
  return loaded;
}

bool texturizeBump(const EffectArgs& a) {
  EngineDocument& d = doc();
  const int32_t w = a.w, h = a.h;
  const size_t n = size_t(w) * size_t(h);
  readSlotRGBA32(d.currentLayer, d.work.src32.data, w * 4);
  Block<uint8_t> texture(n * 4);
  Block<uint16_t> wide(n * 4);
  if (!wide || !makeTexture(a, texture.get(), false, false)) return false;  // blue, green, red kept
  {
    QivSession qiv;
    if (qiv.ok() && QIV_AddEffect(kEffectBump, 1)) {
      SlotValue v[kMaxSlotValues];
      const int count = slotValues("Bump", a, v);
      for (int i = 0; i < count; ++i) QIV_SetEffectValue(0, v[i].slot, v[i].value);
      QIV_ExecuteScriptOnImage(texture.get(), w, h);  // a failed run leaves the plain texture
    }
  }
  SetBufferAlpha(texture.get(), w, h, 255);
  const bool masked = d.mask.enabled != 0;
  if (masked) PLR_ApplyMaskToAlpha_RGBA32(texture.get());
  RGBA32ToRGBA64(texture.get(), wide.get(), w, h);
  const int32_t blend = (a.flag[0] & 0xFF) ? kBlendTexturize2 : kBlendTexturize;
  const int32_t opacity = truncInt(double(a.s[3]) * 2.55);
  if (opacity <= 0) return true;  // no coverage anywhere: the layer stays as it is
  // Row by row, so that pixels the mask protects (alpha 0, coverage 0) can be put back: the
  // compositor's integer steps would otherwise take a unit off their colours.
  Block<uint16_t> saved(size_t(w) * 4);
  if (masked && !saved) return false;
  for (int32_t y = 0; y < h; ++y) {
    uint16_t* row = d.current->pixels + size_t(y) * size_t(w) * 4;
    if (masked) std::memcpy(saved.get(), row, size_t(w) * 8);
    CompositeLayer(wide.get(), 0, y, w, 1, nullptr, d.current->pixels, blend, 0, opacity, 1);
    if (!masked) continue;
    const uint8_t* alpha = texture.get() + size_t(y) * size_t(w) * 4 + 3;
    for (int32_t x = 0; x < w; ++x)
      if (alpha[size_t(x) * 4] == 0) std::memcpy(row + size_t(x) * 4, saved.get() + size_t(x) * 4, 8);
  }
  return true;
}

bool displacementBump(const EffectArgs& a) {
  EngineDocument& d = doc();
  const int32_t w = a.w, h = a.h;
  const size_t n = size_t(w) * size_t(h);
  uint8_t* src = d.work.src32.data;
  uint8_t* dst = d.work.dst32.data;
  readSlotRGBA32(d.currentLayer, src, w * 4);
  Block<uint8_t> texture(n * 4);
  if (!makeTexture(a, texture.get(), true, true)) return false;
  Block<uint8_t> grey(n);
  if (!grey || !pf::toGrey(view(texture.get(), w, h, 4), grey.get(), size_t(w))) return false;
  const uint8_t outside[4] = {uint8_t(a.colourWord), uint8_t(a.colourWord >> 8), uint8_t(a.colourWord >> 16), 0};
  if (!pf::displaceByRelief(grey.get(), size_t(w), double(a.s[0]), view(src, w, h, 4), view(dst, w, h, 4), outside))
    return false;
  PLR_LoadRGBA32(dst, w * 4, 1);
  return true;
}

}  // namespace qivfx
}  // namespace plr
