// The four work buffers shared by the named effects, filters and image operations.
#pragma once

#include <cstdint>

namespace plr {

struct WorkBuffer {
  uint8_t* data = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytesPerPixel = 0;
};

struct WorkBuffers {
  WorkBuffer src32, dst32, src24, dst24;
};

// Frees the four buffers; each reference becomes none.
void freeWorkBuffers(WorkBuffers& work);

}  // namespace plr
