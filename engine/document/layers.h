// Layer stack internals shared by the engine's modules.
#pragma once

#include <cstdint>

#include "document/document.h"

namespace plr {

constexpr int kBlendModeCount = 40;
constexpr int kBlendTexturize3 = 19;
constexpr int kBlendLayerMask = 37;

// The 40 blend mode names; a mode's index is its place here.
extern const char* const kBlendModeNames[kBlendModeCount];

// Exact, case-sensitive match; null or unknown names give 0 ("Normal").
int32_t BlendModeFromName(const char* name);

// Sets the alpha byte of every pixel of a width x height RGBA32 buffer (rows width x 4).
void SetBufferAlpha(uint8_t* rgba32, int32_t width, int32_t height, uint8_t alpha);

}  // namespace plr
