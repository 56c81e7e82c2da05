// NewRGBA: the scratch image every outside picture lands in first (RGBA32 rows).
#pragma once

#include <cstdint>

namespace plr {

struct ScratchImage {
  uint8_t* pixels = nullptr;  // width x height x 4 bytes, red, green, blue, alpha
  int32_t width = 0;
  int32_t height = 0;
};

}  // namespace plr
