// Large work blocks on huge pages. A block that is filled once and read once (a whole
// picture on its way through a codec or a resampler) pays a page fault per 4 KB on first
// touch, which costs as much as a fast pass over the bytes; on 2 MB pages it pays one per
// 2 MB. The hint changes nothing else: contents, alignment promises and freeing stay those
// of pf::allocBytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pf {

// A block of at least `bytes` bytes from pf::allocBytes (so the test hook can fail it),
// 2 MB aligned and hinted to sit on huge pages when it is large. data is null when memory
// is short; the destructor frees the block.
class HugeBlock {
 public:
  explicit HugeBlock(size_t bytes);
  ~HugeBlock();
  HugeBlock(const HugeBlock&) = delete;
  HugeBlock& operator=(const HugeBlock&) = delete;
  uint8_t* data() const { return data_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
};

}  // namespace pf
