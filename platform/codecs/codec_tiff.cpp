// TIFF through libtiff on memory, decoded to RGBA32 with straight alpha. Grey and RGB of
// 1..16-bit samples are read sample by sample: unassociated alpha keeps the stored colour
// as it is, associated alpha is divided out once at the samples' precision and rounded;
// every sample goes to 8 bits as round(v x 255 / max). Other photometrics (palette,
// YCbCr, CMYK, ...) go through libtiff's RGBA reader.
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

// Grey or RGB of 1, 2, 4, 8 or 16-bit unsigned samples, any further samples after the
// colours (the first of them is alpha), contiguous or planar, strips or tiles, any
// compression libtiff decodes. These are read sample by sample so that no premultiplied
// 8-bit step stands between the file and the picture.
struct SampleLayout {
  int colours = 0;  // 1 grey, 3 RGB
  bool minIsWhite = false;
  int bits = 0;
  int spp = 0;
  bool alpha = false;
  bool associated = false;  // the colours are premultiplied by alpha
  bool planar = false;
  uint32_t max = 0;         // 2^bits - 1
};

bool sampleLayout(TIFF* t, uint16_t photo, uint16_t bps, uint16_t spp, uint16_t planar,
                  uint16_t extraCount, const uint16_t* extra, SampleLayout& l) {
  uint16_t format = SAMPLEFORMAT_UINT;
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &format);
  if (format != SAMPLEFORMAT_UINT) return false;
  if (bps != 1 && bps != 2 && bps != 4 && bps != 8 && bps != 16) return false;
  if (photo == PHOTOMETRIC_MINISBLACK || photo == PHOTOMETRIC_MINISWHITE) l.colours = 1;
  else if (photo == PHOTOMETRIC_RGB) l.colours = 3;
  else return false;
  if (spp < l.colours || spp > 16) return false;
  if (planar != PLANARCONFIG_CONTIG && planar != PLANARCONFIG_SEPARATE) return false;
  l.minIsWhite = photo == PHOTOMETRIC_MINISWHITE;
  l.bits = bps;
  l.spp = spp;
  // A sample after the colours is alpha, straight unless tagged as premultiplied (an
  // untagged one too: files written without the tag mean straight alpha).
  l.alpha = spp > l.colours;
  l.associated = l.alpha && extraCount > 0 && extra && extra[0] == EXTRASAMPLE_ASSOCALPHA;
  l.planar = planar == PLANARCONFIG_SEPARATE && spp > 1;
  l.max = (1u << bps) - 1;
  return true;
}

// Sample i of a row of packed samples (bits 1..8 most significant first; 16 in native order).
inline uint32_t sampleAt(const uint8_t* row, size_t i, int bits) {
  switch (bits) {
    case 8: return row[i];
    case 16: {
      uint16_t v;
      std::memcpy(&v, row + i * 2, 2);
      return v;
    }
    default: {
      const size_t bit = i * size_t(bits);
      return (uint32_t(row[bit >> 3]) >> (8 - bits - (bit & 7))) & ((1u << bits) - 1);
    }
  }
}

// v of max into 8 bits, rounded.
inline uint8_t to8(uint32_t v, uint32_t max) {
  return uint8_t((uint64_t(v) * 510 + max) / (2 * uint64_t(max)));
}

// A straight colour from a premultiplied one, at the samples' own precision, rounded once.
inline uint8_t unpremultiplied8(uint32_t c, uint32_t a, uint32_t max) {
  if (a == 0) return to8(c, max);
  return uint8_t(std::min<uint64_t>(255, (uint64_t(c) * 510 + a) / (2 * uint64_t(a))));
}

// Reads the picture through per-plane row callbacks. Each unit (strip row or tile row)
// is handed to `put` as (plane, y, x0, samples of cw pixels).
class SampleReader {
 public:
  SampleReader(TIFF* t, const SampleLayout& l, DecodedImage& img) : t_(t), l_(l), img_(img) {}

  bool read() {
    const size_t W = size_t(img_.width), H = size_t(img_.height);
    if (l_.associated && l_.planar) {
      // Planar premultiplied colour needs its alpha first, at full precision.
      try {
        alpha_.assign(W * H, 0);
      } catch (...) {
        return false;
      }
    }
    // Alpha plane first, then the colour planes; later planes are not needed.
    std::vector<int> order;
    if (l_.planar) {
      if (l_.alpha) order.push_back(l_.colours);
      for (int k = 0; k < l_.colours; ++k) order.push_back(k);
    } else {
      order.push_back(0);
    }
    for (int plane : order)
      if (!(TIFFIsTiled(t_) ? readTiles(plane) : readStrips(plane))) return false;
    if (!l_.alpha)
      for (size_t i = 0; i < W * H; ++i) img_.rgba[i * 4 + 3] = 255;
    return true;
  }

 private:
  size_t samplesPerUnitPixel() const { return l_.planar ? 1 : size_t(l_.spp); }
  uint64_t rowBytes(uint64_t pixels) const {
    return (pixels * samplesPerUnitPixel() * uint64_t(l_.bits) + 7) / 8;
  }

  // The row's cw pixels starting at column x0 of row y, from plane `plane`.
  void put(int plane, uint32_t y, uint32_t x0, uint32_t cw, const uint8_t* row) {
    const size_t W = size_t(img_.width);
    uint8_t* dst = img_.rgba.data() + (size_t(y) * W + x0) * 4;
    const uint32_t max = l_.max;
    const int bits = l_.bits;
    auto colour = [&](uint32_t v) { return l_.minIsWhite ? max - v : v; };
    if (!l_.planar) {
      const size_t spp = size_t(l_.spp);
      for (uint32_t x = 0; x < cw; ++x, dst += 4) {
        const size_t s = size_t(x) * spp;
        const uint32_t a = l_.alpha ? sampleAt(row, s + size_t(l_.colours), bits) : max;
        for (int k = 0; k < 3; ++k) {
          const uint32_t c = colour(sampleAt(row, s + size_t(l_.colours == 1 ? 0 : k), bits));
          dst[k] = l_.associated ? unpremultiplied8(c, a, max) : to8(c, max);
        }
        dst[3] = to8(a, max);
      }
      return;
    }
    uint16_t* alphaRow = alpha_.empty() ? nullptr : alpha_.data() + size_t(y) * W + x0;
    if (l_.alpha && plane == l_.colours) {
      for (uint32_t x = 0; x < cw; ++x) {
        const uint32_t a = sampleAt(row, x, bits);
        dst[x * 4 + 3] = to8(a, max);
        if (alphaRow) alphaRow[x] = uint16_t(a);
      }
      return;
    }
    for (uint32_t x = 0; x < cw; ++x) {
      const uint32_t c = colour(sampleAt(row, x, bits));
      const uint8_t v = alphaRow ? unpremultiplied8(c, alphaRow[x], max) : to8(c, max);
      if (l_.colours == 1) dst[x * 4] = dst[x * 4 + 1] = dst[x * 4 + 2] = v;
      else dst[x * 4 + plane] = v;
    }
  }

  // Row by row, one plane after the other, so compressed strips are read in order and
  // only one row is held.
  bool readStrips(int plane) {
    const uint32_t w = uint32_t(img_.width), h = uint32_t(img_.height);
    const uint64_t rb = rowBytes(w);
    if (uint64_t(TIFFScanlineSize64(t_)) != rb) return false;
    std::vector<uint8_t> row(static_cast<size_t>(rb));
    for (uint32_t y = 0; y < h; ++y) {
      if (TIFFReadScanline(t_, row.data(), y, uint16_t(plane)) < 0) return false;
      put(plane, y, 0, w, row.data());
    }
    return true;
  }

  bool readTiles(int plane) {
    const uint32_t w = uint32_t(img_.width), h = uint32_t(img_.height);
    uint32_t tw = 0, th = 0;
    if (!TIFFGetField(t_, TIFFTAG_TILEWIDTH, &tw) || !TIFFGetField(t_, TIFFTAG_TILELENGTH, &th) || tw == 0 ||
        th == 0)
      return false;
    // Tiles larger than the image a little are normal; far larger ones are not honest.
    if (uint64_t(tw) * th > std::max<uint64_t>(uint64_t(w) * h * 4, 1u << 20)) return false;
    const uint64_t rb = rowBytes(tw);
    if (uint64_t(TIFFTileSize64(t_)) != rb * th) return false;
    std::vector<uint8_t> tile(static_cast<size_t>(rb * th));
    for (uint32_t ty = 0; ty < h; ty += th)
      for (uint32_t tx = 0; tx < w; tx += tw) {
        const uint32_t index = TIFFComputeTile(t_, tx, ty, 0, uint16_t(plane));
        if (TIFFReadEncodedTile(t_, index, tile.data(), tmsize_t(tile.size())) != tmsize_t(tile.size()))
          return false;
        const uint32_t cw = std::min(tw, w - tx), ch = std::min(th, h - ty);
        for (uint32_t r = 0; r < ch; ++r) put(plane, ty + r, tx, cw, tile.data() + size_t(r) * rb);
      }
    return true;
  }

  TIFF* t_;
  const SampleLayout& l_;
  DecodedImage& img_;
  std::vector<uint16_t> alpha_;
};

// The file's orientation as libtiff's RGBA reader honours it: mirrored columns for the
// right-hand origins, mirrored rows for the bottom ones (no transposition).
void orient(DecodedImage& img, uint16_t orientation) {
  const bool flipX = orientation == ORIENTATION_TOPRIGHT || orientation == ORIENTATION_BOTRIGHT ||
                     orientation == ORIENTATION_RIGHTTOP || orientation == ORIENTATION_RIGHTBOT;
  const bool flipY = orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_BOTLEFT ||
                     orientation == ORIENTATION_RIGHTBOT || orientation == ORIENTATION_LEFTBOT;
  const size_t W = size_t(img.width), H = size_t(img.height);
  uint32_t* px = reinterpret_cast<uint32_t*>(img.rgba.data());
  if (flipX)
    for (size_t y = 0; y < H; ++y) std::reverse(px + y * W, px + (y + 1) * W);
  if (flipY)
    for (size_t y = 0; y < H / 2; ++y) std::swap_ranges(px + y * W, px + (y + 1) * W, px + (H - 1 - y) * W);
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

  SampleLayout layout;
  if (sampleLayout(t.get(), photo, bps, spp, planar, extraCount, extra, layout)) {
    SampleReader reader(t.get(), layout, tmp);
    if (!reader.read()) return false;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_ORIENTATION, &orientation);
    orient(tmp, orientation);
  } else {
    // Palette, YCbCr, CMYK, Lab and the rest through libtiff's RGBA reader, which gives
    // premultiplied colour only for RGB with alpha (a layout read above), so its
    // colours are taken as they come.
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
    if (photo == PHOTOMETRIC_RGB && extraCount > 0) unpremultiply(dst, W * H);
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
