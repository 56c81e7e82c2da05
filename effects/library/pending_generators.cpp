// Bodies not written yet. Each does nothing and lets the composite step run; a family's
// file takes its bodies out of here as it defines them.
#include "library/effect_bodies.h"

namespace qiv {
// Brush-drawn generators
bool EffectLines(EffectContext&) { return true; }
bool EffectCircles(EffectContext&) { return true; }
bool EffectRectangles(EffectContext&) { return true; }
bool EffectSplines(EffectContext&) { return true; }
bool EffectWorms(EffectContext&) { return true; }
bool EffectPoints(EffectContext&) { return true; }

// Structured generators
bool EffectPattern(EffectContext&) { return true; }
bool EffectTrees(EffectContext&) { return true; }
bool EffectFibers(EffectContext&) { return true; }

// Fill generators
bool EffectPlasma(EffectContext&) { return true; }
bool EffectColourGrid(EffectContext&) { return true; }
bool EffectBlobs(EffectContext&) { return true; }
bool EffectBlockNoise(EffectContext&) { return true; }
bool EffectSinePlasma(EffectContext&) { return true; }
bool EffectGradientShape(EffectContext&) { return true; }
bool EffectBorder(EffectContext&) { return true; }
bool EffectFractalPlasma(EffectContext&) { return true; }

}  // namespace qiv
