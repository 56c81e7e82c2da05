// Effect script files: a header of headerSize bytes ("ISF2" at byte 4), a wrap byte per record
// from version 300 on, then the records, each laid over a copy of its effect's template.
// Pictures of effects 40 and 47 follow their 56-byte head, raw BGRA32 (rows top-down, pitch
// width x 4) or packed with NRV2E. File and memory loads share one parser; a file is a source
// with a known length, a memory block one that the caller vouches for.
#include "core/script_file.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include <ucl/ucl.h>

#include "core/state.h"
#include "qiv.h"

namespace qiv {
namespace {

int32_t Le32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

class Source {
 public:
  virtual ~Source() = default;
  // Copies n bytes; false when fewer remain.
  virtual bool read(void* dst, size_t n) = 0;
  virtual bool skip(size_t n) = 0;
  // n bytes in place when the source is memory, else nullptr (then read them).
  virtual const uint8_t* view(size_t n) = 0;
  // Bytes left, as far as the source knows.
  virtual size_t remaining() const = 0;
};

class FileSource final : public Source {
 public:
  explicit FileSource(const char* path) : file_(std::fopen(path, "rb")) {
    if (!file_) return;
    if (std::fseek(file_, 0, SEEK_END) == 0) {
      const long end = std::ftell(file_);
      if (end >= 0) left_ = static_cast<size_t>(end);
    }
    if (std::fseek(file_, 0, SEEK_SET) != 0) left_ = 0;
  }
  ~FileSource() override {
    if (file_) std::fclose(file_);
  }
  bool ok() const { return file_ != nullptr; }
  bool read(void* dst, size_t n) override {
    if (n > left_) return false;
    if (n != 0 && std::fread(dst, 1, n, file_) != n) return false;
    left_ -= n;
    return true;
  }
  bool skip(size_t n) override {
    if (n > left_) return false;
    if (n != 0 && std::fseek(file_, static_cast<long>(n), SEEK_CUR) != 0) return false;
    left_ -= n;
    return true;
  }
  const uint8_t* view(size_t) override { return nullptr; }
  size_t remaining() const override { return left_; }

 private:
  std::FILE* file_;
  size_t left_ = 0;
};

class MemorySource final : public Source {
 public:
  MemorySource(const uint8_t* base, size_t cursor) : base_(base), cursor_(cursor) {}
  bool read(void* dst, size_t n) override {
    if (n != 0) std::memcpy(dst, base_ + cursor_, n);
    cursor_ += n;
    return true;
  }
  bool skip(size_t n) override {
    cursor_ += n;
    return true;
  }
  const uint8_t* view(size_t n) override {
    const uint8_t* p = base_ + cursor_;
    cursor_ += n;
    return p;
  }
  size_t remaining() const override { return std::numeric_limits<size_t>::max(); }
  size_t cursor() const { return cursor_; }

 private:
  const uint8_t* base_;
  size_t cursor_;
};

size_t g_budget = kDefaultScriptMemoryBudget;

// The memory cursor shared by ReadMemory, SetMemoryPointer and the memory loaders.
const uint8_t* g_memoryBase = nullptr;
size_t g_memoryCursor = 0;

// Reads and checks the header; the source is left at the end of the header.
bool ReadHeader(Source& src, ScriptHeader& header) {
  uint8_t first[8];
  if (!src.read(first, 8)) return false;
  if (Le32(first + 4) != kScriptMagic) return false;
  const int32_t size = Le32(first);
  if (size < kMinHeaderBytes || size > kMaxHeaderBytes) return false;
  uint8_t copy[kHeaderBytes] = {};
  std::memcpy(copy, first, 8);
  const size_t kept = size < kHeaderBytes ? static_cast<size_t>(size) : static_cast<size_t>(kHeaderBytes);
  if (!src.read(copy + 8, kept - 8)) return false;
  if (static_cast<size_t>(size) > kept && !src.skip(static_cast<size_t>(size) - kept)) return false;
  std::memcpy(&header, copy, kHeaderBytes);
  return true;
}

int SlotCount(const ScriptHeader& h) { return h.slotBufferCount == 0 ? 1 : h.slotBufferCount; }

bool HeaderWithinLimits(const ScriptHeader& h) {
  if (h.effectCount < 0 || h.effectCount > kMaxRecords) return false;
  if (h.width < 1 || h.width > kMaxScriptSide || h.height < 1 || h.height > kMaxScriptSide) return false;
  if (h.slotBufferCount < 0 || h.slotBufferCount > kMaxSlotBuffers) return false;
  const size_t image = static_cast<size_t>(h.width) * static_cast<size_t>(h.height) * 4;
  const size_t buffers = static_cast<size_t>(SlotCount(h)) + 2;
  return image <= g_budget / buffers;
}

// Reads a picture of `bytes` bytes (raw when packed is 0) into dst.
bool ReadPicture(Source& src, int32_t packed, uint8_t* dst, size_t bytes) {
  if (packed == 0) return src.read(dst, bytes);
  const size_t length = static_cast<size_t>(packed);
  const uint8_t* in = src.view(length);
  std::unique_ptr<uint8_t[]> block;
  if (!in) {
    if (length > src.remaining()) return false;
    block.reset(new (std::nothrow) uint8_t[length]);
    if (!block || !src.read(block.get(), length)) return false;
    in = block.get();
  }
  ucl_uint out = static_cast<ucl_uint>(bytes);
  const int r = ucl_nrv2e_decompress_safe_8(in, static_cast<ucl_uint>(length), dst, &out, nullptr);
  return r == UCL_E_OK && out == bytes;
}

std::unique_ptr<EffectRecord> ReadRecord(Source& src, const ScriptHeader& h, size_t& pictureTotal) {
  uint8_t head[kRecordHeadBytes];
  if (!src.read(head, sizeof head)) return nullptr;
  const int32_t recordBytes = Le32(head);
  const EffectTemplate* t = FindTemplate(Le32(head + 4));

  if (t && t->isPicture()) {
    // The head is 16 + word 3 bytes, the picture follows; recordBytes plays no part.
    const int32_t headAfter = Le32(head + 12);
    if (headAfter < 0) return nullptr;
    const size_t bytes = static_cast<size_t>(h.width) * static_cast<size_t>(h.height) * 4;
    if (pictureTotal > g_budget || bytes > g_budget - pictureTotal) return nullptr;
    const size_t templateAfter = static_cast<size_t>(t->bytes) - kRecordHeadBytes;
    const size_t after = static_cast<size_t>(headAfter);
    if (after > src.remaining()) return nullptr;
    auto record = EffectRecord::FromTemplate(*t, bytes);
    if (!record) return nullptr;
    std::memcpy(record->bytes(), head, sizeof head);
    const size_t kept = after < templateAfter ? after : templateAfter;
    if (!src.read(record->bytes() + kRecordHeadBytes, kept) || !src.skip(after - kept)) return nullptr;
    const int32_t packed = record->get(kSlotPackedLength);
    if (packed < 0) return nullptr;
    if (packed == 0 && bytes > src.remaining()) return nullptr;
    if (!ReadPicture(src, packed, record->bytes() + t->bytes, bytes)) return nullptr;
    pictureTotal += bytes;
    record->set(kSlotSize, static_cast<int32_t>(static_cast<size_t>(t->bytes) + bytes));
    record->set(kSlotPictureHead, t->bytes - kRecordHeadBytes);
    return record;
  }

  if (recordBytes < kRecordHeadBytes) return nullptr;
  const size_t total = static_cast<size_t>(recordBytes);
  if (total - kRecordHeadBytes > src.remaining()) return nullptr;
  // Unknown effect numbers keep their head and run as records that do nothing.
  const size_t keep = t ? static_cast<size_t>(t->bytes) : kRecordHeadBytes;
  auto record = t ? EffectRecord::FromTemplate(*t) : EffectRecord::Create(kRecordHeadBytes / 4);
  if (!record) return nullptr;
  std::memcpy(record->bytes(), head, sizeof head);
  const size_t kept = total < keep ? total : keep;
  if (!src.read(record->bytes() + kRecordHeadBytes, kept - kRecordHeadBytes) || !src.skip(total - kept))
    return nullptr;
  record->set(kSlotSize, static_cast<int32_t>(keep));
  return record;
}

// Parses a whole script into header and list; nothing of a refused script is kept.
bool ParseScript(Source& src, ScriptHeader& header, EffectList& list) {
  if (!ReadHeader(src, header) || !HeaderWithinLimits(header)) return false;
  if (ucl_init() != UCL_E_OK) return false;
  const size_t count = static_cast<size_t>(header.effectCount);
  try {
    list.WrapFlag.assign(count, header.defaultWrap);
    list.records.reserve(count);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (header.version >= kWrapTableVersion) {
    if (count > src.remaining() || !src.read(list.WrapFlag.data(), count)) return false;
  }
  size_t pictureTotal = 0;
  for (size_t i = 0; i < count; ++i) {
    auto record = ReadRecord(src, header, pictureTotal);
    if (!record) return false;
    list.records.push_back(std::move(record));
  }
  return true;
}

// A load: the earlier list and header go first, so a refused script leaves an empty list.
int Load(Source* src) {
  LibraryState& s = state();
  s.list.clear();
  s.header = ScriptHeader{};
  if (!src) return 0;
  ScriptHeader header{};
  EffectList list;
  if (!ParseScript(*src, header, list)) return 0;
  FreeWorkingBuffers();   // they were made for the earlier size
  s.list = std::move(list);
  s.header = header;
  s.slotBufferCount = SlotCount(header);
  s.WorkingWidth = header.width;
  s.WorkingHeight = header.height;
  s.GeneratorSelector = header.generatorSelector;
  return 1;
}

}  // namespace

size_t& ScriptMemoryBudget() { return g_budget; }

}  // namespace qiv

using qiv::LibraryState;

extern "C" {

QIV_API int32_t QIV_ReadScriptHeaderFromFile(const char* path, void* out) noexcept {
  if (!path || !out) return 0;
  qiv::FileSource src(path);
  qiv::ScriptHeader header{};
  if (!src.ok() || !qiv::ReadHeader(src, header)) return 0;
  std::memcpy(out, &header, qiv::kHeaderBytes);
  return 1;
}

QIV_API int32_t QIV_ReadScriptHeaderFromMemory(const void* block, void* out) noexcept {
  if (!block || !out) return 0;
  const auto* base = static_cast<const uint8_t*>(block);
  qiv::g_memoryBase = base;
  qiv::g_memoryCursor = 8;
  qiv::MemorySource src(base, 0);
  qiv::ScriptHeader header{};
  if (!qiv::ReadHeader(src, header)) return 0;
  qiv::g_memoryCursor = static_cast<size_t>(header.headerSize);
  std::memcpy(out, &header, qiv::kHeaderBytes);
  return 1;
}

QIV_API int32_t QIV_LoadScriptFromFile(const char* path) noexcept {
  if (!path) return qiv::Load(nullptr);
  qiv::FileSource src(path);
  return qiv::Load(src.ok() ? &src : nullptr);
}

QIV_API int32_t QIV_LoadScriptFromMemory(const void* block) noexcept {
  if (!block) return qiv::Load(nullptr);
  const auto* base = static_cast<const uint8_t*>(block);
  qiv::g_memoryBase = base;
  qiv::g_memoryCursor = 0;
  qiv::MemorySource src(base, 0);
  const int result = qiv::Load(&src);
  qiv::g_memoryCursor = src.cursor();
  return result;
}

QIV_API void ReadMemory(void* dst, unsigned int len) noexcept {
  if (!dst || !qiv::g_memoryBase) return;
  if (len != 0) std::memcpy(dst, qiv::g_memoryBase + qiv::g_memoryCursor, len);
  qiv::g_memoryCursor += len;
}

QIV_API void SetMemoryPointer(unsigned int delta) noexcept { qiv::g_memoryCursor += delta; }

}  // extern "C"
