// Shared pieces of the image codecs (platform only). Each decoder fills a fresh image
// and reports false on any damage; the dispatcher moves it out only on success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/codecs/image_codecs.h"

namespace pf {
namespace codec {

// A whole file in memory, read front to back by the library codecs' read callbacks.
struct MemSource {
  const uint8_t* p;
  size_t n;
  size_t pos;
};

// Bounds-checked little/big-endian reader over a byte range; a read past the end sets
// `bad` and gives 0, so parsers test `bad` once after a group of reads.
struct Reader {
  const uint8_t* p = nullptr;
  size_t n = 0;
  size_t pos = 0;
  bool bad = false;

  Reader(const uint8_t* data, size_t size) : p(data), n(size) {}
  size_t left() const { return pos <= n ? n - pos : 0; }
  bool has(size_t k) const { return k <= left(); }
  void seek(size_t at) {
    if (at > n) {
      bad = true;
      pos = n;
    } else {
      pos = at;
    }
  }
  void skip(size_t k) {
    if (!has(k)) {
      bad = true;
      pos = n;
    } else {
      pos += k;
    }
  }
  const uint8_t* take(size_t k) {
    if (!has(k)) {
      bad = true;
      pos = n;
      return nullptr;
    }
    const uint8_t* r = p + pos;
    pos += k;
    return r;
  }
  uint8_t u8() {
    if (!has(1)) {
      bad = true;
      return 0;
    }
    return p[pos++];
  }
  uint16_t u16le() {
    const uint8_t* b = take(2);
    return b ? uint16_t(b[0] | (b[1] << 8)) : 0;
  }
  uint32_t u32le() {
    const uint8_t* b = take(4);
    return b ? uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) |
                   (uint32_t(b[3]) << 24)
             : 0;
  }
  int32_t i32le() { return int32_t(u32le()); }
  int16_t i16le() { return int16_t(u16le()); }
  uint16_t u16be() {
    const uint8_t* b = take(2);
    return b ? uint16_t((b[0] << 8) | b[1]) : 0;
  }
  uint32_t u32be() {
    const uint8_t* b = take(4);
    return b ? (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) |
                   uint32_t(b[3])
             : 0;
  }
};

inline void put16le(std::vector<uint8_t>& o, uint32_t v) {
  o.push_back(uint8_t(v));
  o.push_back(uint8_t(v >> 8));
}
inline void put32le(std::vector<uint8_t>& o, uint32_t v) {
  put16le(o, v & 0xFFFF);
  put16le(o, v >> 16);
}
inline void put16be(std::vector<uint8_t>& o, uint32_t v) {
  o.push_back(uint8_t(v >> 8));
  o.push_back(uint8_t(v));
}
inline void put32be(std::vector<uint8_t>& o, uint32_t v) {
  put16be(o, v >> 16);
  put16be(o, v & 0xFFFF);
}
inline void set32le(std::vector<uint8_t>& o, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) o[at + i] = uint8_t(v >> (8 * i));
}

// Checks the sides against the bound and sizes the pixels (all transparent black).
// False when a side is not in 1..maxSide or the memory cannot be had.
bool allocImage(DecodedImage& img, int64_t w, int64_t h, int32_t maxSide);

inline bool sidesOk(int64_t w, int64_t h, int32_t maxSide) {
  return w >= 1 && h >= 1 && w <= maxSide && h <= maxSide;
}
inline bool encodeSidesOk(int32_t w, int32_t h, int32_t limit = 65500) {
  return w >= 1 && h >= 1 && w <= limit && h <= limit;
}

// DIB pixels (as in BMP files and metafile bitmap records): `info` at the
// BITMAPINFOHEADER (or core header), `bits` the pixel array; colour table right after
// the header. Fills img (allocated here). topDownOut tells the caller nothing: rows are
// always stored top row first in img.
bool decodeDIB(const uint8_t* info, size_t infoSize, const uint8_t* bits, size_t bitsSize,
               DecodedImage& img, int32_t maxSide, bool fromBmpFile);

bool decodeBMP(const uint8_t* d, size_t n, DecodedImage& img, const DecodeOptions& o);
bool decodePNG(const uint8_t* d, size_t n, DecodedImage& img, const DecodeOptions& o);
bool decodeJPEG(const uint8_t* d, size_t n, DecodedImage& img, const DecodeOptions& o);
bool decodeTIFF(const uint8_t* d, size_t n, DecodedImage& img, const DecodeOptions& o);
bool decodeGIF(const uint8_t* d, size_t n, DecodedImage& img, const DecodeOptions& o);
bool decodePSD(const uint8_t* d, size_t n, DecodedImage& img, const DecodeOptions& o);
bool decodePCX(const uint8_t* d, size_t n, DecodedImage& img, const DecodeOptions& o);
bool decodeTGA(const uint8_t* d, size_t n, DecodedImage& img, const DecodeOptions& o);
bool decodeEMF(const uint8_t* d, size_t n, DecodedImage& img, const DecodeOptions& o);
bool decodeWMF(const uint8_t* d, size_t n, DecodedImage& img, const DecodeOptions& o);

bool resolutionBMP(const uint8_t* d, size_t n, ResolutionRecord& r);
bool resolutionPNG(const uint8_t* d, size_t n, ResolutionRecord& r);
bool resolutionJPEG(const uint8_t* d, size_t n, ResolutionRecord& r);
bool resolutionTIFF(const uint8_t* d, size_t n, ResolutionRecord& r);
bool resolutionPSD(const uint8_t* d, size_t n, ResolutionRecord& r);

bool looksLikeTGA(const uint8_t* d, size_t n);
bool looksLikePCX(const uint8_t* d, size_t n);
bool looksLikeWMF(const uint8_t* d, size_t n);

// PackBits (PSD, TIFF style) decode of exactly `want` bytes from src; false when short.
bool unpackBits(Reader& r, size_t srcLen, uint8_t* dst, size_t want);
void packBits(const uint8_t* src, size_t n, std::vector<uint8_t>& out);

}  // namespace codec
}  // namespace pf
