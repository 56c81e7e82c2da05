// The packed device-independent bitmap pictures travel as between the engine and the
// clipboard: a 124-byte version-5 bitmap header followed at once by the pixels.
//
// Layout written here: 32 bits per pixel, bit fields red 0x000000FF, green 0x0000FF00,
// blue 0x00FF0000, alpha 0xFF000000 (so each pixel is the bytes red, green, blue, alpha,
// straight alpha), rows top-down (negative height) packed at width x 4. The pixel area
// is therefore an RGBA32 image other modules can read and write in place.
// Reading accepts every bitmap layout the BMP codec knows; sizes are checked against the
// data before anything is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/codecs/image_codecs.h"

namespace pf {

constexpr size_t kPackedBitmapHeaderBytes = 124;

// Bytes of a w x h packed bitmap of this layout; 0 when a side is below 1 or above
// kMaxDecodeSide.
size_t packedBitmapBytes(int32_t w, int32_t h);

// Writes the header of a w x h bitmap into the first kPackedBitmapHeaderBytes of `out`;
// the caller fills the w x h x 4 pixel bytes after it. False for a bad size.
bool writePackedBitmapHeader(uint8_t* out, int32_t w, int32_t h);

// The RGBA32 pixel area when `dib` is exactly this layout (as written above), else null.
// w and h receive the size.
const uint8_t* packedBitmapRGBA(const uint8_t* dib, size_t size, int32_t& w, int32_t& h);

// Decodes any packed bitmap (no file header) into RGBA32, alpha 255 where it carries
// none or where its alpha is 0 everywhere. False (out untouched) when damaged, short or
// either side above maxSide.
bool decodePackedBitmap(const uint8_t* dib, size_t size, DecodedImage& out,
                        int32_t maxSide = kMaxDecodeSide);

// Whether the picture size a PNG or BMP file (or packed bitmap) claims can come from the
// bytes there are, checked from its header before any decoder allocates for it: an
// uncompressed bitmap needs all its rows, a PNG no more than deflate's best ratio
// (1032 to 1) allows. Other types, and run-length bitmaps (whose skips make any size
// possible), pass; their decoders' own bounds apply.
bool pictureFitsData(const uint8_t* data, size_t size);

// A BMP file for other programs of a w x h RGBA32 image (rows packed): the common form,
// version-5 header, bit fields blue, green, red, alpha in byte order, rows bottom-up.
bool encodeBMP32(const uint8_t* rgba, int32_t w, int32_t h, std::vector<uint8_t>& out);

}  // namespace pf
