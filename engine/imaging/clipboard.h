// Clipboard, screen capture and scanning: the pieces the three export files share.
//
// Pixels: RGBA32 (bytes red, green, blue, straight alpha), rows packed unless a pitch is
// given. Pictures travel as packed bitmaps (platform/codecs/packed_bitmap.h), whose pixel
// area is itself packed RGBA32. The mask scales alpha exactly: a' = (a x m + 0x7FFF) / 0xFFFF
// (m = 0xFFFF keeps a, m = 0 gives 0), in unsigned 32-bit arithmetic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace plr {

// Where a block lies on the canvas for its mask: the mask value of canvas pixel
// (ox + x, oy + y) scales the alpha of block pixel (x, y); block pixels off the canvas keep
// their alpha. A null mask (disabled) leaves alpha alone.
struct MaskPlacement {
  const uint16_t* mask = nullptr;
  int32_t canvasWidth = 0, canvasHeight = 0;
  int32_t ox = 0, oy = 0;
};

// The document's mask placed at (ox, oy); its mask is null when the mask is disabled.
MaskPlacement documentMaskAt(int32_t ox, int32_t oy);

// Copies a w x h block (rows srcPitch bytes apart) into packed rows at dst, scaling alpha
// by the placed mask.
void packWithMask(const uint8_t* src, size_t srcPitch, uint8_t* dst, int32_t w, int32_t h,
                  const MaskPlacement& mask);

// A packed bitmap's bytes. They are not cleared when made: every byte gets written.
struct ClipboardBitmap {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
  bool empty() const { return size == 0; }
};

// The packed bitmap of a w x h block with the mask applied; empty when a side is outside
// 1..10000.
ClipboardBitmap makeClipboardBitmap(const uint8_t* src, size_t srcPitch, int32_t w, int32_t h,
                                         const MaskPlacement& mask);

// Puts the bitmap on the X CLIPBOARD when a display can be reached, else on the
// process-local clipboard. False when the clipboard could not be written (its old
// contents stay).
bool putClipboardBitmap(ClipboardBitmap&& bitmap);

// Reads the clipboard's picture into the scratch image; false (scratch image as it was)
// when there is none, it is damaged or too large, or memory ran out.
bool readClipboardToScratch();

// The process-local clipboard, used while no display can be reached: emptied, and a copy
// of its bytes (for tests).
void clearLocalClipboard();
std::vector<uint8_t> localClipboard();

// Lays the scratch image over a copy of the current layer with its top-left corner at
// (x, y) (clipped, its alpha taking part) and loads the copy back through the mask and the
// Texture. True when loaded. SrcBuffer32 is made and freed.
bool layScratchOverCurrentLayer(int64_t x, int64_t y);

}  // namespace plr
