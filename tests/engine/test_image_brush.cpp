// The image brush: loading within the brush bound, saving as a 72 dpi RGBA PNG and reading
// it back, fill and recolour, the copies to and from the pick-up buffer with their mix
// weights, sizing (16-bit channels resampled as one value), the rotated copy, failures,
// a brush size above the document's bound, and image brush dabs through the reference and
// fast rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/brush_fixture.h"

using corvane_test::BrushTest;
using plr::doc;

namespace {

class ImageBrushTest : public BrushTest {
 protected:
  static plr::ImageBrushState& st() { return doc().imageBrush; }
  static const uint16_t* brushPx(int x, int y) {
    const plr::BrushPicture16& b = st().brush;
    return b.pixels + (size_t(y) * b.width + x) * 4;
  }
  static const uint16_t* sizedPx(int x, int y) {
    const plr::BrushPicture16& b = st().sized;
    return b.pixels + (size_t(y) * b.width + x) * 4;
  }
  // The pick-up buffer's top-left n x n square filled by f(x, y, channel).
  template <class F>
  static void fillPickup(int n, F f) {
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        for (int c = 0; c < 4; ++c) pickupAt(x, y)[c] = f(x, y, c);
  }
  static std::vector<uint16_t> pickupSquare(int n) {
    std::vector<uint16_t> v;
    for (int y = 0; y < n; ++y) v.insert(v.end(), pickupAt(0, y), pickupAt(0, y) + n * 4);
    return v;
  }
  static std::vector<uint16_t> brushValues() {
    const plr::BrushPicture16& b = st().brush;
    return std::vector<uint16_t>(b.pixels, b.pixels + size_t(b.width) * b.height * 4);
  }
  // A brush size n square of the pick-up buffer taken as the image brush.
  template <class F>
  static void brushFromPickup(int n, F f) {
    PLR_SetSize(n);
    fillPickup(n, f);
    PLR_CopyToImageBrush();
    ASSERT_NE(st().brush.pixels, nullptr);
  }
};

// ---- load and save ---------------------------------------------------------------------

TEST_F(ImageBrushTest, LoadTakesPicturesWithinTheBrushBound) {
  makeDocument(40, 40, 999);
  const std::vector<uint8_t> small = corvane_test::noisePicture(7, 5, 1);
  PLR_LoadImageBrush(writePng("small.png", small, 7, 5).c_str());
  ASSERT_EQ(st().brush.width, 7);
  ASSERT_EQ(st().brush.height, 5);
  for (size_t i = 0; i < small.size(); ++i) ASSERT_EQ(st().brush.pixels[i], small[i] << 8) << i;  // alpha too
  const std::vector<uint16_t> kept = brushValues();

  const struct {
    const char* what;
    int w, h;
    bool taken;
  } cases[] = {{"1000 x 10", 1000, 10, false}, {"10 x 1000", 10, 1000, false}, {"999 x 999", 999, 999, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> pic = corvane_test::solidPicture(c.w, c.h, 10, 20, 30, 40);
    PLR_LoadImageBrush(writePng("big.png", pic, c.w, c.h).c_str());
    if (c.taken) {
      EXPECT_EQ(st().brush.width, c.w);
      EXPECT_EQ(st().brush.height, c.h);
      EXPECT_EQ(brushPx(998, 998)[3], 40 << 8);
    } else {
      EXPECT_EQ(brushValues(), kept);
    }
  }

  // With a smaller bound the 999 x 999 file is refused and the brush stays.
  makeDocument(40, 40, 500);
  const std::vector<uint16_t> big = brushValues();
  PLR_LoadImageBrush(file("big.png").c_str());
  EXPECT_EQ(brushValues(), big);
  EXPECT_STREQ(PLR_GetLastError(), "None");
}

TEST_F(ImageBrushTest, UnreadableFilesKeepTheBrushSilently) {
  PLR_SetSize(6);
  PLR_FillImageBrush(1, 2, 3);
  const std::vector<uint16_t> kept = brushValues();
  const std::string garbage = writeBytes("garbage.png", std::vector<uint8_t>(200, 0x42));
  const std::string missing = dir_ + "/missing.png";
  // Headers claiming sides whose w x h x 4 leaves 32 bits, or fit the bound but not the data.
  const std::string huge = writeBytes("huge.png", corvane_test::pngClaiming(0x10000, 0x10000));
  const std::string lying = writeBytes("lying.png", corvane_test::pngClaiming(50, 40));
  for (const char* path : {static_cast<const char*>(nullptr), "", missing.c_str(), garbage.c_str(), dir_.c_str(),
                           huge.c_str(), lying.c_str()}) {
    PLR_LoadImageBrush(path);
    EXPECT_EQ(brushValues(), kept);
  }
  EXPECT_STREQ(PLR_GetLastError(), "None");
  // The crafted header is well formed: claiming the true size it is read.
  PLR_LoadImageBrush(writeBytes("true.png", corvane_test::pngClaiming(1, 1)).c_str());
  EXPECT_EQ(st().brush.width, 1);
  EXPECT_EQ(st().brush.pixels[0], 0xFF00);
}

TEST_F(ImageBrushTest, SaveThenLoadKeepsTheHighBytes) {
  // Low bytes that are not 0: the file keeps only the high bytes.
  brushFromPickup(9, [](int x, int y, int c) { return uint16_t(x * 7000 + y * 300 + c * 11 + 0x81); });
  const std::vector<uint16_t> saved = brushValues();
  const std::string path = file("brush.png");
  PLR_SaveImageBrush(path.c_str());
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(pf::readWholeFile(path.c_str(), bytes));
  ASSERT_GT(bytes.size(), 33u);
  EXPECT_EQ(bytes[24], 8);  // bits per channel
  EXPECT_EQ(bytes[25], 6);  // colour type: RGBA
  pf::ImageType type;
  pf::ResolutionRecord res;
  ASSERT_TRUE(pf::readResolution(bytes.data(), bytes.size(), type, res));
  EXPECT_EQ(res.x, 2834u);  // 72 dpi in pixels per metre
  EXPECT_EQ(res.y, 2834u);
  EXPECT_EQ(res.unit, 1);

  PLR_FillImageBrush(0, 0, 0);
  PLR_LoadImageBrush(path.c_str());
  ASSERT_EQ(st().brush.width, 9);
  const std::vector<uint16_t> loaded = brushValues();
  ASSERT_EQ(loaded.size(), saved.size());
  for (size_t i = 0; i < saved.size(); ++i) ASSERT_EQ(loaded[i], saved[i] & 0xFF00) << i;
}

TEST_F(ImageBrushTest, SaveWritesNothingWithoutABrushOrAWritableDestination) {
  const std::string path = file("none.png");
  PLR_SaveImageBrush(path.c_str());
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(pf::readWholeFile(path.c_str(), bytes));
  PLR_SetSize(4);
  PLR_FillImageBrush(9, 9, 9);
  PLR_SaveImageBrush((dir_ + "/no/such/folder.png").c_str());
  PLR_SaveImageBrush(nullptr);
  PLR_SaveImageBrush("");
  EXPECT_STREQ(PLR_GetLastError(), "None");
}

// ---- fill, recolour, copies ------------------------------------------------------------------

TEST_F(ImageBrushTest, FillAndRecolour) {
  PLR_SetSize(5);
  PLR_ColorImageBrush(255, 0, 0);  // no brush yet: an opaque red square of the brush size
  ASSERT_EQ(st().brush.width, 5);
  ASSERT_EQ(st().brush.height, 5);
  for (int i = 0; i < 25; ++i)
    EXPECT_EQ(std::vector<uint16_t>(brushPx(i % 5, i / 5), brushPx(i % 5, i / 5) + 4),
              (std::vector<uint16_t>{0xFFFF, 0, 0, 0xFFFF}));
  PLR_FillImageBrush(0, 0, 255);
  EXPECT_EQ(std::vector<uint16_t>(brushPx(4, 4), brushPx(4, 4) + 4), (std::vector<uint16_t>{0, 0, 0xFFFF, 0xFFFF}));
  PLR_FillImageBrush(0x1FF, 0x180, 1);  // the low byte of each argument, times 257
  EXPECT_EQ(std::vector<uint16_t>(brushPx(0, 0), brushPx(0, 0) + 3), (std::vector<uint16_t>{0xFFFF, 0x8080, 0x0101}));

  // A loaded brush with a transparent background: only the colour changes.
  std::vector<uint8_t> pic = corvane_test::noisePicture(6, 4, 3);
  for (size_t i = 3; i < pic.size(); i += 8) pic[i] = 0;
  PLR_LoadImageBrush(writePng("shape.png", pic, 6, 4).c_str());
  PLR_ColorImageBrush(10, 20, 30);
  ASSERT_EQ(st().brush.width, 6);
  for (size_t i = 0; i < 24; ++i) {
    const uint16_t* p = st().brush.pixels + i * 4;
    EXPECT_EQ(p[0], 10 * 257);
    EXPECT_EQ(p[1], 20 * 257);
    EXPECT_EQ(p[2], 30 * 257);
    EXPECT_EQ(p[3], pic[i * 4 + 3] << 8);
  }
}

TEST_F(ImageBrushTest, CopyToTakesThePickupSquareUnchanged) {
  brushFromPickup(11, [](int x, int y, int c) { return uint16_t(x * 977 + y * 131 + c * 4099 + 1); });
  ASSERT_EQ(st().brush.width, 11);
  ASSERT_EQ(st().brush.height, 11);
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 11; ++x)
      for (int c = 0; c < 4; ++c) ASSERT_EQ(brushPx(x, y)[c], pickupAt(x, y)[c]);
}

TEST_F(ImageBrushTest, CopyFromMixesByTrunc255ths) {
  // Pick-up 0x8000 everywhere, brush 0x4000: d = 0 copies, d = 254 for 100, 127 for 50.
  const struct {
    int mix;
    uint16_t want;
  } cases[] = {
      {0, 0x4000},
      {100, (0x8000 * 254 + 0x4000 * 1) >> 8},    // 0x7F40
      {50, (0x8000 * 127 + 0x4000 * 128) >> 8},   // 0x5F80
      {1, (0x8000 * 2 + 0x4000 * 253) >> 8},      // 2.55 gives 2
  };
  PLR_SetSize(8);
  std::vector<uint8_t> pic = corvane_test::solidPicture(8, 8, 0x40, 0x40, 0x40, 0x40);
  PLR_LoadImageBrush(writePng("quarter.png", pic, 8, 8).c_str());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mix);
    fillPickup(9, [](int, int, int) { return uint16_t(0x8000); });
    PLR_CopyFromImageBrush(c.mix);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 9; ++x)
        for (int ch = 0; ch < 4; ++ch) ASSERT_EQ(pickupAt(x, y)[ch], (x < 8 && y < 8) ? c.want : 0x8000);
  }
  // Without a brush nothing is written.
  corvane_test::resetImageBrush();
  fillPickup(8, [](int, int, int) { return uint16_t(0x1234); });
  PLR_CopyFromImageBrush(0);
  EXPECT_EQ(pickupAt(3, 3)[0], 0x1234);
}

TEST_F(ImageBrushTest, SizingResamplesEachChannelAsOneValue) {
  // One row of 16-bit values repeated down: bilinear enlarging and area-averaging reductions
  // computed by hand. Resampling the bytes apart would lose the carries (64 would be 0).
  const struct {
    const char* what;
    std::vector<uint16_t> row;
    int size;
    std::vector<uint16_t> want;
  } cases[] = {
      {"2 to 4, bilinear", {0x0000, 0x0100}, 4, {0x0000, 0x0040, 0x00C0, 0x0100}},
      {"4 to 2, area averaging", {0x0000, 0x0100, 0x0200, 0x0300}, 2, {0x0080, 0x0280}},
      {"3 to 3, copied", {0xFFFF, 0x0001, 0x8000}, 3, {0xFFFF, 0x0001, 0x8000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int n = int(c.row.size());
    brushFromPickup(n, [&](int x, int, int ch) { return uint16_t(ch == 3 ? 0xFFFF : c.row[size_t(x)]); });
    PLR_SetSize(c.size);
    PLR_SizeImageBrush();
    ASSERT_EQ(st().sized.width, c.size);
    ASSERT_EQ(st().sized.height, c.size);
    for (int y = 0; y < c.size; ++y)
      for (int x = 0; x < c.size; ++x) {
        for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(sizedPx(x, y)[ch], c.want[size_t(x)]) << x << ", " << y;
        ASSERT_EQ(sizedPx(x, y)[3], 0xFFFF);
      }
  }

  // A 40 x 20 brush at size 40 is resampled to 40 x 40, not copied.
  std::vector<uint8_t> pic(40 * 20 * 4);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) std::fill_n(&pic[(size_t(y) * 40 + x) * 4], 4, uint8_t(y * 8));
  PLR_LoadImageBrush(writePng("wide.png", pic, 40, 20).c_str());
  PLR_SetSize(40);
  PLR_SizeImageBrush();
  ASSERT_EQ(st().sized.width, 40);
  ASSERT_EQ(st().sized.height, 40);
  EXPECT_EQ(sizedPx(5, 0)[0], 0);
  EXPECT_EQ(sizedPx(5, 1)[0], 0x0200);  // 0.75 x row 0 + 0.25 x row 1 (0x0800)
  EXPECT_EQ(sizedPx(5, 39)[0], 19 * 8 << 8);

  // 60 x 5 at size 30: reduced across (pairs of columns 4k, 4k + 2 average to 4k + 1)
  // while the rows are enlarged from 5 to 30.
  std::vector<uint8_t> strip(60 * 5 * 4, 255);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 60; ++x) strip[(size_t(y) * 60 + x) * 4] = uint8_t(2 * x);
  PLR_LoadImageBrush(writePng("strip.png", strip, 60, 5).c_str());
  ASSERT_EQ(st().brush.width, 60);
  PLR_SetSize(30);
  PLR_SizeImageBrush();
  ASSERT_EQ(st().sized.height, 30);
  for (int y = 0; y < 30; ++y)
    for (int k = 0; k < 30; ++k) ASSERT_EQ(sizedPx(k, y)[0], (4 * k + 1) << 8) << k << ", " << y;
}

TEST_F(ImageBrushTest, TheSizedCopyFollowsTheBrushAndItsSize) {
  PLR_SetSize(6);
  PLR_FillImageBrush(255, 0, 0);
  PLR_CopyFromImageBrush(0);
  EXPECT_EQ(pickupAt(5, 5)[0], 0xFFFF);
  PLR_ColorImageBrush(0, 255, 0);  // a changed brush is sized again at the same size
  PLR_CopyFromImageBrush(0);
  EXPECT_EQ(pickupAt(5, 5)[0], 0);
  EXPECT_EQ(pickupAt(5, 5)[1], 0xFFFF);
  PLR_SetSize(9);  // a new size makes a new copy
  PLR_CopyFromImageBrush(0);
  EXPECT_EQ(st().sized.width, 9);
  EXPECT_EQ(pickupAt(8, 8)[1], 0xFFFF);
}

// ---- rotation ------------------------------------------------------------------------------

TEST_F(ImageBrushTest, RotationTurnsColoursAndAlphaTogether) {
  // 8 x 8: red on the left half, green on the right; opaque on the top half, alpha 0x40
  // below. The brush turns by 360 - degrees through the effect: 90 is a quarter counter-
  // clockwise, so the right half goes to the top and the top half to the left.
  brushFromPickup(8, [](int x, int y, int c) -> uint16_t {
    if (c == 3) return y < 4 ? 0xFFFF : 0x4000;
    if (c == 0) return x < 4 ? 0xFF00 : 0;
    return c == 1 && x >= 4 ? 0xFF00 : 0;
  });
  PLR_SizeImageBrush();
  fillPickup(8, [](int, int, int) { return uint16_t(0x1111); });
  PLR_CopyFromImageBrushRotate(0);  // before any rotation: nothing
  EXPECT_EQ(pickupAt(0, 0)[0], 0x1111);

  const struct {
    int degrees;
    bool (*redAt)(int x, int y);
    bool (*opaqueAt)(int x, int y);
  } cases[] = {
      {0, [](int x, int) { return x < 4; }, [](int, int y) { return y < 4; }},
      {180, [](int x, int) { return x >= 4; }, [](int, int y) { return y >= 4; }},
      {90, [](int, int y) { return y >= 4; }, [](int x, int) { return x < 4; }},
      {-90, [](int, int y) { return y < 4; }, [](int x, int) { return x >= 4; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.degrees);
    PLR_RotateImageBrush(c.degrees);
    ASSERT_EQ(st().rotationValid, 1);
    PLR_CopyFromImageBrushRotate(0);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const uint16_t* p = pickupAt(x, y);
        ASSERT_EQ(p[0], c.redAt(x, y) ? 0xFF00 : 0) << x << ", " << y;
        ASSERT_EQ(p[1], c.redAt(x, y) ? 0 : 0xFF00) << x << ", " << y;
        ASSERT_EQ(p[2], 0);
        ASSERT_EQ(p[3], c.opaqueAt(x, y) ? 0xFF00 : 0x4000) << x << ", " << y;
      }
  }

  // The mix: ((byte << 8) x (255 - d) + pick-up x d) >> 8 with d = 127 for 50.
  PLR_RotateImageBrush(0);
  fillPickup(8, [](int, int, int) { return uint16_t(0x8000); });
  PLR_CopyFromImageBrushRotate(50);
  EXPECT_EQ(pickupAt(0, 0)[0], (0xFF00 * 128 + 0x8000 * 127) >> 8);
  EXPECT_EQ(pickupAt(7, 0)[0], (0x8000 * 127) >> 8);

  // After a new sizing the rotated copy is stale: nothing is written.
  PLR_SizeImageBrush();
  EXPECT_EQ(st().rotationValid, 0);
  fillPickup(8, [](int, int, int) { return uint16_t(0x2222); });
  PLR_CopyFromImageBrushRotate(0);
  EXPECT_EQ(pickupAt(0, 0)[0], 0x2222);
}

TEST_F(ImageBrushTest, RotationAtAnAngleLeavesTransparentBlackCorners) {
  PLR_SetSize(20);
  PLR_FillImageBrush(255, 255, 255);
  PLR_SizeImageBrush();
  PLR_RotateImageBrush(45);
  PLR_CopyFromImageBrushRotate(0);
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(pickupAt(0, 0)[c], 0) << c;
    EXPECT_EQ(pickupAt(10, 10)[c], 0xFF00) << c;
  }
}

// ---- failures and bounds -----------------------------------------------------------------

TEST_F(ImageBrushTest, WithoutMemoryTheGuardedExportsStoreTheirText) {
  const struct {
    const char* text;
    void (*call)();
  } cases[] = {
      {"FillImageBrush Excpt", [] { PLR_FillImageBrush(1, 2, 3); }},
      {"ColorImageBrush Excpt", [] { PLR_ColorImageBrush(1, 2, 3); }},
      {"CopyToImageBrush Excpt", [] { PLR_CopyToImageBrush(); }},
  };
  PLR_SetSize(10);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    corvane_test::resetImageBrush();
    PLR_SetLastError("None");
    pf::failAllocationsAfter(0);
    c.call();
    pf::failAllocationsAfter(-1);
    EXPECT_STREQ(PLR_GetLastError(), c.text);
    EXPECT_EQ(st().brush.pixels, nullptr);  // the old store was freed first
  }

  // Sizing without memory: the sized copy is absent and the copy into the buffer does nothing.
  PLR_FillImageBrush(1, 2, 3);
  PLR_SetLastError("None");
  fillPickup(10, [](int, int, int) { return uint16_t(0x3333); });
  pf::failAllocationsAfter(0);
  PLR_CopyFromImageBrush(0);
  pf::failAllocationsAfter(-1);
  EXPECT_STREQ(PLR_GetLastError(), "SizeImageBrush Excpt");
  EXPECT_EQ(st().sized.pixels, nullptr);
  EXPECT_EQ(pickupAt(0, 0)[0], 0x3333);

  // Rotation images that cannot be had end the rotation quietly, flag clear.
  PLR_SizeImageBrush();
  PLR_SetLastError("None");
  pf::failAllocationsAfter(0);
  PLR_RotateImageBrush(30);
  pf::failAllocationsAfter(-1);
  EXPECT_STREQ(PLR_GetLastError(), "None");
  EXPECT_EQ(st().rotationValid, 0);
  // Its working plane that cannot be had is a failure of the export.
  pf::failAllocationsAfter(2);
  PLR_RotateImageBrush(30);
  pf::failAllocationsAfter(-1);
  EXPECT_STREQ(PLR_GetLastError(), "RotateImageBrush Excpt");
}

TEST_F(ImageBrushTest, ABrushSizeAboveTheBoundStaysWithinThePickupBuffer) {
  // Under the address sanitizer any square wider than the 32-pixel stores would show.
  makeDocument(80, 80, 999);
  PLR_SetSize(200);
  PLR_FillImageBrush(10, 20, 30);
  EXPECT_EQ(st().brush.width, 200);
  PLR_RotateImageBrush(0);  // no sized copy yet: nothing
  PLR_SizeImageBrush();
  PLR_RotateImageBrush(10);
  makeDocument(50, 50, 32);  // the stores survive; the size stays 200
  ASSERT_EQ(doc().tool.size, 200);
  PLR_CopyFromImageBrushRotate(0);  // the 200 x 200 rotated copy into the 32 x 32 buffer
  EXPECT_EQ(pickupAt(16, 16)[0], 10 << 8);
  PLR_CopyFromImageBrush(0);
  EXPECT_EQ(st().sized.width, 32);
  EXPECT_EQ(pickupAt(31, 31)[0], 10 * 257);
  PLR_CopyToImageBrush();
  EXPECT_EQ(st().brush.width, 32);
  PLR_FillImageBrush(1, 1, 1);
  EXPECT_EQ(st().brush.width, 32);
  corvane_test::resetImageBrush();
  PLR_ColorImageBrush(1, 1, 1);
  EXPECT_EQ(st().brush.width, 32);
  EXPECT_STREQ(PLR_GetLastError(), "None");
}

TEST_F(ImageBrushTest, StoresOutliveTheDocument) {
  PLR_SetSize(4);
  PLR_FillImageBrush(7, 8, 9);
  PLR_SizeImageBrush();
  PLR_DeleteImage();
  PLR_FillImageBrush(1, 1, 1);  // without a document the brush is still made
  EXPECT_EQ(st().brush.width, 4);
  PLR_CopyFromImageBrush(0);  // no pick-up buffer: nothing to write into
  makeDocument(30, 30, 16);
  EXPECT_EQ(st().brush.width, 4);
  PLR_CopyFromImageBrush(0);
  EXPECT_EQ(pickupAt(3, 3)[0], 257);
}

// ---- image brush dabs ------------------------------------------------------------------------

TEST_F(ImageBrushTest, ImageBrushDabsMatchTheReferenceBitForBit) {
  // A picture with transparent and part-transparent pixels, taken as the pick-up colours
  // and, in image brush mode, as coverage.
  std::vector<uint8_t> pic = corvane_test::noisePicture(30, 24, 8);
  for (size_t i = 3; i < pic.size(); i += 12) pic[i] = 0;
  for (size_t i = 7; i < pic.size(); i += 12) pic[i] = 255;
  const std::string path = writePng("brush.png", pic, 30, 24);
  for (int remix : {0, 1}) {
    SCOPED_TRACE(remix ? "remix" : "no remix");
    corvane_test::DabOutcome ref, fast;
    corvane_test::paintBothWays(
        [&] {
          makeDocument(64, 48, 40);
          std::mt19937 g(4);
          uint16_t* p = doc().slots[1].pixels;
          for (size_t i = 0; i < size_t(64) * 48 * 4; ++i) p[i] = uint16_t(g());
          PLR_SetSize(33);
          PLR_SetTool(1.0f, 0, 0, 0, 128, 0, 3, 256, 0, remix, 0, 0, 0, "", "", 0);
          PLR_SetImageBrushMode(1);
          PLR_SetAlpha(100);
          PLR_SetDensity(256);
          PLR_SetMixMode(32, 255);
          PLR_LoadImageBrush(path.c_str());
          PLR_CopyFromImageBrush(0);
          PLR_SizeImageBrush();
          PLR_RotateImageBrush(20);
          PLR_CopyFromImageBrushRotate(40);
        },
        12, ref, fast);
    EXPECT_GT(ref.changed, 1000u);
    expectSameDabs(ref, fast);
  }
}

}  // namespace
