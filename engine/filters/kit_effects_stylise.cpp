// The stylising kit effects: each turns the call's sliders (s1 .. s6, 0..100) into the
// arguments of one operation of platform/filters/stylise.h. Seeded effects take the
// engine's stored seed, so a replay gives the same bytes.
// Pixels: the flow's buffers, RGBA32 or RGB24 bytes (red first) or a grey plane, rows packed.
#include <algorithm>
#include <cstring>

#include "document/document.h"
#include "filters/kit_effects_warps_stylise.h"
#include "imaging/work_buffers.h"
#include "pelorin.h"
#include "platform/filters/stylise.h"
#include "platform/host/memory.h"

namespace plr {
namespace kit {
namespace {
using View = pf::MutableImageView;
inline double S(const EffectArgs& a, int i) { return double(a.s[i]); }
inline double single(double v) { return double(float(v)); }
inline bool flagOn(int32_t f) { return (f & 0xFF) != 0; }
// trunc(s x 0.5), a value of 0 or less becoming 1.
inline int32_t cellOf(double s) { return std::max(truncInt(s * 0.5), 1); }

// A grey plane owned by the body.
struct Plane {
  explicit Plane(size_t n) : p(static_cast<uint8_t*>(pf::allocBytes(n ? n : 1))) {}
  ~Plane() { pf::freeBytes(p); }
  Plane(const Plane&) = delete;
  Plane& operator=(const Plane&) = delete;
  uint8_t* p;
};
}  // namespace

bool oilPaint(const EffectArgs& a, const View& src, const View& dst) {
  return pf::oilPaint(src, dst, truncInt(S(a, 0) * 0.01 * 15 - 1), truncInt(S(a, 1) * 0.01 * 255), a.modeBits);
}

bool stipple(const EffectArgs& a, const View& src, const View& dst) {
  return pf::stipple(src, dst, truncInt(S(a, 0)), a.style1, a.style2, a.seed);
}

bool halftone(const EffectArgs& a, const View& img, const View&) {
  return pf::halftone(img, cellOf(S(a, 0)), flagOn(a.flag[0]));
}

bool mosaic(const EffectArgs& a, const View& img, const View&) { return pf::mosaic(img, cellOf(S(a, 0))); }

bool bevel(const EffectArgs& a, const View& img, const View&) {
  const auto b = [&](int i) { return truncInt(S(a, i) * 2.559); };
  return pf::bevel(img, truncInt(S(a, 0)), b(1), b(2), b(3), b(4), truncInt(S(a, 5) * 5));
}

bool crackle(const EffectArgs& a, const View& src, const View& dst) {
  return pf::crackle(src, dst, a.style1, truncInt(S(a, 0)), flagOn(a.flag[0]), a.seed);
}

bool gausy(const EffectArgs& a, const View& src, const View& dst) {
  return pf::gauzy(src, dst, single(S(a, 0) * 0.01), single(S(a, 1) * 0.01), single(S(a, 2) * 0.01), a.style1);
}

bool scribble(const EffectArgs& a, const View& src, const View& dst) {
  return pf::scribble(src, dst, a.style1, flagOn(a.flag[0]), truncInt(S(a, 0)), a.seed);
}

bool deinterlace(const EffectArgs& a, const View& img, const View&) {
  return pf::deinterlace(img, flagOn(a.flag[0]) ? 1 : 5);
}

// Grey plane A from SrcBuffer32 as the caller left it; B (the flow's plane) the ridges.
bool fingerprint(const EffectArgs& a, const View& src32, const View& grey) {
  Plane A(pixelCount(a.w, a.h));
  if (!A.p) return false;
  if (!pf::toGrey(src32, A.p, size_t(a.w))) return false;
  return pf::fingerprint(A.p, size_t(a.w), grey.data, grey.rowBytes, a.w, a.h, double(truncInt(S(a, 0))),
                         truncInt(S(a, 1) * double(0.1f)), flagOn(a.flag[0]));
}

// Canny over the current layer's 24-bit copy. The thresholds: low 0.2..0.5 of the high
// one; high the quantile 0.6..0.9 of the gradient magnitudes (s3 x 0.003 + 0.6: the
// product form would put it at 0..0.18, always below the low one).
// The flow has made DstBuffer24 already (the spread goes there); making it again here would
// free the buffer the flow holds, so only SrcBuffer24 is made.
bool edge2(const EffectArgs& a, const View&, const View& grey) {
  PLR_IPLAllocSrcBuffer24();
  EngineDocument& d = doc();
  uint8_t* s24 = canvasWorkBuffer(d.work.src24, 3);
  if (!s24) return false;
  Plane A(pixelCount(a.w, a.h));
  if (!A.p) return false;
  const pf::ImageView src{s24, a.w, a.h, size_t(a.w) * 3, pf::bytePixels(3)};
  if (!pf::toGrey(src, A.p, size_t(a.w))) return false;
  const double sigma = single(S(a, 0) * 1.8 * 0.01 + 0.6);
  const double low = single(S(a, 1) * 0.3 * 0.01 + 0.2);
  const double high = single(S(a, 2) * 0.3 * 0.01 + 0.6);
  return pf::cannyEdges(A.p, size_t(a.w), grey.data, grey.rowBytes, a.w, a.h, sigma, low, high);
}

// The kit's picture (the layer enlarged to hold its shadow) laid over a cleared
// DstBuffer32 at its own size, so a picture smaller than the canvas is never over-read
// and uncovered bytes are transparent black.
bool dropShadow(const EffectArgs& a) {
  EngineDocument& d = doc();
  uint8_t* src = d.work.src32.data;
  uint8_t* dst = d.work.dst32.data;
  const pf::ImageView sv{src, a.w, a.h, size_t(a.w) * 4, pf::bytePixels(4)};
  int32_t pw = 0, ph = 0;
  uint8_t* pic = pf::dropShadow(sv, truncInt(S(a, 0)), truncInt(S(a, 1)), truncInt(S(a, 2) * 3.59), pw, ph);
  if (!pic) return false;
  std::memset(dst, 0, pixelCount(a.w, a.h) * 4);
  const int32_t cw = std::min(pw, a.w), ch = std::min(ph, a.h);
  for (int32_t y = 0; y < ch; ++y)
    std::memcpy(dst + size_t(y) * a.w * 4, pic + size_t(y) * size_t(pw) * 4, size_t(cw) * 4);
  pf::freeBytes(pic);
  PLR_LoadRGBA32(dst, a.w * 4, 1);
  return true;
}

// s1 azimuth (100 gives 6.28 radians), s2 elevation (100 gives 3.14), s3 depth.
bool emboss(const EffectArgs& a) {
  const double az = single(S(a, 0) * 3.6 * 0.002777777777777778 * 6.28);
  const double el = single(S(a, 1) * 3.6 * 0.002777777777777778 * 3.14);
  const int32_t depth = truncInt(S(a, 2) * 0.5);
  Plane grey(pixelCount(a.w, a.h));
  if (!grey.p) return false;
  PLR_IPLAllocSrcBuffer24();
  PLR_IPLAllocDstBuffer24();
  EngineDocument& d = doc();
  uint8_t* s24 = canvasWorkBuffer(d.work.src24, 3);
  uint8_t* d24 = canvasWorkBuffer(d.work.dst24, 3);
  if (!s24 || !d24) return false;
  const pf::MutableImageView sv{s24, a.w, a.h, size_t(a.w) * 3, pf::bytePixels(3)};
  const pf::MutableImageView dv{d24, a.w, a.h, size_t(a.w) * 3, pf::bytePixels(3)};
  if (!pf::toGrey(sv, grey.p, size_t(a.w))) return false;
  if (!pf::emboss(grey.p, size_t(a.w), sv, dv, az, el, depth)) return false;
  PLR_LoadRGB24(d24, a.w * 3);
  return true;
}

}  // namespace kit
}  // namespace plr
