// The writers by extension, as one table that feeds both the writers and their tests.
// Source pixels: packed RGB24 (red, green, blue) for the 24-bit writer, packed RGBA32
// (red, green, blue, alpha) for the 32-bit writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/codecs/image_codecs.h"

namespace plr {

struct FileWriterEntry {
  const char* extension;  // compared case-insensitively with the whole argument
  int32_t channels;       // 3: PLR_WriteToFileRGB24, 4: PLR_WriteToFileRGBA32
  pf::ImageType writes;   // what the file is afterwards
  bool lossless;          // pixels read back exactly (GIF: when there are <= 256 colours)
  // Encodes w x h packed pixels; dpi as the caller gave it.
  bool (*encode)(const uint8_t* px, int32_t w, int32_t h, int32_t dpi, std::vector<uint8_t>& out);
};

extern const FileWriterEntry kFileWriters[];
extern const size_t kFileWriterCount;

// The entry for the extension and channel count, or null.
const FileWriterEntry* findFileWriter(const char* extension, int32_t channels);

// trunc(dpi x 39.3700787), 0 for dpi <= 0, clamped to int32.
int32_t pixelsPerMetre(int32_t dpi);

// The resolution a file reports, in dots per inch, before snapping (72 when unknown).
int32_t rawDpiOfRecord(pf::ImageType type, const pf::ResolutionRecord& rec);
// 71..73 -> 72, 95..97 -> 96, 149..151 -> 150, 199..201 -> 200, 299..301 -> 300,
// 449..451 -> 450, 599..601 -> 600, anything else 72.
int32_t snapDpi(int32_t dpi);

// Thumbnail and web-picture sides (each at least 1).
void thumbnailSize(int32_t w, int32_t h, int32_t& tw, int32_t& th);
void webPicSize(int32_t w, int32_t h, int32_t maxW, int32_t maxH, int32_t& tw, int32_t& th);

}  // namespace plr
