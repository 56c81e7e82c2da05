/*
 * Builds borrowed surfaces over the library state's buffers, sized at each call from the current
 * working dimensions.
 */
#include "core/prim_state.h"

#include "core/samplers.h"
#include "core/state.h"

namespace qiv {
namespace {

Surface Wrap(uint8_t* pixels) {
  const LibraryState& s = state();
  if (!s.buffersReady() || !pixels) return {};
  return Surface{pixels, s.WorkingWidth, s.WorkingHeight};
}

}  // namespace

Surface ImageSurface() { return Wrap(state().ImageBuffer.data()); }
Surface LayerSurface() { return Wrap(state().LayerBuffer.data()); }
Surface SlotSurface(int k) { return Wrap(state().SlotBuffer(k)); }
bool WrapOn() { return state().CurrentWrapFlag != 0; }

void SampleLayerWrappedAt(float u, float v, size_t byteOffset) {
  LibraryState& s = state();
  // The sampler takes its target from SampleCursor, so the previous cursor is lost; after a sample
  // it stands at byteOffset + 4.
  s.SampleCursor = byteOffset;
  SampleLayerBilinearWrapped(u, v);
}

}  // namespace qiv
