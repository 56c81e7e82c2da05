// The four work buffers shared by the named effects, filters and image operations.
//
// Pixel formats: src32 / dst32 are RGBA32 (bytes red, green, blue, alpha), src24 / dst24
// RGB24; rows packed (width x bytesPerPixel), canvas size when made. A buffer's size is
// fixed when it is allocated; a canvas change frees all four (PLR_NewSize,
// PLR_DeleteImage). Engine-owned, from the platform allocator.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/raster/resample.h"

namespace plr {

struct WorkBuffer {
  uint8_t* data = nullptr;  // null = none
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytesPerPixel = 0;
};

struct WorkBuffers {
  WorkBuffer src32, dst32, src24, dst24;
};

// Frees the four buffers; each reference becomes none.
void freeWorkBuffers(WorkBuffers& work);

// Frees the buffer and sets it to none.
void freeWorkBuffer(WorkBuffer& buffer);

// Frees the buffer, then makes it width x height x bytesPerPixel bytes, all zero.
// False (buffer none) when a side is below 1 or no memory could be had.
bool allocWorkBuffer(WorkBuffer& buffer, int32_t width, int32_t height, int32_t bytesPerPixel);

// The buffer's pixels when it exists at the present canvas size with that pixel size,
// else null (a buffer left from another canvas is never used).
uint8_t* canvasWorkBuffer(const WorkBuffer& buffer, int32_t bytesPerPixel);

// The buffer as an image view of one-byte channels.
pf::MutableImageView workBufferView(const WorkBuffer& buffer);

}  // namespace plr
