// GIF through giflib. Reading gives the first frame placed on its logical screen
// (uncovered pixels and the transparent index come out transparent), as RGBA32.
// Writing takes an 8-bit indexed image and a 256-entry palette (0x00BBGGRR words).
#include <gif_lib.h>

#include <algorithm>
#include <memory>

#include "platform/codecs/codec_internal.h"

namespace pf {
namespace codec {
namespace {

// Runs giflib over memory instead of files: readFn and writeFn find their MemSource or MemSink
// through UserData. decodeGIF walks the records in order, keeping the transparent index from a
// graphics control extension until the first image arrives, then paints that image onto the canvas
// and stops. encodeGIF8 writes one image into a local vector and swaps it out only after giflib
// has closed without error.
int readFn(GifFileType* g, GifByteType* buf, int len) {
  MemSource* s = static_cast<MemSource*>(g->UserData);
  if (len <= 0) return 0;
  // At the end of the data this returns fewer bytes than asked, which giflib takes as a read
  // error.
  size_t k = std::min(size_t(len), s->n - s->pos);
  std::memcpy(buf, s->p + s->pos, k);
  s->pos += k;
  return int(k);
}

// Closes the decoder on each return path of decodeGIF through the unique_ptr.
struct GifCloser {
  void operator()(GifFileType* g) const {
    int err = 0;
    DGifCloseFile(g, &err);
  }
};

bool skipExtensionBlocks(GifFileType* g, GifByteType* block) {
  int guard = 0;
  while (block) {
    if (DGifGetExtensionNext(g, &block) == GIF_ERROR) return false;
    if (++guard > (1 << 24)) return false;
  }
  return true;
}

struct MemSink {
  std::vector<uint8_t>* out;
  bool failed;
};

int writeFn(GifFileType* g, const GifByteType* buf, int len) {
  MemSink* s = static_cast<MemSink*>(g->UserData);
  // giflib is C code, so an exception from the vector must not pass through it; a count of 0
  // reports the failure instead.
  try {
    s->out->insert(s->out->end(), buf, buf + len);
    return len;
  } catch (...) {
    s->failed = true;
    return 0;
  }
}

}  // namespace

bool decodeGIF(const uint8_t* d, size_t n, DecodedImage& img, const DecodeOptions& o) {
  MemSource src{d, n, 0};
  int err = 0;
  std::unique_ptr<GifFileType, GifCloser> g(DGifOpen(&src, readFn, &err));
  if (!g) return false;
  // -1 matches no pixel, since indices are 0..255.
  int transparent = -1;
  GifRecordType type;
  for (int records = 0; records < (1 << 20); ++records) {
    if (DGifGetRecordType(g.get(), &type) == GIF_ERROR) return false;
    if (type == TERMINATE_RECORD_TYPE) return false;  // no image at all
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(g.get(), &code, &block) == GIF_ERROR) return false;
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
          transparent = gcb.TransparentColor;
      }
      // The remaining sub-blocks must be read before the next record type can be.
      if (!skipExtensionBlocks(g.get(), block)) return false;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) return false;
    if (DGifGetImageDesc(g.get()) == GIF_ERROR) return false;
    const GifImageDesc& desc = g->Image;
    int64_t fl = desc.Left, ft = desc.Top, fw = desc.Width, fh = desc.Height;
    if (!sidesOk(fw, fh, o.maxSide)) return false;
    int64_t cw = g->SWidth, ch = g->SHeight;
    // Grows the canvas when the frame sticks out: a 100-wide screen with a 40-wide frame at 80
    // gives 120. The row pointers below rely on this.
    cw = std::max(cw, fl + fw);
    ch = std::max(ch, ft + fh);
    if (!sidesOk(cw, ch, o.maxSide)) return false;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : g->SColorMap;
    if (!map || !map->Colors || map->ColorCount < 1) return false;
    DecodedImage tmp;
    if (!allocImage(tmp, cw, ch, o.maxSide)) return false;
    tmp.bitsPerPixel = map->BitsPerPixel;
    std::vector<GifPixelType> line(static_cast<size_t>(fw));
    // Interlaced rows arrive in four passes; for 10 rows the order is 0, 8, 4, 2, 6, 1, 3, 5, 7,
    // 9.
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      int64_t y0 = desc.Interlace ? kStart[pass] : 0, dy = desc.Interlace ? kStep[pass] : 1;
      for (int64_t y = y0; y < fh; y += dy) {
        if (DGifGetLine(g.get(), line.data(), int(fw)) == GIF_ERROR) return false;
        uint8_t* dst = tmp.rgba.data() + (size_t(ft + y) * size_t(cw) + size_t(fl)) * 4;
        for (int64_t x = 0; x < fw; ++x) {
          int v = line[size_t(x)];
          if (v == transparent) continue;
          // An index past the colour table keeps the zeros from allocImage and comes out opaque
          // black.
          if (v < map->ColorCount) {
            dst[x * 4] = map->Colors[v].Red;
            dst[x * 4 + 1] = map->Colors[v].Green;
            dst[x * 4 + 2] = map->Colors[v].Blue;
          }
          dst[x * 4 + 3] = 255;
        }
      }
    }
    img = std::move(tmp);
    return true;
  }
  return false;
}

}  // namespace codec

bool encodeGIF8(const uint8_t* index, int32_t w, int32_t h, const Palette256& palette,
                std::vector<uint8_t>& out) {
  if (!index || !codec::encodeSidesOk(w, h)) return false;
  try {
    std::vector<uint8_t> o;
    codec::MemSink sink{&o, false};
    int err = 0;
    GifFileType* g = EGifOpen(&sink, codec::writeFn, &err);
    if (!g) return false;
    GifColorType colors[256];
    for (int i = 0; i < 256; ++i) {
      colors[i].Red = uint8_t(palette.entries[i]);
      colors[i].Green = uint8_t(palette.entries[i] >> 8);
      colors[i].Blue = uint8_t(palette.entries[i] >> 16);
    }
    ColorMapObject* map = GifMakeMapObject(256, colors);
    bool ok = map != nullptr;
    ok = ok && EGifPutScreenDesc(g, w, h, 8, 0, map) == GIF_OK;
    ok = ok && EGifPutImageDesc(g, 0, 0, w, h, false, nullptr) == GIF_OK;
    // After a failed step `ok` skips the rest, but the map is still freed and the encoder still
    // closed.
    for (int32_t y = 0; ok && y < h; ++y)
      ok = EGifPutLine(g, const_cast<GifPixelType*>(index + size_t(y) * size_t(w)), w) == GIF_OK;
    if (map) GifFreeMapObject(map);
    // The close comes first in the expression so that && cannot skip it; it also writes the
    // trailer, so its failure counts.
    ok = (EGifCloseFile(g, &err) == GIF_OK) && ok;
    if (!ok || sink.failed) return false;
    out.swap(o);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace pf
