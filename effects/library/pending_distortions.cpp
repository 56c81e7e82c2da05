// Bodies not written yet. Each does nothing and lets the composite step run; a family's
// file takes its bodies out of here as it defines them.
#include "library/effect_bodies.h"

namespace qiv {

// Pixel rearrangements and smears
bool EffectDivider(EffectContext&) { return true; }
bool EffectCarpet(EffectContext&) { return true; }
bool EffectVoxel(EffectContext&) { return true; }
bool EffectOffset(EffectContext&) { return true; }
bool EffectGlass(EffectContext&) { return true; }
bool EffectFlip(EffectContext&) { return true; }
bool EffectChannelOffset(EffectContext&) { return true; }
bool EffectSeamless(EffectContext&) { return true; }
bool EffectScratch(EffectContext&) { return true; }
}  // namespace qiv
