// Kernels of the neighbourhood filters on explicit pictures, so tests can compare each fast
// path with its scalar reference bit for bit. Pictures are BGRA32 (blue, green, red, fourth
// byte), w x h at a pitch of w x 4; `img` is rewritten from `layer`, which holds its copy
// (the effects copy IMG to LAYER first). Internal to effects/.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/draw.h"

namespace qiv {

// Median (36): per colour byte, the median of the byte, the same byte one row down (itself on
// the last row), one row up (row h - 1 above row 0) and the bytes 4 before and after in the
// flat buffer; at the first and last pixel of the picture the missing one is the byte itself.
void MedianReference(const Surface& img, const Surface& layer);
void MedianFast(const Surface& img, const Surface& layer);
void MedianOn(const Surface& img, const Surface& layer);

// One pass of Maximum (25) or Minimum (26) over the plus of five pixels, colour bytes only.
// True when the pass changed a byte of img relative to layer.
bool RankPassReference(const Surface& img, const Surface& layer, bool wrap, bool maximum);
bool RankPassFast(const Surface& img, const Surface& layer, bool wrap, bool maximum);
// Passes below 1 do nothing; the passes stop once one changes nothing (every later one would
// repeat it). Each pass copies img to layer first.
void RankFilterOn(const Surface& img, const Surface& layer, bool wrap, bool maximum, int passes);

// Relief Lighting (23). The height grid has a pitch of w + 2 bytes (left border, w heights,
// right border) and rows 0 .. h + reach + 1; rows from h on repeat rows 0, 1, ... (wrapping)
// or row h - 1 (not wrapping). `grid` is scratch memory of gridBytes bytes; the reference keeps
// only rows 0 .. h - 1 there and reads the rest through that rule, the fast path lays out all
// rows when they fit and otherwise takes the reference.
struct ReliefParams {
  int32_t depth = 8;      // k = 1530 / depth; 0 lights every pixel as a flat one
  int32_t azimuth = 45;   // degrees
  int32_t elevation = 100;
  int32_t reach = 1;      // R >= 0
};
struct ReliefLight {
  int lx, ly, lz;
  int64_t k;
  bool flat;  // depth 0
};
ReliefLight MakeReliefLight(const ReliefParams& p);
// Heights come from `heights` (the map SlotBuffer or img itself).
void ReliefReference(const Surface& img, const Surface& heights, uint8_t* grid, size_t gridBytes, bool wrap,
                     const ReliefParams& p);
void ReliefFast(const Surface& img, const Surface& heights, uint8_t* grid, size_t gridBytes, bool wrap,
                const ReliefParams& p);
void ReliefOn(const Surface& img, const Surface& heights, uint8_t* grid, size_t gridBytes, bool wrap,
              const ReliefParams& p);

}  // namespace qiv
