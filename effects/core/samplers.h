// Pixel access of the effect library: edge rules, fetchers, the layer pixel writer and the
// bilinear samplers. Buffers are working buffers (BGRA32, pitch WorkingWidth x 4, addressed
// through the RowOffsetTable); w and h are WorkingWidth and WorkingHeight.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qiv {

// Edge rules for one coordinate against a size n >= 1.
// wrap: into 0 .. n-1 as repeated addition or subtraction of n would bring it.
int WrapCoordinate(int v, int n);
// reduce: subtract n while v >= n; v below 0 becomes 0 (callers pass v >= 0).
int ReduceCoordinate(int v, int n);
// clamp: below 0 becomes 0, n or more becomes n - 1.
int ClampCoordinate(int v, int n);

// The three colour bytes of pixel (x, y) (blue bits 0-7, green 8-15, red 16-23).
int FetchWrapped(int x, int y, const uint8_t* buffer);
int FetchClamped(int x, int y, const uint8_t* buffer);

// Copies all four bytes of source pixel (sx, sy) to (dx, dy) of the destination, or writes 0
// there when the source point is outside the image. A destination outside is skipped.
void CopyPixelOrClear(int sx, int sy, int dx, int dy, const uint8_t* source, uint8_t* destination);

// Writes the 4-byte colour to the LayerBuffer at (x, y): wrapped when CurrentWrapFlag is 1,
// else skipped outside the image.
void PutLayerPixel(int x, int y, int colour);

// Bilinear samplers: read the LayerBuffer at (x, y) with 8-bit weights and write the three colour
// bytes of one ImageBuffer pixel. All but SampleLayerBilinearAt write at SampleCursor and advance
// it by 4. Positions that are NaN or infinite write black. A write that would fall outside the
// ImageBuffer is skipped.
void SampleLayerBilinearWrapped(float x, float y);
void SampleLayerBilinearReduced(float x, float y);
void SampleLayerBilinearAt(float x, float y, size_t byteOffset);
void SampleLayerBilinearEdge(float x, float y);
void SampleLayerBilinearTransparent(float x, float y);

}  // namespace qiv
