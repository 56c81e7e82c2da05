// The effect library's one global state: template table, effect list, script header,
// working buffers and run flags. Pixels are BGRA32 (bytes blue, green, red, fourth byte),
// rows top-down at a pitch of WorkingWidth x 4; pixel (x, y) sits at RowOffsetTable[y] + 4x.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qiv {

constexpr int kFirstEffect = 1;
constexpr int kLastEffect = 59;
constexpr int kEffectCount = 59;
constexpr int kMaxRecords = 16384;      // the effect list
constexpr int kMaxSlotBuffers = 256;
constexpr int kMaxRows = 98304;         // the row offset table
constexpr int kHeaderBytes = 100;       // the kept script header copy
constexpr int kRecordHeadBytes = 16;    // words 0..3 as every record starts in a file
constexpr int kPictureHeadBytes = 56;   // words 0..13 of a picture record
constexpr int kMaxTemplateWords = 20;   // the largest template is 80 bytes

// Word index of a record: 0 size in bytes, 1 effect number, 2 disabled, 3.. parameters.
using ParameterSlot = int;
constexpr ParameterSlot kSlotSize = 0;
constexpr ParameterSlot kSlotEffect = 1;
constexpr ParameterSlot kSlotDisabled = 2;
constexpr ParameterSlot kSlotFirstParameter = 3;
constexpr ParameterSlot kSlotPictureHead = 3;     // picture records: head bytes after the first 16
constexpr ParameterSlot kSlotPackedLength = 13;   // picture records: stored compressed length

// The default record of one effect number.
struct EffectTemplate {
  int32_t effect;
  int32_t bytes;                                  // record size, a multiple of 4
  std::array<int32_t, kMaxTemplateWords> words;   // words[0] = bytes, [1] = effect, [2] = 0
  int wordCount() const { return bytes / 4; }
  bool isPicture() const { return effect == 40 || effect == 47; }
};

// The built-in constant templates, effect n at index n - 1.
const std::array<EffectTemplate, kEffectCount>& BuiltInTemplates();
// Copies the built-in templates into the library's template table.
void LoadEffectTemplates();
// The template of effect n from the template table; nullptr outside 1..59.
const EffectTemplate* FindTemplate(int effect);

// One record of the list: signed 32-bit words owned by the list. Its allocated length is
// kept apart from word 0, which callers may overwrite.
class EffectRecord {
 public:
  // A zeroed record of `words` words; nullptr when memory runs out.
  static std::unique_ptr<EffectRecord> Create(size_t words);
  // A copy of the template followed by `extraBytes` zero bytes (rounded up to whole words).
  static std::unique_ptr<EffectRecord> FromTemplate(const EffectTemplate& t, size_t extraBytes = 0);

  int32_t* words() { return words_.get(); }
  const int32_t* words() const { return words_.get(); }
  size_t wordCount() const { return count_; }
  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(words_.get()); }
  const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(words_.get()); }
  size_t byteCount() const { return count_ * 4; }

  bool holds(ParameterSlot slot) const { return slot >= 0 && static_cast<size_t>(slot) < count_; }
  // Word `slot`, or 0 when the record has no such word.
  int32_t get(ParameterSlot slot) const { return holds(slot) ? words_[slot] : 0; }
  // Sets word `slot`; false (and nothing written) when the record has no such word.
  bool set(ParameterSlot slot, int32_t value) {
    if (!holds(slot)) return false;
    words_[slot] = value;
    return true;
  }
  int effect() const { return get(kSlotEffect); }
  bool disabled() const { return get(kSlotDisabled) != 0; }

  // The picture of a picture record: `bytes` bytes starting at byte 16 + (word 3 rounded down
  // to a multiple of 4). nullptr when the record does not hold all of them there.
  const uint8_t* picture(size_t bytes) const;

 private:
  EffectRecord() = default;
  std::unique_ptr<int32_t[]> words_;
  size_t count_ = 0;
};

// The ordered records of the current use with one WrapFlag byte each (nonzero = wrap).
struct EffectList {
  std::vector<std::unique_ptr<EffectRecord>> records;
  std::vector<uint8_t> WrapFlag;

  int count() const { return static_cast<int>(records.size()); }
  EffectRecord* record(int index) {
    return index >= 0 && index < count() ? records[index].get() : nullptr;
  }
  const EffectRecord* record(int index) const {
    return index >= 0 && index < count() ? records[index].get() : nullptr;
  }
  // Frees every record; returns how many there were.
  int clear();
};

// The first 100 bytes of an effect script file, little-endian.
struct ScriptHeader {
  int32_t headerSize;
  int32_t magic;
  int32_t version;
  int32_t effectCount;
  int32_t width;
  int32_t height;
  uint8_t defaultWrap;
  uint8_t unread[67];
  int32_t slotBufferCount;
  int32_t generatorSelector;
};
static_assert(sizeof(ScriptHeader) == kHeaderBytes, "the header copy is 100 bytes");
constexpr int32_t kScriptMagic = 843469641;   // "ISF2"
constexpr int32_t kWrapTableVersion = 300;    // from this version on a wrap table follows the header

// A working buffer: (WorkingWidth + 4) x (WorkingHeight + 4) pixels of 4 bytes.
class PixelBuffer {
 public:
  // Replaces the contents with `bytes` uninitialised bytes; false (and empty) when out of memory.
  bool allocate(size_t bytes);
  void release();
  uint8_t* data() { return data_.get(); }
  const uint8_t* data() const { return data_.get(); }
  size_t size() const { return size_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  std::unique_ptr<uint8_t[]> data_;
  size_t size_ = 0;
};

struct LibraryState {
  std::array<EffectTemplate, kEffectCount> templates{};   // the template table
  EffectList list;
  ScriptHeader header{};         // the last loaded script's header; its effectCount mirrors the list
  int WorkingWidth = 0;
  int WorkingHeight = 0;
  int PictureWidth = 0;
  int PictureHeight = 0;
  int slotBufferCount = 0;       // requested by AddEffect and the loaders, at most 256
  int GeneratorSelector = 0;     // 1 = subtractive generator, else the LCG
  int CurrentWrapFlag = 0;       // WrapFlag of the record being run
  int ImageRunFlag = 0;          // set while QIV_ExecuteScriptOnImage runs
  size_t SampleCursor = 0;       // byte offset into the ImageBuffer for the bilinear samplers

  PixelBuffer ImageBuffer;
  PixelBuffer LayerBuffer;
  std::vector<PixelBuffer> SlotBuffers;   // as allocated; may be fewer than slotBufferCount
  std::vector<size_t> RowOffsetTable;     // byte offset of row y, y = 0 .. WorkingHeight - 1

  // True when the working buffers exist at WorkingWidth x WorkingHeight.
  bool buffersReady() const { return buffersAllocated; }
  // Slot buffer k, or nullptr when it was not allocated.
  uint8_t* SlotBuffer(int k) {
    return buffersAllocated && k >= 0 && k < static_cast<int>(SlotBuffers.size()) ? SlotBuffers[k].data()
                                                                                  : nullptr;
  }
  size_t pixelOffset(int x, int y) const { return RowOffsetTable[y] + 4 * static_cast<size_t>(x); }
  // Bytes of the image part of a buffer: W x H x 4.
  size_t imageBytes() const {
    return static_cast<size_t>(WorkingWidth) * static_cast<size_t>(WorkingHeight) * 4;
  }

  bool buffersAllocated = false;
};

// The library-wide state.
LibraryState& state();

// Bytes of one working buffer for w x h: (w + 4) x (h + 4) x 4.
size_t WorkingBufferBytes(int w, int h);

// Allocates the ImageBuffer, LayerBuffer and slotBufferCount SlotBuffers at w x h, cleared, and
// fills the RowOffsetTable. Frees earlier buffers first; on failure nothing stays allocated.
bool AllocateWorkingBuffers(int w, int h);
// Frees every working buffer.
void FreeWorkingBuffers();

// The picture bytes of a picture record at PictureWidth x PictureHeight, or nullptr.
const uint8_t* RecordPicture(const EffectRecord& record);

}  // namespace qiv
