// Dispatch of one effect record by its effect number, and the conventions every effect
// shares: parameter clamps written back into the record, the drawing preamble, the random
// colour rule and the composite step.
//
// RunEffect runs, in this order and driven by the one catalogue table below:
//   1. nothing at all for an unknown number or a disabled record;
//   2. the effect's clamps, in the listed order, each written back into the record;
//   3. a refusal, with nothing further done, when a slot word names no allocated SlotBuffer;
//   4. the drawing preamble the effect lists (clear the LayerBuffer, seed, brush and stamp);
//   5. the effect body, which does only the effect's own work;
//   6. the composite step, for the effects that end with one, unless the body refused.
// Pixels are BGRA32 (blue, green, red, fourth byte). Internal to effects/.
#pragma once

#include <cstdint>

#include "core/draw.h"
#include "core/state.h"

namespace qiv {

// Runs the record at `recordIndex` of the effect list over the working buffers.
// Records that are disabled or carry an unknown effect number do nothing.
void RunEffect(int recordIndex);

enum class EffectFamily : uint8_t {
  BrushDrawn,     // 1, 2, 3, 4, 37, 43
  Structured,     // 42, 58, 59
  Fill,           // 5, 11, 20, 21, 24, 48, 53, 55
  Resampling,     // 6, 13, 14, 16, 45, 49, 50, 51, 54
  Rearrangement,  // 17, 18, 22, 38, 39, 41, 44, 52, 56
  ToneColour,     // 8, 9, 10, 28, 29, 30, 31, 32
  Neighbourhood,  // 7, 19, 23, 25, 26, 27, 35, 36, 46, 57
  SlotPicture,    // 12, 15, 33, 34, 40, 47
};

// Buffers a family may change: the roles tests hold every effect to.
enum BufferRole : uint8_t { kRoleImage = 1, kRoleLayer = 2, kRoleSlot = 4 };
struct FamilyInfo {
  EffectFamily family;
  const char* name;
  uint8_t writes;  // BufferRole bits
};
const FamilyInfo& FamilyOf(EffectFamily f);

// What a running effect sees: its record and the working size and wrap flag.
struct EffectContext {
  EffectRecord& record;
  int W;
  int H;
  bool wrap;
  int32_t word(ParameterSlot slot) const { return record.get(slot); }
  void set(ParameterSlot slot, int32_t value) { record.set(slot, value); }
};

// An effect body; false means it refused, and the composite step is skipped.
using EffectBody = bool (*)(EffectContext&);

// Clamp bounds are base x mul / div + add, the base taken from the working size.
enum class BoundBase : uint8_t { Zero, W, H, MaxWH, MinWH };
struct Bound {
  BoundBase base;
  int32_t mul, div, add;
};
int32_t Evaluate(const Bound& b, int W, int H);

enum class ClampKind : uint8_t {
  AtMostUnsigned,   // compared as unsigned: a negative word becomes the bound
  AtLeastUnsigned,  // compared as unsigned: negative words count as large and stay
  SignedRange,      // held in lo .. hi
};
struct ParamClamp {
  ParameterSlot slot;
  ClampKind kind;
  Bound hi;  // the bound of the one-sided kinds
  Bound lo;  // SignedRange only
  ParameterSlot onlyIfSlot = -1;  // applied only when that word lies in onlyIfLo .. onlyIfHi
  int32_t onlyIfLo = 0, onlyIfHi = 0;
};
// Applies one clamp and writes the result back; true when the word changed.
bool ApplyClamp(EffectContext& ctx, const ParamClamp& c);

// The drawing preamble; -1 leaves a step out.
struct Preamble {
  bool clearLayer = false;
  ParameterSlot seed = -1;
  ParameterSlot radius = -1;    // BrushRadius; the stamp is built when set
  ParameterSlot hardness = -1;  // BrushHardness := word x 0.01, words above 100 taken as 100
  ParameterSlot spacing = -1;   // BrushSpacing
};

enum class CompositeKind : uint8_t { None, LayerOntoImage, SlotOntoImage, ImageOntoSlot };
struct CompositeWords {
  CompositeKind kind = CompositeKind::None;
  ParameterSlot opacity = -1, offsetX = -1, offsetY = -1, mode = -1;
  ParameterSlot slot = -1;  // the SlotBuffer of the two slot kinds
};

// A SlotBuffer the effect needs: word `word` minus `minus`, needed always (onlyIfNonzero -1)
// or only when word onlyIfNonzero is nonzero.
struct SlotRef {
  ParameterSlot word = -1;
  int32_t minus = 0;
  ParameterSlot onlyIfNonzero = -1;
};

enum class FourthByte : uint8_t { Never, Always, Sometimes };

struct EffectInfo {
  int number;
  const char* name;
  EffectFamily family;
  EffectBody body;
  const ParamClamp* clamps;
  int clampCount;
  Preamble preamble;
  CompositeWords composite;
  SlotRef slot;
  FourthByte fourthByte;  // whether the effect may write the fourth byte of ImageBuffer pixels
  bool writesSlot;
};

// The 59 effects, number n at index n - 1.
extern const EffectInfo kEffectCatalogue[kEffectCount];
// The entry of effect n, or nullptr outside 1..59.
const EffectInfo* FindEffect(int number);

// ---- Helpers for effect bodies -----------------------------------------------------

struct RgbWords {
  int32_t red, green, blue;
};
// The random colour rule: draws B, G and R (three rand(255)) whatever the flag; a nonzero
// fixed flag then gives the words, otherwise each channel is max(0, draw + word - 255).
RgbWords RandomColour(int32_t red, int32_t green, int32_t blue, int32_t fixedFlag);
void SetBrushColour(const RgbWords& c);  // stored as the low 8 bits of each channel
void SetLineColour(const RgbWords& c);
// The composite step with the given words: opacity, offsets, BlendMode, source buffer.
void CompositeStep(EffectContext& ctx, ParameterSlot opacity, ParameterSlot offsetX, ParameterSlot offsetY,
                   ParameterSlot mode, const uint8_t* source);
// Copies W x H x 4 bytes of the ImageBuffer to the LayerBuffer.
void CopyImageToLayer();
// SlotBuffer k, or an invalid surface when k names no allocated slot.
Surface SlotFor(int32_t k);

}  // namespace qiv
