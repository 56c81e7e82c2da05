// The blur, sharpen and window-filter effects: each turns the call's sliders into the
// arguments of one filter of platform/filters (s1 .. s6 are the sliders 0..100).
// Pixels: the flow's buffers, RGBA32 or RGB24 bytes (red first) or a grey plane, rows packed.
#include <algorithm>
#include <cstring>

#include "document/document.h"
#include "filters/named_effects.h"
#include "imaging/work_buffers.h"
#include "pelorin.h"
#include "platform/filters/filters.h"
#include "platform/host/memory.h"

namespace plr {
namespace kit {
namespace {

using View = pf::MutableImageView;
constexpr double k02f = double(0.2f);   // constants held in single precision
constexpr double k01f = double(0.1f);
constexpr double k004f = double(0.04f);

inline double S(const EffectArgs& a, int i) { return double(a.s[i]); }

// The size argument of the mean and rank filters: trunc(s1 x 0.2 (single constant)).
inline int32_t windowRadius(const EffectArgs& a) { return truncInt(S(a, 0) * k02f); }

bool window(const EffectArgs& a, const View& src, const View& dst, pf::WindowFilter kind) {
  return pf::windowFilter(src, dst, kind, windowRadius(a), 15);
}

}  // namespace

bool blur(const EffectArgs& a, const View& src, const View& dst) {
  return pf::blur3x3(src, dst, truncInt(S(a, 0)), 15);
}

bool blurMore(const EffectArgs& a, const View& src, const View& dst) {
  return pf::blurBox(src, dst, truncInt(S(a, 0) * k02f), S(a, 1) * 0.01, 15);
}

bool gaussianBlur(const EffectArgs& a, const View& src, const View& dst) {
  return pf::gaussianBlur(src, dst, S(a, 0) * 0.01 * 150, 15);
}

bool motionBlur(const EffectArgs& a, const View& src, const View& dst) {
  return pf::motionBlur(src, dst, S(a, 0) * 0.01 * 360 - 180, S(a, 1) * k02f, truncInt(S(a, 2)), 0, 15);
}

bool radialBlur(const EffectArgs& a, const View& src, const View& dst) {
  return pf::motionBlur(src, dst, 0.0, S(a, 0) * k02f, truncInt(S(a, 1)), 1, 15);
}

bool zoomBlur(const EffectArgs& a, const View& src, const View& dst) {
  return pf::motionBlur(src, dst, 0.0, S(a, 0) * k02f, truncInt(S(a, 1)), 2, 15);
}

bool despeckle(const EffectArgs&, const View& img, const View&) {
  // In place: the median reads a copy of the image.
  const size_t bytes = img.rowBytes * size_t(img.height);
  uint8_t* copy = static_cast<uint8_t*>(pf::allocBytes(bytes));
  if (!copy) return false;
  std::memcpy(copy, img.data, bytes);
  const pf::ImageView src{copy, img.width, img.height, img.rowBytes, img.format};
  const bool ok = pf::despeckle(src, img, 7);
  pf::freeBytes(copy);
  return ok;
}

bool dustAndScratches(const EffectArgs& a, const View& src, const View& dst) {
  const int32_t side = std::max(truncInt(S(a, 0)), 2);
  return pf::dustAndScratches(src, dst, side, truncInt(255 - S(a, 1) * 2.559), S(a, 2) * 0.01, 7);
}

bool sharpen(const EffectArgs& a, const View& src, const View& dst) {
  return pf::sharpen3x3(src, dst, truncInt(S(a, 0)), 7);
}

bool sharpenMore(const EffectArgs& a, const View& src, const View& dst) {
  return pf::sharpenBox(src, dst, truncInt(S(a, 0) * k01f), double(float(S(a, 1) * 0.01)), 7);
}

// Repeated passes over the 24-bit pair, each on the result of the one before. A pass that
// fails ends the effect: nothing is loaded when the first one fails, else the result of
// the passes that succeeded.
bool unsharpMask(const EffectArgs& a) {
  int32_t passes = truncInt(S(a, 3) * k01f);
  passes = std::clamp(passes, 1, 10);  // the slider's range; a wild value cannot spin
  const int32_t t = truncInt(S(a, 0) * 2.55);
  const double amount = double(float(S(a, 1) * 0.01));
  const double sigma = double(float(S(a, 2) * k004f + 0.2));
  PLR_IPLAllocSrcBuffer24();
  PLR_IPLAllocDstBuffer24();
  EngineDocument& d = doc();
  uint8_t* s24 = canvasWorkBuffer(d.work.src24, 3);
  uint8_t* d24 = canvasWorkBuffer(d.work.dst24, 3);
  if (!s24 || !d24) return false;
  const View src{s24, a.w, a.h, size_t(a.w) * 3, pf::bytePixels(3)};
  const View dst{d24, a.w, a.h, size_t(a.w) * 3, pf::bytePixels(3)};
  int32_t done = 0;
  for (int32_t i = 0; i < passes; ++i) {
    if (!pf::unsharpMask(src, dst, t, amount, sigma, 7)) break;
    std::memcpy(s24, d24, pixelCount(a.w, a.h) * 3);
    ++done;
  }
  if (done == 0) return false;
  PLR_LoadRGB24(s24, a.w * 3);
  return true;
}

bool arithmeticMean(const EffectArgs& a, const View& s, const View& d) { return window(a, s, d, pf::WindowFilter::Arithmetic); }
bool geometricMean(const EffectArgs& a, const View& s, const View& d) { return window(a, s, d, pf::WindowFilter::Geometric); }
bool harmonicMean(const EffectArgs& a, const View& s, const View& d) { return window(a, s, d, pf::WindowFilter::Harmonic); }
bool maximum2(const EffectArgs& a, const View& s, const View& d) { return window(a, s, d, pf::WindowFilter::Maximum); }
bool minimum2(const EffectArgs& a, const View& s, const View& d) { return window(a, s, d, pf::WindowFilter::Minimum); }
bool midpoint(const EffectArgs& a, const View& s, const View& d) { return window(a, s, d, pf::WindowFilter::Midpoint); }
bool median(const EffectArgs& a, const View& s, const View& d) { return window(a, s, d, pf::WindowFilter::Median); }

}  // namespace kit
}  // namespace plr
