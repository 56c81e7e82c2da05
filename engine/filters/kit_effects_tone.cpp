// The tone, colour and flip effects: each turns the call's sliders (s1 .. s6, 0..100) into
// the arguments of one adjustment of platform/filters, or of the engine's HSL / HSV
// adjusters.
// Pixels: the flow's buffers, RGBA32 or RGB24 bytes (red first) or a grey plane, rows packed.
#include <algorithm>

#include "filters/named_effects.h"
#include "pelorin.h"
#include "platform/filters/filters.h"
#include "platform/raster/geometry.h"

namespace plr {
namespace kit {
namespace {
using View = pf::MutableImageView;
inline double S(const EffectArgs& a, int i) { return double(a.s[i]); }
// A slider 0..100 as a byte 0..255: trunc(s x 2.559), so 100 gives 255.
inline int32_t byteOfSlider(double s) { return truncInt(s * 2.559); }
}  // namespace

bool brightnessContrast(const EffectArgs& a, const View& img, const View&) {
  return pf::brightnessContrast(img, S(a, 0) * 0.01 * 2 - 1, S(a, 1) * 0.01 * 2 - 1);
}

bool brightnessHistogramEqualize(const EffectArgs& a, const View& img, const View&) {
  return pf::brightnessHistogramEqualize(img, byteOfSlider(S(a, 0)), byteOfSlider(S(a, 1)));
}

bool brightnessHistogramStretch(const EffectArgs& a, const View& img, const View&) {
  return pf::brightnessHistogramStretch(img, S(a, 0), S(a, 1));
}

bool brightnessHistogramStretchHSL(const EffectArgs& a, const View& img, const View&) {
  return pf::lightnessHistogramStretchHSL(img, S(a, 0), S(a, 1));
}

bool gamma(const EffectArgs& a, const View& img, const View&) {
  return pf::adjustGamma(img, S(a, 0) * 0.01 * 2);
}

bool histogramEqualize(const EffectArgs& a, const View& img, const View&) {
  return pf::histogramEqualize(img, byteOfSlider(S(a, 0)), byteOfSlider(S(a, 1)), 15);
}

bool histogramStretch(const EffectArgs& a, const View& img, const View&) {
  return pf::histogramStretch(img, S(a, 0), S(a, 1), 15);
}

// The adjusters report nothing: their result is loaded as it stands.
bool adjustHSL(const EffectArgs& a, const View& img, const View&) {
  PLR_ProcessBuffer_HSLAdjust(img.data, img.width, img.height, truncInt(S(a, 0) * 3.6 - 180),
                              truncInt(S(a, 1) * 2 - 100), truncInt(S(a, 2) * 2 - 100));
  return true;
}

bool adjustHSV(const EffectArgs& a, const View& img, const View&) {
  PLR_ProcessBuffer_HSVAdjust(img.data, img.width, img.height, truncInt(S(a, 0) * 3.6 - 180),
                              truncInt(S(a, 1) * 2 - 100), truncInt(S(a, 2) * 2 - 100));
  return true;
}

// The sliders are 0..100 each; the colour is their bytes, kept each in its own byte.
bool duotone(const EffectArgs& a, const View& img, const View&) {
  const auto byte = [&](int i) { return uint8_t(std::clamp(byteOfSlider(S(a, i)), 0, 255)); };
  return pf::duotone(img, byte(0), byte(1), byte(2));
}

bool grayscale(const EffectArgs&, const View& src32, const View& grey) {
  return pf::toGrey(src32, grey.data, grey.rowBytes);
}

bool hyperSaturation(const EffectArgs& a, const View& img, const View&) {
  const double s1 = S(a, 0);
  const double f = s1 > 50 ? (s1 - 50) * 0.02 * 9 + 1 : s1 * 0.02 * 11 - 10;
  return pf::modifySaturation(img, f);
}

bool negative(const EffectArgs&, const View& img, const View&) { return pf::invert(img); }
bool posterize(const EffectArgs&, const View& img, const View&) { return pf::posterize(img); }
bool solarize(const EffectArgs&, const View& img, const View&) { return pf::solarize(img); }

bool threshold(const EffectArgs& a, const View& img, const View&) {
  // The one factor just above 2.55, so a full slider gives 255.
  return pf::thresholdImage(img, truncInt(S(a, 0) * 2.5500000000000003), truncInt(S(a, 1) * 2.5500000000000003), 15);
}

bool tint(const EffectArgs& a, const View& img, const View&) {
  return pf::tint(img, double(truncInt(S(a, 0) * 0.01 * 360 - 180)));
}

bool watercolorTint(const EffectArgs& a, const View& src, const View& dst) {
  return pf::watercolorTint(src, dst, double(float(S(a, 0) * 0.01)), a.modeBits);
}

bool horizontalFlip(const EffectArgs&, const View& img, const View&) { return pf::flipHorizontal(img); }
bool verticalFlip(const EffectArgs&, const View& img, const View&) { return pf::flipVertical(img); }

}  // namespace kit
}  // namespace plr
