// The image brush stores: the ImageBrush picture, its copy at the brush size, and the two
// pictures of its rotation. RGBA64 stores hold four uint16 per pixel (red, green, blue,
// alpha); the rotation pictures hold RGBA32 bytes (the high bytes). Rows packed. Every
// pixel array is engine-owned (pf::allocBytes) and survives the document's creation,
// resize and deletion; each is replaced only by the image brush exports.
#pragma once

#include <cstdint>

namespace plr {

struct BrushPicture16 {
  uint16_t* pixels = nullptr;  // width x height RGBA64; null = absent
  int32_t width = 0;
  int32_t height = 0;
};

struct BrushPicture8 {
  uint8_t* pixels = nullptr;  // width x height RGBA32; null = absent
  int32_t width = 0;
  int32_t height = 0;
};

struct ImageBrushState {
  BrushPicture16 brush;  // ImageBrush: loaded (at most maxBrush a side) or brush size square
  BrushPicture16 sized;  // SizedImageBrush: brush size x brush size when it was made
  BrushPicture8 rotationSource;  // the sized brush as RGBA32
  BrushPicture8 rotated;         // the rotated copy
  uint8_t rotationValid = 0;     // set by PLR_RotateImageBrush, cleared by PLR_SizeImageBrush
  // The sized brush holds the present ImageBrush at its size: every export that changes
  // the ImageBrush clears it, so an unchanged brush is not resampled again.
  uint8_t sizedIsCurrent = 0;
};

}  // namespace plr
