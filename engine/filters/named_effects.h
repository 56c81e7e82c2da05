// The named-effects dispatcher: one table of effect names, each with the work-buffer flow
// it follows and its body. PLR_IPLImageProcess finds the one entry whose name equals the
// given name exactly and runs it; an entry without a body (an effect of another family
// not built yet) takes the same path as an unknown name: nothing changes.
//
// Buffers: flows read and write the engine's work buffers (imaging/work_buffers.h);
// SrcBuffer32 / DstBuffer32 RGBA32, SrcBuffer24 / DstBuffer24 RGB24, grey planes one byte
// per pixel, all canvas-size with packed rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/raster/resample.h"

namespace plr {

// The call's arguments and the values derived from them.
struct EffectArgs {
  const char* name = nullptr;
  int32_t variant1 = 0;
  int32_t val[6] = {};
  int32_t style1 = 0, style2 = 0;
  int32_t flag[6] = {};
  int32_t r = 0, g = 0, b = 0;
  const char* ustring = nullptr;
  // derived
  float s[6] = {};              // val x 0.1 in double, held in single precision
  uint32_t colourWord = 0;      // (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16
  int32_t modeBits = 0;         // bit 0: low byte of flag1 is 1; bit 1: of flag2
  int32_t area1000 = 1, area10000 = 1;
  int32_t w = 0, h = 0;         // canvas
  uint64_t seed = 0;            // the engine's stored random seed, for the noises
};

// Flows: A 32-bit from SrcBuffer32 as left into DstBuffer32; B 32-bit refreshed, in place;
// C 32-bit refreshed into DstBuffer32; D 24-bit pair; E 24-bit in place; F a grey result
// spread into DstBuffer24; G to J are the transform, effect-library and script flows of
// the later families; Own: the body runs its own steps.
enum class Flow { A, B, C, D, E, F, G, H, I, J, Own };

// A kit body. A, C, D: reads src, writes dst. B, E: src and dst are the same image, changed
// in place. F: src is SrcBuffer32 as the caller left it, dst the grey plane (1 channel).
// True when it produced a result to load.
using KitBody = bool (*)(const EffectArgs& a, const pf::MutableImageView& src, const pf::MutableImageView& dst);
// A body that runs its own steps (loads included). True when it loaded something.
using OwnBody = bool (*)(const EffectArgs& a);

struct NamedEffect {
  const char* name;
  Flow flow;
  KitBody kit;  // for flows A to F
  OwnBody own;  // for Own and the later flows
  bool built() const { return flow == Flow::Own || flow > Flow::F ? own != nullptr : kit != nullptr; }
};

// The table, in the order of the name tests.
const NamedEffect* namedEffects();
size_t namedEffectCount();
// The entry whose name equals `name` exactly (case-sensitive, whole string); null for a
// null name or no match.
const NamedEffect* findNamedEffect(const char* name);

// The application's generator mix-mode list (0 Normal, 1 Add, 2 Middle, 3 Screen,
// 4 Overlay, 5 Subtract, 6 Difference, 7 Multiply, 8 Lighten, 9 Darken, 10 Shade, 11 Value,
// 12 Color, 13 And, 14 XOR, 15 OR, 16 Overcolor, 17 Skipcolor) as the effect library's
// blend mode numbers; any other index comes back unchanged.
int32_t generatorColorModeToQiv(int32_t index);

// Truncation toward zero of a real, clamped into the int32 range first (NaN gives 0).
int32_t truncInt(double v);

// Bodies of the kit families (kit_effects_*.cpp).
namespace kit {
// blur, sharpen and filter
bool blur(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool blurMore(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool gaussianBlur(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool motionBlur(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool radialBlur(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool zoomBlur(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool despeckle(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool dustAndScratches(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool sharpen(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool sharpenMore(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool unsharpMask(const EffectArgs&);
bool arithmeticMean(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool geometricMean(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool harmonicMean(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool maximum2(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool minimum2(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool midpoint(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool median(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
// tone and colour, flips
bool brightnessContrast(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool brightnessHistogramEqualize(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool brightnessHistogramStretch(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool brightnessHistogramStretchHSL(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool gamma(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool histogramEqualize(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool histogramStretch(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool adjustHSL(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool adjustHSV(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool duotone(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool grayscale(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool hyperSaturation(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool negative(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool posterize(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool solarize(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool threshold(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool tint(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool watercolorTint(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool horizontalFlip(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool verticalFlip(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
// noise
bool addGaussianNoise(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool addNegativeExponentialNoise(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool addRayleighNoise(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool addUniformNoise(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool colorNoise(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool hugoNoise(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
bool perlinNoise(const EffectArgs&, const pf::MutableImageView&, const pf::MutableImageView&);
// hand-offs to the native filters and the Lua host
bool nativeFilter(const EffectArgs&);
bool luaFilter(const EffectArgs&);
}  // namespace kit

}  // namespace plr
