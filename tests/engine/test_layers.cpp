// Layer stack, paint layer, Texture and alpha operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/layers.h"
#include "support/engine_fixture.h"

using corvane_test::EngineTest;
using plr::doc;

// Slots run from 0 to 63: 63 is accepted while 64 and -1 are refused. A size of 0 or 10001 is
// refused as well, each with return value 0.
TEST_F(EngineTest, NewLayerIsWhiteTransparentAndSlotsAreBounded) {
  ASSERT_EQ(PLR_CreateLayer(5, 2, 2), 1);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      const uint16_t* p = px(5, x, y);
      EXPECT_EQ(p[0], 0xFFFF);
      EXPECT_EQ(p[1], 0xFFFF);
      EXPECT_EQ(p[2], 0xFFFF);
      EXPECT_EQ(p[3], 0);
    }
  EXPECT_EQ(PLR_CreateLayer(64, 10, 10), 0);
  EXPECT_EQ(PLR_CreateLayer(63, 10, 10), 1);
  EXPECT_EQ(PLR_CreateLayer(-1, 10, 10), 0);
  EXPECT_EQ(PLR_CreateLayer(6, 0, 10), 0);
  EXPECT_EQ(PLR_CreateLayer(6, 10001, 10), 0);
  // Negative slots never index before the table.
  PLR_DeleteLayer(-1);
  PLR_SetLayerOptions(-1, 1, 1, 100, "Normal");
  PLR_SwapLayers(-1, 64);
  PLR_SetLayer(-7);
  PLR_InvertAlpha(64);
  PLR_SetLayerAlpha(-1, 0);
  PLR_NormalizeLayerAlpha(99);
  PLR_CreateBlobFromImage(-2, 1);
  PLR_CreateTexture(-1);
  // The calls above include PLR_SetLayer(-7), so this also shows that a bad number leaves the
  // fixture's current layer, 1, selected.
  EXPECT_EQ(PLR_GetLayerNum(), 1);
}

// Creating a layer again at the same size keeps the array, so pointers to it stay valid, but its
// contents are reset to white with alpha 0. Another size gives the slot new dimensions.
TEST_F(EngineTest, CreateLayerReusesSameSizeArray) {
  setPx(1, 0, 0, 1, 2, 3, 0xFFFF);
  uint16_t* before = doc().slots[1].pixels;
  ASSERT_EQ(PLR_CreateLayer(1, 100, 100), 1);
  EXPECT_EQ(doc().slots[1].pixels, before);
  EXPECT_EQ(px(1, 0, 0)[0], 0xFFFF);
  EXPECT_EQ(px(1, 0, 0)[3], 0);
  ASSERT_EQ(PLR_CreateLayer(1, 50, 40), 1);
  EXPECT_EQ(doc().slots[1].width, 50);
  // rowElems counts 16-bit elements, not bytes or pixels: 50 pixels x 4 channels = 200.
  EXPECT_EQ(doc().slots[1].rowElems, 200);
}

TEST_F(EngineTest, CreateLayerWithoutMemoryLeavesSlotEmpty) {
  // With 0 the very next allocation fails. The setting stays in force until -1 switches it off, so
  // it has to be undone before other code allocates.
  pf::failAllocationsAfter(0);
  EXPECT_EQ(PLR_CreateLayer(7, 30, 20), 0);
  pf::failAllocationsAfter(-1);
  EXPECT_EQ(doc().slots[7].pixels, nullptr);
  // The size is recorded even though there are no pixels, so a slot must be tested for use by its
  // pixels pointer, not by its width.
  EXPECT_EQ(doc().slots[7].width, 30);
}

// Opacity is percent x 256 / 100 rounded down, with 256 as full: 33 gives 84.48, stored as 84, and
// 1 gives 2.56, stored as 2. Percentages outside 0 to 100 are clamped first.
TEST_F(EngineTest, OpacityFromPercentTable) {
  struct {
    int percent, opacity;
  } cases[] = {{100, 256}, {50, 128}, {33, 84}, {1, 2}, {0, 0}, {150, 256}, {-20, 0}};
  for (auto c : cases) {
    PLR_SetLayerOptions(1, 1, 0, c.percent, "Normal");
    EXPECT_EQ(doc().slots[1].opacity, c.opacity) << c.percent;
  }
}

// The match is exact and case-sensitive. An unknown or null name gives 0, the same as "Normal", so
// a caller cannot tell a failed lookup from that mode.
TEST_F(EngineTest, BlendModeNamesAndLookup) {
  EXPECT_EQ(plr::BlendModeFromName("Normal"), 0);
  EXPECT_EQ(plr::BlendModeFromName("Texturize3"), 19);
  EXPECT_EQ(plr::BlendModeFromName("Layer Mask"), 37);
  EXPECT_EQ(plr::BlendModeFromName("Luminance Alpha Invert"), 39);
  EXPECT_EQ(plr::BlendModeFromName("Alpha Smooth Lum"), 30);  // not a prefix of Lum2
  EXPECT_EQ(plr::BlendModeFromName("Multiply "), 0);
  EXPECT_EQ(plr::BlendModeFromName("multiply"), 0);
  EXPECT_EQ(plr::BlendModeFromName(nullptr), 0);
  // The round trip also proves that the names are distinct, since two equal names could not both
  // return their own index.
  for (int i = 0; i < plr::kBlendModeCount; ++i) EXPECT_EQ(plr::BlendModeFromName(plr::kBlendModeNames[i]), i);
}

// A name holds at most 49 characters. A longer one empties the name of a slot, but leaves the
// paint layer's earlier name in place.
TEST_F(EngineTest, NameLengthRules) {
  const std::string n49(49, 'a'), n50(50, 'b');
  PLR_SetLayerOptions(1, 1, 0, 100, n49.c_str());
  EXPECT_EQ(std::string(doc().slots[1].name), n49);
  PLR_SetLayerOptions(1, 1, 0, 100, n50.c_str());
  EXPECT_EQ(std::string(doc().slots[1].name), "");
  PLR_CreatePaintLayer(100, "Screen");
  PLR_CreatePaintLayer(100, n50.c_str());
  EXPECT_EQ(std::string(doc().paintLayer.name), "Screen");
  PLR_SetLayerOptions(1, 1, 0, 100, nullptr);
  EXPECT_EQ(doc().slots[1].blendIndex, 0);
}

TEST_F(EngineTest, LayersInUseAndCount) {
  PLR_DeleteImage();
  PLR_CreateImage(nullptr, 10, 10, 8, 32);
  // Slot 3 has no pixels, so giving it options does not raise the count.
  PLR_SetLayerOptions(3, 1, 0, 100, "Normal");
  EXPECT_EQ(doc().layersInUse, 1);
  PLR_CreateLayer(0, 10, 10);
  PLR_CreateLayer(1, 10, 10);
  PLR_CreateLayer(5, 10, 10);
  EXPECT_EQ(doc().layersInUse, 1);  // lags until the next options call
  PLR_SetLayerOptions(9, 1, 0, 100, "Normal");
  // The refresh gives 5, the number of the highest filled slot, whereas PLR_GetLayerCount counts
  // the filled slots 0, 1 and 5 and gives 3. Slot 9 has options but no pixels and counts in
  // neither.
  EXPECT_EQ(doc().layersInUse, 5);
  EXPECT_EQ(PLR_GetLayerCount(), 3);
}

TEST_F(EngineTest, SetLayerOnEmptySlotChangesNothing) {
  PLR_SetLayer(9);
  EXPECT_EQ(PLR_GetLayerNum(), 1);
  // The number and the pointer are separate state, so both are checked; a refused switch must not
  // change one without the other.
  EXPECT_EQ(doc().current, &doc().slots[1]);
}

TEST_F(EngineTest, SwapKeepsCurrentNumber) {
  PLR_CreateLayer(2, 100, 100);
  PLR_CreateLayer(3, 100, 100);
  setPx(3, 0, 0, 7, 7, 7, 7);
  PLR_SetLayerOptions(3, 1, 1, 50, "Screen");
  PLR_SetLayer(2);
  // The whole records trade places, options included, while the current number stays 2. The
  // current layer therefore shows what was slot 3: pixel 7, "Screen" and the lock.
  PLR_SwapLayers(2, 3);
  EXPECT_EQ(PLR_GetLayerNum(), 2);
  EXPECT_EQ(doc().current->pixels[0], 7);
  EXPECT_EQ(doc().slots[2].blendIndex, 2);
  EXPECT_EQ(doc().slots[2].lock, 1);
}

// The Texture exists only while its visible layer is not the current one. Switching layers and
// setting options both have to keep to that rule.
TEST_F(EngineTest, TextureEntersAndLeavesItsLayer) {
  ASSERT_EQ(PLR_CreateLayer(32, 100, 100), 1);
  setPx(32, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
  setPx(32, 1, 0, 0, 0, 0, 0xFFFF);
  setPx(32, 2, 0, 0x7FFF, 0x7FFF, 0x7FFF, 0xFFFF);
  PLR_SetLayer(32);
  PLR_SetLayerOptions(32, 1, 0, 100, "Texturize3");  // current: no Texture built
  EXPECT_EQ(doc().texture, nullptr);
  PLR_SetLayer(1);  // leaving it builds the Texture
  ASSERT_NE(doc().texture, nullptr);
  // Opaque white, black and mid grey give 250, 4 and 127, so white stops short of 255 and black
  // short of 0.
  EXPECT_EQ(doc().texture[0], 250);
  EXPECT_EQ(doc().texture[1], 4);
  EXPECT_EQ(doc().texture[2], 127);
  PLR_SetLayer(32);  // entering it drops the Texture
  EXPECT_EQ(doc().texture, nullptr);
  PLR_SetLayer(1);
  ASSERT_NE(doc().texture, nullptr);
  PLR_SetLayerOptions(32, 0, 0, 100, "Texturize3");  // hidden: freed, not rebuilt
  EXPECT_EQ(doc().texture, nullptr);
  // Layer 1 is current here, so showing the layer again builds the Texture at once, without a
  // layer switch.
  PLR_SetLayerOptions(32, 1, 0, 100, "Texturize3");
  EXPECT_NE(doc().texture, nullptr);
  PLR_DeleteTexture();
  EXPECT_EQ(doc().texture, nullptr);
}

TEST_F(EngineTest, TextureNeedsACanvasSizeSlot) {
  // The canvas is 100 x 100, so a 10 x 10 slot is turned down even when the Texture is asked for
  // directly.
  ASSERT_EQ(PLR_CreateLayer(4, 10, 10), 1);
  PLR_CreateTexture(4);
  EXPECT_EQ(doc().texture, nullptr);
}

TEST_F(EngineTest, NormalizeAlphaBakesOpacityOnce) {
  PLR_SetLayerAlpha(1, 0x1FFFF);  // low 16 bits
  EXPECT_EQ(px(1, 5, 5)[3], 0xFFFF);
  PLR_SetLayerOptions(1, 1, 0, 50, "Normal");
  // Opacity 128 is multiplied into alpha: 65535 x 128 / 256 = 32767, or 0x7FFF. Opacity then
  // returns to 256, which is why the second call below changes nothing.
  PLR_NormalizeLayerAlpha(1);
  EXPECT_EQ(px(1, 5, 5)[3], 0x7FFF);
  EXPECT_EQ(doc().slots[1].opacity, 256);
  PLR_NormalizeLayerAlpha(1);
  EXPECT_EQ(px(1, 5, 5)[3], 0x7FFF);
  PLR_InvertAlpha(1);
  // Inverting subtracts from 0xFFFF: 0xFFFF - 0x7FFF = 0x8000.
  EXPECT_EQ(px(1, 5, 5)[3], 0x8000);
}

// Pixels with alpha below 0x100 take the new colour, 255 widening to 0xFFFF, and their alpha drops
// to 0. A pixel at exactly 0x100 keeps everything.
TEST_F(EngineTest, SetColorAlphaOnlyBelow0x100) {
  setPx(1, 0, 0, 1, 2, 3, 0x00FF);
  setPx(1, 1, 0, 1, 2, 3, 0x0100);
  PLR_SetColorAlpha(255, 0, 0);
  EXPECT_EQ(px(1, 0, 0)[0], 0xFFFF);
  EXPECT_EQ(px(1, 0, 0)[1], 0);
  EXPECT_EQ(px(1, 0, 0)[3], 0);
  EXPECT_EQ(px(1, 1, 0)[0], 1);
  EXPECT_EQ(px(1, 1, 0)[3], 0x100);
}

TEST_F(EngineTest, BlobReliefValues) {
  setPx(1, 0, 0, 0, 0, 0, 0xFFFF);
  setPx(1, 1, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
  setPx(1, 2, 0, 0, 0, 0, 8191);
  // With 1 as the second argument the colour ends near mid grey and the brightness moves into
  // alpha: opaque black gets 8191, opaque white 65534. The values are exact, so a change in
  // rounding shows here.
  PLR_CreateBlobFromImage(1, 1);
  const uint16_t* b = px(1, 0, 0);
  EXPECT_EQ(b[0], 32767);
  EXPECT_EQ(b[3], 8191);
  const uint16_t* w = px(1, 1, 0);
  EXPECT_EQ(w[0], 32766);
  EXPECT_EQ(w[2], 32766);
  EXPECT_EQ(w[3], 65534);
  EXPECT_EQ(px(1, 2, 0)[3], 8191);
  // With 0 the colour becomes plain 0x7FFF, also at (50, 50), which this test never wrote.
  PLR_CreateBlobFromImage(1, 0);
  EXPECT_EQ(px(1, 1, 0)[0], 0x7FFF);
  EXPECT_EQ(px(1, 50, 50)[1], 0x7FFF);
}

TEST_F(EngineTest, PaintLayerLife) {
  PLR_CreatePaintLayer(50, "Multiply");
  // This refers to the record inside the document, so it stays valid after the delete below; only
  // its pixels pointer becomes null.
  plr::LayerRecord& p = doc().paintLayer;
  ASSERT_NE(p.pixels, nullptr);
  EXPECT_EQ(p.width, 100);
  EXPECT_EQ(p.opacity, 128);
  EXPECT_EQ(p.blendIndex, 1);
  EXPECT_EQ(p.visible, 1);
  p.pixels[0] = 9;
  PLR_CreatePaintLayer(100, "Normal");  // keeps pixels
  EXPECT_EQ(p.pixels[0], 9);
  PLR_ClearPaintLayer();
  EXPECT_EQ(p.pixels[0], 0);
  PLR_DeletePaintLayer();
  EXPECT_EQ(p.pixels, nullptr);
  // Without pixels, both calls have to return without touching memory.
  PLR_ClearPaintLayer();
  PLR_BlurPaintLayerAlpha();
}

TEST_F(EngineTest, BlurPaintLayerAlphaKeepsNearlyOpaque) {
  PLR_CreatePaintLayer(100, "Normal");
  uint16_t* p = doc().paintLayer.pixels;
  // Returns a reference so that the test can write alpha as well as read it; 100 is the canvas
  // width in pixels.
  auto alpha = [&](int x, int y) -> uint16_t& { return p[(size_t(y) * 100 + x) * 4 + 3]; };
  alpha(10, 10) = 0xF000;
  alpha(20, 20) = 0xEFFF;
  PLR_BlurPaintLayerAlpha();
  EXPECT_EQ(alpha(10, 10), 0xFFFF);
  // 0xEF alone among zeros: mean (239 + 4) / 9 = 27, stored in the high byte.
  EXPECT_EQ(alpha(20, 20), 27 << 8);
  EXPECT_EQ(alpha(21, 20), 27 << 8);
  // The neighbour's mean uses the original 240, giving 244 / 9 = 27. Had the blur read the raised
  // value 255, the result would be 259 / 9 = 28.
  EXPECT_EQ(alpha(11, 10), (uint16_t)(((240 + 4) / 9) << 8));
}

TEST_F(EngineTest, Rgba32BufferAlphaOperations) {
  // The PLR_ calls take no size, so the buffer is made as large as the 100 x 100 canvas. Only the
  // first pixel is given the colour to be matched.
  std::vector<uint8_t> buf(100 * 100 * 4, 10);
  buf[0] = 1;
  buf[1] = 2;
  buf[2] = 3;
  PLR_SetAlphaFromRGBAImageColor(buf.data(), 1, 2, 3);
  EXPECT_EQ(buf[3], 0);
  EXPECT_EQ(buf[7], 10);
  PLR_InvertAlpha_RGBA32(buf.data());
  EXPECT_EQ(buf[3], 255);
  EXPECT_EQ(buf[7], 245);
  plr::SetBufferAlpha(buf.data(), 100, 100, 77);
  EXPECT_EQ(buf[100 * 100 * 4 - 1], 77);
  PLR_SetAlphaFromRGBAImageColor(nullptr, 1, 2, 3);
  PLR_InvertAlpha_RGBA32(nullptr);
}

TEST_F(EngineTest, DeleteCurrentLayerKeepsNumber) {
  // Deleting the current layer selects no other one: the number still says 1, but there is no
  // canvas layer behind it until pixels are created again.
  PLR_DeleteLayer(1);
  EXPECT_EQ(PLR_GetLayerNum(), 1);
  EXPECT_EQ(plr::currentCanvasLayer(), nullptr);
  PLR_SetColorAlpha(1, 1, 1);  // no pixels: nothing happens
  EXPECT_EQ(doc().slots[1].opacity, 256);
}
