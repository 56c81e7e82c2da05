// Whole-buffer zlib streams on libdeflate, which works on complete buffers and is several
// times faster than streaming zlib for the same ratio.
#include "platform/codecs/deflate.h"

#include <libdeflate.h>

#include <cstring>

#include "platform/host/memory.h"

namespace pf {

namespace {

// libdeflate's bit writer stops a few bytes short of the end of its output buffer, so a
// stream that would fill the caller's capacity exactly is retried into a slightly larger
// scratch block and copied when it fits.
constexpr size_t kWriterSlack = 256;

int clampLevel(int level) {
  return level < kZlibLevelMin ? kZlibLevelMin : (level > kZlibLevelMax ? kZlibLevelMax : level);
}
}  // namespace

size_t zlibCompressBound(size_t bytes) {
  // A null compressor asks for the bound over every level.
  return libdeflate_zlib_compress_bound(nullptr, bytes);
}

size_t compressZlib(const void* src, size_t bytes, void* dst, size_t capacity, int level) {
  if (!src || !dst || capacity == 0) return 0;
  libdeflate_compressor* c = libdeflate_alloc_compressor(clampLevel(level));
  if (!c) return 0;
  size_t n = libdeflate_zlib_compress(c, src, bytes, dst, capacity);  // 0 = did not fit
  size_t bound = libdeflate_zlib_compress_bound(c, bytes);
  if (n == 0 && capacity < bound) {
    size_t room = capacity + kWriterSlack < bound ? capacity + kWriterSlack : bound;
    void* scratch = allocBytes(room);
    if (scratch) {
      n = libdeflate_zlib_compress(c, src, bytes, scratch, room);
      if (n > capacity) n = 0;
      if (n) std::memcpy(dst, scratch, n);
      freeBytes(scratch);
    }
  }
  libdeflate_free_compressor(c);
  return n;
}

bool decompressZlibExact(const void* src, size_t bytes, void* dst, size_t expected) {
  if (!src || !dst || bytes == 0) return false;
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  if (!d) return false;
  size_t got = 0;
  // A stream that would inflate to more than `expected` stops with "insufficient space".
  libdeflate_result r = libdeflate_zlib_decompress(d, src, bytes, dst, expected, &got);
  libdeflate_free_decompressor(d);
  return r == LIBDEFLATE_SUCCESS && got == expected;
}

}  // namespace pf
