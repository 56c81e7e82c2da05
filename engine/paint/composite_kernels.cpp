// Picks the compositor's row kernels: the scalar reference when fast paths are off, else the
// widest vector build the processor runs.
#include "document/fast_paths.h"
#include "paint/blend_modes.h"

namespace plr {
namespace {

const KernelSet* g_forced = nullptr;

const KernelSet& bestFast() {
  static const KernelSet* best = [] {
    const KernelSet* s = avx2Kernels();
    return s ? s : baselineKernels();
  }();
  return *best;
}

}  // namespace

const KernelSet* kernelSet(KernelChoice choice) {
  switch (choice) {
    case KernelChoice::Reference:
      return &kReferenceKernels;
    case KernelChoice::Baseline:
      return baselineKernels();
    case KernelChoice::Avx2:
      return avx2Kernels();
    case KernelChoice::Count:
      break;
  }
  return nullptr;
}

const KernelSet& activeKernels() {
  if (g_forced) return *g_forced;
  return fastPathsEnabled() ? bestFast() : kReferenceKernels;
}

bool forceKernels(KernelChoice choice) {
  if (choice == KernelChoice::Count) {
    g_forced = nullptr;
    return true;
  }
  const KernelSet* s = kernelSet(choice);
  if (!s) return false;
  g_forced = s;
  return true;
}

}  // namespace plr
