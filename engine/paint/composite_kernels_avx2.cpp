// The compositor's vector row kernels for AVX2 (eight 32-bit lanes), used only when the
// processor reports AVX2. Everything compiled for AVX2 stays in this file's anonymous
// namespace, so no AVX2 copy of a shared inline function can reach other code.
#include <cstdint>
#include <cstring>
#include <utility>

#include "paint/blend_modes.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define CORVANE_HAVE_AVX2_KERNELS 1
#endif

#ifdef CORVANE_HAVE_AVX2_KERNELS
#pragma GCC diagnostic ignored "-Wpsabi"
#pragma GCC push_options
#pragma GCC target("avx2")

namespace plr {
namespace {
#define CORVANE_LANES 8
#include "paint/composite_simd.h"
#undef CORVANE_LANES
const KernelSet kAvx2Set = {"avx2", kModeTable.modes, ownColourRow, kViewHelpers};
}  // namespace
}  // namespace plr

#pragma GCC pop_options
#endif

namespace plr {

const KernelSet* avx2Kernels() {
#ifdef CORVANE_HAVE_AVX2_KERNELS
  static const bool usable = __builtin_cpu_supports("avx2");
  return usable ? &kAvx2Set : nullptr;
#else
  return nullptr;
#endif
}

}  // namespace plr
