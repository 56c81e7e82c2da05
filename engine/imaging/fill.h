// Fill and drawing operations shared inside the engine.
//
// Colour word: red in bits 0..7, green 8..15, blue 16..23 (alpha 24..31 where used).
// Colour tolerance: the caller's t becomes trunc(t x 0.00002 x 195075) on the scale of the
// sum of squared red, green and blue differences (0..195075; t = 50000 admits every colour).
#pragma once

#include <cstdint>

namespace plr {

// trunc(t x 0.00002 x 195075) in double, negative values giving 0 (exact colour only).
uint32_t kitColourTolerance(int32_t t);

// The smallest colour word r + g x 256 + b x 65536 that no pixel of a packed w x h RGBA32
// buffer holds (alpha not looked at), found in one pass over the buffer. False when every
// one of the 2^24 colours occurs, the buffer is null or empty, or the 2 MB colour table
// could not be had; the word is then 0.
bool FindUnusedColor(const uint8_t* rgba32, int32_t w, int32_t h, uint32_t& word);

}  // namespace plr
