// Zlib streams (RFC 1950) written strip by strip on ISA-L's igzip, so a caller converting a
// large picture needs no buffer of the whole picture: convert a strip, append it, repeat.
// The streams are ordinary zlib streams that any inflater reads; ISA-L's inflater is here
// too for whole-buffer reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pf {

constexpr int kStripLevelMin = 0;  // igzip levels 0..3; higher is smaller and slower
constexpr int kStripLevelMax = 3;

class ZlibStripWriter {
 public:
  // Writes into dst[0..capacity), which the caller owns and keeps alive until finish().
  // The level is kept within kStripLevelMin..kStripLevelMax.
  ZlibStripWriter(void* dst, size_t capacity, int level);
  ~ZlibStripWriter();
  ZlibStripWriter(const ZlibStripWriter&) = delete;
  ZlibStripWriter& operator=(const ZlibStripWriter&) = delete;

  // Compresses the next `bytes` bytes of the picture (read during the call only); `last`
  // on the final strip ends the stream. False once the stream does not fit or the codec
  // failed; every later call is then false as well.
  bool append(const void* strip, size_t bytes, bool last);

  // The stream length after the last strip went in, or 0 when anything failed (dst then
  // holds nothing usable).
  size_t finish() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// Inflates the zlib stream src[0..bytes) into dst with ISA-L. True only when the stream is
// intact (Adler-32 included) and inflates to exactly `expected` bytes; on false
// dst[0..expected) may have been written and must be treated as garbage.
bool inflateZlibExactIsal(const void* src, size_t bytes, void* dst, size_t expected);

}  // namespace pf
