// The geometric transforms and the quadrilateral warps: each turns the call's sliders
// (s1 .. s6, 0..100) into one transform of platform/transform, processed from SrcBuffer32
// as the caller left it into DstBuffer32 and loaded through the mask.
// Pixels: RGBA32 work buffers (bytes red, green, blue, alpha), rows of w x 4 bytes; the
// fill is the colour word r, g, b with alpha 0.
#include <algorithm>

#include "document/document.h"
#include "filters/kit_effects_warps_stylise.h"
#include "imaging/work_buffers.h"
#include "pelorin.h"
#include "platform/transform/transform.h"

namespace plr {
namespace kit {
namespace {

inline double S(const EffectArgs& a, int i) { return double(a.s[i]); }
inline double single(double v) { return double(float(v)); }
// The larger side and the offsets: 0 gives -w (-h), 50 gives 0, 100 gives +w (+h).
inline int32_t maxSide(const EffectArgs& a) { return std::max(a.w, a.h); }
inline int32_t xOffset(const EffectArgs& a, double s) { return truncInt(a.w * (s * 0.01) * 2 - a.w); }
inline int32_t yOffset(const EffectArgs& a, double s) { return truncInt(a.h * (s * 0.01) * 2 - a.h); }
inline double radiusOf(const EffectArgs& a, double s) { return double(truncInt(s * 0.01 * maxSide(a))); }
// side - 1 - d, held in the int range: wild sliders give a d at the int range's ends.
inline int32_t fromFar(int32_t side, int32_t d) { return truncInt(double(side) - 1 - double(d)); }

pf::MutableImageView view32(uint8_t* p, const EffectArgs& a) {
  return pf::MutableImageView{p, a.w, a.h, size_t(a.w) * 4, pf::bytePixels(4)};
}

// Clear the list, add the one transform, process, load.
template <class Add>
bool transformFlow(const EffectArgs& a, pf::Sampling sampling, Add add) {
  EngineDocument& d = doc();
  uint8_t* src = d.work.src32.data;
  uint8_t* dst = d.work.dst32.data;
  pf::TransformList list;
  list.clear();
  if (!add(list)) return false;
  if (!list.process(view32(src, a), view32(dst, a), sampling, a.colourWord)) return false;
  PLR_LoadRGBA32(dst, a.w * 4, 1);
  return true;
}
constexpr pf::Sampling kTransformSampling = pf::Sampling::Bicubic;  // the flow's mode 2

// The warp of the source's corners (bottom-left, top-left, top-right, bottom-right) onto q.
bool quadWarp(const EffectArgs& a, const pf::IntPoint q[4]) {
  EngineDocument& d = doc();
  uint8_t* src = d.work.src32.data;
  uint8_t* dst = d.work.dst32.data;
  PLR_ClearRGBA32(dst, a.w * 4, a.r, a.g, a.b, 0);
  const pf::IntPoint p[4] = {{0, a.h - 1}, {0, 0}, {a.w - 1, 0}, {a.w - 1, a.h - 1}};
  if (!pf::polygonWarp(view32(src, a), view32(dst, a), p, q, kTransformSampling)) return false;
  PLR_LoadRGBA32(dst, a.w * 4, 1);
  return true;
}

}  // namespace

bool elliptical(const EffectArgs& a) {
  return transformFlow(a, kTransformSampling, [&](pf::TransformList& l) {
    return l.addElliptical(a.w, a.h, double(truncInt(S(a, 0) * 0.01 * a.w)), double(truncInt(S(a, 1) * 0.01 * a.h)),
                           0, 0, a.style1);
  });
}

bool lens(const EffectArgs& a) {
  return transformFlow(a, kTransformSampling,
                       [&](pf::TransformList& l) { return l.addLens(a.w, a.h, radiusOf(a, S(a, 0)), 0, 0); });
}

bool marble(const EffectArgs& a) {
  return transformFlow(a, kTransformSampling, [&](pf::TransformList& l) {
    return l.addMarble(a.w, a.h, single(S(a, 0) * 0.01 * 5 + 0.5), single(S(a, 1) * 0.01 * 80 + 3),
                       single(S(a, 2) * 0.01 * 80 + 3), a.seed);
  });
}

bool offset(const EffectArgs& a) {
  return transformFlow(a, kTransformSampling, [&](pf::TransformList& l) {
    return l.addOffset(a.w, a.h, xOffset(a, S(a, 0)), yOffset(a, S(a, 1)), a.style1);
  });
}

bool pinch(const EffectArgs& a) {
  return transformFlow(a, kTransformSampling, [&](pf::TransformList& l) {
    return l.addPinch(a.w, a.h, radiusOf(a, S(a, 0)), double(truncInt(S(a, 1))), xOffset(a, S(a, 2)),
                      yOffset(a, S(a, 3)));
  });
}

bool ripple(const EffectArgs& a) {
  return transformFlow(a, kTransformSampling, [&](pf::TransformList& l) {
    return l.addRipple(a.w, a.h, radiusOf(a, S(a, 0)), double(truncInt(S(a, 1))), double(truncInt(S(a, 2))),
                       xOffset(a, S(a, 3)), yOffset(a, S(a, 4)), a.style1);
  });
}

bool spin(const EffectArgs& a) {
  return transformFlow(a, kTransformSampling, [&](pf::TransformList& l) {
    return l.addSpin(a.w, a.h, radiusOf(a, S(a, 0)), double(truncInt(S(a, 1) * 0.01 * 360 - 180)),
                     xOffset(a, S(a, 2)), yOffset(a, S(a, 3)));
  });
}

bool spinWave(const EffectArgs& a) {
  return transformFlow(a, kTransformSampling, [&](pf::TransformList& l) {
    return l.addSpinWave(a.w, a.h, radiusOf(a, S(a, 0)), double(truncInt(S(a, 1) * 0.01 * 360 - 180)),
                         double(truncInt(S(a, 2))), xOffset(a, S(a, 3)), yOffset(a, S(a, 4)));
  });
}

bool wave(const EffectArgs& a) {
  return transformFlow(a, kTransformSampling, [&](pf::TransformList& l) {
    return l.addWave(a.w, a.h, single(S(a, 0) * 0.01 * 20), double(truncInt(S(a, 1))), a.style1);
  });
}

bool wow(const EffectArgs& a) {
  return transformFlow(a, kTransformSampling,
                       [&](pf::TransformList& l) { return l.addWow(a.w, a.h, radiusOf(a, S(a, 0)), a.style1); });
}

bool zigZag(const EffectArgs& a) {
  return transformFlow(a, kTransformSampling, [&](pf::TransformList& l) {
    return l.addZigZag(a.w, a.h, single(S(a, 0) * 0.01 * 20), truncInt(S(a, 1)), a.style1);
  });
}

bool frostedGlass(const EffectArgs& a) {
  return transformFlow(a, pf::Sampling::Nearest,
                       [&](pf::TransformList& l) { return l.addRandom(a.w, a.h, truncInt(S(a, 0) * 0.5), a.seed); });
}

// s1 left, s2 top, s3 right, s4 bottom: 100 leaves the edge, 0 takes it to the middle.
bool perspective(const EffectArgs& a) {
  const double hx = a.h * 0.5 * 0.01, wx = a.w * 0.5 * 0.01, wxs = single(wx);
  const int32_t a1 = truncInt((100 - S(a, 0)) * hx), a2 = truncInt((100 - S(a, 1)) * wxs);
  const int32_t a3 = truncInt((100 - S(a, 2)) * hx), a4 = truncInt((100 - S(a, 3)) * wxs);
  const pf::IntPoint q[4] = {
      {a4, fromFar(a.h, a1)}, {a2, a1}, {fromFar(a.w, a2), a3}, {fromFar(a.w, a4), fromFar(a.h, a3)}};
  return quadWarp(a, q);
}

// s1 bottom-left, s2 top-left, s3 top-right, s4 bottom-right: each corner along its
// diagonal toward the centre.
bool warp(const EffectArgs& a) {
  const double hx = a.h * 0.5 * 0.01, wx = a.w * 0.5 * 0.01, hxs = single(hx);
  int32_t x[4], y[4];
  for (int k = 0; k < 4; ++k) {
    x[k] = truncInt((100 - S(a, k)) * wx);
    y[k] = truncInt((100 - S(a, k)) * hxs);
  }
  const pf::IntPoint q[4] = {
      {x[0], fromFar(a.h, y[0])}, {x[1], y[1]}, {fromFar(a.w, x[2]), y[2]}, {fromFar(a.w, x[3]), fromFar(a.h, y[3])}};
  return quadWarp(a, q);
}

}  // namespace kit
}  // namespace plr
