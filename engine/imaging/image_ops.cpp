// Whole-document operations: resize, crop, quarter turns and flips of every layer.
//
// Layers are RGBA64; each operation works on the layer's 8-bit form, so its result has
// every channel's low byte 0 (v & 0xFF00), exactly as a round trip through RGBA32.
// Pixels move whole: alpha follows them whatever the alpha lock says.
//
// A size-changing walk touches every slot holding pixels, slot 0 (the clone, pattern and
// tracing source) and slots above the number of layers in use included, so no layer is
// left at the old size once the caller brings the canvas to the new one; flips keep the
// size and mirror only the slots 1 up to the number of layers in use. Walks that change sizes
// are all-or-nothing: every new pixel array and every working buffer is allocated and
// filled first, and only then do the slots take them; on any failure nothing changes and
// the export gives 0 with its failure text as the last error, except where the walk tests
// for itself (resize: an unknown method name, or no memory for its copy buffers), which
// gives 0 without a text.
#include "imaging/image_ops.h"

#include <algorithm>
#include <cstring>

#include "document/document.h"
#include "document/exchange.h"
#include "document/guard.h"
#include "pelorin.h"
#include "platform/raster/geometry.h"
#include "platform/host/huge_pages.h"
#include "platform/host/memory.h"

namespace plr {

using pf::Kernel;
using pf::ResampleMethod;

const ResizeMethod kResizeMethods[kResizeMethodCount] = {
    {"Area Average", {ResampleMethod::AreaAverage, Kernel::Box}},
    {"Nearest Neighbor", {ResampleMethod::Nearest, Kernel::Box}},
    {"Bilinear", {ResampleMethod::Bilinear, Kernel::Triangle}},
    {"Bicubic", {ResampleMethod::Bicubic, Kernel::Catrom}},
    {"Box", {ResampleMethod::Kernel, Kernel::Box}},
    {"Triangle", {ResampleMethod::Kernel, Kernel::Triangle}},
    {"Hamming", {ResampleMethod::Kernel, Kernel::Hamming}},
    {"Gaussian", {ResampleMethod::Kernel, Kernel::Gaussian}},
    {"Bell", {ResampleMethod::Kernel, Kernel::Bell}},
    {"B-Spline", {ResampleMethod::Kernel, Kernel::BSpline}},
    {"Cubic 1", {ResampleMethod::Kernel, Kernel::Cubic1}},
    {"Cubic 2", {ResampleMethod::Kernel, Kernel::Cubic2}},
    {"Lanczos3", {ResampleMethod::Kernel, Kernel::Lanczos3}},
    {"Mitchell", {ResampleMethod::Kernel, Kernel::Mitchell}},
    {"Sinc", {ResampleMethod::Kernel, Kernel::Sinc}},
    {"Hermite", {ResampleMethod::Kernel, Kernel::Hermite}},
    {"Hanning", {ResampleMethod::Kernel, Kernel::Hanning}},
    {"Catrom", {ResampleMethod::Kernel, Kernel::Catrom}},
};

const ResizeMethod* findResizeMethod(const char* name) {
  if (!name) return nullptr;
  for (const ResizeMethod& m : kResizeMethods)
    if (std::strcmp(m.name, name) == 0) return &m;
  return nullptr;
}

namespace {

constexpr uint16_t kHighByte = 0xFF00;

void keepHighBytes(uint16_t* pixels, size_t count) {
  for (size_t i = 0; i < count * 4; ++i) pixels[i] &= kHighByte;
}

pf::MutableImageView layerView(uint16_t* pixels, int32_t w, int32_t h) {
  return pf::MutableImageView{reinterpret_cast<uint8_t*>(pixels), w, h, size_t(w) * 8, pf::PixelFormat{4, 2}};
}
pf::MutableImageView rgba32View(uint8_t* data, int32_t w, int32_t h) {
  return pf::MutableImageView{data, w, h, size_t(w) * 4, pf::bytePixels(4)};
}

// The layers a walk re-makes, each with its new array until the commit hands it over.
class Walk {
 public:
  struct Item {
    int32_t slot = 0;
    LayerRecord* layer = nullptr;
    int32_t width = 0, height = 0;  // the new size
    uint16_t* pixels = nullptr;
  };

  ~Walk() {
    for (int32_t i = 0; i < count_; ++i) pf::freeBytes(items_[i].pixels);
  }

  // One item per slot holding pixels, sized by newSize(layer, w, h); allocates every new
  // array. False (nothing allocated kept) when a size is out of range or memory is short.
  template <class SizeFn>
  bool plan(SizeFn newSize) {
    EngineDocument& d = doc();
    for (int32_t s = 0; s < kSlotCount; ++s) {
      LayerRecord& r = d.slots[s];
      if (!r.pixels) continue;
      Item& it = items_[count_++];
      it.slot = s;
      it.layer = &r;
      newSize(r, it.width, it.height);
      if (it.width < 1 || it.height < 1 || it.width > kMaxSide || it.height > kMaxSide) return false;
      it.pixels = static_cast<uint16_t*>(pf::allocBytes(pixelCount(it.width, it.height) * 8));
      if (!it.pixels) return false;
    }
    return true;
  }

  void commit() {
    for (int32_t i = 0; i < count_; ++i) {
      Item& it = items_[i];
      pf::freeBytes(it.layer->pixels);
      it.layer->pixels = it.pixels;
      it.layer->width = it.width;
      it.layer->height = it.height;
      it.layer->rowElems = it.width * 4;
      it.pixels = nullptr;
    }
  }

  Item* begin() { return items_; }
  Item* end() { return items_ + count_; }

 private:
  Item items_[kSlotCount];
  int32_t count_ = 0;
};

enum class WalkResult { Done, NoCopyBuffers, Failed };

// The largest layer holding pixels, in pixels.
size_t largestLayer() {
  size_t n = 0;
  for (const LayerRecord& r : doc().slots)
    if (r.pixels) n = std::max(n, pixelCount(r.width, r.height));
  return n;
}

WalkResult resizeDocument(int32_t W, int32_t H, const ResizeMethod& method) {
  // The copy buffers come first; without them the walk tests and gives up quietly. Both are
  // written once and read once per layer: huge pages spare a fault per 4 KB.
  pf::HugeBlock a(std::max<size_t>(largestLayer(), 1) * 4), b(pixelCount(W, H) * 4);
  if (!a || !b) return WalkResult::NoCopyBuffers;
  Walk walk;
  if (!walk.plan([&](const LayerRecord&, int32_t& w, int32_t& h) { w = W, h = H; })) return WalkResult::Failed;
  for (Walk::Item& it : walk) {
    const LayerRecord& old = *it.layer;
    RGBA64ToRGBA32(old.pixels, a.data(), old.width, old.height);
    if (!pf::resampleImage(rgba32View(a.data(), old.width, old.height), rgba32View(b.data(), W, H), method.options))
      return WalkResult::Failed;
    RGBA32ToRGBA64(b.data(), it.pixels, W, H);
  }
  walk.commit();
  return WalkResult::Done;
}

// A white transparent fill, as a freshly made layer holds.
void fillFresh(uint16_t* pixels, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    pixels[i * 4 + 0] = pixels[i * 4 + 1] = pixels[i * 4 + 2] = 0xFFFF;
    pixels[i * 4 + 3] = 0;
  }
}

bool cropDocument(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  Walk walk;
  if (!walk.plan([&](const LayerRecord&, int32_t& w, int32_t& h) { w = x1 - x0, h = y1 - y0; })) return false;
  for (Walk::Item& it : walk) {
    const LayerRecord& old = *it.layer;
    // The part of the rectangle that lies on this layer (all of it for a canvas-size layer).
    const int32_t cx1 = std::min(x1, old.width), cy1 = std::min(y1, old.height);
    if (cx1 < x1 || cy1 < y1) fillFresh(it.pixels, pixelCount(it.width, it.height));
    if (cx1 <= x0 || cy1 <= y0) continue;
    for (int32_t y = y0; y < cy1; ++y) {
      uint16_t* row = it.pixels + size_t(y - y0) * size_t(it.width) * 4;
      std::memcpy(row, old.pixels + (size_t(y) * size_t(old.width) + size_t(x0)) * 4, size_t(cx1 - x0) * 8);
      keepHighBytes(row, size_t(cx1 - x0));
    }
  }
  walk.commit();
  return true;
}

bool turnDocument(pf::QuarterTurn turn) {
  Walk walk;
  if (!walk.plan([&](const LayerRecord& r, int32_t& w, int32_t& h) { w = r.height, h = r.width; })) return false;
  for (Walk::Item& it : walk) {
    const LayerRecord& old = *it.layer;
    if (!pf::turnImage(layerView(old.pixels, old.width, old.height), layerView(it.pixels, it.width, it.height), turn))
      return false;
    keepHighBytes(it.pixels, pixelCount(it.width, it.height));
  }
  walk.commit();
  return true;
}

// Flips work in place and cannot fail part-way. The size stays, so slot 0 is not touched;
// they mirror the slots 1 up to the number of layers in use.
void flipDocument(bool horizontal) {
  EngineDocument& d = doc();
  const int32_t top = std::min(d.layersInUse, kSlotCount - 1);
  for (int32_t s = 1; s <= top; ++s) {
    LayerRecord& r = d.slots[s];
    if (!r.pixels) continue;
    const pf::MutableImageView v = layerView(r.pixels, r.width, r.height);
    if (horizontal)
      pf::flipHorizontal(v);
    else
      pf::flipVertical(v);
    keepHighBytes(r.pixels, pixelCount(r.width, r.height));
  }
}

// The export's result: 1 done; 0 nothing changed, with the failure text stored.
int32_t report(bool done, const char* failText) {
  if (!done) setLastError(failText);
  return done ? 1 : 0;
}

inline bool sideInRange(int32_t v) { return v >= 1 && v <= kMaxSide; }

}  // namespace
}  // namespace plr

using namespace plr;

extern "C" {

PLR_API int32_t PLR_IPLResize(int32_t width, int32_t height, const char* method) noexcept {
  static const char* const kFail = "IPLResize Excpt";
  return guarded(kFail, [&]() -> int32_t {
    if (!hasCanvas()) return 0;
    // An unknown name changes no layer and reports nothing.
    const ResizeMethod* m = findResizeMethod(method);
    if (!m) return 0;
    if (!sideInRange(width) || !sideInRange(height)) return report(false, kFail);
    const WalkResult r = resizeDocument(width, height, *m);
    if (r == WalkResult::NoCopyBuffers) return 0;
    return report(r == WalkResult::Done, kFail);
  });
}

PLR_API int32_t PLR_IPLCrop(int32_t x0, int32_t y0, int32_t x1, int32_t y1) noexcept {
  static const char* const kFail = "IPLCrop Excpt";
  return guarded(kFail, [&]() -> int32_t {
    if (!hasCanvas()) return 0;
    const EngineDocument& d = doc();
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    x0 = std::clamp(x0, 0, d.width);
    x1 = std::clamp(x1, 0, d.width);
    y0 = std::clamp(y0, 0, d.height);
    y1 = std::clamp(y1, 0, d.height);
    return report(x1 > x0 && y1 > y0 && cropDocument(x0, y0, x1, y1), kFail);
  });
}

PLR_API int32_t PLR_IPLRotateLeft(void) noexcept {
  static const char* const kFail = "IPLRotateLeft Excpt";
  return guarded(kFail, [&]() -> int32_t {
    if (!hasCanvas()) return 0;
    return report(turnDocument(pf::QuarterTurn::Left), kFail);
  });
}

PLR_API int32_t PLR_IPLRotateRight(void) noexcept {
  static const char* const kFail = "IPLRotateRight Excpt";
  return guarded(kFail, [&]() -> int32_t {
    if (!hasCanvas()) return 0;
    return report(turnDocument(pf::QuarterTurn::Right), kFail);
  });
}

PLR_API void PLR_IPLFlipHorizontal(void) noexcept {
  guarded("IPLFlipHorizontal Excpt", [&] {
    if (hasCanvas()) flipDocument(true);
  });
}

PLR_API void PLR_IPLFlipVertical(void) noexcept {
  guarded("IPLVlipVertical Excpt", [&] {
    if (hasCanvas()) flipDocument(false);
  });
}

}  // extern "C"
