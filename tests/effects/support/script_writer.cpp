/*
 * Turns an in-memory layout into the bytes of an effect script, and puts bytes into a scratch file
 * for tests that need a path. BuildScript lays down the header, the wrap table and then the
 * records, in that order, appending to one growing byte vector. Records start from a built-in
 * template and may carry a picture, which goes through Pack when the record asks for it. A header
 * size or effect count set in the layout is stored as given, so a test can describe a file that
 * contradicts itself.
 */
#include "support/script_writer.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <ucl/ucl.h>

#include "core/state.h"

namespace qivtest {

// Grows the vector when the four bytes reach past its end, so an offset equal to the size appends.
void PutLe32(std::vector<uint8_t>& bytes, size_t offset, int32_t value) {
  if (bytes.size() < offset + 4) bytes.resize(offset + 4);
  const uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Unlike PutLe32 this never grows the vector: at() throws when a byte lies past the end.
int32_t GetLe32(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes.at(offset + i)) << (8 * i);
  return static_cast<int32_t>(v);
}

ScriptRecord TemplateRecord(int effect) {
  const qiv::EffectTemplate& t = qiv::BuiltInTemplates().at(effect - 1);
  ScriptRecord r;
  r.words.assign(t.words.begin(), t.words.begin() + t.wordCount());
  return r;
}

ScriptRecord PictureRecord(int effect, std::vector<uint8_t> picture, bool packed) {
  ScriptRecord r = TemplateRecord(effect);
  r.picture = std::move(picture);
  r.packed = packed;
  return r;
}

// Every seventh pixel takes generator bytes and the others hold 0, 40, 80, 120; the same seed
// gives the same picture.
std::vector<uint8_t> PatternPicture(int width, int height, uint32_t seed) {
  std::vector<uint8_t> p(static_cast<size_t>(width) * height * 4);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < p.size(); ++i) {
    x = x * 1664525u + 1013904223u;
    // Runs of equal bytes so that packing has something to find.
    p[i] = static_cast<uint8_t>((i / 4) % 7 == 0 ? x >> 24 : (i & 3) * 40);
  }
  return p;
}

std::vector<uint8_t> Pack(const std::vector<uint8_t>& data) {
  if (ucl_init() != UCL_E_OK) throw std::runtime_error("ucl_init");
  // Input that does not compress comes out larger than it went in, hence the spare room: 800 bytes
  // get a buffer of 1156.
  std::vector<uint8_t> out(data.size() + data.size() / 8 + 256);
  ucl_uint outLen = static_cast<ucl_uint>(out.size());
  const int r = ucl_nrv2e_99_compress(data.data(), static_cast<ucl_uint>(data.size()), out.data(), &outLen,
                                      nullptr, 5, nullptr, nullptr);
  if (r != UCL_E_OK) throw std::runtime_error("ucl_nrv2e_99_compress");
  out.resize(outLen);
  return out;
}

std::vector<uint8_t> BuildScript(const ScriptLayout& layout) {
  std::vector<uint8_t> b(layout.headerSize > 0 ? static_cast<size_t>(layout.headerSize) : 0, 0);
  if (b.size() < 100) b.resize(100, 0);   // written whole, then cut back to headerSize
  PutLe32(b, kOffHeaderSize, layout.headerSize);
  std::memcpy(&b[kOffMagic], "ISF2", 4);
  PutLe32(b, kOffVersion, layout.version);
  const int32_t count = layout.effectCount >= 0 ? layout.effectCount : static_cast<int32_t>(layout.records.size());
  PutLe32(b, kOffEffectCount, count);
  PutLe32(b, kOffWidth, layout.width);
  PutLe32(b, kOffHeight, layout.height);
  b[kOffDefaultWrap] = layout.defaultWrap;
  PutLe32(b, kOffSlotCount, layout.slotBufferCount);
  PutLe32(b, kOffGenerator, layout.generatorSelector);
  if (layout.headerSize >= 0 && layout.headerSize < 100) b.resize(static_cast<size_t>(layout.headerSize));
  if (layout.version >= 300) {
    for (size_t i = 0; i < layout.records.size(); ++i) b.push_back(i < layout.wraps.size() ? layout.wraps[i] : 0);
  }
  for (const ScriptRecord& r : layout.records) {
    std::vector<int32_t> words = r.words;
    const bool picture = words.size() > 1 && (words[1] == 40 || words[1] == 47);
    std::vector<uint8_t> stored = r.picture;
    if (picture) {
      if (words.size() < 14) words.resize(14, 0);
      if (r.packed) stored = Pack(r.picture);
      words[13] = r.packed ? static_cast<int32_t>(stored.size()) : 0;
    }
    const size_t at = b.size();
    for (int32_t w : words) PutLe32(b, b.size(), w);
    if (picture) {
      // Word 3 = 40 makes a head of 56 bytes, exactly 14 words; a larger value pads with zeros, a
      // smaller one cuts off words just written.
      b.resize(at + 16 + static_cast<size_t>(words[3]));   // the head is 16 + word 3 bytes
      b.insert(b.end(), stored.begin(), stored.end());
    }
  }
  return b;
}

TempFile::TempFile(const std::vector<uint8_t>& bytes) {
  // mkstemp replaces the X's in place, so the name must be a writable array and is copied to path_
  // only afterwards.
  char name[] = "/tmp/qiv_script_XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp");
  path_ = name;
  size_t done = 0;
  // write may take fewer bytes than asked, so each round goes on from done.
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
}

TempFile::~TempFile() { std::remove(path_.c_str()); }

}  // namespace qivtest
