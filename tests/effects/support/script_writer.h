// Builds effect script files ("ISF2") for tests: header, wrap table, records and pictures,
// raw or NRV2E-packed, so each test makes exactly the fixture it needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qivtest {

// Byte offsets of the header fields.
enum HeaderOffset : size_t {
  kOffHeaderSize = 0,
  kOffMagic = 4,
  kOffVersion = 8,
  kOffEffectCount = 12,
  kOffWidth = 16,
  kOffHeight = 20,
  kOffDefaultWrap = 24,
  kOffSlotCount = 92,
  kOffGenerator = 96,
};

struct ScriptRecord {
  // Words as stored: 0 = recordBytes, 1 = effect, 2 = disabled, 3.. parameters. For effects 40
  // and 47, word 3 is the head bytes after the first 16 and word 13 is filled in by the writer.
  std::vector<int32_t> words;
  std::vector<uint8_t> picture;   // effects 40 and 47: BGRA32 bytes written after the head
  bool packed = false;            // store the picture NRV2E-packed
};

struct ScriptLayout {
  int32_t headerSize = 100;
  int32_t version = 300;
  int32_t width = 8;
  int32_t height = 6;
  uint8_t defaultWrap = 0;
  int32_t slotBufferCount = 1;
  int32_t generatorSelector = 1;
  int32_t effectCount = -1;       // -1: the number of records
  std::vector<uint8_t> wraps;     // version >= 300: one byte per record (missing ones are 0)
  std::vector<ScriptRecord> records;
};

// A record of effect n holding its template's words (recordBytes = template size).
ScriptRecord TemplateRecord(int effect);
// A picture record of effect 40 or 47 with the given picture.
ScriptRecord PictureRecord(int effect, std::vector<uint8_t> picture, bool packed);
// width x height x 4 bytes of a seeded pattern.
std::vector<uint8_t> PatternPicture(int width, int height, uint32_t seed);

std::vector<uint8_t> BuildScript(const ScriptLayout& layout);
// NRV2E-packed bytes of data.
std::vector<uint8_t> Pack(const std::vector<uint8_t>& data);

void PutLe32(std::vector<uint8_t>& bytes, size_t offset, int32_t value);
int32_t GetLe32(const std::vector<uint8_t>& bytes, size_t offset);

// A scratch file holding bytes, removed when the object goes.
class TempFile {
 public:
  explicit TempFile(const std::vector<uint8_t>& bytes);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
};

}  // namespace qivtest
