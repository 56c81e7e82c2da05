// BMP files and device-independent bitmaps (also the pixels of metafile bitmap records).
// Output pixels are RGBA32, top row first; stored rows are bottom-up unless the height is
// negative, padded to 4 bytes, blue before green before red.
#include <climits>

#include "platform/codecs/codec_internal.h"

namespace pf {
namespace codec {
namespace {

// Turns BMP bytes into pixels and back. decodeBMP checks the file header and passes the header and
// pixel ranges to decodeDIB, which validates the layout, builds a palette or channel masks and
// unpacks rows either through decodeRLE's index image or directly. Results build up in a temporary
// image that reaches the caller by a final move, so a failed decode leaves the output untouched.
// resolutionBMP reads pixels per metre, which decodeBMP turns into dpi. encodeBMP24 is independent
// of the decoders.
struct MaskField {
  // Zero means the channel is absent; otherwise 0x03E0, for example, gives shift 5 and bits 5.
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
};

MaskField makeField(uint32_t m) {
  MaskField f;
  f.mask = m;
  // A zero mask has no set bit to stop the shift loop below, so it must leave here.
  if (!m) return f;
  while (!((m >> f.shift) & 1)) ++f.shift;
  uint32_t v = m >> f.shift;
  while (v & 1) {
    ++f.bits;
    v >>= 1;
  }
  return f;
}

// Scales a field to 0..255 with rounding: 16 in a 5-bit field gives (16 * 255 + 15) / 31 = 132,
// and 31 gives 255. Fields of 8 bits or more keep their top 8 bits instead; `absent` stands in for
// a channel without a mask.
uint8_t fieldValue(const MaskField& f, uint32_t px, uint8_t absent) {
  if (!f.mask || f.bits == 0) return absent;
  uint32_t v = (px & f.mask) >> f.shift;
  if (f.bits >= 8) return uint8_t(v >> (f.bits - 8));
  uint32_t maxv = (1u << f.bits) - 1;
  return uint8_t((v * 255u + maxv / 2) / maxv);
}

// RLE8 / RLE4 into an index image of w x h (rows bottom-up as stored).
bool decodeRLE(const uint8_t* bits, size_t size, int bpp, int32_t w, int32_t h,
               std::vector<uint8_t>& idx) {
  idx.assign(size_t(w) * size_t(h), 0);
  Reader r(bits, size);
  int64_t x = 0, y = 0;
  // x advances even when the pixel is dropped, so a run that is too long is clipped at the row's
  // end instead of wrapping into the next row.
  auto put = [&](uint8_t v) {
    if (x >= 0 && x < w && y >= 0 && y < h) idx[size_t(y) * size_t(w) + size_t(x)] = v;
    ++x;
  };
  while (true) {
    if (!r.has(2)) return y >= h - 1;  // tolerate a missing end-of-bitmap on the last row
    uint8_t a = r.u8(), b = r.u8();
    if (a > 0) {
      for (int i = 0; i < a; ++i) {
        if (bpp == 8) put(b);
        else put((i & 1) ? (b & 0x0F) : (b >> 4));
      }
    } else if (b == 0) {
      x = 0;
      ++y;
      // y may equal h, since an end-of-line code can follow the last row before the end-of-bitmap
      // code; pixels put there are dropped.
      if (y > h) return false;
    } else if (b == 1) {
      return true;
    } else if (b == 2) {
      uint8_t dx = r.u8(), dy = r.u8();
      if (r.bad) return false;
      x += dx;
      y += dy;
      if (y > h) return false;
    } else {
      size_t cnt = b;
      // A literal run is padded to an even byte count: 5 pixels at 4 bits take 3 bytes plus 1 pad
      // byte.
      size_t bytes = bpp == 8 ? cnt : (cnt + 1) / 2;
      const uint8_t* lit = r.take(bytes);
      if (!lit) return false;
      for (size_t i = 0; i < cnt; ++i) {
        if (bpp == 8) put(lit[i]);
        else put((i & 1) ? (lit[i / 2] & 0x0F) : (lit[i / 2] >> 4));
      }
      if (bytes & 1) r.skip(1);
      if (r.bad) return false;
    }
  }
}

}  // namespace

bool decodeDIB(const uint8_t* info, size_t infoSize, const uint8_t* bits, size_t bitsSize,
               DecodedImage& img, int32_t maxSide, bool fromBmpFile) {
  (void)fromBmpFile;
  Reader r(info, infoSize);
  uint32_t hs = r.u32le();
  if (r.bad) return false;
  int64_t w, h;
  int bpp;
  uint32_t compression = 0, clrUsed = 0;
  uint32_t masks[4] = {0, 0, 0, 0};
  bool core = hs == 12;
  bool haveMasks = false;
  size_t paletteAt;
  // The core header has unsigned 16-bit sides, so it cannot be top-down, and its palette entries
  // are 3 bytes.
  if (core) {
    w = r.u16le();
    h = r.u16le();
    r.u16le();
    bpp = r.u16le();
    paletteAt = 12;
  } else if (hs >= 40 && hs <= 124) {
    w = r.i32le();
    int32_t hh = r.i32le();
    if (hh == INT32_MIN) return false;
    h = hh;
    r.u16le();
    bpp = r.u16le();
    compression = r.u32le();
    r.skip(12);  // image size, resolution
    clrUsed = r.u32le();
    r.u32le();
    if (hs == 64 && (compression == 3 || compression == 4)) return false;  // OS/2 codes
    if (compression == 3 || compression == 6) {
      haveMasks = true;
      int cnt = compression == 6 ? 4 : 3;
      // Headers of 52 bytes or more hold the masks inside, at offset 40. A 40-byte header is
      // followed by them, which moves the palette to 52 for three masks or 56 for four.
      if (hs >= 52) {
        r.seek(40);
        for (int i = 0; i < 3; ++i) masks[i] = r.u32le();
        if (hs >= 56) masks[3] = r.u32le();
        paletteAt = hs;
      } else {
        r.seek(hs);
        for (int i = 0; i < cnt; ++i) masks[i] = r.u32le();
        paletteAt = hs + size_t(cnt) * 4;
      }
    } else {
      paletteAt = hs;
      if (hs >= 56 && compression == 0 && bpp == 32) {
        // V3+ headers may carry an alpha mask even for plain 32-bit rows.
        r.seek(52);
        masks[3] = r.u32le();
      }
    }
  } else {
    return false;
  }
  if (r.bad) return false;
  bool topDown = h < 0;
  if (topDown) h = -h;
  if (!sidesOk(w, h, maxSide)) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  if (compression == 1 && bpp != 8) return false;
  if (compression == 2 && bpp != 4) return false;
  // The RLE branch below flips rows unconditionally, so it can only take bottom-up data.
  if ((compression == 1 || compression == 2) && topDown) return false;
  if (haveMasks && bpp != 16 && bpp != 32) return false;
  if (compression != 0 && compression != 1 && compression != 2 && !haveMasks) return false;

  // Colour table
  uint32_t palette[256];
  size_t palCount = 0;
  if (bpp <= 8) {
    size_t maxPal = size_t(1) << bpp;
    // A count of 0 means a full table, and one above the maximum is cut: at 4 bits per pixel both
    // 0 and 300 give 16.
    palCount = clrUsed == 0 || clrUsed > maxPal ? maxPal : clrUsed;
    size_t entry = core ? 3 : 4;
    Reader pr(info, infoSize);
    pr.seek(paletteAt);
    // Counting the whole entries that remain keeps take() below from returning null.
    size_t avail = pr.left() / entry;
    if (avail < palCount) palCount = avail;  // short tables: the rest is black
    for (size_t i = 0; i < 256; ++i) palette[i] = 0;
    for (size_t i = 0; i < palCount; ++i) {
      const uint8_t* e = pr.take(entry);
      palette[i] = uint32_t(e[2]) | (uint32_t(e[1]) << 8) | (uint32_t(e[0]) << 16);
    }
  }

  size_t W = size_t(w), H = size_t(h);
  DecodedImage tmp;
  if (!allocImage(tmp, w, h, maxSide)) return false;
  tmp.bitsPerPixel = bpp;
  uint8_t* out = tmp.rgba.data();

  if (compression == 1 || compression == 2) {
    std::vector<uint8_t> idx;
    if (!bits || !decodeRLE(bits, bitsSize, bpp, int32_t(w), int32_t(h), idx)) return false;
    for (size_t y = 0; y < H; ++y) {
      const uint8_t* src = idx.data() + (H - 1 - y) * W;
      uint8_t* dst = out + y * W * 4;
      for (size_t x = 0; x < W; ++x) {
        uint32_t c = palette[src[x]];
        dst[x * 4] = uint8_t(c);
        dst[x * 4 + 1] = uint8_t(c >> 8);
        dst[x * 4 + 2] = uint8_t(c >> 16);
        dst[x * 4 + 3] = 255;
      }
    }
    img = std::move(tmp);
    return true;
  }

  // Rows fill whole 32-bit units: 3 pixels at 24 bits have rowBytes 9 and stride 12. The size test
  // lets the last row lack its padding, so two such rows need 21 bytes.
  size_t stride = ((W * size_t(bpp) + 31) / 32) * 4;
  size_t rowBytes = (W * size_t(bpp) + 7) / 8;
  if (!bits || bitsSize < stride * (H - 1) + rowBytes) return false;

  MaskField fr, fg, fb, fa;
  if (bpp == 16 || bpp == 32) {
    // Without masks in the header, 16-bit pixels are 5-5-5 with no alpha, and 32-bit ones take the
    // top byte as alpha unless the header gave an alpha mask.
    if (!haveMasks) {
      if (bpp == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
      } else {
        masks[0] = 0x00FF0000;
        masks[1] = 0x0000FF00;
        masks[2] = 0x000000FF;
        if (!masks[3]) masks[3] = 0xFF000000;
      }
    }
    fr = makeField(masks[0]);
    fg = makeField(masks[1]);
    fb = makeField(masks[2]);
    fa = makeField(masks[3]);
  }

  bool anyAlpha = false;
  for (size_t y = 0; y < H; ++y) {
    const uint8_t* src = bits + (topDown ? y : H - 1 - y) * stride;
    uint8_t* dst = out + y * W * 4;
    for (size_t x = 0; x < W; ++x) {
      uint8_t* o = dst + x * 4;
      switch (bpp) {
        case 1:
        case 4:
        case 8: {
          unsigned v;
          if (bpp == 8) v = src[x];
          else if (bpp == 4) v = (x & 1) ? (src[x / 2] & 0x0F) : (src[x / 2] >> 4);
          else v = (src[x / 8] >> (7 - (x & 7))) & 1;
          uint32_t c = palette[v];
          o[0] = uint8_t(c);
          o[1] = uint8_t(c >> 8);
          o[2] = uint8_t(c >> 16);
          o[3] = 255;
          break;
        }
        case 24:
          o[0] = src[x * 3 + 2];
          o[1] = src[x * 3 + 1];
          o[2] = src[x * 3];
          o[3] = 255;
          break;
        default: {
          uint32_t px = bpp == 16 ? uint32_t(src[x * 2] | (src[x * 2 + 1] << 8))
                                  : uint32_t(src[x * 4]) | (uint32_t(src[x * 4 + 1]) << 8) |
                                        (uint32_t(src[x * 4 + 2]) << 16) |
                                        (uint32_t(src[x * 4 + 3]) << 24);
          o[0] = fieldValue(fr, px, 0);
          o[1] = fieldValue(fg, px, 0);
          o[2] = fieldValue(fb, px, 0);
          o[3] = fieldValue(fa, px, 255);
          if (fa.mask && o[3]) anyAlpha = true;
          break;
        }
      }
    }
  }
  // Rows whose alpha field is zero everywhere come from writers that leave it unused.
  if ((bpp == 16 || bpp == 32) && fa.mask && !anyAlpha)
    for (size_t i = 3; i < tmp.rgba.size(); i += 4) out[i] = 255;
  img = std::move(tmp);
  return true;
}

bool decodeBMP(const uint8_t* d, size_t n, DecodedImage& img, const DecodeOptions& o) {
  Reader r(d, n);
  r.skip(10);
  uint32_t off = r.u32le();
  uint32_t hs = r.u32le();
  if (r.bad || n < 14 + size_t(hs)) return false;
  DecodedImage tmp;
  const uint8_t* info = d + 14;
  // The range runs to the end of the file, so that decodeDIB can reach masks and a palette stored
  // after the header.
  size_t infoSize = n - 14;
  if (off < 14 + hs || off >= n) return false;
  if (!decodeDIB(info, infoSize, d + off, n - off, tmp, o.maxSide, true)) return false;
  ResolutionRecord rec;
  // A missing resolution does not fail the decode. 2835 pixels per metre gives 2835 * 0.0254 =
  // 72.009 dpi.
  if (resolutionBMP(d, n, rec) && rec.unit == 2) {
    tmp.dpiX = rec.x * 0.0254;
    tmp.dpiY = rec.y * 0.0254;
  }
  img = std::move(tmp);
  return true;
}

// True with unit 0 means the header was readable but states no resolution; unit 2 marks pixels per
// metre.
bool resolutionBMP(const uint8_t* d, size_t n, ResolutionRecord& rec) {
  Reader r(d, n);
  r.skip(14);
  uint32_t hs = r.u32le();
  if (r.bad) return false;
  rec = ResolutionRecord{};
  if (hs < 40) return true;  // core header: no resolution
  r.seek(14 + 24);
  uint32_t x = r.u32le(), y = r.u32le();
  if (r.bad) return false;
  rec.x = x;
  rec.y = y;
  rec.unit = (x || y) ? 2 : 0;
  return true;
}

}  // namespace codec

// Takes tightly packed rows of w * 3 bytes, top row first, and leaves `out` alone when it returns
// false.
bool encodeBMP24(const uint8_t* rgb, int32_t w, int32_t h, int32_t ppmX, int32_t ppmY,
                 std::vector<uint8_t>& out) {
  if (!rgb || !codec::encodeSidesOk(w, h, 32767)) return false;
  size_t W = size_t(w), H = size_t(h);
  size_t stride = (W * 3 + 3) & ~size_t(3);
  size_t imageBytes = stride * H;
  if (imageBytes + 54 > 0xFFFFFFFFu) return false;
  std::vector<uint8_t> o;
  o.reserve(54 + imageBytes);
  o.push_back('B');
  o.push_back('M');
  codec::put32le(o, uint32_t(54 + imageBytes));
  codec::put32le(o, 0);
  codec::put32le(o, 54);
  codec::put32le(o, 40);
  codec::put32le(o, uint32_t(w));
  // A positive height declares bottom-up rows, which the flipped source row below supplies.
  codec::put32le(o, uint32_t(h));
  codec::put16le(o, 1);
  codec::put16le(o, 24);
  codec::put32le(o, 0);
  codec::put32le(o, uint32_t(imageBytes));
  codec::put32le(o, uint32_t(ppmX));
  codec::put32le(o, uint32_t(ppmY));
  codec::put32le(o, 0);
  codec::put32le(o, 0);
  // Zero filling also sets the row padding, which the pixel loop skips.
  o.resize(54 + imageBytes, 0);
  for (size_t y = 0; y < H; ++y) {
    const uint8_t* s = rgb + (H - 1 - y) * W * 3;
    uint8_t* dst = o.data() + 54 + y * stride;
    for (size_t x = 0; x < W; ++x) {
      dst[x * 3] = s[x * 3 + 2];
      dst[x * 3 + 1] = s[x * 3 + 1];
      dst[x * 3 + 2] = s[x * 3];
    }
  }
  out.swap(o);
  return true;
}

}  // namespace pf
