// The view renderer: layer order, base and checkerboard, layer masks, the paint layer,
// "Texturize3", tracing, the mask display, the three zoom kinds, and the caller's picture.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "document/layers.h"
#include "paint/blend_modes.h"
#include "support/engine_fixture.h"

using corvane_test::EngineTest;
using plr::doc;

namespace {

// A picture of w x h view pixels at a pitch of w x 3 + 5 bytes, with guard bytes before, after
// and at the end of every row.
struct Picture {
  // Fills the whole buffer at construction, so a byte holding another value must have been written
  // by the renderer.
  static constexpr uint8_t kGuard = 0xA5;
  int w, h, pitch;
  std::vector<uint8_t> bytes;
  // A pitchOverride of 0 selects the default pitch. The buffer has one spare row before the
  // picture, one after it and 64 bytes more: 70 x 45 gives a pitch of 215 and 215 * 47 + 64 =
  // 10169 bytes. The size is computed from pitch, so pitch has to stay declared ahead of bytes.
  Picture(int w_, int h_, int pitchOverride = 0)
      : w(w_), h(h_), pitch(pitchOverride ? pitchOverride : w_ * 3 + 5),
        bytes(size_t(pitch) * (h_ + 2) + 64, kGuard) {}
  // Skips the leading guard row, so a write just before the picture still lands inside the buffer,
  // where guardsIntact() sees it.
  uint8_t* data() { return bytes.data() + pitch; }
  const uint8_t* at(int x, int y) const { return bytes.data() + pitch + size_t(y) * pitch + x * 3; }
  // True when nothing outside the w x h picture (with pixel rows of min(w, pitch / 3)) changed.
  bool guardsIntact() const {
    // A pitch too short for w pixels holds just its whole pixels: pitch 30 with w = 40 allows 30
    // bytes a row, and pitch 2 allows none.
    const int rowBytes = std::min(w * 3, (pitch / 3) * 3);
    for (size_t i = 0; i < bytes.size(); ++i) {
      // Signed, because the leading guard row gives negative offsets. The test for off >= 0 comes
      // first, so the remainder below is a true column within the row.
      const long off = long(i) - pitch;
      const bool inside = off >= 0 && off < long(pitch) * h && (off % pitch) < rowBytes;
      if (!inside && bytes[i] != kGuard) return false;
    }
    return true;
  }
  // Stricter than guardsIntact(): the picture area must be unwritten too, which is how a call that
  // should do nothing is checked.
  bool untouched() const {
    for (uint8_t b : bytes)
      if (b != kGuard) return false;
    return true;
  }
};

// The 70 x 45 page is no multiple of the 32-pixel checker square in either direction, so partial
// squares are covered. The view is larger than the page, so at 1:1 it cuts nothing until a test
// makes it smaller.
class ViewTest : public EngineTest {
 protected:
  void SetUp() override {
    makeDocument(70, 45);
    PLR_SetViewSize(1000, 1000);
    PLR_SetScale(1, 1);
  }
  // Takes its bounds from the slot rather than the canvas, so it also works on the 10 x 10 layers
  // some tests create.
  void fill(int slot, uint16_t r, uint16_t g, uint16_t b, uint16_t a) {
    const plr::LayerRecord& rec = doc().slots[slot];
    for (int y = 0; y < rec.height; ++y)
      for (int x = 0; x < rec.width; ++x) setPx(slot, x, y, r, g, b, a);
  }
  // Creates a layer of canvas size. The ASSERT leaves just this helper when creation fails; the
  // calling test carries on.
  void layer(int slot, const char* mode, int percent = 100, int visible = 1) {
    ASSERT_EQ(PLR_CreateLayer(slot, doc().width, doc().height), 1);
    PLR_SetLayerOptions(slot, visible, 0, percent, mode);
  }
  // The picture stores blue first while setPx and fill take red first, so expected values appear
  // here in reverse order.
  static void expectBytes(const uint8_t* p, uint8_t b, uint8_t g, uint8_t r) {
    EXPECT_EQ(p[0], b);
    EXPECT_EQ(p[1], g);
    EXPECT_EQ(p[2], r);
  }
  // Sizes the picture from the document as it is at the call, so a test that calls makeDocument
  // again gets a matching picture.
  Picture renderPage() {
    Picture pic(doc().width, doc().height);
    PLR_Render(pic.data(), pic.pitch, 0, 0, doc().width, doc().height);
    return pic;
  }
};

// The output is the high byte of each 16-bit channel, so 0x1234 shows as 0x12; an alpha of 7 would
// leave almost nothing visible if it were applied.
TEST_F(ViewTest, BaseLayerShowsOpaqueWhateverItsAlpha) {
  fill(1, 0x1234, 0x5678, 0x9ABC, 0x0007);
  Picture pic = renderPage();
  for (int y = 0; y < 45; ++y)
    for (int x = 0; x < 70; ++x) expectBytes(pic.at(x, y), 0x9A, 0x56, 0x12);
  EXPECT_TRUE(pic.guardsIntact());
}

TEST_F(ViewTest, HiddenOrMissingBaseShowsTheCheckerboard) {
  PLR_SetLayerOptions(1, 0, 0, 100, "Normal");
  Picture pic = renderPage();
  expectBytes(pic.at(0, 0), 0xFF, 0xFF, 0xFF);
  // A square is grey when x / 32 + y / 32 is odd. Here that is 1 + 0; at (32, 32) it is 2, so
  // white, and at (0, 33) it is 1 again.
  expectBytes(pic.at(32, 0), 0x9F, 0x9F, 0x9F);
  expectBytes(pic.at(32, 32), 0xFF, 0xFF, 0xFF);
  expectBytes(pic.at(0, 33), 0x9F, 0x9F, 0x9F);
  // Without slot 1 at all the layer pass starts from the checkerboard too.
  layer(2, "Normal");
  // Slot 2 has to become current before slot 1 goes, since nothing is drawn while the current
  // layer has no pixels.
  PLR_SetLayer(2);
  PLR_DeleteLayer(1);
  PLR_SetLayerOptions(2, 1, 0, 100, "Normal");
  Picture again = renderPage();
  // Slot 2 is white and clear: the checkerboard drifts down by the truncation.
  expectBytes(again.at(0, 0), 0xFF, 0xFF, 0xFF);
  // The grey starts at 0x9FFF, so a small loss in the low byte leaves the high byte at 0x9F.
  expectBytes(again.at(32, 0), 0x9F, 0x9F, 0x9F);
}

// 0x8000 is the lowest value whose high byte is 0x80, so losing even 1 shows as 0x7F. The base
// alone keeps 0x80 because it is copied, not blended.
TEST_F(ViewTest, EveryLayerPassLowersTheColourSlightly) {
  fill(1, 0x8000, 0x8000, 0x8000, 0xFFFF);
  expectBytes(renderPage().at(3, 3), 0x80, 0x80, 0x80);
  layer(2, "Normal");  // white, fully transparent
  expectBytes(renderPage().at(3, 3), 0x7F, 0x7F, 0x7F);
}

TEST_F(ViewTest, ZoomInRepeatsEachPagePixel) {
  // Red carries the column and green the row, so each output pixel tells which page pixel it came
  // from.
  for (int y = 0; y < 45; ++y)
    for (int x = 0; x < 70; ++x) setPx(1, x, y, uint16_t(x << 8), uint16_t(y << 8), 0x4000, 0xFFFF);
  PLR_SetScale(4, 1);
  Picture pic(20, 20);
  // Two page pixels each way at 4:1 give 8 x 8 output pixels. Output (3, 7) comes from page pixel
  // (10 + 3 / 4, 10 + 7 / 4) = (10, 11).
  PLR_Render(pic.data(), pic.pitch, 10, 10, 2, 2);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const uint8_t* p = pic.at(x, y);
      if (x < 8 && y < 8) {
        expectBytes(p, 0x40, uint8_t(10 + y / 4), uint8_t(10 + x / 4));
      } else {
        EXPECT_EQ(p[0], Picture::kGuard) << x << "," << y;  // only 8 x 8 written
      }
    }
  EXPECT_TRUE(pic.guardsIntact());
}

TEST_F(ViewTest, ZoomOutTakesTheTopLeftPixelOfEachBlock) {
  for (int y = 0; y < 45; ++y)
    for (int x = 0; x < 70; ++x) setPx(1, x, y, uint16_t(x << 8), uint16_t(y << 8), 0, 0xFFFF);
  PLR_SetScale(1, 2);
  Picture pic(10, 10);
  // Five page pixels at 1:2 give 5 / 2 = 2 output columns and rows; the odd fifth is dropped, so
  // column 2 and row 2 keep their guard bytes. Output (1, 0) is page pixel (2, 0), hence red 2.
  PLR_Render(pic.data(), pic.pitch, 0, 0, 5, 5);
  expectBytes(pic.at(0, 0), 0, 0, 0);
  expectBytes(pic.at(1, 0), 0, 0, 2);
  expectBytes(pic.at(0, 1), 0, 2, 0);
  expectBytes(pic.at(1, 1), 0, 2, 2);
  EXPECT_EQ(pic.at(2, 0)[0], Picture::kGuard);
  EXPECT_EQ(pic.at(0, 2)[0], Picture::kGuard);
}

TEST_F(ViewTest, ViewSizeLimitsEveryCall) {
  makeDocument(300, 200);
  PLR_SetViewSize(100, 50);
  // Unlimited, these scales would give 300 x 200, 900 x 600 and 150 x 100 pixels, so the 100 x 50
  // view has to cut the output each time.
  for (auto zoom : {std::pair<int, int>{1, 1}, {3, 1}, {1, 2}}) {
    PLR_SetScale(zoom.first, zoom.second);
    Picture pic(100, 50);
    PLR_Render(pic.data(), pic.pitch, 0, 0, 300, 200);
    EXPECT_TRUE(pic.guardsIntact()) << zoom.first << ":" << zoom.second;
    expectBytes(pic.at(99, 49), 0xFF, 0xFF, 0xFF);  // white transparent base
  }
  PLR_SetViewSize(0, 0);
  Picture none(100, 50);
  PLR_Render(none.data(), none.pitch, 0, 0, 300, 200);
  EXPECT_TRUE(none.untouched());
}

TEST_F(ViewTest, TracingAveragesSlotZeroOverTheComposite) {
  fill(1, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
  ASSERT_EQ(PLR_CreateLayer(0, 70, 45), 1);
  fill(0, 0, 0, 0, 0);  // black, and its alpha plays no part
  PLR_SetTracingMode(1);
  // (0xFFFF + 0) >> 1 = 0x7FFF, whose high byte is 0x7F.
  expectBytes(renderPage().at(5, 5), 0x7F, 0x7F, 0x7F);
  PLR_SetTracingMode(0x100);  // only the low byte counts
  expectBytes(renderPage().at(5, 5), 0xFF, 0xFF, 0xFF);
  // A tracing image of another size is never read.
  PLR_SetTracingMode(1);
  // Creating slot 0 again replaces the tracing image with a 10 x 10 one, so tracing is on but adds
  // nothing.
  ASSERT_EQ(PLR_CreateLayer(0, 10, 10), 1);
  expectBytes(renderPage().at(5, 5), 0xFF, 0xFF, 0xFF);
}

TEST_F(ViewTest, MaskDisplayDimsProtectedPartsWithATintedChecker) {
  fill(1, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
  plr::SelectionMaskState& m = doc().mask;
  // A mask value of 0 is raised to 0x7FFF for display, so protected white dims to about half,
  // 0x7F, instead of going black.
  for (int i = 0; i < 70 * 45; ++i) m.pixels[i] = 0;
  m.pixels[40 * 70 + 1] = 0xFFFF;  // (1, 40): fully paintable, on an odd square
  m.displayed = 1;
  m.enabled = 1;
  Picture pic = renderPage();
  expectBytes(pic.at(0, 0), 0x7F, 0x7F, 0x7F);
  // The tint is in blue alone, and just on odd squares: half of 0xCFFF adds 0x67 to the dimmed
  // 0x7F, giving about 0xE7.
  expectBytes(pic.at(32, 0), 0xE7, 0x7F, 0x7F);
  expectBytes(pic.at(1, 40), 0xFF, 0xFF, 0xFF);
  // The display needs both flags, so each is cleared in turn while the other stays set.
  m.enabled = 0;
  expectBytes(renderPage().at(32, 0), 0xFF, 0xFF, 0xFF);
  m.enabled = 1;
  m.displayed = 0;
  expectBytes(renderPage().at(32, 0), 0xFF, 0xFF, 0xFF);
}

TEST_F(ViewTest, Texturize3ShowsOnlyWhileItIsCurrent) {
  fill(1, 0, 0, 0, 0xFFFF);
  layer(2, "Texturize3");
  fill(2, 0x8000, 0x4000, 0x2000, 0x0000);  // shown opaque whatever its alpha
  EXPECT_EQ(renderPage().at(4, 4)[2], 0);
  PLR_SetLayer(2);
  // Each channel is multiplied by 0xFFFF and shifted down 16 bits, losing 1: 0x8000 becomes 0x7FFF
  // and shows as 0x7F. Likewise 0x4000 shows as 0x3F and 0x2000 as 0x1F.
  expectBytes(renderPage().at(4, 4), 0x1F, 0x3F, 0x7F);
  PLR_SetLayer(1);
  EXPECT_EQ(renderPage().at(4, 4)[2], 0);
}

TEST_F(ViewTest, PaintLayerShowsJustAboveTheCurrentLayer) {
  fill(1, 0, 0, 0, 0xFFFF);
  layer(2, "Normal");
  fill(2, 0, 0xFFFF, 0, 0xFFFF);  // green
  layer(3, "Normal");
  fill(3, 0, 0, 0, 0);
  setPx(3, 6, 6, 0, 0, 0xFFFF, 0xFFFF);  // blue above the dab at (6, 6)
  PLR_SetLayer(2);
  PLR_CreatePaintLayer(100, "Normal");
  // The dab is written straight into the paint layer, bypassing the brush code, so only
  // compositing order is tested. The pixel at (6, 6) is shared with layer 3 to show which one ends
  // on top.
  plr::LayerRecord& paint = doc().paintLayer;
  for (int y = 5; y <= 6; ++y)
    for (int x = 5; x <= 6; ++x) {
      uint16_t* p = paint.pixels + (size_t(y) * 70 + x) * 4;
      p[0] = 0xFFFF;  // opaque red dab
      p[3] = 0xFFFF;
    }
  Picture pic = renderPage();
  expectBytes(pic.at(5, 5), 0x00, 0x00, 0xFF);  // red over green
  expectBytes(pic.at(6, 6), 0xFF, 0x00, 0x00);  // layer 3 covers the dab
  expectBytes(pic.at(8, 8), 0x00, 0xFF, 0x00);
  // Hiding layer 2 hides the dab with it.
  PLR_SetLayerOptions(2, 0, 0, 100, "Normal");
  expectBytes(renderPage().at(5, 5), 0x00, 0x00, 0x00);
  // On the base layer the dab goes above the base.
  PLR_SetLayer(1);
  // The same paint layer is used again: its place in the stack follows the layer current at render
  // time, not the one current when it was created. Layer 2 is still hidden here, so the dab lies
  // over the black base.
  expectBytes(renderPage().at(5, 5), 0x00, 0x00, 0xFF);
}

// Layers of another size than the canvas are never read: they show as if absent.
TEST_F(ViewTest, LayersOfAnotherSizeAreSkipped) {
  fill(1, 0x1234, 0x5678, 0x9ABC, 0xFFFF);
  layer(2, "Normal");
  fill(2, 0x8000, 0x8000, 0x8000, 0x8000);
  // The reference for the whole test: each later step adds or changes something of the wrong size
  // and must leave these bytes as they are.
  const Picture before = renderPage();
  ASSERT_EQ(PLR_CreateLayer(3, 10, 10), 1);  // a small opaque layer above
  PLR_SetLayerOptions(3, 1, 0, 100, "Normal");
  fill(3, 0, 0, 0, 0xFFFF);
  EXPECT_EQ(renderPage().bytes, before.bytes);
  PLR_SetLayerOptions(3, 1, 0, 100, "Layer Mask");  // nor as the mask of slot 2
  EXPECT_EQ(renderPage().bytes, before.bytes);
  PLR_SetLayer(3);  // current, with a paint layer: neither shows
  PLR_CreatePaintLayer(100, "Normal");
  fill(3, 0, 0, 0, 0xFFFF);
  EXPECT_EQ(renderPage().bytes, before.bytes);
}

// The offset is stored in the view state but plays no part in PLR_Render.
TEST_F(ViewTest, OffsetDoesNotChangeTheOutput) {
  fill(1, 0x1234, 0x5678, 0x9ABC, 0xFFFF);
  const Picture before = renderPage();
  PLR_SetOffset(500, 500);
  EXPECT_EQ(renderPage().bytes, before.bytes);
  EXPECT_EQ(doc().view.offsetX, 500);
}

TEST_F(ViewTest, NothingIsWrittenWithoutACurrentLayerHoldingPixels) {
  layer(2, "Normal");
  PLR_SetLayer(2);
  // Deleting the current layer leaves an empty slot current. Slot 1 still has pixels, yet that is
  // not enough for a render.
  PLR_DeleteLayer(2);
  EXPECT_TRUE(renderPage().untouched());
  PLR_SetLayer(1);
  EXPECT_FALSE(renderPage().untouched());
  PLR_DeleteImage();
  EXPECT_TRUE(renderPage().untouched());
  PLR_Render(nullptr, 300, 0, 0, 10, 10);
}

TEST_F(ViewTest, ScaleFactorsBelowOneActAsOne) {
  fill(1, 0x1234, 0x5678, 0x9ABC, 0xFFFF);
  const Picture one = renderPage();
  // Both factors are stored already raised to 1, so the state itself is checked as well as the
  // picture.
  PLR_SetScale(0, -3);
  EXPECT_EQ(doc().view.viewFactor, 1);
  EXPECT_EQ(doc().view.imageFactor, 1);
  EXPECT_EQ(renderPage().bytes, one.bytes);
  PLR_SetScale(5, 5);  // equal factors: 1:1
  EXPECT_EQ(renderPage().bytes, one.bytes);
}

// Rectangles partly or wholly off the page, negative sizes, views smaller than the rectangle
// and short pitches never write outside the caller's picture.
TEST_F(ViewTest, NeverWritesOutsideTheCallersPicture) {
  // Each row gives the scale v:i, the view size, the page rectangle and the pitch. Pitch 0 means
  // the picture's own. In the last row 5 + INT32_MAX does not fit in an int, so the right edge
  // cannot be computed as a plain 32-bit sum.
  struct Case {
    int v, i, viewW, viewH, x, y, w, h, pitch;
  } cases[] = {
      {1, 1, 40, 30, -10, -5, 100, 100, 0}, {1, 1, 40, 30, 60, 40, 100, 100, 0},
      {1, 1, 40, 30, 1000, 0, 10, 10, 0},   {1, 1, 40, 30, 0, 1000, 10, 10, 0},
      {1, 1, 40, 30, 0, 0, -5, 10, 0},      {1, 1, 40, 30, 0, 0, 10, -5, 0},
      {16, 1, 40, 30, 0, 0, 70, 45, 0},     {16, 1, 40, 30, 65, 40, 70, 45, 0},
      {3, 1, 41, 29, -7, 3, 15, 11, 0},     {1, 8, 40, 30, 0, 0, 70, 45, 0},
      {1, 3, 40, 30, 62, 37, 70, 45, 0},    {1, 8, 40, 30, 0, 0, 7, 7, 0},
      {1, 1, 40, 30, 0, 0, 70, 45, 30},     {4, 1, 40, 30, 0, 0, 70, 45, 2},
      {1, 1, 40, 30, 0, 0, 70, 45, -120},   {2, 1, 1, 1, 0, 0, 70, 45, 0},
      {1, 1, 40, 30, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0},
      {1, 1, 40, 30, 5, 5, INT32_MAX, INT32_MAX, 0},
  };
  // A partly opaque layer above the base makes the blending code run on these rectangles too, not
  // just the copy of the base.
  layer(2, "Multiply", 60);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.v) + ":" + std::to_string(c.i) + " rect " + std::to_string(c.x) +
                 "," + std::to_string(c.y) + " " + std::to_string(c.w) + "x" + std::to_string(c.h) +
                 " pitch " + std::to_string(c.pitch));
    PLR_SetScale(c.v, c.i);
    PLR_SetViewSize(c.viewW, c.viewH);
    // A negative pitch cannot size a buffer, so the picture takes its default pitch while the
    // negative one goes to PLR_Render, which must then write nothing at all.
    Picture pic(c.viewW, c.viewH, c.pitch > 0 ? c.pitch : 0);
    PLR_Render(pic.data(), c.pitch ? c.pitch : pic.pitch, c.x, c.y, c.w, c.h);
    if (c.pitch < 0)
      EXPECT_TRUE(pic.untouched());
    else
      EXPECT_TRUE(pic.guardsIntact());
  }
}

// ---- the whole stack against a model written from the rules --------------------------

// The 1:1 bytes of one page pixel, from compositePixelRef and the layer rules.
void modelPixel(int px, int py, uint8_t out[3]) {
  plr::EngineDocument& d = doc();
  auto at = [&](const plr::LayerRecord& r) { return r.pixels + (size_t(py) * d.width + px) * 4; };
  const bool odd = ((px / 32 + py / 32) % 2) != 0;
  uint32_t acc[3];
  acc[0] = acc[1] = acc[2] = odd ? 0x9FFF : 0xFFFF;
  // Puts one layer on the accumulated colour. The paint layer is passed with the current slot's
  // number m, so it gets the same mask, from slot m + 1, as the layer it belongs to.
  auto onto = [&](const plr::LayerRecord& r, int m, bool current) {
    const plr::LayerRecord& above = d.slots[m + 1];
    const uint16_t* mask = (m < d.layersInUse && above.pixels && above.visible &&
                            above.blendIndex == plr::kBlendLayerMask)
                               ? at(above)
                               : nullptr;
    const uint16_t* s = at(r);
    // A current Texturize3 layer replaces the colour outright: its alpha, its opacity and a mask
    // above it are all ignored.
    if (r.blendIndex == plr::kBlendTexturize3 && current) {
      for (int c = 0; c < 3; ++c) acc[c] = ((0xFFFFu * s[c]) >> 8) >> 8;
      return;
    }
    // The colour so far always counts as fully opaque, whatever the alpha of the layers beneath.
    uint16_t dp[4] = {uint16_t(acc[0]), uint16_t(acc[1]), uint16_t(acc[2]), 0xFFFF};
    plr::compositePixelRef(s, mask, dp, r.blendIndex, r.opacity, true);
    for (int c = 0; c < 3; ++c) acc[c] = dp[c];
  };
  for (int m = 1; m <= d.layersInUse; ++m) {
    const plr::LayerRecord& r = d.slots[m];
    // A hidden slot is skipped together with its paint layer. The base is the exception: hidden,
    // it leaves the checkerboard showing, but a paint layer on it is still drawn.
    if (!r.pixels || (m != 1 && !r.visible)) continue;
    const bool current = m == d.currentLayer;
    if (m == 1) {
      if (r.visible)
        for (int c = 0; c < 3; ++c) acc[c] = at(r)[c];
    } else {
      onto(r, m, current);
    }
    // Comes before the next slot is reached, so higher layers cover the dab. Passing true makes a
    // Texturize3 paint layer show, as it is part of the current layer.
    if (current && d.paintLayer.pixels) onto(d.paintLayer, m, true);
  }
  if (d.tracing && d.slots[0].pixels)
    for (int c = 0; c < 3; ++c) acc[c] = (acc[c] + at(d.slots[0])[c]) >> 1;
  if (d.mask.displayed && d.mask.enabled) {
    uint32_t mv = d.mask.pixels[size_t(py) * d.width + px];
    if (mv < 0x7FFF) mv = 0x7FFF;
    const uint32_t chk = odd ? 0xCFFF : 0;
    // Both products lose their low 8 bits before the sum, and the order must stay for bit-exact
    // results. White on an odd square with mv = 0x7FFF gives 0x67FF80 + 0x7FFE80 = 0xE7FE00, so
    // the byte is 0xE7.
    out[0] = uint8_t((((chk * (0xFFFF - mv)) >> 8) + ((mv * acc[2]) >> 8)) >> 16);
    out[1] = uint8_t((mv * acc[1]) >> 24);
    out[2] = uint8_t((mv * acc[0]) >> 24);
  } else {
    out[0] = uint8_t(acc[2] >> 8);
    out[1] = uint8_t(acc[1] >> 8);
    out[2] = uint8_t(acc[0] >> 8);
  }
}

// Runs each test once per kernel set on a random stack of ten layers plus paint layer, tracing
// image and mask, all compared with modelPixel.
class ViewStackTest : public ViewTest, public ::testing::WithParamInterface<plr::KernelChoice> {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    // The skip ends SetUp and the test body does not run, but TearDown still does.
    if (!plr::forceKernels(GetParam())) GTEST_SKIP() << "kernel set not available here";
    // The fixed seed gives each kernel set the same pixels, so a failure repeats and can be
    // compared between sets.
    std::mt19937 rng(77);
    auto randomise = [&](plr::LayerRecord& r) {
      for (size_t i = 0; i < size_t(r.width) * r.height * 4; ++i) r.pixels[i] = uint16_t(rng());
    };
    // Entry m - 2 belongs to slot m: slot 6 is the Layer Mask and slot 8 is Texturize3. Opacity
    // rises from 44 percent at slot 2 to 100 at slot 10.
    const char* modes[] = {"Multiply", "Alpha Smooth Lum3", "Normal", "Overlay", "Layer Mask",
                           "Dodge", "Texturize3", "Alpha Shader Texture2", "Normal"};
    for (int m = 2; m <= 10; ++m) {
      layer(m, modes[m - 2], 30 + m * 7, m == 9 ? 0 : 1);  // slot 9 hidden
      randomise(doc().slots[m]);
    }
    randomise(doc().slots[1]);
    PLR_SetLayer(4);
    PLR_CreatePaintLayer(80, "Screen");
    randomise(doc().paintLayer);
    ASSERT_EQ(PLR_CreateLayer(0, 70, 45), 1);
    randomise(doc().slots[0]);
    PLR_SetTracingMode(1);
    for (int i = 0; i < 70 * 45; ++i) doc().mask.pixels[i] = uint16_t(rng());
    doc().mask.displayed = 1;
  }
  void TearDown() override {
    // The forced kernel choice outlives the fixture object, so it has to be reset here or it would
    // affect tests that run later.
    plr::forceKernels(plr::KernelChoice::Count);
    ViewTest::TearDown();
  }
  void expectModel(const char* what) {
    SCOPED_TRACE(what);
    PLR_SetScale(1, 1);
    const Picture pic = renderPage();
    for (int y = 0; y < 45; ++y)
      for (int x = 0; x < 70; ++x) {
        uint8_t want[3];
        modelPixel(x, y, want);
        const uint8_t* got = pic.at(x, y);
        // Stops at the first wrong pixel rather than reporting up to 3150 of them. This leaves
        // just the helper, so the calling test goes on to its next state.
        ASSERT_TRUE(got[0] == want[0] && got[1] == want[1] && got[2] == want[2])
            << "pixel " << x << "," << y;
      }
    EXPECT_TRUE(pic.guardsIntact());
  }
};

// The states build on each other: each change stays in force for the checks after it, so
// reordering the steps changes what is covered.
TEST_P(ViewStackTest, WholeStackMatchesTheModel) {
  expectModel("paint layer over slot 4");
  PLR_SetLayer(5);  // slot 6 is the "Layer Mask" of slot 5 and of its paint layer
  expectModel("paint layer under a layer mask");
  PLR_SetLayer(8);
  expectModel("current Texturize3");
  // Slot 9 was hidden until now; this call also makes it visible, which it must be to act as a
  // mask.
  PLR_SetLayerOptions(9, 1, 0, 100, "Layer Mask");  // now masks slot 8
  expectModel("mask above Texturize3");
  PLR_CreatePaintLayer(100, "Texturize3");
  expectModel("Texturize3 paint layer");
  // With the base hidden, the checkerboard lies under the stack, and with tracing and the mask
  // display off the output is the plain high byte of each channel.
  PLR_SetLayerOptions(1, 0, 0, 100, "Normal");
  doc().mask.enabled = 0;
  PLR_SetTracingMode(0);
  expectModel("hidden base, plain output");
}

// Zooming in is a nearest-neighbour enlargement and zooming out a subsampling of the 1:1
// picture, at every rectangle.
TEST_P(ViewStackTest, ZoomedViewsResampleThePicture) {
  // Taken while the scale is still 1:1 from SetUp; the zoomed pictures below are compared with it,
  // not with the model.
  const Picture full = renderPage();
  // The whole page, a part inside it, one running past the right and bottom edges, and one
  // starting left of the page.
  struct Rect {
    int x, y, w, h;
  } rects[] = {{0, 0, 70, 45}, {3, 5, 17, 9}, {40, 30, 40, 40}, {-4, 7, 30, 3}};
  for (int v : {2, 3, 16}) {
    for (const Rect& r : rects) {
      SCOPED_TRACE("zoom in " + std::to_string(v) + " at " + std::to_string(r.x) + "," +
                   std::to_string(r.y));
      PLR_SetScale(v, 1);
      // Neither 333 nor 222 is a multiple of 16, so at 16:1 the view cuts through a page pixel:
      // 333 = 20 * 16 + 13 leaves 13 columns of the last one.
      PLR_SetViewSize(333, 222);
      Picture pic(333, 222);
      PLR_Render(pic.data(), pic.pitch, r.x, r.y, r.w, r.h);
      const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
      // A negative start moves to 0 and the width is kept, not shortened: x = -4 with w = 30 shows
      // columns 0 to 29.
      const int w = std::min(r.w, 70 - x0), h = std::min(r.h, 45 - y0);
      const int cols = std::min(w * v, 333), rows = std::min(h * v, 222);
      for (int dy = 0; dy < rows; ++dy)
        for (int dx = 0; dx < cols; ++dx)
          ASSERT_EQ(0, std::memcmp(pic.at(dx, dy), full.at(x0 + dx / v, y0 + dy / v), 3))
              << dx << "," << dy;
      EXPECT_TRUE(pic.guardsIntact());
      // The first column past the output can be checked only when the picture has room for it.
      if (cols < 333) {
        EXPECT_EQ(pic.at(cols, 0)[0], Picture::kGuard);
      }
      if (rows < 222) {
        EXPECT_EQ(pic.at(0, rows)[0], Picture::kGuard);
      }
    }
  }
  for (int i : {2, 3, 8}) {
    for (const Rect& r : rects) {
      SCOPED_TRACE("zoom out " + std::to_string(i));
      PLR_SetScale(1, i);
      PLR_SetViewSize(70, 45);
      Picture pic(70, 45);
      PLR_Render(pic.data(), pic.pitch, r.x, r.y, r.w, r.h);
      const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
      const int w = std::min(r.w, 70 - x0), h = std::min(r.h, 45 - y0);
      // Incomplete blocks are dropped. The rectangle 3 rows high gives 3 / 8 = 0 rows at 1:8, so
      // nothing is written for it.
      for (int dy = 0; dy < h / i; ++dy)
        for (int dx = 0; dx < w / i; ++dx)
          ASSERT_EQ(0, std::memcmp(pic.at(dx, dy), full.at(x0 + dx * i, y0 + dy * i), 3))
              << dx << "," << dy;
      EXPECT_TRUE(pic.guardsIntact());
      if (w / i < 70) {
        EXPECT_EQ(pic.at(w / i, 0)[0], Picture::kGuard);
      }
    }
  }
}

// A page wider than one run of samples: the runs after the first land at the right
// columns, at 1:1 and in both zoom kinds, with the mask display on (whole words) and off.
TEST_P(ViewStackTest, RowsWiderThanOneRunJoinUp) {
  // Two full runs and a last one of 77 pixels, so both a join between full runs and one before a
  // short run are covered.
  constexpr int kW = 2 * plr::kViewChunk + 77, kH = 3;
  // Replaces the 70 x 45 document and its layers from SetUp; the forced kernel set stays in
  // effect.
  makeDocument(kW, kH);
  std::mt19937 rng(5);
  auto randomise = [&](plr::LayerRecord& r) {
    for (size_t i = 0; i < size_t(r.width) * r.height * 4; ++i) r.pixels[i] = uint16_t(rng());
  };
  randomise(doc().slots[1]);
  const char* modes[] = {"Screen", "Layer Mask", "Alpha Smooth Lum3"};
  for (int m = 2; m <= 4; ++m) {
    layer(m, modes[m - 2], 70);
    randomise(doc().slots[m]);
  }
  // Slot 3 is a Layer Mask, so with slot 2 current both that slot and its paint layer are drawn
  // through a mask across the joins.
  PLR_SetLayer(2);
  PLR_CreatePaintLayer(90, "Hard Light");
  randomise(doc().paintLayer);
  for (int i = 0; i < kW * kH; ++i) doc().mask.pixels[i] = uint16_t(rng());
  for (int shown : {0, 1}) {
    doc().mask.displayed = uint8_t(shown);
    SCOPED_TRACE("mask display " + std::to_string(shown));
    PLR_SetScale(1, 1);
    // The view has to grow with the page and the zoom, or it would cut off the later runs this
    // test is about.
    PLR_SetViewSize(kW, kH);
    const Picture full = renderPage();
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        uint8_t want[3];
        modelPixel(x, y, want);
        ASSERT_EQ(0, std::memcmp(full.at(x, y), want, 3)) << "pixel " << x << "," << y;
      }
    PLR_SetScale(3, 1);
    PLR_SetViewSize(kW * 3, kH * 3);
    Picture in(kW * 3, kH * 3);
    PLR_Render(in.data(), in.pitch, 0, 0, kW, kH);
    for (int dy = 0; dy < kH * 3; ++dy)
      for (int dx = 0; dx < kW * 3; ++dx)
        ASSERT_EQ(0, std::memcmp(in.at(dx, dy), full.at(dx / 3, dy / 3), 3)) << dx << "," << dy;
    EXPECT_TRUE(in.guardsIntact());
    PLR_SetScale(1, 2);
    PLR_SetViewSize(kW, kH);
    // kW is odd, so the last page column has no partner and is dropped, and 3 rows at 1:2 give
    // one. The view allows more than this picture holds, so surplus output would hit the guard
    // bytes.
    Picture out(kW / 2, 1);
    PLR_Render(out.data(), out.pitch, 0, 0, kW, kH);
    for (int dx = 0; dx < kW / 2; ++dx)
      ASSERT_EQ(0, std::memcmp(out.at(dx, 0), full.at(dx * 2, 0), 3)) << dx;
    EXPECT_TRUE(out.guardsIntact());
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, ViewStackTest,
                         ::testing::Values(plr::KernelChoice::Reference, plr::KernelChoice::Baseline,
                                           plr::KernelChoice::Avx2),
                         [](const auto& info) {
                           // Test name suffixes may hold just letters, digits and underscores and
                           // must differ, hence a plain word for each kernel set.
                           return std::string(info.param == plr::KernelChoice::Reference ? "Reference"
                                              : info.param == plr::KernelChoice::Baseline ? "Baseline"
                                                                                          : "Avx2");
                         });

}  // namespace
