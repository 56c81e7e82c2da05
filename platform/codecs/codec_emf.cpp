// Metafile writing: an enhanced metafile of a header, one stretch-DIB record holding the
// picture as a 24-bit bottom-up DIB, and the end record. Reading is platform/metafile.
#include <cmath>

#include "platform/codecs/codec_internal.h"

namespace pf {
namespace codec {
namespace {
constexpr uint32_t kSrcCopy = 0x00CC0020;
}  // namespace
}  // namespace codec

bool encodeEMF24(const uint8_t* rgb, int32_t w, int32_t h, std::vector<uint8_t>& out) {
  if (!rgb || !codec::encodeSidesOk(w, h, 32767)) return false;
  try {
    using codec::put32le;
    size_t W = size_t(w), H = size_t(h);
    size_t stride = (W * 3 + 3) & ~size_t(3);
    size_t bitsBytes = stride * H;
    const size_t headerSize = 108, dibRecHead = 80, bmiSize = 40, eofSize = 20;
    size_t dibRecSize = dibRecHead + bmiSize + bitsBytes;
    size_t total = headerSize + dibRecSize + eofSize;
    if (total > 0xFFFFFFFFu) return false;
    // Reference device: 96 pixels per inch, so the frame is the picture's size at 96 dpi.
    const int32_t devW = 1920, devH = 1080;
    const int32_t mmW = 508, mmH = 286;  // 1920 and 1080 pixels at 96 per inch
    double umPerPx = 25400.0 / 96.0;
    int32_t frameR = int32_t(std::llround(W * umPerPx / 10.0)) - 1;
    int32_t frameB = int32_t(std::llround(H * umPerPx / 10.0)) - 1;
    std::vector<uint8_t> o;
    o.reserve(total);
    // EMR_HEADER
    put32le(o, 1);
    put32le(o, uint32_t(headerSize));
    put32le(o, 0);
    put32le(o, 0);
    put32le(o, uint32_t(w - 1));
    put32le(o, uint32_t(h - 1));
    put32le(o, 0);
    put32le(o, 0);
    put32le(o, uint32_t(frameR));
    put32le(o, uint32_t(frameB));
    put32le(o, 0x464D4520);  // " EMF"
    put32le(o, 0x00010000);
    put32le(o, uint32_t(total));
    put32le(o, 3);  // records
    codec::put16le(o, 1);  // handles
    codec::put16le(o, 0);
    put32le(o, 0);  // description
    put32le(o, 0);
    put32le(o, 0);  // palette entries
    put32le(o, uint32_t(devW));
    put32le(o, uint32_t(devH));
    put32le(o, uint32_t(mmW));
    put32le(o, uint32_t(mmH));
    put32le(o, 0);  // pixel format
    put32le(o, 0);
    put32le(o, 0);  // OpenGL
    put32le(o, uint32_t(mmW * 1000));
    put32le(o, uint32_t(mmH * 1000));
    // EMR_STRETCHDIBITS
    put32le(o, 81);
    put32le(o, uint32_t(dibRecSize));
    put32le(o, 0);
    put32le(o, 0);
    put32le(o, uint32_t(w - 1));
    put32le(o, uint32_t(h - 1));
    put32le(o, 0);  // dest x, y
    put32le(o, 0);
    put32le(o, 0);  // src x, y
    put32le(o, 0);
    put32le(o, uint32_t(w));
    put32le(o, uint32_t(h));
    put32le(o, uint32_t(dibRecHead));
    put32le(o, uint32_t(bmiSize));
    put32le(o, uint32_t(dibRecHead + bmiSize));
    put32le(o, uint32_t(bitsBytes));
    put32le(o, 0);  // DIB_RGB_COLORS
    put32le(o, codec::kSrcCopy);
    put32le(o, uint32_t(w));
    put32le(o, uint32_t(h));
    put32le(o, 40);
    put32le(o, uint32_t(w));
    put32le(o, uint32_t(h));
    codec::put16le(o, 1);
    codec::put16le(o, 24);
    put32le(o, 0);
    put32le(o, uint32_t(bitsBytes));
    put32le(o, 0);
    put32le(o, 0);
    put32le(o, 0);
    put32le(o, 0);
    size_t bitsAt = o.size();
    o.resize(bitsAt + bitsBytes, 0);
    for (size_t y = 0; y < H; ++y) {
      const uint8_t* s = rgb + (H - 1 - y) * W * 3;
      uint8_t* dst = o.data() + bitsAt + y * stride;
      for (size_t x = 0; x < W; ++x) {
        dst[x * 3] = s[x * 3 + 2];
        dst[x * 3 + 1] = s[x * 3 + 1];
        dst[x * 3 + 2] = s[x * 3];
      }
    }
    // EMR_EOF
    put32le(o, 14);
    put32le(o, uint32_t(eofSize));
    put32le(o, 0);
    put32le(o, 16);
    put32le(o, uint32_t(eofSize));
    out.swap(o);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace pf
