// Library state, records, working buffers and the exported list functions. Pixels are
// BGRA32, rows top-down at a pitch of WorkingWidth x 4 bytes.
#include "core/state.h"

#include <cstring>
#include <new>

#include "core/random.h"
#include "core/tables.h"
#include "library/catalogue.h"
#include "qiv.h"

namespace qiv {

LibraryState& state() {
  // The state lives on the heap and is never deleted, so references to it stay valid even in code
  // that runs during program exit.
  static LibraryState* s = [] {
    auto* fresh = new LibraryState();
    fresh->templates = BuiltInTemplates();   // so that a use without QIV_Initialize still has templates
    return fresh;
  }();
  return *s;
}

std::unique_ptr<EffectRecord> EffectRecord::Create(size_t words) {
  std::unique_ptr<EffectRecord> r(new (std::nothrow) EffectRecord());
  if (!r) return nullptr;
  // Zero words still allocates one, so the pointer is non-null while count_ stays 0 and get and
  // set refuse each slot. The trailing () zeroes the words, which FromTemplate relies on for its
  // extra part.
  r->words_.reset(new (std::nothrow) int32_t[words == 0 ? 1 : words]());
  if (!r->words_) return nullptr;
  r->count_ = words;
  return r;
}

std::unique_ptr<EffectRecord> EffectRecord::FromTemplate(const EffectTemplate& t, size_t extraBytes) {
  const size_t head = static_cast<size_t>(t.wordCount());
  // Rounds up to whole words without a sum that could overflow: 6 bytes give 1 + 1 = 2 words.
  const size_t extraWords = extraBytes / 4 + (extraBytes % 4 != 0);
  auto r = Create(head + extraWords);
  if (!r) return nullptr;
  std::memcpy(r->words(), t.words.data(), head * 4);
  return r;
}

const uint8_t* EffectRecord::picture(size_t bytes) const {
  const int32_t headAfter = get(kSlotPictureHead);
  if (headAfter < 0) return nullptr;
  // Word 3 can be changed through QIV_SetEffectValue, so it is checked on each call. A value of 42
  // rounds down to 40 and puts the start at byte 56. Testing start first keeps the subtraction in
  // the next line from wrapping.
  const size_t start = kRecordHeadBytes + (static_cast<size_t>(headAfter) & ~static_cast<size_t>(3));
  if (start > byteCount() || bytes > byteCount() - start) return nullptr;
  return this->bytes() + start;
}

int EffectList::clear() {
  const int n = count();
  records.clear();
  WrapFlag.clear();
  return n;
}

bool PixelBuffer::allocate(size_t bytes) {
  // The old block goes before the new one is requested, so the two never coexist and a failure
  // leaves the buffer empty.
  release();
  data_.reset(new (std::nothrow) uint8_t[bytes == 0 ? 1 : bytes]);
  if (!data_) return false;
  size_ = bytes;
  return true;
}

void PixelBuffer::release() {
  data_.reset();
  size_ = 0;
}

size_t WorkingBufferBytes(int w, int h) {
  // The pitch stays w x 4, so the extra pixels form a tail after the last row, not a border. At
  // 640 x 480 this gives 1246784 bytes, of which the image takes 1228800.
  return (static_cast<size_t>(w) + 4) * (static_cast<size_t>(h) + 4) * 4;
}

void FreeWorkingBuffers() {
  LibraryState& s = state();
  s.ImageBuffer.release();
  s.LayerBuffer.release();
  s.SlotBuffers.clear();
  s.RowOffsetTable.clear();
  s.buffersAllocated = false;
}

bool AllocateWorkingBuffers(int w, int h) {
  LibraryState& s = state();
  FreeWorkingBuffers();   // a second allocation replaces the first instead of leaking it
  if (w < 1 || h < 1 || w > kMaxRows || h > kMaxRows) return false;
  const size_t bytes = WorkingBufferBytes(w, h);
  const int slots = s.slotBufferCount < 0 ? 0 : (s.slotBufferCount > kMaxSlotBuffers ? kMaxSlotBuffers
                                                                                      : s.slotBufferCount);
  bool ok = true;
  // Only the vector resizes can throw; the pixel blocks report failure through ok, which also
  // stops the loop at the first failed slot.
  try {
    s.SlotBuffers.resize(static_cast<size_t>(slots));
    s.RowOffsetTable.resize(static_cast<size_t>(h));
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  for (int k = 0; ok && k < slots; ++k) ok = s.SlotBuffers[k].allocate(bytes);
  ok = ok && s.ImageBuffer.allocate(bytes) && s.LayerBuffer.allocate(bytes);
  if (!ok) {
    FreeWorkingBuffers();
    return false;
  }
  // The size is stored only once every allocation has succeeded, so a failed call leaves the
  // earlier WorkingWidth and WorkingHeight.
  s.WorkingWidth = w;
  s.WorkingHeight = h;
  // Whole buffers are cleared, slack included, so nothing past the image is ever stale.
  std::memset(s.ImageBuffer.data(), 0, bytes);
  std::memset(s.LayerBuffer.data(), 0, bytes);
  for (auto& slot : s.SlotBuffers) std::memset(slot.data(), 0, bytes);
  const size_t pitch = static_cast<size_t>(w) * 4;
  for (int y = 0; y < h; ++y) s.RowOffsetTable[y] = static_cast<size_t>(y) * pitch;
  s.buffersAllocated = true;
  return true;
}

const uint8_t* RecordPicture(const EffectRecord& record) {
  const LibraryState& s = state();
  if (s.PictureWidth <= 0 || s.PictureHeight <= 0) return nullptr;
  // Uses the picture size, not the working size, because the two differ when a script runs on an
  // image of another size.
  const size_t bytes = static_cast<size_t>(s.PictureWidth) * static_cast<size_t>(s.PictureHeight) * 4;
  return record.picture(bytes);
}

namespace {

void ClearSlotBuffers(LibraryState& s) {
  const size_t bytes = (static_cast<size_t>(s.WorkingWidth) + 2) * (static_cast<size_t>(s.WorkingHeight) + 2) * 4;
  for (auto& slot : s.SlotBuffers) std::memset(slot.data(), 0, bytes);
}

void RunList(LibraryState& s) {
  const int n = s.list.count();
  for (int i = 0; i < n; ++i) {
    // Any nonzero flag byte becomes exactly 1, the value PutLayerPixel tests for.
    s.CurrentWrapFlag = s.list.WrapFlag[i] != 0 ? 1 : 0;
    RunEffect(i);
  }
}

void TakePictureSize(LibraryState& s, int w, int h) {
  // Loaded pictures have the size given in their script's header, so that size wins over the
  // caller's. A 320 x 240 script run on a 640 x 480 image keeps 320 x 240 here. Width 0 means no
  // script size is set.
  if (s.header.width != 0) {
    s.PictureWidth = s.header.width;
    s.PictureHeight = s.header.height;
  } else {
    s.PictureWidth = w;
    s.PictureHeight = h;
  }
}

}  // namespace
}  // namespace qiv

using qiv::LibraryState;
using qiv::state;

extern "C" {

// The characters are packed from the high byte down, giving 0x322E35.
QIV_API int32_t QIV_GetVersion(void) noexcept { return ('2' << 16) | ('.' << 8) | '5'; }

QIV_API int32_t QIV_Initialize(void) noexcept {
  qiv::BuildLookupTables();
  qiv::LoadEffectTemplates();
  LibraryState& s = state();
  s.slotBufferCount = 0;
  s.header.width = 0;
  s.header.height = 0;
  return 1;
}

QIV_API int32_t QIV_AddEffect(int32_t effect, int32_t wrapFlag) noexcept {
  LibraryState& s = state();
  const qiv::EffectTemplate* t = qiv::FindTemplate(effect);
  if (!t || s.list.count() >= qiv::kMaxRecords) return 0;
  auto record = qiv::EffectRecord::FromTemplate(*t);
  if (!record) return 0;
  // Reserving in both vectors first means neither push_back below can throw, so records and
  // WrapFlag keep equal lengths.
  try {
    s.list.records.reserve(s.list.records.size() + 1);
    s.list.WrapFlag.reserve(s.list.WrapFlag.size() + 1);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  s.list.records.push_back(std::move(record));
  // Only the low byte counts: 256 is stored as 0, which means no wrap.
  s.list.WrapFlag.push_back(static_cast<uint8_t>(wrapFlag & 0xFF));
  if (s.slotBufferCount == 0) s.slotBufferCount = 1;
  s.GeneratorSelector = 1;
  s.header.effectCount = s.list.count();
  return 1;
}

QIV_API int32_t QIV_InitBuffers(void) noexcept {
  LibraryState& s = state();
  s.PictureWidth = s.header.width;
  s.PictureHeight = s.header.height;
  // Relies on a working size left by a script load or an earlier allocation; at 0 x 0 the
  // allocation is refused.
  return qiv::AllocateWorkingBuffers(s.WorkingWidth, s.WorkingHeight) ? 1 : 0;
}

QIV_API int32_t QIV_InitBuffers_WH(int32_t width, int32_t height) noexcept {
  LibraryState& s = state();
  qiv::TakePictureSize(s, width, height);
  return qiv::AllocateWorkingBuffers(width, height) ? 1 : 0;
}

QIV_API int32_t QIV_GetEffectValue(int32_t index, int32_t slot) noexcept {
  const qiv::EffectRecord* r = state().list.record(index);
  // A result of 0 can mean a stored 0, a bad index or a slot the record lacks.
  return r ? r->get(slot) : 0;
}

QIV_API void QIV_SetEffectValue(int32_t index, int32_t slot, int32_t value) noexcept {
  qiv::EffectRecord* r = state().list.record(index);
  if (r) r->set(slot, value);
}

QIV_API int32_t QIV_ExecuteScript(void* dst) noexcept {
  LibraryState& s = state();
  if (!dst || !s.buffersReady()) return 0;
  std::memset(s.ImageBuffer.data(), 0, s.imageBytes());
  qiv::ClearSlotBuffers(s);
  qiv::RunList(s);
  std::memcpy(dst, s.ImageBuffer.data(), s.imageBytes());
  // Counts disabled records too. An empty list returns 0 although dst has been filled with zeros.
  return s.list.count();
}

QIV_API int32_t QIV_ExecuteScriptOnImage(void* pixels, int32_t width, int32_t height) noexcept {
  LibraryState& s = state();
  if (!pixels) return 0;
  s.ImageRunFlag = 1;
  qiv::TakePictureSize(s, width, height);
  // Replaces buffers made by QIV_InitBuffers, and they are freed again at the end, so
  // QIV_ExecuteScript needs a new init call afterwards.
  if (!qiv::AllocateWorkingBuffers(width, height)) {
    s.ImageRunFlag = 0;
    return 0;
  }
  // Must follow the allocation, which clears the ImageBuffer.
  std::memcpy(s.ImageBuffer.data(), pixels, s.imageBytes());
  qiv::ClearSlotBuffers(s);
  qiv::RunList(s);
  std::memcpy(pixels, s.ImageBuffer.data(), s.imageBytes());
  s.ImageRunFlag = 0;
  qiv::FreeWorkingBuffers();
  return 1;
}

QIV_API int32_t QIV_Finish(void) noexcept {
  LibraryState& s = state();
  qiv::FreeWorkingBuffers();
  // The template table and GeneratorSelector are left as they are; only the list, buffers, sizes
  // in the header and run settings are reset.
  const int freed = s.list.clear();
  s.header.effectCount = 0;
  s.slotBufferCount = 0;
  s.header.width = 0;
  s.header.height = 0;
  s.ImageRunFlag = 0;
  return freed;
}

}  // extern "C"
