// Tool and dab state, and the pick-up buffer. Colours are 16-bit channels
// (an 8-bit v enters as (v & 0xFF) << 8).
#pragma once

#include <cstdint>

namespace plr {

constexpr int kDabitPatternCount = 5;
constexpr int kDabSizeTableLen = 1001;
constexpr int kPatternOffsetRange = 25;  // a pattern position starts 0..24 rows and columns in
constexpr int kLargestDabSide = 999;     // the size table holds at most this many samples

// Random bytes for the per-pixel vary, filled like the document's random byte arrays.
struct VaryBytes {
  uint8_t* data = nullptr;
  int32_t length = 0;      // bytes drawn last; kept when the data is freed
  int32_t madeLength = 0;  // the length the setter last made it for (3 x maxBrush)
};

struct ToolGroup {
  // Per-dab stores, sized from maxBrush when the document is made.
  uint8_t* dabitPatterns[kDabitPatternCount] = {};  // (maxBrush + 25)^2 bytes each
  uint16_t* dabShape = nullptr;                     // maxBrush^2 coverage values
  int32_t size = 0;
  int32_t sampleCount = 0;
  int32_t dabSizeTable[kDabSizeTableLen] = {};
  bool tableIsIdentity = false;  // entries 0..sampleCount-1 are 0, 1, 2, ...

  // Set by PLR_SetTool (and some by their own setters).
  float alpha = 0;             // multiplies the round shape
  int32_t dabitSize = 0;       // grit speck side; 0 (or below) = no grit
  int32_t dabDensity = 0;      // a grit cell is used when its byte is below this
  int32_t dabitDensity = 0;    // a cell pixel is set when its byte is below this
  uint8_t softEdge = 0;        // fading outer part of the radius, in 255ths
  int32_t colorVary = 0;       // per-dab brightness spread
  int32_t dabitLength = 0;     // dabs per pattern position
  int32_t blendStrength = 0;   // 0 = no pick-up, else 1..256
  int32_t blendStrengthComplement = 0;
  int32_t primaryStrength = 0;  // weight of the paint colour in a picked-up colour
  int32_t primaryStrengthComplement = 0;
  uint8_t remix = 0;
  uint8_t alphaInvert = 0;

  int32_t mixKind = 0;
  int32_t mixAmount = 0;
  int32_t mixAmountComplement = 0;
  int32_t bandShift = 0;
  int32_t densityThreshold = 0;
  int32_t opacityPercent = 0;
  int32_t opacityFactor = 0;  // trunc(percent x 1.28)
  int32_t alphaLocked = 0;
  int32_t colorLocked = 0;
  int32_t blobLocked = 0;
  int32_t alphaLevel = 0;
  int32_t imageBrushMode = 0;
  int32_t solidBrushMode = 0;
  int32_t rotateMode = 0;
  int32_t rotateDegrees = 0;
  float rotateRadians = 0;
  float rotateSine = 0;
  float rotateCosine = 0;

  uint16_t color[4] = {};     // R, G, B, A (A always 0xFFFF once set)
  uint16_t banks[4][3] = {};  // bank colours 0..3, R, G, B (alpha 0xFFFF)

  int32_t pixColorVary = 0;
  int32_t pixLumVary = 0;
  VaryBytes pixColorVaryArray;  // modulus 1000, 3 x maxBrush bytes
  VaryBytes pixLumVaryArray;    // modulus 256, 3 x maxBrush bytes

  // Current pattern position: pattern patternIndex at patternOffset (ox + oy x maxBrush).
  uint8_t patternPlaced = 0;  // 0 until a position was set
  int32_t patternIndex = 0;
  int32_t patternOffset = 0;
  int32_t drawingLength = 0;  // dabs left before a new pattern position

  // One-dab flags, cleared by every dab and every PLR_SetTool that did not fail.
  uint8_t noBlendOnce = 0;
  uint8_t maskMakerOnce = 0;
  uint8_t eraseOnce = 0;
};

// The pattern position as the library starts with it: no position placed, pattern 0 at
// offset 0, a new position drawn at the next dab. Set whenever the patterns are freed or
// remade, because a position drawn under another brush limit can lie past their end.
inline void resetPatternPosition(ToolGroup& t) {
  t.patternPlaced = 0;
  t.patternIndex = 0;
  t.patternOffset = 0;
  t.drawingLength = 0;
}

// The BlendBuffer: maxBrush^2 RGBA64 pixels of picked-up colour; pixel (col, row) belongs
// to the dab sample point (col, row), only the top-left size x size square is used.
struct PickupBuffer {
  uint16_t* pixels = nullptr;
  int32_t rowElems = 0;  // maxBrush x 4
};

}  // namespace plr
