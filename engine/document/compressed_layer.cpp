// Compressed layer images, as page files store them: one zlib stream of the layer as RGBA32
// rows (bytes r, g, b, a: the high bytes of the RGBA64 channels), width x 4 bytes each, top
// row first, width x height x 4 bytes in all, no header of its own. Loading puts each byte
// back as v << 8, so a round trip keeps every high byte and clears the low bytes.
//
// The save converts and compresses the layer a strip of rows at a time (ISA-L's igzip at
// level kStripLevel, measured fastest and smallest of its levels on painted layers), so it
// needs no buffer of the whole picture.
//
// The picture has the layer's own size (the canvas size for every layer the application
// makes), so a stream only loads into a layer of the size it was made from. A stream that
// is damaged, short or of another size never reaches the layer.
#include <algorithm>
#include <cstdint>

#include "document/exchange.h"
#include "document/guard.h"
#include "pelorin.h"
#include "platform/codecs/deflate.h"
#include "platform/codecs/zlib_strips.h"
#include "platform/host/huge_pages.h"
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

constexpr int kStripLevel = 2;
constexpr size_t kStripBytes = size_t(256) << 10;  // a strip stays in the core's own cache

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
    const size_t rowBytes = size_t(l->width) * 4;
    const int32_t stripRows = int32_t(std::max<size_t>(1, std::min<size_t>(kStripBytes / rowBytes, size_t(l->height))));
    WorkBlock strip(rowBytes * size_t(stripRows));
    if (!strip.data) {
      setLastError(kGetFailText);
      return 0;
    }
    pf::ZlibStripWriter writer(dst, size_t(capacity), kStripLevel);
    RGBA64ReadJob job;
    job.srcRowElems = size_t(l->width) * 4;
    job.dst = strip.data;
    job.dstPitch = rowBytes;
    job.width = l->width;
    for (int32_t y = 0; y < l->height; y += stripRows) {
      job.src = l->pixels + size_t(y) * job.srcRowElems;
      job.height = std::min(stripRows, l->height - y);
      readRGBA32(job);
      // Fails once the stream does not fit: a cut-off stream is never handed out.
      if (!writer.append(strip.data, rowBytes * size_t(job.height), y + job.height >= l->height)) return 0;
    }
    return int32_t(writer.finish());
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
    // The whole picture first: a damaged stream is only known at its end, and must not
    // reach the layer. Huge pages: small-page faults on a fresh block of a whole picture
    // cost about a third of the inflate itself.
    pf::HugeBlock work(bytes);
    if (!work) return 0;  // short of memory: nothing happens, the stream may be fine
    if (!pf::decompressZlibExact(stream, size_t(length), work.data(), bytes)) {
      setLastError(kLoadFailText);
      return 0;
    }
    return loadRGBA32IntoSlot(work.data(), l->width * 4, slot, l->width, l->height, false) ? 1 : 0;
  });
}

}  // extern "C"
