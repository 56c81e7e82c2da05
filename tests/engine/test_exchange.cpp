// Pixel exchange: loads (plain and mixed by coverage), reads, conversions and clears.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "document/exchange.h"
#include "document/fast_paths.h"
#include "support/engine_fixture.h"

using corvane_test::EngineTest;
using corvane_test::layerCopy;
using plr::doc;

namespace {


void fillLayerWith(int slot, uint16_t r, uint16_t g, uint16_t b, uint16_t a) {
  plr::LayerRecord& l = doc().slots[slot];
  for (size_t i = 0; i < size_t(l.width) * l.height; ++i) {
    l.pixels[4 * i] = r;
    l.pixels[4 * i + 1] = g;
    l.pixels[4 * i + 2] = b;
    l.pixels[4 * i + 3] = a;
  }
}

// Builds the Texture with byte t everywhere from a grey slot 2 (grey t x 256 gives t).
void makeTexture(int t) {
  ASSERT_EQ(PLR_CreateLayer(2, doc().width, doc().height), 1);
  fillLayerWith(2, uint16_t(t << 8), uint16_t(t << 8), uint16_t(t << 8), 0xFFFF);
  PLR_CreateTexture(2);
  ASSERT_NE(doc().texture, nullptr);
  ASSERT_EQ(doc().texture[0], t);
}

void setMaskEverywhere(uint16_t m) {
  for (size_t i = 0; i < size_t(doc().width) * doc().height; ++i) doc().mask.pixels[i] = m;
}

}  // namespace

// ---- coverage and mixing, by hand ----------------------------------------------------------

// A pixel (0x1234, 0x1234, 0x1234, 0x8000) loaded from RGBA32 (200, 200, 200, 100) with mask
// and texture. k by the rule; red = (((200 << 8) x k >> 8) + (0x1234 x (0xFFFF - k) >> 8)) >> 8.
struct CoverageCase {
  int texture;  // -1: no Texture
  int mask;     // -1: mask disabled (its values 0 then count for nothing)
  uint32_t k;
  uint16_t red;
  uint16_t alpha;  // without the lock; with it alpha stays 0x8000
};
const CoverageCase kCoverageCases[] = {
    {-1, -1, 0xFFFF, 0xC800, 0x6400},     // nothing limits: replaced, 200 << 8
    {-1, 0, 0, 0x1234, 0x8000},           // protected: unchanged
    {-1, 1, 0, 0x1234, 0x8000},           // (1 x 0xFFFF) >> 16 = 0
    {-1, 0x8000, 0x7FFF, 0x6D19, 0x71FF},  // about half and half
    {-1, 0xFFFE, 0xFFFD, 0xC7FD, 0x63FF},
    {-1, 0xFFFF, 0xFFFF, 0xC800, 0x6400},
    {4, -1, 2047, 0x17E1, 0x7F1F},        // (8 x 0xFFFF) >> 8
    {64, -1, 32767, 0x6D19, 0x71FF},      // 64 gives 32767
    {127, -1, 65023, 0xC693, 0x6437},     // just below the threshold
    {128, -1, 0xFFFF, 0xC800, 0x6400},    // 128 and up: full coverage
    {250, -1, 0xFFFF, 0xC800, 0x6400},
    {64, 0x8000, 16383, 0x3FA6, 0x78FF},  // (0x8000 x 32767) >> 16
    {4, 0x8000, 1023, 0x150A, 0x7F8F},
    {127, 0xFFFE, 65021, 0xC692, 0x6437},
    {250, 0, 0, 0x1234, 0x8000},
};

TEST_F(EngineTest, CoverageTableThroughTheMixedLoad) {
  for (const CoverageCase& c : kCoverageCases) {
    for (int lock = 0; lock < 2; ++lock) {
      SCOPED_TRACE(testing::Message() << "texture " << c.texture << " mask " << c.mask << " lock " << lock);
      makeDocument(1, 1);
      if (c.texture >= 0) makeTexture(c.texture);
      doc().mask.enabled = c.mask >= 0;
      setMaskEverywhere(c.mask >= 0 ? uint16_t(c.mask) : 0);
      PLR_SetLayerOptions(1, 1, lock, 100, "Normal");
      setPx(1, 0, 0, 0x1234, 0x1234, 0x1234, 0x8000);

      EXPECT_EQ(plr::coverageAt(plr::documentCoverage(), 0, 0), c.k);
      const uint8_t src[4] = {200, 200, 200, 100};
      PLR_LoadRGBA32(src, 4, 1);
      const uint16_t* p = px(1, 0, 0);
      EXPECT_EQ(p[0], c.red);
      EXPECT_EQ(p[1], c.red);
      EXPECT_EQ(p[2], c.red);
      EXPECT_EQ(p[3], lock ? 0x8000 : c.alpha);
    }
  }
}

TEST_F(EngineTest, LoadWithoutTheFlagReplacesWhateverTheMaskSays) {
  setMaskEverywhere(0);
  makeTexture(4);
  PLR_SetLayerOptions(1, 1, 0, 100, "Normal");
  std::vector<uint8_t> src(100 * 100 * 4, 0x7B);
  // Only the low byte of the flag counts: 0x100 is "without".
  PLR_LoadRGBA32(src.data(), 400, 0x100);
  EXPECT_EQ(px(1, 50, 50)[0], 0x7B00);
  EXPECT_EQ(px(1, 99, 99)[3], 0x7B00);
  // PLR_LoadRGBA32Into always uses them: everything protected, nothing changes.
  fillLayerWith(1, 1, 2, 3, 4);
  PLR_LoadRGBA32Into(src.data(), 400, 1, 100, 100);
  EXPECT_EQ(px(1, 50, 50)[0], 1);
}

TEST_F(EngineTest, LockedLayerKeepsAlphaOnPlainLoad) {
  PLR_SetLayerOptions(1, 1, 1, 100, "Normal");
  fillLayerWith(1, 0, 0, 0, 0x4321);
  std::vector<uint8_t> src(100 * 100 * 4, 0xFF);
  PLR_LoadRGBA32Layer(src.data(), 400, 1, 100, 100, 0);
  EXPECT_EQ(px(1, 10, 10)[0], 0xFF00);
  EXPECT_EQ(px(1, 10, 10)[3], 0x4321);
}

// ---- fast paths against the reference ------------------------------------------------------

TEST(ExchangeKernels, FastLoadsMatchTheReferenceBitForBit) {
  std::mt19937 rng(20240601);
  const int widths[] = {1, 15, 16, 17, 37, 1023, 1025, 2100};
  for (int w : widths) {
    const int h = 3;
    const size_t pitch = size_t(w) * 4 + 12;  // padded rows
    std::vector<uint8_t> src(pitch * h), tex(size_t(w) * h);
    std::vector<uint16_t> mask(size_t(w) * h), layer(size_t(w) * 4 * h + 8);
    for (auto& v : src) v = uint8_t(rng());
    for (auto& v : tex) v = uint8_t(rng());  // every byte, not only the stored 4..250
    for (size_t i = 0; i < mask.size(); ++i) {
      uint32_t r = rng();
      // The extremes matter most: 0, 0xFFFF and their neighbours.
      mask[i] = (r & 3) == 0 ? 0 : (r & 3) == 1 ? 0xFFFF : uint16_t(r >> 8);
    }
    // Whole rows all paintable and all protected take the fast path's shortcuts.
    std::fill(mask.begin() + w, mask.begin() + 2 * w, uint16_t(0xFFFF));
    std::fill(mask.begin() + 2 * w, mask.end(), uint16_t(0));
    for (auto& v : layer) v = uint16_t(rng());
    for (int variant = 0; variant < 8; ++variant) {
      SCOPED_TRACE(testing::Message() << "width " << w << " variant " << variant);
      plr::RGBA32LoadJob job;
      job.src = src.data();
      job.srcPitch = pitch;
      job.dstRowElems = size_t(w) * 4;
      job.width = w;
      job.height = h;
      job.lockAlpha = variant & 1;
      job.cov.width = w;
      job.cov.height = h;
      job.cov.texture = (variant & 2) ? tex.data() : nullptr;
      job.cov.mask = (variant & 4) ? mask.data() : nullptr;
      std::vector<uint16_t> ref = layer, fast = layer;
      job.dst = ref.data();
      plr::loadRGBA32Reference(job);
      job.dst = fast.data();
      plr::loadRGBA32Fast(job);
      ASSERT_EQ(ref, fast);
    }
  }
}

TEST(ExchangeKernels, FastReadMatchesTheReference) {
  std::mt19937 rng(7);
  for (int w : {1, 16, 19, 333}) {
    std::vector<uint16_t> src(size_t(w) * 4 * 5);
    for (auto& v : src) v = uint16_t(rng());
    std::vector<uint8_t> ref(size_t(w) * 4 * 5 + 7, 0xAA), fast = ref;
    plr::RGBA64ReadJob job;
    job.src = src.data();
    job.srcRowElems = size_t(w) * 4;
    job.dstPitch = size_t(w) * 4 + 1;
    job.width = w;
    job.height = 4;
    job.dst = ref.data();
    plr::readRGBA32Reference(job);
    job.dst = fast.data();
    plr::readRGBA32Fast(job);
    EXPECT_EQ(ref, fast) << w;
  }
}

TEST_F(EngineTest, ExportsGiveTheSameLayerWithFastPathsOff) {
  makeDocument(61, 7);
  std::mt19937 rng(3);
  for (size_t i = 0; i < 61 * 7; ++i) doc().mask.pixels[i] = uint16_t(rng());
  std::vector<uint8_t> src(61 * 7 * 4);
  for (auto& v : src) v = uint8_t(rng());
  const bool was = plr::fastPathsEnabled();
  std::vector<uint16_t> before = layerCopy(1);
  plr::setFastPathsEnabled(true);
  PLR_LoadRGBA32(src.data(), 61 * 4, 1);
  std::vector<uint16_t> fast = layerCopy(1);
  std::memcpy(doc().slots[1].pixels, before.data(), before.size() * 2);
  plr::setFastPathsEnabled(false);
  PLR_LoadRGBA32(src.data(), 61 * 4, 1);
  plr::setFastPathsEnabled(was);
  EXPECT_EQ(fast, layerCopy(1));
}

// ---- clears, BGR24 loads, mixed colour loads -------------------------------------------------

TEST_F(EngineTest, ClearGivesFF00NotFFFF) {
  PLR_Clear(255, 255, 255, 255);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(px(1, 37, 81)[c], 0xFF00);
  PLR_Clear(0x1FF, 1, 2, 3);  // only the low byte of each value counts
  EXPECT_EQ(px(1, 0, 0)[0], 0xFF00);
  EXPECT_EQ(px(1, 0, 0)[3], 0x0300);
}

TEST_F(EngineTest, LoadBGR24SwapsToRedFirstAndLoadsOnlyWhatFits) {
  fillLayerWith(1, 7, 7, 7, 7);
  // 120 x 2 image on a 100 x 100 canvas: only 100 x 2 land; the rest of the layer stays.
  std::vector<uint8_t> img(120 * 3 * 2);
  for (size_t i = 0; i < img.size(); i += 3) {
    img[i] = 0x10;
    img[i + 1] = 0x20;
    img[i + 2] = 0x30;
  }
  PLR_Load(img.data(), 120 * 3, 120, 2);
  const uint16_t* p = px(1, 99, 1);
  EXPECT_EQ(p[0], 0x3000);
  EXPECT_EQ(p[1], 0x2000);
  EXPECT_EQ(p[2], 0x1000);
  EXPECT_EQ(p[3], 0xFFFF);
  EXPECT_EQ(px(1, 0, 2)[0], 7);
}

TEST_F(EngineTest, ClearMaskedMixesAndMakesPartlyCoveredPixelsOpaque) {
  fillLayerWith(1, 0x1234, 0x1234, 0x1234, 0x1000);
  setMaskEverywhere(0x8000);
  doc().mask.pixels[1] = 0;
  doc().mask.pixels[2] = 0xFFFF;
  PLR_ClearMasked(200, 200, 200, 7);
  // Coverage is the mask value itself here: (51200 x 0x8000 >> 8 + 0x1234 x 0x7FFF >> 8) >> 8.
  EXPECT_EQ(px(1, 0, 0)[0], 0x6D19);
  EXPECT_EQ(px(1, 0, 0)[3], 0xFFFF);
  EXPECT_EQ(px(1, 1, 0)[0], 0x1234);
  EXPECT_EQ(px(1, 1, 0)[3], 0x1000);
  EXPECT_EQ(px(1, 2, 0)[0], 0xC800);
  EXPECT_EQ(px(1, 2, 0)[3], 0x0700);
  // Without an enabled mask it is a plain clear.
  doc().mask.enabled = 0;
  PLR_ClearMasked(1, 2, 3, 4);
  EXPECT_EQ(px(1, 1, 0)[3], 0x0400);
}

TEST_F(EngineTest, LoadRGB24MixesColoursAndNeverTouchesAlpha) {
  fillLayerWith(1, 0x1234, 0x1234, 0x1234, 0x0042);
  std::vector<uint8_t> img(100 * 100 * 3, 200);
  setMaskEverywhere(0x8000);
  PLR_LoadRGB24(img.data(), 300);
  EXPECT_EQ(px(1, 5, 5)[0], 0x6D19);
  EXPECT_EQ(px(1, 5, 5)[3], 0x0042);
  doc().mask.enabled = 0;
  PLR_LoadRGB24(img.data(), 300);
  EXPECT_EQ(px(1, 5, 5)[2], 0xC800);
  EXPECT_EQ(px(1, 5, 5)[3], 0x0042);
}

TEST_F(EngineTest, AdjustByMaskAndTextureTruncatesInDouble) {
  makeDocument(3, 1);
  // Mask 37780 gives k = 37779, for which trunc(k x (1/65535) x 85) is 48 while
  // (k x 85) / 65535 in integers is 49: the one kind of case where the two differ.
  doc().mask.pixels[0] = 37780;
  doc().mask.pixels[1] = 0x8000;  // k = 0x7FFF: 200 -> 99
  doc().mask.pixels[2] = 0xFFFF;
  uint8_t buf[12] = {1, 2, 3, 85, 4, 5, 6, 200, 7, 8, 9, 255};
  PLR_AdjustRGBA32ByMaskAndTexture(buf, 3, 1);
  EXPECT_EQ(buf[3], 48);
  EXPECT_EQ(buf[7], 99);
  EXPECT_EQ(buf[11], 255);
  EXPECT_EQ(buf[0], 1);  // colours untouched
  // Neither mask nor Texture: nothing changes.
  doc().mask.enabled = 0;
  PLR_AdjustRGBA32ByMaskAndTexture(buf, 3, 1);
  EXPECT_EQ(buf[7], 99);
}

TEST_F(EngineTest, AdjustLeavesPixelsOffTheCanvasAlone) {
  makeDocument(2, 2);
  setMaskEverywhere(0);
  std::vector<uint8_t> buf(3 * 3 * 4, 0xFF);  // a 3 x 3 buffer over a 2 x 2 canvas
  PLR_AdjustRGBA32ByMaskAndTexture(buf.data(), 3, 3);
  EXPECT_EQ(buf[3], 0);                   // (0, 0)
  EXPECT_EQ(buf[(1 * 3 + 1) * 4 + 3], 0);  // (1, 1)
  EXPECT_EQ(buf[(0 * 3 + 2) * 4 + 3], 0xFF);
  EXPECT_EQ(buf[(2 * 3 + 0) * 4 + 3], 0xFF);
}

TEST(ExchangeBuffers, AlphaAndGreyConversions) {
  const uint8_t rgb[6] = {10, 20, 31, 255, 255, 254};
  uint8_t rgba[8] = {1, 2, 3, 0, 4, 5, 6, 0};
  PLR_RGBToRGBAlpha(rgba, 2, 1, rgb);
  EXPECT_EQ(rgba[3], 20);  // 61 / 3
  EXPECT_EQ(rgba[7], 254);
  EXPECT_EQ(rgba[0], 1);
  uint8_t grey[6] = {};
  PLR_RGBAlphaToRGB(grey, 2, 1, rgba);
  EXPECT_EQ(grey[0], 20);
  EXPECT_EQ(grey[2], 20);
  EXPECT_EQ(grey[5], 254);
  PLR_RGBAlphaToRGB(nullptr, 2, 1, rgba);
  PLR_RGBToRGBAlpha(rgba, -1, 5, rgb);
}

TEST(ExchangeBuffers, PackedConversionsBothWays) {
  const uint8_t in[8] = {0xFF, 0x00, 0x80, 0x01, 1, 2, 3, 4};
  uint16_t wide[8] = {};
  plr::RGBA32ToRGBA64(in, wide, 2, 1);
  EXPECT_EQ(wide[0], 0xFF00);
  EXPECT_EQ(wide[3], 0x0100);
  EXPECT_EQ(wide[7], 0x0400);
  wide[0] = 0xABCD;
  uint8_t out[8] = {};
  plr::RGBA64ToRGBA32(wide, out, 2, 1);
  EXPECT_EQ(out[0], 0xAB);
  EXPECT_EQ(std::memcmp(out + 1, in + 1, 7), 0);
}

TEST(ExchangeBuffers, RectangleCopiesReadOnlyInsideTheSource) {
  // A 4 x 3 source, exactly sized so any read past it is caught by the sanitizer.
  std::vector<uint16_t> src(4 * 3 * 4);
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint16_t((i << 8) | 0x77);
  std::vector<uint8_t> dst(3 * 3 * 4, 0xEE);
  // The 3 x 3 rectangle at (2, 1) sticks out by one column and one row.
  PLR_RGBA64RectToRGBA32(src.data(), 2, 1, 3, 3, 4, 3, dst.data());
  auto srcHigh = [&](int x, int y, int c) { return uint8_t(src[(size_t(y) * 4 + x) * 4 + c] >> 8); };
  EXPECT_EQ(dst[0], srcHigh(2, 1, 0));
  EXPECT_EQ(dst[(1 * 3 + 1) * 4 + 3], srcHigh(3, 2, 3));
  EXPECT_EQ(dst[(0 * 3 + 2) * 4], 0xEE);  // column 4 is outside the source
  EXPECT_EQ(dst[(2 * 3 + 0) * 4], 0xEE);  // row 3 is outside
  std::vector<uint8_t> rgb(3 * 3 * 3, 0xEE);
  PLR_RGBA64RectToRGBA24(src.data(), -1, -1, 3, 3, 4, 3, rgb.data());
  EXPECT_EQ(rgb[0], 0xEE);
  EXPECT_EQ(rgb[(1 * 3 + 1) * 3 + 2], srcHigh(0, 0, 2));
  EXPECT_EQ(rgb[(2 * 3 + 2) * 3], srcHigh(1, 1, 0));
  // Wholly outside, or empty sizes: nothing at all.
  std::vector<uint8_t> untouched = dst;
  PLR_RGBA64RectToRGBA32(src.data(), 9, 9, 3, 3, 4, 3, dst.data());
  PLR_RGBA64RectToRGBA32(src.data(), 0, 0, 3, 3, 4, 0, dst.data());
  PLR_RGBA64RectToRGBA32(src.data(), 0, 0, 0, 3, 4, 3, dst.data());
  EXPECT_EQ(dst, untouched);
}

TEST_F(EngineTest, SetPixelRGB24WritesHighBytesOnTheCanvasOnly) {
  std::vector<uint8_t> img(100 * 100 * 3, 0);
  PLR_SetPixelRGB24(img.data(), 300, 99, 2, 0x1234, 0xABCD, 0x00FF);
  EXPECT_EQ(img[2 * 300 + 297], 0x12);
  EXPECT_EQ(img[2 * 300 + 298], 0xAB);
  EXPECT_EQ(img[2 * 300 + 299], 0x00);
  std::vector<uint8_t> copy = img;
  PLR_SetPixelRGB24(img.data(), 300, 100, 0, 0xFFFF, 0xFFFF, 0xFFFF);
  PLR_SetPixelRGB24(img.data(), 300, 0, -1, 0xFFFF, 0xFFFF, 0xFFFF);
  PLR_SetPixelRGB24(img.data(), 30, 50, 0, 0xFFFF, 0xFFFF, 0xFFFF);  // pitch shorter than the pixel
  EXPECT_EQ(img, copy);
}

TEST_F(EngineTest, CallerBufferClears) {
  std::vector<uint16_t> wide(100 * 100 * 4 + 4, 0);
  PLR_ClearRGBA64(wide.data(), 800, 0x12345, 2, 3, 0xFFFF);
  EXPECT_EQ(wide[0], 0x2345);  // 16-bit values, cut to 16 bits
  EXPECT_EQ(wide[100 * 100 * 4 - 1], 0xFFFF);
  EXPECT_EQ(wide[100 * 100 * 4], 0);
  std::vector<uint8_t> narrow(100 * 100 * 4, 0);
  PLR_ClearRGBA32(narrow.data(), 400, 1, 2, 3, 4);
  EXPECT_EQ(narrow[400 * 99 + 396], 1);
  EXPECT_EQ(narrow[400 * 99 + 399], 4);
  PLR_ClearRGBA32(narrow.data(), 399, 9, 9, 9, 9);  // a pitch that cannot hold a row
  EXPECT_EQ(narrow[0], 1);
}

// ---- reads and copies ---------------------------------------------------------------------

TEST_F(EngineTest, ReadsGiveHighBytesAndTheCanvasHeight) {
  makeDocument(5, 3);
  setPx(1, 4, 2, 0x1234, 0x5678, 0x9ABC, 0xDEF0);
  std::vector<uint8_t> rgba(5 * 3 * 4 + 8, 0);
  EXPECT_EQ(PLR_GetRGBA32Layer(rgba.data(), 24, 1), 3);
  EXPECT_EQ(rgba[2 * 24 + 16], 0x12);
  EXPECT_EQ(rgba[2 * 24 + 19], 0xDE);
  EXPECT_EQ(PLR_GetRGBA32(rgba.data(), 20), 3);
  EXPECT_EQ(rgba[2 * 20 + 17], 0x56);
  EXPECT_EQ(PLR_GetRGBA32Layer(rgba.data(), 20, 9), 0);  // empty slot
  EXPECT_EQ(PLR_GetRGBA32Layer(rgba.data(), 20, 64), 0);
  EXPECT_EQ(PLR_GetRGBA32Layer(nullptr, 20, 1), 0);
  EXPECT_EQ(PLR_GetRGBA32Layer(rgba.data(), 19, 1), 0);  // pitch shorter than a row

  std::vector<uint8_t> rgb(5 * 3 * 3);
  PLR_GetRGB24(rgb.data(), 15);
  EXPECT_EQ(rgb[2 * 15 + 12], 0x12);
  EXPECT_EQ(rgb[2 * 15 + 14], 0x9A);

  std::vector<uint16_t> wide(5 * 3 * 4);
  EXPECT_EQ(PLR_GetRGBA64Layer(wide.data(), 40, 1), 3);
  EXPECT_EQ(wide[(2 * 5 + 4) * 4 + 3], 0xDEF0);
  std::vector<uint8_t> back(5 * 3 * 3);
  PLR_GetRGB24FromRGBA64(back.data(), 15, wide.data(), 40);
  EXPECT_EQ(back, rgb);
  std::vector<uint8_t> four(5 * 3 * 4);
  PLR_GetRGBA32FromRGBA64(four.data(), 20, 5, 3, wide.data(), 40);
  EXPECT_EQ(four[2 * 20 + 19], 0xDE);
}

TEST_F(EngineTest, LayerDataRoundTripsAndCopies) {
  makeDocument(4, 4);
  setPx(1, 3, 3, 1, 2, 3, 4);
  std::vector<uint16_t> data(4 * 4 * 4);
  PLR_GetLayerData(data.data(), 1);
  EXPECT_EQ(data.back(), 4);
  ASSERT_EQ(PLR_CreateLayer(5, 4, 4), 1);
  PLR_SetLayerData(data.data(), 5);
  EXPECT_EQ(layerCopy(5), layerCopy(1));
  ASSERT_EQ(PLR_CreateLayer(6, 4, 4), 1);
  PLR_CopyLayerData(1, 6);
  EXPECT_EQ(layerCopy(6), layerCopy(1));
  data[0] = 0x7777;
  EXPECT_EQ(PLR_SetRGBA64Layer(data.data(), 32, 6), 4);
  EXPECT_EQ(px(6, 0, 0)[0], 0x7777);
  EXPECT_EQ(PLR_SetRGBA64Layer(data.data(), 32, 7), 0);  // empty slot
  EXPECT_EQ(PLR_SetRGBA64Layer(data.data(), 33, 6), 0);  // odd pitch splits the 16-bit values
  PLR_CopyLayerData(1, 7);                               // empty target: nothing
  PLR_CopyLayerData(1, 64);
}

// Layers need not be canvas-size: every copy stays inside both the layer and the buffer.
TEST_F(EngineTest, LayersOfAnotherSizeAreClippedNotOverrun) {
  makeDocument(6, 4);
  ASSERT_EQ(PLR_CreateLayer(2, 3, 2), 1);    // smaller than the canvas
  ASSERT_EQ(PLR_CreateLayer(3, 9, 7), 1);    // larger
  std::vector<uint8_t> rgba(6 * 4 * 4, 0xAB);  // exactly canvas-size
  EXPECT_EQ(PLR_GetRGBA32Layer(rgba.data(), 24, 2), 2);
  EXPECT_EQ(rgba[0], 0xFF);                 // white transparent layer
  EXPECT_EQ(rgba[3], 0x00);
  EXPECT_EQ(rgba[3 * 4], 0xAB);             // column 3 is past the small layer
  EXPECT_EQ(PLR_GetRGBA32Layer(rgba.data(), 24, 3), 4);

  std::vector<uint16_t> wide(6 * 4 * 4, 0x1111);
  EXPECT_EQ(PLR_SetRGBA64Layer(wide.data(), 48, 2), 2);
  EXPECT_EQ(px(2, 2, 1)[0], 0x1111);
  EXPECT_EQ(PLR_SetRGBA64Layer(wide.data(), 48, 3), 4);
  EXPECT_EQ(px(3, 5, 3)[0], 0x1111);
  EXPECT_EQ(px(3, 6, 3)[0], 0xFFFF);  // beyond the canvas, untouched
  PLR_GetLayerData(wide.data(), 3);
  PLR_SetLayerData(wide.data(), 2);
  PLR_CopyLayerData(3, 2);
  PLR_CopyLayerData(2, 3);
  EXPECT_EQ(px(3, 0, 0)[0], 0x1111);

  // A mixed load into the larger layer covers the canvas part only.
  std::vector<uint8_t> big(9 * 7 * 4, 0x40);
  setMaskEverywhere(0xFFFF);
  PLR_LoadRGBA32Layer(big.data(), 36, 3, 9, 7, 1);
  EXPECT_EQ(px(3, 5, 3)[0], 0x4000);
  EXPECT_EQ(px(3, 8, 6)[0], 0xFFFF);
  PLR_LoadRGBA32Layer(big.data(), 36, 3, 9, 7, 0);  // a plain load fills the whole layer
  EXPECT_EQ(px(3, 8, 6)[0], 0x4000);

  // The current layer smaller than the canvas: loads and reads of canvas-size images.
  PLR_SetLayer(2);
  std::vector<uint8_t> rgb(6 * 4 * 3, 0x33);
  PLR_LoadRGB24(rgb.data(), 18);
  PLR_Load(rgb.data(), 18, 6, 4);
  PLR_GetRGB24(rgb.data(), 18);
  PLR_LoadRGBA32(rgba.data(), 24, 1);
  PLR_Clear(1, 1, 1, 1);
  PLR_ClearMasked(1, 1, 1, 1);
  EXPECT_EQ(px(2, 2, 1)[0], 0x0100);
}

TEST(ExchangeNoDocument, EveryExportIsHarmless) {
  PLR_DeleteImage();
  uint8_t buf[64] = {};
  uint16_t wide[64] = {};
  PLR_Load(buf, 12, 4, 4);
  PLR_LoadRGBA32(buf, 16, 1);
  PLR_LoadRGBA32Layer(buf, 16, 1, 4, 4, 1);
  PLR_LoadRGBA32Into(buf, 16, -1, 4, 4);
  PLR_LoadRGB24(buf, 12);
  EXPECT_EQ(PLR_SetRGBA64Layer(wide, 32, 1), 0);
  PLR_SetLayerData(wide, 1);
  PLR_CopyLayerData(0, 1);
  PLR_AdjustRGBA32ByMaskAndTexture(buf, 4, 4);
  PLR_GetRGB24(buf, 12);
  EXPECT_EQ(PLR_GetRGBA32Layer(buf, 16, 1), 0);
  EXPECT_EQ(PLR_GetRGBA32(buf, 16), 0);
  EXPECT_EQ(PLR_GetRGBA64Layer(wide, 32, 1), 0);
  PLR_GetLayerData(wide, 1);
  PLR_GetRGB24FromRGBA64(buf, 12, wide, 32);
  PLR_SetPixelRGB24(buf, 12, 0, 0, 1, 1, 1);
  PLR_Clear(1, 1, 1, 1);
  PLR_ClearMasked(1, 1, 1, 1);
  PLR_ClearRGBA64(wide, 32, 1, 1, 1, 1);
  PLR_ClearRGBA32(buf, 16, 1, 1, 1, 1);
  for (uint8_t v : buf) EXPECT_EQ(v, 0);
  for (uint16_t v : wide) EXPECT_EQ(v, 0);
}

// A plain replace larger than the caches streams its stores: same pixels as the reference,
// for a layer that starts on a 16-byte boundary and one that starts 8 bytes past it.
TEST(ExchangeKernels, LargeLoadsStreamTheSamePixels) {
  const int w = 2101, h = 2003;  // over 32 MB of pixels, odd sides
  std::mt19937 rng(404);
  const size_t pitch = size_t(w) * 4 + 4;
  std::vector<uint8_t> src(pitch * h);
  for (auto& v : src) v = uint8_t(rng());
  for (size_t shift : {size_t(0), size_t(4)}) {
    SCOPED_TRACE(shift);
    std::vector<uint16_t> ref(size_t(w) * h * 4 + 8, 0x1234), fast = ref;
    plr::RGBA32LoadJob job;
    job.src = src.data();
    job.srcPitch = pitch;
    job.dstRowElems = size_t(w) * 4;
    job.width = w;
    job.height = h;
    job.dst = ref.data() + shift;
    plr::loadRGBA32Reference(job);
    job.dst = fast.data() + shift;
    plr::loadRGBA32Fast(job);
    ASSERT_EQ(ref, fast);
  }
}
