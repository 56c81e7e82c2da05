// The working buffers as the primitives see them: borrowed surfaces of the library state,
// and the wrap flag of the record being run. Internal to effects/.
#pragma once

#include <cstddef>

#include "core/draw.h"

namespace qiv {

// The ImageBuffer and LayerBuffer at WorkingWidth x WorkingHeight; invalid without buffers.
Surface ImageSurface();
Surface LayerSurface();
// SlotBuffer k; invalid when k names no allocated slot buffer.
Surface SlotSurface(int k);
// CurrentWrapFlag as a bool.
bool WrapOn();
// SampleLayerBilinearWrapped(u, v) written at the given byte offset of the ImageBuffer.
void SampleLayerWrappedAt(float u, float v, size_t byteOffset);

}  // namespace qiv
