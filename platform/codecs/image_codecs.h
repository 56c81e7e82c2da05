// Image file decoding and encoding (owned by the image-files module).
//
// Pixels: decoded images are RGBA32 (bytes red, green, blue, alpha; straight alpha,
// 255 where the file has none), rows packed at width x 4. Encoders take packed RGB24
// (red, green, blue) or RGBA32 rows and produce the whole file in memory; the caller
// decides where the bytes go (see writeFileReplacing).
//
// Decoders sniff the type from the first bytes (never from the name), bound the size
// before allocating (sizes in size_t) and give false on truncated or malformed input,
// leaving `out` untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pf {

enum class ImageType { Unknown, BMP, JPEG, PNG, TIFF, GIF, PSD, PCX, TGA, WMF, EMF };

struct DecodedImage {
  std::vector<uint8_t> rgba;  // width x height x 4 bytes: red, green, blue, alpha
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;  // as stored in the file
  double dpiX = 0, dpiY = 0; // 0 when the file carries no resolution
  ImageType type = ImageType::Unknown;
};

constexpr int32_t kMaxDecodeSide = 10000;
// Files larger than this are not read at all.
constexpr size_t kMaxImageFileBytes = size_t(1) << 30;

struct DecodeOptions {
  int32_t maxSide = kMaxDecodeSide;  // either side above this is refused
  // Metafiles are rendered at this size when both are positive, else at their own size.
  int32_t metafileWidth = 0;
  int32_t metafileHeight = 0;
  uint32_t metafileBackground = 0x00FFFFFFu;  // 0x00BBGGRR, what the picture is drawn on
};

// Reads and decodes the file. False (out untouched) when it cannot be opened, is not a
// known type, is larger than the bounds, or is damaged.
bool decodeImageFile(const char* path, DecodedImage& out, int32_t maxSide = kMaxDecodeSide);
bool decodeImageFile(const char* path, DecodedImage& out, const DecodeOptions& options);
bool decodeImageMemory(const uint8_t* data, size_t size, DecodedImage& out,
                       const DecodeOptions& options);

ImageType sniffImageType(const uint8_t* data, size_t size);
inline bool isMetafile(ImageType t) { return t == ImageType::WMF || t == ImageType::EMF; }

// The resolution as the file stores it: x, y and the unit code of its type, read from the
// header without decoding the pixels:
//   BMP  unit 2 (pixels per metre) when stored, else 0
//   JPEG unit 1 (per inch) or 2 (per centimetre) from the JFIF header, else 0
//   PNG  unit 1 (per metre) from pHYs, else 0
//   TIFF unit 2 (per inch) or 3 (per centimetre), else 1 (none)
//   PSD  unit 2 (per inch; the file keeps its resolution in inches), else 0
// Other types: false.
struct ResolutionRecord {
  uint32_t x = 0, y = 0;
  int32_t unit = 0;
};
bool readResolution(const uint8_t* data, size_t size, ImageType& type, ResolutionRecord& rec);

// Whole file into memory; false when missing, unreadable or over maxBytes.
bool readWholeFile(const char* path, std::vector<uint8_t>& bytes,
                   size_t maxBytes = kMaxImageFileBytes);

// Writes the bytes to a new file beside path and renames it over path only when all of
// it was written, so a failure never destroys an existing file. A destination that
// exists but may not be written is refused. False on any failure (nothing is left behind).
bool writeFileReplacing(const char* path, const std::vector<uint8_t>& bytes);

// ---- encoders: false (out unspecified) on invalid arguments ------------------------
// Sides must be 1..65500 (PSD: 1..30000).

// 24-bit bottom-up BMP; pixels-per-metre fields as given.
bool encodeBMP24(const uint8_t* rgb, int32_t w, int32_t h, int32_t ppmX, int32_t ppmY,
                 std::vector<uint8_t>& out);
// 8 bits per channel, colour type 2 (channels 3) or 6 (channels 4); a pHYs chunk in pixels
// per metre when ppm > 0.
bool encodePNG(const uint8_t* px, int32_t w, int32_t h, int32_t channels, int32_t ppm,
               std::vector<uint8_t>& out);
// Baseline JPEG of the quality (1..100); JFIF density in dots per inch when dpi > 0.
bool encodeJPEG(const uint8_t* rgb, int32_t w, int32_t h, int32_t quality, int32_t dpi,
                std::vector<uint8_t>& out);
// A 256-entry palette, 0x00BBGGRR words (red in the low byte).
struct Palette256 {
  uint32_t entries[256] = {};
  int32_t count = 0;  // colours in use, 1..256
};
// Reduces RGB24 to at most maxColours (2..256) colours: the exact colours when there are
// that few, else median cut refined by a few k-means passes. index gets w x h bytes.
bool quantizeRGB(const uint8_t* rgb, int32_t w, int32_t h, int32_t maxColours, uint8_t* index,
                 Palette256& palette);
// GIF89a of an 8-bit indexed image with the 256-entry palette, no transparency.
bool encodeGIF8(const uint8_t* index, int32_t w, int32_t h, const Palette256& palette,
                std::vector<uint8_t>& out);
// 24-bit PCX (three planes, run-length coded).
bool encodePCX24(const uint8_t* rgb, int32_t w, int32_t h, std::vector<uint8_t>& out);
// 24-bit PSD (RGB, 8 bits, PackBits-compressed composite image).
bool encodePSD24(const uint8_t* rgb, int32_t w, int32_t h, std::vector<uint8_t>& out);
// 32-bit uncompressed TGA with 8 alpha bits.
bool encodeTGA32(const uint8_t* rgba, int32_t w, int32_t h, std::vector<uint8_t>& out);
// 32-bit TIFF (RGB plus unassociated alpha, LZW); resolution in inches when dpi > 0.
bool encodeTIFF32(const uint8_t* rgba, int32_t w, int32_t h, int32_t dpi,
                  std::vector<uint8_t>& out);
// Enhanced metafile holding the picture as one device-independent bitmap record.
bool encodeEMF24(const uint8_t* rgb, int32_t w, int32_t h, std::vector<uint8_t>& out);

}  // namespace pf
