// Small blurs of one-byte planes.
#pragma once

#include <cstdint>

namespace pf {

// 3 x 3 mean of a one-byte plane (edges repeat the border pixel), mixed with the source by
// strength/100 (100 = full blur). Strides in bytes. False on bad arguments.
bool blurBytes3x3(const uint8_t* src, int32_t width, int32_t height, int32_t srcStride,
                  uint8_t* dst, int32_t dstStride, int32_t strength);

}  // namespace pf
