#include "platform/host/huge_pages.h"

#include <sys/mman.h>

#include "platform/host/memory.h"

namespace pf {
namespace {
constexpr size_t kHuge = size_t(2) << 20;
constexpr size_t kWorthIt = 4 * kHuge;  // smaller blocks keep ordinary pages
}  // namespace

HugeBlock::HugeBlock(size_t bytes) {
  const bool large = bytes >= kWorthIt;
  base_ = static_cast<uint8_t*>(allocBytes(large ? bytes + kHuge : bytes));
  data_ = base_;
  if (base_ && large) {
    data_ = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(base_) + kHuge - 1) & ~(kHuge - 1));
    // Whole 2 MB pages inside the block only; a refused hint leaves ordinary pages.
    const size_t room = size_t(base_ + bytes + kHuge - data_) & ~(kHuge - 1);
    madvise(data_, room, MADV_HUGEPAGE);
  }
}

HugeBlock::~HugeBlock() { freeBytes(base_); }

}  // namespace pf
