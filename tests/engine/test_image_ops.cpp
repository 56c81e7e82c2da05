// Work buffer exports and the whole-document image operations.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "document/document.h"
#include "imaging/image_ops.h"
#include "imaging/work_buffers.h"
#include "pelorin.h"
#include "platform/host/memory.h"
#include "support/engine_fixture.h"

using corvane_test::EngineTest;
using plr::doc;

namespace {

// Fills a slot with random 16-bit channels (low bytes included, so their loss shows).
void randomLayer(int slot, uint32_t seed) {
  plr::LayerRecord& r = doc().slots[slot];
  std::mt19937 rng(seed);
  for (size_t i = 0; i < size_t(r.width) * r.height * 4; ++i) r.pixels[i] = uint16_t(rng());
}

void solidLayer(int slot, uint16_t r, uint16_t g, uint16_t b, uint16_t a) {
  plr::LayerRecord& rec = doc().slots[slot];
  for (size_t i = 0; i < size_t(rec.width) * rec.height; ++i) {
    rec.pixels[i * 4 + 0] = r;
    rec.pixels[i * 4 + 1] = g;
    rec.pixels[i * 4 + 2] = b;
    rec.pixels[i * 4 + 3] = a;
  }
}

std::vector<uint16_t> copyOf(int slot) {
  const plr::LayerRecord& r = doc().slots[slot];
  return std::vector<uint16_t>(r.pixels, r.pixels + size_t(r.width) * r.height * 4);
}

uint64_t pixel64(int slot, int x, int y) {
  const plr::LayerRecord& r = doc().slots[slot];
  uint64_t v;
  std::memcpy(&v, r.pixels + (size_t(y) * r.width + x) * 4, 8);
  return v;
}

// Keeps the high byte of each of the four channels: 0x12FF becomes 0x1200. The whole-document
// operations give zero low bytes, so expected pixels are masked before they are compared.
constexpr uint64_t kHigh = 0xFF00FF00FF00FF00ull;

class ImageOps : public EngineTest {
 protected:
  // Starts a fresh document, so a loop can call it again after an operation changed the size.
  // makeDocument already supplies slot 1, hence no create call for it. Slots get different seeds
  // (1 gives 8, 2 gives 15), which makes swapped layers show. A failed ASSERT leaves this helper
  // but not the calling test.
  void makeWithLayers(int w, int h, std::initializer_list<int> slots) {
    makeDocument(w, h);
    for (int s : slots) {
      if (s != 1) {
        ASSERT_EQ(PLR_CreateLayer(s, w, h), 1);
      }
      PLR_SetLayerOptions(s, 1, 0, 100, "Normal");
      randomLayer(s, uint32_t(s * 7 + 1));
    }
  }
};

}  // namespace

// ---- work buffers ------------------------------------------------------------------

TEST_F(ImageOps, AllocSrcBuffer32SnapshotsTheCurrentLayer) {
  randomLayer(1, 3);
  // The result is the height, as the 40 x 3 document in PanModesAndBackgrounds shows with 3. b
  // refers to the record inside the document, so it follows later updates.
  ASSERT_EQ(PLR_IPLAllocSrcBuffer32(), 100);
  const plr::WorkBuffer& b = doc().work.src32;
  ASSERT_NE(b.data, nullptr);
  EXPECT_EQ(b.width, 100);
  EXPECT_EQ(b.height, 100);
  const uint16_t* p = doc().slots[1].pixels;
  for (size_t i = 0; i < 100 * 100 * 4; ++i) ASSERT_EQ(b.data[i], p[i] >> 8);

  // A snapshot does not follow the layer until it is taken again.
  solidLayer(1, 0x1100, 0x2200, 0x3300, 0x4400);
  EXPECT_NE(b.data[0], 0x11);
  PLR_IPLUpdateSrcBuffer32();
  EXPECT_EQ(b.data[0], 0x11);
  solidLayer(1, 0x5500, 0, 0, 0);
  ASSERT_EQ(PLR_IPLAllocSrcBuffer32(), 100);
  EXPECT_EQ(doc().work.src32.data[0], 0x55);

  std::vector<uint8_t> img(100 * 100 * 4, 0x77);
  PLR_IPLSetSrcBuffer32(img.data());
  EXPECT_EQ(doc().work.src32.data[100 * 100 * 4 - 1], 0x77);
  PLR_IPLSetSrcBuffer32(nullptr);
  PLR_IPLFreeSrcBuffer32();
  EXPECT_EQ(doc().work.src32.data, nullptr);
}

// A result of 0 does not tell whether there is a buffer: here one exists and is zero-filled, while
// after the failed allocation in the next test the result is also 0 but data is null.
TEST_F(ImageOps, SnapshotOfAnEmptySlotIsZeroFilledAndGivesZero) {
  PLR_DeleteLayer(1);  // the current layer's slot is now empty
  ASSERT_EQ(PLR_IPLAllocSrcBuffer32(), 0);
  const plr::WorkBuffer& b = doc().work.src32;
  ASSERT_NE(b.data, nullptr);
  for (size_t i = 0; i < 100 * 100 * 4; ++i) ASSERT_EQ(b.data[i], 0);
}

TEST_F(ImageOps, AbsentBuffersMakeTheCallsDoNothing) {
  PLR_IPLUpdateSrcBuffer32();
  std::vector<uint8_t> img(100 * 100 * 4, 1);
  PLR_IPLSetSrcBuffer32(img.data());
  PLR_IPLFreeSrcBuffer32();
  PLR_IPLFreeDstBuffer32();
  PLR_IPLFreeSrcBuffer24();
  PLR_IPLFreeDstBuffer24();
  EXPECT_STREQ(PLR_GetLastError(), "None");
  EXPECT_EQ(doc().work.src32.data, nullptr);
  // No memory: the buffer stays none and the result is 0, without a text.
  pf::failAllocationsAfter(0);
  EXPECT_EQ(PLR_IPLAllocSrcBuffer32(), 0);
  PLR_IPLAllocDstBuffer32();
  // Ends the injection, which would otherwise also hit later allocations.
  pf::failAllocationsAfter(-1);
  EXPECT_EQ(doc().work.src32.data, nullptr);
  EXPECT_EQ(doc().work.dst32.data, nullptr);
  EXPECT_STREQ(PLR_GetLastError(), "None");
}

TEST_F(ImageOps, TwentyFourBitBuffersAndLifecycle) {
  // Each colour channel is cut to its high byte and alpha is dropped: 0x1234, 0x5678, 0x9ABC
  // become 0x12, 0x56, 0x9A. The last byte of the buffer is thus a blue one.
  solidLayer(1, 0x1234, 0x5678, 0x9ABC, 0xFFFF);
  PLR_IPLAllocSrcBuffer24();
  PLR_IPLAllocDstBuffer24();
  PLR_IPLAllocDstBuffer32();
  const plr::WorkBuffers& w = doc().work;
  ASSERT_NE(w.src24.data, nullptr);
  EXPECT_EQ(w.src24.bytesPerPixel, 3);
  EXPECT_EQ(w.src24.data[0], 0x12);
  EXPECT_EQ(w.src24.data[1], 0x56);
  EXPECT_EQ(w.src24.data[2], 0x9A);
  EXPECT_EQ(w.src24.data[100 * 100 * 3 - 1], 0x9A);
  ASSERT_NE(w.dst24.data, nullptr);
  ASSERT_NE(w.dst32.data, nullptr);
  PLR_NewSize(nullptr, 50, 50, 64, 32);  // a size change frees all four
  EXPECT_EQ(w.src24.data, nullptr);
  EXPECT_EQ(w.dst24.data, nullptr);
  EXPECT_EQ(w.dst32.data, nullptr);
}

// ---- resize ------------------------------------------------------------------------

TEST_F(ImageOps, ResizeRemakesEveryLayerAndKeepsOptions) {
  makeWithLayers(800, 600, {1, 2, 5});
  ASSERT_EQ(PLR_CreateLayer(0, 800, 600), 1);  // the clone source comes along
  PLR_SetLayerOptions(2, 0, 1, 50, "Multiply");
  ASSERT_EQ(PLR_IPLResize(400, 300, "Lanczos3"), 1);
  for (int s : {0, 1, 2, 5}) {
    EXPECT_EQ(doc().slots[s].width, 400) << s;
    EXPECT_EQ(doc().slots[s].height, 300) << s;
    EXPECT_EQ(doc().slots[s].rowElems, 1600) << s;
  }
  EXPECT_EQ(doc().slots[3].pixels, nullptr);
  EXPECT_EQ(doc().slots[4].pixels, nullptr);
  EXPECT_EQ(doc().slots[2].visible, 0);
  EXPECT_EQ(doc().slots[2].lock, 1);
  // 50 percent on a scale of 0 to 255 is 127.5, stored as 128.
  EXPECT_EQ(doc().slots[2].opacity, 128);
  EXPECT_STREQ(doc().slots[2].name, "Multiply");
  // The result carries 8 bits per channel in the high bytes, so the random low bytes of the source
  // must be gone.
  for (size_t i = 0; i < 400 * 300 * 4; ++i) ASSERT_EQ(doc().slots[5].pixels[i] & 0xFF, 0);
  PLR_NewSize(nullptr, 400, 300, 64, 32);
  PLR_SetLayer(1);
  EXPECT_EQ(doc().current, &doc().slots[1]);
}

// An unknown name changes no layer and reports nothing; sides out of range are refused
// with the failure text.
TEST_F(ImageOps, ResizeRefusesUnknownNamesAndBadSides) {
  makeWithLayers(80, 60, {1, 2});
  const std::vector<uint16_t> before = copyOf(2);
  struct Case {
    int w, h;
    const char* method;
    const char* text;
  } cases[] = {{40, 30, "lanczos3", "None"},         {40, 30, "Lanczos3 ", "None"},
               {40, 30, "", "None"},                 {40, 30, nullptr, "None"},
               {0, 0, "Area average", "None"},       {0, 30, "Bilinear", "IPLResize Excpt"},
               {40, -1, "Bilinear", "IPLResize Excpt"}, {10001, 5, "Box", "IPLResize Excpt"},
               {5, 10001, "Box", "IPLResize Excpt"}};
  for (const Case& c : cases) {
    PLR_SetLastError("None");
    EXPECT_EQ(PLR_IPLResize(c.w, c.h, c.method), 0) << (c.method ? c.method : "null");
    EXPECT_STREQ(PLR_GetLastError(), c.text) << (c.method ? c.method : "null") << " " << c.w << "x" << c.h;
    EXPECT_EQ(doc().slots[2].width, 80);
    EXPECT_EQ(copyOf(2), before);
  }
}

// Every method name keeps a solid layer exactly solid (high bytes) at any new size.
TEST_F(ImageOps, EveryMethodNameKeepsASolidLayerSolid) {
  // A filter whose weights do not add up to one would shift a solid colour, most likely at the
  // edges, where part of the kernel falls outside. Low bytes are dropped, not rounded: 0x12FF
  // gives 0x1200 and 0x0056 gives 0.
  for (const plr::ResizeMethod& m : plr::kResizeMethods) {
    makeWithLayers(50, 40, {1});
    solidLayer(1, 0x12FF, 0xFF34, 0x0056, 0x78AB);
    ASSERT_EQ(PLR_IPLResize(37, 23, m.name), 1) << m.name;
    const uint64_t want = pixel64(1, 0, 0);
    uint16_t ch[4];
    std::memcpy(ch, &want, 8);
    EXPECT_EQ(ch[0], 0x1200);
    EXPECT_EQ(ch[1], 0xFF00);
    EXPECT_EQ(ch[2], 0x0000);
    EXPECT_EQ(ch[3], 0x7800);
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x) ASSERT_EQ(pixel64(1, x, y), want) << m.name << " " << x << "," << y;
  }
  EXPECT_NE(plr::findResizeMethod("Area Average"), nullptr);
  EXPECT_EQ(plr::findResizeMethod("Area Average2"), nullptr);
}

// Alpha follows the pixels: a locked layer keeps its picture through every operation.
TEST_F(ImageOps, AlphaLockedLayersKeepTheirPixels) {
  makeWithLayers(30, 20, {1});
  solidLayer(1, 0x4000, 0x5000, 0x6000, 0xFFFF);
  PLR_SetLayerOptions(1, 1, 1, 100, "Normal");
  // PLR_IPLPan keeps the alpha of a locked layer in place. Here alpha has to move with the
  // colours, or the picture would lose its shape.
  ASSERT_EQ(PLR_IPLResize(15, 10, "Bicubic"), 1);
  EXPECT_EQ(doc().slots[1].pixels[3], 0xFF00);
  PLR_NewSize(nullptr, 15, 10, 64, 32);
  doc().slots[1].pixels[3] = 0x1200;  // pixel (0, 0) half transparent
  PLR_IPLFlipHorizontal();
  EXPECT_EQ(doc().slots[1].pixels[3], 0xFF00);
  EXPECT_EQ(doc().slots[1].pixels[14 * 4 + 3], 0x1200);
}

// ---- crop, turns, flips ------------------------------------------------------------

TEST_F(ImageOps, CropKeepsTheRectangle) {
  makeWithLayers(800, 600, {1, 3});
  const std::vector<uint16_t> before = copyOf(3);
  // Right and bottom are exclusive: 110 - 10 = 100 columns and 70 - 20 = 50 rows. The new pixel
  // (0, 0) is the old (10, 20).
  ASSERT_EQ(PLR_IPLCrop(10, 20, 110, 70), 1);
  ASSERT_EQ(doc().slots[3].width, 100);
  ASSERT_EQ(doc().slots[3].height, 50);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) {
      uint64_t old;
      std::memcpy(&old, &before[(size_t(y + 20) * 800 + x + 10) * 4], 8);
      ASSERT_EQ(pixel64(3, x, y), old & kHigh) << x << "," << y;
    }
}

TEST_F(ImageOps, CropOrdersAndClampsCorners) {
  struct Case {
    // Corners may come in either order and are clamped to the layer: 20, 10, 99, 99 on 40 x 20
    // leaves columns 20 to 40 and rows 10 to 20, a size of 20 x 10. A rectangle without area, as
    // 50 to 60 is after clamping to 40, is refused, and w and h then hold the old size.
    int x0, y0, x1, y1, w, h, ok;
  } cases[] = {{30, 15, 10, 5, 20, 10, 1}, {-5, -5, 10, 8, 10, 8, 1}, {20, 10, 99, 99, 20, 10, 1},
               {5, 5, 5, 9, 40, 20, 0},    {50, 0, 60, 5, 40, 20, 0}, {-20000000, 3, 2000000000, 4, 40, 1, 1}};
  for (const Case& c : cases) {
    makeWithLayers(40, 20, {1});
    PLR_SetLastError("None");
    EXPECT_EQ(PLR_IPLCrop(c.x0, c.y0, c.x1, c.y1), c.ok) << c.x0 << "," << c.y0 << "," << c.x1 << "," << c.y1;
    EXPECT_EQ(doc().slots[1].width, c.w);
    EXPECT_EQ(doc().slots[1].height, c.h);
    EXPECT_STREQ(PLR_GetLastError(), c.ok ? "None" : "IPLCrop Excpt");
  }
}

TEST_F(ImageOps, QuarterTurnsOfAThreeByTwoLayer) {
  makeWithLayers(3, 2, {1});
  // a..f as red high bytes 1..6.
  for (int i = 0; i < 6; ++i) doc().slots[1].pixels[i * 4] = uint16_t((i + 1) << 8);
  auto reds = [] {
    std::string s;
    const plr::LayerRecord& r = doc().slots[1];
    for (int i = 0; i < r.width * r.height; ++i) s += char('a' + (r.pixels[i * 4] >> 8) - 1);
    return s;
  };
  ASSERT_EQ(PLR_IPLRotateLeft(), 1);
  EXPECT_EQ(doc().slots[1].width, 2);
  EXPECT_EQ(doc().slots[1].height, 3);
  // The layer reads abc over def. Turned left, the rightmost column becomes the first row: cf, be,
  // ad. The right turn undoes that, and one more puts the left column on top, read from the
  // bottom: da, eb, fc.
  EXPECT_EQ(reds(), "cfbead");
  ASSERT_EQ(PLR_IPLRotateRight(), 1);
  EXPECT_EQ(reds(), "abcdef");
  ASSERT_EQ(PLR_IPLRotateRight(), 1);
  EXPECT_EQ(reds(), "daebfc");
}

TEST_F(ImageOps, TurnsAndFlipsComposeToIdentity) {
  makeWithLayers(37, 21, {1, 4});
  std::vector<uint16_t> want = copyOf(4);
  // The first turn drops the low bytes, so the comparison starts from a masked copy.
  for (uint16_t& v : want) v &= 0xFF00;
  for (int i = 0; i < 4; ++i) ASSERT_EQ(PLR_IPLRotateRight(), 1);
  EXPECT_EQ(copyOf(4), want);
  ASSERT_EQ(PLR_IPLRotateLeft(), 1);
  EXPECT_EQ(doc().slots[4].width, 21);
  ASSERT_EQ(PLR_IPLRotateRight(), 1);
  EXPECT_EQ(copyOf(4), want);
  PLR_IPLFlipHorizontal();
  // After the flip column 0 holds the old column 36 (37 - 1). The channels are joined as pixel64
  // sees them on a little-endian machine, red in the lowest 16 bits.
  EXPECT_EQ(pixel64(4, 0, 5), uint64_t(want[(5 * 37 + 36) * 4]) | uint64_t(want[(5 * 37 + 36) * 4 + 1]) << 16 |
                                  uint64_t(want[(5 * 37 + 36) * 4 + 2]) << 32 | uint64_t(want[(5 * 37 + 36) * 4 + 3]) << 48);
  // Flips commute, so horizontal, vertical, horizontal, vertical cancel in pairs.
  PLR_IPLFlipVertical();
  PLR_IPLFlipHorizontal();
  PLR_IPLFlipVertical();
  EXPECT_EQ(copyOf(4), want);
}

// Flips mirror the slots 1 up to the number of layers in use; a slot above it (made after
// the last options call, so not yet counted) is left as it is.
TEST_F(ImageOps, FlipsStopAtTheLayersInUse) {
  makeWithLayers(9, 5, {1, 3});
  ASSERT_EQ(doc().layersInUse, 3);
  ASSERT_EQ(PLR_CreateLayer(7, 9, 5), 1);
  randomLayer(7, 5);
  const std::vector<uint16_t> uncounted = copyOf(7);
  const uint64_t layerPixel = pixel64(3, 8, 0) & kHigh;
  PLR_IPLFlipHorizontal();
  EXPECT_EQ(pixel64(3, 0, 0), layerPixel);
  EXPECT_EQ(copyOf(7), uncounted);
  PLR_IPLFlipVertical();
  EXPECT_EQ(copyOf(7), uncounted);
  // Once counted it is flipped with the others.
  PLR_SetLayerOptions(7, 1, 0, 100, "Normal");
  ASSERT_EQ(doc().layersInUse, 7);
  PLR_IPLFlipVertical();
  EXPECT_EQ(pixel64(7, 2, 4), [&] {
    uint64_t v;
    std::memcpy(&v, &uncounted[(0 * 9 + 2) * 4], 8);
    return v & kHigh;
  }());
  // A count above the slots (never reached through the calls) stays within them.
  doc().layersInUse = 500;
  PLR_IPLFlipHorizontal();
}

// Flips keep the canvas size, so the clone, pattern and tracing source (slot 0) stays as
// it is, low bytes and all, while every layer is mirrored.
TEST_F(ImageOps, FlipsLeaveTheCloneSourceAlone) {
  makeWithLayers(9, 5, {1, 3});
  ASSERT_EQ(PLR_CreateLayer(0, 9, 5), 1);
  // Slot 0 gets random low bytes too, so a flip that rewrote it and merely dropped them would
  // show.
  randomLayer(0, 99);
  const std::vector<uint16_t> source = copyOf(0);
  const uint64_t layerPixel = pixel64(3, 8, 2) & kHigh;
  PLR_IPLFlipHorizontal();
  EXPECT_EQ(copyOf(0), source);
  EXPECT_EQ(pixel64(3, 0, 2), layerPixel);
  PLR_IPLFlipVertical();
  EXPECT_EQ(copyOf(0), source);
  EXPECT_EQ(pixel64(3, 0, 2), layerPixel);  // row 2 of 5 is its own mirror
}

// An allocation failure at any point of a size-changing walk leaves every slot as it was;
// the first count that lets the walk finish changes every slot.
TEST_F(ImageOps, InjectedAllocationFailureLeavesEverySlotConsistent) {
  struct Op {
    const char* name;
    int (*run)();
    int w, h;
    const char* failText;
    long copyBuffers;  // allocations of copy buffers the walk makes first
  } ops[] = {
      {"resize", [] { return int(PLR_IPLResize(9, 13, "Lanczos3")); }, 9, 13, "IPLResize Excpt", 2},
      {"area", [] { return int(PLR_IPLResize(7, 4, "Area Average")); }, 7, 4, "IPLResize Excpt", 2},
      {"crop", [] { return int(PLR_IPLCrop(2, 1, 12, 7)); }, 10, 6, "IPLCrop Excpt", 0},
      {"rotate", [] { return int(PLR_IPLRotateLeft()); }, 10, 20, "IPLRotateLeft Excpt", 0},
  };
  for (const Op& op : ops) {
    bool finished = false;
    for (long n = 0; n < 200 && !finished; ++n) {
      makeWithLayers(20, 10, {1, 2, 5});
      ASSERT_EQ(PLR_CreateLayer(0, 20, 10), 1);
      PLR_SetLastError("None");
      std::vector<std::vector<uint16_t>> before;
      for (int s : {0, 1, 2, 5}) before.push_back(copyOf(s));
      pf::failAllocationsAfter(n);
      const int result = op.run();
      pf::failAllocationsAfter(-1);
      int k = 0;
      for (int s : {0, 1, 2, 5}) {
        const plr::LayerRecord& r = doc().slots[s];
        ASSERT_NE(r.pixels, nullptr);
        if (result == 0) {
          ASSERT_EQ(r.width, 20) << op.name << " n " << n << " slot " << s;
          ASSERT_EQ(r.height, 10);
          ASSERT_EQ(copyOf(s), before[k]) << op.name << " n " << n << " slot " << s;
        } else {
          ASSERT_EQ(r.width, op.w) << op.name << " n " << n << " slot " << s;
          ASSERT_EQ(r.height, op.h);
          ASSERT_EQ(r.rowElems, op.w * 4);
        }
        ++k;
      }
      // The copy buffers come first; when they cannot be had the walk's own test gives 0
      // without a text.
      const bool copyBuffers = op.copyBuffers > n;
      EXPECT_STREQ(PLR_GetLastError(), result || copyBuffers ? "None" : op.failText) << op.name << " n " << n;
      finished = result == 1;
    }
    EXPECT_TRUE(finished) << op.name;
  }
}

TEST_F(ImageOps, WalksWithoutDocumentDoNothing) {
  PLR_DeleteImage();
  // With zero sides there is no picture to work on, so the calls that give a result give 0 and no
  // destination buffer appears.
  PLR_CreateImage(nullptr, 0, 0, 10, 32);
  EXPECT_EQ(PLR_IPLResize(10, 10, "Bilinear"), 0);
  EXPECT_EQ(PLR_IPLCrop(0, 0, 5, 5), 0);
  EXPECT_EQ(PLR_IPLRotateLeft(), 0);
  EXPECT_EQ(PLR_IPLRotateRight(), 0);
  PLR_IPLFlipHorizontal();
  PLR_IPLFlipVertical();
  EXPECT_EQ(PLR_IPLAllocSrcBuffer32(), 0);
  PLR_IPLAllocDstBuffer32();
  PLR_IPLAllocSrcBuffer24();
  PLR_IPLAllocDstBuffer24();
  PLR_IPLPan(1, 1, 1, 0, 0, 0, 0);
  PLR_WarpPointToPoint(1, 1, 2, 2);
  EXPECT_EQ(doc().work.dst32.data, nullptr);
}

// ---- pan and warp ------------------------------------------------------------------

TEST_F(ImageOps, PanModesAndBackgrounds) {
  // Row y of a 40 x 3 layer: red high byte = column, green = row, alpha 0xFF.
  struct Case {
    int dx, dy, mode;
    // Background colour as red, green and blue; it shows in uncovered pixels with alpha 0. Mode 0
    // ignores it and leaves transparent black.
    int c0, c1, c2;
    // Expected (red, green, blue, alpha) high bytes at column 5 and at column 25 of row 1.
    uint8_t at5[4], at25[4];
  } cases[] = {
      {10, 0, 0, 9, 8, 7, {0, 0, 0, 0}, {15, 1, 0, 255}},       // no wrap: transparent black
      {10, 0, 1, 9, 8, 7, {35, 1, 0, 255}, {15, 1, 0, 255}},    // wrap x and y
      {10, 0, 2, 9, 8, 7, {35, 1, 0, 255}, {15, 1, 0, 255}},    // wrap x
      {10, 0, 3, 9, 8, 7, {9, 8, 7, 0}, {15, 1, 0, 255}},       // wrap y only: background
      {10, 0, 7, 9, 8, 7, {9, 8, 7, 0}, {15, 1, 0, 255}},       // unknown mode wraps nothing
      {-30, 1, 1, 9, 8, 7, {35, 0, 0, 255}, {15, 0, 0, 255}},   // both wrapped
      {-30, 1, 2, 9, 8, 7, {35, 0, 0, 255}, {15, 0, 0, 255}},
      {0, 2, 2, 1, 2, 3, {1, 2, 3, 0}, {1, 2, 3, 0}},           // row -1 not wrapped
      {50, 0, 1, 9, 8, 7, {9, 8, 7, 0}, {15, 1, 0, 255}},       // 25 - 50 wraps to 15; 5 - 50 stays out
  };
  // A target pixel (x, y) reads the snapshot at (x - dx, y - dy). With dx 10, column 25 reads 15
  // and column 5 reads -5, which wraps to 35 or counts as uncovered. The side is added a single
  // time: with dx 50, 5 - 50 + 40 = -5 is still outside. Row 1 with dy 2 reads row -1, which mode
  // 2 does not wrap.
  for (const Case& c : cases) {
    makeDocument(40, 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 40; ++x) setPx(1, x, y, uint16_t(x << 8), uint16_t(y << 8), 0, 0xFFFF);
    ASSERT_EQ(PLR_IPLAllocSrcBuffer32(), 3);
    PLR_IPLAllocDstBuffer32();
    PLR_IPLPan(c.dx, c.dy, c.mode, c.c0, c.c1, c.c2, 0);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(px(1, 5, 1)[i], c.at5[i] << 8) << "dx " << c.dx << " mode " << c.mode << " channel " << i;
      EXPECT_EQ(px(1, 25, 1)[i], c.at25[i] << 8) << "dx " << c.dx << " mode " << c.mode << " channel " << i;
    }
  }
}

TEST_F(ImageOps, PanHonoursAlphaLockAndNeedsBothBuffers) {
  solidLayer(1, 0x1000, 0x2000, 0x3000, 0xFFFF);
  PLR_IPLPan(5, 5, 0, 0, 0, 0, 0);  // no buffers: nothing
  EXPECT_EQ(px(1, 0, 0)[3], 0xFFFF);
  ASSERT_EQ(PLR_IPLAllocSrcBuffer32(), 100);
  PLR_IPLPan(5, 5, 0, 0, 0, 0, 0);  // still no destination buffer
  EXPECT_EQ(px(1, 0, 0)[0], 0x1000);
  PLR_IPLAllocDstBuffer32();
  PLR_SetLayerOptions(1, 1, 1, 100, "Normal");
  PLR_IPLPan(5, 5, 0, 0, 0, 0, 0);
  EXPECT_EQ(px(1, 0, 0)[0], 0);       // uncovered: black
  EXPECT_EQ(px(1, 0, 0)[3], 0xFFFF);  // but the locked alpha stays
  EXPECT_EQ(px(1, 50, 50)[0], 0x1000);
}

// The buffers are canvas-size: a current layer larger than the canvas takes only the
// canvas part of the result, the rest of it stays as it was.
TEST_F(ImageOps, PanAndWarpIntoALargerLayerStopAtTheCanvas) {
  const int sizes[][2] = {{30, 25}, {15, 25}, {20, 11}, {12, 10}};
  for (const auto& sz : sizes) {
    const int w = sz[0], h = sz[1];
    makeWithLayers(20, 10, {1});
    ASSERT_EQ(PLR_CreateLayer(1, w, h), 1);
    PLR_SetLayer(1);
    randomLayer(1, 21);
    ASSERT_EQ(PLR_IPLAllocSrcBuffer32(), 10);
    PLR_IPLAllocDstBuffer32();
    for (int round = 0; round < 2; ++round) {
      const std::vector<uint16_t> before = copyOf(1);
      if (round == 0) PLR_IPLPan(3, 2, 1, 0, 0, 0, 0);
      else PLR_WarpPointToPoint(5, 5, 9, 7);
      const std::vector<uint16_t> after = copyOf(1);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          if (x < 20 && y < 10) continue;
          const size_t i = (size_t(y) * w + x) * 4;
          ASSERT_EQ(std::memcmp(&after[i], &before[i], 8), 0) << w << "x" << h << " round " << round << " at " << x << "," << y;
        }
      // The canvas part took the result.
      EXPECT_NE(std::memcmp(after.data(), before.data(), 8 * 4), 0) << w << "x" << h << " round " << round;
    }
  }
}

TEST_F(ImageOps, WarpWithEqualPointsLoadsTheSnapshotAndHonoursTheMask) {
  randomLayer(1, 11);
  ASSERT_EQ(PLR_IPLAllocSrcBuffer32(), 100);
  PLR_IPLAllocDstBuffer32();
  std::vector<uint16_t> want = copyOf(1);
  for (uint16_t& v : want) v &= 0xFF00;
  // Equal points mean no displacement, so the layer is rewritten from the snapshot and loses its
  // low bytes.
  PLR_WarpPointToPoint(40, 40, 40, 40);
  EXPECT_EQ(copyOf(1), want);

  // Push (30, 30) to (40, 36); the protected target pixel keeps its value.
  doc().mask.pixels[36 * 100 + 40] = 0;
  // A mask value of 0 protects a pixel and 0xFFFF lets it change. The index 36 * 100 + 40 is (40,
  // 36), the point where the push ends.
  const uint64_t kept = pixel64(1, 40, 36);
  // The warp reads from the snapshot, so this has to follow the last change of the layer;
  // otherwise the push would start from the older picture.
  PLR_IPLUpdateSrcBuffer32();
  PLR_WarpPointToPoint(30, 30, 40, 36);
  EXPECT_EQ(pixel64(1, 40, 36), kept);
  // Its neighbour takes the content pushed from near (30, 30).
  EXPECT_NE(copyOf(1), want);
  doc().mask.pixels[36 * 100 + 40] = 0xFFFF;
  PLR_IPLUpdateSrcBuffer32();
  const uint8_t* src = doc().work.src32.data;
  uint8_t from[4];
  // The end point has to take the exact snapshot bytes of the start point, now that the mask lets
  // it change.
  std::memcpy(from, src + (30 * 100 + 30) * 4, 4);
  PLR_WarpPointToPoint(30, 30, 40, 36);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(px(1, 40, 36)[c], from[c] << 8);
}

// ---- blur ---------------------------------------------------------------------------

TEST_F(ImageOps, BlurMoreBufferRules) {
  std::mt19937 rng(5);
  std::vector<uint8_t> buf(31 * 17 * 3);
  for (uint8_t& b : buf) b = uint8_t(rng());
  const std::vector<uint8_t> orig = buf;
  PLR_BlurMoreBufferRGB24(buf.data(), 31, 17, 4, 100);  // n = 1
  EXPECT_EQ(buf, orig);
  PLR_BlurMoreBufferRGB24(buf.data(), 31, 17, 55, 0);  // amount 0
  EXPECT_EQ(buf, orig);
  pf::failAllocationsAfter(0);
  PLR_BlurMoreBufferRGB24(buf.data(), 31, 17, 55, 100);  // no working memory: unchanged
  pf::failAllocationsAfter(-1);
  EXPECT_EQ(buf, orig);
  // Null and sides of zero or less return without a change and, as the last check shows, without
  // an error text.
  PLR_BlurMoreBufferRGB24(nullptr, 31, 17, 55, 100);
  PLR_BlurMoreBufferRGB24(buf.data(), 0, 17, 55, 100);
  PLR_BlurMoreBufferRGB24(buf.data(), 31, -17, 55, 100);
  EXPECT_EQ(buf, orig);

  // radius 10: n = 3; a pixel in the middle takes the truncated 3 x 3 mean.
  PLR_BlurMoreBufferRGB24(buf.data(), 31, 17, 10, 100);
  unsigned sum = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) sum += orig[((8 + dy) * 31 + 15 + dx) * 3 + 1];
  // The window is read from orig because buf has been overwritten: the blur works in place but
  // must average unblurred neighbours. The division drops the remainder, and the + 1 picks the
  // second channel of pixel (15, 8).
  EXPECT_EQ(buf[(8 * 31 + 15) * 3 + 1], sum / 9);
  EXPECT_STREQ(PLR_GetLastError(), "None");
}
