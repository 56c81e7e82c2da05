// TGA: colour-mapped, true-colour and grey images, plain or run-length coded, 8 to 32
// bits, any origin corner. Decoded to RGBA32. Written as 32-bit uncompressed, bottom-up,
// blue, green, red, alpha, 8 alpha bits, with the version 2 footer.
#include "platform/codecs/codec_internal.h"

namespace pf {
namespace codec {
namespace {

struct Header {
  int idLen, cmType, type, cmFirst, cmLen, cmBits, bpp, desc;
  int64_t w, h;
};

bool readHeader(const uint8_t* d, size_t n, Header& t) {
  if (n < 18) return false;
  Reader r(d, n);
  t.idLen = r.u8();
  t.cmType = r.u8();
  t.type = r.u8();
  t.cmFirst = r.u16le();
  t.cmLen = r.u16le();
  t.cmBits = r.u8();
  r.skip(4);
  t.w = r.u16le();
  t.h = r.u16le();
  t.bpp = r.u8();
  t.desc = r.u8();
  if (r.bad || t.cmType > 1 || (t.desc & 0xC0)) return false;
  int base = t.type & ~8;
  if (t.type != 1 && t.type != 2 && t.type != 3 && t.type != 9 && t.type != 10 && t.type != 11)
    return false;
  if (base == 1) {
    if (t.cmType != 1 || (t.bpp != 8 && t.bpp != 16)) return false;
    if (t.cmBits != 15 && t.cmBits != 16 && t.cmBits != 24 && t.cmBits != 32) return false;
  } else if (base == 2) {
    if (t.bpp != 15 && t.bpp != 16 && t.bpp != 24 && t.bpp != 32) return false;
  } else {
    if (t.bpp != 8 && t.bpp != 16) return false;
  }
  return t.w >= 1 && t.h >= 1;
}

// One stored pixel (bpp bits) to RGBA, for true-colour and colour-map entries.
void unpackColour(const uint8_t* p, int bits, bool alphaBit, uint8_t* o) {
  switch (bits) {
    case 15:
    case 16: {
      unsigned v = unsigned(p[0] | (p[1] << 8));
      o[0] = uint8_t(((v >> 10) & 31) * 255 / 31);
      o[1] = uint8_t(((v >> 5) & 31) * 255 / 31);
      o[2] = uint8_t((v & 31) * 255 / 31);
      o[3] = (bits == 16 && alphaBit) ? ((v & 0x8000) ? 255 : 0) : 255;
      break;
    }
    case 24:
      o[0] = p[2];
      o[1] = p[1];
      o[2] = p[0];
      o[3] = 255;
      break;
    default:
      o[0] = p[2];
      o[1] = p[1];
      o[2] = p[0];
      o[3] = p[3];
      break;
  }
}

}  // namespace

bool looksLikeTGA(const uint8_t* d, size_t n) {
  Header t;
  if (!readHeader(d, n, t)) return false;
  if (t.cmType == 1 && t.cmBits != 15 && t.cmBits != 16 && t.cmBits != 24 && t.cmBits != 32)
    return false;
  return true;
}

bool decodeTGA(const uint8_t* d, size_t n, DecodedImage& img, const DecodeOptions& o) {
  Header t;
  if (!readHeader(d, n, t) || !sidesOk(t.w, t.h, o.maxSide)) return false;
  Reader r(d, n);
  r.seek(18 + size_t(t.idLen));
  int attrBits = t.desc & 0x0F;
  std::vector<uint8_t> cmap;
  if (t.cmType == 1) {
    size_t eb = size_t((t.cmBits + 7) / 8);
    const uint8_t* p = r.take(eb * size_t(t.cmLen));
    if (!p) return false;
    cmap.resize(size_t(t.cmLen) * 4);
    for (int i = 0; i < t.cmLen; ++i)
      unpackColour(p + size_t(i) * eb, t.cmBits, attrBits > 0, cmap.data() + size_t(i) * 4);
  }
  int base = t.type & ~8;
  bool rle = t.type & 8;
  size_t W = size_t(t.w), H = size_t(t.h), count = W * H;
  size_t pb = size_t((t.bpp + 7) / 8);
  // A run packet codes at most 128 pixels in 1 + pb bytes.
  if (rle ? count > r.left() / (1 + pb) * 128 + 128 : count * pb > r.left()) return false;

  DecodedImage tmp;
  if (!allocImage(tmp, t.w, t.h, o.maxSide)) return false;
  tmp.bitsPerPixel = t.bpp;
  std::vector<uint8_t> px(count * 4);
  auto convert = [&](const uint8_t* s, uint8_t* dst) -> bool {
    if (base == 1) {
      unsigned idx = pb == 1 ? s[0] : unsigned(s[0] | (s[1] << 8));
      if (idx < unsigned(t.cmFirst) || idx - unsigned(t.cmFirst) >= unsigned(t.cmLen)) {
        dst[0] = dst[1] = dst[2] = 0;
        dst[3] = 255;
        return true;
      }
      std::memcpy(dst, cmap.data() + (idx - unsigned(t.cmFirst)) * 4, 4);
    } else if (base == 2) {
      unpackColour(s, t.bpp, attrBits > 0, dst);
    } else {
      dst[0] = dst[1] = dst[2] = s[0];
      dst[3] = pb == 2 ? s[1] : 255;
    }
    return true;
  };
  size_t i = 0;
  while (i < count) {
    if (rle) {
      uint8_t hdr = r.u8();
      size_t k = size_t(hdr & 0x7F) + 1;
      if (r.bad) return false;
      if (k > count - i) k = count - i;
      if (hdr & 0x80) {
        const uint8_t* s = r.take(pb);
        if (!s) return false;
        uint8_t one[4];
        convert(s, one);
        for (size_t j = 0; j < k; ++j) std::memcpy(px.data() + (i + j) * 4, one, 4);
      } else {
        const uint8_t* s = r.take(pb * k);
        if (!s) return false;
        for (size_t j = 0; j < k; ++j) convert(s + j * pb, px.data() + (i + j) * 4);
      }
      i += k;
    } else {
      const uint8_t* s = r.take(pb * count);
      if (!s) return false;
      for (size_t j = 0; j < count; ++j) convert(s + j * pb, px.data() + j * 4);
      i = count;
    }
  }
  // 32-bit files that declare no alpha bits and leave the bytes zero mean no alpha.
  if (t.bpp == 32 && base == 2 && attrBits == 0) {
    bool any = false;
    for (size_t j = 3; j < px.size() && !any; j += 4) any = px[j] != 0;
    if (!any)
      for (size_t j = 3; j < px.size(); j += 4) px[j] = 255;
  }
  bool topDown = t.desc & 0x20, rightToLeft = t.desc & 0x10;
  for (size_t y = 0; y < H; ++y) {
    const uint8_t* src = px.data() + (topDown ? y : H - 1 - y) * W * 4;
    uint8_t* dst = tmp.rgba.data() + y * W * 4;
    if (!rightToLeft) {
      std::memcpy(dst, src, W * 4);
    } else {
      for (size_t x = 0; x < W; ++x) std::memcpy(dst + x * 4, src + (W - 1 - x) * 4, 4);
    }
  }
  img = std::move(tmp);
  return true;
}

}  // namespace codec

bool encodeTGA32(const uint8_t* rgba, int32_t w, int32_t h, std::vector<uint8_t>& out) {
  if (!rgba || !codec::encodeSidesOk(w, h)) return false;
  try {
    size_t W = size_t(w), H = size_t(h);
    std::vector<uint8_t> o(18, 0);
    o[2] = 2;
    o[12] = uint8_t(w);
    o[13] = uint8_t(w >> 8);
    o[14] = uint8_t(h);
    o[15] = uint8_t(h >> 8);
    o[16] = 32;
    o[17] = 0x08;
    o.resize(18 + W * H * 4);
    for (size_t y = 0; y < H; ++y) {
      const uint8_t* s = rgba + (H - 1 - y) * W * 4;
      uint8_t* dst = o.data() + 18 + y * W * 4;
      for (size_t x = 0; x < W; ++x) {
        dst[x * 4] = s[x * 4 + 2];
        dst[x * 4 + 1] = s[x * 4 + 1];
        dst[x * 4 + 2] = s[x * 4];
        dst[x * 4 + 3] = s[x * 4 + 3];
      }
    }
    codec::put32le(o, 0);
    codec::put32le(o, 0);
    static const char kFooter[] = "TRUEVISION-XFILE.";
    o.insert(o.end(), kFooter, kFooter + sizeof kFooter);  // with its terminating zero
    out.swap(o);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace pf
