// The load back shared by the native filters and the Lua host.
#pragma once

#include <cstdint>

namespace plr {

// Loads the canvas-size RGBA32 result (rows canvas width x 4, engine-owned) into the current
// layer's part on the canvas, mixed through the selection mask and the Texture; a layer whose
// alpha is locked keeps its alpha. Nothing for an empty current slot.
void loadWorkResultIntoCurrentLayer(const uint8_t* dst32);

}  // namespace plr
