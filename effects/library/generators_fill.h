// Fill generators' kernels exposed for the tests and benchmarks: each fast form beside the
// plain one it must match bit for bit. Pixels are BGRA32. Internal to effects/library/.
#pragma once

#include <cstdint>
#include <vector>

#include "core/draw.h"

namespace qiv {

// Plasma's random palette: 16 knots, 48 cosine steps between them, the last fading to 0.
void PlasmaPalette(uint8_t palette[768]);
// Plasma's colouring of a grey layer: through the palette (when given, indexed by byte 0),
// then each byte through its ScaleTable row (scale[] for bytes 0, 1, 2, each 0..523).
void PlasmaColourReference(const Surface& layer, const uint8_t* palette, const int scale[3]);
void PlasmaColourFast(const Surface& layer, const uint8_t* palette, const int scale[3]);

// Sine Plasma's row and column levels (max(W, H) of each) and its pixel pass; colour[] holds
// the words for bytes 0, 1, 2.
void SinePlasmaTables(int W, int H, int32_t wavesDown, int32_t wavesAcross, int32_t rowAmp, int32_t colAmp,
                      std::vector<int>& row, std::vector<int>& col);
void SinePlasmaReference(const Surface& layer, const std::vector<int>& row, const std::vector<int>& col,
                         const int32_t colour[3]);
void SinePlasmaFast(const Surface& layer, const std::vector<int>& row, const std::vector<int>& col,
                    const int32_t colour[3]);

}  // namespace qiv
