// PLR_DrawDabGrit: one dab of the current tool, or of the mask maker, at a canvas point.
// Set-up (dab colour, pattern position, window, dirty rectangle, the per-row vary
// starts) happens here in the order of its random draws; the pixels of each row go
// through the reference row or a fast row picked once per dab (dab_fast.cpp).
// Pixel format and channel algebra: see dab_kernel.h.
#include <algorithm>
#include <cstdint>

#include "document/document.h"
#include "document/fast_paths.h"
#include "document/undo.h"
#include "paint/dab_internal.h"
#include "paint/dab_kernel.h"
#include "pelorin.h"

namespace plr {
namespace {

int32_t toInt32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Set-up step 3: a new pattern position once the drawing length has run out.
void advancePatternPosition(ToolGroup& t, int32_t maxBrush) {
  if (t.drawingLength >= 1) return;
  int32_t k;
  do {
    k = engineRandom() % kDabitPatternCount;
  } while (t.patternPlaced && t.patternIndex == k && t.patternOffset == 0);
  const int32_t oy = engineRandom() % kPatternOffsetRange;
  const int32_t ox = engineRandom() % kPatternOffsetRange;
  t.patternIndex = k;
  t.patternOffset = ox + oy * maxBrush;
  t.patternPlaced = 1;
  t.drawingLength = t.dabitLength;
}

struct DabWindow {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // clipped; right and bottom exclusive
  int32_t colStart = 0, rowIndex = 0;
};

// Set-up steps 5 and 6.
DabWindow placeWindow(int32_t x, int32_t y, const ToolGroup& t, const EngineDocument& d) {
  const int64_t n = t.sampleCount;
  int64_t x0 = int64_t(x) - n / 2, y0 = int64_t(y) - n / 2;
  int64_t x1 = x0 + n, y1 = y0 + n;
  DabWindow w;
  x1 = std::min<int64_t>(x1, d.width);
  y1 = std::min<int64_t>(y1, d.height);
  if (x0 < 0) {
    // The table is read only when the window keeps columns (-x0 < n then).
    if (x1 > 0) w.colStart = t.dabSizeTable[-x0];
    x0 = 0;
  }
  if (y0 < 0) {
    w.rowIndex = int32_t(std::min<int64_t>(-y0, kDabSizeTableLen - 1));
    y0 = 0;
  }
  w.x0 = toInt32(x0);
  w.y0 = toInt32(y0);
  w.x1 = toInt32(x1);
  w.y1 = toInt32(y1);
  ExtendDirtyRect(w.x0, w.y0, w.x1, w.y1);
  return w;
}

VaryCursor varyCursorAt(const VaryBytes& a, uint32_t start) {
  VaryCursor c;
  if (a.data && a.length > 0) {
    c.data = a.data;
    c.length = uint32_t(a.length);
    c.pos = start % c.length;
  }
  return c;
}

void clearOneDabFlags(ToolGroup& t) {
  t.noBlendOnce = 0;
  t.maskMakerOnce = 0;
  t.eraseOnce = 0;
}

// The mask maker: the dab's coverage moves mask values toward the colour's grey
// (black 0xFFFF paintable, white 0 protected).
void maskMakerDab(int32_t x, int32_t y) {
  EngineDocument& d = doc();
  ToolGroup& t = d.tool;
  const uint32_t L = (uint32_t(t.color[0]) + t.color[1] + t.color[2]) / 3;
  const uint32_t value = L > 255 ? 0xFF00 - L : 0xFFFF;
  advancePatternPosition(t, d.maxBrush);
  const DabWindow w = placeWindow(x, y, t, d);

  DabParams p;
  p.maxBrush = d.maxBrush;
  p.size = t.size;
  p.half = t.size / 2;
  p.rotate = t.rotateMode == 1;
  p.sine = t.rotateSine;
  p.cosine = t.rotateCosine;
  const uint8_t* pattern = t.dabitSize > 0 ? dabPatternAtPosition(t) : nullptr;
  const bool opacityScale = t.opacityPercent < 100;
  const uint32_t factor = uint32_t(std::max(t.opacityFactor, 0));

  int32_t rowIndex = w.rowIndex;
  for (int32_t r = w.y0; r < w.y1; ++r, ++rowIndex) {
    const int32_t shapeRow = t.dabSizeTable[rowIndex];
    uint16_t* maskRow = d.mask.pixels + size_t(r) * size_t(d.width);
    for (int32_t c = w.x0; c < w.x1; ++c) {
      int32_t sx = w.colStart + t.dabSizeTable[c - w.x0];
      int32_t sy = shapeRow;
      if (p.rotate) rotateSample(p, sx, sy);
      if (sx < 0 || sy < 0 || sx >= p.size || sy >= p.size) continue;
      const size_t si = size_t(sy) * size_t(p.maxBrush) + size_t(sx);
      if (pattern && int32_t(pattern[si]) > t.densityThreshold) continue;
      uint32_t cov = t.dabShape[si];
      if (opacityScale) cov = (cov * factor) >> 7;
      if (cov == 0) continue;
      uint16_t& mk = maskRow[c];
      if (cov == 0xFFFF) mk = uint16_t(value);
      else mk = uint16_t(((((0xFFFF - cov) * mk) >> 8) + ((cov * value) >> 8)) >> 8);
    }
  }
}

// Fills the values the pixel loop needs; false when there is nothing to paint into.
bool hoistDab(DabParams& p) {
  EngineDocument& d = doc();
  ToolGroup& t = d.tool;
  LayerRecord* target = canvasPaintLayer();
  if (!target) target = currentCanvasLayer();
  if (!target) return false;

  p.width = d.width;
  p.height = d.height;
  p.maxBrush = d.maxBrush;
  p.size = t.size;
  p.half = t.size / 2;
  p.table = t.dabSizeTable;
  p.identityTable = t.tableIsIdentity;
  p.shape = t.dabShape;
  p.pattern = t.dabitSize > 0 ? dabPatternAtPosition(t) : nullptr;
  p.densityThreshold = t.densityThreshold;
  p.opacityScale = t.opacityPercent < 100;
  p.opacityFactor = std::max(t.opacityFactor, 0);  // a negative percent covers nothing
  p.texture = d.texture;
  p.mask = d.mask.enabled ? d.mask.pixels : nullptr;
  p.solid = t.solidBrushMode != 0;

  p.pickup = t.blendStrength != 0 && !t.noBlendOnce;
  p.imageBrush = t.imageBrushMode != 0;
  p.buffer = d.pickup.pixels;
  p.pixColorVary = t.pixColorVary;
  p.pixLumVary = t.pixLumVary;
  p.primary = t.primaryStrength;
  p.erase = t.eraseOnce != 0;

  p.mix.m = uint32_t(t.mixAmount);
  p.mix.mi = uint32_t(t.mixAmountComplement);
  p.mix.bandShift = t.bandShift;
  for (int b = 0; b < 4; ++b)
    for (int i = 0; i < 3; ++i) p.mix.bank[b][i] = t.banks[b][i];
  p.kind = &dabMixKind(t.mixKind);
  p.remix = p.pickup && t.remix;
  p.strength = uint32_t(t.blendStrength);

  p.colorLocked = t.colorLocked != 0;
  p.alphaKept = (d.current && d.current->lock) || t.alphaLocked;
  p.blob = t.blobLocked != 0;
  p.alphaLevelOn = t.alphaLevel >= 1;
  p.alphaLevel = uint32_t(t.alphaLevel) & 0xFFFF;

  p.target = target->pixels;
  p.rotate = t.rotateMode == 1;
  p.sine = t.rotateSine;
  p.cosine = t.rotateCosine;
  return true;
}

// Set-up step 2: the dab colour, with the per-dab vary.
void dabColour(DabParams& p, const ToolGroup& t) {
  int64_t c[4] = {t.color[0], t.color[1], t.color[2], 0xFFFF};
  if (t.colorVary > 0) {
    const int64_t r = engineRandom() % t.colorVary;
    const int64_t shift = (int64_t(t.colorVary / 2) - r) * 256;
    for (int64_t& v : c) v += shift;
  }
  for (int i = 0; i < 4; ++i) p.c[i] = clamp16(c[i]);
  if (t.eraseOnce) {
    p.c[0] = p.c[1] = p.c[2] = 0xFFFF;
    p.c[3] = 0;
  }
  for (int i = 0; i < 4; ++i) p.primaryC[i] = int64_t(t.primaryStrength) * p.c[i];
}

}  // namespace

bool dabStoresReady() {
  const EngineDocument& d = doc();
  const ToolGroup& t = d.tool;
  if (!hasCanvas() || !t.dabShape || !d.pickup.pixels) return false;
  for (const uint8_t* pat : t.dabitPatterns)
    if (!pat) return false;
  return t.size >= 0 && t.size <= d.maxBrush && t.sampleCount >= 0 && t.sampleCount <= t.size;
}

const uint8_t* dabPatternAtPosition(const ToolGroup& t) {
  if (!t.patternPlaced) return t.dabitPatterns[0];
  return t.dabitPatterns[t.patternIndex] + t.patternOffset;
}

void drawDab(int32_t x, int32_t y, bool fast) {
  EngineDocument& d = doc();
  ToolGroup& t = d.tool;
  if (!dabStoresReady()) {
    clearOneDabFlags(t);
    return;
  }
  if (t.maskMakerOnce) {
    maskMakerDab(x, y);
    clearOneDabFlags(t);
    return;
  }
  DabParams p;
  if (!hoistDab(p)) {
    clearOneDabFlags(t);
    return;
  }
  dabColour(p, t);
  advancePatternPosition(t, d.maxBrush);
  // The pattern position may just have moved.
  if (p.pattern) p.pattern = dabPatternAtPosition(t);
  const DabWindow w = placeWindow(x, y, t, d);
  p.x0 = w.x0;
  p.x1 = w.x1;
  p.colStart = w.colStart;
  const int32_t cols = w.x1 - w.x0;
  if (cols > 0 && !p.rotate) {
    // The table rises, so the columns whose sample stays inside the shape come first.
    int32_t j = 0;
    while (j < cols && p.colStart + p.table[j] < p.size) ++j;
    p.validCols = j;
  }

  RowFn rowFn = fast ? chooseFastRow(p) : referenceDabRow;
  DabRow row;
  row.rng = &d.rngState;
  int32_t rowIndex = w.rowIndex;
  for (int32_t r = w.y0; r < w.y1; ++r, ++rowIndex) {
    row.y = r;
    row.shapeRow = t.dabSizeTable[rowIndex];
    if (t.pixColorVary > 0)
      row.pc = varyCursorAt(t.pixColorVaryArray, uint32_t(engineRandom() % d.maxBrush));
    if (t.pixLumVary > 0)
      row.pl = varyCursorAt(t.pixLumVaryArray, uint32_t(engineRandom() % d.maxBrush));
    if (cols > 0) rowFn(p, row);
  }
  clearOneDabFlags(t);
}

}  // namespace plr

using namespace plr;

extern "C" {

PLR_API void PLR_DrawDabGrit(int32_t x, int32_t y) noexcept { drawDab(x, y, fastPathsEnabled()); }

}  // extern "C"
