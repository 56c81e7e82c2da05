// Clipboard and screen capture: the process-local clipboard (no display), the X
// CLIPBOARD on a private Xvfb with xclip as the other program, and the root window
// capture. Pixels are RGBA32 bytes red, green, blue, alpha; layers keep RGBA64 whose
// high bytes are what a copy takes.
#include <dirent.h>
#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "document/document.h"
#include "imaging/clipboard.h"
#include "pelorin.h"
#include "platform/codecs/image_codecs.h"
#include "platform/codecs/packed_bitmap.h"
#include "platform/display/x_display.h"
#include "platform/host/fast_paths.h"
#include "support/engine_fixture.h"
#include "support/xvfb_fixture.h"

namespace {

using corvane_test::EngineTest;

// Layer 1 filled with seeded random 16-bit channels.
void fillRandom(int slot, uint32_t seed) {
  std::mt19937 rng(seed);
  plr::LayerRecord& r = plr::doc().slots[slot];
  for (size_t i = 0; i < size_t(r.width) * r.height * 4; ++i) r.pixels[i] = uint16_t(rng());
}

// The high bytes of a rectangle of a slot, as RGBA32 rows.
std::vector<uint8_t> highBytes(int slot, int x0, int y0, int w, int h) {
  const plr::LayerRecord& r = plr::doc().slots[slot];
  std::vector<uint8_t> out;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x)
      for (int c = 0; c < 4; ++c) out.push_back(uint8_t(r.pixels[(size_t(y) * r.width + x) * 4 + c] >> 8));
  return out;
}

std::vector<uint8_t> scratchPixels() {
  const plr::ScratchImage& s = plr::doc().newRGBA;
  if (!s.pixels) return {};
  return std::vector<uint8_t>(s.pixels, s.pixels + size_t(s.width) * s.height * 4);
}

// A scratch image of w x h in one colour, so tests can see whether it survives.
void makeScratch(int w, int h, uint8_t v) {
  ASSERT_TRUE(plr::createNewRGBA(w, h));
  std::memset(plr::doc().newRGBA.pixels, v, size_t(w) * h * 4);
}

// ---------------------------------------------------------------- packed bitmaps

TEST(PackedBitmap, OwnLayoutRoundTripsAndIsReadInPlace) {
  std::vector<uint8_t> rgba(7 * 3 * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 37 + 1);
  std::vector<uint8_t> dib(pf::packedBitmapBytes(7, 3));
  ASSERT_TRUE(pf::writePackedBitmapHeader(dib.data(), 7, 3));
  std::memcpy(dib.data() + pf::kPackedBitmapHeaderBytes, rgba.data(), rgba.size());
  int32_t w = 0, h = 0;
  EXPECT_EQ(pf::packedBitmapRGBA(dib.data(), dib.size(), w, h), dib.data() + pf::kPackedBitmapHeaderBytes);
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 3);
  pf::DecodedImage img;
  ASSERT_TRUE(pf::decodePackedBitmap(dib.data(), dib.size(), img));
  EXPECT_EQ(img.rgba, rgba);
  // The BMP file for other programs decodes to the same pixels.
  std::vector<uint8_t> bmp;
  ASSERT_TRUE(pf::encodeBMP32(rgba.data(), 7, 3, bmp));
  pf::DecodedImage back;
  ASSERT_TRUE(pf::decodeImageMemory(bmp.data(), bmp.size(), back, pf::DecodeOptions{}));
  EXPECT_EQ(back.rgba, rgba);
}

TEST(PackedBitmap, AlphaZeroEverywhereComesInOpaque) {
  std::vector<uint8_t> dib(pf::packedBitmapBytes(2, 2));
  ASSERT_TRUE(pf::writePackedBitmapHeader(dib.data(), 2, 2));
  uint8_t* px = dib.data() + pf::kPackedBitmapHeaderBytes;
  for (int i = 0; i < 4; ++i) {
    px[i * 4] = uint8_t(10 * i);
    px[i * 4 + 1] = 20;
    px[i * 4 + 2] = 30;
    px[i * 4 + 3] = 0;
  }
  pf::DecodedImage img;
  ASSERT_TRUE(pf::decodePackedBitmap(dib.data(), dib.size(), img));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(img.rgba[i * 4], 10 * i);
    EXPECT_EQ(img.rgba[i * 4 + 3], 255);
  }
}

TEST(PackedBitmap, ForeignLayoutsAreRead) {
  // A 24-bit bottom-up bitmap (a BMP file without its 14-byte file header): alpha 255.
  const uint8_t rgb[2 * 2 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::vector<uint8_t> bmp;
  ASSERT_TRUE(pf::encodeBMP24(rgb, 2, 2, 0, 0, bmp));
  pf::DecodedImage img;
  ASSERT_TRUE(pf::decodePackedBitmap(bmp.data() + 14, bmp.size() - 14, img));
  const std::vector<uint8_t> want = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255};
  EXPECT_EQ(img.rgba, want);
  // The common 32-bit form other programs write, alpha kept.
  const std::vector<uint8_t> rgba = {1, 2, 3, 40, 5, 6, 7, 80, 9, 10, 11, 120, 13, 14, 15, 160};
  ASSERT_TRUE(pf::encodeBMP32(rgba.data(), 2, 2, bmp));
  ASSERT_TRUE(pf::decodePackedBitmap(bmp.data() + 14, bmp.size() - 14, img));
  EXPECT_EQ(img.rgba, rgba);
}

TEST(PackedBitmap, MalformedBitmapsAreRefusedBeforeAllocating) {
  std::vector<uint8_t> good(pf::packedBitmapBytes(4, 4));
  ASSERT_TRUE(pf::writePackedBitmapHeader(good.data(), 4, 4));
  auto put32 = [](std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"header only", std::vector<uint8_t>(good.begin(), good.begin() + 124)});
  cases.push_back({"one pixel short", std::vector<uint8_t>(good.begin(), good.end() - 1)});
  {
    auto b = good;
    put32(b, 4, 20000);  // far wider than the data
    cases.push_back({"huge width", b});
  }
  {
    auto b = good;
    put32(b, 8, uint32_t(-9000));  // top-down, far taller than the data
    cases.push_back({"huge height", b});
  }
  {
    auto b = good;
    put32(b, 0, 4000);  // header size past the data
    cases.push_back({"header size", b});
  }
  {
    auto b = good;
    b[14] = 7;  // no such bit depth
    cases.push_back({"bit depth", b});
  }
  for (const Case& c : cases) {
    pf::DecodedImage img;
    img.width = 99;
    EXPECT_FALSE(pf::decodePackedBitmap(c.bytes.data(), c.bytes.size(), img)) << c.what;
    EXPECT_EQ(img.width, 99) << c.what;
  }
}

TEST(PackedBitmap, ClaimedSizesMustFitTheData) {
  std::vector<uint8_t> rgba(64 * 64 * 4, 7);
  std::vector<uint8_t> png, bmp;
  ASSERT_TRUE(pf::encodePNG(rgba.data(), 64, 64, 4, 0, png));
  ASSERT_TRUE(pf::encodeBMP32(rgba.data(), 64, 64, bmp));
  EXPECT_TRUE(pf::pictureFitsData(png.data(), png.size()));
  EXPECT_TRUE(pf::pictureFitsData(bmp.data(), bmp.size()));
  // 9000 x 9000 claimed over a few hundred bytes: refused before any decoder allocates.
  auto put = [](std::vector<uint8_t>& v, size_t at, uint32_t x, bool big) {
    for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(big ? x >> (24 - 8 * i) : x >> (8 * i));
  };
  std::vector<uint8_t> hugePng = png, hugeBmp(bmp.begin(), bmp.begin() + 400);
  put(hugePng, 16, 9000, true);
  put(hugePng, 20, 9000, true);
  put(hugeBmp, 18, 9000, false);
  put(hugeBmp, 22, 9000, false);
  EXPECT_FALSE(pf::pictureFitsData(hugePng.data(), hugePng.size()));
  EXPECT_FALSE(pf::pictureFitsData(hugeBmp.data(), hugeBmp.size()));
  // A bitmap one row short.
  std::vector<uint8_t> shortBmp(bmp.begin(), bmp.end() - 64 * 4);
  EXPECT_FALSE(pf::pictureFitsData(shortBmp.data(), shortBmp.size()));
}

// ---------------------------------------------------------------- process-local clipboard

class LocalClipboard : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    plr::clearLocalClipboard();
  }
  void TearDown() override {
    plr::clearLocalClipboard();
    EngineTest::TearDown();
  }
  corvane_test::ScopedDisplayEnv noDisplay_{""};
};

TEST_F(LocalClipboard, RectangleCopiesAndPastesBackBitForBit) {
  fillRandom(1, 7);
  PLR_ToClipboardRect(10, 10, 60, 30);
  ASSERT_EQ(PLR_FromClipboard(), 1);
  EXPECT_EQ(PLR_GetNewRGBAWidth(), 50);
  EXPECT_EQ(PLR_GetNewRGBAHeight(), 20);
  EXPECT_EQ(scratchPixels(), highBytes(1, 10, 10, 50, 20));
}

TEST_F(LocalClipboard, RectangleCornersAreOrderedAndClampedAndEmptyCopiesNothing) {
  fillRandom(1, 8);
  struct Case {
    int x0, y0, x1, y1;
    int ex, ey, ew, eh;
  } cases[] = {
      {60, 30, 10, 10, 10, 10, 50, 20},    // corners swapped
      {-5, -7, 20, 10, 0, 0, 20, 10},      // clamped at the top-left
      {90, 95, 130, 140, 90, 95, 10, 5},   // clamped at the bottom-right
  };
  for (const Case& c : cases) {
    PLR_ToClipboardRect(c.x0, c.y0, c.x1, c.y1);
    ASSERT_EQ(PLR_FromClipboard(), 1);
    EXPECT_EQ(PLR_GetNewRGBAWidth(), c.ew);
    EXPECT_EQ(PLR_GetNewRGBAHeight(), c.eh);
    EXPECT_EQ(scratchPixels(), highBytes(1, c.ex, c.ey, c.ew, c.eh));
  }
  // Empty or wholly outside: the clipboard keeps the last picture.
  const std::vector<uint8_t> before = plr::localClipboard();
  PLR_ToClipboardRect(10, 10, 10, 30);
  PLR_ToClipboardRect(200, 200, 300, 300);
  EXPECT_EQ(plr::localClipboard(), before);
}

TEST_F(LocalClipboard, MaskScalesAlphaExactly) {
  // Every alpha 255; the mask keeps the left half, protects columns 50..79 and half
  // covers columns 80..99.
  plr::LayerRecord& r = plr::doc().slots[1];
  for (size_t i = 0; i < size_t(r.width) * r.height; ++i) r.pixels[i * 4 + 3] = 0xFFFF;
  plr::SelectionMaskState& m = plr::doc().mask;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) m.pixels[y * 100 + x] = x < 50 ? 0xFFFF : x < 80 ? 0 : 0x8000;
  m.enabled = 1;
  PLR_ToClipboard();
  ASSERT_EQ(PLR_FromClipboard(), 1);
  const plr::ScratchImage& s = plr::doc().newRGBA;
  ASSERT_EQ(s.width, 100);
  // 255 x 0x8000 / 0xFFFF = 127.5019..., rounded 128.
  for (int x : {0, 49, 50, 79, 80, 99}) EXPECT_EQ(s.pixels[(5 * 100 + x) * 4 + 3], x < 50 ? 255 : x < 80 ? 0 : 128) << x;
  // A rectangle takes the mask where it lies on the canvas.
  PLR_ToClipboardRect(40, 0, 90, 10);
  ASSERT_EQ(PLR_FromClipboard(), 1);
  for (int x : {0, 9, 10, 39, 40, 49}) EXPECT_EQ(s.pixels[(3 * 50 + x) * 4 + 3], x < 10 ? 255 : x < 40 ? 0 : 128) << x;
  // The mask off: alpha as it is.
  m.enabled = 0;
  PLR_ToClipboard();
  ASSERT_EQ(PLR_FromClipboard(), 1);
  EXPECT_EQ(s.pixels[(5 * 100 + 60) * 4 + 3], 255);
}

TEST_F(LocalClipboard, CallerImageOfRectangleSizeTakesTheMaskAtTheSelection) {
  // Paintable only in the box x 20..69, y 30..49, with one protected pixel at (25, 35).
  plr::SelectionMaskState& m = plr::doc().mask;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) m.pixels[y * 100 + x] = (x >= 20 && x < 70 && y >= 30 && y < 50) ? 0xFFFF : 0;
  m.pixels[35 * 100 + 25] = 0;
  m.enabled = 1;
  std::vector<uint8_t> img(50 * 20 * 4, 200);
  const std::vector<uint8_t> original = img;
  PLR_RGBA32ToClipboard(img.data(), 50, 20);
  EXPECT_EQ(img, original);  // the caller's image is left alone
  ASSERT_EQ(PLR_FromClipboard(), 1);
  const std::vector<uint8_t> got = scratchPixels();
  ASSERT_EQ(got.size(), img.size());
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 50; ++x) ASSERT_EQ(got[(y * 50 + x) * 4 + 3], (x == 5 && y == 5) ? 0 : 200) << x << "," << y;
  // A canvas-size image takes the mask as it lies.
  std::vector<uint8_t> canvas(100 * 100 * 4, 200);
  PLR_RGBA32ToClipboard(canvas.data(), 100, 100);
  ASSERT_EQ(PLR_FromClipboard(), 1);
  EXPECT_EQ(plr::doc().newRGBA.pixels[(0 * 100 + 0) * 4 + 3], 0);
  EXPECT_EQ(plr::doc().newRGBA.pixels[(30 * 100 + 20) * 4 + 3], 200);
  // Null or empty images put nothing on the clipboard.
  const std::vector<uint8_t> before = plr::localClipboard();
  PLR_RGBA32ToClipboard(nullptr, 10, 10);
  PLR_RGBA32ToClipboard(img.data(), 0, 10);
  EXPECT_EQ(plr::localClipboard(), before);
}

// Our own copies carry their alpha, so a wholly transparent copy stays transparent (only
// foreign 32-bit bitmaps with no alpha anywhere are taken as opaque).
void expectTransparentRoundTrip() {
  plr::LayerRecord& r = plr::doc().slots[1];
  for (size_t i = 0; i < size_t(r.width) * r.height; ++i) {
    r.pixels[i * 4] = 0x4000;
    r.pixels[i * 4 + 3] = 0;
  }
  PLR_ToClipboardRect(0, 0, 8, 8);
  ASSERT_EQ(PLR_FromClipboard(), 1);
  const std::vector<uint8_t> got = scratchPixels();
  ASSERT_EQ(got.size(), 8u * 8 * 4);
  for (size_t i = 0; i < got.size(); i += 4) {
    ASSERT_EQ(got[i], 0x40);
    ASSERT_EQ(got[i + 3], 0);
  }
}

TEST_F(LocalClipboard, TransparentCopyStaysTransparent) { expectTransparentRoundTrip(); }

TEST_F(LocalClipboard, UnreachableDisplayFallsBackToTheLocalClipboard) {
  corvane_test::ScopedDisplayEnv gone(":31999");
  fillRandom(1, 21);
  PLR_ToClipboardRect(0, 0, 12, 7);
  EXPECT_FALSE(plr::localClipboard().empty());
  ASSERT_EQ(PLR_FromClipboard(), 1);
  EXPECT_EQ(scratchPixels(), highBytes(1, 0, 0, 12, 7));
  EXPECT_EQ(PLR_ScreenCapture(), 0);
}

TEST_F(LocalClipboard, NoMemoryCopiesAndPastesNothing) {
  fillRandom(1, 22);
  PLR_ToClipboardRect(0, 0, 5, 5);
  const std::vector<uint8_t> before = plr::localClipboard();
  pf::failAllocationsAfter(0);  // SrcBuffer32 cannot be made
  PLR_ToClipboard();
  PLR_ToClipboardRect(0, 0, 50, 50);
  pf::failAllocationsAfter(-1);
  EXPECT_EQ(plr::localClipboard(), before);
  pf::failAllocationsAfter(0);  // the scratch image cannot be made
  EXPECT_EQ(PLR_FromClipboard(), 0);
  EXPECT_EQ(PLR_FromClipboardInto(0, 0, 0), 0);
  pf::failAllocationsAfter(-1);
  ASSERT_EQ(PLR_FromClipboard(), 1);
  EXPECT_EQ(scratchPixels(), highBytes(1, 0, 0, 5, 5));
}

TEST_F(LocalClipboard, EmptyClipboardGivesZeroAndKeepsTheScratchImage) {
  makeScratch(3, 2, 77);
  EXPECT_EQ(PLR_FromClipboard(), 0);
  EXPECT_EQ(PLR_GetNewRGBAWidth(), 3);
  EXPECT_EQ(scratchPixels(), std::vector<uint8_t>(3 * 2 * 4, 77));
}

TEST_F(LocalClipboard, PasteIntoLandsWhereAskedAndFreesTheScratchImage) {
  makeDocument(200, 200);
  // A 40 x 20 opaque picture with a distinct value per pixel.
  std::vector<uint8_t> pic(40 * 20 * 4);
  for (int i = 0; i < 40 * 20; ++i) {
    pic[i * 4] = uint8_t(i);
    pic[i * 4 + 1] = uint8_t(i >> 8);
    pic[i * 4 + 2] = 9;
    pic[i * 4 + 3] = 255;
  }
  struct Case {
    int x, y, centred, ex, ey;
  } cases[] = {{100, 100, 1, 80, 90}, {100, 100, 0, 100, 100}, {0, 0, 1, -20, -10}};
  for (const Case& c : cases) {
    PLR_Clear(0, 0, 0, 0);
    PLR_RGBA32ToClipboard(pic.data(), 40, 20);
    ASSERT_EQ(PLR_FromClipboardInto(c.x, c.y, c.centred), 1);
    for (int y = 0; y < 200; y += 1)
      for (int x = 0; x < 200; x += 1) {
        const bool inside = x >= c.ex && x < c.ex + 40 && y >= c.ey && y < c.ey + 20;
        const uint16_t* p = px(1, x, y);
        if (!inside) {
          ASSERT_EQ(p[3], 0) << x << "," << y;
          continue;
        }
        const int i = (y - c.ey) * 40 + (x - c.ex);
        ASSERT_EQ(p[0], uint16_t(uint8_t(i) << 8)) << x << "," << y;
        ASSERT_EQ(p[1], uint16_t(uint8_t(i >> 8) << 8));
        ASSERT_EQ(p[3], 0xFF00);
      }
    EXPECT_EQ(plr::doc().newRGBA.pixels, nullptr);
  }
}

TEST_F(LocalClipboard, PasteIntoWithNothingReadPastesNothing) {
  // An old scratch image must not be laid in when the clipboard holds nothing.
  fillRandom(1, 9);
  const std::vector<uint16_t> before = corvane_test::layerCopy(1);
  makeScratch(10, 10, 255);
  EXPECT_EQ(PLR_FromClipboardInto(5, 5, 0), 0);
  EXPECT_EQ(corvane_test::layerCopy(1), before);
  EXPECT_EQ(plr::doc().newRGBA.pixels, nullptr);
}

TEST_F(LocalClipboard, PastedAlphaTakesPartOverTheLayer) {
  // Layer opaque white; the pasted pixel black at alpha 51 (a fifth): source over gives
  // 255 x (1 - 0.2) = 204 with alpha 255.
  plr::LayerRecord& r = plr::doc().slots[1];
  for (size_t i = 0; i < size_t(r.width) * r.height * 4; ++i) r.pixels[i] = 0xFF00;
  const uint8_t pic[4] = {0, 0, 0, 51};
  PLR_RGBA32ToClipboard(pic, 1, 1);
  ASSERT_EQ(PLR_FromClipboardInto(3, 4, 0), 1);
  EXPECT_EQ(px(1, 3, 4)[0], 204 << 8);
  EXPECT_EQ(px(1, 3, 4)[3], 0xFF00);
  EXPECT_EQ(px(1, 4, 4)[0], 0xFF00);
}

TEST_F(LocalClipboard, NoDocumentIsHarmless) {
  PLR_DeleteImage();
  PLR_ToClipboard();
  PLR_ToClipboardRect(0, 0, 10, 10);
  EXPECT_TRUE(plr::localClipboard().empty());
  EXPECT_EQ(PLR_FromClipboardInto(0, 0, 1), 0);
  EXPECT_EQ(PLR_ScreenCaptureInto(), 0);
}

// ---------------------------------------------------------------- X row conversion

TEST(XRows, FastPathMatchesReferenceAndNarrowChannelsScale) {
  std::mt19937 rng(11);
  std::vector<uint8_t> row(257 * 4);
  for (auto& b : row) b = uint8_t(rng());
  pf::XRowFormat f;
  std::vector<uint8_t> a(257 * 4), b(257 * 4);
  pf::xRowToRGBAReference(row.data(), a.data(), 257, f);
  pf::xRowToRGBAFast(row.data(), b.data(), 257, f);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a[0], row[2]);
  EXPECT_EQ(a[2], row[0]);
  EXPECT_EQ(a[3], 255);
  // 16-bit 5-6-5: full channels become 255, and 1 of 31 becomes 8 (bits repeated).
  pf::XRowFormat f16;
  f16.bitsPerPixel = 16;
  f16.redMask = 0xF800;
  f16.greenMask = 0x07E0;
  f16.blueMask = 0x001F;
  const uint8_t px16[6] = {0x00, 0xF8, 0xE0, 0x07, 0x01, 0x00};
  uint8_t out[12];
  pf::xRowToRGBAFast(px16, out, 3, f16);
  const uint8_t want[12] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 8, 255};
  EXPECT_EQ(std::memcmp(out, want, 12), 0);
}

// ---------------------------------------------------------------- X display

size_t openDescriptors() {
  size_t n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

// Zombie children of this process (finished but not reaped).
int zombieChildren() {
  int n = 0;
  const std::string me = std::to_string(getpid());
  DIR* d = opendir("/proc");
  if (!d) return 0;
  while (dirent* e = readdir(d)) {
    std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && std::to_string(ppid) == me &&
        state == 'Z')
      ++n;
  }
  closedir(d);
  return n;
}

bool processAlive(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

std::string tempPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/corvane_clip_" + std::to_string(getpid()) + "_" + name;
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

// Lets xclip offer a file as `type` and waits until it owns the clipboard.
bool xclipOffers(const std::string& file, const char* type) {
  const unsigned long before = corvane_test::clipboardOwnerWindow();
  const std::string cmd =
      std::string("xclip -selection clipboard -t ") + type + " -i '" + file + "' </dev/null >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return false;
  for (int i = 0; i < 400; ++i) {
    const unsigned long now = corvane_test::clipboardOwnerWindow();
    if (now != 0 && now != before) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

class XClipboard : public EngineTest {
 protected:
  static void SetUpTestSuite() { why_ = corvane_test::sharedXvfb(); }
  static void TearDownTestSuite() { corvane_test::stopSharedXvfb(); }
  void SetUp() override {
    if (!why_.empty()) GTEST_SKIP() << "no X server could be started: " << why_;
    EngineTest::SetUp();
    plr::clearLocalClipboard();
  }
  static std::string why_;
};
std::string XClipboard::why_;

TEST_F(XClipboard, RectangleCopiesAndPastesBackBitForBit) {
  fillRandom(1, 17);
  PLR_ToClipboardRect(10, 10, 60, 30);
  EXPECT_TRUE(plr::localClipboard().empty());  // it went to the display
  EXPECT_TRUE(processAlive(pf::clipboardOwnerPid()));
  // The owner is the small program started from memory, not a fork holding our pages.
  char exe[256] = {};
  const std::string link = "/proc/" + std::to_string(pf::clipboardOwnerPid()) + "/exe";
  ASSERT_GT(readlink(link.c_str(), exe, sizeof exe - 1), 0);
  EXPECT_NE(std::string(exe).find("memfd:corvane-clip"), std::string::npos) << exe;
  ASSERT_EQ(PLR_FromClipboard(), 1);
  EXPECT_EQ(PLR_GetNewRGBAWidth(), 50);
  EXPECT_EQ(PLR_GetNewRGBAHeight(), 20);
  EXPECT_EQ(scratchPixels(), highBytes(1, 10, 10, 50, 20));
}

TEST_F(XClipboard, ForkedOwnerServesBothFormsToo) {
  // Where the owner program cannot start, the fork serves the same picture.
  pf::useClipboardOwnerProgram(false);
  fillRandom(1, 23);
  PLR_ToClipboardRect(3, 4, 40, 30);
  pf::useClipboardOwnerProgram(true);
  char exe[256] = {};
  const std::string link = "/proc/" + std::to_string(pf::clipboardOwnerPid()) + "/exe";
  ASSERT_GT(readlink(link.c_str(), exe, sizeof exe - 1), 0);
  EXPECT_EQ(std::string(exe).find("memfd:"), std::string::npos) << exe;
  ASSERT_EQ(PLR_FromClipboard(), 1);
  EXPECT_EQ(scratchPixels(), highBytes(1, 3, 4, 37, 26));
  const std::string file = tempPath("fork.bmp");
  ASSERT_EQ(std::system(("xclip -selection clipboard -t image/bmp -o > '" + file + "'").c_str()), 0);
  pf::DecodedImage img;
  ASSERT_TRUE(pf::decodeImageFile(file.c_str(), img));
  EXPECT_EQ(img.rgba, highBytes(1, 3, 4, 37, 26));
  std::remove(file.c_str());
}

TEST_F(XClipboard, TransparentCopyStaysTransparent) { expectTransparentRoundTrip(); }

TEST_F(XClipboard, XclipReadsOurPictureInBothForms) {
  fillRandom(1, 18);
  PLR_ToClipboardRect(5, 6, 37, 29);
  const std::vector<uint8_t> want = highBytes(1, 5, 6, 32, 23);
  const std::string targets = tempPath("targets");
  ASSERT_EQ(std::system(("xclip -selection clipboard -t TARGETS -o > '" + targets + "' 2>/dev/null").c_str()), 0);
  std::ifstream t(targets);
  const std::string list((std::istreambuf_iterator<char>(t)), std::istreambuf_iterator<char>());
  EXPECT_NE(list.find("image/png"), std::string::npos) << list;
  EXPECT_NE(list.find("image/bmp"), std::string::npos) << list;
  std::remove(targets.c_str());
  for (const char* type : {"image/png", "image/bmp"}) {
    const std::string file = tempPath("out");
    ASSERT_EQ(std::system(("xclip -selection clipboard -t " + std::string(type) + " -o > '" + file + "'").c_str()), 0);
    pf::DecodedImage img;
    ASSERT_TRUE(pf::decodeImageFile(file.c_str(), img)) << type;
    EXPECT_EQ(img.type, std::string(type) == "image/png" ? pf::ImageType::PNG : pf::ImageType::BMP);
    EXPECT_EQ(img.width, 32);
    EXPECT_EQ(img.height, 23);
    EXPECT_EQ(img.rgba, want) << type;
    std::remove(file.c_str());
  }
}

TEST_F(XClipboard, WeReadWhatXclipOffers) {
  // PNG with alpha, kept as it is.
  std::vector<uint8_t> rgba(9 * 4 * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 13);
  std::vector<uint8_t> png;
  ASSERT_TRUE(pf::encodePNG(rgba.data(), 9, 4, 4, 0, png));
  const std::string file = tempPath("in.png");
  ASSERT_TRUE(writeBytes(file, png));
  ASSERT_TRUE(xclipOffers(file, "image/png"));
  ASSERT_EQ(PLR_FromClipboard(), 1);
  EXPECT_EQ(PLR_GetNewRGBAWidth(), 9);
  EXPECT_EQ(scratchPixels(), rgba);
  // Noise of 1.7 MB, which xclip sends in INCR pieces.
  std::mt19937 rng(5);
  std::vector<uint8_t> noise(700 * 600 * 4);
  for (auto& b : noise) b = uint8_t(rng());
  ASSERT_TRUE(pf::encodePNG(noise.data(), 700, 600, 4, 0, png));
  ASSERT_GT(png.size(), size_t(1) << 20);
  ASSERT_TRUE(writeBytes(file, png));
  ASSERT_TRUE(xclipOffers(file, "image/png"));
  ASSERT_EQ(PLR_FromClipboard(), 1);
  EXPECT_EQ(scratchPixels(), noise);
  // A 32-bit BMP whose alpha is 0 everywhere comes in opaque.
  std::vector<uint8_t> clear(rgba);
  for (size_t i = 3; i < clear.size(); i += 4) clear[i] = 0;
  std::vector<uint8_t> bmp;
  ASSERT_TRUE(pf::encodeBMP32(clear.data(), 9, 4, bmp));
  ASSERT_TRUE(writeBytes(file, bmp));
  ASSERT_TRUE(xclipOffers(file, "image/bmp"));
  ASSERT_EQ(PLR_FromClipboard(), 1);
  const std::vector<uint8_t> got = scratchPixels();
  ASSERT_EQ(got.size(), clear.size());
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], (i % 4 == 3) ? 255 : clear[i]) << i;
  std::remove(file.c_str());
}

TEST_F(XClipboard, TextOrDamagedPicturesGiveZeroAndKeepTheScratchImage) {
  makeScratch(3, 2, 77);
  const std::string file = tempPath("text");
  ASSERT_TRUE(writeBytes(file, {'h', 'e', 'l', 'l', 'o'}));
  ASSERT_TRUE(xclipOffers(file, "UTF8_STRING"));
  EXPECT_EQ(PLR_FromClipboard(), 0);
  // A PNG header claiming 20000 x 20000 over almost no data.
  std::vector<uint8_t> png;
  const uint8_t tiny[4] = {1, 2, 3, 4};
  ASSERT_TRUE(pf::encodePNG(tiny, 1, 1, 4, 0, png));
  for (size_t at : {size_t(16), size_t(20)}) {  // IHDR width and height
    png[at] = 0;
    png[at + 1] = 0;
    png[at + 2] = 0x4E;
    png[at + 3] = 0x20;
  }
  ASSERT_TRUE(writeBytes(file, png));
  ASSERT_TRUE(xclipOffers(file, "image/png"));
  EXPECT_EQ(PLR_FromClipboard(), 0);
  EXPECT_EQ(PLR_FromClipboardInto(0, 0, 0), 0);
  EXPECT_EQ(PLR_GetNewRGBAWidth(), 3);
  std::remove(file.c_str());
}

TEST_F(XClipboard, LargePictureTravelsInPieces) {
  // Noise does not compress: the 4.8 MB PNG is above the owner's piece size and goes in
  // INCR pieces.
  makeDocument(1200, 1000);
  fillRandom(1, 19);
  PLR_ToClipboard();
  ASSERT_EQ(PLR_FromClipboard(), 1);
  EXPECT_EQ(scratchPixels(), highBytes(1, 0, 0, 1200, 1000));
}

TEST_F(XClipboard, RepeatedCopiesAndCapturesLeaveNothingBehind) {
  makeDocument(16, 16);
  fillRandom(1, 20);
  // Warm up once so lazily made state is in place before counting.
  PLR_ToClipboard();
  ASSERT_EQ(PLR_ScreenCapture(), 1);
  PLR_DeleteNewRGBA();
  const size_t fds = openDescriptors();
  const size_t heap = mallinfo2().uordblks;
  std::set<pid_t> owners;
  for (int i = 0; i < 200; ++i) {
    PLR_ToClipboard();
    owners.insert(pf::clipboardOwnerPid());
    ASSERT_EQ(PLR_ScreenCapture(), 1);
    PLR_DeleteNewRGBA();
  }
  EXPECT_EQ(owners.size(), 200u);
  EXPECT_EQ(openDescriptors(), fds);
  EXPECT_EQ(zombieChildren(), 0);
  // Every owner but the last has handed over and gone.
  const pid_t last = pf::clipboardOwnerPid();
  for (int i = 0; i < 200; ++i) {
    bool any = false;
    for (pid_t p : owners) any = any || (p != last && processAlive(p));
    if (!any) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (pid_t p : owners) {
    if (p != last) {
      EXPECT_FALSE(processAlive(p)) << p;
    }
  }
  EXPECT_TRUE(processAlive(last));
  EXPECT_LT(mallinfo2().uordblks, heap + (1u << 20));
}

TEST_F(XClipboard, CaptureGivesTheRootWindowAsDrawn) {
  ASSERT_TRUE(corvane_test::fillRootRectangle(0xFF0000, 0, 0, 160, 240));
  ASSERT_TRUE(corvane_test::fillRootRectangle(0x00FF00, 160, 0, 160, 240));
  ASSERT_TRUE(corvane_test::fillRootRectangle(0x123456, 10, 20, 30, 40));

  ASSERT_EQ(PLR_ScreenCapture(), 1);
  const plr::ScratchImage& s = plr::doc().newRGBA;
  ASSERT_EQ(s.width, 320);
  ASSERT_EQ(s.height, 240);
  auto at = [&](int x, int y) { return s.pixels + (size_t(y) * 320 + x) * 4; };
  auto is = [](const uint8_t* p, uint8_t r, uint8_t g, uint8_t b) {
    return p[0] == r && p[1] == g && p[2] == b && p[3] == 255;
  };
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      const bool box = x >= 10 && x < 40 && y >= 20 && y < 60;
      const uint8_t* p = at(x, y);
      const bool ok = box ? is(p, 0x12, 0x34, 0x56) : x < 160 ? is(p, 255, 0, 0) : is(p, 0, 255, 0);
      ASSERT_TRUE(ok) << x << "," << y;
    }
  // The reference conversion, and XGetImage in place of shared memory, give the same picture.
  const std::vector<uint8_t> fast = scratchPixels();
  pf::setFastPathsEnabled(false);
  ASSERT_EQ(PLR_ScreenCapture(), 1);
  pf::setFastPathsEnabled(true);
  EXPECT_EQ(scratchPixels(), fast);
  pf::useSharedMemoryCapture(false);
  ASSERT_EQ(PLR_ScreenCapture(), 1);
  pf::useSharedMemoryCapture(true);
  EXPECT_EQ(scratchPixels(), fast);

  // Into the current layer at (0, 0), through the mask; the scratch image is gone after.
  plr::SelectionMaskState& m = plr::doc().mask;
  for (int i = 0; i < 100 * 100; ++i) m.pixels[i] = (i % 100) < 50 ? 0xFFFF : 0;
  m.enabled = 1;
  ASSERT_EQ(PLR_ScreenCaptureInto(), 1);
  EXPECT_EQ(plr::doc().newRGBA.pixels, nullptr);
  EXPECT_EQ(px(1, 15, 25)[0], 0x1200);
  EXPECT_EQ(px(1, 15, 25)[3], 0xFF00);
  EXPECT_EQ(px(1, 45, 5)[0], 0xFF00);
  EXPECT_EQ(px(1, 60, 5)[3], 0);  // protected
}

TEST(NoDisplay, CaptureGivesZeroAndKeepsTheScratchImage) {
  corvane_test::ScopedDisplayEnv none("");
  PLR_CreateImage(nullptr, 10, 10, 16, 0);
  ASSERT_TRUE(plr::createNewRGBA(2, 2));
  EXPECT_EQ(PLR_ScreenCapture(), 0);
  EXPECT_NE(plr::doc().newRGBA.pixels, nullptr);
  EXPECT_EQ(PLR_GetNewRGBAWidth(), 2);
  PLR_DeleteNewRGBA();
  PLR_DeleteImage();
}

}  // namespace
