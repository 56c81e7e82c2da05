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

// Resampling distortions
bool EffectTwirl(EffectContext&) { return true; }
bool EffectSineDistortion(EffectContext&) { return true; }
bool EffectSlotDisplacement(EffectContext&) { return true; }
bool EffectWaves(EffectContext&) { return true; }
bool EffectPinch(EffectContext&) { return true; }
bool EffectKaleidoscope(EffectContext&) { return true; }
bool EffectZoom(EffectContext&) { return true; }
bool EffectRotate(EffectContext&) { return true; }
bool EffectTilt(EffectContext&) { return true; }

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
