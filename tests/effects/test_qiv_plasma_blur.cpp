// Plasma, smoothing passes, Gaussian and box blurs and value noise.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "core/plasma_blur.h"
#include "core/random.h"
#include "core/state.h"
#include "support/qiv_fixture.h"

namespace {

using qivtest::Peek;
using qivtest::Picture;
using qivtest::RandomFill;
using qivtest::Seconds;

using qiv::Surface;

// Fixture for the tests that draw random numbers or touch the global state. Every test starts from
// the same seed, so exact draws can be compared. The plain TEST cases below work on pictures
// handed to the functions and compare a fast version with a slower reference.
class PrimitivesTest : public qivtest::QivTest {
 protected:
  void SetUp() override {
    QivTest::SetUp();
    // The selector comes before the seed because SeedRandom acts on the generator selected at that
    // moment. Value 1 is the subtractive generator, which a positive seed restarts.
    qiv::state().GeneratorSelector = 1;
    qiv::SeedRandom(12);
  }
};

// ---- Plasma ---------------------------------------------------------------------------

TEST_F(PrimitivesTest, PlasmaOnTwoByTwoSetsMidpointsOnlyAndKeepsSetPixels) {
  for (bool wrap : {false, true}) {
    // The picture is larger than the rectangle, so a write outside columns and rows 0 to 2 shows
    // up as a nonzero pixel.
    Picture p(5, 5);
    for (auto xy : {std::pair{0, 0}, {2, 0}, {0, 2}, {2, 2}}) {
      uint8_t* q = p.at(xy.first, xy.second);
      q[0] = q[1] = q[2] = 100;
    }
    p.at(1, 1)[0] = 7;  // already set: never changed
    // Peek has to leave the generator where it was: after four draws by the subdivision, the next
    // one must equal next[4].
    const std::vector<int> next = Peek(5, 8);
    // Roughness 0 makes each displacement zero, so an edge midpoint is exactly the mean of two
    // corners, (100 + 100) / 2 = 100. The draws are still made.
    qiv::SubdividePlasmaOn(p.surface(), wrap, 0, 0, 0, 2, 2);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x) {
        const bool inRect = x <= 2 && y <= 2;
        const int want = !inRect ? 0 : (x == 1 && y == 1 ? 7 : 100);
        EXPECT_EQ(p.at(x, y)[0], want) << x << "," << y << " wrap " << wrap;
      }
    // Four displacements, one draw each; the centre average draws nothing.
    EXPECT_EQ(qiv::RandomBelow(8), next[4]);
  }
}

// A result of 0 would read as a pixel not yet set, so the displaced mean is limited to 1 to 255.
// The huge distance and extreme roughness values would overflow plain integer arithmetic.
TEST_F(PrimitivesTest, DisplaceStaysInOneTo255) {
  bool sawOne = false, saw255 = false;
  for (int i = 0; i < 200; ++i) {
    for (int rough : {1000000, -1000000, INT32_MAX, INT32_MIN}) {
      const int v = qiv::PlasmaDisplace(1, 1, INT64_MAX / 2, rough);
      ASSERT_GE(v, 1);
      ASSERT_LE(v, 255);
      sawOne |= v == 1;
      saw255 |= v == 255;
    }
  }
  // Both limits must be reached, which shows that the displacement goes in both directions and is
  // cut off at either end.
  EXPECT_TRUE(sawOne && saw255);
}

TEST_F(PrimitivesTest, PlasmaOverTheWholePictureSetsEveryPixel) {
  for (bool wrap : {false, true})
    for (int w : {1, 2, 3, 8, 13, 64})
      for (int h : {1, 2, 5, 31}) {
        Picture p(w, h);
        // Seeds are 1 + (0 to 253), so 1 to 254. Zero is left out because it marks an unset pixel.
        auto seed = [&](int x, int y) {
          uint8_t* q = p.at(x, y);
          q[0] = q[1] = q[2] = 1 + static_cast<uint8_t>(qiv::RandomBelow(254));
        };
        // The rectangle below ends at (w, h), one past the last pixel. With wrapping its four
        // corners fold to (0, 0); without it they clamp to the picture's corners. Seeding all four
        // covers both cases, also when they coincide in a picture one pixel wide or high.
        seed(0, 0), seed(w - 1, h - 1), seed(w - 1, 0), seed(0, h - 1);
        qiv::SubdividePlasmaOn(p.surface(), wrap, 50, 0, 0, w, h);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            ASSERT_NE(p.at(x, y)[0], 0) << w << "x" << h << " at " << x << "," << y << " wrap " << wrap;
            // Blue and red were seeded alike and must stay alike, since the plasma is grey.
            ASSERT_EQ(p.at(x, y)[0], p.at(x, y)[2]);
          }
      }
}

TEST_F(PrimitivesTest, PlasmaRectanglesOutsideThePictureAreLimited) {
  Picture p(9, 9);
  // The rectangle spans the full int range, whose width does not fit in an int. Subdividing it
  // unreduced could not finish within the limit, so the coordinates have to be cut down first.
  const double t = Seconds([&] { qiv::SubdividePlasmaOn(p.surface(), true, 10, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX); });
  EXPECT_LT(t, 1.0);
}

// ---- Smoothing ------------------------------------------------------------------------

TEST(SmoothPasses, HandCasesZeroPassesAndUniformPictures) {
  // The values fit a pass working in place from left to right, where the single row is its own
  // upper and lower neighbour. For {0, 90, 0} the first pixel becomes 90 / 8 = 11 and the middle
  // 45 + (11 + 0 + 90 + 90) / 8 = 68. The last becomes 68 / 8 = 8 when clamped, but (68 + 11) / 8
  // = 9 when wrapped, because its right neighbour is the first pixel, already changed. Zero or
  // negative pass counts change nothing.
  struct Case {
    bool wrap;
    int passes;
    uint8_t in[3], out[3];
  } cases[] = {
      {false, 1, {0, 90, 0}, {11, 68, 8}},
      {true, 1, {0, 90, 0}, {11, 68, 9}},
      {false, 0, {0, 90, 0}, {0, 90, 0}},
      {true, -5, {0, 90, 0}, {0, 90, 0}},
      {false, 3, {77, 77, 77}, {77, 77, 77}},
      {true, 1, {255, 255, 255}, {254, 254, 254}},  // uniform stays uniform; odd values lose one
      {true, 2, {254, 254, 254}, {254, 254, 254}},
  };
  for (bool fast : {false, true})
    for (const Case& c : cases) {
      Picture p(3, 1);
      for (int x = 0; x < 3; ++x) p.at(x, 0)[0] = c.in[x];
      (fast ? qiv::SmoothPassesFast : qiv::SmoothPassesReference)(p.surface(), c.wrap, c.passes);
      for (int x = 0; x < 3; ++x)
        EXPECT_EQ(p.at(x, 0)[0], c.out[x]) << "wrap " << c.wrap << " passes " << c.passes << " at " << x;
    }
  for (bool wrap : {false, true}) {
    Picture u(17, 9, 200);
    qiv::SmoothPassesOn(u.surface(), wrap, 4);
    // This compares every byte, the fourth of each pixel included, with the first one.
    for (uint8_t b : u.px) ASSERT_EQ(b, u.px[0]);
  }
}

TEST(SmoothPasses, FastMatchesReferenceAndHugeCountsEnd) {
  // A fixed seed gives the same pictures on each run, so a mismatch can be reproduced.
  std::mt19937 rng(2);
  for (auto sz : {std::pair{1, 1}, {1, 7}, {9, 1}, {31, 17}})
    for (bool wrap : {false, true}) {
      Picture a(sz.first, sz.second);
      RandomFill(a.px, rng());
      // The copy is taken before the reference runs, because the passes overwrite their input.
      Picture b = a;
      qiv::SmoothPassesReference(a.surface(), wrap, 3);
      qiv::SmoothPassesFast(b.surface(), wrap, 3);
      ASSERT_EQ(a.px, b.px) << sz.first << "x" << sz.second << " wrap " << wrap;
    }
  Picture big(64, 64);
  RandomFill(big.px, 9);
  // Two thousand million passes over 4096 pixels could not finish in this time, so the function
  // has to stop before it has run them one by one.
  const double t = Seconds([&] { qiv::SmoothPassesOn(big.surface(), true, INT32_MAX); });
  EXPECT_LT(t, 20.0);
}

// ---- Gaussian and box blurs -------------------------------------------------------------

TEST(GaussianBlur, KernelAndHandCases) {
  // Radius 0, strength 10: t = -0.5 and 0 give 137 and 256.
  EXPECT_EQ(qiv::GaussianKernel(0, 10), (std::vector<int32_t>{137, 256}));
  // Strength 100: the left tap falls to 0, the blur is the identity.
  EXPECT_EQ(qiv::GaussianKernel(0, 100), (std::vector<int32_t>{0, 256}));
  EXPECT_TRUE(qiv::GaussianKernel(-1, 100).empty());
  // A kernel has 2r + 2 taps: two at radius 0, and 2 x 510 + 2 = 1022 at the limit.
  EXPECT_EQ(qiv::GaussianKernel(5000, 100).size(), 1022u);  // radius limited to 510
  // A negative strength makes weights grow away from the centre instead of fall, so they need an
  // upper limit of 2^24.
  for (int32_t k : qiv::GaussianKernel(3, -100000)) EXPECT_LE(k, 16777216);
  for (bool fast : {false, true})
    for (bool wrap : {false, true}) {
      Picture img(4, 1), scratch(4, 1);
      img.at(1, 0)[0] = 255;
      // The fourth byte is no colour and must come through the blur unchanged.
      img.at(0, 0)[3] = 42;
      (fast ? qiv::GaussianBlurFast : qiv::GaussianBlurReference)(img.surface(), scratch.surface(), wrap, 0, 10);
      // Division truncates: 256 x 255 / 393 = 166 for the pixel itself and 137 x 255 / 393 = 88
      // for its right neighbour. Wrapping makes no difference because both end pixels are 0.
      const int want[4] = {0, 166, 88, 0};  // (137 x left + 256 x self) / 393
      for (int x = 0; x < 4; ++x) EXPECT_EQ(img.at(x, 0)[0], want[x]) << x << " wrap " << wrap;
      EXPECT_EQ(img.at(0, 0)[3], 42);
    }
}

TEST(GaussianBlur, FastMatchesReferenceAndBadRadiiAreSafe) {
  std::mt19937 rng(8);
  for (auto sz : {std::pair{13, 9}, {1, 1}, {40, 3}})
    for (int radius : {0, 1, 3, 17, 45})
      for (int strength : {0, 10, 100, 300, -50, -100000})
        for (bool wrap : {false, true}) {
          Picture a(sz.first, sz.second), sa(sz.first, sz.second);
          RandomFill(a.px, rng());
          // Each version gets its own scratch picture, so neither can depend on what the other
          // left there.
          Picture b = a, sb = sa;
          qiv::GaussianBlurReference(a.surface(), sa.surface(), wrap, radius, strength);
          qiv::GaussianBlurFast(b.surface(), sb.surface(), wrap, radius, strength);
          ASSERT_EQ(a.px, b.px) << "radius " << radius << " strength " << strength << " wrap " << wrap;
        }
  Picture u(20, 20, 123), s(20, 20);
  qiv::GaussianBlurOn(u.surface(), s.surface(), false, 7, 100);
  for (uint8_t v : u.px) ASSERT_EQ(v, 123);
  Picture img(8, 8), before = img;
  RandomFill(img.px, 1);
  before = img;
  // A negative radius has an empty kernel, and the picture must stay as it was.
  qiv::GaussianBlurOn(img.surface(), s.surface(), true, -1, 100);
  qiv::GaussianBlurOn(img.surface(), s.surface(), true, -1000, 100);
  EXPECT_EQ(img.px, before.px);
  // The temporary scratch picture lives until the end of the full expression, so its surface stays
  // valid throughout the call.
  const double t = Seconds([&] { qiv::GaussianBlurOn(img.surface(), Picture(8, 8).surface(), true, INT32_MAX, 100); });
  EXPECT_LT(t, 2.0);
}

TEST(BoxBlur, HandCasesAndBadRadii) {
  for (bool fast : {false, true})
    for (bool wrap : {false, true}) {
      Picture img(4, 1), scratch(4, 1);
      img.at(1, 0)[0] = 255;
      img.at(2, 0)[3] = 9;
      (fast ? qiv::BoxBlurFast : qiv::BoxBlurReference)(img.surface(), scratch.surface(), wrap, 0);
      // Radius 0 averages two pixels: 255 / 2 = 127, truncated.
      const int want[4] = {0, 127, 127, 0};  // each pixel with its left neighbour
      for (int x = 0; x < 4; ++x) EXPECT_EQ(img.at(x, 0)[0], want[x]) << x << " wrap " << wrap;
      EXPECT_EQ(img.at(2, 0)[3], 9);
      // A column: the same with the upper neighbour.
      Picture col(1, 3), cs(1, 3);
      col.at(0, 0)[1] = 100;
      (fast ? qiv::BoxBlurFast : qiv::BoxBlurReference)(col.surface(), cs.surface(), wrap, 0);
      // The top row's upper neighbour is the bottom row when wrapping, (100 + 0) / 2 = 50.
      // Otherwise it is the row itself, (100 + 100) / 2 = 100.
      EXPECT_EQ(col.at(0, 0)[1], wrap ? 50 : 100);
      EXPECT_EQ(col.at(0, 1)[1], 50);
      EXPECT_EQ(col.at(0, 2)[1], 0);
    }
  Picture img(8, 8), s(8, 8);
  RandomFill(img.px, 4);
  const Picture before = img;
  qiv::BoxBlurOn(img.surface(), s.surface(), false, -1);  // 2r + 2 = 0: refused
  qiv::BoxBlurOn(img.surface(), s.surface(), false, -7);
  EXPECT_EQ(img.px, before.px);
  for (bool wrap : {false, true}) {
    Picture u(9, 5, 77), us(9, 5);
    // Here 2r + 2 is 2^32, which does not fit in 32 bits, so the window size needs wider
    // arithmetic or a reduced radius. The average of a uniform picture must still be exactly 77.
    const double t = Seconds([&] { qiv::BoxBlurOn(u.surface(), us.surface(), wrap, INT32_MAX); });
    EXPECT_LT(t, 1.0);
    for (uint8_t v : u.px) ASSERT_EQ(v, 77);
  }
}

TEST(BoxBlur, FastMatchesReference) {
  std::mt19937 rng(6);
  // The largest radii give windows many times wider than the picture, so the same pixels are
  // counted repeatedly through wrapping or clamping.
  for (auto sz : {std::pair{13, 9}, {1, 1}, {2, 31}, {50, 4}})
    for (int radius : {0, 1, 2, 6, 12, 49, 100, 1000000})
      for (bool wrap : {false, true}) {
        Picture a(sz.first, sz.second), sa(sz.first, sz.second);
        RandomFill(a.px, rng());
        Picture b = a, sb = sa;
        qiv::BoxBlurReference(a.surface(), sa.surface(), wrap, radius);
        qiv::BoxBlurFast(b.surface(), sb.surface(), wrap, radius);
        ASSERT_EQ(a.px, b.px) << sz.first << "x" << sz.second << " radius " << radius << " wrap " << wrap;
      }
}

// ---- Value noise -------------------------------------------------------------------------

TEST_F(PrimitivesTest, ValueNoiseLinearCellTakesTheGridCorners) {
  Picture p(4, 2);
  qiv::NoiseGrid g;
  qiv::ValueNoiseParams np;
  np.cellWidth = 2, np.cellHeight = 2, np.levels[0] = np.levels[1] = np.levels[2] = 255;
  // The last argument is the octave's weight. At 256 a black picture takes the grid values
  // unscaled, which is what lets the corner pixels be compared directly.
  qiv::ValueNoiseOctaveOn(p.surface(), false, g, np, 0, 256);
  ASSERT_EQ(g.cols, 130);
  ASSERT_EQ(g.gridW, 2);
  ASSERT_EQ(g.gridH, 1);
  const uint8_t* c00 = g.cell(0, 0);
  const uint8_t* c10 = g.cell(1, 0);
  const uint8_t* c01 = g.cell(0, 1);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(p.at(0, 0)[c], c00[c]);
    // Pixel 1 lies halfway through a cell of width 2, so it is the mean of two grid corners,
    // truncated.
    EXPECT_EQ(p.at(1, 0)[c], static_cast<int>((c00[c] + c10[c]) / 2.0f));
    EXPECT_EQ(p.at(0, 1)[c], static_cast<int>((c00[c] + c01[c]) / 2.0f));
  }
  EXPECT_EQ(p.at(0, 0)[3], 0);
}

TEST_F(PrimitivesTest, ValueNoiseDrawsTheWholeGridRowByRow) {
  // 256 x 256 with 8-pixel cells fits the 130 x 130 grid: 130 x 130 cells, three draws each.
  Picture p(256, 256);
  qiv::NoiseGrid g;
  qiv::ValueNoiseParams np;
  np.cellWidth = np.cellHeight = 8;
  const qiv::RandomState start = qiv::randomState();
  std::vector<int> draws;
  // The extra draw at the end is the one that must follow once the grid has taken its share.
  for (int i = 0; i < 130 * 130 * 3 + 1; ++i) draws.push_back(qiv::RandomBelow(255));
  // Rewinding makes the octave consume the very draws just recorded.
  qiv::randomState() = start;
  np.levels[0] = np.levels[1] = np.levels[2] = 255;
  qiv::ValueNoiseOctaveOn(p.surface(), false, g, np, 1, 64);
  EXPECT_EQ(qiv::RandomBelow(255), draws.back());
  EXPECT_EQ(g.cell(0, 0)[0], std::max(0, draws[0]));
  EXPECT_EQ(g.cell(1, 0)[2], std::max(0, draws[5]));
  // Row 1 starts after 130 cells, not after the 256 / 8 = 32 the picture uses: the grid is filled
  // across its stored width.
  EXPECT_EQ(g.cell(0, 1)[0], std::max(0, draws[130 * 3]));
  // Grey cells: one draw each, level minus draw.
  qiv::randomState() = start;
  np.grey = 1;
  np.levels[0] = 200, np.levels[1] = 100, np.levels[2] = 0;
  qiv::ValueNoiseOctaveOn(p.surface(), false, g, np, 0, 64);
  EXPECT_EQ(g.cell(0, 0)[0], std::max(0, 200 - draws[0]));
  EXPECT_EQ(g.cell(0, 0)[1], std::max(0, 100 - draws[0]));
  EXPECT_EQ(g.cell(0, 0)[2], 0);
  // With one draw per cell, cell 2 uses draw 2; with three per cell it would have been draw 6.
  EXPECT_EQ(g.cell(2, 0)[0], std::max(0, 200 - draws[2]));
}

TEST_F(PrimitivesTest, ValueNoiseWrapCopiesMakeTheGridTile) {
  Picture p(64, 48);
  qiv::NoiseGrid g;
  qiv::ValueNoiseParams np;
  np.cellWidth = 16, np.cellHeight = 16, np.levels[0] = np.levels[1] = np.levels[2] = 255;
  qiv::ValueNoiseOctaveOn(p.surface(), true, g, np, 2, 128);
  ASSERT_EQ(g.gridW, 4);
  ASSERT_EQ(g.gridH, 3);
  // Column gridW repeats column 0 and row gridH repeats row 0, so interpolation in the last cell
  // runs back into the first.
  for (int gy = 0; gy <= 3; ++gy) EXPECT_EQ(std::memcmp(g.cell(4, gy), g.cell(0, gy), 3), 0) << gy;
  for (int gx = 0; gx <= 4; ++gx) EXPECT_EQ(std::memcmp(g.cell(gx, 3), g.cell(gx, 0), 3), 0) << gx;
}

TEST_F(PrimitivesTest, ValueNoiseOnTheDefaultCanvasStaysInsideItsGrid) {
  // Octave 6 of the fractal plasma on 800 x 600 needs 133 x 150 cells (cubic: 135 x 152).
  Picture p(800, 600);
  // One grid serves all modes and octaves, so it must grow when a later octave needs more cells.
  // It may also stay larger than needed, hence the lower bounds on its size below.
  qiv::NoiseGrid g;
  qiv::ValueNoiseParams np;
  np.levels[0] = np.levels[1] = np.levels[2] = 255;
  for (int mode : {0, 1, 2})
    for (bool wrap : {false, true}) {
      int cw = 800, ch = 600;
      for (int k = 0; k < 7; ++k) {
        // Seven halvings take 800 down to 6 and 600 down to 4, giving 800 / 6 = 133 and 600 / 4 =
        // 150 cells.
        cw = std::max(2, cw / 2);
        ch = std::max(2, ch / 2);
        np.cellWidth = cw, np.cellHeight = ch;
        qiv::ValueNoiseOctaveOn(p.surface(), wrap, g, np, mode, 1 << (7 - k));
      }
      EXPECT_EQ(g.gridW, 133);
      EXPECT_EQ(g.gridH, 150);
      EXPECT_GE(g.cols, mode == 2 ? 135 : 134);
      EXPECT_GE(g.rows, mode == 2 ? 152 : 151);
    }
}

TEST_F(PrimitivesTest, ValueNoiseKeepsThe130GridWhereTheModeFitsInIt) {
  // Linear and cosine read cells up to gridW and gridH, cubic up to gridW + 1 and gridH + 1:
  // 129 cells (or 128 for cubic) still fit the 130 x 130 grid, which is drawn exactly, so
  // the draws after the octave are the same as for any other picture that fits.
  struct Case {
    int side, mode;
  } cases[] = {{129, 0}, {129, 1}, {128, 2}};
  qiv::ValueNoiseParams np;
  np.cellWidth = np.cellHeight = 1;
  np.levels[0] = np.levels[1] = np.levels[2] = 255;
  for (const Case& c : cases)
    for (bool wrap : {false, true}) {
      Picture p(c.side, c.side);
      // A new grid for each case keeps an earlier case from influencing its size.
      qiv::NoiseGrid g;
      const qiv::RandomState start = qiv::randomState();
      std::vector<int> draws;
      for (int i = 0; i < 130 * 130 * 3 + 1; ++i) draws.push_back(qiv::RandomBelow(255));
      qiv::randomState() = start;
      qiv::ValueNoiseOctaveOn(p.surface(), wrap, g, np, c.mode, 64);
      EXPECT_EQ(g.cols, 130) << c.side << " mode " << c.mode;
      EXPECT_EQ(g.rows, 130) << c.side << " mode " << c.mode;
      EXPECT_EQ(qiv::RandomBelow(255), draws.back()) << c.side << " mode " << c.mode << " wrap " << wrap;
      EXPECT_EQ(g.cell(0, 1)[0], draws[130 * 3]) << c.side << " mode " << c.mode;
      qiv::randomState() = start;
    }
}

TEST_F(PrimitivesTest, ValueNoiseWithoutCellsDrawsNothing) {
  Picture p(16, 16), before = p;
  qiv::NoiseGrid g;
  qiv::ValueNoiseParams np;
  const std::vector<int> next = Peek(1, 255);
  // A zero or negative cell size would mean dividing by zero or a negative grid, so the octave
  // must return before it draws or writes.
  for (auto cell : {std::pair{0, 4}, {4, 0}, {-3, 4}}) {
    np.cellWidth = cell.first, np.cellHeight = cell.second;
    qiv::ValueNoiseOctaveOn(p.surface(), true, g, np, 0, 128);
  }
  EXPECT_EQ(p.px, before.px);
  EXPECT_EQ(qiv::RandomBelow(255), next[0]);
  // Cells larger than the picture: the grid is drawn, the picture gets no cell.
  np.cellWidth = 100, np.cellHeight = 100;
  qiv::ValueNoiseOctaveOn(p.surface(), true, g, np, 2, 128);
  EXPECT_EQ(p.px, before.px);
}

// At t = 0 and t = 1 the curve equals its second and third points; the outer two shape only what
// lies between.
TEST(CubicInterpolate, PassesThroughItsMiddlePoints) {
  EXPECT_FLOAT_EQ(qiv::CubicInterpolate(3, 10, 20, 7, 0.0f), 10.0f);
  EXPECT_FLOAT_EQ(qiv::CubicInterpolate(3, 10, 20, 7, 1.0f), 20.0f);
  EXPECT_FLOAT_EQ(qiv::CubicInterpolate(0, 0, 0, 0, 0.5f), 0.0f);
}

// ---- Named members on the working buffers ------------------------------------------------

TEST_F(PrimitivesTest, NamedMembersUseTheWorkingBuffersAndWrapFlag) {
  ASSERT_EQ(QIV_AddEffect(5, 1), 1);
  ASSERT_EQ(QIV_InitBuffers_WH(8, 6), 1);
  auto& s = qiv::state();
  s.CurrentWrapFlag = 1;
  // 8 mod 8 and 6 mod 6 are both 0.
  qiv::SetGreyWrapped(8, 6, 99);  // reduced to (0, 0)
  EXPECT_EQ(qiv::GetGreyWrapped(0, 0), 99);
  EXPECT_EQ(s.LayerBuffer.data()[2], 99);
  qiv::SetGreyClamped(100, -4, 55);  // clamped to (7, 0)
  EXPECT_EQ(qiv::GetGreyClamped(7, 0), 55);
  EXPECT_EQ(qiv::GetGreyWrapped(-1, 0), 55);
  // A full plasma through the named members.
  std::memset(s.LayerBuffer.data(), 0, s.imageBytes());
  qiv::PlasmaBlur().roughness = 50;
  // One seed is enough, since all four corners of the 8 by 6 rectangle fold to (0, 0). The buffer
  // was cleared first because nonzero pixels count as set and would be kept.
  qiv::SetGreyWrapped(0, 0, 10);
  qiv::SubdividePlasmaWrapped(0, 0, 8, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_NE(qiv::GetGreyWrapped(x, y), 0);
  // Blurs on the image with the layer as scratch.
  std::memset(s.ImageBuffer.data(), 0, s.imageBytes());
  s.ImageBuffer.data()[s.pixelOffset(3, 3)] = 200;
  qiv::PlasmaBlur().boxBlurRadius = 0;
  qiv::BoxBlurImage();
  // The blur halves once across and once down: 200 / 2 / 2 = 50, shared by a 2 by 2 block from (3,
  // 3) to (4, 4).
  EXPECT_EQ(s.ImageBuffer.data()[s.pixelOffset(3, 3)], 50);
  EXPECT_EQ(s.ImageBuffer.data()[s.pixelOffset(4, 4)], 50);
  qiv::GaussianBlurImage(2, 50);
  qiv::SmoothPasses(s.ImageBuffer.data(), 2);
  qiv::PlasmaBlur().noise.cellWidth = 4;
  qiv::PlasmaBlur().noise.cellHeight = 3;
  qiv::GenerateValueNoiseOctave(2, 128);
  EXPECT_EQ(qiv::FetchNoiseGrid(-1, 0, 0), qiv::FetchNoiseGrid(1, 0, 0));  // wrapped by gridW = 2
  // The grid holds three colour channels; asking for a fourth gives 0.
  EXPECT_EQ(qiv::FetchNoiseGrid(0, 0, 3), 0);
  s.CurrentWrapFlag = 0;
  // With the wrap flag off, negative grid positions clamp to 0 instead of folding round.
  EXPECT_EQ(qiv::FetchNoiseGrid(-1, -1, 1), qiv::FetchNoiseGrid(0, 0, 1));
}

}  // namespace
