// The compositor's vector row kernels for the baseline instruction set (four 32-bit lanes).
#include <cstdint>
#include <cstring>
#include <utility>

#include "paint/blend_modes.h"

#pragma GCC diagnostic ignored "-Wpsabi"

namespace plr {
namespace {
#define CORVANE_LANES 4
#include "paint/composite_simd.h"
#undef CORVANE_LANES
}  // namespace

const KernelSet* sse2Kernels() {
  static const KernelSet set = {"baseline", kModeTable.modes, ownColourRow, kViewHelpers};
  return &set;
}

const KernelSet* baselineKernels() {
  static const KernelSet* set = [] {
    const KernelSet* s = sse41Kernels();
    return s ? s : sse2Kernels();
  }();
  return set;
}

}  // namespace plr
