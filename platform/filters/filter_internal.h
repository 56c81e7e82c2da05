// Shared helpers of the filters (formats and rules in filters.h).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/filters/filters.h"
#include "platform/host/memory.h"

namespace pf {
namespace fdetail {

// A block from the platform allocator, freed with its owner; empty when none could be had.
template <class T>
class Block {
 public:
  explicit Block(size_t count) : p_(static_cast<T*>(allocBytes((count ? count : 1) * sizeof(T)))) {}
  ~Block() { freeBytes(p_); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  T* get() const { return p_; }
  T& operator[](size_t i) const { return p_[i]; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_;
};

inline bool byteImage(const ImageView& v) {
  return validImage(v) && v.format.depth == 1 && v.format.channels >= 1 && v.format.channels <= 4;
}
inline bool colourImage(const ImageView& v) {
  return byteImage(v) && v.format.channels >= 3;
}
// src and dst usable together: same size and format, and not overlapping.
inline bool pairOk(const ImageView& s, const ImageView& d) {
  if (!byteImage(s) || !byteImage(d)) return false;
  if (s.width != d.width || s.height != d.height || s.format.channels != d.format.channels) return false;
  const uint8_t* s0 = s.data;
  const uint8_t* s1 = s.data + s.rowBytes * size_t(s.height - 1) + size_t(s.width) * s.format.channels;
  const uint8_t* d0 = d.data;
  const uint8_t* d1 = d.data + d.rowBytes * size_t(d.height - 1) + size_t(d.width) * d.format.channels;
  return s1 <= d0 || d1 <= s0;
}
inline const uint8_t* rowOf(const ImageView& v, int32_t y) { return v.data + v.rowBytes * size_t(y); }
inline uint8_t* rowOf(const Image& v, int32_t y) { return v.data + v.rowBytes * size_t(y); }
inline int32_t clampIndex(int64_t i, int32_t n) { return int32_t(i < 0 ? 0 : (i >= n ? n - 1 : i)); }

// A real clamped into lo..hi, NaN taken as lo.
inline double clampReal(double v, double lo, double hi) {
  if (!(v >= lo)) return lo;
  return v > hi ? hi : v;
}
inline uint8_t clampByte(double v) { return uint8_t(clampReal(v, 0.0, 255.0)); }
inline uint8_t roundByte(double v) { return uint8_t(clampReal(v + 0.5, 0.0, 255.0)); }
inline uint8_t clampInt(int32_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Every channel outside channelMask copied from src to dst.
inline void copyUnselected(const ImageView& src, const Image& dst, uint32_t channelMask) {
  const int32_t ch = src.format.channels;
  if ((channelMask & ((1u << ch) - 1)) == ((1u << ch) - 1)) return;
  for (int32_t y = 0; y < src.height; ++y) {
    const uint8_t* s = rowOf(src, y);
    uint8_t* d = rowOf(dst, y);
    for (int32_t c = 0; c < ch; ++c) {
      if (channelMask & (1u << c)) continue;
      for (int32_t x = 0; x < src.width; ++x) d[size_t(x) * ch + c] = s[size_t(x) * ch + c];
    }
  }
}

// Applies a per-channel table (tables[c], 256 entries) to the channels in mask, in place.
inline void applyTables(const Image& img, const uint8_t (*tables)[256], uint32_t channelMask) {
  const int32_t ch = img.format.channels;
  for (int32_t y = 0; y < img.height; ++y) {
    uint8_t* p = rowOf(img, y);
    for (int32_t x = 0; x < img.width; ++x, p += ch)
      for (int32_t c = 0; c < ch; ++c)
        if (channelMask & (1u << c)) p[c] = tables[c][p[c]];
  }
}

}  // namespace fdetail
}  // namespace pf
