// Larger primitives of the texture generators and blur effects: midpoint-displacement
// plasma, in-place smoothing passes, the integer Gaussian blur, the running-sum box blur
// and random-grid value noise (linear, cosine or cubic).
//
// Pixels are BGRA32 (bytes blue, green, red, fourth byte). The plasma keeps a grey value in
// bytes 0..2 and reads it from byte 0, 0 meaning "not set yet". Smoothing treats all four
// bytes alike; the blurs and the noise change bytes 0..2 only. Every primitive follows the
// wrap flag: wrapped results tile, otherwise edges clamp. Random draws come from
// RandomBelow, so results repeat for the same seed and generator. Internal to effects/.
#pragma once

#include <cstdint>
#include <vector>

#include "core/draw.h"

namespace qiv {

constexpr int kMaxGaussianRadius = 510;  // the kernel holds 1024 entries
constexpr int kMaxSmoothPasses = 1024;   // beyond this a pass count is limited
constexpr int kNoiseGridSide = 130;      // the grid is at least this many cells a side

struct ValueNoiseParams {
  int cellWidth = 1;
  int cellHeight = 1;
  int grey = 0;                // nonzero: one draw per cell, levels L - draw
  int levels[3] = {0, 0, 0};   // L0, L1, L2 for pixel bytes 0, 1, 2
};

// The NoiseGrid: cells of three bytes, at least 130 x 130, larger when the picture needs
// more cells than that; gridW x gridH cells cover the picture.
struct NoiseGrid {
  int cols = 0, rows = 0;    // allocated
  int gridW = 0, gridH = 0;  // covering the picture in the last octave
  std::vector<uint8_t> cells;
  uint8_t* cell(int gx, int gy) { return cells.data() + (static_cast<size_t>(gy) * cols + gx) * 3; }
};

// State the calling effect sets before it uses these primitives.
struct PlasmaBlurState {
  int roughness = 0;      // plasma displacement scale
  int boxBlurRadius = 0;  // radius of BoxBlurImage
  ValueNoiseParams noise;
  NoiseGrid grid;
};
PlasmaBlurState& PlasmaBlur();

// ---- Kernels on explicit surfaces ----------------------------------------------------

// Displace(a, b, dist) = ((a + b) x 128 + (rand(8) - 4) x roughness x dist) / 256 in 1..255.
int PlasmaDisplace(int a, int b, int64_t dist, int roughness);
// Fills the unset pixels of the rectangle; coordinates are limited to 0 .. w and 0 .. h.
void SubdividePlasmaOn(const Surface& layer, bool wrap, int roughness, int x0, int y0, int x1, int y1);
// In-place smoothing of all four bytes; passes below 0 do nothing, above 1024 are limited,
// and the passes stop early once one changes nothing (every later one would repeat it).
void SmoothPassesOn(const Surface& s, bool wrap, int passes);
// Gaussian blur of img's colour bytes with scratch as the copy; radius limited to 0..510,
// a radius below 0 leaves both pictures as they are.
void GaussianBlurOn(const Surface& img, const Surface& scratch, bool wrap, int radius, int strength);
// Box blur over 2r + 2 samples; a radius below 0 leaves both pictures as they are.
void BoxBlurOn(const Surface& img, const Surface& scratch, bool wrap, int radius);
// Fills the grid and adds one octave to the layer; cell sizes below 1 draw and change nothing.
void ValueNoiseOctaveOn(const Surface& layer, bool wrap, NoiseGrid& grid, const ValueNoiseParams& p, int mode,
                        int amplitude);

// Reference and fast kernels of the blurs and smoothing, for the bit-for-bit tests.
void SmoothPassesReference(const Surface& s, bool wrap, int passes);
void SmoothPassesFast(const Surface& s, bool wrap, int passes);
void GaussianBlurReference(const Surface& img, const Surface& scratch, bool wrap, int radius, int strength);
void GaussianBlurFast(const Surface& img, const Surface& scratch, bool wrap, int radius, int strength);
void BoxBlurReference(const Surface& img, const Surface& scratch, bool wrap, int radius);
void BoxBlurFast(const Surface& img, const Surface& scratch, bool wrap, int radius);
// The Gaussian kernel for a radius and strength (empty for a radius below 0).
std::vector<int32_t> GaussianKernel(int radius, int strength);

// ---- Named members on the working buffers --------------------------------------------

void SetGreyWrapped(int x, int y, int value);
void SetGreyClamped(int x, int y, int value);
int GetGreyWrapped(int x, int y);
int GetGreyClamped(int x, int y);
void SubdividePlasmaWrapped(int x0, int y0, int x1, int y1);
void SubdividePlasmaClamped(int x0, int y0, int x1, int y1);
// `buffer` is a working buffer (ImageBuffer, LayerBuffer or a SlotBuffer).
void SmoothPasses(uint8_t* buffer, int passes);
void GaussianBlurImage(int radius, int strength);
void BoxBlurImage();
void GenerateValueNoiseOctave(int mode, int amplitude);
float CubicInterpolate(float a, float b, float c, float d, float t);
int FetchNoiseGrid(int gx, int gy, int channel);

}  // namespace qiv
