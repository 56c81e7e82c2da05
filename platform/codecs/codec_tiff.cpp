// TIFF through libtiff on memory. Plain 8-bit RGB(A) strips are read row by row so their
// alpha stays exact; every other layout goes through libtiff's RGBA reader (whose
// associated alpha is turned back into straight alpha). Decoded to RGBA32.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <memory>

#include "platform/codecs/codec_internal.h"

namespace pf {
namespace codec {
namespace {

// libtiff's largest single allocation, scaled to the largest image accepted.
tmsize_t maxTiffAlloc(int32_t maxSide) {
  double v = double(maxSide) * double(maxSide) * 8.0;
  return tmsize_t(std::min(512.0 * (1 << 20), std::max(16.0 * (1 << 20), v)));
}

struct MemIO {
  const uint8_t* src = nullptr;  // reading
  size_t srcSize = 0;
  std::vector<uint8_t>* out = nullptr;  // writing
  uint64_t pos = 0;
  size_t size() const { return out ? out->size() : srcSize; }
  const uint8_t* data() const { return out ? out->data() : src; }
};

tmsize_t ioRead(thandle_t h, void* buf, tmsize_t len) {
  MemIO* m = static_cast<MemIO*>(h);
  if (len < 0) return -1;
  size_t sz = m->size();
  if (m->pos >= sz) return 0;
  size_t k = std::min<uint64_t>(uint64_t(len), sz - m->pos);
  std::memcpy(buf, m->data() + m->pos, k);
  m->pos += k;
  return tmsize_t(k);
}

tmsize_t ioWrite(thandle_t h, void* buf, tmsize_t len) {
  MemIO* m = static_cast<MemIO*>(h);
  if (!m->out || len < 0) return -1;
  try {
    uint64_t end = m->pos + uint64_t(len);
    if (end > (uint64_t(1) << 32)) return -1;
    if (end > m->out->size()) m->out->resize(size_t(end));
    std::memcpy(m->out->data() + m->pos, buf, size_t(len));
    m->pos = end;
    return len;
  } catch (...) {
    return -1;
  }
}

toff_t ioSeek(thandle_t h, toff_t off, int whence) {
  MemIO* m = static_cast<MemIO*>(h);
  uint64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : m->size();
  uint64_t np = base + off;
  if (np > (uint64_t(1) << 40)) return toff_t(-1);
  m->pos = np;
  return np;
}

int ioClose(thandle_t) { return 0; }
toff_t ioSize(thandle_t h) { return static_cast<MemIO*>(h)->size(); }
int ioMap(thandle_t, void**, toff_t*) { return 0; }
void ioUnmap(thandle_t, void*, toff_t) {}

int quietHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct Options {
  TIFFOpenOptions* o = TIFFOpenOptionsAlloc();
  explicit Options(int32_t maxSide = kMaxDecodeSide) {
    if (o) {
      TIFFOpenOptionsSetMaxSingleMemAlloc(o, maxTiffAlloc(maxSide));
      TIFFOpenOptionsSetErrorHandlerExtR(o, quietHandler, nullptr);
      TIFFOpenOptionsSetWarningHandlerExtR(o, quietHandler, nullptr);
    }
  }
  ~Options() {
    if (o) TIFFOpenOptionsFree(o);
  }
};

struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

TiffPtr openRead(MemIO& io, const Options& opts) {
  if (!opts.o) return nullptr;
  return TiffPtr(TIFFClientOpenExt("memory", "rm", &io, ioRead, ioWrite, ioSeek, ioClose,
                                   ioSize, ioMap, ioUnmap, opts.o));
}

void unpremultiply(uint8_t* px, size_t count) {
  for (size_t i = 0; i < count; ++i, px += 4) {
    unsigned a = px[3];
    if (a == 0 || a == 255) continue;
    for (int c = 0; c < 3; ++c) px[c] = uint8_t(std::min(255u, (px[c] * 255u + a / 2) / a));
  }
}

}  // namespace

bool decodeTIFF(const uint8_t* d, size_t n, DecodedImage& img, const DecodeOptions& o) {
  MemIO io;
  io.src = d;
  io.srcSize = n;
  Options opts(o.maxSide);
  TiffPtr t = openRead(io, opts);
  if (!t) return false;
  uint32_t w = 0, h = 0;
  if (!TIFFGetField(t.get(), TIFFTAG_IMAGEWIDTH, &w) ||
      !TIFFGetField(t.get(), TIFFTAG_IMAGELENGTH, &h) || !sidesOk(w, h, o.maxSide))
    return false;
  uint16_t bps = 1, spp = 1, photo = 0, planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(t.get(), TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(t.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(t.get(), TIFFTAG_PLANARCONFIG, &planar);
  if (!TIFFGetField(t.get(), TIFFTAG_PHOTOMETRIC, &photo)) photo = 0xFFFF;
  uint16_t extraCount = 0;
  uint16_t* extra = nullptr;
  TIFFGetField(t.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
  bool assoc = extraCount > 0 && extra && extra[0] == EXTRASAMPLE_ASSOCALPHA;

  DecodedImage tmp;
  tmp.bitsPerPixel = int32_t(bps) * int32_t(spp);
  float rx = 0, ry = 0;
  uint16_t unit = RESUNIT_INCH;
  if (TIFFGetField(t.get(), TIFFTAG_XRESOLUTION, &rx) &&
      TIFFGetField(t.get(), TIFFTAG_YRESOLUTION, &ry)) {
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
    double f = unit == RESUNIT_INCH ? 1.0 : unit == RESUNIT_CENTIMETER ? 2.54 : 0.0;
    if (rx > 0 && ry > 0 && rx < 1e7f && ry < 1e7f) {
      tmp.dpiX = rx * f;
      tmp.dpiY = ry * f;
    }
  }
  if (!allocImage(tmp, w, h, o.maxSide)) return false;
  size_t W = w, H = h;

  bool plain = photo == PHOTOMETRIC_RGB && bps == 8 && (spp == 3 || spp == 4) &&
               planar == PLANARCONFIG_CONTIG;
  uint32_t tw = 0, th = 0;
  if (plain && TIFFIsTiled(t.get())) {
    if (!TIFFGetField(t.get(), TIFFTAG_TILEWIDTH, &tw) || !TIFFGetField(t.get(), TIFFTAG_TILELENGTH, &th) ||
        tw == 0 || th == 0 || TIFFTileSize64(t.get()) != uint64_t(tw) * th * spp)
      return false;
    // Tiles larger than the image a little are normal; far larger ones are not honest.
    if (uint64_t(tw) * th > std::max<uint64_t>(uint64_t(W) * H * 4, 1u << 20)) return false;
    std::vector<uint8_t> tile(size_t(tw) * th * spp);
    for (uint32_t ty = 0; ty < h; ty += th)
      for (uint32_t tx = 0; tx < w; tx += tw) {
        if (TIFFReadTile(t.get(), tile.data(), tx, ty, 0, 0) < 0) return false;
        uint32_t cw = std::min(tw, w - tx), ch = std::min(th, h - ty);
        for (uint32_t y = 0; y < ch; ++y) {
          const uint8_t* src = tile.data() + size_t(y) * tw * spp;
          uint8_t* dst = tmp.rgba.data() + (size_t(ty + y) * W + tx) * 4;
          for (size_t x = 0; x < cw; ++x) {
            dst[x * 4] = src[x * spp];
            dst[x * 4 + 1] = src[x * spp + 1];
            dst[x * 4 + 2] = src[x * spp + 2];
            dst[x * 4 + 3] = spp == 4 ? src[x * spp + 3] : 255;
          }
        }
      }
    if (spp == 4 && assoc) unpremultiply(tmp.rgba.data(), W * H);
  } else if (plain && TIFFScanlineSize64(t.get()) == uint64_t(W) * spp) {
    std::vector<uint8_t> row(W * spp);
    for (uint32_t y = 0; y < h; ++y) {
      if (TIFFReadScanline(t.get(), row.data(), y, 0) < 0) return false;
      uint8_t* dst = tmp.rgba.data() + size_t(y) * W * 4;
      for (size_t x = 0; x < W; ++x) {
        dst[x * 4] = row[x * spp];
        dst[x * 4 + 1] = row[x * spp + 1];
        dst[x * 4 + 2] = row[x * spp + 2];
        dst[x * 4 + 3] = spp == 4 ? row[x * spp + 3] : 255;
      }
    }
    if (spp == 4 && assoc) unpremultiply(tmp.rgba.data(), W * H);
  } else {
    char msg[1024];
    if (!TIFFRGBAImageOK(t.get(), msg)) return false;
    std::vector<uint32_t> raster(W * H);
    if (!TIFFReadRGBAImageOriented(t.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 0))
      return false;
    uint8_t* dst = tmp.rgba.data();
    for (size_t i = 0; i < W * H; ++i) {
      uint32_t v = raster[i];
      dst[i * 4] = uint8_t(TIFFGetR(v));
      dst[i * 4 + 1] = uint8_t(TIFFGetG(v));
      dst[i * 4 + 2] = uint8_t(TIFFGetB(v));
      dst[i * 4 + 3] = uint8_t(TIFFGetA(v));
    }
    if (extraCount > 0) unpremultiply(dst, W * H);
  }
  img = std::move(tmp);
  return true;
}

bool resolutionTIFF(const uint8_t* d, size_t n, ResolutionRecord& rec) {
  MemIO io;
  io.src = d;
  io.srcSize = n;
  Options opts;
  TiffPtr t = openRead(io, opts);
  if (!t) return false;
  rec = ResolutionRecord{};
  rec.unit = RESUNIT_NONE;
  float rx = 0, ry = 0;
  if (TIFFGetField(t.get(), TIFFTAG_XRESOLUTION, &rx)) {
    TIFFGetField(t.get(), TIFFTAG_YRESOLUTION, &ry);
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
    auto toU32 = [](float v) -> uint32_t {
      double x = v;
      if (!(x > 0)) return 0;
      if (x > 4294967295.0) return 0xFFFFFFFFu;
      return uint32_t(x);
    };
    rec.x = toU32(rx);
    rec.y = toU32(ry);
    rec.unit = unit;
  }
  return true;
}

}  // namespace codec

bool encodeTIFF32(const uint8_t* rgba, int32_t w, int32_t h, int32_t dpi,
                  std::vector<uint8_t>& out) {
  if (!rgba || !codec::encodeSidesOk(w, h)) return false;
  try {
    std::vector<uint8_t> o;
    codec::MemIO io;
    io.out = &o;
    codec::Options opts;
    if (!opts.o) return false;
    TIFF* t = TIFFClientOpenExt("memory", "wm", &io, codec::ioRead, codec::ioWrite,
                                codec::ioSeek, codec::ioClose, codec::ioSize, codec::ioMap,
                                codec::ioUnmap, opts.o);
    if (!t) return false;
    uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    bool ok = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w)) &&
              TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h)) &&
              TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8) &&
              TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4) &&
              TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
              TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra) &&
              TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
              TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
              TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    if (ok && dpi > 0) {
      ok = TIFFSetField(t, TIFFTAG_XRESOLUTION, float(dpi)) &&
           TIFFSetField(t, TIFFTAG_YRESOLUTION, float(dpi)) &&
           TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    std::vector<uint8_t> row(size_t(w) * 4);
    for (int32_t y = 0; ok && y < h; ++y) {
      std::memcpy(row.data(), rgba + size_t(y) * size_t(w) * 4, row.size());
      ok = TIFFWriteScanline(t, row.data(), uint32_t(y), 0) >= 0;
    }
    if (ok) ok = TIFFFlush(t) != 0;
    TIFFClose(t);
    if (!ok) return false;
    out.swap(o);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace pf
