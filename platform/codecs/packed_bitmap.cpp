// Packed bitmaps of the clipboard. Pixels: RGBA32 bytes red, green, blue, straight alpha.
#include "platform/codecs/packed_bitmap.h"

#include <cstring>

#include "platform/codecs/bmp32_file.h"
#include "platform/codecs/codec_internal.h"

namespace pf {
namespace {

// Builds, recognises and decodes in-memory bitmaps, and checks claimed picture sizes against the
// data at hand. Fields are read and written byte by byte, so host byte order and alignment do not
// matter. writePackedBitmapHeader and packedBitmapRGBA are a pair resting on kOwnMasks and
// packedBitmapBytes, so a layout change must reach both. decodePackedBitmap takes other layouts:
// it works out where the pixels start, has dibFits compare the claimed size with the bytes left,
// and only then calls the codec.
void put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Version-5 header with the given bit fields; height negative for top-down rows.
void writeV5(uint8_t* h, int32_t w, int32_t height, const uint32_t masks[4]) {
  std::memset(h, 0, kPackedBitmapHeaderBytes);
  put32(h, 124);
  put32(h + 4, uint32_t(w));
  // A negative height is stored as its two's complement, so -2 becomes 0xFFFFFFFE and get32 cast
  // to int32_t gives -2 back.
  put32(h + 8, uint32_t(height));
  put16(h + 12, 1);
  put16(h + 14, 32);
  put32(h + 16, 3);  // bit fields
  put32(h + 20, uint32_t(size_t(w) * size_t(height < 0 ? -height : height) * 4));
  put32(h + 24, 2835);  // 72 dots per inch
  put32(h + 28, 2835);
  for (int i = 0; i < 4; ++i) put32(h + 40 + 4 * i, masks[i]);
  put32(h + 56, 0x73524742);  // 'sRGB'
  put32(h + 108, 4);          // rendering intent: pictures
}

constexpr uint32_t kOwnMasks[4] = {0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u};

}  // namespace

namespace {

uint32_t get32be(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// An info header at `info` with `pixelBytes` bytes from its pixel offset to the end.
bool dibFits(const uint8_t* info, size_t infoSize, size_t pixelBytes) {
  // Bytes 0 to 15 hold every field read below except the compression at 16, which has its own
  // length test.
  if (infoSize < 16) return false;
  const uint32_t hs = get32(info);
  uint64_t w, h, bpp;
  uint32_t compression = 0;
  // The 12-byte header has unsigned 16-bit sides, so it needs no sign test and has no compression
  // field.
  if (hs == 12) {
    w = uint32_t(info[4] | (info[5] << 8));
    h = uint32_t(info[6] | (info[7] << 8));
    bpp = uint32_t(info[10] | (info[11] << 8));
  } else {
    if (infoSize < 20) return false;
    const int32_t sw = int32_t(get32(info + 4)), sh = int32_t(get32(info + 8));
    if (sw <= 0 || sh == 0 || sh == INT32_MIN) return false;
    w = uint64_t(sw);
    h = uint64_t(sh < 0 ? -int64_t(sh) : sh);
    bpp = uint32_t(info[14] | (info[15] << 8));
    compression = get32(info + 16);
  }
  if (compression == 1 || compression == 2 || bpp == 0) return true;  // run-length: see above
  // Rows are padded to 4 bytes, but the last may end without its padding. At 3 pixels of 24 bits,
  // stride is 12 and rowBytes 9, so two rows need 12 + 9 = 21 bytes.
  const uint64_t stride = (w * bpp + 31) / 32 * 4, rowBytes = (w * bpp + 7) / 8;
  return h >= 1 && pixelBytes >= stride * (h - 1) + rowBytes;
}

}  // namespace

size_t packedBitmapBytes(int32_t w, int32_t h) {
  if (w < 1 || h < 1 || w > kMaxDecodeSide || h > kMaxDecodeSide) return 0;
  return kPackedBitmapHeaderBytes + size_t(w) * size_t(h) * 4;
}

bool writePackedBitmapHeader(uint8_t* out, int32_t w, int32_t h) {
  if (!out || packedBitmapBytes(w, h) == 0) return false;
  // The size test above guarantees h is at least 1, so the negation cannot overflow and the rows
  // are marked top-down.
  writeV5(out, w, -h, kOwnMasks);
  return true;
}

const uint8_t* packedBitmapRGBA(const uint8_t* dib, size_t size, int32_t& w, int32_t& h) {
  if (!dib || size < kPackedBitmapHeaderBytes || get32(dib) != 124) return nullptr;
  const int32_t ww = int32_t(get32(dib + 4)), hh = int32_t(get32(dib + 8));
  // INT32_MIN is refused because -hh below would overflow.
  if (hh >= 0 || hh == INT32_MIN || dib[12] != 1 || dib[13] != 0 || dib[14] != 32 || dib[15] != 0 ||
      get32(dib + 16) != 3)
    return nullptr;
  for (int i = 0; i < 4; ++i)
    if (get32(dib + 40 + 4 * i) != kOwnMasks[i]) return nullptr;
  const size_t need = packedBitmapBytes(ww, -hh);
  // Extra bytes after the pixels are accepted. The result points into dib, so it lives only as
  // long as that buffer.
  if (need == 0 || size < need) return nullptr;
  w = ww;
  h = -hh;
  return dib + kPackedBitmapHeaderBytes;
}

bool decodePackedBitmap(const uint8_t* dib, size_t size, DecodedImage& out, int32_t maxSide) {
  if (!dib || size < 4) return false;
  const uint32_t hs = get32(dib);
  if (hs != 12 && (hs < 40 || hs > 124)) return false;
  if (hs > size) return false;
  // The palette and bit fields sit between the header and the pixels; the codec finds
  // them in the info block, and the pixels follow them.
  uint32_t bpp = hs == 12 ? uint32_t(dib[10] | (dib[11] << 8)) : 0;
  size_t pixelsAt = hs;
  if (hs != 12) {
    if (size < 40) return false;
    bpp = uint32_t(dib[14] | (dib[15] << 8));
    const uint32_t compression = get32(dib + 16);
    uint32_t used = get32(dib + 32);
    // Only the 40-byte header keeps its masks outside itself: three of 4 bytes, or four with
    // compression 6. Longer headers contain them.
    if (hs == 40 && (compression == 3 || compression == 6)) pixelsAt += compression == 6 ? 16 : 12;
    if (bpp <= 8) {
      // Zero means a full palette, and larger counts are cut to it. With 4 bits and used 0 that is
      // 16 entries, so pixels start at 40 + 64 = 104.
      if (used == 0 || used > (1u << bpp)) used = 1u << bpp;
      pixelsAt += size_t(used) * 4;
    } else if (used > 0) {
      // Deeper bitmaps may still carry a colour table (a display hint) before the pixels.
      if (used > size) return false;
      pixelsAt += size_t(used) * 4;
    }
  } else if (bpp <= 8) {
    // Palette entries are 3 bytes here, not 4: at 8 bits, pixels start at 12 + 768 = 780.
    pixelsAt += (size_t(1) << bpp) * 3;
  }
  // The first test must come first, or size - pixelsAt would wrap.
  if (pixelsAt > size || !dibFits(dib, size, size - pixelsAt)) return false;
  // Decoding into a temporary leaves out untouched on failure.
  DecodedImage tmp;
  if (!codec::decodeDIB(dib, size, dib + pixelsAt, size - pixelsAt, tmp, maxSide, false)) return false;
  tmp.type = ImageType::BMP;
  out = std::move(tmp);
  return true;
}


bool pictureFitsData(const uint8_t* d, size_t n) {
  if (!d) return false;
  const ImageType type = sniffImageType(d, n);
  if (type == ImageType::PNG) {
    if (n < 33) return false;
    const uint64_t w = get32be(d + 16), h = get32be(d + 20), depth = d[24];
    const uint8_t ct = d[25];
    const uint64_t channels = ct == 2 ? 3 : ct == 4 ? 2 : ct == 6 ? 4 : 1;
    // Each PNG row is preceded by one filter byte: 10 x 10 pixels of 8-bit RGBA give 10 * (1 + 40)
    // = 410 bytes.
    const uint64_t raw = h * (1 + (w * channels * depth + 7) / 8);
    return raw <= uint64_t(n) * 1032 + (uint64_t(1) << 16);
  }
  if (type == ImageType::BMP) {
    if (n < 18) return false;
    const uint32_t off = get32(d + 10);
    // The pixel offset counts from the file start, so it cannot lie inside the 14-byte file
    // header; off <= n keeps n - off from wrapping.
    if (off < 14 || off > n) return false;
    return dibFits(d + 14, n - 14, n - off);
  }
  return true;
}

bool encodeBMP32(const uint8_t* rgba, int32_t w, int32_t h, std::vector<uint8_t>& out) {
  const size_t bytes = bmp32FileBytes(w, h, kMaxDecodeSide);
  if (!rgba || bytes == 0) return false;
  out.assign(bytes, 0);
  writeBmp32Headers(out.data(), w, h);
  uint8_t* px = out.data() + kBmp32HeaderBytes;
  const size_t row = size_t(w) * 4;
  for (int32_t y = 0; y < h; ++y) {
    // Output row 0 takes source row h - 1, since the file stores rows bottom-up; red and blue swap
    // places below.
    const uint8_t* s = rgba + size_t(h - 1 - y) * row;
    uint8_t* d = px + size_t(y) * row;
    for (int32_t x = 0; x < w; ++x, s += 4, d += 4) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      d[3] = s[3];
    }
  }
  return true;
}

}  // namespace pf
