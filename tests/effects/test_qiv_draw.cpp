// Drawing primitives: brush stamp and profile, brush lines, one-pixel DDA lines, the filled
// ellipse, the picture blit, the textured triangle and the Bezier evaluator.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "core/draw.h"
#include "core/prim_fast_paths.h"
#include "core/state.h"
#include "support/qiv_fixture.h"

namespace {

using qivtest::Picture;
using qivtest::RandomFill;
using qivtest::Seconds;

using qiv::Draw;
using qiv::Surface;

using Points = std::set<std::pair<int, int>>;

// Draw() is shared state that outlives a test, so each value is written before the stamp is
// rebuilt. Changing radius or hardness without calling BuildBrushStamp again would leave the old
// stamp in use. The colour goes in as red, green, blue, while picture bytes run blue, green, red.
void SetBrush(int radius, float hardness, uint8_t r, uint8_t g, uint8_t b, int spacing = 1) {
  auto& d = Draw();
  d.brushRadius = radius;
  d.brushHardness = hardness;
  d.brushColour[0] = r;
  d.brushColour[1] = g;
  d.brushColour[2] = b;
  d.brushSpacing = spacing;
  qiv::BuildBrushStamp();
}

// ---- Stamp --------------------------------------------------------------------------

struct StampCase {
  int radius;
  int hardnessWord;  // percent, as effects pass it
  // Radius after clamping. Negative requests become 0 and requests above 286 become 286, as the
  // rows for -5, 300 and 818 show.
  int builtRadius;
  int centre;        // expected centre transparency, -1 when not computed by hand
};

// Centres by hand: the profile's first entry is floor(51 x (sum of the five window samples
// at 0.4, 0.2, 0, 0.2, 0.4) + 0.5). Hardness 50: f = 1 - 2(d/R)^2 near 0; hardness 0:
// f = 1 - 2d/R; hardness 100: f = 1 inside the radius.
const StampCase kStampCases[] = {
    {0, 50, 0, -1},      {1, 50, 1, -1},     {2, 50, 2, 10},    {2, 0, 2, 61},      {25, 0, 25, 5},
    {25, 100, 25, 0},    {25, 150, 25, 0},   {5, -200, 5, -1},  {286, 50, 286, -1}, {300, 50, 286, -1},
    {-5, 50, 0, -1},     {100, 99, 100, -1}, {818, 100, 286, 0}, {3, 100, 3, 0},
    // Rounding leaves the window sum stuck just above 0.00001 for these: the unbounded walk
    // never ends.
    {154, 75, 154, -1},  {169, 0, 169, -1},  {188, 0, 188, -1},
};

// Each case rebuilds the stamp and then checks its size, its transparent rim and its centre.
// Worked centre for radius 2, hardness 50: the samples 0.92, 0.98, 1, 0.98, 0.92 sum to 4.8,
// floor(51 x 4.8 + 0.5) is 245, and 255 - 245 gives 10.
TEST(BrushStamp, ProfileEdgesAndCentreOverRadiusAndHardness) {
  for (const StampCase& c : kStampCases) {
    SCOPED_TRACE(testing::Message() << "radius " << c.radius << " hardness " << c.hardnessWord);
    // The word is capped at 100 here, so 150 arrives as 1.0. Negative words pass through, and -200
    // arrives as -2.0.
    const double t = Seconds([&] { SetBrush(c.radius, static_cast<float>(std::min(c.hardnessWord, 100) * 0.01), 0, 0, 0); });
    EXPECT_LT(t, 2.0);
    const auto& d = Draw();
    ASSERT_EQ(d.stampRadius, c.builtRadius);
    const int r = d.stampRadius, side = 2 * r;
    // The side is 2r, not 2r + 1, so offsets from the centre run from -r to r - 1 and the centre
    // sits at index r in both directions.
    ASSERT_EQ(d.brushStamp.size(), static_cast<size_t>(side) * side);
    // A radius of 0 has an empty stamp, so the centre lookups below would index past its end.
    if (r == 0) continue;
    for (int i = 0; i < side; ++i)
      for (int j = 0; j < side; ++j) {
        const int dx = j - r, dy = i - r;
        const uint8_t v = d.brushStamp[static_cast<size_t>(i) * side + j];
        // A stamp byte is transparency: 255 leaves the picture as it was and 0 lays down the full
        // colour. Everything at or beyond the radius has to be 255, otherwise the square outline
        // of the stamp would show.
        if (dx * dx + dy * dy >= r * r) {
          ASSERT_EQ(v, 255) << dx << "," << dy;
        }
      }
    // The profile stores coverage and the stamp stores transparency, so the two add up to 255.
    EXPECT_EQ(d.brushStamp[static_cast<size_t>(r) * side + r], 255 - d.stampProfile[0]);
    if (c.centre >= 0) {
      EXPECT_EQ(d.brushStamp[static_cast<size_t>(r) * side + r], c.centre);
    }
  }
}

TEST(BrushStamp, HardnessAboveOneActsAsOne) {
  SetBrush(20, 1.0f, 0, 0, 0);
  // This has to be a copy, because the next SetBrush rebuilds the shared stamp in place.
  const std::vector<uint8_t> hard = Draw().brushStamp;
  SetBrush(20, 1.7f, 0, 0, 0);
  EXPECT_EQ(Draw().brushStamp, hard);
  // The hard disc: every pixel whose profile index stays inside the radius is fully covered.
  EXPECT_EQ(hard[20 * 40 + 20], 0);
}

// Radii 0, 1 and below skip the soft profile: one pixel takes the plain colour whatever the
// hardness, even at 0.5.
TEST(BrushStamp, SmallRadiusSetsExactlyOnePixel) {
  for (int radius : {0, 1, -3}) {
    for (bool wrap : {false, true}) {
      Picture p(6, 5, 9), before = p;
      SetBrush(radius, 0.5f, 200, 100, 50);
      qiv::StampBrushOn(p.surface(), wrap, 2, 3);
      EXPECT_EQ(p.changed(before), (Points{{2, 3}}));
      // Byte 0 holds blue and byte 2 red, so the colour set as 200, 100, 50 reads back reversed.
      EXPECT_EQ(p.at(2, 3)[0], 50);
      EXPECT_EQ(p.at(2, 3)[1], 100);
      EXPECT_EQ(p.at(2, 3)[2], 200);
      // The fourth byte keeps the fill value 9 given to the picture.
      EXPECT_EQ(p.at(2, 3)[3], 9);
    }
  }
  // Clipped outside: nothing; wrapped: lands at the wrapped position.
  Picture p(6, 5), before = p;
  SetBrush(1, 0.5f, 1, 2, 3);
  qiv::StampBrushOn(p.surface(), false, -1, 2);
  EXPECT_TRUE(p.changed(before).empty());
  // Both coordinates wrap on their own: -1 in a width of 6 becomes 5, and 7 in a height of 5
  // becomes 2.
  qiv::StampBrushOn(p.surface(), true, -1, 7);
  EXPECT_EQ(p.changed(before), (Points{{5, 2}}));
}

// Black on a white picture makes the byte value a direct reading of transparency: the lower it is,
// the more colour arrived.
TEST(BrushStamp, EdgeGetsLessColourThanCentreAndRepeatsMoveFurther) {
  Picture p(32, 32, 255);
  SetBrush(8, 0.5f, 0, 0, 0);
  qiv::StampBrushOn(p.surface(), false, 16, 16);
  // Offset 7 is the last column to the right that still lies inside radius 8.
  const int centre = p.at(16, 16)[0], edge = p.at(16 + 7, 16)[0];
  EXPECT_LT(centre, edge);
  EXPECT_EQ(p.at(16, 16)[3], 255);  // the fourth byte is never touched
  Picture once = p;
  qiv::StampBrushOn(p.surface(), false, 16, 16);
  bool further = false;
  for (size_t i = 0; i < p.px.size(); i += 4) {
    // Equality is allowed because pixels under a transparent stamp byte do not move, nor do those
    // already at black. The flag below demands that at least one pixel did darken again.
    EXPECT_LE(p.px[i], once.px[i]);
    further |= p.px[i] < once.px[i];
  }
  EXPECT_TRUE(further);
}

TEST(BrushStamp, BlendIsTheTruncatedLerp) {
  // One stamp value s moves a byte p toward c as c + trunc((p - c) s / 255).
  SetBrush(4, 0.3f, 10, 200, 90);
  Picture p(16, 16);
  RandomFill(p.px, 7);
  Picture before = p;
  // Radius 4 at (8, 8) covers columns and rows 4 to 11, so stamp cell (i, j) lands on picture
  // pixel (4 + j, 4 + i).
  qiv::StampBrushOn(p.surface(), false, 8, 8);
  const auto& d = Draw();
  // The brush colour 10, 200, 90 in picture byte order.
  const int col[3] = {90, 200, 10};
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) {
      const int s = d.brushStamp[static_cast<size_t>(i) * 8 + j];
      for (int c = 0; c < 3; ++c) {
        const int old = before.at(4 + j, 4 + i)[c];
        // Integer division truncates toward zero, which matters when the old byte is below the
        // colour. With colour 90, old 50 and s = 100, -4000 / 255 gives -15 and the result is 75,
        // where rounding down would give 74.
        EXPECT_EQ(p.at(4 + j, 4 + i)[c], static_cast<uint8_t>(col[c] + (old - col[c]) * s / 255));
      }
    }
}

// Runs the same random stamps through both forms and compares whole buffers, fourth bytes
// included. The sizes include pictures smaller than the stamp, where clipping cuts several sides
// at once and wrapping goes round more than once.
TEST(BrushStamp, FastMatchesReferenceBitForBit) {
  std::mt19937 rng(11);
  const int sizes[][2] = {{40, 30}, {7, 5}, {1, 1}, {64, 3}};
  for (auto& sz : sizes) {
    for (int radius : {2, 3, 9, 25, 40}) {
      for (bool wrap : {false, true}) {
        Picture a(sz[0], sz[1]);
        RandomFill(a.px, rng());
        Picture b = a;
        // The order in which the random arguments are drawn is up to the compiler, so the brushes
        // may differ between builds. Both pictures share whichever brush was made, so the
        // comparison still holds.
        SetBrush(radius, static_cast<float>((rng() % 101) * 0.01), rng() & 255, rng() & 255, rng() & 255);
        // The stamps pile up on one picture, so later ones blend over the results of earlier ones.
        for (int k = 0; k < 20; ++k) {
          // The centre ranges from -radius - 10 to width + radius + 9, which gives stamps fully
          // inside, cut by an edge and entirely outside.
          const int x = static_cast<int>(rng() % (sz[0] + 2 * radius + 20)) - radius - 10;
          const int y = static_cast<int>(rng() % (sz[1] + 2 * radius + 20)) - radius - 10;
          qiv::StampBrushReference(a.surface(), wrap, x, y);
          qiv::StampBrushFast(b.surface(), wrap, x, y);
        }
        ASSERT_EQ(a.px, b.px) << "size " << sz[0] << "x" << sz[1] << " radius " << radius << " wrap " << wrap;
      }
    }
  }
}

// ---- Brush lines ---------------------------------------------------------------------

// The plain stepwise Bresenham line with its spacing counter, stamping through the public stamp.
void StepwiseBrushLine(const Surface& s, bool wrap, int x0, int y0, int x1, int y1) {
  const int spacing = Draw().brushSpacing;
  // The differences are taken in 64 bits and doubled, so the half-step starting error needs no
  // fractions.
  long long ax = 2LL * std::llabs(static_cast<long long>(x1) - x0), ay = 2LL * std::llabs(static_cast<long long>(y1) - y0);
  const int sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
  // Starting one short of the spacing makes the first point stamp at once. With a spacing of 0 or
  // less that first stamp still happens, but the counter then restarts at 0 and climbs away from
  // the spacing, leaving just the two end stamps.
  long long counter = spacing - 1;
  long long x = x0, y = y0;
  // Equal distances take the other branch, with y as the leading axis.
  if (ax > ay) {
    long long err = ay - ax / 2;
    for (;;) {
      if (++counter == spacing) {
        qiv::StampBrushOn(s, wrap, static_cast<int>(x), static_cast<int>(y));
        counter = 0;
      }
      // The exit test sits between stamping and stepping, so the end point takes part in the
      // spacing count and the walk cannot run past it.
      if (x == x1) break;
      if (err >= 0) {
        y += sy;
        err -= ax;
      }
      x += sx;
      err += ay;
    }
  } else {
    // Worked for (0,0) to (2,5): ax = 4, ay = 10, err starts at -1. After one step err is 3, so x
    // moves along with the next step. The points are (0,0), (0,1), (1,2), (1,3), (2,4), (2,5).
    long long err = ax - ay / 2;
    for (;;) {
      if (++counter == spacing) {
        qiv::StampBrushOn(s, wrap, static_cast<int>(x), static_cast<int>(y));
        counter = 0;
      }
      if (y == y1) break;
      if (err >= 0) {
        x += sx;
        err -= ay;
      }
      y += sy;
      err += ax;
    }
  }
  // This stamp ignores the counter. When the loop has just stamped the end point, as it does with
  // spacing 1, that point is stamped twice.
  qiv::StampBrushOn(s, wrap, x1, y1);
}

// The expected value is a set of changed pixels, so it cannot tell one stamp from two on the same
// spot.
struct BrushLineCase {
  int x0, y0, x1, y1, spacing;
  Points expected;
};

TEST(BrushLine, SpacingAndStepsWithSinglePixelStamps) {
  // With spacing 4 over ten points the counter picks x = 0, 4 and 8, and the closing stamp adds 9.
  const BrushLineCase cases[] = {
      {0, 0, 9, 0, 3, {{0, 0}, {3, 0}, {6, 0}, {9, 0}}},
      {0, 0, 9, 0, 4, {{0, 0}, {4, 0}, {8, 0}, {9, 0}}},
      {0, 0, 9, 0, 0, {{0, 0}, {9, 0}}},
      {0, 0, 9, 0, -3, {{0, 0}, {9, 0}}},
      {0, 0, 2, 5, 1, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
      {4, 4, 4, 4, 7, {{4, 4}}},
      {9, 1, 6, 1, 1, {{9, 1}, {8, 1}, {7, 1}, {6, 1}}},
  };
  for (const auto& c : cases) {
    Picture p(12, 8), before = p;
    // Radius 0 turns each stamp into one pixel, so the changed pixels are exactly the stamped
    // positions.
    SetBrush(0, 0.5f, 255, 255, 255, c.spacing);
    qiv::DrawBrushLineOn(p.surface(), false, c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(p.changed(before), c.expected) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
  }
}

// The loop stamps the start and the closing stamp repeats it, even though the spacing is 5. The
// soft radius 4 brush makes the second stamp visible, since partly covered pixels darken again.
TEST(BrushLine, PointToItselfStampsTwice) {
  Picture a(16, 16, 255), b = a;
  SetBrush(4, 0.5f, 0, 0, 0, 5);
  qiv::DrawBrushLineOn(a.surface(), false, 8, 8, 8, 8);
  qiv::StampBrushOn(b.surface(), false, 8, 8);
  qiv::StampBrushOn(b.surface(), false, 8, 8);
  EXPECT_EQ(a.px, b.px);
}

TEST(BrushLine, MatchesTheStepwiseFormOnRandomLines) {
  std::mt19937 rng(5);
  for (int k = 0; k < 300; ++k) {
    const bool wrap = k & 1;
    Picture a(23, 17);
    RandomFill(a.px, rng());
    Picture b = a;
    // Radii run from 0 to 4 and spacings from -1 to 3, so single-pixel brushes and spacings that
    // stamp just the ends are covered too.
    SetBrush(static_cast<int>(rng() % 5), 0.6f, rng() & 255, rng() & 255, rng() & 255, static_cast<int>(rng() % 5) - 1);
    // Yields -n to 2n - 1, one picture size beyond each side, so lines start, end or pass entirely
    // outside.
    auto coord = [&](int n) { return static_cast<int>(rng() % (3 * n)) - n; };
    const int x0 = coord(23), y0 = coord(17), x1 = coord(23), y1 = coord(17);
    qiv::DrawBrushLineOn(a.surface(), wrap, x0, y0, x1, y1);
    StepwiseBrushLine(b.surface(), wrap, x0, y0, x1, y1);
    ASSERT_EQ(a.px, b.px) << x0 << "," << y0 << " -> " << x1 << "," << y1 << " wrap " << wrap;
  }
}

TEST(BrushLine, HugeClippedLinesCostOnlyTheirVisiblePart) {
  Picture a(32, 8), b = a;
  SetBrush(2, 0.5f, 255, 0, 0, 1);
  // The line has four billion steps, so walking them one by one would break the time limit.
  const double t = Seconds([&] { qiv::DrawBrushLineOn(a.surface(), false, -2000000000, 3, 2000000000, 3); });
  EXPECT_LT(t, 1.0);
  // The margin is wider than the radius 2 brush can reach. Spacing 1 stamps every column, so the
  // start of the count far to the left has no effect on what is visible. Left to right matches the
  // line's direction, which matters because overlapping blends round.
  for (int x = -10; x <= 45; ++x) qiv::StampBrushOn(b.surface(), false, x, 3);
  EXPECT_EQ(a.px, b.px);
  // Extreme corners: no overflow, and nothing of it reaches the picture.
  Picture c(16, 16), before = c;
  // The x distance is 4294967295, beyond a signed 32-bit integer, while y stays far above the
  // picture.
  qiv::DrawBrushLineOn(c.surface(), false, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN + 5);
  EXPECT_TRUE(c.changed(before).empty());
}

// ---- One-pixel lines ------------------------------------------------------------------

struct DdaCase {
  int x0, y0, x1, y1;
  bool wrap;
  Points expected;
};

// Every set here fits n = |dx| + |dy| points at start + i x d / n, rounded down, for i from 0 to n
// - 1. The end point is therefore left out, and a line of zero length plots nothing. Rounding down
// shows in (0,0) to (-2,1) with wrap: x = -0.67 and -1.33 become -1 and -2, which are columns 9
// and 8.
TEST(DdaLine, PlottedPixelSets) {
  const DdaCase cases[] = {
      {0, 0, 3, 0, false, {{0, 0}, {1, 0}, {2, 0}}},
      {0, 0, 2, 2, false, {{0, 0}, {1, 1}}},  // n = 4: (0,0) (0,0) (1,1) (1,1)
      {3, 0, 0, 0, false, {{3, 0}, {2, 0}, {1, 0}}},
      {0, 0, -2, 1, false, {{0, 0}}},
      {0, 0, -2, 1, true, {{0, 0}, {9, 0}, {8, 0}}},
      {5, 5, 5, 5, false, {}},
      {2, 1, 2, 4, false, {{2, 1}, {2, 2}, {2, 3}}},
      {8, 6, 12, 6, false, {{8, 6}, {9, 6}}},
      {8, 6, 12, 6, true, {{8, 6}, {9, 6}, {0, 6}, {1, 6}}},
  };
  for (const auto& c : cases) {
    Picture p(10, 7), before = p;
    // The colour is set again for each case because it lives in the shared state, where a ramp
    // line overwrites it.
    Draw().lineColour[0] = 255;
    Draw().lineColour[1] = 255;
    Draw().lineColour[2] = 255;
    qiv::DrawLineOn(p.surface(), c.wrap, false, c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(p.changed(before), c.expected) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
  }
}

TEST(DdaLine, RampRunsFromBlackAndLeavesTheLastPointsColour) {
  Picture p(8, 2, 77);
  auto& d = Draw();
  d.lineColour[0] = 255;  // red
  d.lineColour[1] = 128;
  d.lineColour[2] = 8;
  qiv::DrawLineOn(p.surface(), false, true, 0, 0, 4, 0);
  // Point i of n = 4 gets colour x i / 4, truncated: red 255 gives 0, 63, 127, 191. Red is in byte
  // 2.
  const int expect[4][3] = {{0, 0, 0}, {2, 32, 63}, {4, 64, 127}, {6, 96, 191}};  // bytes 0, 1, 2
  for (int x = 0; x < 4; ++x)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(p.at(x, 0)[c], expect[x][c]) << x << " " << c;
  EXPECT_EQ(p.at(4, 0)[0], 77);  // the end point is not plotted
  EXPECT_EQ(p.at(0, 0)[3], 77);
  // The ramp writes its last colour back into the shared state, so a caller that wants the same
  // ramp again has to set the colour first, as is done below.
  EXPECT_EQ(d.lineColour[0], 191);
  EXPECT_EQ(d.lineColour[1], 96);
  EXPECT_EQ(d.lineColour[2], 6);
  // Clipped points still advance the ramp.
  d.lineColour[0] = 255;
  d.lineColour[1] = 128;
  d.lineColour[2] = 8;
  Picture q(8, 2, 0);
  // Points 0 and 1 fall at x = -2 and -1, outside the picture. Column 0 is point 2 and so shows
  // red 127 rather than a ramp that begins at the edge.
  qiv::DrawLineOn(q.surface(), false, true, -2, 1, 2, 1);
  EXPECT_EQ(q.at(0, 1)[2], 127);
  EXPECT_EQ(d.lineColour[0], 191);
}

TEST(DdaLine, HugeCoordinatesNeitherOverflowNorTakeLong) {
  Picture p(16, 16), before = p;
  Draw().lineColour[0] = 9;
  const double t = Seconds([&] { qiv::DrawLineOn(p.surface(), false, false, -2000000000, 5, 2000000000, 5); });
  EXPECT_LT(t, 1.0);
  Points row;
  for (int x = 0; x < 16; ++x) row.insert({x, 5});
  EXPECT_EQ(p.changed(before), row);
  Picture q(16, 16), qb = q;
  // |dx| + |dy| is 8589934590 here, so the point count itself needs 64 bits. These two calls just
  // have to return; their pixels are not compared.
  qiv::DrawLineOn(q.surface(), false, true, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN);
  qiv::DrawLineOn(q.surface(), false, false, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
  SUCCEED();
}

// ---- Filled ellipse ----------------------------------------------------------------------

// The plain midpoint ellipse, every span drawn, in 64-bit arithmetic.
Points PlainEllipse(int w, int h, bool wrap, int cx, int cy, long long A, long long B) {
  Points out;
  auto plot = [&](long long x, long long y) {
    if (wrap) {
      // The remainder of a negative number is negative in C++, so the width is added before the
      // second remainder: -3 in a width of 10 becomes 7.
      x = ((x % w) + w) % w;
      y = ((y % h) + h) % h;
    } else if (x < 0 || y < 0 || x >= w || y >= h) {
      return;
    }
    out.insert({static_cast<int>(x), static_cast<int>(y)});
  };
  auto span = [&](long long Y, long long X) {
    // The left end is excluded, so a span holds 2X pixels from cx - X + 1 to cx + X, and X = 0
    // draws nothing.
    for (long long x = cx + X; x > cx - X; --x) {
      plot(x, cy + Y);
      plot(x, cy - Y);
    }
  };
  // Tx and Ty are running slopes that must change in step with X and Y, because both decision
  // values are updated from them instead of being computed afresh.
  long long X = A, Y = 0, Tx = 4 * B * B * A, Ty = 0;
  long long d1 = B * B / 2 - 2 * B * B * A + 2 * A * A, d2 = A * A / 2 - 4 * B * B * A + 2 * B * B;
  while (d2 < 0) {
    span(Y, X);
    Y += 1;
    Ty += 4 * A * A;
    if (d1 < 0) {
      d1 += Ty + 2 * A * A;
      d2 += Ty;
    } else {
      X -= 1;
      Tx -= 4 * B * B;
      d1 += Ty - Tx + 2 * A * A;
      d2 += Ty - Tx + 2 * B * B;
    }
  }
  while (X >= 0) {
    span(Y, X);
    X -= 1;
    Tx -= 4 * B * B;
    if (d2 < 0) {
      Y += 1;
      Ty += 4 * A * A;
      d2 += Ty - Tx + 2 * B * B;
    } else {
      d2 += 2 * B * B - Tx;
    }
  }
  return out;
}

TEST(FillEllipse, HandCases) {
  {
    Picture p(10, 10), b = p;
    // A horizontal radius of 0 draws nothing, although the vertical radius is 3.
    qiv::FillEllipseOn(p.surface(), false, 5, 5, 0, 3, 0xFFFFFFFFu);
    EXPECT_TRUE(p.changed(b).empty());
  }
  {
    Picture p(10, 10), b = p;
    qiv::FillEllipseOn(p.surface(), false, 5, 5, 1, 1, 0x11223344u);
    // Two pixels rather than a cross: the row at Y = 0 has X = 1 and covers columns 5 and 6, and
    // by the next row X has fallen to 0.
    EXPECT_EQ(p.changed(b), (Points{{5, 5}, {6, 5}}));
    EXPECT_EQ(p.at(5, 5)[0], 0x44);  // the whole 4-byte value, byte 0 in the low bits
    EXPECT_EQ(p.at(5, 5)[3], 0x11);
  }
  {
    Picture p(10, 10), b = p;
    qiv::FillEllipseOn(p.surface(), false, 5, 5, 2, 2, 0xFFFFFFFFu);
    // Rows 4 to 6 have X = 2 and cover columns 4 to 7. Rows 3 and 7 have X = 1 and cover columns 5
    // and 6.
    Points e = {{5, 3}, {6, 3}, {5, 7}, {6, 7}};
    for (int y = 4; y <= 6; ++y)
      for (int x = 4; x <= 7; ++x) e.insert({x, y});
    EXPECT_EQ(p.changed(b), e);
  }
}

TEST(FillEllipse, MatchesThePlainMidpointSpansWrappedAndClipped) {
  std::mt19937 rng(3);
  for (int k = 0; k < 200; ++k) {
    const bool wrap = k & 1;
    const int w = 1 + static_cast<int>(rng() % 40), h = 1 + static_cast<int>(rng() % 40);
    const int cx = static_cast<int>(rng() % (w + 40)) - 20, cy = static_cast<int>(rng() % (h + 40)) - 20;
    // Radii run from -3 to 46, taking in zero, negative values and ellipses larger than the
    // picture.
    const int A = static_cast<int>(rng() % 50) - 3, B = static_cast<int>(rng() % 50) - 3;
    Picture p(w, h), before = p;
    qiv::FillEllipseOn(p.surface(), wrap, cx, cy, A, B, 0xFFFFFFFFu);
    ASSERT_EQ(p.changed(before), PlainEllipse(w, h, wrap, cx, cy, A, B))
        << w << "x" << h << " at " << cx << "," << cy << " radii " << A << "," << B << " wrap " << wrap;
  }
}

TEST(FillEllipse, RadiiPastThe32BitLimitStayExact) {
  // From radius 716 the 32-bit terms overflow; here they are 64-bit.
  Picture p(200, 200), before = p;
  // Tx starts at 4 x 850 x 850 x 1000 = 2890000000, past the 32-bit limit. The centre lies below
  // the picture, but 900 - 850 puts the top of the ellipse near row 50, inside it.
  qiv::FillEllipseOn(p.surface(), false, 100, 900, 1000, 850, 0xFFFFFFFFu);
  EXPECT_EQ(p.changed(before), PlainEllipse(200, 200, false, 100, 900, 1000, 850));
  // Guards against a match between two empty sets.
  EXPECT_FALSE(p.changed(before).empty());
}

TEST(FillEllipse, HugeRadiiTerminateQuickly) {
  Picture p(64, 64), before = p;
  const double t = Seconds([&] {
    // With these radii 4 x B x B x A does not fit 64 bits either, so PlainEllipse cannot supply
    // the answer. The test settles for the time limit and a completely covered picture.
    qiv::FillEllipseOn(p.surface(), false, 10, 10, INT32_MAX, INT32_MAX, 0xFFFFFFFFu);
    qiv::FillEllipseOn(p.surface(), true, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, 0x01010101u);
  });
  EXPECT_LT(t, 2.0);
  EXPECT_EQ(p.changed(before).size(), 64u * 64u);
}

// ---- Picture blit -------------------------------------------------------------------------

TEST(BlitScaledPicture, EqualSizeCopiesExactlyAndKeepsTheFourthByte) {
  Picture src(7, 5);
  RandomFill(src.px, 21);
  Picture dst(12, 9, 0xAB), before = dst;
  // The arguments are the target position, source size, target size, buffer size, then source and
  // destination bytes.
  qiv::BlitScaledPicture(3, 2, 7, 5, 7, 5, 12, 9, src.px.data(), dst.px.data());
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x) {
      const bool inside = x >= 3 && x < 10 && y >= 2 && y < 7;
      for (int c = 0; c < 4; ++c) {
        const uint8_t want = inside && c < 3 ? src.at(x - 3, y - 2)[c] : before.at(x, y)[c];
        ASSERT_EQ(dst.at(x, y)[c], want) << x << "," << y << " byte " << c;
      }
    }
}

// Each target pixel samples the source at half its own coordinate and blends the neighbours,
// repeating the last row and column past the edge. Pixel (1,1) samples (0.5, 0.5): (0 + 100 + 200
// + 40) / 4 = 85. Pixel (3,0) samples x = 1.5 and stays at 100.
TEST(BlitScaledPicture, DoublingAndClipping) {
  Picture src(2, 2);
  const uint8_t v[4] = {0, 100, 200, 40};  // (0,0) (1,0) (0,1) (1,1)
  for (int i = 0; i < 4; ++i) src.px[static_cast<size_t>(i) * 4] = v[i];
  Picture dst(4, 4, 0);
  qiv::BlitScaledPicture(0, 0, 2, 2, 4, 4, 4, 4, src.px.data(), dst.px.data());
  const int expect[4][4] = {{0, 50, 100, 100}, {100, 85, 70, 70}, {200, 120, 40, 40}, {200, 120, 40, 40}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.at(x, y)[0], expect[y][x]) << x << "," << y;
  // Starting left of and above the buffer: the source starts at -x0 x xs.
  Picture clip(3, 3, 0);
  qiv::BlitScaledPicture(-1, -2, 2, 2, 4, 4, 3, 3, src.px.data(), clip.px.data());
  // Target (0, 0) is (1, 2) of the full doubled picture; only two rows remain.
  EXPECT_EQ(clip.at(0, 0)[0], 120);
  EXPECT_EQ(clip.at(1, 0)[0], 40);
  EXPECT_EQ(clip.at(0, 1)[0], 120);
  EXPECT_EQ(clip.at(2, 1)[0], 40);
  // Row 2 would be row 4 of the doubled picture, which has just four rows, so the buffer keeps its
  // 0.
  EXPECT_EQ(clip.at(0, 2)[0], 0);
  // Degenerate sizes draw nothing and read nothing.
  Picture none(3, 3, 5), nb = none;
  qiv::BlitScaledPicture(0, 0, 2, 2, 0, 4, 3, 3, src.px.data(), none.px.data());
  qiv::BlitScaledPicture(5, 0, 2, 2, 4, 4, 3, 3, src.px.data(), none.px.data());
  // Position plus size exceeds 32 bits here, so the clipping must not wrap round to a place inside
  // the buffer.
  qiv::BlitScaledPicture(INT32_MAX, INT32_MAX, 2, 2, INT32_MAX, INT32_MAX, 3, 3, src.px.data(), none.px.data());
  qiv::BlitScaledPicture(0, 0, 2, 2, 4, 4, 3, 3, nullptr, none.px.data());
  EXPECT_EQ(none.px, nb.px);
}

// ---- Textured triangle -----------------------------------------------------------------

TEST(TexturedTriangle, IdentityMappingCopiesTheCoveredPixels) {
  const int w = 12, h = 10;
  qiv::TexVertex t[3];
  t[0] = {0, 0, 0, 0, 0};
  t[1] = {8, 0, 0, 8, 0};
  t[2] = {0, 8, 0, 0, 8};
  Points covered;
  qiv::MapTexturedTriangleOn(t, w, h, [&](int x, int y, float u, float v) {
    covered.insert({x, y});
    EXPECT_EQ(u, static_cast<float>(x));
    EXPECT_EQ(v, static_cast<float>(y));
  });
  Points expect;
  // Pixels on the slanted edge, where x + y = 8, and the bottom row 8 are left out. That leaves 8
  // + 7 + ... + 1 = 36 pixels.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x + y <= 7; ++x) expect.insert({x, y});
  EXPECT_EQ(covered, expect);
}

TEST(TexturedTriangle, FlatHugeAndDegenerateTrianglesStayInside) {
  const int w = 16, h = 12;
  // Returns how many pixels were visited. The callback checks every position against the picture
  // bounds before counting it.
  auto run = [&](qiv::TexVertex a, qiv::TexVertex b, qiv::TexVertex c) {
    qiv::TexVertex t[3] = {a, b, c};
    long long n = 0;
    qiv::MapTexturedTriangleOn(t, w, h, [&](int x, int y, float, float) {
      ASSERT_TRUE(x >= 0 && x < w && y >= 0 && y < h);
      ++n;
    });
    return n;
  };
  EXPECT_EQ(run({0, 3, 0, 0, 0}, {10, 3, 0, 0, 0}, {5, 3.5f, 0, 0, 0}), 0);  // ceil(top) >= floor(bottom)
  EXPECT_EQ(run({0, 0, 0, 0, 0}, {4, 4, 0, 0, 0}, {8, 8, 0, 0, 0}), 0);      // collinear
  // The corners lie a billion units away, so rows and columns have to be clipped before they are
  // walked.
  const double t = Seconds([&] { run({-1e9f, -1e9f, 0, 0, 0}, {1e9f, -1e9f, 0, 0, 0}, {0, 1e9f, 0, 0, 0}); });
  EXPECT_LT(t, 1.0);
  // A NaN corner compares false with everything, so it must not slip past the bounds tests and
  // produce pixels.
  EXPECT_EQ(run({NAN, 0, 0, 0, 0}, {4, 4, 0, 0, 0}, {0, 8, 0, 0, 0}), 0);
  // A triangle one picture size to the right wraps back in by one subtraction.
  EXPECT_GT(run({16, 0, 0, 0, 0}, {24, 0, 0, 8, 0}, {16, 8, 0, 0, 8}), 0);
}

TEST(TexturedTriangle, NamedMemberSamplesTheLayerIntoTheImage) {
  // The library state is global and this test has no fixture, so it resets before and after
  // itself.
  qivtest::ResetLibrary();
  QIV_Initialize();
  ASSERT_EQ(QIV_AddEffect(49, 1), 1);
  ASSERT_EQ(QIV_InitBuffers_WH(12, 10), 1);
  auto& s = qiv::state();
  std::vector<uint8_t> layer(s.imageBytes());
  RandomFill(layer, 4);
  std::memcpy(s.LayerBuffer.data(), layer.data(), layer.size());
  // The marker shows which image bytes were written: uncovered pixels and every fourth byte must
  // still hold it.
  std::memset(s.ImageBuffer.data(), 0x5A, s.imageBytes());
  qiv::TexVertex t[3];
  t[0] = {0, 0, 0, 0, 0};
  t[1] = {8, 0, 0, 8, 0};
  t[2] = {0, 8, 0, 0, 8};
  qiv::MapTexturedTriangle(t);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) {
      const uint8_t* p = s.ImageBuffer.data() + s.pixelOffset(x, y);
      const uint8_t* l = layer.data() + s.pixelOffset(x, y);
      for (int c = 0; c < 4; ++c) {
        const bool covered = x + y <= 7 && y < 8 && c < 3;
        ASSERT_EQ(p[c], covered ? l[c] : 0x5A) << x << "," << y << " byte " << c;
      }
    }
  qivtest::ResetLibrary();
}

// ---- Bezier ---------------------------------------------------------------------------------

TEST(Bezier, SamplesAndBounds) {
  auto& d = Draw();
  int xs[300], ys[300];
  d.controlCount = 2;
  // Two control points make a straight line. Three samples fall at t = 0, 0.5 and 1, so the middle
  // one is (5, 10).
  d.controlX[0] = 0, d.controlY[0] = 0, d.controlX[1] = 10, d.controlY[1] = 20;
  ASSERT_EQ(qiv::EvaluateBezier(3, xs, ys), 3);
  EXPECT_EQ(xs[0], 0);
  EXPECT_EQ(ys[0], 0);
  EXPECT_EQ(xs[1], 5);
  EXPECT_EQ(ys[1], 10);
  EXPECT_EQ(xs[2], 10);
  EXPECT_EQ(ys[2], 20);
  d.controlCount = 3;
  d.controlX[1] = 10, d.controlY[1] = 0, d.controlX[2] = 10, d.controlY[2] = 10;
  ASSERT_EQ(qiv::EvaluateBezier(3, xs, ys), 3);
  // At t = 0.5 the weights are 0.25, 0.5, 0.25, so x = 5 + 2.5 = 7.5 and y = 2.5.
  EXPECT_EQ(xs[1], 7);
  EXPECT_EQ(ys[1], 2);  // 7.5 and 2.5 truncated
  EXPECT_EQ(xs[2], 10);
  EXPECT_EQ(ys[2], 10);
  // One sample: t = 0, the first control point (no 0 / 0).
  ASSERT_EQ(qiv::EvaluateBezier(1, xs, ys), 1);
  EXPECT_EQ(xs[0], 0);
  // More than 256 samples or control points are limited to 256.
  EXPECT_EQ(qiv::EvaluateBezier(300, xs, ys), 256);
  // Most of these control points were not set here, so just the returned sample count is checked.
  d.controlCount = 100000;
  EXPECT_EQ(qiv::EvaluateBezier(0, xs, ys), 0);
  EXPECT_EQ(qiv::EvaluateBezier(-4, xs, ys), 0);
  EXPECT_EQ(qiv::EvaluateBezier(4, xs, ys), 4);
  d.controlCount = 2;
  d.controlX[0] = INT32_MAX, d.controlX[1] = INT32_MIN;
  EXPECT_EQ(qiv::EvaluateBezier(5, xs, ys), 5);  // no overflow converting back
  // With no control points there is no curve, and the result is 0 whatever number of samples is
  // asked for.
  d.controlCount = 0;
  EXPECT_EQ(qiv::EvaluateBezier(5, xs, ys), 0);
}

}  // namespace
