// The view renderer: composites the visible layers, the paint layer, layer masks, the
// tracing image and the selection-mask display into the caller's BGR24 picture.
//
// Pixel format: layers are RGBA64 (red, green, blue, alpha uint16); the running colour is
// three 16-bit channels kept opaque, so each layer's base is the running colour itself
// (destination alpha 0xFFFF). Output bytes are the high bytes of the channels, blue first.
// Page samples are composited a run at a time, one plane per channel; a page row is
// composited once for all the screen rows it fills when zoomed in.
#include <cstring>

#include "document/document.h"
#include "document/layers.h"
#include "paint/blend_modes.h"
#include "paint/composite.h"
#include "pelorin.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "output words are stored little-endian");

namespace plr {
namespace {

constexpr uint32_t kFull = 0xFFFF;

inline bool oddSquare(int64_t px, int64_t py) { return (((px >> 5) + (py >> 5)) & 1) != 0; }
inline int64_t min64(int64_t a, int64_t b) { return a < b ? a : b; }
inline int64_t max64(int64_t a, int64_t b) { return a > b ? a : b; }

struct Pass {
  const uint16_t* pixels = nullptr;
  const uint16_t* mask = nullptr;  // the layer mask, or null
  ViewRowFn row = nullptr;         // null: own colour at full coverage
  RowParams params;
};

// What one call shows, decided once before any pixel.
struct Plan {
  const uint16_t* base = nullptr;  // slot 1 when visible; null shows the checkerboard
  Pass passes[kSlotCount + 1];
  int32_t count = 0;
  OwnColourRowFn ownColour = nullptr;
  const ViewHelpers* helpers = nullptr;
  const uint16_t* tracing = nullptr;    // slot 0 when tracing
  const uint16_t* selection = nullptr;  // the mask when displayed and enabled
  int32_t width = 0;                    // canvas row length in pixels
};

void addPass(Plan& plan, const LayerRecord& rec, const uint16_t* mask, bool ownColour) {
  Pass& p = plan.passes[plan.count++];
  p.pixels = rec.pixels;
  if (ownColour) return;
  p.mask = mask;
  p.params.mode = normalizedBlendIndex(rec.blendIndex);
  p.params.opacity = clampedOpacity(rec.opacity);
  p.params.preserveAlpha = true;
  p.row = viewRowKernel(p.params.mode, mask != nullptr);
}

// Slots that are empty or not canvas-size are skipped, and slot 1 missing shows the
// checkerboard, so no layer is read outside its pixels.
void buildPlan(Plan& plan) {
  EngineDocument& d = doc();
  plan.width = d.width;
  plan.ownColour = activeKernels().ownColour;
  plan.helpers = &activeKernels().view;
  const LayerRecord* paint = canvasPaintLayer();
  const int32_t cur =
      (slotInRange(d.currentLayer) && d.current == &d.slots[d.currentLayer]) ? d.currentLayer : -1;
  const int32_t top = d.layersInUse < kSlotCount ? d.layersInUse : kSlotCount - 1;
  for (int32_t m = 1; m <= top; ++m) {
    const LayerRecord* rec = canvasLayer(m);
    if (!rec) continue;
    const bool isCurrent = m == cur;
    if (m == 1) {
      plan.base = rec->visible ? rec->pixels : nullptr;
    } else {
      if (!rec->visible) continue;
      addPass(plan, *rec, layerMaskOf(m), isCurrent && rec->blendIndex == kBlendTexturize3);
    }
    if (isCurrent && paint)
      addPass(plan, *paint, layerMaskOf(m), paint->blendIndex == kBlendTexturize3);
  }
  const LayerRecord* tr = d.tracingSource;
  if (d.tracing && tr && tr->pixels && tr->width == d.width && tr->height == d.height)
    plan.tracing = tr->pixels;
  if (d.mask.displayed && d.mask.enabled) plan.selection = d.mask.pixels;
}

// Page samples px0 + j x step (j < n) of row py: the layer's own row when contiguous, else
// gathered into scratch.
const uint16_t* fetch(const Plan& plan, const uint16_t* layer, int64_t py, int64_t px0,
                      int64_t step, int32_t n, uint16_t* scratch) {
  const uint16_t* row = layer + (size_t(py) * size_t(plan.width) + size_t(px0)) * 4;
  if (step == 1) return row;
  for (int32_t j = 0; j < n; ++j) std::memcpy(scratch + 4 * j, row + 4 * (size_t(j) * size_t(step)), 8);
  return scratch;
}

// Composites one run of page samples into acc.
void composeRun(const Plan& plan, int64_t py, int64_t px0, int64_t step, int32_t n, AccRow& acc) {
  alignas(64) uint16_t srcBuf[kViewChunk * 4];
  alignas(64) uint16_t maskBuf[kViewChunk * 4];
  const ViewHelpers& h = *plan.helpers;

  if (plan.base) {
    h.base(fetch(plan, plan.base, py, px0, step, n, srcBuf), acc, n);
  } else {
    for (int32_t j = 0; j < n; ++j) {
      const uint32_t v = oddSquare(px0 + j * step, py) ? 0x9FFF : kFull;
      acc.r[j] = acc.g[j] = acc.b[j] = v;
    }
    if (h.reorder) h.reorder(acc, n);
  }

  for (int32_t k = 0; k < plan.count; ++k) {
    const Pass& p = plan.passes[k];
    const uint16_t* s = fetch(plan, p.pixels, py, px0, step, n, srcBuf);
    if (!p.row) {
      plan.ownColour(s, acc, n);
      continue;
    }
    const uint16_t* m = p.mask ? fetch(plan, p.mask, py, px0, step, n, maskBuf) : nullptr;
    p.row(s, m, acc, n, p.params);
  }

  if (plan.tracing) h.trace(fetch(plan, plan.tracing, py, px0, step, n, srcBuf), acc, n);
}

// The mask display: protected parts dim to half at most, and every other 32-pixel square gets
// a blue tint. Packed as blue | green << 8 | red << 16.
void packWithMask(const Plan& plan, AccRow& acc, int64_t py, int64_t px0, int64_t step,
                  int32_t n, uint32_t* words) {
  if (plan.helpers->reorder) plan.helpers->reorder(acc, n);
  const uint16_t* mrow = plan.selection + size_t(py) * size_t(plan.width) + size_t(px0);
  for (int32_t j = 0; j < n; ++j) {
    uint32_t mv = mrow[size_t(j) * size_t(step)];
    if (mv < 0x7FFF) mv = 0x7FFF;
    const uint32_t chk = oddSquare(px0 + j * step, py) ? 0xCFFF : 0;
    const uint32_t b = (((chk * (kFull - mv)) >> 8) + ((mv * acc.b[j]) >> 8)) >> 16;
    const uint32_t g = (mv * acc.g[j]) >> 24;
    const uint32_t r = (mv * acc.r[j]) >> 24;
    words[j] = b | (g << 8) | (r << 16);
  }
}

// Writes samples c0 .. c0 + n - 1 of an output row, each rep pixels wide, stopping at cols.
void writeRun(uint8_t* row, int64_t c0, int32_t n, int64_t rep, int64_t cols, const uint32_t* words) {
  int64_t col = c0 * rep;
  const int64_t end = min64((c0 + n) * rep, cols);
  // 4-byte stores; the fourth byte belongs to the next pixel, written right after.
  const int64_t fast = end < cols ? end : end - 1;
  for (int32_t j = 0; col < fast; ++j)
    for (int64_t k = 0; k < rep && col < fast; ++k, ++col) std::memcpy(row + 3 * col, &words[j], 4);
  for (; col < end; ++col) {
    const uint32_t w = words[(col / rep) - c0];
    row[3 * col] = uint8_t(w);
    row[3 * col + 1] = uint8_t(w >> 8);
    row[3 * col + 2] = uint8_t(w >> 16);
  }
}

void render(uint8_t* dst, int32_t pitch, int32_t x, int32_t y, int32_t w, int32_t h) {
  EngineDocument& d = doc();
  if (!dst || !hasCanvas() || !d.current || !d.current->pixels) return;

  // Clip to the page; a negative x or y does not shorten the rectangle.
  const int64_t x0 = max64(x, 0), y0 = max64(y, 0);
  int64_t W = w, H = h;
  if (x0 + W > d.width) W = d.width - x0;
  if (y0 + H > d.height) H = d.height - y0;
  if (W <= 0 || H <= 0) return;

  const int64_t vf = max64(d.view.viewFactor, 1), imf = max64(d.view.imageFactor, 1);
  const int64_t vw = max64(d.view.viewWidth, 0), vh = max64(d.view.viewHeight, 0);
  int64_t cols, rows, rep = 1, step = 1;
  if (vf == imf) {
    cols = min64(W, vw);
    rows = min64(H, vh);
  } else if (vf > imf) {
    cols = min64(W * vf, vw);
    rows = min64(H * vf, vh);
    rep = vf;
  } else {
    cols = min64(W / imf, vw);
    rows = min64(H / imf, vh);
    step = imf;
  }
  // Rows of the picture never overlap, whatever pitch the caller passes.
  if (pitch < 3) return;
  cols = min64(cols, pitch / 3);
  if (cols <= 0 || rows <= 0) return;

  Plan plan;
  buildPlan(plan);
  AccRow acc{};  // lanes past a short run are computed but never shown
  uint32_t words[kViewChunk];

  const int64_t samples = (cols + rep - 1) / rep;
  const int64_t pageRows = (rows + rep - 1) / rep;
  for (int64_t r = 0; r < pageRows; ++r) {
    const int64_t py = y0 + r * step;
    const int64_t dy = r * rep;
    uint8_t* row = dst + dy * int64_t(pitch);
    for (int64_t c0 = 0; c0 < samples; c0 += kViewChunk) {
      const int32_t n = int32_t(min64(kViewChunk, samples - c0));
      const int64_t px0 = x0 + c0 * step;
      composeRun(plan, py, px0, step, n, acc);
      if (plan.selection) {
        packWithMask(plan, acc, py, px0, step, n, words);
      } else if (rep == 1) {
        plan.helpers->storeBGR(acc, row + 3 * c0, n);
        continue;
      } else {
        plan.helpers->pack(acc, words, n);
      }
      writeRun(row, c0, n, rep, cols, words);
    }
    const int64_t copies = min64(rep, rows - dy);
    for (int64_t k = 1; k < copies; ++k) std::memcpy(row + k * int64_t(pitch), row, size_t(cols) * 3);
  }
}

}  // namespace
}  // namespace plr

using namespace plr;

extern "C" {

PLR_API void PLR_SetScale(int32_t viewFactor, int32_t imageFactor) noexcept {
  // Both factors divide page and view sizes: below 1 they would divide by zero.
  doc().view.viewFactor = viewFactor < 1 ? 1 : viewFactor;
  doc().view.imageFactor = imageFactor < 1 ? 1 : imageFactor;
}

PLR_API void PLR_SetOffset(int32_t x, int32_t y) noexcept {
  doc().view.offsetX = x;
  doc().view.offsetY = y;
}

PLR_API void PLR_SetViewSize(int32_t width, int32_t height) noexcept {
  doc().view.viewWidth = width;
  doc().view.viewHeight = height;
}

PLR_API void PLR_SetTracingMode(int32_t flag) noexcept { doc().tracing = uint8_t(flag & 0xFF); }

PLR_API void PLR_Render(uint8_t* bgr24, int32_t pitch, int32_t x, int32_t y, int32_t width,
                        int32_t height) noexcept {
  render(bgr24, pitch, x, y, width, height);
}

}  // extern "C"
