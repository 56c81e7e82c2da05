// Drawing primitives of the effect library: the soft round brush stamped along Bresenham
// lines, one-pixel 16.16 DDA lines (plain and ramped), the midpoint filled ellipse, the
// scaled picture blit, the affine textured triangle and the Bezier evaluator.
//
// Pixels are BGRA32: bytes blue, green, red and a fourth byte, rows top-down at a pitch of
// width x 4. Colours held as red, green, blue go to bytes 2, 1, 0. A stamp value s blends a
// colour byte p toward the brush byte c as c + trunc((p - c) x s / 255) modulo 256, so 0
// lays the full colour and 255 leaves the pixel as it was. The fourth byte is never
// touched except by FillEllipse, which writes whole 4-byte values.
//
// Every primitive has a wrapping form (coordinates wrap around the picture, results tile)
// and a clipping form (points outside are skipped). The "...On" kernels take the target
// and the form explicitly; the named members draw into the library's working buffers and
// follow CurrentWrapFlag where the name does not fix the form. Internal to effects/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qiv {

// A borrowed BGRA32 picture; nothing is drawn into an invalid one.
struct Surface {
  uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  bool valid() const { return pixels != nullptr && width > 0 && height > 0; }
};

// The pixel at (x, y) of a surface; the caller keeps x and y inside it.
inline uint8_t* PixelAt(const Surface& s, int x, int y) {
  return s.pixels + (static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)) * 4;
}

// The stamp store holds 2r x 2r values for r up to 286; larger radii are limited to it.
constexpr int kMaxStampRadius = 286;
constexpr int kStampProfileSize = 4096;
constexpr int kMaxControlPoints = 256;
constexpr int kMaxBezierSamples = 256;
// Ellipse radii are limited so the midpoint terms stay inside 64-bit arithmetic; this is
// larger than any working buffer the library allocates.
constexpr int kMaxEllipseRadius = 1 << 17;

// Primitive state, set by the calling effect before it draws.
struct DrawState {
  int brushRadius = 0;
  float brushHardness = 0.0f;          // 0..1; above 1 is taken as 1
  uint8_t brushColour[3] = {0, 0, 0};  // red, green, blue
  int brushSpacing = 1;                // a stamp every this many Bresenham steps
  int lineColour[3] = {0, 0, 0};       // red, green, blue; stored as their low 8 bits
  int controlCount = 0;                // control points of EvaluateBezier, at most 256
  int controlX[kMaxControlPoints] = {};
  int controlY[kMaxControlPoints] = {};

  // Built by BuildBrushStamp from brushRadius and brushHardness.
  int stampRadius = 0;  // the radius the stamp below was built for, 0..286
  uint8_t stampProfile[kStampProfileSize] = {};
  std::vector<uint8_t> brushStamp;  // 2r x 2r transparencies, row-major
  std::vector<uint8_t> stampBytes;  // the same per byte of a pixel (fourth byte 255)
};

DrawState& Draw();

// Builds the profile and the stamp. The radius is limited to 0..286 and the hardness to
// at most 1 (hardness 1 gives an infinite exponent: a hard-edged disc).
void BuildBrushStamp();

// One stamp centred at (x, y), using the stamp last built; radii below 2 set one pixel.
void StampBrushOn(const Surface& s, bool wrap, int x, int y);
// Bresenham line with a stamp every brushSpacing steps and one more at the end point.
// The clipping form visits only the steps whose stamps can reach the picture.
void DrawBrushLineOn(const Surface& s, bool wrap, int x0, int y0, int x1, int y1);
// One-pixel 16.16 DDA line in lineColour, or (ramp) from black toward lineColour; the end
// point is not plotted. A ramp leaves lineColour at the values of its last point.
void DrawLineOn(const Surface& s, bool wrap, bool ramp, int x0, int y0, int x1, int y1);
// Filled ellipse of one 4-byte value (byte 0 in the low bits) by midpoint spans.
void FillEllipseOn(const Surface& s, bool wrap, int cx, int cy, int a, int b, uint32_t colour);

// Bilinear rescale of a srcW x srcH picture to dstW x dstH at (x0, y0) of a bufW x bufH
// buffer (pitch bufW x 4), clipped to the buffer; the fourth byte is not written.
void BlitScaledPicture(int x0, int y0, int srcW, int srcH, int dstW, int dstH, int bufW,
                       int bufH, const uint8_t* src, uint8_t* dst);

// A triangle corner: target position (x, y) in picture pixels, texture position (u, v);
// z is carried and plays no part.
struct TexVertex {
  float x = 0, y = 0, z = 0, u = 0, v = 0;
};

// Affine scan conversion of a triangle over a w x h target. plot(col, row, u, v) is called
// for each covered pixel, col and row already brought into the picture by one subtraction
// or addition of w (h); pixels that stay outside are skipped and never visited.
template <class Plot>
void MapTexturedTriangleOn(const TexVertex corners[3], int w, int h, Plot&& plot);

// Samples the Bezier curve of the control points at n parameters t = k / (n - 1) (t = 0
// for n = 1); n is limited to 0..256. Returns the number of points written to xs, ys.
int EvaluateBezier(int n, int* xs, int* ys);

// Named members on the working buffers: stamps, brush lines and the ellipse draw into
// the LayerBuffer, one-pixel lines and the triangle into the ImageBuffer.
void StampBrushWrapped(int x, int y);
void StampBrushClipped(int x, int y);
void DrawBrushLineWrapped(int x0, int y0, int x1, int y1);
void DrawBrushLineClipped(int x0, int y0, int x1, int y1);
void DrawLineWrapped(int x0, int y0, int x1, int y1);
void DrawLineClipped(int x0, int y0, int x1, int y1);
void DrawRampLineWrapped(int x0, int y0, int x1, int y1);
void DrawRampLineClipped(int x0, int y0, int x1, int y1);
void FillEllipse(int cx, int cy, int a, int b, uint32_t colour);  // follows CurrentWrapFlag
void MapTexturedTriangle(const TexVertex corners[3]);  // samples the LayerBuffer, wrapped

// Reference and fast stamp kernels, exposed so tests can compare them bit for bit.
void StampBrushReference(const Surface& s, bool wrap, int x, int y);
void StampBrushFast(const Surface& s, bool wrap, int x, int y);

}  // namespace qiv

#include "core/draw_triangle.inl"
