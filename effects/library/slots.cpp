// Slot buffers and pictures: whole images moved between the ImageBuffer and a SlotBuffer, and
// the picture stored in a picture record laid into the LayerBuffer for the composite step.
// Pixels are BGRA32 (blue, green, red, fourth byte), W x H x 4 bytes at a pitch of W x 4.
// RunEffect has already refused slot words that name no allocated SlotBuffer.
#include <algorithm>
#include <cstring>

#include "core/draw.h"
#include "library/effect_bodies.h"

namespace qiv {

bool EffectStoreSlot(EffectContext& ctx) {
  LibraryState& s = state();
  uint8_t* slot = s.SlotBuffer(ctx.word(3));
  if (!slot) return false;
  std::memcpy(slot, s.ImageBuffer.data(), s.imageBytes());
  return true;
}

bool EffectSwapSlot(EffectContext& ctx) {
  LibraryState& s = state();
  uint8_t* slot = s.SlotBuffer(ctx.word(3));
  if (!slot) return false;
  std::swap_ranges(slot, slot + s.imageBytes(), s.ImageBuffer.data());
  return true;
}

namespace {

// Fills the LayerBuffer from the record's picture. Over a caller's image the picture is
// rescaled from its stored size to the working size; a rendered script copies W x H pixels as
// they stand, which the picture must hold. False (nothing to composite) when it does not.
bool LayPicture(EffectContext& ctx) {
  LibraryState& s = state();
  if (s.ImageRunFlag) {
    const uint8_t* picture = RecordPicture(ctx.record);
    if (!picture) return false;
    BlitScaledPicture(0, 0, s.PictureWidth, s.PictureHeight, ctx.W, ctx.H, ctx.W, ctx.H, picture,
                      s.LayerBuffer.data());
    return true;
  }
  const size_t stored = static_cast<size_t>(std::max(s.PictureWidth, 0)) * static_cast<size_t>(std::max(s.PictureHeight, 0));
  const size_t needed = static_cast<size_t>(ctx.W) * static_cast<size_t>(ctx.H);
  if (stored < needed) return false;
  const uint8_t* picture = ctx.record.picture(needed * 4);
  if (!picture) return false;
  std::memcpy(s.LayerBuffer.data(), picture, needed * 4);
  return true;
}

}  // namespace

// The two picture effects differ only in their templates; the composite step follows.
bool EffectPictureA(EffectContext& ctx) { return LayPicture(ctx); }
bool EffectPictureB(EffectContext& ctx) { return LayPicture(ctx); }

}  // namespace qiv
