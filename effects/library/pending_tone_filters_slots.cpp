// Bodies not written yet. Each does nothing and lets the composite step run; a family's
// file takes its bodies out of here as it defines them.
#include "library/effect_bodies.h"

namespace qiv {

// Tone and colour
bool EffectClear(EffectContext&) { return true; }
bool EffectGamma(EffectContext&) { return true; }
bool EffectChannelGain(EffectContext&) { return true; }
bool EffectColorize(EffectContext&) { return true; }
bool EffectInvert(EffectContext&) { return true; }
bool EffectThreshold(EffectContext&) { return true; }
bool EffectContrast(EffectContext&) { return true; }
bool EffectHsvScale(EffectContext&) { return true; }

// Neighbourhood filters
bool EffectBlur(EffectContext&) { return true; }
bool EffectEdge(EffectContext&) { return true; }
bool EffectReliefLighting(EffectContext&) { return true; }
bool EffectMaximum(EffectContext&) { return true; }
bool EffectMinimum(EffectContext&) { return true; }
bool EffectBump(EffectContext&) { return true; }
bool EffectSharpen(EffectContext&) { return true; }
bool EffectMedian(EffectContext&) { return true; }
bool EffectMotionBlur(EffectContext&) { return true; }
bool EffectKernelBlur(EffectContext&) { return true; }

// Slot buffers and pictures
bool EffectStoreSlot(EffectContext&) { return true; }
bool EffectSwapSlot(EffectContext&) { return true; }
bool EffectPictureA(EffectContext&) { return false; }  // no picture read yet: nothing to composite
bool EffectPictureB(EffectContext&) { return false; }  // no picture read yet: nothing to composite

}  // namespace qiv
