// View scale, offset and size of the application's canvas, as the view renderer reads them.
// The tracing flag and source live with the document (EngineDocument::tracing).
#pragma once

#include <cstdint>

namespace plr {

struct ViewState {
  // Output pixels per page pixel (zoom in) and page pixels per output pixel (zoom out);
  // equal factors show 1:1. PLR_SetScale keeps both at least 1.
  int32_t viewFactor = 0;   // 1, or 2..16 when zoomed in
  int32_t imageFactor = 0;  // 1, or 2..8 when zoomed out
  int32_t offsetX = 0;      // stored only; rendering does not use the offset
  int32_t offsetY = 0;
  // The most output pixels per row and output rows one PLR_Render writes.
  int32_t viewWidth = 0;
  int32_t viewHeight = 0;
};

}  // namespace plr
