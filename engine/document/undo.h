// Undo internals shared by the engine's modules.
#pragma once

#include <cstdint>

namespace plr {

// Grows the stroke's dirty rectangle by one dab's rectangle (inclusive), clipped to the canvas.
void ExtendDirtyRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// The dirty rectangle's empty state: (width-1, height-1, 0, 0).
void resetDirtyRect();

}  // namespace plr
