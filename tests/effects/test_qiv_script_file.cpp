// Effect script files: round trips through the test writer, the memory cursor, the calling
// orders that load scripts, and malformed files refused without keeping or leaking anything.
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/script_file.h"
#include "core/state.h"
#include "support/qiv_fixture.h"
#include "support/script_writer.h"

namespace {

using qivtest::GetLe32;
using qivtest::PictureRecord;
using qivtest::PutLe32;
using qivtest::ScriptRecord;
using qivtest::ScriptLayout;
using qivtest::TempFile;
using qivtest::TemplateRecord;

// What a load leaves in the library.
struct Loaded {
  // The words are held by value, so a snapshot can still be compared after QIV_Finish has emptied
  // the list.
  std::vector<std::vector<int32_t>> records;
  std::vector<uint8_t> wraps;
  int slots = 0, width = 0, height = 0, selector = 0, count = 0;
  std::vector<uint8_t> header;
  bool operator==(const Loaded& o) const {
    return records == o.records && wraps == o.wraps && slots == o.slots && width == o.width &&
           height == o.height && selector == o.selector && count == o.count && header == o.header;
  }
};

// The records are copied in list order, so two snapshots are equal only when the same records come
// in the same order with the same words.
Loaded Snapshot() {
  const qiv::LibraryState& s = qiv::state();
  Loaded l;
  for (int i = 0; i < s.list.count(); ++i) {
    const qiv::EffectRecord* r = s.list.record(i);
    l.records.emplace_back(r->words(), r->words() + r->wordCount());
  }
  l.wraps = s.list.WrapFlag;
  l.slots = s.slotBufferCount;
  l.width = s.WorkingWidth;
  l.height = s.WorkingHeight;
  l.selector = s.GeneratorSelector;
  l.count = s.header.effectCount;
  const auto* h = reinterpret_cast<const uint8_t*>(&s.header);
  // The header is kept as raw bytes as well, which catches a difference in a field that has no
  // member of its own in Loaded.
  l.header.assign(h, h + qiv::kHeaderBytes);
  return l;
}

class ScriptFileTest : public qivtest::QivTest {
 protected:
  // Loads bytes through the file loader and, separately, the memory loader; both must agree.
  Loaded LoadBoth(const std::vector<uint8_t>& bytes) {
    // The file load goes first and its snapshot is kept by value. QIV_Finish and QIV_Initialize
    // come between the two loads, so the memory load can't pass on records left over from the
    // first one. On return the memory-loaded list is still in place, which is why callers can go
    // on to use PictureOf.
    TempFile file(bytes);
    EXPECT_EQ(QIV_LoadScriptFromFile(file.path()), 1);
    const Loaded fromFile = Snapshot();
    QIV_Finish();
    QIV_Initialize();
    EXPECT_EQ(QIV_LoadScriptFromMemory(bytes.data()), 1);
    EXPECT_TRUE(Snapshot() == fromFile) << "memory and file loads differ";
    return fromFile;
  }
  static std::vector<int32_t> Words(const ScriptRecord& r) { return r.words; }
  static const uint8_t* PictureOf(int index) {
    // The picture size is taken from the loaded header at 4 bytes a pixel, so 8 x 6 gives 192.
    // Call this only while the script is loaded, since both the size and the record are read from
    // the library.
    return qiv::state().list.record(index)->picture(
        static_cast<size_t>(qiv::state().header.width) * qiv::state().header.height * 4);
  }
};

TEST_F(ScriptFileTest, RoundTripVersion300WithRawAndPackedPictures) {
  ScriptLayout layout;
  layout.width = 8;
  layout.height = 6;
  layout.slotBufferCount = 3;
  layout.generatorSelector = 0;
  // One wrap byte for each of the five records. The 2 and the 7 must come back as stored, so a
  // loader that reduced them to 0 or 1 would fail here.
  layout.wraps = {1, 0, 2, 0, 7};
  ScriptRecord lines = TemplateRecord(1);
  lines.words[3] = 7;
  lines.words[4] = 9;
  lines.words[2] = 1;
  const auto rawPicture = qivtest::PatternPicture(8, 6, 1);
  const auto packedPicture = qivtest::PatternPicture(8, 6, 2);
  ScriptRecord gamma = TemplateRecord(9);
  gamma.words[3] = 150;
  // The two picture records sit between plain ones, so a wrong length for either, raw or packed,
  // would shift the records read after it and break their comparison.
  layout.records = {lines, PictureRecord(40, rawPicture, false), gamma, PictureRecord(47, packedPicture, true),
                  TemplateRecord(12)};
  const auto bytes = qivtest::BuildScript(layout);

  const Loaded l = LoadBoth(bytes);
  ASSERT_EQ(l.records.size(), 5u);
  EXPECT_EQ(l.count, 5);
  EXPECT_EQ(l.wraps, (std::vector<uint8_t>{1, 0, 2, 0, 7}));
  EXPECT_EQ(l.slots, 3);
  EXPECT_EQ(l.width, 8);
  EXPECT_EQ(l.height, 6);
  EXPECT_EQ(l.selector, 0);
  EXPECT_EQ(l.records[0], lines.words);
  EXPECT_EQ(l.records[2], gamma.words);
  EXPECT_EQ(l.records[4], TemplateRecord(12).words);
  // Picture records: size = head + picture, word 3 = 40, word 13 as stored.
  EXPECT_EQ(l.records[1][0], 56 + 8 * 6 * 4);
  // Word 3 counts the head bytes that follow the first four words: 16 + 40 = 56, the offset of the
  // picture within the record.
  EXPECT_EQ(l.records[1][3], 40);
  // Word 13 is 0 for a raw picture; for a packed one it holds the packed length in bytes.
  EXPECT_EQ(l.records[1][13], 0);
  // Although this picture is packed in the script, word 0 of the loaded record gives the unpacked
  // size, 56 + 192 = 248.
  EXPECT_EQ(l.records[3][0], 56 + 8 * 6 * 4);
  EXPECT_GT(l.records[3][13], 0);
  EXPECT_EQ(l.records[3][8], 16777215);   // Picture B's template words survive under the head
  ASSERT_NE(PictureOf(1), nullptr);
  EXPECT_EQ(std::memcmp(PictureOf(1), rawPicture.data(), rawPicture.size()), 0);
  ASSERT_NE(PictureOf(3), nullptr);
  EXPECT_EQ(std::memcmp(PictureOf(3), packedPicture.data(), packedPicture.size()), 0);
  // The memory cursor ends after the last record.
  uint32_t marker = 0;
  // The memory loader is given no length, so a known word is put after the last record. ReadMemory
  // goes on from where the load stopped; a load that consumed a byte too many or too few would
  // give a different marker.
  std::vector<uint8_t> withTail = bytes;
  PutLe32(withTail, withTail.size(), 0x7A7B7C7D);
  QIV_Finish();
  ASSERT_EQ(QIV_LoadScriptFromMemory(withTail.data()), 1);
  ReadMemory(&marker, 4);
  EXPECT_EQ(marker, 0x7A7B7C7Du);
}

TEST_F(ScriptFileTest, Version299UsesTheDefaultWrapAndHasNoWrapTable) {
  ScriptLayout layout;
  layout.version = 299;
  layout.defaultWrap = 1;
  ScriptRecord first = TemplateRecord(31);
  first.words[3] = 140;
  layout.records = {first, PictureRecord(40, qivtest::PatternPicture(8, 6, 3), true), TemplateRecord(8)};
  const auto bytes = qivtest::BuildScript(layout);
  // Offset 4 in a record is its effect number, so finding 31 at byte 104 shows that the writer put
  // no wrap table in between.
  EXPECT_EQ(GetLe32(bytes, 100 + 4), 31);   // the first record right after the header
  const Loaded l = LoadBoth(bytes);
  // With no table in the file, the header's default wrap is given to each of the three records.
  EXPECT_EQ(l.wraps, (std::vector<uint8_t>{1, 1, 1}));
  EXPECT_EQ(l.records[0][3], 140);
  EXPECT_EQ(l.records[2], TemplateRecord(8).words);
}

TEST_F(ScriptFileTest, ShortAndLongRecords) {
  ScriptLayout layout;
  ScriptRecord head = TemplateRecord(1);   // head only: recordBytes 16, word 3 from the file
  // Four words are 16 bytes, the head alone, so the words after word 3 have to come from the
  // template.
  head.words.resize(4);
  head.words[0] = 16;
  head.words[3] = 42;
  ScriptRecord longer = TemplateRecord(9);   // two words more than its template
  longer.words[3] = 77;
  longer.words.push_back(555);
  longer.words.push_back(666);
  // Six words are 24 bytes. The loader must step over the full 24 in the file even though it keeps
  // only the 16 of the template.
  longer.words[0] = 24;
  layout.records = {head, longer, TemplateRecord(10)};
  const Loaded l = LoadBoth(qivtest::BuildScript(layout));
  // The expected record is the full template, its own size in word 0 included, with only word 3
  // taken from the file.
  std::vector<int32_t> want = TemplateRecord(1).words;
  want[3] = 42;
  EXPECT_EQ(l.records[0], want);
  // The words 555 and 666 are dropped and word 0 goes back to 16, so the stored size describes the
  // record in memory and not the one in the file.
  EXPECT_EQ(l.records[1], (std::vector<int32_t>{16, 9, 0, 77}));
  // This record matches only if the two before it were stepped over by their sizes in the file, 16
  // and 24.
  EXPECT_EQ(l.records[2], TemplateRecord(10).words);
}

TEST_F(ScriptFileTest, HeaderSizesAndSettings) {
  {
    ScriptLayout layout;   // a larger header is skipped up to its size
    // The header structure takes 100 bytes, so 32 more must be skipped before the wrap table.
    // Record 0 would come out wrong if they were not.
    layout.headerSize = 132;
    layout.slotBufferCount = 0;   // 0 means one slot buffer
    layout.generatorSelector = 1;
    layout.records = {TemplateRecord(9)};
    const Loaded l = LoadBoth(qivtest::BuildScript(layout));
    EXPECT_EQ(l.slots, 1);
    EXPECT_EQ(l.selector, 1);
    EXPECT_EQ(l.records[0], TemplateRecord(9).words);
  }
  {
    ScriptLayout layout;   // a 24-byte header: the later fields read as 0
    // 24 bytes reach just past the height at offset 20, so the effect count, width and height are
    // still there. The slot count at 92 lies outside, so the 9 set below must not take effect: it
    // reads as 0, which again means one slot buffer.
    layout.headerSize = 24;
    layout.slotBufferCount = 9;
    layout.generatorSelector = 1;
    layout.records = {TemplateRecord(9), TemplateRecord(12)};
    const Loaded l = LoadBoth(qivtest::BuildScript(layout));
    EXPECT_EQ(l.slots, 1);
    EXPECT_EQ(l.selector, 0);
    EXPECT_EQ(l.records.size(), 2u);
  }
}

TEST_F(ScriptFileTest, UnknownEffectNumbersStayAsRecordsThatDoNothing) {
  ScriptLayout layout;
  ScriptRecord zero;
  // 20 bytes with a number that has no template. The loaded record keeps the first four words, so
  // the 6 is dropped and word 0 becomes 16.
  zero.words = {20, 0, 0, 5, 6};
  ScriptRecord sixty;
  sixty.words = {16, 60, 0, 1};
  layout.records = {zero, sixty, TemplateRecord(9)};
  const Loaded l = LoadBoth(qivtest::BuildScript(layout));
  ASSERT_EQ(l.records.size(), 3u);
  EXPECT_EQ(l.records[0], (std::vector<int32_t>{16, 0, 0, 5}));
  EXPECT_EQ(l.records[1], (std::vector<int32_t>{16, 60, 0, 1}));
  EXPECT_EQ(l.records[2], TemplateRecord(9).words);
  // A flat 4 x 3 image of 48 bytes. It must come back unchanged although the run passes over the
  // two unknown records as well.
  std::vector<uint8_t> pixels(4 * 3 * 4, 0x42);
  QIV_SetEffectValue(2, 2, 1);
  EXPECT_EQ(QIV_ExecuteScriptOnImage(pixels.data(), 4, 3), 1);
  EXPECT_EQ(pixels, std::vector<uint8_t>(48, 0x42));
}

TEST_F(ScriptFileTest, PictureHeadLongerThanTheTemplateIsSkipped) {
  ScriptLayout layout;
  const auto picture = qivtest::PatternPicture(8, 6, 4);
  ScriptRecord p = PictureRecord(47, picture, true);
  // The picture now starts 16 + 48 = 64 bytes into the record instead of 56. A loader that used
  // the template's head size would take 8 head bytes for picture data. The loaded record goes back
  // to 40, as its head has the template's size.
  p.words[3] = 48;   // 8 head bytes more than the template holds
  layout.records = {p, TemplateRecord(34)};
  const Loaded l = LoadBoth(qivtest::BuildScript(layout));
  EXPECT_EQ(l.records[0][3], 40);
  ASSERT_NE(PictureOf(0), nullptr);
  EXPECT_EQ(std::memcmp(PictureOf(0), picture.data(), picture.size()), 0);
  EXPECT_EQ(l.records[1], TemplateRecord(34).words);
}

TEST_F(ScriptFileTest, MemoryHeaderReadAndCursor) {
  ScriptLayout layout;
  layout.records = {TemplateRecord(9), TemplateRecord(12)};
  const auto bytes = qivtest::BuildScript(layout);
  uint8_t header[100];
  // The 0xEE fill makes a header byte that was not written show up in the comparison.
  std::memset(header, 0xEE, sizeof header);
  ASSERT_EQ(QIV_ReadScriptHeaderFromMemory(bytes.data(), header), 1);
  EXPECT_EQ(std::memcmp(header, bytes.data(), 100), 0);
  EXPECT_EQ(qiv::state().list.count(), 0);   // a header read changes nothing else
  uint8_t four[4];
  // The header read leaves the cursor at byte 100, and this read moves it on to 104.
  ReadMemory(four, 4);   // the 4 bytes at headerSize
  EXPECT_EQ(std::memcmp(four, bytes.data() + 100, 4), 0);
  // The move is relative to the cursor: 104 + 4 = 108. Taken as an absolute offset, it would make
  // the next read return bytes 4 to 7.
  SetMemoryPointer(4);   // skips 104..107
  ReadMemory(four, 4);
  EXPECT_EQ(std::memcmp(four, bytes.data() + 108, 4), 0);
  // A null destination must be tolerated. There is no result to check, so getting past this call
  // is the test.
  ReadMemory(nullptr, 4);

  std::vector<uint8_t> bad = bytes;
  // The header size fills bytes 0 to 3 and the magic starts at byte 4, so this changes a single
  // byte of the magic.
  bad[5] = 'X';
  EXPECT_EQ(QIV_ReadScriptHeaderFromMemory(bad.data(), header), 0);
  EXPECT_EQ(QIV_ReadScriptHeaderFromMemory(nullptr, header), 0);
  EXPECT_EQ(QIV_ReadScriptHeaderFromMemory(bytes.data(), nullptr), 0);
}

TEST_F(ScriptFileTest, FileHeaderRead) {
  ScriptLayout layout;
  layout.width = 321;
  layout.height = 123;
  // The file says 140 header bytes, but the caller's array holds 100, so the read must copy no
  // more than 100 whatever the size field says.
  layout.headerSize = 140;
  layout.records = {TemplateRecord(9)};
  const auto bytes = qivtest::BuildScript(layout);
  TempFile file(bytes);
  uint8_t header[100];
  ASSERT_EQ(QIV_ReadScriptHeaderFromFile(file.path(), header), 1);
  EXPECT_EQ(std::memcmp(header, bytes.data(), 100), 0);
  EXPECT_EQ(qiv::state().list.count(), 0);
  // Filled again after the good read, so that a write by one of the three refused reads below can
  // be seen.
  std::memset(header, 0xEE, sizeof header);
  EXPECT_EQ(QIV_ReadScriptHeaderFromFile("/nonexistent/qiv/none.isf", header), 0);
  EXPECT_EQ(QIV_ReadScriptHeaderFromFile(nullptr, header), 0);
  std::vector<uint8_t> bad = bytes;
  bad[4] = 'J';
  TempFile badFile(bad);
  EXPECT_EQ(QIV_ReadScriptHeaderFromFile(badFile.path(), header), 0);
  for (uint8_t b : header) ASSERT_EQ(b, 0xEE);   // left untouched
}

// Calling order 2: load, buffers, header read, render.
TEST_F(ScriptFileTest, ScriptRenderedIntoANewImage) {
  ScriptLayout layout;
  layout.width = 5;
  layout.height = 3;
  layout.records = {TemplateRecord(29), TemplateRecord(9)};
  TempFile file(qivtest::BuildScript(layout));
  ASSERT_EQ(QIV_LoadScriptFromFile(file.path()), 1);
  // QIV_InitBuffers takes no size; it uses the one the load has set, so it must come after the
  // load.
  ASSERT_EQ(QIV_InitBuffers(), 1);
  EXPECT_EQ(qiv::state().PictureWidth, 5);
  EXPECT_EQ(qiv::state().PictureHeight, 3);
  uint8_t header[100];
  ASSERT_EQ(QIV_ReadScriptHeaderFromFile(file.path(), header), 1);
  // Width and height are at header offsets 16 and 20. The image is sized from the header that was
  // read back, as a calling program would do it: 5 x 3 x 4 = 60 bytes.
  const int w = GetLe32(std::vector<uint8_t>(header, header + 100), 16);
  const int h = GetLe32(std::vector<uint8_t>(header, header + 100), 20);
  std::vector<uint8_t> dst(static_cast<size_t>(w) * h * 4, 0x11);
  QIV_SetEffectValue(0, 2, 1);
  QIV_SetEffectValue(1, 2, 1);
  // The result is 2 for this list of two records, and every byte of the 0x11 fill must have been
  // replaced by 0.
  EXPECT_EQ(QIV_ExecuteScript(dst.data()), 2);
  EXPECT_EQ(dst, std::vector<uint8_t>(dst.size(), 0));
  // QIV_Finish returns the number of records it found in the list, here 2; the tests of refused
  // loads rely on it being 0 for an empty list.
  EXPECT_EQ(QIV_Finish(), 2);
}

// Calling order 3: load, set words of the second record, run over an image of another size.
TEST_F(ScriptFileTest, ScriptRunOverAnImage) {
  ScriptLayout layout;
  layout.width = 16;
  layout.height = 16;
  layout.records = {TemplateRecord(8), TemplateRecord(13)};
  TempFile file(qivtest::BuildScript(layout));
  ASSERT_EQ(QIV_LoadScriptFromFile(file.path()), 1);
  // The arguments are record, word and value, with records counted from 0, so this is word 3 of
  // the second record.
  QIV_SetEffectValue(1, 3, 5);
  QIV_SetEffectValue(1, 4, 6);
  EXPECT_EQ(QIV_GetEffectValue(1, 4), 6);
  QIV_SetEffectValue(0, 2, 1);
  QIV_SetEffectValue(1, 2, 1);
  std::vector<uint8_t> pixels(7 * 9 * 4, 0x33);
  // This call needs no QIV_InitBuffers before it, and it returns 1 for two records, where
  // QIV_ExecuteScript returned 2.
  EXPECT_EQ(QIV_ExecuteScriptOnImage(pixels.data(), 7, 9), 1);
  EXPECT_EQ(qiv::state().PictureWidth, 16);   // the script's size, for rescaling its pictures
  EXPECT_EQ(pixels, std::vector<uint8_t>(pixels.size(), 0x33));
  EXPECT_EQ(QIV_Finish(), 2);
}

// A load replaces the earlier list (LeakSanitizer checks it is freed) and drops buffers made for
// the earlier size.
TEST_F(ScriptFileTest, LoadReplacesTheListAndStaleBuffers) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(QIV_AddEffect(1, 1), 1);
  // The buffers are made for 40 x 40 while the script below is 8 x 6, so rendering with them would
  // use the wrong size.
  ASSERT_EQ(QIV_InitBuffers_WH(40, 40), 1);
  ScriptLayout layout;
  layout.records = {TemplateRecord(9)};
  const auto bytes = qivtest::BuildScript(layout);
  ASSERT_EQ(QIV_LoadScriptFromMemory(bytes.data()), 1);
  // One record, not four: the load does not append to the three effects added above.
  EXPECT_EQ(qiv::state().list.count(), 1);
  EXPECT_FALSE(qiv::state().buffersReady());
  std::vector<uint8_t> dst(8 * 6 * 4);
  EXPECT_EQ(QIV_ExecuteScript(dst.data()), 0);   // no buffers at the script's size yet
  ASSERT_EQ(QIV_InitBuffers(), 1);
  EXPECT_EQ(QIV_ExecuteScript(dst.data()), 1);
}

TEST_F(ScriptFileTest, MissingFileLeavesAnEmptyList) {
  // An effect is added first so that the count of 0 below shows that even a file that can't be
  // opened empties the list.
  ASSERT_EQ(QIV_AddEffect(1, 1), 1);
  EXPECT_EQ(QIV_LoadScriptFromFile("/nonexistent/qiv/none.isf"), 0);
  EXPECT_EQ(qiv::state().list.count(), 0);
  EXPECT_EQ(QIV_LoadScriptFromFile(nullptr), 0);
  EXPECT_EQ(QIV_LoadScriptFromMemory(nullptr), 0);
  EXPECT_EQ(QIV_Finish(), 0);
}

// ---- Malformed files --------------------------------------------------------------------

// The base script: header 100, wrap table 4 bytes, then effect 1 (76 bytes at 104), effect 40
// with a raw 8 x 6 picture (head at 180, picture 236..427), effect 47 with a packed picture
// (head at 428, word 13 at 480, data from 484) and effect 9 (16 bytes at the end).
struct Base {
  std::vector<uint8_t> bytes;
  size_t packedLength = 0;
  // Fixed, because what comes before it has fixed sizes: 104 + 76 = 180, + 56 + 192 = 428, + 56 =
  // 484. The offsets in MalformedRows depend on the same sum, so a change to the first three
  // records means changing them too.
  size_t packedAt = 484;
  size_t lastAt = 0;
};

// The header height stays 6 whatever packedHeight is. With 5 or 7 the packed data unpacks to 160
// or 224 bytes instead of the 192 the header calls for.
Base MakeBase(int packedHeight = 6) {
  ScriptLayout layout;
  layout.slotBufferCount = 2;
  // Four wraps for four records, which puts the first record at 100 + 4 = 104.
  layout.wraps = {1, 1, 0, 1};
  ScriptRecord packed = PictureRecord(47, qivtest::PatternPicture(8, packedHeight, 6), true);
  layout.records = {TemplateRecord(1), PictureRecord(40, qivtest::PatternPicture(8, 6, 5), false), packed,
                  TemplateRecord(9)};
  Base b;
  b.bytes = qivtest::BuildScript(layout);
  // The packed length depends on the packer, so it is read back from word 13 of effect 47 (428 +
  // 52 = 480) instead of being written here as a number.
  b.packedLength = static_cast<size_t>(GetLe32(b.bytes, 480));
  b.lastAt = b.packedAt + b.packedLength;
  return b;
}

struct Malformed {
  const char* name;
  // Gets the whole Base, so a row can aim at packedLength or lastAt, or replace the script
  // altogether.
  std::function<void(Base&)> mutate;
  bool memoryToo;   // memory loads trust the length: only rows that do not depend on it
};

std::vector<Malformed> MalformedRows() {
  // The inner lambda is returned and runs later, so it must capture the offset and value by copy;
  // references to these parameters would dangle.
  auto set = [](size_t at, int32_t v) { return [=](Base& b) { PutLe32(b.bytes, at, v); }; };
  // The cut is a function of the base because some cuts depend on the packed length, which is
  // known only once the script is built.
  auto cut = [](std::function<size_t(const Base&)> at) {
    return [=](Base& b) { b.bytes.resize(at(b)); };
  };
  // The rows follow the file from front to back. Some values aim at arithmetic as well as limits:
  // 32768 x 32768 x 4 is exactly 2^32, which becomes 0 in 32 bits, and INT_MAX overflows as soon
  // as anything is added to it. The cuts fall inside one part each: 50 in the header, 102 in the
  // wrap table, 110 in the first record's 16-byte head, 150 in its body and 300 in the raw
  // picture.
  return {
      {"magic", [](Base& b) { b.bytes[4] = 'J'; }, true},
      {"header size 0", set(0, 0), true},
      {"header size 23", set(0, 23), true},
      {"header size negative", set(0, -1), true},
      {"header size above the cap", set(0, 65537), true},
      {"header size beyond the file", set(0, 60000), false},
      {"width 0", set(16, 0), true},
      {"width negative", set(16, -8), true},
      {"width 32769", set(16, 32769), true},
      {"height 0", set(20, 0), true},
      {"height 32769", set(20, 32769), true},
      {"buffers over budget", [](Base& b) { PutLe32(b.bytes, 16, 8192); PutLe32(b.bytes, 20, 8192); }, true},
      {"side of 32768 squared", [](Base& b) { PutLe32(b.bytes, 16, 32768); PutLe32(b.bytes, 20, 32768); }, true},
      {"effect count negative", set(12, -1), true},
      {"effect count 16385", set(12, 16385), true},
      {"effect count INT_MIN", set(12, INT_MIN), true},
      {"effect count beyond the records", set(12, 5), false},
      {"slot count negative", set(92, -1), true},
      {"slot count 257", set(92, 257), true},
      {"truncated header", cut([](const Base&) { return size_t{50}; }), false},
      {"truncated wrap table", cut([](const Base&) { return size_t{102}; }), false},
      {"truncated record head", cut([](const Base&) { return size_t{110}; }), false},
      {"truncated record body", cut([](const Base&) { return size_t{150}; }), false},
      {"truncated raw picture", cut([](const Base&) { return size_t{300}; }), false},
      {"truncated packed picture", cut([](const Base& b) { return b.packedAt + b.packedLength / 2; }), false},
      {"truncated last record", cut([](const Base& b) { return b.bytes.size() - 1; }), false},
      {"record bytes 0", set(104, 0), true},
      {"record bytes 15", set(104, 15), true},
      {"record bytes negative", set(104, -4), true},
      {"record bytes beyond the file", set(104, INT_MAX), false},
      {"last record bytes beyond the file", [](Base& b) { PutLe32(b.bytes, b.lastAt, 1 << 30); }, false},
      {"picture head negative", set(180 + 12, -4), true},
      {"picture head beyond the file", set(180 + 12, INT_MAX), false},
      {"packed length negative", set(480, -1), true},
      {"packed length beyond the file", [](Base& b) { PutLe32(b.bytes, 480, static_cast<int32_t>(b.packedLength + 5000)); }, false},
      {"packed length short", [](Base& b) { PutLe32(b.bytes, 480, static_cast<int32_t>(b.packedLength - 3)); }, true},
      {"packed data corrupt", [](Base& b) { std::memset(&b.bytes[b.packedAt + 2], 0xFF, b.packedLength - 4); }, true},
      {"packed picture too small", [](Base& b) { b = [] { Base s = MakeBase(5); PutLe32(s.bytes, 20, 6); return s; }(); }, true},
      {"packed picture too large", [](Base& b) { b = [] { Base s = MakeBase(7); PutLe32(s.bytes, 20, 6); return s; }(); }, true},
  };
}

TEST_F(ScriptFileTest, MalformedFilesAreRefusedCleanly) {
  {
    // Without this check, a base script that was itself refused would let every row below pass for
    // the wrong reason.
    const Base base = MakeBase();
    TempFile good(base.bytes);
    ASSERT_EQ(QIV_LoadScriptFromFile(good.path()), 1) << "the base script itself must load";
    ASSERT_EQ(qiv::state().list.count(), 4);
  }
  for (const Malformed& row : MalformedRows()) {
    SCOPED_TRACE(row.name);
    // Built anew for each row, as mutate changes it in place and damage from one row must not
    // reach the next.
    Base b = MakeBase();
    row.mutate(b);
    for (int variant = 0; variant < (row.memoryToo ? 2 : 1); ++variant) {
      // An earlier list is there; a refused load must drop it and keep nothing of its own.
      ASSERT_EQ(QIV_AddEffect(9, 1), 1);
      // The working size must be the same after a refusal, so a load may not take over the
      // header's size before the rest has been accepted.
      const int wBefore = qiv::state().WorkingWidth;
      int result;
      if (variant == 0) {
        TempFile file(b.bytes);
        result = QIV_LoadScriptFromFile(file.path());
      } else {
        result = QIV_LoadScriptFromMemory(b.bytes.data());
      }
      EXPECT_EQ(result, 0) << (variant == 0 ? "file" : "memory");
      EXPECT_EQ(qiv::state().list.count(), 0);
      EXPECT_EQ(qiv::state().header.effectCount, 0);
      EXPECT_EQ(qiv::state().WorkingWidth, wBefore);
      // With the list empty there is no record 0, and the read must give 0.
      EXPECT_EQ(QIV_GetEffectValue(0, 1), 0);
      // A result of 0 confirms that nothing is left to free, and the next variant starts from an
      // empty list.
      EXPECT_EQ(QIV_Finish(), 0);
    }
  }
}

TEST_F(ScriptFileTest, PicturesTogetherStayWithinTheBudget) {
  // The budget is a global reached through a reference, so it must be put back at the end. The
  // checks in between are EXPECT and not ASSERT, because an early return would leave 4096 in force
  // for later tests.
  const size_t saved = qiv::ScriptMemoryBudget();
  // 16 x 16 pictures are 1024 bytes; the buffers need 1024 x 3.
  qiv::ScriptMemoryBudget() = 4096;
  ScriptLayout layout;
  layout.width = 16;
  layout.height = 16;
  const auto picture = qivtest::PatternPicture(16, 16, 8);
  // Raw and packed pictures are mixed because each counts with its unpacked 1024 bytes.
  layout.records = {PictureRecord(40, picture, true), PictureRecord(47, picture, false),
                  PictureRecord(40, picture, true), PictureRecord(40, picture, true)};
  const auto four = qivtest::BuildScript(layout);   // 4096 bytes of pictures: allowed
  // Pictures exactly at the limit are accepted. The 3072 bytes of buffers are not added to them,
  // or the sum of 7168 would be refused.
  EXPECT_EQ(QIV_LoadScriptFromMemory(four.data()), 1);
  layout.records.push_back(PictureRecord(47, picture, true));
  const auto five = qivtest::BuildScript(layout);   // one more: refused
  TempFile file(five);
  EXPECT_EQ(QIV_LoadScriptFromFile(file.path()), 0);
  EXPECT_EQ(QIV_LoadScriptFromMemory(five.data()), 0);
  // Back to four pictures, so that only the buffers can cause the next refusal.
  layout.records.pop_back();
  layout.slotBufferCount = 3;   // 1024 x 5 buffers exceed 4096
  const auto slots = qivtest::BuildScript(layout);
  EXPECT_EQ(QIV_LoadScriptFromMemory(slots.data()), 0);
  qiv::ScriptMemoryBudget() = saved;
}

}  // namespace
