// Painting internals shared by the tool, dab and pick-up code (and their tests).
#pragma once

#include <cstdint>

#include "paint/dab_kernel.h"
#include "paint/tool_state.h"

namespace plr {

// A document with its dab stores exists, and size and sample count fit them.
bool dabStoresReady();

// The largest brush size the document's stores take: min(maxBrush, 999), or 999 before
// a document exists.
int32_t brushSizeBound();

// The current grit pattern position (pattern 0 at offset 0 before one was placed).
const uint8_t* dabPatternAtPosition(const ToolGroup& t);

// One dab through the fast rows or the reference row.
void drawDab(int32_t x, int32_t y, bool fast);

// The fast row loop for this dab's options (dab_fast.cpp).
RowFn chooseFastRow(const DabParams& p);

// For tests: false keeps the fast rows to 128-bit vectors even where AVX2 exists.
void setWideVectorsAllowed(bool allowed);

}  // namespace plr
