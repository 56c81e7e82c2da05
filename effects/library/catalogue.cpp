// The effect catalogue and RunEffect. Pixels are BGRA32 (blue, green, red, fourth byte).
#include "library/catalogue.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/compositor.h"
#include "core/draw.h"
#include "core/prim_state.h"
#include "core/random.h"
#include "library/effect_bodies.h"

namespace qiv {

// The composite step is the whole of these two effects.
bool EffectCompositeSlot(EffectContext&) { return true; }
// The bodies must return true, because RunEffect skips the composite step after false and these
// effects would then do nothing.
bool EffectCompositeToSlot(EffectContext&) { return true; }

namespace {

// The arguments come as divisor, addend, multiplier, which is not the field order of Bound.
// Of(Max, 1, -1) is the larger side minus 1, and Of(W, 1, 1, -1) is 1 - W.
constexpr Bound Of(BoundBase b, int32_t div = 1, int32_t add = 0, int32_t mul = 1) { return Bound{b, mul, div, add}; }
// With a zero base and multiplier, Evaluate returns just the addend, whatever the image size.
constexpr Bound Const(int32_t v) { return Bound{BoundBase::Zero, 0, 1, v}; }

// The one-sided kinds keep their limit in hi. The Const(0) in lo is filler that ApplyClamp does
// not read for them.
constexpr ParamClamp AtMost(ParameterSlot s, Bound b) { return ParamClamp{s, ClampKind::AtMostUnsigned, b, Const(0)}; }
// The lower limit goes into hi here too, because ApplyClamp evaluates hi for each kind.
constexpr ParamClamp AtLeast(ParameterSlot s, Bound b) { return ParamClamp{s, ClampKind::AtLeastUnsigned, b, Const(0)}; }
// Takes the low bound first, while ParamClamp stores hi before lo, hence the swap.
constexpr ParamClamp Range(ParameterSlot s, Bound lo, Bound hi) { return ParamClamp{s, ClampKind::SignedRange, hi, lo}; }
// The offset range: an x offset in 1-W .. W-1, a y offset in 1-H .. H-1.
constexpr ParamClamp OffsetX(ParameterSlot s) { return Range(s, Of(BoundBase::W, 1, 1, -1), Of(BoundBase::W, 1, -1)); }
// For a 640 x 480 image this keeps y in -479 .. 479 and OffsetX keeps x in -639 .. 639, so a
// shifted layer still overlaps the image by at least one row or column.
constexpr ParamClamp OffsetY(ParameterSlot s) { return Range(s, Of(BoundBase::H, 1, 1, -1), Of(BoundBase::H, 1, -1)); }
// Works on its own copy of the clamp and adds a condition with both ends included.
constexpr ParamClamp OnlyIf(ParamClamp c, ParameterSlot slot, int32_t lo, int32_t hi) {
  c.onlyIfSlot = slot;
  c.onlyIfLo = lo;
  c.onlyIfHi = hi;
  return c;
}

// Short names for the clamp lists below. Inside Evaluate the int parameters W and H hide two of
// them, so its case labels spell out BoundBase.
constexpr BoundBase W = BoundBase::W, H = BoundBase::H, Max = BoundBase::MaxWH, Min = BoundBase::MinWH;

// Clamps per effect, in the order they are applied.
constexpr ParamClamp kLines[] = {AtMost(5, Of(Max, 1, -1)), OffsetX(12), OffsetY(13)};
// In the lists of effects that end with Layer(n), the offset clamps must name words n + 1 and n +
// 2. Here that is Layer(11) with words 12 and 13; moving one without the other would leave the
// composite offsets unclamped.
constexpr ParamClamp kCirclesRects[] = {AtMost(5, Of(Max, 1, -1)), AtMost(6, Of(Max, 1, -1)), OffsetX(12),
                                        OffsetY(13)};
constexpr ParamClamp kSplines[] = {AtMost(7, Of(Max)), OffsetX(13), OffsetY(14)};
// 523 is also the last row index of ScaleTable, which has 524 rows, so the two numbers belong
// together if either changes.
constexpr ParamClamp kPlasma[] = {AtMost(5, Const(523)), AtMost(6, Const(523)), AtMost(7, Const(523)), OffsetX(9),
                                  OffsetY(10)};
// The limit is a sixteenth of each side, so a 640 x 480 image allows at most 40 and 30.
constexpr ParamClamp kTwirlPinch[] = {AtMost(4, Of(W, 16)), AtMost(5, Of(H, 16))};
// Together the two kinds hold word 4 in W/64 .. W/2, which is 10 .. 320 for a width of 640. A
// negative word counts as large, so it ends at W/2. Below a width of 64 the lower limit is 0 and a
// zero word passes.
constexpr ParamClamp kColourGrid[] = {AtMost(4, Of(W, 2)),   AtMost(5, Of(H, 2)), AtLeast(4, Of(W, 64)),
                                      AtLeast(5, Of(H, 64)), OffsetX(10),         OffsetY(11)};
constexpr ParamClamp kSineDistortion[] = {AtMost(3, Of(W)), AtMost(4, Of(H)), AtMost(7, Of(W, 1, -1)),
                                          AtMost(8, Of(H, 1, -1))};
constexpr ParamClamp kSlotDisplacement[] = {AtMost(3, Of(W, 2)), AtMost(4, Of(H, 2))};
// Shared by the two effects that use SlotWords, whose offsets are words 4 and 5.
constexpr ParamClamp kSlotComposite[] = {OffsetX(4), OffsetY(5)};
constexpr ParamClamp kDivider[] = {AtMost(3, Of(W, 8)), AtMost(4, Of(H, 8))};
constexpr ParamClamp kCarpet[] = {AtMost(3, Of(W, 2, -1)), AtMost(4, Of(H, 2, -1))};
constexpr ParamClamp kEdge[] = {AtMost(4, Of(W, 1, -1)), AtMost(5, Of(H, 1, -1))};
constexpr ParamClamp kBlobs[] = {AtMost(5, Of(Max, 1, -1)), AtMost(6, Of(Max, 1, -1)), OffsetX(11), OffsetY(12)};
constexpr ParamClamp kBlockNoise[] = {AtMost(4, Of(W)), AtMost(5, Of(H)), OffsetX(11), OffsetY(12)};
constexpr ParamClamp kOffsets11[] = {OffsetX(11), OffsetY(12)};
constexpr ParamClamp kWorms[] = {AtMost(5, Of(Max)), OffsetX(12), OffsetY(13)};
constexpr ParamClamp kOffsets3[] = {OffsetX(3), OffsetY(4)};
constexpr ParamClamp kGlass[] = {AtMost(4, Of(Max, 1, -1))};
constexpr ParamClamp kPicture[] = {OffsetX(5), OffsetY(6)};
constexpr ParamClamp kPattern[] = {AtMost(3, Of(W, 4)), AtMost(4, Of(H, 4)), OffsetX(8), OffsetY(9)};
constexpr ParamClamp kPoints[] = {OffsetX(10), OffsetY(11)};
// Three x and y pairs, each clamped on its own to the full offset range.
constexpr ParamClamp kChannelOffset[] = {OffsetX(3), OffsetY(4), OffsetX(5), OffsetY(6), OffsetX(7), OffsetY(8)};
// Half the shorter side: 240 for a 640 x 480 image.
constexpr ParamClamp kMotionBlur[] = {AtMost(3, Of(Min, 2))};
// Word 3 is limited only while word 11 is 0 or 1; with another value there it reaches the body as
// the record has it. The built-in default of word 11 is 0, so the limit applies to an unchanged
// record.
constexpr ParamClamp kGradientShape[] = {OnlyIf(AtMost(3, Of(Max, 1, -1)), 11, 0, 1), OffsetX(8), OffsetY(9)};
constexpr ParamClamp kKaleidoscope[] = {AtMost(5, Of(Max, 16)), AtMost(3, Of(W, 1, -1)), AtMost(4, Of(H, 1, -1))};
constexpr ParamClamp kZoom[] = {OffsetX(4), OffsetY(5)};
constexpr ParamClamp kSeamless[] = {AtMost(3, Of(Max, 2, -1))};
constexpr ParamClamp kBorder[] = {AtMost(3, Of(Max, 2)), OffsetX(6), OffsetY(7)};
// Both words may run to twice the side in either direction, so a width of 640 allows -1280 ..
// 1280.
constexpr ParamClamp kTilt[] = {Range(3, Of(W, 1, 0, -2), Of(W, 1, 0, 2)), Range(4, Of(H, 1, 0, -2), Of(H, 1, 0, 2))};
constexpr ParamClamp kOffsets8[] = {OffsetX(8), OffsetY(9)};
constexpr ParamClamp kScratch[] = {AtMost(5, Of(Max, 1, -1))};
constexpr ParamClamp kTrees[] = {AtMost(5, Of(Max, 1, -1)), OffsetX(13), OffsetY(14)};
constexpr ParamClamp kFibers[] = {AtMost(4, Of(Max, 2)), AtMost(5, Of(Max, 4)), OffsetX(14), OffsetY(15)};

constexpr Preamble kNoPreamble{};
// Without a seed word the random sequence is not restarted and goes on from wherever earlier draws
// left it.
constexpr Preamble Clear(ParameterSlot seed = -1) { return Preamble{true, seed, -1, -1, -1}; }
// The layer is cleared in each case; a -1 leaves that drawing setting as the previous user of the
// draw state left it. Fibers passes -1 for the radius, so its preamble builds no stamp, although
// it sets hardness and spacing.
constexpr Preamble Brush(ParameterSlot seed, ParameterSlot radius, ParameterSlot hardness, ParameterSlot spacing) {
  return Preamble{true, seed, radius, hardness, spacing};
}

constexpr CompositeWords kNoComposite{};
// The four composite words must lie next to each other in the record: opacity, x offset, y offset,
// blend mode. Layer(11) therefore reads words 11 to 14.
constexpr CompositeWords Layer(ParameterSlot opacity) {
  return CompositeWords{CompositeKind::LayerOntoImage, opacity, opacity + 1, opacity + 2, opacity + 3, -1};
}
// The slot number is word 7 here, and the catalogue rows using this also list Needs(7), so the
// slot that RunEffect checks is the one the composite step uses.
constexpr CompositeWords SlotWords(CompositeKind kind) { return CompositeWords{kind, 3, 4, 5, 6, 7}; }

constexpr SlotRef kNoSlot{};
// The condition comes before the subtrahend, the reverse of SlotRef's fields. Needs(5, 4) wants
// the slot in word 5 only while word 4 is nonzero. Needs(8, 8, 1) lets word 8 do both jobs: 0
// means no slot, 1 means slot 0.
constexpr SlotRef Needs(ParameterSlot word, ParameterSlot onlyIfNonzero = -1, int32_t minus = 0) {
  return SlotRef{word, minus, onlyIfNonzero};
}

using F = EffectFamily;
using FB = FourthByte;
constexpr ParamClamp* kNone = nullptr;

// Expands to two initializers, the pointer and the element count. The argument must be the array
// itself, since sizeof on a pointer would give a wrong count.
#define QIV_CLAMPS(a) a, static_cast<int>(sizeof(a) / sizeof(a[0]))
#define QIV_NO_CLAMPS kNone, 0

}  // namespace

// number, name, family, body, clamps, preamble, composite, slot, fourth byte, writes a slot
const EffectInfo kEffectCatalogue[kEffectCount] = {
    {1, "Lines", F::BrushDrawn, EffectLines, QIV_CLAMPS(kLines), Brush(3, 7, 17, 18), Layer(11), kNoSlot, FB::Never, false},
    {2, "Circles", F::BrushDrawn, EffectCircles, QIV_CLAMPS(kCirclesRects), Brush(3, 7, 17, 18), Layer(11), kNoSlot, FB::Never, false},
    {3, "Rectangles", F::BrushDrawn, EffectRectangles, QIV_CLAMPS(kCirclesRects), Brush(3, 7, 17, 18), Layer(11), kNoSlot, FB::Never, false},
    {4, "Splines", F::BrushDrawn, EffectSplines, QIV_CLAMPS(kSplines), Brush(3, 8, 17, 18), Layer(12), kNoSlot, FB::Never, false},
    {5, "Plasma", F::Fill, EffectPlasma, QIV_CLAMPS(kPlasma), Clear(3), Layer(8), kNoSlot, FB::Never, false},
    {6, "Twirl", F::Resampling, EffectTwirl, QIV_CLAMPS(kTwirlPinch), kNoPreamble, kNoComposite, kNoSlot, FB::Never, false},
    {7, "Blur", F::Neighbourhood, EffectBlur, QIV_NO_CLAMPS, kNoPreamble, kNoComposite, kNoSlot, FB::Always, false},
    {8, "Clear", F::ToneColour, EffectClear, QIV_NO_CLAMPS, kNoPreamble, kNoComposite, kNoSlot, FB::Always, false},
    {9, "Gamma", F::ToneColour, EffectGamma, QIV_NO_CLAMPS, kNoPreamble, kNoComposite, kNoSlot, FB::Always, false},
    {10, "Channel Gain", F::ToneColour, EffectChannelGain, QIV_NO_CLAMPS, kNoPreamble, kNoComposite, kNoSlot, FB::Never, false},
    {11, "Colour Grid", F::Fill, EffectColourGrid, QIV_CLAMPS(kColourGrid), Clear(3), Layer(9), kNoSlot, FB::Never, false},
    {12, "Store Slot", F::SlotPicture, EffectStoreSlot, QIV_NO_CLAMPS, kNoPreamble, kNoComposite, Needs(3), FB::Always, true},
    {13, "Sine Distortion", F::Resampling, EffectSineDistortion, QIV_CLAMPS(kSineDistortion), kNoPreamble, kNoComposite, kNoSlot, FB::Never, false},
    {14, "Slot Displacement", F::Resampling, EffectSlotDisplacement, QIV_CLAMPS(kSlotDisplacement), kNoPreamble, kNoComposite, Needs(8), FB::Never, false},
    {15, "Composite Slot", F::SlotPicture, EffectCompositeSlot, QIV_CLAMPS(kSlotComposite), kNoPreamble, SlotWords(CompositeKind::SlotOntoImage), Needs(7), FB::Never, false},
    {16, "Waves", F::Resampling, EffectWaves, QIV_NO_CLAMPS, kNoPreamble, kNoComposite, kNoSlot, FB::Never, false},
    {17, "Divider", F::Rearrangement, EffectDivider, QIV_CLAMPS(kDivider), kNoPreamble, kNoComposite, kNoSlot, FB::Always, false},
    {18, "Carpet", F::Rearrangement, EffectCarpet, QIV_CLAMPS(kCarpet), kNoPreamble, kNoComposite, kNoSlot, FB::Always, false},
    {19, "Edge", F::Neighbourhood, EffectEdge, QIV_CLAMPS(kEdge), kNoPreamble, kNoComposite, kNoSlot, FB::Never, false},
    {20, "Blobs", F::Fill, EffectBlobs, QIV_CLAMPS(kBlobs), Clear(3), Layer(10), kNoSlot, FB::Never, false},
    {21, "Block Noise", F::Fill, EffectBlockNoise, QIV_CLAMPS(kBlockNoise), Clear(3), Layer(10), kNoSlot, FB::Never, false},
    {22, "Voxel", F::Rearrangement, EffectVoxel, QIV_NO_CLAMPS, kNoPreamble, kNoComposite, Needs(5, 4), FB::Never, false},
    {23, "Relief Lighting", F::Neighbourhood, EffectReliefLighting, QIV_NO_CLAMPS, kNoPreamble, kNoComposite, Needs(8, 6), FB::Never, false},
    {24, "Sine Plasma", F::Fill, EffectSinePlasma, QIV_CLAMPS(kOffsets11), Clear(), Layer(10), kNoSlot, FB::Never, false},
    {25, "Maximum", F::Neighbourhood, EffectMaximum, QIV_NO_CLAMPS, kNoPreamble, kNoComposite, kNoSlot, FB::Never, false},
    {26, "Minimum", F::Neighbourhood, EffectMinimum, QIV_NO_CLAMPS, kNoPreamble, kNoComposite, kNoSlot, FB::Never, false},
    {27, "Bump", F::Neighbourhood, EffectBump, QIV_NO_CLAMPS, kNoPreamble, kNoComposite, kNoSlot, FB::Never, false},
    {28, "Colorize", F::ToneColour, EffectColorize, QIV_NO_CLAMPS, kNoPreamble, kNoComposite, kNoSlot, FB::Never, false},
    {29, "Invert", F::ToneColour, EffectInvert, QIV_NO_CLAMPS, kNoPreamble, kNoComposite, kNoSlot, FB::Always, false},
    {30, "Threshold", F::ToneColour, EffectThreshold, QIV_NO_CLAMPS, kNoPreamble, kNoComposite, kNoSlot, FB::Sometimes, false},
    {31, "Contrast", F::ToneColour, EffectContrast, QIV_NO_CLAMPS, kNoPreamble, kNoComposite, kNoSlot, FB::Always, false},
    {32, "HSV Scale", F::ToneColour, EffectHsvScale, QIV_NO_CLAMPS, kNoPreamble, kNoComposite, kNoSlot, FB::Never, false},
    {33, "Composite To Slot", F::SlotPicture, EffectCompositeToSlot, QIV_CLAMPS(kSlotComposite), kNoPreamble, SlotWords(CompositeKind::ImageOntoSlot), Needs(7), FB::Never, true},
    {34, "Swap Slot", F::SlotPicture, EffectSwapSlot, QIV_NO_CLAMPS, kNoPreamble, kNoComposite, Needs(3), FB::Always, true},
    {35, "Sharpen", F::Neighbourhood, EffectSharpen, QIV_NO_CLAMPS, kNoPreamble, kNoComposite, kNoSlot, FB::Always, false},
    {36, "Median", F::Neighbourhood, EffectMedian, QIV_NO_CLAMPS, kNoPreamble, kNoComposite, kNoSlot, FB::Never, false},
    {37, "Worms", F::BrushDrawn, EffectWorms, QIV_CLAMPS(kWorms), Brush(3, 7, 16, -1), Layer(11), kNoSlot, FB::Never, false},
    {38, "Offset", F::Rearrangement, EffectOffset, QIV_CLAMPS(kOffsets3), kNoPreamble, kNoComposite, kNoSlot, FB::Always, false},
    {39, "Glass", F::Rearrangement, EffectGlass, QIV_CLAMPS(kGlass), kNoPreamble, kNoComposite, kNoSlot, FB::Never, false},
    {40, "Picture A", F::SlotPicture, EffectPictureA, QIV_CLAMPS(kPicture), kNoPreamble, Layer(4), kNoSlot, FB::Never, false},
    {41, "Flip", F::Rearrangement, EffectFlip, QIV_NO_CLAMPS, kNoPreamble, kNoComposite, kNoSlot, FB::Always, false},
    {42, "Pattern", F::Structured, EffectPattern, QIV_CLAMPS(kPattern), Brush(-1, 5, 11, 12), Layer(7), kNoSlot, FB::Never, false},
    {43, "Points", F::BrushDrawn, EffectPoints, QIV_CLAMPS(kPoints), Brush(3, 5, 14, -1), Layer(9), kNoSlot, FB::Never, false},
    {44, "Channel Offset", F::Rearrangement, EffectChannelOffset, QIV_CLAMPS(kChannelOffset), kNoPreamble, kNoComposite, kNoSlot, FB::Never, false},
    {45, "Pinch", F::Resampling, EffectPinch, QIV_CLAMPS(kTwirlPinch), kNoPreamble, kNoComposite, kNoSlot, FB::Never, false},
    {46, "Motion Blur", F::Neighbourhood, EffectMotionBlur, QIV_CLAMPS(kMotionBlur), kNoPreamble, kNoComposite, kNoSlot, FB::Never, false},
    {47, "Picture B", F::SlotPicture, EffectPictureB, QIV_CLAMPS(kPicture), kNoPreamble, Layer(4), kNoSlot, FB::Never, false},
    {48, "Gradient Shape", F::Fill, EffectGradientShape, QIV_CLAMPS(kGradientShape), Clear(), Layer(7), kNoSlot, FB::Never, false},
    {49, "Kaleidoscope", F::Resampling, EffectKaleidoscope, QIV_CLAMPS(kKaleidoscope), kNoPreamble, kNoComposite, kNoSlot, FB::Never, false},
    {50, "Zoom", F::Resampling, EffectZoom, QIV_CLAMPS(kZoom), kNoPreamble, kNoComposite, kNoSlot, FB::Sometimes, false},
    {51, "Rotate", F::Resampling, EffectRotate, QIV_NO_CLAMPS, kNoPreamble, kNoComposite, kNoSlot, FB::Never, false},
    {52, "Seamless", F::Rearrangement, EffectSeamless, QIV_CLAMPS(kSeamless), kNoPreamble, kNoComposite, kNoSlot, FB::Never, false},
    {53, "Border", F::Fill, EffectBorder, QIV_CLAMPS(kBorder), Clear(), Layer(5), kNoSlot, FB::Never, false},
    {54, "Tilt", F::Resampling, EffectTilt, QIV_CLAMPS(kTilt), kNoPreamble, kNoComposite, kNoSlot, FB::Sometimes, false},
    {55, "Fractal Plasma", F::Fill, EffectFractalPlasma, QIV_CLAMPS(kOffsets8), Clear(3), Layer(7), kNoSlot, FB::Never, false},
    {56, "Scratch", F::Rearrangement, EffectScratch, QIV_CLAMPS(kScratch), kNoPreamble, kNoComposite, Needs(8, 8, 1), FB::Never, false},
    {57, "Kernel Blur", F::Neighbourhood, EffectKernelBlur, QIV_NO_CLAMPS, kNoPreamble, kNoComposite, kNoSlot, FB::Never, false},
    {58, "Trees", F::Structured, EffectTrees, QIV_CLAMPS(kTrees), Brush(3, 8, 17, 18), Layer(12), kNoSlot, FB::Never, false},
    {59, "Fibers", F::Structured, EffectFibers, QIV_CLAMPS(kFibers), Brush(3, -1, 11, 12), Layer(13), kNoSlot, FB::Never, false},
};

#undef QIV_CLAMPS
#undef QIV_NO_CLAMPS

// The lookup trusts the row order of the catalogue and does not compare the row's number, so a new
// effect has to go in at index number - 1.
const EffectInfo* FindEffect(int number) {
  if (number < kFirstEffect || number > kLastEffect) return nullptr;
  return &kEffectCatalogue[number - 1];
}

const FamilyInfo& FamilyOf(EffectFamily f) {
  // Generators reach the image only through the composite step; distortions and filters
  // keep their copy in the LayerBuffer; tone effects work on the image in place.
  static const FamilyInfo kFamilies[] = {
      {F::BrushDrawn, "brush-drawn generators", kRoleLayer | kRoleImage},
      {F::Structured, "structured generators", kRoleLayer | kRoleImage},
      {F::Fill, "fill generators", kRoleLayer | kRoleImage},
      {F::Resampling, "resampling distortions", kRoleLayer | kRoleImage},
      {F::Rearrangement, "pixel rearrangements and smears", kRoleLayer | kRoleImage},
      {F::ToneColour, "tone and colour", kRoleImage},
      {F::Neighbourhood, "neighbourhood filters", kRoleLayer | kRoleImage},
      {F::SlotPicture, "slot buffers and pictures", kRoleLayer | kRoleImage | kRoleSlot},
  };
  // The enum value is the index, so the rows above must follow the order of the EffectFamily
  // enumerators.
  return kFamilies[static_cast<int>(f)];
}

int32_t Evaluate(const Bound& b, int W, int H) {
  int64_t base = 0;
  switch (b.base) {
    case BoundBase::Zero: base = 0; break;
    case BoundBase::W: base = W; break;
    case BoundBase::H: base = H; break;
    case BoundBase::MaxWH: base = std::max(W, H); break;
    case BoundBase::MinWH: base = std::min(W, H); break;
  }
  // Multiplies before dividing, in 64 bits so that the product cannot overflow, and the division
  // truncates toward zero. With a width of 641, a divisor of 2 and an addend of -1 the result is
  // 320 - 1 = 319. A zero divisor counts as 1.
  const int64_t v = base * b.mul / (b.div != 0 ? b.div : 1) + b.add;
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

bool ApplyClamp(EffectContext& ctx, const ParamClamp& c) {
  // A record too short to have this word is left alone.
  if (!ctx.record.holds(c.slot)) return false;
  if (c.onlyIfSlot >= 0) {
    // The gate is read from the record as it is now, so a clamp applied earlier in the list can
    // decide whether this one applies.
    const int32_t gate = ctx.word(c.onlyIfSlot);
    if (gate < c.onlyIfLo || gate > c.onlyIfHi) return false;
  }
  const int32_t v = ctx.word(c.slot);
  const int32_t hi = Evaluate(c.hi, ctx.W, ctx.H);
  int32_t out = v;
  switch (c.kind) {
    case ClampKind::AtMostUnsigned:
      // A word of -5 compares as 4294967291, so with a limit of 639 it becomes 639 and not 0.
      if (static_cast<uint32_t>(v) > static_cast<uint32_t>(hi)) out = hi;
      break;
    case ClampKind::AtLeastUnsigned:
      if (static_cast<uint32_t>(v) < static_cast<uint32_t>(hi)) out = hi;
      break;
    case ClampKind::SignedRange: {
      const int32_t lo = Evaluate(c.lo, ctx.W, ctx.H);
      out = v < lo ? lo : (v > hi ? hi : v);
      break;
    }
  }
  // The record is written only when the value differs, and the result reports just that. RunEffect
  // ignores it.
  if (out == v) return false;
  ctx.set(c.slot, out);
  return true;
}

RgbWords RandomColour(int32_t red, int32_t green, int32_t blue, int32_t fixedFlag) {
  // All three draws come before the flag is looked at, so a fixed colour uses up as many random
  // numbers as a random one. Switching the flag then leaves the later draws of the effect the
  // same. The order blue, green, red is part of the sequence too.
  const int64_t dB = RandomBelow(255);
  const int64_t dG = RandomBelow(255);
  const int64_t dR = RandomBelow(255);
  if (fixedFlag != 0) return RgbWords{red, green, blue};
  // The word acts as a ceiling on the draw. At 255 the channel is the draw itself; at 100 a draw
  // of 200 gives 45, and draws up to 155 give 0.
  auto channel = [](int64_t d, int32_t word) { return static_cast<int32_t>(std::max<int64_t>(0, d + word - 255)); };
  return RgbWords{channel(dR, red), channel(dG, green), channel(dB, blue)};
}

void SetBrushColour(const RgbWords& c) {
  DrawState& d = Draw();
  // Index 0 is red here, the opposite of the blue-first pixel order.
  d.brushColour[0] = static_cast<uint8_t>(c.red);
  d.brushColour[1] = static_cast<uint8_t>(c.green);
  d.brushColour[2] = static_cast<uint8_t>(c.blue);
}

// Unlike the brush colour, the words are passed on here without a cast to a byte.
void SetLineColour(const RgbWords& c) {
  DrawState& d = Draw();
  d.lineColour[0] = c.red;
  d.lineColour[1] = c.green;
  d.lineColour[2] = c.blue;
}

void CompositeStep(EffectContext& ctx, ParameterSlot opacity, ParameterSlot offsetX, ParameterSlot offsetY,
                   ParameterSlot mode, const uint8_t* source) {
  // The parameters go into the shared compositor state, not into the call, so they have to be in
  // place before CompositeEffectLayer runs. The words are read at this point, after the clamps and
  // after the body.
  CompositeParams& p = Compositor().params;
  p.opacity = ctx.word(opacity);
  p.offsetX = ctx.word(offsetX);
  p.offsetY = ctx.word(offsetY);
  p.blendMode = ctx.word(mode);
  CompositeEffectLayer(source);
}

void CopyImageToLayer() {
  LibraryState& s = state();
  // Without ready buffers the copy is skipped silently, and the caller gets no sign of it.
  if (!s.buffersReady()) return;
  std::memcpy(s.LayerBuffer.data(), s.ImageBuffer.data(), s.imageBytes());
}

Surface SlotFor(int32_t k) { return SlotSurface(k); }

namespace {

// The SlotBuffer index the effect needs, or -1 when it needs none this run.
bool NeedsSlot(const EffectContext& ctx, const SlotRef& ref, int64_t& index) {
  // When no slot is needed, index keeps the value the caller gave it.
  if (ref.word < 0) return false;
  if (ref.onlyIfNonzero >= 0 && ctx.word(ref.onlyIfNonzero) == 0) return false;
  // Widened first, so that subtracting from the smallest 32-bit word cannot overflow. For Scratch
  // a word 8 of 3 gives slot 2.
  index = static_cast<int64_t>(ctx.word(ref.word)) - ref.minus;
  return true;
}

// Expects ready buffers, which RunEffect has checked by then. The radius comes last on purpose:
// BuildBrushStamp takes no arguments and so depends on the draw state, which must already hold
// this effect's hardness.
void RunPreamble(EffectContext& ctx, const Preamble& p) {
  LibraryState& s = state();
  // Wipes what the previous effect left in the layer; otherwise its pixels would be composited
  // along with the new drawing.
  if (p.clearLayer) std::memset(s.LayerBuffer.data(), 0, s.imageBytes());
  if (p.seed >= 0) SeedRandom(ctx.word(p.seed));
  DrawState& d = Draw();
  if (p.hardness >= 0) {
    // Hardness 100 gives the hard disc; above it the exponent turns negative and the
    // profile leaves 0..255, so larger words are taken as 100 (the record keeps them).
    const int32_t h = std::min<int32_t>(ctx.word(p.hardness), 100);
    // A word of 50 gives 0.5. Only the upper end is limited here.
    d.brushHardness = static_cast<float>(h * 0.01);
  }
  if (p.spacing >= 0) d.brushSpacing = ctx.word(p.spacing);
  if (p.radius >= 0) {
    d.brushRadius = ctx.word(p.radius);
    BuildBrushStamp();
  }
}

}  // namespace

void RunEffect(int recordIndex) {
  LibraryState& s = state();
  EffectRecord* record = s.list.record(recordIndex);
  // A missing record has to be caught before its effect number is read below.
  if (!record) return;
  const EffectInfo* info = FindEffect(record->effect());
  if (!info || record->disabled()) return;
  if (!s.buffersReady()) return;

  // The context refers to the record in the list and does not copy it, so clamped words stay
  // changed after the run, even if a later step refuses.
  EffectContext ctx{*record, s.WorkingWidth, s.WorkingHeight, s.CurrentWrapFlag != 0};
  for (int i = 0; i < info->clampCount; ++i) ApplyClamp(ctx, info->clamps[i]);

  int64_t slot = -1;
  const bool needsSlot = NeedsSlot(ctx, info->slot, slot);
  // The index is tested as a 64-bit value before the cast, so it cannot wrap into a valid slot
  // number. This comes ahead of the preamble, so a refusal leaves the layer, the random sequence
  // and the brush untouched.
  if (needsSlot && (slot < 0 || slot > INT32_MAX || !SlotSurface(static_cast<int>(slot)).valid())) return;

  RunPreamble(ctx, info->preamble);
  // A refusing body skips the composite step only; clamped words and the preamble's changes are
  // not undone.
  if (!info->body(ctx)) return;

  const CompositeWords& c = info->composite;
  switch (c.kind) {
    case CompositeKind::None:
      break;
    case CompositeKind::LayerOntoImage:
      CompositeStep(ctx, c.opacity, c.offsetX, c.offsetY, c.mode, s.LayerBuffer.data());
      break;
    case CompositeKind::SlotOntoImage: {
      // The surface is looked up again here because the earlier check kept only the index.
      const Surface from = SlotSurface(ctx.word(c.slot));
      if (from.valid()) CompositeStep(ctx, c.opacity, c.offsetX, c.offsetY, c.mode, from.pixels);
      break;
    }
    case CompositeKind::ImageOntoSlot:
      // The target has to be set before CompositeStep, which starts the compositing at once. The
      // null source goes with this kind alone; the other two pass a pixel buffer.
      Compositor().CompositeTarget = ctx.word(c.slot);
      CompositeStep(ctx, c.opacity, c.offsetX, c.offsetY, c.mode, nullptr);
      break;
  }
}

}  // namespace qiv
