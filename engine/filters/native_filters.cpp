// The seven native filters. They read SrcBuffer32 (or DstBuffer32 when the read-destination
// switch is on), write DstBuffer32 and load it back into the current layer through the
// selection mask and the Texture.
//
// Pixel format: RGBA32, bytes red, green, blue, alpha, rows packed at width x 4. Grey is
// (R + G + B) / 3 in integers; blends and means are evaluated in double and truncated toward
// zero. Sliders are value x 0.001; the application passes 0..1000, but any int is taken, so
// the truncations go to 64 bits (a slider of 2e6 times a channel still fits) and every write
// clamps to 0..255.
//
// Each filter has one reference kernel whose every pixel access tests its coordinates, as
// the filters are defined; the fast path is the same kernel with the tests dropped where the
// coordinates are proven on the canvas ("Adjust Lab": a memo of the colours seen and a table
// of RgbToXyz's per-channel terms, both rounding exactly as the reference).
// CORVANE_NO_FAST_PATHS selects the reference.
#include "filters/native_filters.h"

#include <cstdlib>
#include <cstring>

#include "document/document.h"
#include "document/exchange.h"
#include "filters/filter_load.h"
#include "imaging/colour_models.h"
#include "pelorin.h"
#include "platform/host/fast_paths.h"

namespace plr {
namespace {

// Parameters of the running filter; overwritten by every run.
struct FilterParams {
  double slider[6] = {};
  int32_t width = 0;
  int32_t height = 0;
  bool readDst = false;  // the read-destination switch
  uint8_t* src = nullptr;
  uint8_t* dst = nullptr;
};
FilterParams gF;

inline bool onCanvas(int32_t x, int32_t y) {
  return x >= 0 && y >= 0 && x < gF.width && y < gF.height;
}
inline size_t offsetOf(int32_t x, int32_t y) { return (size_t(y) * size_t(gF.width) + size_t(x)) * 4; }
inline const uint8_t* readBuffer() { return gF.readDst ? gF.dst : gF.src; }
inline int64_t trunc64(double v) { return int64_t(v); }  // |v| stays far below 2^63 here
inline uint8_t clampByte(int64_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

int32_t FilterGreyAt(int32_t x, int32_t y) {
  if (!onCanvas(x, y)) return 0;
  const uint8_t* p = readBuffer() + offsetOf(x, y);
  return (int32_t(p[0]) + p[1] + p[2]) / 3;
}

void FilterReadRGBA(int32_t x, int32_t y, int64_t out[4]) {
  if (!onCanvas(x, y)) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  const uint8_t* p = readBuffer() + offsetOf(x, y);
  for (int c = 0; c < 4; ++c) out[c] = p[c];
}

void FilterWriteRGBA(int32_t x, int32_t y, const int64_t v[4]) {
  if (!onCanvas(x, y)) return;
  uint8_t* p = gF.dst + offsetOf(x, y);
  for (int c = 0; c < 4; ++c) p[c] = clampByte(v[c]);
}

void FilterSetLab(int32_t x, int32_t y, double L, double a, double b) {
  if (!onCanvas(x, y)) return;
  uint8_t* p = gF.dst + offsetOf(x, y);
  LabToRgb(L, a, b, p[0], p[1], p[2]);
}

// Red, green and blue of a DstBuffer32 pixel := v, alpha unchanged.
void FilterSetGrey(int32_t x, int32_t y, uint8_t v) {
  if (!onCanvas(x, y)) return;
  uint8_t* p = gF.dst + offsetOf(x, y);
  p[0] = p[1] = p[2] = v;
}

int32_t BoxMeanGrey(int32_t x, int32_t y) {
  int32_t sum = 0;
  for (int32_t j = -1; j <= 1; ++j)
    for (int32_t i = -1; i <= 1; ++i) sum += FilterGreyAt(x + i, y + j);
  return int32_t(double(sum) / 9.0);
}

void BoxMeanRGBA(int32_t x, int32_t y, int64_t out[4]) {
  int64_t sum[4] = {0, 0, 0, 0}, p[4];
  for (int32_t j = -1; j <= 1; ++j)
    for (int32_t i = -1; i <= 1; ++i) {
      FilterReadRGBA(x + i, y + j, p);
      for (int c = 0; c < 4; ++c) sum[c] += p[c];
    }
  for (int c = 0; c < 4; ++c) out[c] = trunc64(double(sum[c]) * (1.0 / 9.0));
}

void NeighbourBlend(const int64_t P[4], const int64_t Q[4], double w, int64_t out[4]) {
  for (int c = 0; c < 4; ++c) out[c] = trunc64((1 - w) * double(P[c]) + w * double(Q[c]));
}

// Unchecked access for the fast paths: only for coordinates proven on the canvas (the
// passes' C, N and D; interior pixels and their 3 x 3 blocks; loops over the canvas).
struct Checked {
  static int32_t grey(int32_t x, int32_t y) { return FilterGreyAt(x, y); }
  static void read(int32_t x, int32_t y, int64_t out[4]) { FilterReadRGBA(x, y, out); }
  static void write(int32_t x, int32_t y, const int64_t v[4]) { FilterWriteRGBA(x, y, v); }
  static void setGrey(int32_t x, int32_t y, uint8_t v) { FilterSetGrey(x, y, v); }
  static int32_t boxGrey(int32_t x, int32_t y) { return BoxMeanGrey(x, y); }
  static void boxRGBA(int32_t x, int32_t y, int64_t out[4]) { BoxMeanRGBA(x, y, out); }
};

struct Unchecked {
  static int32_t grey(int32_t x, int32_t y) {
    const uint8_t* p = readBuffer() + offsetOf(x, y);
    return (int32_t(p[0]) + p[1] + p[2]) / 3;
  }
  static void read(int32_t x, int32_t y, int64_t out[4]) {
    const uint8_t* p = readBuffer() + offsetOf(x, y);
    for (int c = 0; c < 4; ++c) out[c] = p[c];
  }
  static void write(int32_t x, int32_t y, const int64_t v[4]) {
    uint8_t* p = gF.dst + offsetOf(x, y);
    for (int c = 0; c < 4; ++c) p[c] = clampByte(v[c]);
  }
  static void setGrey(int32_t x, int32_t y, uint8_t v) {
    uint8_t* p = gF.dst + offsetOf(x, y);
    p[0] = p[1] = p[2] = v;
  }
  static int32_t boxGrey(int32_t x, int32_t y) {
    int32_t sum = 0;
    for (int32_t j = -1; j <= 1; ++j)
      for (int32_t i = -1; i <= 1; ++i) sum += grey(x + i, y + j);
    return int32_t(double(sum) / 9.0);
  }
  static void boxRGBA(int32_t x, int32_t y, int64_t out[4]) {
    int64_t sum[4] = {0, 0, 0, 0};
    for (int32_t j = -1; j <= 1; ++j) {
      const uint8_t* p = readBuffer() + offsetOf(x - 1, y + j);
      for (int i = 0; i < 12; ++i) sum[i & 3] += p[i];
    }
    for (int c = 0; c < 4; ++c) out[c] = trunc64(double(sum[c]) * (1.0 / 9.0));
  }
};

// N := NeighbourBlend(C, N, w).
template <class A>
void blendInto(int32_t cx, int32_t cy, int32_t nx, int32_t ny, double w) {
  int64_t C[4], N[4], out[4];
  A::read(cx, cy, C);
  A::read(nx, ny, N);
  NeighbourBlend(C, N, w, out);
  A::write(nx, ny, out);
}

// ---- the eight directional passes -----------------------------------------------

struct Pass {
  bool column;
  int32_t dx, dy;
};
constexpr Pass kPasses[8] = {{false, 1, 1},  {false, -1, -1}, {false, -1, 1}, {false, 1, -1},
                             {true, 1, 1},   {true, -1, -1},  {true, -1, 1},  {true, 1, -1}};

// At each C = (x, y) the step gets N (the row or column neighbour) and D (the diagonal).
// With the end excluded, N and D always lie on the canvas.
template <class Step>
void runEightPasses(const Step& step) {
  const int32_t W = gF.width - 1, H = gF.height - 1;
  for (const Pass& p : kPasses) {
    const int32_t x0 = p.dx > 0 ? 0 : W, x1 = p.dx > 0 ? W : 0;
    const int32_t y0 = p.dy > 0 ? 0 : H, y1 = p.dy > 0 ? H : 0;
    for (int32_t y = y0; y != y1; y += p.dy)
      for (int32_t x = x0; x != x1; x += p.dx) {
        if (p.column)
          step(x, y, x, y + p.dy, x + p.dx, y + p.dy);
        else
          step(x, y, x + p.dx, y, x + p.dx, y + p.dy);
      }
  }
}

template <class A>
void antiAlias() {
  gF.readDst = true;
  const double tA = (1 - gF.slider[2]) * 255, tB = (1 - gF.slider[3]) * 255;
  const double wA = gF.slider[0], wB = gF.slider[1];
  runEightPasses([=](int32_t x, int32_t y, int32_t nx, int32_t ny, int32_t ddx, int32_t ddy) {
    const int32_t g0 = A::grey(x, y), g1 = A::grey(nx, ny);
    if (double(g0 - g1) > tA) {
      if (A::grey(ddx, ddy) >= g0) blendInto<A>(x, y, nx, ny, wA);  // case A
    } else if (double(g1 - g0) > tB) {
      if (A::grey(ddx, ddy) <= g0) blendInto<A>(x, y, nx, ny, wB);  // case B
    }
  });
}

template <class A>
void valueBlur() {
  gF.readDst = true;
  const double wBrighter = gF.slider[0], wDarker = gF.slider[1];
  runEightPasses([=](int32_t x, int32_t y, int32_t nx, int32_t ny, int32_t, int32_t) {
    const int32_t g0 = A::grey(x, y), g1 = A::grey(nx, ny);
    if (g0 - g1 > 2)
      blendInto<A>(x, y, nx, ny, wBrighter);
    else if (g1 - g0 > 2)
      blendInto<A>(x, y, nx, ny, wDarker);
  });
}

// ---- the filters ----------------------------------------------------------------

template <class A>
void adaptiveBlur() {
  const double T = (1 - gF.slider[0]) * 255;
  static constexpr int32_t kNx[4] = {-1, 1, 0, 0}, kNy[4] = {0, 0, -1, 1};  // left, right, up, down
  for (int32_t y = 1; y < gF.height - 1; ++y)
    for (int32_t x = 1; x < gF.width - 1; ++x) {
      const int32_t g0 = A::grey(x, y);
      int result = 0;
      for (int k = 0; k < 4 && !result; ++k) {
        const int32_t g = A::grey(x + kNx[k], y + kNy[k]);
        if (double(g0 - g) > T)
          result = 1;
        else if (double(g - g0) > T)
          result = 2;
      }
      if (!result) continue;
      const double w = result == 1 ? gF.slider[1] : gF.slider[2];
      int64_t c[4], n[4][4], out[4];
      A::read(x, y, c);
      for (int k = 0; k < 4; ++k) A::read(x + kNx[k], y + kNy[k], n[k]);
      for (int ch = 0; ch < 4; ++ch) {
        const int64_t c0 = trunc64((1 - w) * double(c[ch]));
        int64_t acc = trunc64(double(c0) + w * double(n[0][ch]));
        for (int k = 1; k < 4; ++k) acc = trunc64(w * double(n[k][ch]) + double(acc) + double(c0));
        out[ch] = acc / 4;
      }
      A::write(x, y, out);
    }
}

template <class A>
void lineArtCleaner() {
  const double black = gF.slider[0] * 255;
  for (int32_t y = 1; y < gF.height - 1; ++y)
    for (int32_t x = 1; x < gF.width - 1; ++x) A::setGrey(x, y, double(A::grey(x, y)) < black ? 0 : 255);
  std::memcpy(gF.src, gF.dst, pixelCount(gF.width, gF.height) * 4);
  const double margin = gF.slider[1] * 255;
  for (int32_t y = 1; y < gF.height - 1; ++y)
    for (int32_t x = 1; x < gF.width - 1; ++x) {
      const int32_t g = A::grey(x, y);
      if (!(double(g) < black)) continue;
      if (double(A::boxGrey(x, y)) - margin > double(g)) A::setGrey(x, y, 255);
    }
}

template <class A>
void basicThreshold() {
  const double black = gF.slider[0] * 255;
  for (int32_t y = 0; y < gF.height; ++y)
    for (int32_t x = 0; x < gF.width; ++x) A::setGrey(x, y, double(A::grey(x, y)) < black ? 0 : 255);
}

// Lab of one pixel shifted and back: the whole of "Adjust Lab" at (x, y).
void adjustLabPixel(int32_t x, int32_t y, double dL, double da, double db) {
  int64_t p[4];
  FilterReadRGBA(x, y, p);
  double X, Y, Z, L, a, b;
  RgbToXyz(int32_t(p[0]), int32_t(p[1]), int32_t(p[2]), X, Y, Z);
  XyzToLab(X, Y, Z, L, a, b);
  FilterSetLab(x, y, L + dL, a + da, b + db);
}

void adjustLabReference() {
  const double dL = (gF.slider[0] - 0.5) * 200, da = (gF.slider[1] - 0.5) * 200,
               db = (gF.slider[2] - 0.5) * 200;
  for (int32_t y = 0; y < gF.height; ++y)
    for (int32_t x = 0; x < gF.width; ++x) adjustLabPixel(x, y, dL, da, db);
}

// Per-channel terms of RgbToXyz: term[i][c][v] is row i's product for channel c of byte v,
// read off RgbToXyz itself (the other channels 0 add exact zeros), so X = (tR + tG) + tB
// rounds exactly as RgbToXyz does.
struct XyzTerms {
  double term[3][3][256];
};
const XyzTerms& xyzTerms() {
  static XyzTerms t;
  static bool made = false;
  if (!made) {
    for (int v = 0; v < 256; ++v)
      for (int c = 0; c < 3; ++c) {
        double xyz[3];
        RgbToXyz(c == 0 ? v : 0, c == 1 ? v : 0, c == 2 ? v : 0, xyz[0], xyz[1], xyz[2]);
        for (int i = 0; i < 3; ++i) t.term[i][c][v] = xyz[i];
      }
    made = true;
  }
  return t;
}

inline double nonNegative(double v) { return v >= 0.0 ? v : 0.0; }

// The result depends on red, green and blue alone, so colours seen before are taken from a
// small direct-mapped memo (static: the filters allocate nothing); new colours take the
// table terms in place of the three powers of RgbToXyz.
void adjustLabFast() {
  struct Entry {
    uint32_t key;  // rgb | 1 << 24; 0 = empty
    uint8_t rgb[3];
  };
  static Entry memo[4096];
  std::memset(memo, 0, sizeof memo);
  const XyzTerms& t = xyzTerms();
  const double dL = (gF.slider[0] - 0.5) * 200, da = (gF.slider[1] - 0.5) * 200,
               db = (gF.slider[2] - 0.5) * 200;
  for (int32_t y = 0; y < gF.height; ++y)
    for (int32_t x = 0; x < gF.width; ++x) {
      uint8_t* o = gF.dst + offsetOf(x, y);
      const uint8_t* s = gF.src + offsetOf(x, y);
      const uint32_t key = uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16 | 1u << 24;
      Entry& e = memo[(key * 2654435761u) >> 20];
      if (e.key == key) {
        std::memcpy(o, e.rgb, 3);
        continue;
      }
      double xyz[3];
      for (int i = 0; i < 3; ++i) xyz[i] = nonNegative(t.term[i][0][s[0]] + t.term[i][1][s[1]] + t.term[i][2][s[2]]);
      double L, a, b;
      XyzToLab(xyz[0], xyz[1], xyz[2], L, a, b);
      LabToRgb(L + dL, a + da, b + db, o[0], o[1], o[2]);
      e.key = key;
      std::memcpy(e.rgb, o, 3);
    }
}

template <class A>
void detailBlur() {
  const double T = gF.slider[0] * 255;
  for (int32_t y = 1; y < gF.height - 1; ++y)
    for (int32_t x = 1; x < gF.width - 1; ++x) {
      int64_t p[4];
      A::read(x, y, p);
      const int64_t d = std::llabs((p[0] + p[1] + p[2]) / 3 - A::boxGrey(x, y));
      if (double(d) > T) {
        int64_t mean[4];
        A::boxRGBA(x, y, mean);
        A::write(x, y, mean);
      }
    }
}

struct NativeFilter {
  const char* name;
  void (*reference)();
  void (*fast)();
};
// Compared in this order, byte for byte.
constexpr NativeFilter kNativeFilters[] = {
    {"Anti Alias", antiAlias<Checked>, antiAlias<Unchecked>},
    {"Adaptive Blur", adaptiveBlur<Checked>, adaptiveBlur<Unchecked>},
    {"Line Art Cleaner", lineArtCleaner<Checked>, lineArtCleaner<Unchecked>},
    {"Basic Threshold", basicThreshold<Checked>, basicThreshold<Unchecked>},
    {"Adjust Lab", adjustLabReference, adjustLabFast},
    {"Detail Blur", detailBlur<Checked>, detailBlur<Unchecked>},
    {"Value Blur", valueBlur<Checked>, valueBlur<Unchecked>},
};

// The current layer's part on the canvas: the work buffers are canvas-size, so a larger
// layer must not make the load read past their rows.
void loadDstIntoCurrentLayer(const uint8_t* dst, int32_t canvasW, int32_t canvasH) {
  EngineDocument& d = doc();
  const LayerRecord* l = layerWithPixels(d.currentLayer);
  if (!l) return;
  const int32_t w = l->width < canvasW ? l->width : canvasW;
  const int32_t h = l->height < canvasH ? l->height : canvasH;
  loadRGBA32IntoSlot(dst, canvasW * 4, d.currentLayer, w, h, true);
}

}  // namespace

void loadWorkResultIntoCurrentLayer(const uint8_t* dst32) {
  const EngineDocument& d = doc();
  loadDstIntoCurrentLayer(dst32, d.width, d.height);
}

void PrepareNativeFilter(const char* name, int value1, int value2, int value3, int value4, int value5,
                         int value6, int, int, int, int, int, int, int, int) {
  EngineDocument& d = doc();
  if (!canvasWorkBuffer(d.work.src32, 4) || !canvasWorkBuffer(d.work.dst32, 4)) return;
  PLR_IPLUpdateSrcBuffer32();
  const int values[6] = {value1, value2, value3, value4, value5, value6};
  for (int k = 0; k < 6; ++k) gF.slider[k] = values[k] * 0.001;
  gF.width = d.width;
  gF.height = d.height;
  gF.src = d.work.src32.data;
  gF.dst = d.work.dst32.data;
  std::memcpy(gF.dst, gF.src, pixelCount(gF.width, gF.height) * 4);
  gF.readDst = false;
  if (!name) return;
  for (const NativeFilter& f : kNativeFilters)
    if (std::strcmp(name, f.name) == 0) {
      (pf::fastPathsEnabled() ? f.fast : f.reference)();
      loadDstIntoCurrentLayer(gF.dst, gF.width, gF.height);
      return;
    }
}

}  // namespace plr
