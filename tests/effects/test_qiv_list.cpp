// The effect list, its templates, the working buffers and the three calling orders.
#include <climits>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/state.h"
#include "support/qiv_fixture.h"

namespace {

using qivtest::QivTest;

// The default records as the format defines them: effect, record bytes, then words 3 onward.
const char* const kTemplateRows[] = {
    "1 76 0 80 40 45 1 255 255 255 255 0 0 0 0 0 50 1",
    "2 76 0 40 40 0 1 255 255 255 255 0 0 0 0 0 50 1",
    "3 76 0 40 20 20 1 255 255 255 255 0 0 0 0 0 50 1",
    "4 76 0 10 4 64 128 1 255 255 255 255 0 0 0 0 50 1",
    "5 52 0 50 255 255 255 255 0 0 0 1",
    "6 32 120 1 1 50 1",
    "7 20 1 0",
    "8 16 0",
    "9 16 100",
    "10 24 100 100 100",
    "11 60 0 64 64 255 255 255 255 0 0 0 0 1",
    "12 16 0",
    "13 40 32 32 2 2 0 0 1",
    "14 36 32 32 16 16 1 0",
    "15 32 255 0 0 0 0",
    "16 28 255 32 1 0",
    "17 20 1 1",
    "18 20 0 0",
    "19 24 25 0 0",
    "20 60 0 50 40 0 255 255 255 255 0 0 0 0",
    "21 60 0 1 1 0 255 255 255 255 0 0 0 0",
    "22 24 16 0 0",
    "23 36 8 45 100 0 1 0",
    "24 56 1 1 128 128 255 255 255 255 0 0 0",
    "25 16 1",
    "26 16 1",
    "27 24 128 1 1",
    "28 24 256 256 256",
    "29 16 0",
    "30 24 64 192 0",
    "31 16 100",
    "32 24 180 100 100",
    "33 32 255 0 0 0 0",
    "34 16 0",
    "35 24 1 1 0",
    "36 16 0",
    "37 68 0 50 128 5 1 255 255 255 255 0 0 0 0 50",
    "38 20 0 0",
    "39 24 0 64 2",
    "40 56 40 255 0 0 0 1 0 0 0 0 0",
    "41 20 0 0",
    "42 56 4 4 1 0 255 0 0 0 50 1 0",
    "43 60 0 250 1 255 255 255 255 0 0 0 0 50",
    "44 36 0 0 0 0 0 0",
    "45 32 120 1 1 0 1",
    "46 20 5 90",
    "47 56 40 255 0 0 0 16777215 0 1 50 1 0",
    "48 48 128 255 255 255 255 0 0 6 0",
    "49 28 0 0 2 0",
    "50 32 100 0 0 1 0",
    "51 24 0 100 1",
    "52 16 1",
    "53 36 1 16777215 255 0 0 4",
    "54 20 0 0",
    "55 52 0 255 255 255 255 0 0 0 0 1",
    "56 40 0 20 0 0 0 0 0",
    "57 24 1 50 1",
    "58 80 0 16 4 3 0 1 255 255 255 255 0 0 0 0 50 1 50",
    "59 68 0 80 5 1 1 255 255 255 50 1 255 0 0 0",
};

class ListTest : public QivTest {};

// The number packs the characters of 2.5 one per byte: 50 x 65536 + 46 x 256 + 53 = 3288629.
TEST_F(ListTest, VersionIsTwoPointFive) {
  EXPECT_EQ(QIV_GetVersion(), 3288629);
  EXPECT_EQ(QIV_GetVersion(), ('2' << 16) | ('.' << 8) | '5');
}

// Each row is parsed and checked against its own byte count before the library is asked, so a
// typing slip in the table fails separately from a wrong template.
TEST_F(ListTest, EveryTemplateReadsBack) {
  ASSERT_EQ(sizeof kTemplateRows / sizeof kTemplateRows[0], 59u);
  for (int n = 1; n <= 59; ++n) {
    std::istringstream row(kTemplateRows[n - 1]);
    int effect = 0, bytes = 0;
    row >> effect >> bytes;
    std::vector<int> defaults;
    for (int v; row >> v;) defaults.push_back(v);
    ASSERT_EQ(effect, n);
    // Three leading words take 12 bytes and each default adds 4. Row 9 has one default, so 12 + 4
    // = 16.
    ASSERT_EQ(bytes, 12 + 4 * static_cast<int>(defaults.size())) << "row " << n;

    ASSERT_EQ(QIV_AddEffect(n, 1), 1) << n;
    // Nothing is removed between additions, so effect n sits at index n - 1.
    const int index = n - 1;
    // Word 0 is the record size in bytes, word 1 the effect number and word 2 the disable flag,
    // which starts at 0.
    EXPECT_EQ(QIV_GetEffectValue(index, 0), bytes) << n;
    EXPECT_EQ(QIV_GetEffectValue(index, 1), n);
    EXPECT_EQ(QIV_GetEffectValue(index, 2), 0);
    for (size_t k = 0; k < defaults.size(); ++k)
      EXPECT_EQ(QIV_GetEffectValue(index, 3 + static_cast<int>(k)), defaults[k]) << "effect " << n << " word " << 3 + k;
    // The size divided by 4 is the first word past the end. Reading it must give 0 rather than a
    // word of whatever follows.
    EXPECT_EQ(QIV_GetEffectValue(index, bytes / 4), 0) << "no word past the record";
    EXPECT_EQ(qiv::state().list.WrapFlag[index], 1);
  }
  EXPECT_EQ(qiv::state().list.count(), 59);
}

// A refused number must leave no trace: no record, no slot count and, after QIV_Finish, an empty
// header.
TEST_F(ListTest, NumbersOutsideTheCatalogueAreRefused) {
  for (int n : {0, 60, -1, INT_MIN, INT_MAX}) EXPECT_EQ(QIV_AddEffect(n, 1), 0) << n;
  EXPECT_EQ(qiv::state().list.count(), 0);
  EXPECT_EQ(qiv::state().slotBufferCount, 0);
  EXPECT_EQ(QIV_Finish(), 0);
  EXPECT_EQ(qiv::state().header.effectCount, 0);
  EXPECT_EQ(qiv::state().header.width, 0);
  EXPECT_EQ(qiv::state().header.height, 0);
}

TEST_F(ListTest, AddEffectSetsSlotCountSelectorAndWrapByte) {
  // Cleared first, so the 1 seen below must come from adding the effect.
  qiv::state().GeneratorSelector = 0;
  ASSERT_EQ(QIV_AddEffect(59, 0x1200), 1);
  EXPECT_EQ(qiv::state().slotBufferCount, 1);
  EXPECT_EQ(qiv::state().GeneratorSelector, 1);
  EXPECT_EQ(qiv::state().list.WrapFlag[0], 0);   // low byte of 0x1200
  // The first six words of the row for effect 59: size, number, disable flag, then its first three
  // defaults.
  const int want[] = {68, 59, 0, 0, 80, 5};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(QIV_GetEffectValue(0, k), want[k]);
  EXPECT_EQ(qiv::state().header.effectCount, 1);
}

TEST_F(ListTest, GetAndSetRefuseIndexAndSlotOutOfRange) {
  ASSERT_EQ(QIV_AddEffect(9, 1), 1);   // 16 bytes: words 0..3
  QIV_SetEffectValue(0, 3, 250);
  EXPECT_EQ(QIV_GetEffectValue(0, 3), 250);
  // Index 1 is just past the single record and slot 4 just past its last word. The extremes would
  // overflow a careless offset calculation.
  const struct { int index, slot; } bad[] = {{-1, 3}, {1, 3}, {INT_MAX, 3}, {INT_MIN, 0},
                                              {0, -1}, {0, 4}, {0, INT_MAX}, {0, INT_MIN}};
  for (const auto& b : bad) {
    QIV_SetEffectValue(b.index, b.slot, 12345);
    EXPECT_EQ(QIV_GetEffectValue(b.index, b.slot), 0) << b.index << "," << b.slot;
  }
  // Checks that none of the refused writes landed in the record that does exist.
  for (int k = 0; k < 4; ++k) EXPECT_NE(QIV_GetEffectValue(0, k), 12345);
}

TEST_F(ListTest, ListHoldsAtMost16384Records) {
  for (int i = 0; i < qiv::kMaxRecords; ++i) ASSERT_EQ(QIV_AddEffect(8, 1), 1) << i;
  EXPECT_EQ(QIV_AddEffect(8, 1), 0);
  // The refused addition is not counted.
  EXPECT_EQ(QIV_Finish(), qiv::kMaxRecords);
}

// QIV_Initialize resets the slot count but leaves the records, so the next effect goes in at index
// 1 and QIV_Finish counts both.
TEST_F(ListTest, InitializeKeepsTheList) {
  ASSERT_EQ(QIV_AddEffect(8, 1), 1);
  QIV_Initialize();
  EXPECT_EQ(qiv::state().slotBufferCount, 0);
  ASSERT_EQ(QIV_AddEffect(9, 0), 1);
  EXPECT_EQ(qiv::state().list.count(), 2);
  EXPECT_EQ(QIV_GetEffectValue(1, 1), 9);
  EXPECT_EQ(QIV_Finish(), 2);
}

TEST_F(ListTest, BufferGeometry) {
  ASSERT_EQ(QIV_AddEffect(8, 1), 1);
  ASSERT_EQ(QIV_InitBuffers_WH(7, 3), 1);
  const qiv::LibraryState& s = qiv::state();
  EXPECT_EQ(s.WorkingWidth, 7);
  EXPECT_EQ(s.WorkingHeight, 3);
  EXPECT_EQ(s.PictureWidth, 7);   // header width 0: the given size
  // Eight rows are allocated beyond the picture height: 3 + 8 = 11 rows of 7 pixels at 4 bytes.
  EXPECT_EQ(s.ImageBuffer.size(), 11u * 7 * 4);
  EXPECT_EQ(s.LayerBuffer.size(), 11u * 7 * 4);
  // One effect was added, so there is one slot buffer; asking for slot 1 below gives null.
  ASSERT_EQ(s.SlotBuffers.size(), 1u);
  EXPECT_EQ(s.SlotBuffers[0].size(), 11u * 7 * 4);
  ASSERT_EQ(s.RowOffsetTable.size(), 3u);
  // A row begins at y x width x 4 bytes, so row 2 of a 7-wide picture begins at 56.
  EXPECT_EQ(s.RowOffsetTable[2], 2u * 7 * 4);
  for (size_t i = 0; i < s.LayerBuffer.size(); ++i) ASSERT_EQ(s.LayerBuffer.data()[i], 0);
  EXPECT_EQ(qiv::state().SlotBuffer(1), nullptr);
  EXPECT_NE(qiv::state().SlotBuffer(0), nullptr);
}

// Allocating again replaces the buffers (LeakSanitizer sees any leak) and a refused size leaves
// none behind.
TEST_F(ListTest, BuffersAllocatedTwiceDoNotLeak) {
  ASSERT_EQ(QIV_AddEffect(8, 1), 1);
  ASSERT_EQ(QIV_InitBuffers_WH(16, 16), 1);
  ASSERT_EQ(QIV_InitBuffers_WH(8, 4), 1);
  EXPECT_EQ(qiv::state().ImageBuffer.size(), 12u * 8 * 4);
  const struct { int w, h; } bad[] = {{0, 4}, {4, 0}, {-3, 4}, {4, INT_MIN}, {98305, 1}, {1, 98305}};
  // A refused size also drops the buffers from the earlier successful call, so a caller has to
  // allocate again before running anything.
  for (const auto& b : bad) {
    EXPECT_EQ(QIV_InitBuffers_WH(b.w, b.h), 0) << b.w << "x" << b.h;
    EXPECT_FALSE(qiv::state().buffersReady());
    EXPECT_FALSE(qiv::state().ImageBuffer);
  }
  // Works because the refused sizes did not overwrite the stored working size.
  EXPECT_EQ(QIV_InitBuffers(), 1);   // the working size of the last allocation, 8 x 4
  EXPECT_EQ(qiv::state().ImageBuffer.size(), 12u * 8 * 4);
  EXPECT_EQ(QIV_Finish(), 1);
}

TEST_F(ListTest, ExecuteScriptOnImageWithEmptyListKeepsPixels) {
  std::vector<uint8_t> pixels(6 * 5 * 4);
  // 7 is odd, so the 120 bytes all differ and a swapped or shifted byte would show.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + 3);
  const std::vector<uint8_t> before = pixels;
  // Success is 1 here, even with no records to run; the value is not a record count.
  EXPECT_EQ(QIV_ExecuteScriptOnImage(pixels.data(), 6, 5), 1);
  EXPECT_EQ(pixels, before);
  EXPECT_FALSE(qiv::state().buffersReady());   // freed at its end
  EXPECT_EQ(qiv::state().ImageRunFlag, 0);
}

TEST_F(ListTest, FailedImageRunLeavesPixelsAndClearsTheRunFlag) {
  std::vector<uint8_t> pixels(16, 0x5A);
  // An enabled invert would change every colour byte, so a run that went ahead despite bad
  // arguments could not pass unnoticed.
  ASSERT_EQ(QIV_AddEffect(29, 1), 1);
  EXPECT_EQ(QIV_ExecuteScriptOnImage(pixels.data(), 0, 2), 0);
  EXPECT_EQ(QIV_ExecuteScriptOnImage(pixels.data(), 2, -2), 0);
  EXPECT_EQ(QIV_ExecuteScriptOnImage(nullptr, 2, 2), 0);
  EXPECT_EQ(qiv::state().ImageRunFlag, 0);
  EXPECT_EQ(pixels, std::vector<uint8_t>(16, 0x5A));
  // Set by hand to show that QIV_Finish clears the flag itself, whatever a run left behind.
  qiv::state().ImageRunFlag = 1;
  QIV_Finish();
  EXPECT_EQ(qiv::state().ImageRunFlag, 0);
}

// Calling order 1 with a disabled record: the image and its fourth bytes come back unchanged.
TEST_F(ListTest, DisabledRecordLeavesTheImage) {
  std::vector<uint8_t> pixels(4 * 4 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(255 - i);
  const std::vector<uint8_t> before = pixels;
  ASSERT_EQ(QIV_AddEffect(29, 1), 1);   // invert
  // Word 2 set to 1 turns the record off without removing it, which is why QIV_Finish below still
  // counts it.
  QIV_SetEffectValue(0, 2, 1);
  EXPECT_EQ(QIV_ExecuteScriptOnImage(pixels.data(), 4, 4), 1);
  EXPECT_EQ(pixels, before);
  EXPECT_EQ(QIV_Finish(), 1);
}

TEST_F(ListTest, ExecuteScriptCountsDisabledRecordsAndStartsBlank) {
  for (int n : {29, 8, 31}) ASSERT_EQ(QIV_AddEffect(n, 1), 1);
  for (int i = 0; i < 3; ++i) QIV_SetEffectValue(i, 2, 1);
  ASSERT_EQ(QIV_InitBuffers_WH(3, 2), 1);
  // Old contents are planted so that the zeros expected in the output prove that the run clears
  // the image first.
  std::memset(qiv::state().ImageBuffer.data(), 0xAB, qiv::state().ImageBuffer.size());
  std::vector<uint8_t> out(3 * 2 * 4, 0xCD);
  // Unlike QIV_ExecuteScriptOnImage, this returns the number of records, disabled ones included.
  EXPECT_EQ(QIV_ExecuteScript(out.data()), 3);
  EXPECT_EQ(out, std::vector<uint8_t>(24, 0));
}

TEST_F(ListTest, ExecuteScriptWithoutBuffersWritesNothing) {
  ASSERT_EQ(QIV_AddEffect(8, 1), 1);
  std::vector<uint8_t> out(64, 0xCD);
  EXPECT_EQ(QIV_ExecuteScript(out.data()), 0);
  EXPECT_EQ(out, std::vector<uint8_t>(64, 0xCD));
  // With buffers now in place, the null output pointer is the remaining reason for the 0.
  ASSERT_EQ(QIV_InitBuffers_WH(2, 2), 1);
  EXPECT_EQ(QIV_ExecuteScript(nullptr), 0);
}

TEST_F(ListTest, FinishFreesEverything) {
  for (int n : {1, 40, 47}) ASSERT_EQ(QIV_AddEffect(n, 1), 1);
  ASSERT_EQ(QIV_InitBuffers_WH(4, 4), 1);
  EXPECT_EQ(QIV_Finish(), 3);
  // A reference to the live state taken after QIV_Finish, so the checks see what it left.
  const qiv::LibraryState& s = qiv::state();
  EXPECT_EQ(s.list.count(), 0);
  EXPECT_FALSE(s.buffersReady());
  EXPECT_EQ(s.slotBufferCount, 0);
  // A second call finds an empty list and returns 0, so finishing twice does no harm.
  EXPECT_EQ(QIV_Finish(), 0);
}

TEST_F(ListTest, PictureRecordsAddedWithoutPictureHoldNone) {
  ASSERT_EQ(QIV_AddEffect(40, 1), 1);
  ASSERT_EQ(QIV_InitBuffers_WH(4, 4), 1);
  EXPECT_EQ(qiv::RecordPicture(*qiv::state().list.record(0)), nullptr);
  // The template puts 40 in word 3. A negative value there must not make the record appear to hold
  // a picture.
  QIV_SetEffectValue(0, 3, -4);
  EXPECT_EQ(qiv::RecordPicture(*qiv::state().list.record(0)), nullptr);
}

}  // namespace
