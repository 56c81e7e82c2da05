// Streaming zlib on ISA-L: one isal_zstream fed strip by strip, the zlib header and the
// Adler-32 trailer written by igzip itself (IGZIP_ZLIB).
#include "platform/codecs/zlib_strips.h"

#include <isa-l/igzip_lib.h>

#include <limits>
#include <new>
#include <vector>

namespace pf {

struct ZlibStripWriter::State {
  isal_zstream stream;
  std::vector<uint8_t> levelBuf;
  size_t capacity = 0;
  bool failed = false;
  bool done = false;
};

namespace {
uint32_t levelBufBytes(int level) {
  switch (level) {
    case 1: return ISAL_DEF_LVL1_DEFAULT;
    case 2: return ISAL_DEF_LVL2_DEFAULT;
    case 3: return ISAL_DEF_LVL3_DEFAULT;
    default: return 0;
  }
}
constexpr size_t kChunk = std::numeric_limits<uint32_t>::max() / 2;  // avail_* are 32-bit
}  // namespace

ZlibStripWriter::ZlibStripWriter(void* dst, size_t capacity, int level) : s_(new (std::nothrow) State) {
  if (!s_) return;
  level = level < kStripLevelMin ? kStripLevelMin : (level > kStripLevelMax ? kStripLevelMax : level);
  isal_deflate_init(&s_->stream);
  s_->capacity = capacity;
  s_->failed = !dst || capacity == 0 || capacity > kChunk;
  try {
    s_->levelBuf.resize(levelBufBytes(level));
  } catch (const std::bad_alloc&) {
    s_->failed = true;
  }
  s_->stream.level = uint32_t(level);
  s_->stream.level_buf = s_->levelBuf.empty() ? nullptr : s_->levelBuf.data();
  s_->stream.level_buf_size = uint32_t(s_->levelBuf.size());
  s_->stream.gzip_flag = IGZIP_ZLIB;
  s_->stream.flush = NO_FLUSH;
  s_->stream.next_out = static_cast<uint8_t*>(dst);
  s_->stream.avail_out = uint32_t(capacity);
}

ZlibStripWriter::~ZlibStripWriter() = default;

bool ZlibStripWriter::append(const void* strip, size_t bytes, bool last) {
  if (!s_ || s_->failed || s_->done) return false;
  isal_zstream& z = s_->stream;
  const uint8_t* in = static_cast<const uint8_t*>(strip);
  do {
    const size_t part = bytes < kChunk ? bytes : kChunk;
    z.next_in = const_cast<uint8_t*>(in);
    z.avail_in = uint32_t(part);
    z.end_of_stream = (last && part == bytes) ? 1 : 0;
    // igzip consumes all input unless the output runs out; at the end it also writes the
    // trailer, which may take more than one call when the output is nearly full.
    for (;;) {
      if (isal_deflate(&z) != COMP_OK) {
        s_->failed = true;
        return false;
      }
      const bool drained = z.avail_in == 0 && (!z.end_of_stream || z.internal_state.state == ZSTATE_END);
      if (drained) break;
      if (z.avail_out == 0) {
        s_->failed = true;
        return false;
      }
    }
    in += part;
    bytes -= part;
  } while (bytes);
  if (last) s_->done = true;
  return true;
}

size_t ZlibStripWriter::finish() const {
  if (!s_ || s_->failed || !s_->done) return 0;
  return s_->capacity - s_->stream.avail_out;
}

bool inflateZlibExactIsal(const void* src, size_t bytes, void* dst, size_t expected) {
  if (!src || !dst || bytes == 0 || bytes > kChunk || expected > kChunk) return false;
  std::unique_ptr<inflate_state> st(new (std::nothrow) inflate_state);
  if (!st) return false;
  isal_inflate_init(st.get());
  st->crc_flag = ISAL_ZLIB;
  st->next_in = const_cast<uint8_t*>(static_cast<const uint8_t*>(src));
  st->avail_in = uint32_t(bytes);
  st->next_out = static_cast<uint8_t*>(dst);
  st->avail_out = uint32_t(expected);
  if (isal_inflate(st.get()) != ISAL_DECOMP_OK) return false;
  if (st->block_state != ISAL_BLOCK_FINISH) return false;  // short stream or more than `expected`
  return st->avail_out == 0;
}

}  // namespace pf
