// The 32-bit BMP file other programs read best: file header, version-5 header with bit
// fields blue, green, red, alpha in byte order (straight alpha), rows bottom-up packed at
// width x 4. Header-only so the clipboard owner program can write it without the codecs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pf {

constexpr size_t kBmp32HeaderBytes = 14 + 124;

// File bytes of a w x h picture; 0 when a side is below 1 or above maxSide.
inline size_t bmp32FileBytes(int32_t w, int32_t h, int32_t maxSide = 10000) {
  if (w < 1 || h < 1 || w > maxSide || h > maxSide) return 0;
  return kBmp32HeaderBytes + size_t(w) * size_t(h) * 4;
}

// Writes the kBmp32HeaderBytes headers; the pixels follow them.
inline void writeBmp32Headers(uint8_t* f, int32_t w, int32_t h) {
  auto put16 = [](uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
  };
  auto put32 = [](uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
  };
  const size_t pixels = size_t(w) * size_t(h) * 4;
  std::memset(f, 0, kBmp32HeaderBytes);
  f[0] = 'B';
  f[1] = 'M';
  put32(f + 2, uint32_t(kBmp32HeaderBytes + pixels));
  put32(f + 10, uint32_t(kBmp32HeaderBytes));
  uint8_t* h5 = f + 14;
  put32(h5, 124);
  put32(h5 + 4, uint32_t(w));
  put32(h5 + 8, uint32_t(h));
  put16(h5 + 12, 1);
  put16(h5 + 14, 32);
  put32(h5 + 16, 3);  // bit fields
  put32(h5 + 20, uint32_t(pixels));
  put32(h5 + 24, 2835);  // 72 dots per inch
  put32(h5 + 28, 2835);
  put32(h5 + 40, 0x00FF0000u);
  put32(h5 + 44, 0x0000FF00u);
  put32(h5 + 48, 0x000000FFu);
  put32(h5 + 52, 0xFF000000u);
  put32(h5 + 56, 0x73524742);  // 'sRGB'
  put32(h5 + 108, 4);          // rendering intent: pictures
}

}  // namespace pf
