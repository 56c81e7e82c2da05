// Compressed layer images, as page files store them: one zlib stream of the layer as RGBA32
// rows (bytes r, g, b, a: the high bytes of the RGBA64 channels), width x 4 bytes each, top
// row first, width x height x 4 bytes in all, no header of its own. Loading puts each byte
// back as v << 8, so a round trip keeps every high byte and clears the low bytes.
//
// The picture has the layer's own size (the canvas size for every layer the application
// makes), so a stream only loads into a layer of the size it was made from. A stream that
// is damaged, short or of another size never reaches the layer.
#include "document/exchange.h"
#include "document/guard.h"
#include "pelorin.h"
#include "platform/codecs/deflate.h"
#include "platform/host/memory.h"

namespace plr {
namespace {

constexpr const char* kGetFailText = "GetRGBA32Layer Excpt";
constexpr const char* kLoadFailText = "LoadRGBA32LayerCompressed Excpt";

// A work block from pf::allocBytes, freed on every way out.
struct WorkBlock {
  explicit WorkBlock(size_t bytes) : data(static_cast<uint8_t*>(pf::allocBytes(bytes))) {}
  ~WorkBlock() { pf::freeBytes(data); }
  WorkBlock(const WorkBlock&) = delete;
  WorkBlock& operator=(const WorkBlock&) = delete;
  uint8_t* data;
};

size_t pictureBytes(const LayerRecord& l) { return pixelCount(l.width, l.height) * 4; }

}  // namespace
}  // namespace plr

using namespace plr;

extern "C" {

PLR_API int32_t PLR_GetRGBA32LayerCompressed(uint8_t* dst, int32_t /*pitch*/, int32_t capacity,
                                             int32_t slot) noexcept {
  return guarded(kGetFailText, [&]() -> int32_t {
    const LayerRecord* l = layerWithPixels(slot);
    if (!l || !dst || capacity <= 0) return 0;
    size_t bytes = pictureBytes(*l);
    if (bytes == 0) return 0;
    WorkBlock work(bytes);
    if (!work.data) {
      setLastError(kGetFailText);
      return 0;
    }
    RGBA64ReadJob job;
    job.src = l->pixels;
    job.srcRowElems = size_t(l->width) * 4;
    job.dst = work.data;
    job.dstPitch = size_t(l->width) * 4;
    job.width = l->width;
    job.height = l->height;
    readRGBA32(job);
    // 0 when the stream does not fit: a cut-off stream is never handed out.
    return int32_t(pf::compressZlib(work.data, bytes, dst, size_t(capacity), kLayerImageZlibLevel));
  });
}

PLR_API int32_t PLR_LoadRGBA32LayerCompressed(const uint8_t* stream, int32_t /*pitch*/, int32_t length,
                                              int32_t slot) noexcept {
  return guarded(kLoadFailText, [&]() -> int32_t {
    LayerRecord* l = layerWithPixels(slot);
    if (!l) return 0;
    size_t bytes = pictureBytes(*l);
    if (bytes == 0) return 0;
    if (!stream || length <= 0) {
      setLastError(kLoadFailText);
      return 0;
    }
    WorkBlock work(bytes);
    if (!work.data) return 0;  // short of memory: nothing happens, the stream may be fine
    if (!pf::decompressZlibExact(stream, size_t(length), work.data, bytes)) {
      setLastError(kLoadFailText);
      return 0;
    }
    return loadRGBA32IntoSlot(work.data, l->width * 4, slot, l->width, l->height, false) ? 1 : 0;
  });
}

}  // extern "C"
