// The bodies of the 59 effects, one per number, grouped by family. A body does only the
// effect's own work: RunEffect has already applied the clamps, refused missing slots and run
// the drawing preamble, and runs the composite step after it. Returns false to refuse (the
// composite step is then skipped). Internal to effects/.
#pragma once

#include "library/catalogue.h"

namespace qiv {

// Brush-drawn generators
bool EffectLines(EffectContext& ctx);  // 1
bool EffectCircles(EffectContext& ctx);  // 2
bool EffectRectangles(EffectContext& ctx);  // 3
bool EffectSplines(EffectContext& ctx);  // 4
bool EffectWorms(EffectContext& ctx);  // 37
bool EffectPoints(EffectContext& ctx);  // 43

// Structured generators
bool EffectPattern(EffectContext& ctx);  // 42
bool EffectTrees(EffectContext& ctx);  // 58
bool EffectFibers(EffectContext& ctx);  // 59

// Fill generators
bool EffectPlasma(EffectContext& ctx);  // 5
bool EffectColourGrid(EffectContext& ctx);  // 11
bool EffectBlobs(EffectContext& ctx);  // 20
bool EffectBlockNoise(EffectContext& ctx);  // 21
bool EffectSinePlasma(EffectContext& ctx);  // 24
bool EffectGradientShape(EffectContext& ctx);  // 48
bool EffectBorder(EffectContext& ctx);  // 53
bool EffectFractalPlasma(EffectContext& ctx);  // 55

// Resampling distortions
bool EffectTwirl(EffectContext& ctx);  // 6
bool EffectSineDistortion(EffectContext& ctx);  // 13
bool EffectSlotDisplacement(EffectContext& ctx);  // 14
bool EffectWaves(EffectContext& ctx);  // 16
bool EffectPinch(EffectContext& ctx);  // 45
bool EffectKaleidoscope(EffectContext& ctx);  // 49
bool EffectZoom(EffectContext& ctx);  // 50
bool EffectRotate(EffectContext& ctx);  // 51
bool EffectTilt(EffectContext& ctx);  // 54

// Pixel rearrangements and smears
bool EffectDivider(EffectContext& ctx);  // 17
bool EffectCarpet(EffectContext& ctx);  // 18
bool EffectVoxel(EffectContext& ctx);  // 22
bool EffectOffset(EffectContext& ctx);  // 38
bool EffectGlass(EffectContext& ctx);  // 39
bool EffectFlip(EffectContext& ctx);  // 41
bool EffectChannelOffset(EffectContext& ctx);  // 44
bool EffectSeamless(EffectContext& ctx);  // 52
bool EffectScratch(EffectContext& ctx);  // 56

// Tone and colour
bool EffectClear(EffectContext& ctx);  // 8
bool EffectGamma(EffectContext& ctx);  // 9
bool EffectChannelGain(EffectContext& ctx);  // 10
bool EffectColorize(EffectContext& ctx);  // 28
bool EffectInvert(EffectContext& ctx);  // 29
bool EffectThreshold(EffectContext& ctx);  // 30
bool EffectContrast(EffectContext& ctx);  // 31
bool EffectHsvScale(EffectContext& ctx);  // 32

// Neighbourhood filters
bool EffectBlur(EffectContext& ctx);  // 7
bool EffectEdge(EffectContext& ctx);  // 19
bool EffectReliefLighting(EffectContext& ctx);  // 23
bool EffectMaximum(EffectContext& ctx);  // 25
bool EffectMinimum(EffectContext& ctx);  // 26
bool EffectBump(EffectContext& ctx);  // 27
bool EffectSharpen(EffectContext& ctx);  // 35
bool EffectMedian(EffectContext& ctx);  // 36
bool EffectMotionBlur(EffectContext& ctx);  // 46
bool EffectKernelBlur(EffectContext& ctx);  // 57

// Slot buffers and pictures
bool EffectStoreSlot(EffectContext& ctx);  // 12
bool EffectCompositeSlot(EffectContext& ctx);  // 15
bool EffectCompositeToSlot(EffectContext& ctx);  // 33
bool EffectSwapSlot(EffectContext& ctx);  // 34
bool EffectPictureA(EffectContext& ctx);  // 40
bool EffectPictureB(EffectContext& ctx);  // 47

}  // namespace qiv
