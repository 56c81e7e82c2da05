// The noise effects. Every draw comes from a generator seeded with the engine's stored
// seed, so a replayed script (same seed, same picture) gives the same bytes.
// Pixels: the flow's buffers, RGBA32 or RGB24 bytes (red first) or a grey plane, rows packed.
#include "filters/named_effects.h"
#include "platform/filters/filters.h"

namespace plr {
namespace kit {
namespace {
using View = pf::MutableImageView;
inline double S(const EffectArgs& a, int i) { return double(a.s[i]); }

bool addNoise(const EffectArgs& a, const View& img, pf::NoiseKind kind) {
  const double variance = double(truncInt(S(a, 0) * 200));
  return pf::addNoise(img, kind, variance, (a.flag[0] & 0xFF) != 0, 7, a.seed);
}
}  // namespace

bool addGaussianNoise(const EffectArgs& a, const View& img, const View&) {
  return addNoise(a, img, pf::NoiseKind::Gaussian);
}
bool addNegativeExponentialNoise(const EffectArgs& a, const View& img, const View&) {
  return addNoise(a, img, pf::NoiseKind::NegativeExponential);
}
bool addRayleighNoise(const EffectArgs& a, const View& img, const View&) {
  return addNoise(a, img, pf::NoiseKind::Rayleigh);
}
bool addUniformNoise(const EffectArgs& a, const View& img, const View&) {
  return addNoise(a, img, pf::NoiseKind::Uniform);
}

bool colorNoise(const EffectArgs& a, const View& img, const View&) {
  return pf::coloredNoise(img, uint8_t(a.colourWord), uint8_t(a.colourWord >> 8), uint8_t(a.colourWord >> 16),
                          truncInt(S(a, 0)), a.style1, a.seed);
}

bool hugoNoise(const EffectArgs& a, const View&, const View& grey) {
  const int32_t octaves = truncInt(double(float(S(a, 0) * 0.04 + 2)));
  const double smoothness = double(float(10 - S(a, 1) * 0.1));
  const double scale = double(float(1 - S(a, 2) * 0.01));
  return pf::hugoNoise(grey.data, grey.width, grey.height, grey.rowBytes, octaves, smoothness, scale, a.seed);
}

bool perlinNoise(const EffectArgs& a, const View&, const View& grey) {
  return pf::perlinNoise(grey.data, grey.width, grey.height, grey.rowBytes, double(float(1 - S(a, 0) * 0.01)), a.seed);
}

}  // namespace kit
}  // namespace plr
