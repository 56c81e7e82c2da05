// The 128-bit compositor kernels built for SSE4.1, which has the 32-bit lane multiply,
// minimum and maximum that plain SSE2 must emulate with several instructions each. The
// processor is asked once; without SSE4.1 the SSE2 build serves. Pixel format and algebra:
// see composite_simd.h.
#include <cstdint>
#include <cstring>
#include <utility>

#include "paint/blend_modes.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define CORVANE_HAVE_SSE41_KERNELS 1
#endif

#ifdef CORVANE_HAVE_SSE41_KERNELS
#pragma GCC diagnostic ignored "-Wpsabi"
#pragma GCC push_options
#pragma GCC target("sse4.1")

namespace plr {
namespace {
#define CORVANE_LANES 4
#include "paint/composite_simd.h"
#undef CORVANE_LANES
const KernelSet kSse41Set = {"sse4.1", kModeTable.modes, ownColourRow, kViewHelpers};
}  // namespace
}  // namespace plr

#pragma GCC pop_options
#endif

namespace plr {

const KernelSet* sse41Kernels() {
#ifdef CORVANE_HAVE_SSE41_KERNELS
  static const bool usable = __builtin_cpu_supports("sse4.1");
  return usable ? &kSse41Set : nullptr;
#else
  return nullptr;
#endif
}

}  // namespace plr
