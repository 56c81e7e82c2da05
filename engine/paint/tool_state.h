// Tool and dab state, and the pick-up buffer. Colours are 16-bit channels
// (an 8-bit v enters as (v & 0xFF) << 8).
#pragma once

#include <cstdint>

namespace plr {

constexpr int kDabitPatternCount = 5;
constexpr int kDabSizeTableLen = 1001;

struct ToolGroup {
  // Per-dab stores, sized from maxBrush when the document is made.
  uint8_t* dabitPatterns[kDabitPatternCount] = {};  // (maxBrush + 25)^2 bytes each
  uint16_t* dabShape = nullptr;                     // maxBrush^2 coverage values
  int32_t size = 0;
  int32_t sampleCount = 0;
  int32_t dabSizeTable[kDabSizeTableLen] = {};
};

// The BlendBuffer: maxBrush^2 RGBA64 pixels of picked-up colour.
struct PickupBuffer {
  uint16_t* pixels = nullptr;
  int32_t rowElems = 0;  // maxBrush x 4
};

}  // namespace plr
