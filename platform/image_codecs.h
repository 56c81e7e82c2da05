// Image file decoding and encoding (owned by the image-files module).
// Decoders sniff the type from the first bytes, bound the size before allocating and
// give false on truncated or malformed input, leaving `out` untouched.
#pragma once

#include <cstdint>
#include <vector>

namespace pf {

struct DecodedImage {
  std::vector<uint8_t> rgba;  // width x height x 4 bytes: red, green, blue, alpha
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;  // as stored in the file
  double dpiX = 0, dpiY = 0; // 0 when the file carries no resolution
};

constexpr int32_t kMaxDecodeSide = 10000;

bool decodeImageFile(const char* path, DecodedImage& out, int32_t maxSide = kMaxDecodeSide);

}  // namespace pf
