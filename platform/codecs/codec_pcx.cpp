// PCX: 1-, 2-, 4- and 8-bit palette images, 24-bit (three planes) and 32-bit (four planes),
// run-length coded or plain. Decoded to RGBA32; written as 24-bit, three planes, coded.
#include "platform/codecs/codec_internal.h"

namespace pf {
namespace codec {

bool looksLikePCX(const uint8_t* d, size_t n) {
  if (n < 128 || d[0] != 0x0A) return false;
  uint8_t v = d[1];
  if (v != 0 && v != 2 && v != 3 && v != 4 && v != 5) return false;
  if (d[2] > 1) return false;
  uint8_t bpp = d[3];
  if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8) return false;
  uint8_t planes = d[65];
  return planes >= 1 && planes <= 4;
}

bool decodePCX(const uint8_t* d, size_t n, DecodedImage& img, const DecodeOptions& o) {
  if (!looksLikePCX(d, n)) return false;
  Reader r(d, n);
  r.seek(2);
  bool rle = r.u8() == 1;
  int bpp = r.u8();
  int64_t x0 = r.u16le(), y0 = r.u16le(), x1 = r.u16le(), y1 = r.u16le();
  uint16_t hdpi = r.u16le(), vdpi = r.u16le();
  const uint8_t* ega = r.take(48);
  r.u8();
  int planes = r.u8();
  size_t bpl = r.u16le();
  if (r.bad) return false;
  int64_t w = x1 - x0 + 1, h = y1 - y0 + 1;
  if (!sidesOk(w, h, o.maxSide)) return false;
  size_t W = size_t(w), H = size_t(h);
  size_t minBpl = (W * size_t(bpp) + 7) / 8;
  if (bpl < minBpl || bpl > minBpl + 64) return false;
  bool truecolour = bpp == 8 && (planes == 3 || planes == 4);
  bool paletted = (bpp == 8 && planes == 1) || (bpp == 1 && planes <= 4) ||
                  ((bpp == 2 || bpp == 4) && planes == 1);
  if (!truecolour && !paletted) return false;

  size_t lineBytes = bpl * size_t(planes);
  size_t total = lineBytes * H;
  // A run codes at most 63 bytes in two: no file can honestly claim more than that.
  if (total > (n - 128) * (rle ? 32 : 1)) return false;
  std::vector<uint8_t> raw;
  raw.resize(total);
  r.seek(128);
  if (rle) {
    size_t got = 0;
    while (got < total) {
      uint8_t c = r.u8();
      if (r.bad) return false;
      if ((c & 0xC0) == 0xC0) {
        size_t cnt = c & 0x3F;
        uint8_t v = r.u8();
        if (r.bad) return false;
        if (cnt > total - got) cnt = total - got;
        std::memset(raw.data() + got, v, cnt);
        got += cnt;
      } else {
        raw[got++] = c;
      }
    }
  } else {
    const uint8_t* p = r.take(total);
    if (!p) return false;
    std::memcpy(raw.data(), p, total);
  }

  uint32_t palette[256] = {};
  if (bpp == 8 && planes == 1) {
    if (n >= 128 + 769 && d[n - 769] == 0x0C) {
      const uint8_t* p = d + n - 768;
      for (int i = 0; i < 256; ++i)
        palette[i] = uint32_t(p[i * 3]) | (uint32_t(p[i * 3 + 1]) << 8) | (uint32_t(p[i * 3 + 2]) << 16);
    } else {
      for (uint32_t i = 0; i < 256; ++i) palette[i] = i | (i << 8) | (i << 16);
    }
  } else if (bpp == 1 && planes == 1) {
    palette[0] = 0;
    palette[1] = 0xFFFFFF;
  } else if (paletted) {
    for (int i = 0; i < 16; ++i)
      palette[i] = uint32_t(ega[i * 3]) | (uint32_t(ega[i * 3 + 1]) << 8) | (uint32_t(ega[i * 3 + 2]) << 16);
  }

  DecodedImage tmp;
  if (!allocImage(tmp, w, h, o.maxSide)) return false;
  tmp.bitsPerPixel = bpp * planes;
  if (hdpi && vdpi && hdpi != 0xFFFF) {
    tmp.dpiX = hdpi;
    tmp.dpiY = vdpi;
  }
  for (size_t y = 0; y < H; ++y) {
    const uint8_t* line = raw.data() + y * lineBytes;
    uint8_t* dst = tmp.rgba.data() + y * W * 4;
    for (size_t x = 0; x < W; ++x) {
      uint8_t* px = dst + x * 4;
      if (truecolour) {
        px[0] = line[x];
        px[1] = line[bpl + x];
        px[2] = line[2 * bpl + x];
        px[3] = planes == 4 ? line[3 * bpl + x] : 255;
        continue;
      }
      unsigned v = 0;
      if (bpp == 8) {
        v = line[x];
      } else if (bpp == 1) {
        for (int p = 0; p < planes; ++p)
          v |= unsigned((line[size_t(p) * bpl + x / 8] >> (7 - (x & 7))) & 1) << p;
      } else {
        size_t bit = x * size_t(bpp);
        v = (line[bit / 8] >> (8 - bpp - (bit & 7))) & ((1u << bpp) - 1);
      }
      uint32_t c = palette[v & 0xFF];
      px[0] = uint8_t(c);
      px[1] = uint8_t(c >> 8);
      px[2] = uint8_t(c >> 16);
      px[3] = 255;
    }
  }
  img = std::move(tmp);
  return true;
}

}  // namespace codec

bool encodePCX24(const uint8_t* rgb, int32_t w, int32_t h, std::vector<uint8_t>& out) {
  if (!rgb || !codec::encodeSidesOk(w, h)) return false;
  try {
    size_t W = size_t(w), H = size_t(h);
    size_t bpl = W + (W & 1);
    std::vector<uint8_t> o(128, 0);
    o[0] = 0x0A;
    o[1] = 5;
    o[2] = 1;
    o[3] = 8;
    auto set16 = [&o](size_t at, uint32_t v) {
      o[at] = uint8_t(v);
      o[at + 1] = uint8_t(v >> 8);
    };
    set16(8, uint32_t(w - 1));
    set16(10, uint32_t(h - 1));
    set16(12, 72);
    set16(14, 72);
    o[65] = 3;
    set16(66, uint32_t(bpl));
    set16(68, 1);
    std::vector<uint8_t> plane(bpl, 0);
    for (size_t y = 0; y < H; ++y) {
      const uint8_t* s = rgb + y * W * 3;
      for (int c = 0; c < 3; ++c) {
        for (size_t x = 0; x < W; ++x) plane[x] = s[x * 3 + size_t(c)];
        size_t i = 0;
        while (i < bpl) {
          size_t run = 1;
          while (i + run < bpl && run < 63 && plane[i + run] == plane[i]) ++run;
          if (run > 1 || (plane[i] & 0xC0) == 0xC0) o.push_back(uint8_t(0xC0 | run));
          o.push_back(plane[i]);
          i += run;
        }
      }
    }
    out.swap(o);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace pf
