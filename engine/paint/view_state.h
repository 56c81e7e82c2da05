// View scale, offset and size of the application's canvas.
#pragma once

#include <cstdint>

namespace plr {

struct ViewState {
  int32_t viewFactor = 0;   // 1, or 2..16 when zoomed in
  int32_t imageFactor = 0;  // 1, or 2..8 when zoomed out
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  int32_t viewWidth = 0;
  int32_t viewHeight = 0;
};

}  // namespace plr
