// Document lifecycle, random arrays, last error, host queries.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "document/document.h"
#include "platform/host/memory.h"
#include "platform/host/system.h"
#include "support/engine_fixture.h"

using corvane_test::EngineTest;
using plr::doc;

// Checks how the engine document is created, resized and deleted, and what the calls around it
// report, by making PLR_ calls and then reading the shared state through doc(), which stays
// readable after PLR_DeleteImage. Plain TEST cases make the document they need, while EngineTest
// cases start from the fixture's. Running out of memory is staged with pf::failAllocationsAfter,
// and -1 must switch it off again before a call that is meant to succeed. The rename cases work on
// real files and remove them at the end.
TEST(DocumentSize, SizeRuleTable) {
  // A side below 0 or above 10000 becomes 100, and the ends of that range are kept: -5 x 20000
  // gives 100 x 100, 10000 x 1 stays, and 0 x 0 stays zero instead of taking the default.
  struct Case {
    int w, h, expectW, expectH;
  } cases[] = {{-5, 20000, 100, 100}, {10000, 1, 10000, 1}, {0, 0, 0, 0}, {10001, -1, 100, 100}, {800, 600, 800, 600}};
  for (const Case& c : cases) {
    PLR_CreateImage(nullptr, c.w, c.h, 999, 32);
    EXPECT_EQ(doc().width, c.expectW) << c.w;
    EXPECT_EQ(doc().height, c.expectH) << c.h;
    // Counted in channel values, four to a pixel, not in bytes: a width of 800 gives 3200.
    EXPECT_EQ(doc().rowElems, c.expectW * 4);
    PLR_DeleteImage();
  }
}

TEST(DocumentSize, ZeroCanvasMakesEveryCallHarmless) {
  PLR_CreateImage(nullptr, 0, 0, 999, 32);
  EXPECT_FALSE(plr::hasCanvas());
  PLR_SetLayer(1);
  PLR_SaveUndoBuffer();
  PLR_Undo();
  PLR_CreateTexture(1);
  PLR_CreatePaintLayer(100, "Normal");
  PLR_SetColorAlpha(1, 2, 3);
  PLR_InvertAlpha_RGBA32(nullptr);
  // PLR_CreatePaintLayer ran above, yet without a canvas it must leave no pixel store behind.
  EXPECT_EQ(doc().paintLayer.pixels, nullptr);
  PLR_DeleteImage();
}

TEST(DocumentSize, MaxBrushIsBounded) {
  for (int given : {-3, 0, 5000}) {
    PLR_CreateImage(nullptr, 10, 10, given, 32);
    EXPECT_GE(doc().maxBrush, 1);
    EXPECT_LE(doc().maxBrush, 999);
    EXPECT_EQ(doc().maxBrushRowElems, doc().maxBrush * 4);
    PLR_DeleteImage();
  }
}

TEST_F(EngineTest, CreateImageSetsFreshStores) {
  PLR_SetLastError("earlier");
  PLR_CreateImage(nullptr, 30, 20, 16, 32);
  const plr::EngineDocument& d = doc();
  // 0xFFFF lets a pixel be painted in full and 0 protects it, so a new document starts with
  // nothing protected.
  for (size_t i = 0; i < 30 * 20; ++i) ASSERT_EQ(d.mask.pixels[i], 0xFFFF);
  EXPECT_EQ(d.mask.enabled, 1);
  EXPECT_EQ(d.mask.rowBytes, 60);
  for (size_t i = 0; i < 16 * 16 * 4; ++i) ASSERT_EQ(d.pickup.pixels[i], 0);
  EXPECT_EQ(d.view.viewFactor, 1);
  EXPECT_EQ(d.view.imageFactor, 1);
  EXPECT_STREQ(PLR_GetLastError(), "earlier");
  EXPECT_EQ(d.current, nullptr);
  // 6000 / 1024 is 5 in integer division. The budget is charged by the create itself, before any
  // undo is saved, and the exact match shows that nothing of the fixture document is still
  // counted.
  EXPECT_EQ(d.undo.budget.usageKB, 30 * 20 * 10 / 1024);
}

TEST_F(EngineTest, CreateImageWithoutDeleteFreesOldSizedStores) {
  PLR_CreatePaintLayer(100, "Normal");
  PLR_SetLayerOptions(2, 1, 0, 100, "Texturize3");
  ASSERT_EQ(PLR_CreateLayer(2, 100, 100), 1);
  PLR_CreateTexture(2);
  ASSERT_NE(doc().texture, nullptr);
  // No PLR_DeleteImage comes first, so the create itself must free what the old document held,
  // slot 1 included.
  PLR_CreateImage(nullptr, 300, 10, 16, 32);
  // A paint layer or Texture of the old size would be indexed at the new width.
  EXPECT_EQ(doc().paintLayer.pixels, nullptr);
  EXPECT_EQ(doc().texture, nullptr);
  EXPECT_EQ(doc().slots[1].pixels, nullptr);
}

TEST(RandomArrays, FirstBytesAreTheFirstDrawsAfterSeeding) {
  // state = state x 214013 + 2531011; draw = (state >> 16) & 0x7FFF.
  // Seed 12345: draws 7584, 19164, 25795, 22125.
  PLR_SetRandomSeed(12345);
  PLR_CreateImage(nullptr, 8, 8, 8, 32);
  // Each byte is a draw modulo the divisor: 7584 % 255 = 189 and 7584 % 254 = 218. Both arrays
  // begin with the same four draws, so the second must not carry on where the first one stopped.
  const uint8_t want255[] = {189, 39, 40, 195}, want254[] = {218, 114, 141, 27};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(doc().rand255.data[i], want255[i]);
    EXPECT_EQ(doc().rand254.data[i], want254[i]);
  }
  EXPECT_EQ(doc().rand255.length, 1000000);
  std::string first(reinterpret_cast<char*>(doc().rand255.data), 1000000);
  PLR_DeleteImage();
  // No seed is set again, yet all 1000000 bytes must repeat. The first array was copied out
  // because its pointer need not survive the delete.
  PLR_CreateImage(nullptr, 8, 8, 8, 32);
  EXPECT_EQ(first, std::string(reinterpret_cast<char*>(doc().rand255.data), 1000000));
  PLR_DeleteImage();
}

TEST(RandomArrays, SeedZeroGeneratorVector) {
  PLR_SetRandomSeed(0);
  EXPECT_EQ(plr::engineRandom(), 38);
  EXPECT_EQ(plr::engineRandom(), 7719);
  EXPECT_EQ(plr::engineRandom(), 21238);
}

TEST(LastError, TruncatesAt511AndAcceptsNull) {
  std::string text(600, 'x');
  // Index 510 holds the last character that fits, so a 'y' at the end shows the cut falls after
  // exactly 511 characters.
  text[510] = 'y';
  PLR_SetLastError(text.c_str());
  const std::string got = PLR_GetLastError();
  EXPECT_EQ(got.size(), 511u);
  EXPECT_EQ(got.back(), 'y');
  PLR_SetLastError(nullptr);
  EXPECT_STREQ(PLR_GetLastError(), "");
}

TEST(Lifecycle, DeleteImageTwiceStoresNoText) {
  PLR_CreateImage(nullptr, 10, 10, 8, 32);
  PLR_SetLastError("None");
  PLR_DeleteImage();
  PLR_DeleteImage();
  EXPECT_STREQ(PLR_GetLastError(), "None");
  EXPECT_EQ(doc().mask.pixels, nullptr);
  EXPECT_EQ(doc().undo.back.pixels, nullptr);
  EXPECT_EQ(doc().undo.budget.usageKB, 0);
}

TEST(Lifecycle, AllocationFailureStoresTheFixedText) {
  PLR_SetLastError("None");
  // Lets three allocations through and fails the next, so the create stops with part of its stores
  // made; PLR_DeleteImage must then cope with such a half-built document.
  pf::failAllocationsAfter(3);
  PLR_CreateImage(nullptr, 50, 50, 8, 32);
  pf::failAllocationsAfter(-1);
  EXPECT_STREQ(PLR_GetLastError(), "CreateImage Excpt");
  PLR_DeleteImage();
  EXPECT_STREQ(PLR_GetLastError(), "CreateImage Excpt");
}

TEST_F(EngineTest, NewSizeKeepsLayersDropsPaintLayerTextureAndUndo) {
  setPx(1, 3, 4, 1, 2, 3, 4);
  PLR_SetLayerOptions(1, 1, 1, 50, "Multiply");
  PLR_CreatePaintLayer(100, "Normal");
  PLR_SetLayerOptions(2, 1, 0, 100, "Texturize3");
  PLR_CreateLayer(2, 100, 100);
  PLR_CreateTexture(2);
  PLR_SaveUndoBuffer();
  ASSERT_EQ(PLR_CanUndo(), 1);
  // The layers are 100 x 100 already and stay valid, but the paint layer, the Texture and the undo
  // state are dropped all the same.
  PLR_NewSize(nullptr, 100, 100, 64, 32);
  EXPECT_EQ(px(1, 3, 4)[3], 4);
  EXPECT_EQ(doc().slots[1].opacity, 128);
  EXPECT_EQ(doc().slots[1].blendIndex, 1);
  EXPECT_EQ(doc().paintLayer.pixels, nullptr);
  EXPECT_EQ(doc().texture, nullptr);
  EXPECT_EQ(PLR_CanUndo(), 0);
  EXPECT_EQ(PLR_GetLayerNum(), 1);
}

TEST(HostQueries, MemoryAndColours) {
  EXPECT_GT(PLR_GetTotalPhyMemory(), 0u);
  EXPECT_LE(PLR_GetAvailPhyMemory(), PLR_GetTotalPhyMemory());
  EXPECT_GE(PLR_GetTotalPgMemory(), PLR_GetTotalPhyMemory());
  EXPECT_LE(PLR_GetAvailPgMemory(), PLR_GetTotalPgMemory());
  EXPECT_GT(PLR_GetTotalVirMemory(), 0u);
  EXPECT_LE(PLR_GetAvailVirMemory(), PLR_GetTotalVirMemory());
  EXPECT_EQ(PLR_GetWindowBackgroundColor(), 0x00C0C0C0u);
  EXPECT_EQ(PLR_GetWindowTextColor(), 0u);
}

TEST(HostQueries, DisplayChangedIsTestAndClear) {
  PLR_IsDisplayChanged();
  pf::markDisplayChanged();
  // Two marks before one read: the state is a flag and not a counter, so the second read gives 0.
  pf::markDisplayChanged();
  EXPECT_EQ(PLR_IsDisplayChanged(), 1);
  EXPECT_EQ(PLR_IsDisplayChanged(), 0);
}

namespace {
std::string readFile(const std::string& p) {
  std::ifstream f(p);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
// The temporary stream closes at the end of the statement, so the text is in the file before a
// rename looks at it.
void writeFile(const std::string& p, const std::string& s) { std::ofstream(p) << s; }
}  // namespace

TEST(HostQueries, RenameNeverReplacesATarget) {
  char dir[] = "/tmp/corvane_rename_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string a = std::string(dir) + "/a", b = std::string(dir) + "/b", c = std::string(dir) + "/c";
  writeFile(a, "first");
  writeFile(b, "second");
  // POSIX rename would silently replace b, so PLR_RenameFile has to refuse an existing target
  // itself.
  EXPECT_EQ(PLR_RenameFile(a.c_str(), b.c_str()), 0);
  EXPECT_EQ(readFile(a), "first");
  EXPECT_EQ(readFile(b), "second");
  EXPECT_EQ(PLR_RenameFile(a.c_str(), c.c_str()), 1);
  EXPECT_EQ(readFile(c), "first");
  EXPECT_EQ(access(a.c_str(), F_OK), -1);
  EXPECT_EQ(PLR_RenameFile(a.c_str(), c.c_str()), 0);  // source gone
  EXPECT_EQ(PLR_RenameFile(nullptr, c.c_str()), 0);
  std::remove(b.c_str());
  std::remove(c.c_str());
  rmdir(dir);
}

TEST(HostQueries, GridCallsDoNothing) {
  PLR_CreateImage(nullptr, 10, 10, 8, 32);
  PLR_SetGrid(5);
  PLR_SetGridSpacing(7);
  EXPECT_EQ(doc().width, 10);
  PLR_DeleteImage();
}

TEST(RandomArrays, FillWithoutMemoryStoresItsOwnText) {
  PLR_CreateImage(nullptr, 8, 8, 8, 32);
  plr::RandArrayByte a;
  pf::failAllocationsAfter(0);
  EXPECT_FALSE(plr::makeRandArrayByte(a, 255, 100));
  pf::failAllocationsAfter(-1);
  EXPECT_STREQ(PLR_GetLastError(), "MakeRandArrayByte Excpt");
  EXPECT_EQ(a.data, nullptr);
  // A smaller array is remade before a longer fill, never overrun.
  ASSERT_TRUE(plr::makeRandArrayByte(a, 255, 10));
  ASSERT_TRUE(plr::makeRandArrayByte(a, 255, 5000));
  EXPECT_EQ(a.length, 5000);
  plr::deleteRandArrayByte(a);
  EXPECT_EQ(a.data, nullptr);
  // Only data tells whether an array is held; length keeps its old value after the delete.
  EXPECT_EQ(a.length, 5000);
  PLR_DeleteImage();
}

TEST(HostQueries, RenameMovesAcrossFileSystems) {
  struct stat a {}, b {};
  // A plain rename cannot cross file systems, so this case needs two different devices to force
  // the contents to be carried over and the source removed.
  if (stat("/dev/shm", &a) != 0 || stat("/tmp", &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "needs /dev/shm and /tmp on different file systems";
  char dir[] = "/dev/shm/corvane_move_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string from = std::string(dir) + "/page.bin";
  const std::string to = "/tmp/corvane_moved_" + std::to_string(getpid());
  const std::string taken = "/tmp/corvane_taken_" + std::to_string(getpid());
  writeFile(from, std::string(200000, 'p'));
  writeFile(taken, "keep");
  EXPECT_EQ(PLR_RenameFile(from.c_str(), taken.c_str()), 0);
  EXPECT_EQ(readFile(taken), "keep");
  EXPECT_EQ(PLR_RenameFile(from.c_str(), to.c_str()), 1);
  EXPECT_EQ(readFile(to), std::string(200000, 'p'));
  EXPECT_EQ(access(from.c_str(), F_OK), -1);
  std::remove(to.c_str());
  std::remove(taken.c_str());
  rmdir(dir);
}
