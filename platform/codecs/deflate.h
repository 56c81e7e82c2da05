// Whole-buffer compression in the zlib format (RFC 1950: two-byte header, deflate data,
// Adler-32 trailer). Any zlib inflater reads what compressZlib writes, and
// decompressZlibExact reads any single zlib stream without a preset dictionary.
#pragma once

#include <cstddef>

namespace pf {

constexpr int kZlibLevelMin = 1;
constexpr int kZlibLevelMax = 12;  // levels above zlib's 9 search harder, as libdeflate allows

// Largest stream compressZlib can make of `bytes` input bytes (any level).
size_t zlibCompressBound(size_t bytes);

// Compresses src[0..bytes) into dst. Returns the stream length, or 0 when the stream does
// not fit in `capacity` bytes (dst then holds nothing usable) or no work memory could be
// had. The level is kept within kZlibLevelMin..kZlibLevelMax.
size_t compressZlib(const void* src, size_t bytes, void* dst, size_t capacity, int level);

// Inflates the zlib stream src[0..bytes) into dst. True only when the stream is intact
// (checksum included) and inflates to exactly `expected` bytes; on false dst[0..expected)
// may have been written and must be treated as garbage. Bytes after the stream's end are
// ignored.
bool decompressZlibExact(const void* src, size_t bytes, void* dst, size_t expected);

}  // namespace pf
