// Fill generators: Plasma (5), Colour Grid (11), Blobs (20), Block Noise (21), Sine Plasma
// (24), Gradient Shape (48), Border (53) and Fractal Plasma (55). Each fills the LayerBuffer
// (BGRA32: bytes blue, green, red, fourth byte) with a texture; RunEffect has cleared it
// (and seeded, where the effect has a seed word) and composites it afterwards. Only Border
// writes the fourth byte (0); the others leave it as the clear made it. Values that are not
// limited are stored as their low 8 bits.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/plasma_blur.h"
#include "core/prim_fast_paths.h"
#include "core/prim_math.h"
#include "core/prim_state.h"
#include "core/random.h"
#include "core/samplers.h"
#include "core/tables.h"
#include "library/effect_bodies.h"
#include "library/generators_common.h"
#include "library/generators_fill.h"

namespace qiv {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Wraps instead of saturating: 300 is stored as 44 and -50 as 206, so code that wants a floor of 0
// applies its own max first.
inline uint8_t Low8(int64_t v) { return static_cast<uint8_t>(v & 0xFF); }
// The result is used directly as a row index into ScaleTable, so both ends are held: -5 reads row
// 0 and 9000 reads row 523.
inline int ScaleRow(int32_t word) { return std::clamp(word, 0, 523); }

}  // namespace

// ---- Plasma -----------------------------------------------------------------------------

void PlasmaPalette(uint8_t palette[768]) {
  // Entry 768 is the right-hand knot of the last segment; it is read by the interpolation but not
  // copied into the palette.
  int P[769];
  // All 16 knots are drawn before any interpolation, because each segment needs the knot at its
  // far end as well as its own.
  for (int s = 0; s <= 720; s += 48) P[s] = RandomBelow(255);
  P[768] = 0;
  for (int s = 0; s <= 720; s += 48) {
    const double a = P[s], b = P[s + 48];
    for (int k = 0; k < 48; ++k) {
      // The cosine weight runs from 0 towards 1. At k = 0 it is 0, so the knot itself keeps its
      // value, and the loop stops short of the next knot, which is still intact for the next
      // segment. Between knots 100 and 200, k = 12 gives e = 0.146 and the entry 114.
      const double e = (1.0 - std::cos(k * kPi / 48)) * 0.5;
      P[s + k] = TruncToInt(a * (1.0 - e) + b * e);
    }
  }
  for (int i = 0; i < 768; ++i) palette[i] = Low8(P[i]);
}

void PlasmaColourReference(const Surface& layer, const uint8_t* palette, const int scale[3]) {
  const auto& S = Tables().ScaleTable;
  const size_t n = static_cast<size_t>(layer.width) * static_cast<size_t>(layer.height);
  for (size_t i = 0; i < n; ++i) {
    uint8_t* p = layer.pixels + i * 4;
    if (palette) {
      // Byte 0 is replaced first, and the next two lines index by the new value, not the grey one.
      // With grey 10 and palette[10] = 77, green comes from palette[256 + 77]. Reordering these
      // lines changes the colours and breaks the match with PlasmaColourFast.
      p[0] = palette[p[0]];
      p[1] = palette[256 + p[0]];
      p[2] = palette[512 + p[0]];
    }
    p[0] = S[scale[0]][p[0]];
    p[1] = S[scale[1]][p[1]];
    p[2] = S[scale[2]][p[2]];
  }
}

// The palette indexes all three bytes by byte 0, so with it the pixel is one function of
// byte 0; without it each byte is a function of itself. Either way three tables of 256.
void PlasmaColourFast(const Surface& layer, const uint8_t* palette, const int scale[3]) {
  const auto& S = Tables().ScaleTable;
  uint8_t lut[3][256];
  for (int v = 0; v < 256; ++v) {
    if (palette) {
      // Green and red are looked up through the already mapped blue value, as the reference does
      // by overwriting byte 0 before it reads the other two.
      const int b0 = palette[v];
      lut[0][v] = S[scale[0]][b0];
      lut[1][v] = S[scale[1]][palette[256 + b0]];
      lut[2][v] = S[scale[2]][palette[512 + b0]];
    } else {
      for (int c = 0; c < 3; ++c) lut[c][v] = S[scale[c]][v];
    }
  }
  const size_t n = static_cast<size_t>(layer.width) * static_cast<size_t>(layer.height);
  uint8_t* p = layer.pixels;
  if (palette) {
    for (size_t i = 0; i < n; ++i, p += 4) {
      // The grey byte is copied out first, since writing p[0] would otherwise change the index
      // used for the other two bytes.
      const uint8_t v = p[0];
      p[0] = lut[0][v];
      p[1] = lut[1][v];
      p[2] = lut[2][v];
    }
  } else {
    for (size_t i = 0; i < n; ++i, p += 4) {
      p[0] = lut[0][p[0]];
      p[1] = lut[1][p[1]];
      p[2] = lut[2][p[2]];
    }
  }
}

// Seeds six points with random greys, subdivides between them, repairs three corners and then
// colours the grey layer in place. The six seed draws come before the subdivision and the palette
// draws after it; moving either hands different random values to each stage and changes the
// picture for a given seed.
bool EffectPlasma(EffectContext& ctx) {
  const int W = ctx.W, H = ctx.H;
  // The subdivision calls take no roughness argument; it travels in the shared PlasmaBlur state
  // and so must be stored before them.
  PlasmaBlur().roughness = ctx.word(4);
  // The four corners, the centre and a point three quarters along both axes: on a 100 x 100
  // picture the last two are (50, 50) and (75, 75).
  const int seeds[6][2] = {{0, 0}, {W - 1, H - 1}, {W - 1, 0}, {0, H - 1}, {W / 2, H / 2}, {W / 4 + W / 2, H / 4 + H / 2}};
  for (const auto& s : seeds) {
    const int g = RandomBelow(255);
    SetGreyWrapped(s[0], s[1], g);
  }
  if (ctx.wrap) {
    SubdividePlasmaWrapped(0, 0, W, H);
  } else {
    SubdividePlasmaClamped(0, 0, W, H);
  }
  // Three corners take the grey of their vertical neighbour, replacing what the seeding and
  // subdivision left there; (0, 0) is not touched. This must precede the colouring, while the
  // layer still holds greys. The order counts on a picture two rows high, where the second line
  // reads the corner the first has just written.
  SetGreyWrapped(W - 1, H - 1, GetGreyWrapped(W - 1, H - 2));
  SetGreyWrapped(W - 1, 0, GetGreyWrapped(W - 1, 1));
  SetGreyWrapped(0, H - 1, GetGreyWrapped(0, H - 2));
  uint8_t palette[768];
  // A nonzero word keeps the plasma grey apart from the scaling, and the palette's 16 random draws
  // are then not made.
  const bool coloured = ctx.word(12) == 0;
  if (coloured) PlasmaPalette(palette);
  const int scale[3] = {ScaleRow(ctx.word(7)), ScaleRow(ctx.word(6)), ScaleRow(ctx.word(5))};  // blue, green, red
  const Surface layer = LayerSurface();
  if (PrimFastPaths()) {
    PlasmaColourFast(layer, coloured ? palette : nullptr, scale);
  } else {
    PlasmaColourReference(layer, coloured ? palette : nullptr, scale);
  }
  return true;
}

// ---- Colour Grid ------------------------------------------------------------------------

namespace {

constexpr int kColourGridSide = 66;

struct ColourGrid {
  int side = 0;
  int cols = 0, rows = 0;
  std::vector<uint8_t> cells;  // blue, green, red per cell
  // Cells lie row by row with side as the stride, not cols: with side 66, cell (2, 1) starts at
  // byte (66 + 2) * 3 = 204.
  uint8_t* cell(int gx, int gy) { return cells.data() + (static_cast<size_t>(gy) * side + gx) * 3; }
  // FetchNoiseGrid's rule: one addition or subtraction of cols (rows) with wrapping, else
  // negatives become 0; kept inside the grid either way.
  int index(int g, int cover, bool wrap) const {
    // With wrapping and cover 10, -1 becomes 9, 10 becomes 0 and 11 becomes 1. Without it, -1
    // becomes 0 while 10 and 11 read the extra random cells past the picture. The clamp also
    // catches what one step cannot bring inside, such as -2 with a cover of 1.
    if (wrap && cover > 0) {
      if (g < 0) {
        g += cover;
      } else if (g >= cover) {
        g -= cover;
      }
    }
    return std::clamp(g, 0, side - 1);
  }
  float fetch(int gx, int gy, int c, bool wrap) {
    return cell(index(gx, cols, wrap), index(gy, rows, wrap))[c];
  }
};

}  // namespace

bool EffectColourGrid(EffectContext& ctx) {
  const int W = ctx.W, H = ctx.H;
  // After the clamps the cells are 0 .. W/2 wide; 0 (pictures under 64 pixels) is taken as 1.
  const int cw = std::max(ctx.word(4), 1), ch = std::max(ctx.word(5), 1);
  ColourGrid g;
  // The division drops the remainder, which the last column and row absorb when drawing: W = 100
  // with cw = 30 gives 3 columns, 30, 30 and 40 pixels wide.
  g.cols = W / cw;
  g.rows = H / ch;
  // The grid keeps its 66 cells a side; the smallest cells the clamps allow can need more
  // (800 / 12 = 66 columns read cell 66 and the cubic form cell 67), and then the grid is
  // as large as the picture needs, drawn in the same row-by-row order.
  g.side = std::max({kColourGridSide, g.cols + 2, g.rows + 2});
  try {
    g.cells.assign(static_cast<size_t>(g.side) * static_cast<size_t>(g.side) * 3, 0);
  } catch (const std::bad_alloc&) {
    // Nothing has been drawn from the random generator or written to the layer at this point, so
    // the effect leaves the layer as it was.
    return true;
  }
  const bool grey = ctx.word(13) != 0;
  const int64_t level[3] = {ctx.word(8), ctx.word(7), ctx.word(6)};  // blue, green, red
  // The whole side x side grid is drawn even when the picture uses a corner of it, so with side 66
  // the number of draws does not depend on the cell size: 4356 for grey, 13068 for colour.
  for (int gy = 0; gy < g.side; ++gy) {
    for (int gx = 0; gx < g.side; ++gx) {
      uint8_t* cell = g.cell(gx, gy);
      if (grey) {
        // One draw is shared by the three channels, and the level is the upper bound: level 200
        // with a draw of 50 gives 150, and a draw of 250 gives 0.
        const int64_t d = RandomBelow(255);
        for (int c = 0; c < 3; ++c) cell[c] = Low8(std::max<int64_t>(0, level[c] - d));
      } else {
        for (int c = 0; c < 3; ++c) {
          // The level shifts the draw down: at 255 the draw is kept, while at 155 a draw of 200
          // gives 100 and one of 50 gives 0. Draws are taken in the order blue, green, red.
          const int64_t d = RandomBelow(255);
          cell[c] = Low8(std::max<int64_t>(0, d + level[c] - 255));
        }
      }
    }
    // For a seamless tile, column cols repeats column 0 and row rows repeats row 0. The copies
    // overwrite cells already drawn, so wrapping does not alter the random sequence. Row 0
    // received its own extra column earlier, so copying cols + 1 cells also makes the far corner
    // agree.
    if (ctx.wrap) {
      std::memcpy(g.cell(g.cols, gy), g.cell(0, gy), 3);
      if (gy == g.rows) std::memcpy(g.cell(0, g.rows), g.cell(0, 0), (static_cast<size_t>(g.cols) + 1) * 3);
    }
  }

  const Surface layer = LayerSurface();
  const int mode = ctx.word(14);
  std::vector<float> s(static_cast<size_t>(W)), t(static_cast<size_t>(H));
  for (int gy = 0; gy < g.rows; ++gy) {
    const int y0 = gy * ch;
    const int height = gy == g.rows - 1 ? H - y0 : ch;
    for (int gx = 0; gx < g.cols; ++gx) {
      const int x0 = gx * cw;
      const int width = gx == g.cols - 1 ? W - x0 : cw;
      if (mode == 2) {
        // The positions ty and tx grow by repeated float addition. Computing them as j / height
        // instead would round differently and could change pixels.
        const float stepY = static_cast<float>(1.0 / height), stepX = static_cast<float>(1.0 / width);
        for (int c = 0; c < 3; ++c) {
          float k[4][4];
          // The first index is the column and the second the row, from one before the cell to two
          // after it. In the last of 10 columns with wrapping, columns 8, 9, 10 and 11 are read as
          // 8, 9, 0 and 1.
          for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b) k[a][b] = g.fetch(gx - 1 + a, gy - 1 + b, c, ctx.wrap);
          float ty = 0.0f;
          for (int j = 0; j < height; ++j, ty = static_cast<float>(ty + stepY)) {
            float col[4];
            // The four columns are interpolated downwards once per pixel row, which leaves a
            // single cubic across for each pixel.
            for (int a = 0; a < 4; ++a) col[a] = CubicInterpolate(k[a][0], k[a][1], k[a][2], k[a][3], ty);
            uint8_t* row = PixelAt(layer, x0, y0 + j);
            float tx = 0.0f;
            for (int i = 0; i < width; ++i, tx = static_cast<float>(tx + stepX))
              row[i * 4 + c] = static_cast<uint8_t>(
                  std::clamp(TruncToInt(CubicInterpolate(col[0], col[1], col[2], col[3], tx)), 0, 255));
          }
        }
        continue;
      }
      // Mode 0 blends linearly; the remaining modes, except 2 handled above, ease with a cosine.
      // For width 4 and i = 1 the weights are 0.25 and about 0.146.
      for (int i = 0; i < width; ++i)
        s[static_cast<size_t>(i)] = mode == 0 ? static_cast<float>(static_cast<double>(i) / width)
                                              : static_cast<float>((1.0 - std::cos(i * kPi / width)) * 0.5);
      for (int j = 0; j < height; ++j)
        t[static_cast<size_t>(j)] = mode == 0 ? static_cast<float>(static_cast<double>(j) / height)
                                              : static_cast<float>((1.0 - std::cos(j * kPi / height)) * 0.5);
      // The first digit is the step to the right and the second the step down, so c01 lies below
      // c00 and c10 beside it.
      const uint8_t *c00 = g.cell(gx, gy), *c01 = g.cell(gx, gy + 1);
      const uint8_t *c10 = g.cell(gx + 1, gy), *c11 = g.cell(gx + 1, gy + 1);
      for (int j = 0; j < height; ++j) {
        const double tj = t[static_cast<size_t>(j)];
        uint8_t* row = PixelAt(layer, x0, y0 + j);
        for (int c = 0; c < 3; ++c) {
          // The left and right edges are blended down first and held as floats, then mixed across.
          // The weights stay within 0 and 1, so the result remains in byte range and Low8 does not
          // wrap here.
          const float left = static_cast<float>(c00[c] * (1.0 - tj) + c01[c] * tj);
          const float right = static_cast<float>(c10[c] * (1.0 - tj) + c11[c] * tj);
          for (int i = 0; i < width; ++i) {
            const double si = s[static_cast<size_t>(i)];
            row[i * 4 + c] = Low8(TruncToInt(left * (1.0 - si) + right * si));
          }
        }
      }
    }
  }
  return true;
}

// ---- Blobs ------------------------------------------------------------------------------

bool EffectBlobs(EffectContext& ctx) {
  const int W = ctx.W, H = ctx.H;
  const LookupTables& tab = Tables();
  const Surface layer = LayerSurface();
  for (int64_t n = gen::ItemCount(ctx.word(4), W, H); n > 0; --n) {
    // The side in pixels: with words 10 and 5 the sizes run from 6 to 15. The sum is made in 64
    // bits because both words may be large.
    const int64_t s = static_cast<int64_t>(RandomBelow(ctx.word(5))) + ctx.word(6) + 1;
    int64_t x, y;
    if (ctx.wrap) {
      x = RandomBelow(W);
      y = RandomBelow(H);
    } else {
      // Without wrapping the top left corner ranges from -W to W - 1, so blobs can enter over the
      // left and top edges.
      x = gen::Rand64(2 * static_cast<int64_t>(W)) - W;
      y = gen::Rand64(2 * static_cast<int64_t>(H)) - H;
    }
    const RgbWords colour = RandomColour(ctx.word(7), ctx.word(8), ctx.word(9), ctx.word(14));
    // The test follows the position and colour calls, so a blob of no size uses up the same draws
    // as a visible one.
    if (s < 1) continue;
    // A fixed colour word indexes a row of the scale table: limited to its 524 rows.
    const uint8_t* scale[3] = {tab.ScaleTable[ScaleRow(colour.blue)], tab.ScaleTable[ScaleRow(colour.green)],
                               tab.ScaleTable[ScaleRow(colour.red)]};
    // A 16.16 step that spreads the blob over the 256 x 256 radial table. For s = 100 it is
    // 167772, and the last pixel, 99, reads entry 253. Since i and j stay below s, the product
    // stays below 2^24 and the index below 256.
    const int64_t step = INT64_C(0x1000000) / s;
    // Wrapped positions are reduced as the samplers reduce (repeatedly): a blob may be
    // twice the larger side, which one subtraction of the width or height does not bring in.
    int64_t j0 = 0, j1 = s, i0 = 0, i1 = s;
    if (!ctx.wrap) {
      // Limits the blob to its visible part: x = -30 and s = 100 on a 50 pixel wide picture leave
      // j from 30 to 79. Starting at j0 keeps the table position right for a cut blob.
      j0 = std::max<int64_t>(0, -x), j1 = std::min<int64_t>(s, W - x);
      i0 = std::max<int64_t>(0, -y), i1 = std::min<int64_t>(s, H - y);
      if (j0 >= j1 || i0 >= i1) continue;
    }
    const int xStart = ctx.wrap ? ReduceCoordinate(static_cast<int>(x + j0), W) : static_cast<int>(x + j0);
    for (int64_t i = i0; i < i1; ++i) {
      const int py = ctx.wrap ? ReduceCoordinate(static_cast<int>(y + i), H) : static_cast<int>(y + i);
      const uint8_t* radial = tab.RadialTable[(i * step) >> 16];
      uint8_t* row = PixelAt(layer, 0, py);
      int px = xStart;
      for (int64_t j = j0; j < j1; ++j) {
        const int t = radial[(j * step) >> 16];
        uint8_t* p = row + static_cast<size_t>(px) * 4;
        // Blobs add light to what is already there and saturate: 200 plus 100 is stored as 255. A
        // wrapped blob larger than the picture therefore brightens some pixels more than once.
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::min(255, p[c] + scale[c][t]));
        // In the clipped case px can reach W only after the last pixel of the row, so the reset
        // has no effect there.
        if (++px == W) px = 0;
      }
    }
  }
  return true;
}

// ---- Block Noise ------------------------------------------------------------------------

bool EffectBlockNoise(EffectContext& ctx) {
  const int W = ctx.W, H = ctx.H;
  // A block of 0 would never advance; it is taken as 1, per-pixel noise.
  const int64_t bw = std::max(ctx.word(4), 1), bh = std::max(ctx.word(5), 1);
  const bool grey = ctx.word(14) != 0;
  const int64_t level[3] = {ctx.word(9), ctx.word(8), ctx.word(7)};  // blue, green, red
  const Surface layer = LayerSurface();
  // The counters are 64-bit because a block size near 2^31 added to a position would overflow int.
  for (int64_t y = 0; y < H; y += bh) {
    for (int64_t x = 0; x < W; x += bw) {
      uint8_t v[3];
      if (grey) {
        const int64_t g = RandomBelow(255);
        // One draw scales all three levels, so unequal levels give a tint, not a neutral grey: a
        // draw of 200 with level 128 gives 100.
        for (int c = 0; c < 3; ++c) v[c] = Low8(g * level[c] / 256);
      } else {
        for (int c = 0; c < 3; ++c) v[c] = Low8(std::max<int64_t>(0, RandomBelow(255) + level[c] - 255));
      }
      // Blocks at the right and bottom edges are cut, not skipped: with W = 100 and bw = 30 the
      // last one covers columns 90 to 99.
      const int64_t xe = std::min<int64_t>(W, x + bw), ye = std::min<int64_t>(H, y + bh);
      for (int64_t yy = y; yy < ye; ++yy) {
        uint8_t* p = PixelAt(layer, static_cast<int>(x), static_cast<int>(yy));
        for (int64_t xx = x; xx < xe; ++xx, p += 4) {
          p[0] = v[0];
          p[1] = v[1];
          p[2] = v[2];
        }
      }
    }
  }
  // Runs once all blocks are in the layer, so that the edges between neighbours are smoothed too.
  SmoothPasses(state().LayerBuffer.data(), ctx.word(6));
  return true;
}

// ---- Sine Plasma ------------------------------------------------------------------------

void SinePlasmaTables(int W, int H, int32_t wavesDown, int32_t wavesAcross, int32_t rowAmp, int32_t colAmp,
                      std::vector<int>& row, std::vector<int>& col) {
  const int n = std::max(W, H);
  row.resize(static_cast<size_t>(n));
  col.resize(static_cast<size_t>(n));
  // No waves (a count of 0) is a flat table: every angle 0, the limit of the quotient,
  // without dividing by zero.
  const double down = wavesDown != 0 ? H / (2.0 * wavesDown) : 0.0;
  // This is half a wave in pixels: W = 200 with 2 waves gives 50, so the angle gains pi every 50
  // pixels and the cosine runs through twice.
  const double across = wavesAcross != 0 ? W / (2.0 * wavesAcross) : 0.0;
  for (int k = 0; k < n; ++k) {
    const double rowAngle = wavesDown != 0 ? k * kPi / down : 0.0;
    const double colAngle = wavesAcross != 0 ? k * kPi / across : 0.0;
    // Adding 1 lifts the wave to 0..2, so entries run from 0 to twice the amplitude. With both
    // amplitudes at 128, entry 0 is 128 for the row and 256 for the column.
    row[static_cast<size_t>(k)] = TruncToInt(rowAmp * (std::sin(rowAngle) + 1));
    col[static_cast<size_t>(k)] = TruncToInt(colAmp * (std::cos(colAngle) + 1));
  }
}

namespace {
// Averages the two waves: 128 and 256 give 192. The sum is 64-bit because large amplitudes could
// overflow int, and the clamp to 0..255 is what lets SinePlasmaFast use the result as a table
// index.
inline int SineLevel(int r, int c) {
  return static_cast<int>(std::clamp<int64_t>((static_cast<int64_t>(r) + c) / 2, 0, 255));
}
}  // namespace

void SinePlasmaReference(const Surface& layer, const std::vector<int>& row, const std::vector<int>& col,
                         const int32_t colour[3]) {
  for (int y = 0; y < layer.height; ++y) {
    for (int x = 0; x < layer.width; ++x) {
      const int64_t t = SineLevel(row[static_cast<size_t>(y)], col[static_cast<size_t>(x)]);
      uint8_t* p = PixelAt(layer, x, y);
      for (int c = 0; c < 3; ++c) p[c] = Low8((t * colour[c]) >> 8);
    }
  }
}

// Every pixel is one of 256 levels: the three bytes of each level are made once.
void SinePlasmaFast(const Surface& layer, const std::vector<int>& row, const std::vector<int>& col,
                    const int32_t colour[3]) {
  uint32_t lut[256];
  for (int64_t t = 0; t < 256; ++t)
    lut[t] = Low8((t * colour[0]) >> 8) | static_cast<uint32_t>(Low8((t * colour[1]) >> 8)) << 8 |
             static_cast<uint32_t>(Low8((t * colour[2]) >> 8)) << 16;
  for (int y = 0; y < layer.height; ++y) {
    uint8_t* p = PixelAt(layer, 0, y);
    const int r = row[static_cast<size_t>(y)];
    for (int x = 0; x < layer.width; ++x, p += 4) {
      uint32_t v;
      std::memcpy(&v, p, 4);
      // The table entries have a zero top byte, so the mask and the OR replace the three colour
      // bytes and keep the fourth as it was.
      v = (v & 0xFF000000u) | lut[SineLevel(r, col[static_cast<size_t>(x)])];
      std::memcpy(p, &v, 4);
    }
  }
}

bool EffectSinePlasma(EffectContext& ctx) {
  std::vector<int> row, col;
  try {
    SinePlasmaTables(ctx.W, ctx.H, ctx.word(3), ctx.word(4), ctx.word(5), ctx.word(6), row, col);
  } catch (const std::bad_alloc&) {
    return true;
  }
  const int32_t colour[3] = {ctx.word(9), ctx.word(8), ctx.word(7)};  // blue, green, red
  if (PrimFastPaths()) {
    SinePlasmaFast(LayerSurface(), row, col, colour);
  } else {
    SinePlasmaReference(LayerSurface(), row, col, colour);
  }
  return true;
}

// ---- Gradient Shape ---------------------------------------------------------------------

namespace {

// Dividing by 256 makes level 255 with colour 255 come out as 254. Division truncates toward zero,
// unlike the shift in Sine Plasma, so the two differ for negative colour words: -100 / 256 is 0,
// but -100 >> 8 is -1.
inline void PutLevel(uint8_t* p, int64_t v, const int64_t colour[3]) {
  for (int c = 0; c < 3; ++c) p[c] = Low8(v * colour[c] / 256);
}

void Cone(const Surface& layer, int64_t size, const int64_t colour[3]) {
  const int W = layer.width, H = layer.height;
  if (size <= 0) return;  // a cone of no extent: the layer stays black
  for (int y = 0; y < H; ++y) {
    const int64_t dy = y - H / 2;
    for (int x = 0; x < W; ++x) {
      const int64_t dx = x - W / 2;
      const double d = std::sqrt(static_cast<double>(dy * dy + dx * dx));
      // The size is the radius at which the cone reaches 0: with size 100, a pixel 50 away gets t
      // = 128 and level 127, and the centre gets 255.
      const int t = std::clamp(TruncToInt(d * 256 / static_cast<double>(size)), 0, 255);
      PutLevel(PixelAt(layer, x, y), 255 - t, colour);
    }
  }
}

// The band's levels along one axis of n pixels.
std::vector<int> Band(int n, int64_t size) {
  std::vector<int> v(static_cast<size_t>(n), 0);
  // The size is a share of the axis in 255ths: n = 200 with size 51 gives a band 40 pixels wide,
  // starting at 80. Half a sine wave spans it, rising from 0 to 255 at pixel 100.
  const int64_t bw = TruncToInt(n / (255.0 / static_cast<double>(size)));
  const int64_t left = (n - bw) / 2;
  for (int x = 0; x < n; ++x)
    if (!(x < left || x > bw + left))
      v[static_cast<size_t>(x)] = TruncToInt(std::sin(static_cast<double>(x - left) * kPi / static_cast<double>(bw)) * 255);
  return v;
}

void Bevel(const Surface& layer, int64_t size, const int64_t colour[3]) {
  const int W = layer.width, H = layer.height;
  // The level climbs to 255 over half the size in rings: size 20 gives 25.5 per ring, reached at
  // the tenth ring inwards.
  const float step = static_cast<float>(255.0 / (static_cast<double>(size) * 0.5));
  const double m = std::min(W, H) * 0.5;
  auto put = [&](int x, int y, float L) {
    uint8_t* p = PixelAt(layer, x, y);
    for (int c = 0; c < 3; ++c) p[c] = Low8(TruncToInt(static_cast<double>(L) * colour[c] / 256));
  };
  float L = 0.0f;
  // Draws the top and bottom edges ring by ring, shortened by one pixel at each end per ring.
  // Because m is a fraction for an odd side, the middle line is included: a side of 5 gives m =
  // 2.5 and rings 0, 1 and 2.
  for (int i = 0; i < m; ++i) {
    for (int x = i; x <= W - 1 - i; ++x) {
      put(x, i, L);
      put(x, H - 1 - i, L);
    }
    L = std::min(255.0f, static_cast<float>(L + step));
  }
  // The level restarts so that the left and right edges climb in step with the first pass; pixels
  // on the diagonals are written twice with the same level.
  L = 0.0f;
  for (int c = 0; c < m; ++c) {
    for (int r = c; r <= H - 1 - c; ++r) {
      put(c, r, L);
      put(W - 1 - c, r, L);
    }
    L = std::min(255.0f, static_cast<float>(L + step));
  }
}

}  // namespace

bool EffectGradientShape(EffectContext& ctx) {
  const Surface layer = LayerSurface();
  const int64_t size = ctx.word(3);
  const int64_t colour[3] = {ctx.word(6), ctx.word(5), ctx.word(4)};  // blue, green, red
  switch (ctx.word(11)) {
    case 0: Bevel(layer, size, colour); break;
    case 1: Cone(layer, size, colour); break;
    case 2: {
      std::vector<int> v;
      try {
        v = Band(layer.width, size);
      } catch (const std::bad_alloc&) {
        return true;
      }
      // The level depends on x alone, which gives a vertical band; case 3 indexes by y and gives a
      // horizontal one.
      for (int y = 0; y < layer.height; ++y)
        for (int x = 0; x < layer.width; ++x) PutLevel(PixelAt(layer, x, y), v[static_cast<size_t>(x)], colour);
      break;
    }
    case 3: {
      std::vector<int> v;
      try {
        v = Band(layer.height, size);
      } catch (const std::bad_alloc&) {
        return true;
      }
      for (int y = 0; y < layer.height; ++y)
        for (int x = 0; x < layer.width; ++x) PutLevel(PixelAt(layer, x, y), v[static_cast<size_t>(y)], colour);
      break;
    }
    default: break;
  }
  return true;
}

// ---- Border -----------------------------------------------------------------------------

bool EffectBorder(EffectContext& ctx) {
  const Surface layer = LayerSurface();
  const int W = layer.width, H = layer.height;
  // Half the shorter side is the most a border can take, which keeps the row and column indexes
  // below inside the picture.
  const int width = std::clamp(ctx.word(3), 0, std::min(W, H) / 2);
  const uint32_t word = static_cast<uint32_t>(ctx.word(4));
  // Swaps the first and third bytes of the word into the layer's order: 0x00112233 becomes
  // 0x00332211.
  const uint32_t value = ((word >> 16) & 0xFF) | (word & 0xFF00) | (word & 0xFF) << 16;  // fourth byte 0
  uint32_t* px = reinterpret_cast<uint32_t*>(layer.pixels);
  const size_t w = static_cast<size_t>(W);
  for (int k = 0; k < width; ++k) {
    std::fill(px + static_cast<size_t>(k) * w, px + static_cast<size_t>(k + 1) * w, value);
    std::fill(px + static_cast<size_t>(H - 1 - k) * w, px + static_cast<size_t>(H - k) * w, value);
  }
  for (int c = 0; c < width; ++c) {
    for (int y = 0; y < H; ++y) {
      px[static_cast<size_t>(y) * w + static_cast<size_t>(c)] = value;
      px[static_cast<size_t>(y) * w + static_cast<size_t>(W - 1 - c)] = value;
    }
  }
  return true;
}

// ---- Fractal Plasma ---------------------------------------------------------------------

bool EffectFractalPlasma(EffectContext& ctx) {
  // A reference into shared state: the octave generator is not passed the grey flag, levels or
  // cell size, so they must be stored here before it is called.
  ValueNoiseParams& p = PlasmaBlur().noise;
  p.grey = ctx.word(11);
  p.levels[0] = ctx.word(6);
  p.levels[1] = ctx.word(5);
  p.levels[2] = ctx.word(4);
  int cw = ctx.W, ch = ctx.H;
  for (int k = 0; k < 7; ++k) {
    // Cells are halved before the first octave and held at 2 or more: a width of 100 gives 50, 25,
    // 12, 6, 3, 2 and 2, while the last argument falls from 128 to 2.
    cw = std::max(cw / 2, 2);
    ch = std::max(ch / 2, 2);
    p.cellWidth = cw;
    p.cellHeight = ch;
    GenerateValueNoiseOctave(ctx.word(12), 1 << (7 - k));
  }
  return true;
}

}  // namespace qiv
