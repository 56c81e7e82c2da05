// The image brush: a picture held as the ImageBrush, brought to the brush size as the
// SizedImageBrush and written into the pick-up buffer, from which dabs take their colours.
//
// Pixels: the ImageBrush, the SizedImageBrush and the pick-up buffer are RGBA64 (uint16
// red, green, blue, alpha; straight alpha); the rotation pictures RGBA32 (the high bytes).
// An 8-bit file channel v enters as v << 8; a caller's colour byte v as v x 257 (255 gives
// 0xFFFF). Mixing into the pick-up buffer weighs it by d = trunc(mix x 2.55) of 255:
// (pick-up x d + brush x (255 - d)) >> 8 in unsigned 32-bit arithmetic.
//
// Every square that meets the pick-up buffer is kept within maxBrush, the buffer's side.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "document/document.h"
#include "document/guard.h"
#include "imaging/image_brush.h"
#include "paint/dab_internal.h"
#include "paint/rotate_effect.h"
#include "pelorin.h"
#include "platform/codecs/image_codecs.h"
#include "platform/host/memory.h"
#include "platform/raster/resample.h"

namespace plr {
namespace {

// Brush files state 72 dpi: 2834 pixels per metre on both axes.
constexpr int32_t kBrushFilePixelsPerMetre = 2834;

ImageBrushState& B() { return doc().imageBrush; }

template <class Picture>
void release(Picture& p) {
  pf::freeBytes(p.pixels);
  p = Picture{};
}

// Replaces the picture by an uninitialised (or zeroed) w x h one. The old one is freed
// first: without memory the store is absent afterwards and this throws.
template <class Picture>
void remake(Picture& p, int32_t w, int32_t h, bool zeroed = false) {
  release(p);
  const size_t bytes = pixelCount(w, h) * 4 * sizeof(*p.pixels);
  void* mem = zeroed ? pf::allocZeroed(bytes) : pf::allocBytes(bytes);
  if (!mem) throw std::bad_alloc();
  p.pixels = static_cast<decltype(p.pixels)>(mem);
  p.width = w;
  p.height = h;
}

using Block = pf::Block<uint8_t>;

// The brush size, kept within what the stores hold (the pick-up buffer and the dab shape
// have rows of maxBrush): a size set for a larger earlier document would overrun them.
int32_t brushSide() { return std::clamp(doc().tool.size, 0, brushSizeBound()); }

uint16_t callerChannel(int32_t v) { return uint16_t((uint32_t(v) & 0xFF) * 257u); }

// trunc(mix x 2.55) in double: mix 100 gives 254 (100 x 2.55 lies just below 255).
uint32_t mixWeight(int32_t mix) {
  const double v = std::clamp(double(mix) * 2.55, -2147483648.0, 2147483647.0);
  return uint32_t(int32_t(v));
}

// The pick-up buffer when it exists with rows wide enough for an n x n square.
uint16_t* pickupFor(int32_t n) {
  EngineDocument& d = doc();
  if (!d.pickup.pixels || n > d.maxBrush || d.pickup.rowElems < n * 4) return nullptr;
  return d.pickup.pixels;
}

void setColour(BrushPicture16& b, int32_t r, int32_t g, int32_t bl) {
  const uint16_t c[3] = {callerChannel(r), callerChannel(g), callerChannel(bl)};
  const size_t n = pixelCount(b.width, b.height);
  for (size_t i = 0; i < n; ++i) std::memcpy(b.pixels + i * 4, c, sizeof c);
}

// Brings the ImageBrush to s x s in `sized`: copied when it is s x s already, otherwise
// area-averaged when it is wider than s, else bilinear, each 16-bit channel as one value.
bool resizeBrush(const BrushPicture16& brush, BrushPicture16& sized, int32_t s) {
  if (brush.width == s && brush.height == s) {
    std::memcpy(sized.pixels, brush.pixels, pixelCount(s, s) * 8);
    return true;
  }
  const pf::PixelFormat rgba64{4, 2};
  const pf::ImageView src{reinterpret_cast<const uint8_t*>(brush.pixels), brush.width, brush.height,
                          size_t(brush.width) * 8, rgba64};
  const pf::MutableImageView dst{reinterpret_cast<uint8_t*>(sized.pixels), s, s, size_t(s) * 8, rgba64};
  return brush.width > s ? pf::areaAverage(src, dst) : pf::resampleBilinear(src, dst);
}

void sizeImageBrush() {
  ImageBrushState& st = B();
  if (!st.brush.pixels) return;
  st.rotationValid = 0;
  const int32_t s = brushSide();
  if (s < 1) {
    release(st.sized);
    return;
  }
  if (st.sized.pixels && st.sized.width == s && st.sized.height == s) {
    if (st.sizedIsCurrent) return;
  } else {
    B().sizedIsCurrent = 0;
    remake(st.sized, s, s);
  }
  if (!resizeBrush(st.brush, st.sized, s)) {
    release(st.sized);
    throw std::bad_alloc();  // the resampler's working memory
  }
  st.sizedIsCurrent = 1;
}

// Copies channel `from` of every 4-byte pixel into channel `to` of another picture.
void moveChannel(const uint8_t* src, int from, uint8_t* dst, int to, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i) dst[i * 4 + to] = src[i * 4 + from];
}

void rotateImageBrush(int32_t degrees) {
  ImageBrushState& st = B();
  const BrushPicture16& sized = st.sized;
  if (!sized.pixels) return;
  const int32_t w = sized.width, h = sized.height;
  const size_t n = pixelCount(w, h);
  BrushPicture8& src = st.rotationSource;
  BrushPicture8& rot = st.rotated;
  if (!st.rotationValid || !src.pixels || !rot.pixels) {
    for (BrushPicture8* p : {&src, &rot})
      if (p->pixels && (p->width != w || p->height != h)) release(*p);
    for (BrushPicture8* p : {&src, &rot}) {
      if (p->pixels) continue;
      p->pixels = static_cast<uint8_t*>(pf::allocZeroed(n * 4));
      if (!p->pixels) {
        st.rotationValid = 0;
        return;
      }
      p->width = w;
      p->height = h;
    }
    for (size_t i = 0; i < n * 4; ++i) src.pixels[i] = uint8_t(sized.pixels[i] >> 8);
    st.rotationValid = 1;
  }

  // The effect turns only the first three bytes of a pixel, so the alpha goes round once
  // as the first channel, then the colours go round and the turned alpha is put back.
  Block plane(n * 4);
  if (!plane.p) throw std::bad_alloc();
  const int32_t angle = int32_t(uint32_t(360) - uint32_t(degrees));
  moveChannel(src.pixels, 3, plane.p, 0, n);
  moveChannel(plane.p, 0, rot.pixels, 0, n);
  if (runRotateEffect(rot.pixels, w, h, angle)) moveChannel(rot.pixels, 0, plane.p, 0, n);
  std::memcpy(rot.pixels, src.pixels, n * 4);
  if (runRotateEffect(rot.pixels, w, h, angle)) moveChannel(plane.p, 0, rot.pixels, 3, n);
}

}  // namespace
}  // namespace plr

using namespace plr;

extern "C" {

PLR_API void PLR_LoadImageBrush(const char* path) noexcept {
  guarded("LoadImageBrush Excpt", [&] {
    if (!path) return;
    // A picture larger than the brush bound is refused before its pixels are allocated.
    const int32_t bound = brushSizeBound();
    pf::DecodedImage img;
    if (!pf::decodeImageFile(path, img, bound)) return;
    if (img.width < 1 || img.height < 1 || img.width > bound || img.height > bound) return;
    const size_t n = pixelCount(img.width, img.height);
    if (img.rgba.size() < n * 4) return;
    BrushPicture16& b = B().brush;
    B().sizedIsCurrent = 0;
    remake(b, img.width, img.height);
    for (size_t i = 0; i < n * 4; ++i) b.pixels[i] = uint16_t(img.rgba[i] << 8);
  });
}

PLR_API void PLR_SaveImageBrush(const char* path) noexcept {
  guarded("SaveImageBrush Excpt", [&] {
    const BrushPicture16& b = B().brush;
    if (!b.pixels || !path || !*path) return;
    const size_t n = pixelCount(b.width, b.height);
    Block copy(n * 4);
    if (!copy.p) throw std::bad_alloc();
    for (size_t i = 0; i < n * 4; ++i) copy.p[i] = uint8_t(b.pixels[i] >> 8);
    std::vector<uint8_t> file;
    if (!pf::encodePNG(copy.p, b.width, b.height, 4, kBrushFilePixelsPerMetre, file)) return;
    // A destination that cannot be written gets nothing; an existing file stays whole.
    pf::writeFileReplacing(path, file);
  });
}

PLR_API void PLR_FillImageBrush(int32_t r, int32_t g, int32_t b) noexcept {
  guarded("FillImageBrush Excpt", [&] {
    const int32_t s = brushSide();
    if (s < 1) return;  // a brush of no pixels would only lose the present one
    BrushPicture16& brush = B().brush;
    B().sizedIsCurrent = 0;
    remake(brush, s, s);
    const size_t n = pixelCount(s, s);
    for (size_t i = 0; i < n; ++i) brush.pixels[i * 4 + 3] = 0xFFFF;
    setColour(brush, r, g, b);
  });
}

PLR_API void PLR_ColorImageBrush(int32_t r, int32_t g, int32_t b) noexcept {
  guarded("ColorImageBrush Excpt", [&] {
    BrushPicture16& brush = B().brush;
    if (!brush.pixels) {
      const int32_t s = brushSide();
      if (s < 1) return;
      remake(brush, s, s);
      std::fill_n(brush.pixels, pixelCount(s, s) * 4, uint16_t(0xFFFF));
    }
    B().sizedIsCurrent = 0;
    setColour(brush, r, g, b);
  });
}

PLR_API void PLR_CopyToImageBrush(void) noexcept {
  guarded("CopyToImageBrush Excpt", [&] {
    const int32_t s = brushSide();
    if (s < 1) return;
    BrushPicture16& brush = B().brush;
    B().sizedIsCurrent = 0;
    remake(brush, s, s, true);
    const uint16_t* pickup = pickupFor(s);
    if (!pickup) return;
    const size_t rowElems = size_t(doc().pickup.rowElems);
    for (int32_t y = 0; y < s; ++y)
      std::memcpy(brush.pixels + size_t(y) * size_t(s) * 4, pickup + size_t(y) * rowElems, size_t(s) * 8);
  });
}

PLR_API void PLR_SizeImageBrush(void) noexcept { guarded("SizeImageBrush Excpt", [] { sizeImageBrush(); }); }

PLR_API void PLR_CopyFromImageBrush(int32_t mix) noexcept {
  const uint32_t d = mixWeight(mix);
  PLR_SizeImageBrush();
  const BrushPicture16& sized = B().sized;
  const int32_t s = std::min({brushSide(), sized.width, sized.height});
  uint16_t* pickup = pickupFor(s);
  if (!sized.pixels || !pickup || s < 1) return;
  const size_t rowElems = size_t(doc().pickup.rowElems);
  for (int32_t y = 0; y < s; ++y) {
    uint16_t* out = pickup + size_t(y) * rowElems;
    const uint16_t* in = sized.pixels + size_t(y) * size_t(sized.width) * 4;
    if (d == 0) {
      std::memcpy(out, in, size_t(s) * 8);
      continue;
    }
    for (size_t i = 0; i < size_t(s) * 4; ++i)
      out[i] = uint16_t((uint32_t(out[i]) * d + uint32_t(in[i]) * (255u - d)) >> 8);
  }
}

PLR_API void PLR_RotateImageBrush(int32_t degrees) noexcept {
  guarded("RotateImageBrush Excpt", [&] { rotateImageBrush(degrees); });
}

PLR_API void PLR_CopyFromImageBrushRotate(int32_t mix) noexcept {
  const uint32_t d = mixWeight(mix);
  const ImageBrushState& st = B();
  const BrushPicture8& rot = st.rotated;
  const int32_t s = std::min({rot.width, rot.height, doc().maxBrush});
  uint16_t* pickup = pickupFor(s);
  if (!rot.pixels || !st.rotationValid || !pickup || s < 1) return;
  const size_t rowElems = size_t(doc().pickup.rowElems);
  for (int32_t y = 0; y < s; ++y) {
    uint16_t* out = pickup + size_t(y) * rowElems;
    const uint8_t* in = rot.pixels + size_t(y) * size_t(rot.width) * 4;
    for (size_t i = 0; i < size_t(s) * 4; ++i) {
      const uint32_t v = uint32_t(in[i]) << 8;
      out[i] = d == 0 ? uint16_t(v) : uint16_t((v * (255u - d) + uint32_t(out[i]) * d) >> 8);
    }
  }
}

}  // extern "C"
