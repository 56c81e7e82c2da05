// The seventeen generators: exact small cases worked by hand, the order of their random
// draws replayed through the primitives, the mends of the faulty cases, the fast forms
// against their plain ones, and the rules every generator keeps (count 0, determinism).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "core/draw.h"
#include "core/prim_fast_paths.h"
#include "core/random.h"
#include "core/state.h"
#include "core/tables.h"
#include "library/catalogue.h"
#include "library/generators_common.h"
#include "library/generators_fill.h"
#include "library/generators_structured.h"
#include "support/qiv_fixture.h"

namespace {

using qiv::state;
using Pixels = std::set<std::pair<int, int>>;

const std::vector<int> kGenerators = {1, 2, 3, 4, 37, 43, 42, 58, 59, 5, 11, 20, 21, 24, 48, 53, 55};

// Tests rig one effect at index 0, set its words, run it and read the layer. Set and Run both
// address index 0, so a test that rigs more than once first calls ResetLibrary and QIV_Initialize;
// otherwise the new effect would not be the one being set and run.
class GeneratorTest : public qivtest::QivTest {
 protected:
  // The ASSERTs return from Rig only, not from the calling test, and a failure leaves w_ and h_ at
  // their earlier values. The wrap flag goes both to the effect and straight into the state,
  // because Run calls RunEffect directly.
  void Rig(int effect, int w, int h, int wrap = 1) {
    ASSERT_EQ(QIV_AddEffect(effect, wrap), 1);
    ASSERT_EQ(QIV_InitBuffers_WH(w, h), 1);
    state().CurrentWrapFlag = wrap;
    w_ = w;
    h_ = h;
  }
  void Set(int slot, int32_t v) { QIV_SetEffectValue(0, slot, v); }
  void Run() { qiv::RunEffect(0); }
  // Points at the four bytes of one layer pixel, with blue at 0, green at 1 and red at 2. Nothing
  // checks x and y, so callers keep them inside the rigged size.
  uint8_t* L(int x, int y) { return state().LayerBuffer.data() + state().pixelOffset(x, y); }
  std::vector<uint8_t> Layer() {
    const uint8_t* p = state().LayerBuffer.data();
    return std::vector<uint8_t>(p, p + state().imageBytes());
  }
  std::vector<uint8_t> Image() {
    const uint8_t* p = state().ImageBuffer.data();
    return std::vector<uint8_t>(p, p + state().imageBytes());
  }
  // Pixels of the layer with a nonzero colour byte.
  Pixels Lit() {
    // The fourth byte is ignored, and a pixel drawn in black does not count as lit. Tests that
    // compare Lit with a shape therefore need a colour with a nonzero byte.
    Pixels out;
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x)
        if (L(x, y)[0] | L(x, y)[1] | L(x, y)[2]) out.insert({x, y});
    return out;
  }
  // The predicate is a plain function pointer, to which a lambda with captures does not convert.
  // Predicates passed here have to spell out their sizes as constants.
  Pixels Where(bool (*f)(int, int)) {
    Pixels out;
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x)
        if (f(x, y)) out.insert({x, y});
    return out;
  }
  // Draws after seed(s), with one range per draw; the generator is left as it was.
  static std::vector<int> Draws(int seed, const std::vector<int>& ranges) {
    // The whole generator state is copied out and back, so a test may call Draws before or after
    // Run. The ranges must match the generator's own draws one for one up to the last index used,
    // as a missing or extra draw shifts those after it.
    const qiv::RandomState saved = qiv::randomState();
    qiv::SeedRandom(seed);
    std::vector<int> out;
    for (int r : ranges) out.push_back(qiv::RandomBelow(r));
    qiv::randomState() = saved;
    return out;
  }
  // A picture the size of the working buffers, for replays through the primitives.
  qivtest::Picture Blank() { return qivtest::Picture(w_, h_); }
  // Compares all four bytes of each pixel, so a stray write to the fourth byte fails too. The
  // first difference ends the helper but not the test that called it.
  void ExpectLayerIs(const qivtest::Picture& p) {
    const auto layer = Layer();
    ASSERT_EQ(layer.size(), p.px.size());
    for (size_t i = 0; i < layer.size(); ++i) ASSERT_EQ(layer[i], p.px[i]) << "byte " << i << " pixel " << i / 4;
  }
  int w_ = 0, h_ = 0;
};

// ---- Exact small cases --------------------------------------------------------------------

TEST_F(GeneratorTest, BorderOfTwentyOnAHundredByThirtyCoversTheLayer) {
  // Half of the height is 15, so the top and bottom bands of 15 rows meet and cover all 30. The
  // colour word is read from its high end: 0x33, bits 16 to 23, lands in byte 0.
  Rig(53, 100, 30);
  Set(3, 20);
  Set(4, 0x00332211);
  Run();
  EXPECT_EQ(QIV_GetEffectValue(0, 3), 20);  // the bound is 50; 15 is used without write-back
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 100; ++x) {
      const uint8_t* p = L(x, y);
      ASSERT_TRUE(p[0] == 0x33 && p[1] == 0x22 && p[2] == 0x11 && p[3] == 0) << x << "," << y;
    }
  // Here the word itself is cut and written back. The limit of 50 is half of the width 100,
  // although only 15 can be used on 30 rows.
  Set(3, 1000);
  Run();
  EXPECT_EQ(QIV_GetEffectValue(0, 3), 50);
}

TEST_F(GeneratorTest, BorderOfFiveFramesTheLayer) {
  Rig(53, 40, 30);
  Set(3, 5);
  Run();
  EXPECT_EQ(Lit(), Where([](int x, int y) { return x < 5 || x >= 35 || y < 5 || y >= 25; }));
}

TEST_F(GeneratorTest, SinePlasmaLevels) {
  // Slots 7, 8 and 9 hold red, green and blue, while the layer bytes run blue, green, red. The
  // level t is the mean of the row and column entries: (128 + 256) / 2 = 192.
  Rig(24, 32, 16);
  Set(7, 255);  // red
  Set(8, 128);  // green
  Set(9, 0);    // blue
  Run();
  // row[0] = 128, col[0] = 256: t = 192.
  EXPECT_EQ(L(0, 0)[0], 0);
  // 192 x 128 = 24576, and shifted right by 8 this gives 96. The shift binds more loosely than the
  // product, so no parentheses are needed.
  EXPECT_EQ(L(0, 0)[1], 192 * 128 >> 8);
  EXPECT_EQ(L(0, 0)[2], 192 * 255 >> 8);
  // col[8] = trunc(128 x (cos(pi / 2) + 1)) = 128: t = 128.
  EXPECT_EQ(L(8, 0)[2], 128 * 255 >> 8);
  // row[4] = 256, col[0] = 256: t = 256, limited to 255.
  EXPECT_EQ(L(0, 4)[2], 255 * 255 >> 8);
  EXPECT_EQ(L(0, 4)[3], 0);
}

// One pattern on one picture size: columns, rows and kind go to slots 3, 4 and 6, and lit states
// which pixels must be white.
struct PatternCase {
  const char* what;
  int w, h, columns, rows, kind;
  bool (*lit)(int, int);
};

// The cell is the picture divided by the counts, and each cell holds a full light and dark period.
// With 400 rows and 4 stripes the pitch is 100; one checkerboard cell on 8 x 6 splits into
// quarters of 4 x 3, of which the upper left and lower right are lit.
const PatternCase kPatternCases[] = {
    {"stripes 49 rows thick every 100", 4, 400, 1, 4, 3, [](int, int y) { return y % 100 < 49; }},
    {"checkerboard of one cell", 8, 6, 1, 1, 0, [](int x, int y) { return (y < 3 && x < 4) || (y >= 3 && x >= 4); }},
    {"vertical stripes", 8, 6, 2, 1, 4, [](int x, int) { return x % 4 < 2; }},
    {"grid", 8, 8, 2, 2, 2, [](int x, int y) { return x % 4 == 0 || y % 4 == 0; }},
    {"bricks", 8, 8, 1, 1, 1,
     [](int x, int y) { return y == 0 || y == 4 || (x == 0 && y <= 4) || (x == 4 && (y >= 4 || y == 0)); }},
    // Under 4 pixels the clamps leave 0 columns and rows: one cell spans the picture.
    {"checkerboard on 3 x 3", 3, 3, 0, 0, 0,
     [](int x, int y) { return (x == 0 && y == 0) || (x >= 1 && y >= 1); }},
    {"kind 6 draws nothing", 8, 8, 2, 2, 6, [](int, int) { return false; }},
};

TEST_F(GeneratorTest, PatternKindsOnTinyPictures) {
  for (const PatternCase& c : kPatternCases) {
    SCOPED_TRACE(c.what);
    qivtest::ResetLibrary();
    QIV_Initialize();
    Rig(42, c.w, c.h);
    Set(3, c.columns);
    Set(4, c.rows);
    Set(6, c.kind);
    Run();
    EXPECT_EQ(Lit(), Where(c.lit));
    for (const auto& [x, y] : Lit()) ASSERT_TRUE(L(x, y)[0] == 255 && L(x, y)[1] == 255 && L(x, y)[2] == 255);
  }
}

TEST_F(GeneratorTest, PatternInvertAndDotsWriteWholeWords) {
  Rig(42, 8, 8);
  Set(6, 6);
  Set(13, 1);
  Run();
  // Kind 6 leaves the layer black, so the invert alone accounts for these values. It flips whole
  // words, which is why the fourth byte is 255 here while it stays 0 in the border test.
  for (uint8_t b : Layer()) ASSERT_EQ(b, 255);
  Set(13, 0);
  Set(6, 5);  // dots: one ellipse at (4, 4) with radii 4 - 1
  Set(3, 1);
  Set(4, 1);
  Run();
  uint32_t centre, corner;
  std::memcpy(&centre, L(4, 4), 4);
  std::memcpy(&corner, L(0, 0), 4);
  EXPECT_EQ(centre, 0xFFFFFFFFu);
  EXPECT_EQ(corner, 0u);
  // The span is not symmetric about the centre: with radius 3 around x = 4, the pixel at 4 - 3 = 1
  // is left out while 4 + 3 = 7 is drawn.
  EXPECT_EQ(Lit().count({1, 4}), 0u);  // the span of the middle row is 2 .. 7
  EXPECT_EQ(Lit().count({2, 4}), 1u);
  EXPECT_EQ(Lit().count({7, 4}), 1u);
  Set(12, -1);  // the gap read unsigned: no dots
  Run();
  EXPECT_TRUE(Lit().empty());
}

TEST_F(GeneratorTest, PatternDotsOfLargeRadiiStayEllipses) {
  // Radii of 1023: the midpoint terms pass 2^32 (4 b^2 a), which 32-bit arithmetic wraps.
  Rig(42, 2048, 2048);
  Set(3, 1);
  Set(4, 1);
  Set(6, 5);
  Run();
  auto lit = [&](int x, int y) { return L(x, y)[0] != 0; };
  // The same one-sided rule at full size: the centre is 1024, so 1024 - 1023 = 1 stays dark and
  // 1024 + 1023 = 2047 is lit.
  EXPECT_FALSE(lit(1, 1024));
  EXPECT_TRUE(lit(2, 1024));
  EXPECT_TRUE(lit(2047, 1024));
  EXPECT_FALSE(lit(1024, 0));
  EXPECT_TRUE(lit(1024, 2));
  size_t count = 0;
  for (int y = 0; y < 2048; ++y)
    for (int x = 0; x < 2048; ++x) count += lit(x, y);
  // The ellipse should cover about pi x 1023 x 1023 = 3.29 million pixels. The tolerance of one
  // percent, near 33000 pixels, absorbs the stepped edge and the short side of the spans, but not
  // a shape that has collapsed or filled its box.
  const double area = 3.14159265358979 * 1023 * 1023;
  EXPECT_NEAR(static_cast<double>(count), area, area * 0.01);
}

TEST_F(GeneratorTest, PatternBrickUprightsEndAtTheUnroundedSum) {
  // 14 rows in 6 brick rows: rh = 2.3333333f. At G = 4.6666665f the upright's end rh + G is
  // 6.9999998 (trunc 6), which rounded to single precision would be 7.0. A wide spacing
  // stamps each line at its two ends only, so the upright at x = 8 shows where it ends.
  Rig(42, 16, 14);
  Set(3, 2);
  Set(4, 3);
  Set(5, 3);
  Set(6, 1);
  Set(12, 1000);
  Run();
  // The replay draws into the same layer buffer, so the result is copied out before the buffer is
  // cleared. DrawBrushLineWrapped is given coordinates only; brush and spacing are those Run left
  // in the draw state, so the replay has to follow Run.
  const auto got = Layer();
  std::memset(state().LayerBuffer.data(), 0, state().imageBytes());
  const float rh = static_cast<float>(14.0 / 6), cw = 8.0f, half = 4.0f;
  float G = 0.0f;
  bool band = true;
  for (;;) {
    // Even brick rows have uprights at x = 0 and 8, odd ones at 4 and 12, since the limit is 16 -
    // 4 = 12 inclusive. Widening rh to double keeps the sum below from being rounded to single
    // precision before it is truncated.
    for (float x = band ? 0.0f : half; 16 - 8 / 2 >= x; x = x + cw)
      qiv::DrawBrushLineWrapped(static_cast<int>(x), static_cast<int>(G), static_cast<int>(x),
                                static_cast<int>(static_cast<double>(rh) + G));
    qiv::DrawBrushLineWrapped(0, static_cast<int>(G), 16, static_cast<int>(G));
    G = G + rh;
    // 14 / 6 is integer division here, so the limit is 14 - 2 = 12. G takes 0, 2.33, 4.67, 7, 9.33
    // and 11.67, and the loop ends when it reaches 14, after six brick rows.
    if (!(14 - 14 / 6 >= G)) break;
    band = !band;
  }
  EXPECT_TRUE(got == Layer()) << "the layer differs from the replay";
}

TEST_F(GeneratorTest, CirclesOfRadiusZeroAndOne) {
  Rig(2, 16, 16);
  Set(3, 7);
  Set(4, 1);
  Set(5, 1);  // radius range 1: rand gives 0
  Set(6, 0);
  Set(15, 1);
  Set(8, 10), Set(9, 20), Set(10, 30);
  // The three colour draws are made even though slot 15 fixes the colour, so the centre is still
  // draws 3 and 4. Leaving them out of this list would put the expected circle in the wrong place.
  const auto d = Draws(7, {255, 255, 255, 16, 16, 1});
  const int cx = d[3], cy = d[4];
  // Adding 16 before the remainder keeps it from going negative, as C++ gives the remainder the
  // sign of the dividend: -2 becomes 14.
  auto at = [](int x, int y) { return std::make_pair((x + 16) % 16, (y + 16) % 16); };
  Run();
  // An outline of radius 0 is not a single dot: it marks the centre and the four diagonal pixels
  // two steps away, wrapped at the edges.
  EXPECT_EQ(Lit(), (Pixels{at(cx, cy), at(cx + 2, cy + 2), at(cx - 2, cy + 2), at(cx + 2, cy - 2), at(cx - 2, cy - 2)}));
  EXPECT_EQ(L(cx, cy)[0], 30);  // blue
  EXPECT_EQ(L(cx, cy)[2], 10);  // red
  Set(16, 1);  // filled: r = 0 draws nothing
  Run();
  EXPECT_TRUE(Lit().empty());
  Set(6, 1);  // r = 1: one span
  Run();
  EXPECT_EQ(Lit(), (Pixels{at(cx - 1, cy), at(cx, cy), at(cx + 1, cy)}));
}

TEST_F(GeneratorTest, RectanglesFillOnlyForTheWordOne) {
  Rig(3, 32, 32);
  Set(3, 6);
  Set(4, 1);
  Set(5, 4);  // width
  Set(6, 3);  // height
  const auto d = Draws(6, {255, 255, 255, 32, 32});
  const int x = d[3], y = d[4];
  Pixels outline, filled;
  // Both ends of the outline are inclusive, so width 4 and height 3 cover 5 x 4 pixels. The filled
  // form has the same 5 columns but stops before the bottom row, giving 5 x 3.
  for (int i = 0; i <= 4; ++i)
    for (int j = 0; j <= 3; ++j) {
      const std::pair<int, int> p{(x + i) % 32, (y + j) % 32};
      if (i == 0 || i == 4 || j == 0 || j == 3) outline.insert(p);
      if (j < 3) filled.insert(p);
    }
  for (int word : {0, 1, 2}) {
    Set(15, 1);  // fixed white
    Set(16, word);
    Run();
    EXPECT_EQ(Lit(), word == 1 ? filled : outline) << word;
  }
}

// ---- Draw order, replayed through the primitives ------------------------------------------

TEST_F(GeneratorTest, PointsDrawColourThenYThenX) {
  for (int wrap : {1, 0}) {
    for (int radius : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "wrap " << wrap << " radius " << radius);
      qivtest::ResetLibrary();
      QIV_Initialize();
      Rig(43, 16, 8, wrap);
      Set(3, 11);
      Set(4, 1);
      Set(5, radius);
      Run();
      // Clipped points are drawn from a range widened by the radius and then moved back by it.
      // With radius 1 on 8 rows, y is a draw below 9 minus 1, so -1 to 7; wrapped points need no
      // margin.
      const int margin = wrap ? 0 : radius;
      const auto d = Draws(11, {255, 255, 255, 8 + margin, 16 + margin});
      qivtest::Picture want = Blank();
      const int x = d[4] - margin, y = d[3] - margin;
      // Only negative positions can miss the picture, because the largest draw less the margin is
      // the last column or row. A miss must leave the layer black.
      if (x >= 0 && y >= 0) {
        want.at(x, y)[0] = static_cast<uint8_t>(d[0]);
        want.at(x, y)[1] = static_cast<uint8_t>(d[1]);
        want.at(x, y)[2] = static_cast<uint8_t>(d[2]);
      }
      ExpectLayerIs(want);
    }
  }
}

TEST_F(GeneratorTest, LinesWithFixedAngleZeroRunDownward) {
  Rig(1, 32, 32);
  Set(3, 5);
  Set(4, 1);
  Set(5, 5);
  Set(6, 0);
  Set(15, 1);
  Set(16, 1);
  const auto d = Draws(5, {255, 255, 255, 32, 32});
  Run();
  Pixels want;
  // Length 5 lights six pixels because both ends are drawn. At angle 0 only y changes, and it
  // wraps from 31 to 0.
  for (int k = 0; k <= 5; ++k) want.insert({d[3], (d[4] + k) % 32});
  EXPECT_EQ(Lit(), want);
}

TEST_F(GeneratorTest, WormsPlaceTheirStartBeforeTheirColour) {
  for (int fixed : {0, 1}) {
    SCOPED_TRACE(fixed);
    qivtest::ResetLibrary();
    QIV_Initialize();
    Rig(37, 32, 32);
    Set(3, 21);
    Set(4, 1);
    Set(5, 12);
    Set(6, 5);
    Set(15, fixed);
    if (fixed) Set(8, 40), Set(9, 50), Set(10, 60);  // else 255: the colour is the draws
    Run();
    // Replay: start, colour (no draws when fixed), steps, then per step a, b, c, d.
    const qiv::RandomState saved = qiv::randomState();
    // The replay runs on the live generator and not through Draws, because the ranges of later
    // draws depend on the values of earlier ones.
    qiv::SeedRandom(21);
    int x = qiv::RandomBelow(32), y = qiv::RandomBelow(32);
    uint8_t bgr[3] = {60, 50, 40};
    if (!fixed)
      for (auto& c : bgr) c = static_cast<uint8_t>(qiv::RandomBelow(255));
    qivtest::Picture want = Blank();
    // The step count is drawn once, from 0 to 11. Each step marks the current pixel before moving,
    // so the position after the last move is not drawn.
    for (int n = qiv::RandomBelow(12); n > 0; --n) {
      uint8_t* p = want.at((x % 32 + 32) % 32, (y % 32 + 32) % 32);
      std::memcpy(p, bgr, 3);
      // Both of these draws come before the two that decide the directions, in the order a, b, x,
      // y.
      const int a = qiv::RandomBelow(5), b = qiv::RandomBelow(5);
      // Each step moves by one on both axes, so a worm travels diagonally. The chance of +1 is
      // never above one half: for a = 4 only 3 and 4 of the five values exceed 2, and for a = 0
      // the step is -1.
      x += qiv::RandomBelow(a + 1) > a / 2 ? 1 : -1;
      y += qiv::RandomBelow(b + 1) > b / 2 ? 1 : -1;
    }
    qiv::randomState() = saved;
    ExpectLayerIs(want);
  }
}

TEST_F(GeneratorTest, SplinesDiscardTwoDrawsBeforeTheirPoints) {
  Rig(4, 64, 64);
  Set(3, 9);
  Set(4, 1);
  Set(5, 2);   // control points
  Set(6, 2);   // samples: the two ends
  Set(7, 16);  // jitter
  Set(16, 1);
  Set(9, 200), Set(10, 100), Set(11, 50);
  Run();
  // The two draws of range 2 are the discarded ones; skipping them here would read the jitter from
  // the wrong places. The jitter is centred by taking off half its range: a draw of 11 below 16
  // moves the second point by 3.
  const auto d = Draws(9, {255, 255, 255, 64, 64, 2, 2, 16, 16});
  qivtest::Picture want = Blank();
  // Only the colour is set for the replay; the other brush settings are those left by Run.
  qiv::DrawState& st = qiv::Draw();
  st.brushColour[0] = 200, st.brushColour[1] = 100, st.brushColour[2] = 50;
  qiv::DrawBrushLineOn(want.surface(), true, d[3], d[4], d[3] + d[7] - 8, d[4] + d[8] - 8);
  ExpectLayerIs(want);

  Set(5, 0);  // no control points: nothing to draw
  Run();
  EXPECT_TRUE(Lit().empty());
  Set(5, 100000);  // more than the list holds: the first 256 are kept
  Set(6, 100000);
  Run();
  EXPECT_FALSE(Lit().empty());
}

TEST_F(GeneratorTest, TreesOfDepthTwoHaveSevenSegmentsOfShrinkingGenerations) {
  for (int depth : {0, 2}) {
    SCOPED_TRACE(depth);
    qivtest::ResetLibrary();
    QIV_Initialize();
    Rig(58, 64, 64);
    Set(3, 4);
    Set(4, 1);
    Set(5, 20);
    Set(6, depth);
    Set(16, 1);
    Run();
    const auto d = Draws(4, {255, 255, 255, 64, 64, 360});
    struct Seg {
      int x0, y0, x1, y1, a;
    };
    // Degrees to radians, pi / 180. Angles stay whole degrees in Seg, so the turns of 45 add up
    // without rounding.
    const double k = 0.017453292519943295;
    const float D = 1.5f;
    // A child starts at 1 / D, two thirds of the way along its parent, not at its tip. A parent
    // from x = 10 to 30 gives 20 / 1.5 + 10 = 23.3, cut to 23, and the child's end is then
    // measured from that whole-number start.
    auto grow = [&](const Seg& p, int L, int turn) {
      const int S = static_cast<int>((p.x1 - p.x0) / static_cast<double>(D) + p.x0);
      const int C = static_cast<int>((p.y1 - p.y0) / static_cast<double>(D) + p.y0);
      const int a = p.a + turn;
      return Seg{S, C, static_cast<int>(S + L * std::sin(a * k)), static_cast<int>(L * std::cos(a * k) + C), a};
    };
    const int x = d[3], y = d[4], a0 = d[5];
    std::vector<Seg> segs{{x, y, static_cast<int>(20 * std::sin(a0 * k) + x), static_cast<int>(20 * std::cos(a0 * k) + y), a0}};
    if (depth == 2) {
      const int L1 = static_cast<int>(20 / 1.5), L2 = static_cast<int>(L1 / 1.5);  // 13, then 8
      segs.push_back(grow(segs[0], L1, 45));
      segs.push_back(grow(segs[0], L1, -45));
      for (int parent : {1, 2}) {
        // grow returns its segment by value before push_back runs, so its reference into segs is
        // no longer in use if the vector moves its storage.
        segs.push_back(grow(segs[parent], L2, 45));
        segs.push_back(grow(segs[parent], L2, -45));
      }
    }
    qivtest::Picture want = Blank();
    qiv::DrawState& st = qiv::Draw();
    st.brushColour[0] = st.brushColour[1] = st.brushColour[2] = 255;
    for (const Seg& s : segs) qiv::DrawBrushLineOn(want.surface(), true, s.x0, s.y0, s.x1, s.y1);
    ExpectLayerIs(want);
  }
}

TEST_F(GeneratorTest, BlobsDrawSizeThenCornerThenColour) {
  Rig(20, 16, 8);
  Set(3, 13);
  Set(4, 1);
  Set(5, 1);  // size range 1, base 0: every blob is one pixel
  Set(6, 0);
  Run();
  // Unlike the circles, a blob draws its size first. That draw still happens with range 1, where
  // it can only give 0, and so the corner is at draws 1 and 2 and the colour at 3 to 5.
  const auto d = Draws(13, {1, 16, 8, 255, 255, 255});
  const auto& t = qiv::Tables();
  const int radial = t.RadialTable[0][0];
  qivtest::Picture want = Blank();
  for (int c = 0; c < 3; ++c) want.at(d[1], d[2])[c] = std::min(255, int{t.ScaleTable[d[3 + c]][radial]});
  ExpectLayerIs(want);
}

TEST_F(GeneratorTest, FibersWithoutJitterDrawASquareMesh) {
  Rig(59, 8, 8);
  Set(4, 4);
  Set(5, 0);
  Run();
  EXPECT_EQ(Lit(), Where([](int x, int y) { return x % 4 == 0 || y % 4 == 0; }));
}

// ---- Fill generators -----------------------------------------------------------------------

TEST_F(GeneratorTest, ColourGridCellsAreDrawnRowByRow) {
  Rig(11, 8, 8);
  Set(3, 3);
  Set(4, 4);
  Set(5, 4);
  Set(14, 0);  // linear
  Run();
  // The grid has 66 cells a row however few the picture shows, with three draws for each. Row 1
  // starts at draw 3 x 66 = 198, so 201 draws reach its first cell.
  std::vector<int> ranges(3 * 66 + 3, 255);
  const auto d = Draws(3, ranges);
  // A cell's corner pixel is the cell itself: s = t = 0.
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(L(0, 0)[c], d[c]);
    EXPECT_EQ(L(4, 0)[c], d[3 + c]);
    EXPECT_EQ(L(0, 4)[c], d[3 * 66 + c]);  // row 1 starts after 66 cells
  }
}

TEST_F(GeneratorTest, ColourGridWithTheSmallestCellsOnEightHundredBySixHundred) {
  // Cells 12 x 9 give 66 x 66 of them: the wrap copy writes cell 66 and the cubic form reads
  // cell 67, so the grid grows to 68 a side, drawn row by row as before.
  for (int mode : {0, 1, 2}) {
    for (int wrap : {1, 0}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " wrap " << wrap);
      qivtest::ResetLibrary();
      QIV_Initialize();
      Rig(11, 800, 600, wrap);
      Set(3, 5);
      Set(4, 1);
      Set(5, 1);
      Set(14, mode);
      Run();
      // Cells asked for as 1 x 1 are enlarged so that about 66 fit each way, 800 / 66 = 12 and 600
      // / 66 = 9, and the sizes used are written back.
      EXPECT_EQ(QIV_GetEffectValue(0, 4), 12);
      EXPECT_EQ(QIV_GetEffectValue(0, 5), 9);
      if (mode == 2) continue;
      // With 68 cells a row, row 1 starts at draw 204. Its first cell ends the list of 207.
      std::vector<int> ranges(3 * 68 + 3, 255);
      const auto d = Draws(5, ranges);
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(L(0, 0)[c], d[c]);
        EXPECT_EQ(L(12, 0)[c], d[3 + c]);
        EXPECT_EQ(L(65 * 12, 0)[c], d[65 * 3 + c]);
        EXPECT_EQ(L(0, 9)[c], d[68 * 3 + c]);
      }
    }
  }
}

TEST_F(GeneratorTest, PlasmaGreyAndScales) {
  Rig(5, 33, 17);
  Set(3, 8);
  Set(12, 1);
  // A scale of 256 changes nothing, since v x 256 >> 8 = v, so this run gives the raw grey levels.
  Set(5, 256), Set(6, 256), Set(7, 256);
  Run();
  const auto grey = Layer();
  for (size_t i = 0; i < grey.size(); i += 4) {
    ASSERT_EQ(grey[i], grey[i + 1]);
    ASSERT_EQ(grey[i], grey[i + 2]);
    ASSERT_NE(grey[i], 0);  // every pixel was set
  }
  Set(5, 255), Set(6, 255), Set(7, 255);
  Run();
  const auto scaled = Layer();
  // The seed is unchanged, so the second run scales the same greys. With 255 each nonzero level
  // drops by one, as in 200 x 255 >> 8 = 199.
  for (size_t i = 0; i < grey.size(); ++i) ASSERT_EQ(scaled[i], i % 4 == 3 ? 0 : grey[i] * 255 >> 8);
}

TEST_F(GeneratorTest, PlasmaPaletteKnotsAndFade) {
  Rig(5, 4, 4);
  qiv::SeedRandom(77);
  std::vector<int> ranges(16, 255);
  // Draws restores the generator, so PlasmaPalette still starts from seed 77 and uses the same
  // sixteen values.
  const auto knots = Draws(77, ranges);
  uint8_t P[768];
  qiv::PlasmaPalette(P);
  // Knot s sits at byte 48 s, the last at 48 x 15 = 720. From there the bytes may only fall, to at
  // most 1 at the end.
  for (int s = 0; s < 16; ++s) EXPECT_EQ(P[48 * s], knots[static_cast<size_t>(s)]);
  for (int i = 721; i < 768; ++i) EXPECT_LE(P[i], P[i - 1]);
  EXPECT_LE(P[767], 1);
}

TEST_F(GeneratorTest, BlockNoiseBlocksAndTheZeroBlock) {
  Rig(21, 16, 8);
  Set(3, 5);
  Set(4, 4);
  Set(5, 2);
  Set(14, 1);
  Set(7, 200), Set(8, 100), Set(9, 50);
  Run();
  const auto d = Draws(5, std::vector<int>(16, 255));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      // One draw serves a whole block of 4 x 2 pixels, four blocks to a row. Pixel (9, 5) uses
      // draw 2 x 4 + 2 = 10.
      const int g = d[static_cast<size_t>((y / 2) * 4 + x / 4)];
      ASSERT_EQ(L(x, y)[0], g * 50 / 256);
      ASSERT_EQ(L(x, y)[2], g * 200 / 256);
    }
  // A block of 0 would never advance: it is drawn as 1, per-pixel noise 0 .. 254.
  Set(14, 0);
  Set(4, 1), Set(5, 1);
  Set(7, 255), Set(8, 255), Set(9, 255);
  Run();
  const auto one = Layer();
  for (size_t i = 0; i < one.size(); ++i) ASSERT_LE(one[i], 254);
  Set(4, 0), Set(5, 0);
  Run();
  // The seed is the same, so block size 0 must give the identical noise as size 1, not merely
  // finish.
  EXPECT_EQ(Layer(), one);
}

TEST_F(GeneratorTest, GradientShapes) {
  Rig(48, 8, 6);
  Set(10, 0);
  Set(11, 0);  // bevel: step 255 after the outer ring
  Set(3, 2);
  Run();
  EXPECT_EQ(Lit(), Where([](int x, int y) { return x > 0 && x < 7 && y > 0 && y < 5; }));
  // Full level 255 under colour 255 gives 255 x 255 / 256 = 254, so 255 itself is not reached.
  EXPECT_EQ(L(3, 3)[0], 254);
  Set(11, 1);  // cone
  Set(3, 100);
  Run();
  EXPECT_EQ(L(4, 3)[0], 255 * 255 / 256);
  Set(3, 0);  // a cone of no size: black
  Run();
  EXPECT_TRUE(Lit().empty());
  Set(11, 2);  // vertical band as wide as the picture
  Set(3, 255);
  Run();
  // The band peaks at the middle column, 8 / 2 = 4, and falls to black at column 0.
  EXPECT_EQ(L(4, 0)[2], 254);
  EXPECT_EQ(L(0, 5)[2], 0);
  Set(11, 5);
  Run();
  EXPECT_TRUE(Lit().empty());
}

TEST_F(GeneratorTest, FractalPlasmaGreyHasEqualBytes) {
  Rig(55, 40, 24);
  Set(11, 1);
  Run();
  const auto l = Layer();
  for (size_t i = 0; i < l.size(); i += 4) {
    ASSERT_EQ(l[i], l[i + 1]);
    ASSERT_EQ(l[i], l[i + 2]);
  }
}

// ---- Mends of the unbounded cases ----------------------------------------------------------

TEST_F(GeneratorTest, UnboundedWordsEndQuickly) {
  struct Case {
    int effect, slot;
    int32_t value;
  };
  const Case cases[] = {
      {58, 6, INT32_MAX},   // depth: the segment list holds depth 10
      {58, 19, 200},        // D = 0
      {58, 19, 150},        // D = 0.5: every generation longer
      {21, 4, 0},           // block width 0
      {59, 4, 0},           // no mesh
      {43, 4, INT32_MAX},   // count
      {4, 5, INT32_MAX},    // control points
  };
  // Each case changes a single word and leaves the rest at their defaults, so a slow run points at
  // that word. Only the time is checked, not the picture.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.effect << " word " << c.slot << " = " << c.value);
    qivtest::ResetLibrary();
    QIV_Initialize();
    Rig(c.effect, 48, 32);
    Set(c.slot, c.value);
    const double s = qivtest::Seconds([&] { Run(); });
    EXPECT_LT(s, 5.0);  // sanitizer build included
  }
  // These values fit a limit of 16 items per pixel, but at least 65536: 16 x 100 x 100 = 160000,
  // while a single pixel still gets 65536. Counts below the limit pass unchanged and negative ones
  // become 0.
  EXPECT_EQ(qiv::gen::ItemCount(INT32_MAX, 1, 1), 65536);
  EXPECT_EQ(qiv::gen::ItemCount(INT32_MAX, 100, 100), 160000);
  EXPECT_EQ(qiv::gen::ItemCount(48000, 800, 600), 48000);
  EXPECT_EQ(qiv::gen::ItemCount(-5, 800, 600), 0);
}

TEST_F(GeneratorTest, BlobsOnANarrowTallWrappedPictureStayInside) {
  Rig(20, 16, 128);
  Set(5, 127);
  Set(6, 127);
  Set(14, 1);
  Set(7, 1000), Set(8, -4), Set(9, 255);  // fixed words beyond the scale rows
  Run();
  // The size word is not cut to the width of 16. Range and base together reach 126 + 127 = 253, so
  // such a blob wraps across the picture many times.
  EXPECT_EQ(QIV_GetEffectValue(0, 5), 127);
  EXPECT_FALSE(Lit().empty());
}

// ---- Fast forms against the plain ones ----------------------------------------------------

TEST_F(GeneratorTest, FastKernelsMatchThePlainOnesBitForBit) {
  Rig(5, 37, 23);
  std::mt19937 rng(5);
  qivtest::Picture a(37, 23), b(37, 23);
  for (int round = 0; round < 6; ++round) {
    // Both pictures start from the same random bytes, so a byte that only one form leaves
    // untouched shows as a difference.
    qivtest::RandomFill(a.px, 100 + round);
    b.px = a.px;
    uint8_t palette[768];
    for (auto& v : palette) v = static_cast<uint8_t>(rng());
    // Scales go up to 523, where 255 x 523 >> 8 = 520 no longer fits a byte. Both forms must treat
    // such excess alike.
    const int scale[3] = {static_cast<int>(rng() % 524), static_cast<int>(rng() % 524), 256};
    const uint8_t* pal = round % 2 ? palette : nullptr;
    qiv::PlasmaColourReference(a.surface(), pal, scale);
    qiv::PlasmaColourFast(b.surface(), pal, scale);
    ASSERT_EQ(a.px, b.px) << round;

    std::vector<int> row, col;
    // C++ does not fix the order in which these arguments are evaluated, so the tables may differ
    // between compilers. The comparison holds regardless, as both forms get the same tables.
    qiv::SinePlasmaTables(37, 23, static_cast<int>(rng() % 7) - 2, static_cast<int>(rng() % 5),
                          static_cast<int>(rng() % 400) - 100, static_cast<int>(rng()), row, col);
    const int32_t colour[3] = {static_cast<int32_t>(rng()), 255, -77};
    qiv::SinePlasmaReference(a.surface(), row, col, colour);
    qiv::SinePlasmaFast(b.surface(), row, col, colour);
    ASSERT_EQ(a.px, b.px) << round;
  }
}

TEST_F(GeneratorTest, EffectsGiveTheSamePictureWithFastPathsOff) {
  for (int effect : {5, 24, 59}) {
    for (int wrap : {1, 0}) {
      SCOPED_TRACE(testing::Message() << effect << " wrap " << wrap);
      std::vector<uint8_t> pictures[2];
      for (int fast : {0, 1}) {
        qivtest::ResetLibrary();
        QIV_Initialize();
        Rig(effect, 61, 45, wrap);
        if (effect == 59) {
          Set(4, 9), Set(5, 4), Set(6, 5), Set(7, 2), Set(11, 70), Set(12, 2);
        }
        if (effect == 5) Set(12, 0);
        qiv::SetPrimFastPaths(fast != 0);
        Run();
        pictures[fast] = Layer();
      }
      // The switch is turned back on here because the loop may have left it in either state for
      // the tests that follow.
      qiv::SetPrimFastPaths(true);
      EXPECT_EQ(pictures[0], pictures[1]);
    }
  }
}

// ---- Rules every generator keeps ----------------------------------------------------------

TEST_F(GeneratorTest, CountZeroLeavesThePictureUnchanged) {
  // In these generators slot 4 is the item count. In others, such as 11, 21 and 59, it is a cell
  // or mesh size, so 0 there does not mean an empty result.
  for (int effect : {1, 2, 3, 4, 37, 43, 58, 20}) {
    SCOPED_TRACE(effect);
    qivtest::ResetLibrary();
    QIV_Initialize();
    Rig(effect, 20, 12);
    std::mt19937 rng(static_cast<uint32_t>(effect));
    for (size_t i = 0; i < state().imageBytes(); ++i) state().ImageBuffer.data()[i] = static_cast<uint8_t>(rng());
    const auto before = Image();
    Set(4, 0);
    Run();
    EXPECT_EQ(Image(), before);
    EXPECT_TRUE(Lit().empty());
  }
}

TEST_F(GeneratorTest, SameWordsSamePictureAndTheSeedMatters) {
  for (int effect : kGenerators) {
    SCOPED_TRACE(effect);
    std::vector<uint8_t> out[3];
    for (int run = 0; run < 3; ++run) {
      qivtest::ResetLibrary();
      QIV_Initialize();
      ASSERT_EQ(QIV_AddEffect(effect, 1), 1);
      // The third run changes slot 3, which is the seed except in the four effects left out; there
      // it is a size or another shape word, as in 53, where it is the border width.
      if (run == 2 && effect != 24 && effect != 42 && effect != 53 && effect != 48) QIV_SetEffectValue(0, 3, INT32_MAX);
      std::vector<uint8_t> px(40 * 30 * 4, 9);
      // This goes through the public call that runs the whole script on a caller's picture, not
      // through Run, so the comparison covers the blend onto the image as well.
      ASSERT_EQ(QIV_ExecuteScriptOnImage(px.data(), 40, 30), 1);
      out[run] = px;
    }
    EXPECT_EQ(out[0], out[1]);
    if (effect != 24 && effect != 42 && effect != 53 && effect != 48) {
      EXPECT_NE(out[0], out[2]);
    }
  }
}

}  // namespace
