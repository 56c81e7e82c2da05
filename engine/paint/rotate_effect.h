// One run of the effect library's Rotate (effect 51) over a picture the engine holds.
#pragma once

#include <cstdint>

namespace plr {

constexpr int32_t kRotateEffect = 51;
constexpr int32_t kRotateAngleWord = 3;  // the angle in degrees
constexpr int32_t kRotateScaleWord = 4;  // the scale in percent (100 = unscaled)

// Turns the width x height 4-byte pixels (rows packed, borrowed) in place about the
// picture's centre by angle degrees at scale 100, from QIV_Initialize to QIV_Finish. The
// effect moves the first three bytes of each pixel and keeps the fourth; parts turned in
// from outside become 0. False (pixels untouched) when a library call fails.
bool runRotateEffect(uint8_t* pixels, int32_t width, int32_t height, int32_t angle) noexcept;

}  // namespace plr
