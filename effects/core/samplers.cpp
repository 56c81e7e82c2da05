// Pixel access on the working buffers (BGRA32, rows top-down, pitch WorkingWidth x 4).
// Bilinear weights are 8-bit fixed point: out = (top x (256 - fy) / 256 + bottom x fy / 256) / 256
// with top and bottom the horizontal blends of the two rows, every division truncating.
// Far positions are folded in double precision before any conversion to int, so no position,
// however large, costs more than a few operations or converts an out-of-range float.
#include "core/samplers.h"

#include <cmath>
#include <cstring>

#include "core/state.h"

namespace qiv {
namespace {

inline const uint8_t* PixelAt(const LibraryState& s, const uint8_t* buffer, int x, int y) {
  return buffer + s.pixelOffset(x, y);
}

inline int ColourOf(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16); }

// Edge rules on a whole-number double (a floored position).
inline int WrapWhole(double v, int n) {
  if (v >= 0 && v < n) return static_cast<int>(v);
  double m = std::fmod(v, static_cast<double>(n));
  if (m < 0) m += n;
  return static_cast<int>(m);
}

inline int ReduceWhole(double v, int n) {
  if (v < 0) return 0;
  return v < n ? static_cast<int>(v) : static_cast<int>(std::fmod(v, static_cast<double>(n)));
}

inline int EdgeWhole(double v, int n) {
  if (v < 0) return 0;
  return v < n ? static_cast<int>(v) : n - 1;
}

inline bool Usable(const LibraryState& s) {
  return s.buffersReady() && s.WorkingWidth > 0 && s.WorkingHeight > 0;
}

// Writes three colour bytes at byte offset `at` of the ImageBuffer when the pixel fits.
inline void WriteSample(LibraryState& s, size_t at, const int out[3]) {
  if (at > s.ImageBuffer.size() || s.ImageBuffer.size() - at < 4) return;
  uint8_t* d = s.ImageBuffer.data() + at;
  d[0] = static_cast<uint8_t>(out[0]);
  d[1] = static_cast<uint8_t>(out[1]);
  d[2] = static_cast<uint8_t>(out[2]);
}

enum class Rule { Wrap, Reduce, Edge, Transparent };

// The shared kernel: the four reads by `rule`, then the fixed-point blend into out.
void Blend(const LibraryState& s, Rule rule, float xf, float yf, int out[3]) {
  if (!std::isfinite(xf) || !std::isfinite(yf)) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  const int w = s.WorkingWidth, h = s.WorkingHeight;
  // The fraction in double precision: between -1 and 0, x - floor(x) is not exact as a float.
  const double fx0 = std::floor(static_cast<double>(xf)), fy0 = std::floor(static_cast<double>(yf));
  const int fx = static_cast<int>((xf - fx0) * 256.0);
  const int fy = static_cast<int>((yf - fy0) * 256.0);
  static const uint8_t kZero[4] = {0, 0, 0, 0};
  const uint8_t* layer = s.LayerBuffer.data();
  const uint8_t *p00, *p10, *p01, *p11;
  if (fx0 >= 0 && fy0 >= 0 && fx0 < w - 1 && fy0 < h - 1) {
    // Inside with both neighbours: every rule reads the same four pixels.
    const int ix = static_cast<int>(fx0), iy = static_cast<int>(fy0);
    p00 = PixelAt(s, layer, ix, iy);
    p10 = p00 + 4;
    p01 = PixelAt(s, layer, ix, iy + 1);
    p11 = p01 + 4;
  } else if (rule == Rule::Transparent) {
    const bool x0in = fx0 >= 0 && fx0 < w, x1in = fx0 + 1 >= 0 && fx0 + 1 < w;
    const bool y0in = fy0 >= 0 && fy0 < h, y1in = fy0 + 1 >= 0 && fy0 + 1 < h;
    const int ix0 = x0in ? static_cast<int>(fx0) : 0, ix1 = x1in ? static_cast<int>(fx0 + 1) : 0;
    const int iy0 = y0in ? static_cast<int>(fy0) : 0, iy1 = y1in ? static_cast<int>(fy0 + 1) : 0;
    p00 = x0in && y0in ? PixelAt(s, layer, ix0, iy0) : kZero;
    p10 = x1in && y0in ? PixelAt(s, layer, ix1, iy0) : kZero;
    p01 = x0in && y1in ? PixelAt(s, layer, ix0, iy1) : kZero;
    p11 = x1in && y1in ? PixelAt(s, layer, ix1, iy1) : kZero;
  } else {
    int ix0, ix1, iy0, iy1;
    if (rule == Rule::Wrap) {
      ix0 = WrapWhole(fx0, w), ix1 = WrapWhole(fx0 + 1, w);
      iy0 = WrapWhole(fy0, h), iy1 = WrapWhole(fy0 + 1, h);
    } else if (rule == Rule::Reduce) {
      ix0 = ReduceWhole(fx0, w), ix1 = ReduceWhole(fx0 + 1, w);
      iy0 = ReduceWhole(fy0, h), iy1 = ReduceWhole(fy0 + 1, h);
    } else {
      ix0 = EdgeWhole(fx0, w), ix1 = EdgeWhole(fx0 + 1, w);
      iy0 = EdgeWhole(fy0, h), iy1 = EdgeWhole(fy0 + 1, h);
    }
    p00 = PixelAt(s, layer, ix0, iy0);
    p10 = PixelAt(s, layer, ix1, iy0);
    p01 = PixelAt(s, layer, ix0, iy1);
    p11 = PixelAt(s, layer, ix1, iy1);
  }
  // All terms are non-negative, so unsigned shifts are the truncating divisions.
  const unsigned ux = static_cast<unsigned>(fx), uy = static_cast<unsigned>(fy);
  for (int c = 0; c < 3; ++c) {
    const unsigned top = p00[c] * (256u - ux) + p10[c] * ux;
    const unsigned bottom = p01[c] * (256u - ux) + p11[c] * ux;
    out[c] = static_cast<int>(((top * (256u - uy)) >> 8) + ((bottom * uy) >> 8)) >> 8;
  }
}

void SampleAtCursor(Rule rule, float x, float y) {
  LibraryState& s = state();
  if (!Usable(s)) return;
  int out[3];
  Blend(s, rule, x, y, out);
  WriteSample(s, s.SampleCursor, out);
  s.SampleCursor += 4;
}

}  // namespace

int WrapCoordinate(int v, int n) {
  if (n <= 0) return 0;
  if (v >= 0 && v < n) return v;
  int m = v % n;
  return m < 0 ? m + n : m;
}

int ReduceCoordinate(int v, int n) {
  if (n <= 0 || v < 0) return 0;
  return v < n ? v : v % n;
}

int ClampCoordinate(int v, int n) {
  if (v < 0 || n <= 0) return 0;
  return v >= n ? n - 1 : v;
}

int FetchWrapped(int x, int y, const uint8_t* buffer) {
  const LibraryState& s = state();
  if (!buffer || !Usable(s)) return 0;
  return ColourOf(PixelAt(s, buffer, WrapCoordinate(x, s.WorkingWidth), WrapCoordinate(y, s.WorkingHeight)));
}

int FetchClamped(int x, int y, const uint8_t* buffer) {
  const LibraryState& s = state();
  if (!buffer || !Usable(s)) return 0;
  return ColourOf(PixelAt(s, buffer, ClampCoordinate(x, s.WorkingWidth), ClampCoordinate(y, s.WorkingHeight)));
}

void CopyPixelOrClear(int sx, int sy, int dx, int dy, const uint8_t* source, uint8_t* destination) {
  const LibraryState& s = state();
  if (!source || !destination || !Usable(s)) return;
  const int w = s.WorkingWidth, h = s.WorkingHeight;
  if (dx < 0 || dy < 0 || dx >= w || dy >= h) return;
  uint8_t* d = destination + s.pixelOffset(dx, dy);
  if (sx >= 0 && sy >= 0 && sx < w && sy < h) {
    std::memcpy(d, PixelAt(s, source, sx, sy), 4);
  } else {
    std::memset(d, 0, 4);
  }
}

void PutLayerPixel(int x, int y, int colour) {
  LibraryState& s = state();
  if (!Usable(s)) return;
  const int w = s.WorkingWidth, h = s.WorkingHeight;
  if (s.CurrentWrapFlag == 1) {
    x = WrapCoordinate(x, w);
    y = WrapCoordinate(y, h);
  } else if (x < 0 || y < 0 || x >= w || y >= h) {
    return;
  }
  const uint32_t c = static_cast<uint32_t>(colour);
  std::memcpy(s.LayerBuffer.data() + s.pixelOffset(x, y), &c, 4);
}

void SampleLayerBilinearWrapped(float x, float y) { SampleAtCursor(Rule::Wrap, x, y); }
void SampleLayerBilinearReduced(float x, float y) { SampleAtCursor(Rule::Reduce, x, y); }
void SampleLayerBilinearEdge(float x, float y) { SampleAtCursor(Rule::Edge, x, y); }
void SampleLayerBilinearTransparent(float x, float y) { SampleAtCursor(Rule::Transparent, x, y); }

void SampleLayerBilinearAt(float x, float y, size_t byteOffset) {
  LibraryState& s = state();
  if (!Usable(s)) return;
  int out[3];
  Blend(s, Rule::Reduce, x, y, out);
  WriteSample(s, byteOffset, out);
}

}  // namespace qiv
