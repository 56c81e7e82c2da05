// NewRGBA: the scratch image every outside picture (file import, paste, capture, scan)
// lands in first. RGBA32 rows (bytes red, green, blue, alpha) packed at width x 4.
// Engine-owned; it lives from the fill that made it until PLR_DeleteNewRGBA or the next
// fill, and the document's creation, resize and deletion leave it alone.
#pragma once

#include <cstdint>

namespace plr {

struct ScratchImage {
  uint8_t* pixels = nullptr;  // width x height x 4 bytes, red, green, blue, alpha
  int32_t width = 0;
  int32_t height = 0;
};

// The one way the scratch image is made: frees the old pixels, stores width and height,
// then allocates width x height x 4 bytes (contents undefined). When the memory cannot be
// had the pixels stay none (the sizes already hold the new values) and the last error
// becomes "CreateNewRGBA Excpt". True when the pixels exist.
bool createNewRGBA(int32_t width, int32_t height) noexcept;

// Frees the pixels; width and height keep their values.
void deleteNewRGBA() noexcept;

}  // namespace plr
