// The transform, quadrilateral-warp and stylising named effects, and the transform list
// and stylising operations beneath them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "document/document.h"
#include "filters/named_effects.h"
#include "pelorin.h"
#include "platform/filters/stylise.h"
#include "platform/host/fast_paths.h"
#include "platform/host/memory.h"
#include "platform/transform/transform.h"
#include "support/engine_fixture.h"

using corvane_test::EngineTest;
using corvane_test::layerCopy;
using plr::doc;

namespace {

// The standard fixes the output sequence of mt19937, so a seed gives the same bytes on every run
// and a failing case can be repeated. Each byte keeps the low 8 bits of one 32-bit draw.
std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  std::mt19937 rng(seed);
  for (auto& b : v) b = uint8_t(rng());
  return v;
}
// The view borrows the vector's storage, so the vector must outlive the view and must not be
// resized while it is in use. Rows are packed with no padding: a 37-pixel row of 3 channels has a
// stride of 111 bytes. The vector must already hold w * h * ch bytes, as nothing here checks that.
pf::MutableImageView viewOf(std::vector<uint8_t>& b, int w, int h, int ch) {
  return pf::MutableImageView{b.data(), w, h, size_t(w) * ch, pf::bytePixels(ch)};
}

// Every transform with settings that move pixels, for the fast / reference comparison.
void addEach(pf::TransformList& l, int k, int w, int h) {
  // Callers loop k from 0 to 17, and 17 reaches the default branch. A new case therefore needs the
  // default moved up and the loop bounds in the callers raised with it. The ellipse scales with
  // the picture, while the other settings are fixed pixel values that reach far outside a tiny
  // one.
  switch (k) {
    case 0: l.addElliptical(w, h, w * 0.6, h * 0.4, 1, -2, 0); break;
    case 1: l.addElliptical(w, h, w * 0.6, h * 0.4, 0, 0, 1); break;
    case 2: l.addElliptical(w, h, w * 0.6, h * 0.4, 0, 0, 2); break;
    case 3: l.addLens(w, h, 15, 2, 1); break;
    case 4: l.addMarble(w, h, 3, 9, 7, 99); break;
    case 5: l.addOffset(w, h, 5, -3, 0); break;
    case 6: l.addOffset(w, h, -40, 70, 1); break;
    case 7: l.addPinch(w, h, 18, 70, -3, 2); break;
    case 8: l.addRipple(w, h, 20, 40, 6, 0, 0, 3); break;
    case 9: l.addSpin(w, h, 16, 120, 2, 0); break;
    case 10: l.addSpinWave(w, h, 16, -90, 7, 0, 1); break;
    case 11: l.addWave(w, h, 3.5, 9, 1); break;
    case 12: l.addWave(w, h, 2.25, 5, 2); break;
    case 13: l.addWow(w, h, 14, 0); break;
    case 14: l.addWow(w, h, 14, 1); break;
    case 15: l.addZigZag(w, h, 4, 6, 0); break;
    case 16: l.addRandom(w, h, 3, 5); break;
    // The comma operator runs both adds in order, so this is the one case whose list holds two
    // transforms. It checks that the fast path chains coordinate maps just as the reference does.
    default: l.addSpin(w, h, 16, 45, 0, 0), l.addWave(w, h, 2, 7, 0); break;  // two, composed
  }
}

TEST(TransformList, FastRowsEqualTheReferenceBitForBit) {
  const int W = 37, H = 29;
  for (int ch : {3, 4}) {
    std::vector<uint8_t> src = randomBytes(size_t(W) * H * ch, 41u + ch);
    for (int k = 0; k <= 17; ++k)
      for (pf::Sampling s : {pf::Sampling::Nearest, pf::Sampling::Bilinear, pf::Sampling::Bicubic}) {
        pf::TransformList l;
        addEach(l, k, W, H);
        // The outputs start with different bytes, 1 and 2. A pixel that both paths failed to write
        // would therefore still show up as a difference.
        std::vector<uint8_t> fast(src.size(), 1), ref(src.size(), 2);
        ASSERT_TRUE(l.process(viewOf(src, W, H, ch), viewOf(fast, W, H, ch), s, 0x11223344u));
        ASSERT_TRUE(l.processReference(viewOf(src, W, H, ch), viewOf(ref, W, H, ch), s, 0x11223344u));
        ASSERT_EQ(fast, ref) << "transform " << k << " sampling " << int(s) << " channels " << ch;
        // Equality alone would also hold if both paths merely copied the source, so each setting
        // must visibly move something.
        ASSERT_NE(fast, src) << "transform " << k;
      }
  }
}

TEST(TransformList, TinyPicturesSampleOnlyInsideThemselves) {
  // Bicubic sampling reads a 4 x 4 neighbourhood, which does not fit in pictures 1 to 3 pixels
  // wide, so sample positions have to be kept inside the picture at both edges at once. There is
  // no check that the picture changed, because a single pixel may well map to itself.
  for (int side : {1, 2, 3, 4}) {
    std::vector<uint8_t> src = randomBytes(size_t(side) * side * 4, 60u + side);
    for (int k = 0; k <= 17; ++k)
      for (pf::Sampling s : {pf::Sampling::Nearest, pf::Sampling::Bilinear, pf::Sampling::Bicubic}) {
        pf::TransformList l;
        addEach(l, k, side, side);
        std::vector<uint8_t> fast(src.size()), ref(src.size());
        ASSERT_TRUE(l.process(viewOf(src, side, side, 4), viewOf(fast, side, side, 4), s, 0));
        ASSERT_TRUE(l.processReference(viewOf(src, side, side, 4), viewOf(ref, side, side, 4), s, 0));
        ASSERT_EQ(fast, ref) << side << " " << k << " " << int(s);
      }
  }
}

TEST(TransformList, ZeroStrengthAndEmptyListsCopyExactly) {
  const int W = 21, H = 14;
  std::vector<uint8_t> src = randomBytes(size_t(W) * H * 4, 3);
  for (pf::Sampling s : {pf::Sampling::Nearest, pf::Sampling::Bilinear, pf::Sampling::Bicubic}) {
    pf::TransformList l;
    std::vector<uint8_t> out(src.size());
    // A list with no transforms is valid: process succeeds and copies the source under each of the
    // three samplings.
    ASSERT_TRUE(l.process(viewOf(src, W, H, 4), viewOf(out, W, H, 4), s, 0));
    EXPECT_EQ(out, src);
    // Each of these adds has a zero strength, size or period, which must mean no displacement. The
    // awkward ones are the second ripple and the spin wave, where the amount is not zero but the
    // period is, so a plain division by the period would break the copy.
    l.addElliptical(W, H, 0, 5, 0, 0, 2);
    l.addLens(W, H, 0, 0, 0);
    l.addOffset(W, H, 0, 0, 0);
    l.addPinch(W, H, 10, 0, 0, 0);
    l.addRipple(W, H, 10, 0, 5, 0, 0, 0);
    l.addRipple(W, H, 10, 50, 0, 0, 0, 0);
    l.addSpin(W, H, 10, 0, 0, 0);
    l.addSpinWave(W, H, 10, 90, 0, 0, 0);
    l.addWave(W, H, 0, 8, 0);
    l.addWow(W, H, 0, 0);
    l.addZigZag(W, H, 3, 0, 0);
    l.addRandom(W, H, 0, 1);
    // A transform that does nothing is still appended, not dropped: the twelve adds above give a
    // size of twelve.
    EXPECT_EQ(l.size(), 12u);
    ASSERT_TRUE(l.process(viewOf(src, W, H, 4), viewOf(out, W, H, 4), s, 0));
    EXPECT_EQ(out, src) << int(s);
  }
  // A picture of zero width is refused when the transform is added.
  pf::TransformList bad;
  EXPECT_FALSE(bad.addLens(0, 5, 3, 0, 0));
  std::vector<uint8_t> out(src.size());
  // Source and destination are the same memory here, which process must refuse. Moved pixels are
  // read from places other than the one being written, so working in place would read pixels
  // already overwritten.
  EXPECT_FALSE(bad.process(viewOf(src, W, H, 4), viewOf(src, W, H, 4), pf::Sampling::Nearest, 0));  // overlap
}

// Hand-computed maps: the wave at period 4 moves column 1 down by one row and column 3 up
// by one; the wow halves distances inside its radius (pixel 4 from the centre shows the
// one 2 from it); the zig zag peaks at a quarter period.
TEST(TransformList, SmallCasesFixedByTheirMaps) {
  const int W = 9, H = 9;
  std::vector<uint8_t> src(size_t(W) * H);
  // Each pixel holds its own index, 0 to 80, so a value names the place it came from: 37 can only
  // be column 1 of row 4, since 4 * 9 + 1 = 37.
  for (int i = 0; i < W * H; ++i) src[size_t(i)] = uint8_t(i);
  const auto at = [&](const std::vector<uint8_t>& v, int x, int y) { return int(v[size_t(y) * W + x]); };
  // The probed pixels map to whole source pixels, where interpolation gives back the pixel itself,
  // so all three samplings must agree on them.
  for (pf::Sampling s : {pf::Sampling::Nearest, pf::Sampling::Bilinear, pf::Sampling::Bicubic}) {
    std::vector<uint8_t> out(src.size());
    pf::TransformList wave;
    // With amplitude 1 and period 4 the sine is 0, 1, 0, -1 at columns 0 to 3. Output (1, 3)
    // therefore reads row 4, value 37, and output (3, 3) reads row 2, value 21.
    wave.addWave(W, H, 1.0, 4, 0);
    ASSERT_TRUE(wave.process(viewOf(src, W, H, 1), viewOf(out, W, H, 1), s, 200));
    EXPECT_EQ(at(out, 0, 3), at(src, 0, 3));
    EXPECT_EQ(at(out, 1, 3), at(src, 1, 4));
    EXPECT_EQ(at(out, 2, 3), at(src, 2, 3));
    EXPECT_EQ(at(out, 3, 3), at(src, 3, 2));
    EXPECT_EQ(at(out, 1, 8), 200);  // below the picture: the fill
    EXPECT_EQ(at(out, 3, 0), 200);
    pf::TransformList wow;
    // The centre is (4, 4). Output (8, 4) lies 4 to its right and reads (6, 4), value 42, while
    // the centre pixel reads itself.
    wow.addWow(W, H, 8, 0);
    ASSERT_TRUE(wow.process(viewOf(src, W, H, 1), viewOf(out, W, H, 1), s, 0));
    EXPECT_EQ(at(out, 8, 4), at(src, 6, 4));
    EXPECT_EQ(at(out, 4, 0), at(src, 4, 2));
    EXPECT_EQ(at(out, 4, 4), at(src, 4, 4));
    pf::TransformList zz;
    // At period 8 the quarter point is column 2, which reads 2 rows further down, row 6. Column 4
    // is the half period with no shift, and column 6 is the opposite peak, reading row 2.
    zz.addZigZag(W, H, 2.0, 8, 0);
    ASSERT_TRUE(zz.process(viewOf(src, W, H, 1), viewOf(out, W, H, 1), s, 0));
    EXPECT_EQ(at(out, 2, 4), at(src, 2, 6));
    EXPECT_EQ(at(out, 4, 4), at(src, 4, 4));
    EXPECT_EQ(at(out, 6, 4), at(src, 6, 2));
  }
}

TEST(TransformList, OffsetWrapsEachWayAndFillsOutside) {
  const int W = 5, H = 4;
  std::vector<uint8_t> src(size_t(W) * H);
  // Source values run from 10 to 29, so the fill value 7 can never be mistaken for a picture
  // pixel.
  for (int i = 0; i < W * H; ++i) src[size_t(i)] = uint8_t(10 + i);
  const uint8_t F = 7;
  for (int wrap = 0; wrap <= 3; ++wrap) {
    pf::TransformList l;
    // An offset of (2, -1) moves the picture right by two and up by one, so output (x, y) reads
    // source (x - 2, y + 1).
    ASSERT_TRUE(l.addOffset(W, H, 2, -1, wrap));
    std::vector<uint8_t> out(src.size());
    ASSERT_TRUE(l.process(viewOf(src, W, H, 1), viewOf(out, W, H, 1), pf::Sampling::Bicubic, F));
    // Wrap 0 wraps neither axis, 1 wraps both, 2 only x and 3 only y.
    const bool wx = wrap == 1 || wrap == 2, wy = wrap == 1 || wrap == 3;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        int sx = x - 2, sy = y + 1;
        // C++ keeps the sign of a negative operand in a remainder, so W is added first: x = 0
        // gives -2, then 3 after wrapping. The y index is never negative here, and a plain
        // remainder takes row 4 back to row 0.
        if (wx) sx = (sx + W) % W;
        if (wy) sy = sy % H;
        // Only two sides need testing: x - 2 runs from -2 to 2 and y + 1 from 1 to 4, so a read
        // can leave the picture only at the left or at the bottom.
        const int want = (sx < 0 || sy >= H) ? F : src[size_t(sy) * W + sx];
        ASSERT_EQ(out[size_t(y) * W + x], want) << "wrap " << wrap << " at " << x << "," << y;
      }
  }
}

TEST(PolygonWarp, SameCornersCopyAndDegenerateCornersDrawSafely) {
  const int W = 16, H = 11;
  std::vector<uint8_t> src = randomBytes(size_t(W) * H * 4, 8);
  // Corners go bottom left, top left, top right, bottom right. They are pixel positions, hence W -
  // 1 and H - 1 and not W and H. Both quadrilaterals passed to polygonWarp must use this order,
  // because corners are matched by index.
  const pf::IntPoint p[4] = {{0, H - 1}, {0, 0}, {W - 1, 0}, {W - 1, H - 1}};
  std::vector<uint8_t> out(src.size(), 0);
  ASSERT_TRUE(pf::polygonWarp(viewOf(src, W, H, 4), viewOf(out, W, H, 4), p, p, pf::Sampling::Bicubic));
  EXPECT_EQ(out, src);
  const pf::IntPoint degenerate[][4] = {
      {{7, 5}, {7, 5}, {7, 5}, {7, 5}},                   // all corners at one point
      {{0, 5}, {0, 5}, {W - 1, 5}, {W - 1, 5}},           // a line
      {{W - 1, H - 1}, {0, 0}, {W - 1, 0}, {0, H - 1}},   // crossing (a bow tie)
      {{7, 5}, {0, 0}, {W - 1, 0}, {W - 1, H - 1}},       // one corner on the diagonal
      {{8, 4}, {7, 5}, {8, 5}, {7, 4}},                   // crossing, tiny
      {{-2000000000, 0}, {2000000000, 0}, {0, 2000000000}, {0, -2000000000}},
  };
  // Only a true return is asked for, since these shapes have no single right picture. In the last
  // set two corners lie 4,000,000,000 apart, more than a 32-bit int can hold, so edge differences
  // need wider arithmetic.
  for (const auto& q : degenerate) {
    std::vector<uint8_t> o(src.size(), 0x5A);
    ASSERT_TRUE(pf::polygonWarp(viewOf(src, W, H, 4), viewOf(o, W, H, 4), p, q, pf::Sampling::Bilinear));
  }
  // One corner on the diagonal: the patch still reaches the far corner, whose pixel is the
  // source's; the cut-off corner stays as it was.
  std::vector<uint8_t> o(src.size(), 0x5A);
  // The first corner moves from (0, 10) to (7, 5), and the other three stay in place.
  ASSERT_TRUE(pf::polygonWarp(viewOf(src, W, H, 4), viewOf(o, W, H, 4), p, degenerate[3], pf::Sampling::Nearest));
  EXPECT_EQ(std::memcmp(&o[(size_t(0) * W + (W - 1)) * 4], &src[(size_t(0) * W + (W - 1)) * 4], 4), 0);
  // The bottom-left pixel starts at byte (10 * 16 + 0) * 4 = 640. It still holds the prefill,
  // which shows that the warp writes nothing outside the target shape.
  EXPECT_EQ(o[(size_t(H - 1) * W + 0) * 4], 0x5A);
}

// ---- the named effects ----------------------------------------------------------------
class WarpEffects : public EngineTest {
 protected:
  static constexpr int W = 19, H = 13;
  // The layer is filled before the source buffer is allocated, and that order matters: some tests
  // run effects straight after this set-up, with no update call, and expect results based on the
  // layer's pixels.
  void SetUp() override {
    makeDocument(W, H);
    randomLayer(7);
    ASSERT_EQ(PLR_IPLAllocSrcBuffer32(), H);
    PLR_IPLAllocDstBuffer32();
  }
  static void randomLayer(uint32_t seed) {
    plr::LayerRecord& r = doc().slots[1];
    std::mt19937 rng(seed);
    // Only the high byte of each 16-bit channel is set. The effects work on 8-bit buffers, so a
    // value such as 0xAB00 survives the trip to 0xAB and back, and exact comparison with the
    // earlier layer is possible.
    for (size_t i = 0; i < size_t(r.width) * r.height * 4; ++i) r.pixels[i] = uint16_t((rng() & 0xFF) << 8);
  }
  // Runs a named effect on layer 1. The closing 40, 80, 120 is the fill colour, which shows up in
  // channels 0, 1 and 2 wherever an effect uncovers pixels.
  static int run(const char* name, int v1 = 0, int v2 = 0, int v3 = 0, int v4 = 0, int v5 = 0, int v6 = 0,
                 int style1 = 0, int style2 = 0, int flag1 = 0, int flag2 = 0) {
    return PLR_IPLImageProcess(nullptr, name, 1, v1, v2, v3, v4, v5, v6, style1, style2, flag1, flag2, 0, 0, 0, 0, 40,
                               80, 120, nullptr);
  }
  // Reads one channel of layer 1 as the 8-bit value the effects work with, dropping the low byte.
  static uint8_t hi(int x, int y, int c) { return uint8_t(px(1, x, y)[c] >> 8); }
};

TEST_F(WarpEffects, EveryNameOfTheFamiliesIsBuiltAndChangesThePicture) {
  // Sliders left out of a row are zero, because aggregate initialisation clears the rest of the
  // array.
  const struct { const char* name; int v[6]; int style1; } cases[] = {
      {"Elliptical", {800, 700}, 2},          {"Lens", {600}, 0},
      {"Marble", {500, 100, 100}, 0},         {"Offset", {600, 450}, 1},
      {"Perspective", {300, 1000, 1000, 1000}, 0}, {"Warp", {1000, 400, 1000, 1000}, 0},
      {"Pinch", {800, 80, 500, 500}, 0},      {"Ripple", {900, 60, 50, 500, 500}, 1},
      {"Spin", {900, 900, 500, 500}, 0},      {"Spin Wave", {900, 800, 60, 500, 500}, 0},
      {"Wave", {300, 60}, 2},                 {"Wow", {700}, 1},
      {"Zig Zag", {300, 60}, 0},              {"Frosted Glass", {100}, 0},
      {"Oil Paint", {300, 500}, 0},           {"Stipple", {200}, 1},
      {"Halftone", {100}, 0},                 {"Mosaic", {100}, 0},
      {"Bevel", {40, 1000, 1000, 0, 0, 0}, 0}, {"Crackle", {0}, 0},
      {"Drop Shadow", {50, 10, 100}, 0},      {"Emboss", {300, 300, 800}, 0},
      {"Fingerprint", {50, 20}, 0},           {"Gausy", {500, 500, 300}, 2},
      {"Scribble", {100}, 0},                 {"Edge2", {300, 500, 500}, 0},
      {"Deinterlace", {0}, 0},
  };
  for (const auto& c : cases) {
    const plr::NamedEffect* e = plr::findNamedEffect(c.name);
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_TRUE(e->built()) << c.name;
    // Each name starts from the same fresh picture, so a change cannot be left over from the name
    // before it.
    randomLayer(11);
    // Drop Shadow shows only where the layer is see-through.
    if (std::strcmp(c.name, "Drop Shadow") == 0)
      for (int y = 0; y < H; ++y)
        for (int x = W / 2; x < W; ++x) px(1, x, y)[3] = 0;
    // The update has to come after the last edit of the layer. Some of these effects read the
    // source buffer and not the layer, and would otherwise work on the previous picture.
    PLR_IPLUpdateSrcBuffer32();
    const std::vector<uint16_t> before = layerCopy(1);
    EXPECT_EQ(run(c.name, c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5], c.style1), 1) << c.name;
    EXPECT_NE(layerCopy(1), before) << c.name;
    // The 24-bit buffers are scratch space for a single call, so both must be released by the time
    // it returns.
    EXPECT_EQ(doc().work.src24.data, nullptr) << c.name;
    EXPECT_EQ(doc().work.dst24.data, nullptr) << c.name;
  }
}

// Every name of these families, at settings that change a random picture.
const char* const kAllNames[] = {"Elliptical", "Lens", "Marble", "Offset", "Perspective", "Warp", "Pinch", "Ripple",
                                 "Spin", "Spin Wave", "Wave", "Wow", "Zig Zag", "Frosted Glass", "Oil Paint",
                                 "Stipple", "Halftone", "Mosaic", "Bevel", "Crackle", "Drop Shadow", "Emboss",
                                 "Fingerprint", "Gausy", "Scribble", "Edge2", "Deinterlace"};

TEST_F(WarpEffects, ProtectiveMaskLeavesTheLayerAndLockKeepsAlpha) {
  plr::EngineDocument& d = doc();
  // A mask of all zeros, once enabled, protects every pixel. The layer needs no reset between
  // names, since none of them may change it.
  for (int i = 0; i < d.width * d.height; ++i) d.mask.pixels[i] = 0;
  d.mask.enabled = 1;
  const std::vector<uint16_t> before = layerCopy(1);
  for (const char* name : kAllNames) {
    run(name, 300, 300, 300, 300, 300, 300, 1);
    ASSERT_EQ(layerCopy(1), before) << name;
  }
  // A full mask lets every change through again, so the second half tests the alpha lock alone.
  for (int i = 0; i < d.width * d.height; ++i) d.mask.pixels[i] = 0xFFFF;
  d.slots[1].lock = 1;
  for (const char* name : kAllNames) {
    randomLayer(13);
    PLR_IPLUpdateSrcBuffer32();
    // This copies the whole layer, not just its alpha. The loop below compares every fourth value
    // starting at index 3, which is the alpha channel.
    const std::vector<uint16_t> alpha = layerCopy(1);
    run(name, 300, 300, 300, 300, 300, 300, 1);
    const std::vector<uint16_t> after = layerCopy(1);
    for (size_t i = 3; i < after.size(); i += 4) ASSERT_EQ(after[i], alpha[i]) << name;
  }
}

TEST_F(WarpEffects, IdentitySettingsReturnThePicture) {
  // The slider value for no effect differs by name: corner sliders rest at 1000, offsets and turns
  // at the middle value 500, and amounts at 0.
  const struct { const char* name; int v[6]; int style1, flag1; } identity[] = {
      {"Perspective", {1000, 1000, 1000, 1000}, 0, 0}, {"Warp", {1000, 1000, 1000, 1000}, 0, 0},
      {"Offset", {500, 500}, 0, 0},          {"Offset", {0, 1000}, 1, 0},  // a whole turn, wrapped
      {"Elliptical", {0, 500}, 2, 0},        {"Lens", {0}, 0, 0},
      {"Pinch", {800, 0, 500, 500}, 0, 0},   {"Ripple", {800, 0, 30, 500, 500}, 0, 0},
      {"Spin", {800, 500, 500, 500}, 0, 0},  {"Spin Wave", {800, 500, 40, 500, 500}, 0, 0},
      {"Wave", {0, 50}, 0, 0},               {"Wow", {0}, 0, 0},
      {"Zig Zag", {0, 50}, 0, 0},            {"Frosted Glass", {1}, 0, 0},
      {"Mosaic", {19}, 0, 0},                {"Halftone", {10}, 0, 1},  // below 2: size 1
      {"Bevel", {0, 1000, 0, 1000, 0, 0}, 0, 0}, {"Emboss", {300, 500, 0}, 0, 0},  // overhead light, flat
      {"Oil Paint", {60, 500}, 0, 0},        // brush width 0
  };
  // One copy serves all rows, because each row must return the layer unchanged and the first one
  // that does not ends the test.
  const std::vector<uint16_t> before = layerCopy(1);
  for (const auto& c : identity) {
    EXPECT_EQ(run(c.name, c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5], c.style1, 0, c.flag1), 1) << c.name;
    ASSERT_EQ(layerCopy(1), before) << c.name;
  }
}

TEST_F(WarpEffects, OffsetWithoutWrapLeavesTheFillWithAlphaZero) {
  ASSERT_EQ(run("Offset", 0, 500), 1);  // x offset -w: nothing of the picture is left
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // These are the fill colours passed by run. Alpha is zero, so the uncovered area carries a
      // colour but is fully transparent.
      ASSERT_EQ(hi(x, y, 0), 40);
      ASSERT_EQ(hi(x, y, 1), 80);
      ASSERT_EQ(hi(x, y, 2), 120);
      ASSERT_EQ(hi(x, y, 3), 0);
    }
}

TEST_F(WarpEffects, CollapsedAndCrossingCornersRunSafely) {
  // The rows collapse all corners, cross them, collapse a single one, and push them far outside
  // the 0 to 1000 slider range. For these only the success return is checked.
  const int sets[][4] = {{0, 0, 0, 0}, {0, 1000, 0, 1000}, {1000, 0, 1000, 0}, {0, 1000, 1000, 1000},
                         {-5000, 3000, 0, 0}, {2000000, -2000000, 1000, 0}};
  for (const char* name : {"Perspective", "Warp"})
    for (const auto& s : sets) {
      randomLayer(3);
      PLR_IPLUpdateSrcBuffer32();
      EXPECT_EQ(run(name, s[0], s[1], s[2], s[3]), 1) << name;
    }
  // The left edge collapsed to a point: the right column stays where it was.
  randomLayer(3);
  PLR_IPLUpdateSrcBuffer32();
  const std::vector<uint16_t> before = layerCopy(1);
  ASSERT_EQ(run("Perspective", 0, 1000, 1000, 1000), 1);
  // All four channels of the right column must match exactly, so that edge is neither resampled
  // nor blended with the fill.
  for (int y = 0; y < H; ++y)
    for (int c = 0; c < 4; ++c) ASSERT_EQ(px(1, W - 1, y)[c], before[(size_t(y) * W + W - 1) * 4 + c]) << y;
  EXPECT_EQ(hi(0, 0, 3), 0);  // the cut-away corner takes the fill
  // All four corners of the warp at the centre: the picture shrinks to nothing.
  randomLayer(3);
  PLR_IPLUpdateSrcBuffer32();
  ASSERT_EQ(run("Warp", 0, 0, 0, 0), 1);
  EXPECT_EQ(hi(0, 0, 3), 0);
  EXPECT_EQ(hi(W - 1, H - 1, 3), 0);
}

// Both passes start from the same layer and the same source buffer. A random generator that
// carried its state from one call into the next would give different bytes in the second pass.
TEST_F(WarpEffects, SeededEffectsRepeatTheirBytes) {
  for (const char* name : {"Stipple", "Crackle", "Scribble", "Frosted Glass", "Marble"}) {
    std::vector<uint16_t> first;
    for (int pass = 0; pass < 2; ++pass) {
      randomLayer(5);
      PLR_IPLUpdateSrcBuffer32();
      ASSERT_EQ(run(name, 300, 400, 500, 0, 0, 0, 1), 1) << name;
      if (pass == 0) first = layerCopy(1);
      else EXPECT_EQ(layerCopy(1), first) << name;
    }
  }
}

TEST_F(WarpEffects, DropShadowFallsOffsetBesideTheOpaquePicture) {
  // The transparent pixels keep a hidden colour, so the checks below can tell whether it leaks
  // into the result.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) setPx(1, x, y, 0x1000, 0x2000, 0x3000, 0);
  // A single opaque white pixel at (2, 3) is all that can cast a shadow. With an offset of 3 to
  // the right its shadow lands on (5, 3).
  setPx(1, 2, 3, 0xFF00, 0xFF00, 0xFF00, 0xFF00);
  PLR_IPLUpdateSrcBuffer32();
  std::memset(doc().work.dst32.data, 0xEE, size_t(W) * H * 4);  // stale bytes never show
  ASSERT_EQ(run("Drop Shadow", 30, 0, 0), 1);  // offset 3, no diffusion, angle 0: to the right
  EXPECT_EQ(hi(2, 3, 0), 255);
  EXPECT_EQ(hi(2, 3, 3), 255);
  EXPECT_EQ(hi(5, 3, 0), 0);  // the black shadow
  EXPECT_EQ(hi(5, 3, 3), 255);
  // The pixel between picture and shadow stays clear, so the shadow is a shifted copy and not a
  // smear.
  EXPECT_EQ(hi(4, 3, 3), 0);
  EXPECT_EQ(hi(10, 10, 3), 0);
  // Empty canvas comes out as zero in colour too, not as the layer's hidden 0x10 nor as the stale
  // 0xEE.
  EXPECT_EQ(hi(10, 10, 0), 0);
}

TEST_F(WarpEffects, EdgeTwoMarksAStepAndNothingOnAFlatPicture) {
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // W / 2 is 9, so the step lies between columns 8 and 9.
      const uint16_t v = x < W / 2 ? 0 : 0xFF00;
      setPx(1, x, y, v, v, v, 0xFF00);
    }
  // No update call comes before this run, so the source buffer still holds the random picture from
  // the set-up. A clean result shows that this effect reads the layer itself.
  ASSERT_EQ(run("Edge2", 0, 500, 500), 1);
  int edges = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const uint8_t v = hi(x, y, 0);
      ASSERT_TRUE(v == 0 || v == 255);
      if (v == 255) {
        ++edges;
        // Marks may appear only in columns 8 to 10, one pixel either side of the first bright
        // column.
        EXPECT_LE(std::abs(x - W / 2), 1) << x;
      }
    }
  // At least 13 marked pixels are needed, an average of one for each row of the step.
  EXPECT_GE(edges, H);
  EXPECT_EQ(doc().work.src24.data, nullptr);
  EXPECT_EQ(doc().work.dst24.data, nullptr);
  // The thresholds at the ends of their sliders still find the step.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // The step is drawn again because the run above replaced the layer with its edge picture.
      const uint16_t v = x < W / 2 ? 0 : 0xFF00;
      setPx(1, x, y, v, v, v, 0xFF00);
    }
  ASSERT_EQ(run("Edge2", 1000, 1000, 1000), 1);
  // The mark may fall on either side of the step, so the two columns are combined: the result is
  // 255 when either one is fully marked.
  EXPECT_EQ(hi(W / 2, H / 2, 0) | hi(W / 2 - 1, H / 2, 0), 255);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) setPx(1, x, y, 0x8000, 0x8000, 0x8000, 0xFF00);
  ASSERT_EQ(run("Edge2", 300, 500, 500), 1);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) ASSERT_EQ(hi(x, y, 0), 0);
}

TEST_F(WarpEffects, DeinterlaceRebuildsTheDroppedRows) {
  PLR_IPLUpdateSrcBuffer32();
  const std::vector<uint16_t> before = layerCopy(1);
  // Reads the picture as it was before the call, since the effect overwrites the layer that hi
  // reads.
  const auto b = [&](int x, int y, int c) { return int(before[(size_t(y) * W + x) * 4 + c] >> 8); };
  ASSERT_EQ(run("Deinterlace", 0, 0, 0, 0, 0, 0, 0, 0, 1), 1);  // keep the even rows
  EXPECT_EQ(hi(4, 2, 0), b(4, 2, 0));
  // A dropped row becomes the mean of its neighbours with halves rounded up: 10 and 13 give (23 +
  // 1) / 2 = 12. Alpha is rebuilt in the same way.
  EXPECT_EQ(hi(4, 3, 1), (b(4, 2, 1) + b(4, 4, 1) + 1) / 2);
  EXPECT_EQ(hi(4, 3, 3), (b(4, 2, 3) + b(4, 4, 3) + 1) / 2);
}

// The fast version updates its histogram as the window slides, while the reference counts every
// window afresh. A mistake in adding or removing pixels at a window edge would make the two
// differ. The radii run from 0 to a window wider than the picture is high.
TEST(Stylise, OilPaintSlidingWindowEqualsTheDirectCount) {
  const int W = 31, H = 23;
  for (int ch : {3, 4}) {
    std::vector<uint8_t> src = randomBytes(size_t(W) * H * ch, 17u + ch);
    for (int r : {0, 1, 4, 14})
      for (int density : {0, 100, 255})
        for (int mode = 0; mode < 4; ++mode) {
          std::vector<uint8_t> fast(src.size()), ref(src.size());
          ASSERT_TRUE(pf::oilPaint(viewOf(src, W, H, ch), viewOf(fast, W, H, ch), r, density, mode));
          ASSERT_TRUE(pf::oilPaintReference(viewOf(src, W, H, ch), viewOf(ref, W, H, ch), r, density, mode));
          ASSERT_EQ(fast, ref) << r << " " << density << " " << mode;
        }
  }
}

TEST(Stylise, HalftoneAndMosaicSmallCases) {
  // 2 x 2 cells: ranks by distance from the cell centre are all equal, so index order.
  std::vector<uint8_t> img = {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128};
  // Halftone works in place on a single view, so img is both the input and the result.
  ASSERT_TRUE(pf::halftone(viewOf(img, 2, 2, 3), 2, false));
  // darkness 127 x 4 = 508: ranks 0 (508 > 127.5) and 1 (253 > 127.5) ink, 2 (-2) and 3 not.
  EXPECT_EQ(img, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255}));
  std::vector<uint8_t> m = {0, 10, 20, 30, 40, 50};  // 3 x 2 grey, block 2
  ASSERT_TRUE(pf::mosaic(viewOf(m, 3, 2, 1), 2));
  // The first block averages (0 + 10 + 30 + 40) / 4 = 20. The last column is only half a block
  // wide and averages just the pixels it has: (20 + 50) / 2 = 35.
  EXPECT_EQ(m, (std::vector<uint8_t>{20, 20, 35, 20, 20, 35}));
}

// Wild slider and choice values on tiny canvases: every name returns without touching
// memory outside its buffers (the sanitizer build checks) and without hanging.
class WarpEffectsWild : public EngineTest {};
TEST_F(WarpEffectsWild, WildValuesOnTinyCanvasesRunSafely) {
  const int sizes[][2] = {{1, 1}, {2, 1}, {1, 3}, {3, 2}, {40, 3}, {5, 37}};
  // The list holds both int limits and the values around each end of the slider range: -1, 0 and
  // 1, then 999, 1000 and 1001.
  const int values[] = {INT32_MIN, -1000, -1, 0, 1, 999, 1000, 1001, 123456, INT32_MAX};
  const int styles[] = {INT32_MIN, -1, 0, 1, 4, 5, INT32_MAX};
  for (const auto& sz : sizes) {
    makeDocument(sz[0], sz[1]);
    std::vector<uint8_t> bytes = randomBytes(size_t(sz[0]) * sz[1] * 4, 9);
    for (size_t i = 0; i < bytes.size(); ++i) doc().slots[1].pixels[i] = uint16_t(bytes[i] << 8);
    PLR_IPLAllocSrcBuffer32();
    PLR_IPLAllocDstBuffer32();
    for (const char* name : kAllNames)
      for (int v : values)
        for (int st : styles) {
          // One value drives all six sliders and the fill colour, and one choice value drives both
          // styles and both flags. The return code is not checked, and the layer is not reset, so
          // each call works on what the last one left.
          PLR_IPLImageProcess(nullptr, name, 1, v, v, v, v, v, v, st, st, st, st, 0, 0, 0, 0, v, v, v, nullptr);
          ASSERT_EQ(doc().work.src24.data, nullptr) << name;
          ASSERT_EQ(doc().work.dst24.data, nullptr) << name;
        }
  }
}

// Whichever allocation fails, a name leaves the layer as it was or gives its whole result,
// and the 24-bit buffers are gone afterwards.
TEST_F(WarpEffects, FailedAllocationsLoadAllOrNothing) {
  for (const char* name : kAllNames) {
    randomLayer(21);
    PLR_IPLUpdateSrcBuffer32();
    const std::vector<uint16_t> before = layerCopy(1);
    // This run has every allocation available and gives the complete result that the failing runs
    // are compared with.
    run(name, 300, 400, 500, 600, 500, 500, 1);
    const std::vector<uint16_t> whole = layerCopy(1);
    // Here k allocations succeed before one fails. A name that needs no more than k of them
    // finishes normally, which is why the whole result is accepted as well as the untouched layer.
    for (long k = 0; k < 12; ++k) {
      randomLayer(21);
      PLR_IPLUpdateSrcBuffer32();
      pf::failAllocationsAfter(k);
      run(name, 300, 400, 500, 600, 500, 500, 1);
      // Failure is switched off before anything is checked, so it cannot reach the next set-up or
      // a later test.
      pf::failAllocationsAfter(-1);
      const std::vector<uint16_t> got = layerCopy(1);
      // A mixture of old and new pixels matches neither picture and fails.
      EXPECT_TRUE(got == before || got == whole) << name << " after " << k << " allocations";
      EXPECT_EQ(doc().work.src24.data, nullptr) << name;
      EXPECT_EQ(doc().work.dst24.data, nullptr) << name;
    }
  }
}

// On a wide canvas the wildest corner sliders put corners past the int range; the
// corners measured from the far edges must not overflow.
TEST_F(WarpEffectsWild, WarpCornersPastTheIntRangeOnAWideCanvas) {
  makeDocument(3000, 2);
  PLR_IPLAllocSrcBuffer32();
  PLR_IPLAllocDstBuffer32();
  for (const char* name : {"Perspective", "Warp"})
    for (int v : {INT32_MAX, INT32_MIN})
      EXPECT_EQ(PLR_IPLImageProcess(nullptr, name, 1, v, v, v, v, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, nullptr), 1)
          << name << " " << v;
  // The second canvas swaps the long side, so the vertical corners go out of range too. A new
  // document needs its work buffers allocated again.
  makeDocument(2, 3000);
  PLR_IPLAllocSrcBuffer32();
  PLR_IPLAllocDstBuffer32();
  for (const char* name : {"Perspective", "Warp"})
    for (int v : {INT32_MAX, INT32_MIN})
      EXPECT_EQ(PLR_IPLImageProcess(nullptr, name, 1, v, v, v, v, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, nullptr), 1)
          << name << " " << v;
}

// The same wild values over every name on canvases long in one direction, where sizes
// times slider-derived values leave the small ranges.
TEST_F(WarpEffectsWild, WildValuesOnLongCanvasesRunSafely) {
  // Multiplying a size of 3000 by INT32_MAX gives about 6.4e12, far outside 32 bits, so products
  // of size and slider need wider arithmetic or a clamp.
  const int sizes[][2] = {{3000, 2}, {2, 3000}};
  const int values[] = {INT32_MIN, -1, 1001, INT32_MAX};
  for (const auto& sz : sizes) {
    makeDocument(sz[0], sz[1]);
    PLR_IPLAllocSrcBuffer32();
    PLR_IPLAllocDstBuffer32();
    for (const char* name : kAllNames)
      for (int v : values)
        for (int st : {0, INT32_MAX}) {
          PLR_IPLImageProcess(nullptr, name, 1, v, v, v, v, v, v, st, st, st, st, 0, 0, 0, 0, v, v, v, nullptr);
          ASSERT_EQ(doc().work.src24.data, nullptr) << name;
        }
  }
}

// Windows wider than the picture (wild brush widths reach the clamp of 50) on thin and tiny
// pictures: the sliding histograms still equal the direct count.
TEST(Stylise, OilPaintWindowsWiderThanThePicture) {
  const int sizes[][2] = {{1, 1}, {2, 3}, {5, 1}, {1, 6}, {7, 9}};
  for (const auto& sz : sizes)
    for (int ch : {3, 4}) {
      std::vector<uint8_t> src = randomBytes(size_t(sz[0]) * sz[1] * ch, 5u + ch);
      // A radius of 1000 is beyond the clamp, and both versions have to limit it alike or their
      // results would differ.
      for (int r : {3, 20, 50, 1000})
        for (int mode = 0; mode < 4; ++mode) {
          std::vector<uint8_t> fast(src.size()), ref(src.size());
          ASSERT_TRUE(pf::oilPaint(viewOf(src, sz[0], sz[1], ch), viewOf(fast, sz[0], sz[1], ch), r, 255, mode));
          ASSERT_TRUE(
              pf::oilPaintReference(viewOf(src, sz[0], sz[1], ch), viewOf(ref, sz[0], sz[1], ch), r, 255, mode));
          ASSERT_EQ(fast, ref) << sz[0] << "x" << sz[1] << " r " << r << " mode " << mode;
        }
    }
}

// Wild transform settings (radii far past the picture, periods of one pixel, many turns,
// offsets far outside): the fast rows still equal the reference and stay inside the source.
TEST(TransformList, WildSettingsFastEqualsReference) {
  std::mt19937 rng(77);
  // The list mixes negative, zero, denormal-free tiny, huge, not-a-number and infinite values.
  // Comparisons with a NaN are false, so a range check written as two plain comparisons can let it
  // through.
  const double reals[] = {-1e9, -1, 0, 1e-300, 0.5, 1, 3, 1e3, 1e6, 1e12, std::nan(""), HUGE_VAL};
  const auto pick = [&] { return reals[rng() % (sizeof(reals) / sizeof(reals[0]))]; };
  // Converting the full 32-bit draw gives negative as well as positive values, so wrap and mode
  // arguments are mostly outside their listed choices.
  const auto pickInt = [&] { return int32_t(rng()); };
  const int sizes[][2] = {{7, 5}, {33, 17}, {1, 9}};
  for (const auto& sz : sizes)
    for (int ch : {3, 4}) {
      const int W = sz[0], H = sz[1];
      std::vector<uint8_t> src = randomBytes(size_t(W) * H * ch, 90u + ch);
      // With twelve kinds of transform, 240 rounds give each kind 20 random settings for every
      // size and channel count.
      for (int round = 0; round < 240; ++round) {
        pf::TransformList l;
        // The results of the adds are ignored on purpose of the comparison: whatever the list ends
        // up holding, both paths must succeed and agree on it.
        switch (round % 12) {
          case 0: l.addElliptical(W, H, pick(), pick(), pick(), pick(), pickInt()); break;
          case 1: l.addLens(W, H, pick(), pick(), pick()); break;
          case 2: l.addMarble(W, H, pick(), pick(), pick(), rng()); break;
          case 3: l.addOffset(W, H, pickInt(), pickInt(), pickInt()); break;
          case 4: l.addPinch(W, H, pick(), pick(), pick(), pick()); break;
          case 5: l.addRipple(W, H, pick(), pick(), pick(), pick(), pick(), pickInt()); break;
          case 6: l.addSpin(W, H, pick(), pick(), pick(), pick()); break;
          case 7: l.addSpinWave(W, H, pick(), pick(), pick(), pick(), pick()); break;
          case 8: l.addWave(W, H, pick(), pick(), pickInt()); break;
          case 9: l.addWow(W, H, pick(), pickInt()); break;
          case 10: l.addZigZag(W, H, pick(), pickInt(), pickInt()); break;
          default: l.addRandom(W, H, pickInt(), rng()); break;
        }
        for (pf::Sampling s : {pf::Sampling::Nearest, pf::Sampling::Bilinear, pf::Sampling::Bicubic}) {
          std::vector<uint8_t> fast(src.size(), 1), ref(src.size(), 2);
          ASSERT_TRUE(l.process(viewOf(src, W, H, ch), viewOf(fast, W, H, ch), s, 0x80402010u));
          ASSERT_TRUE(l.processReference(viewOf(src, W, H, ch), viewOf(ref, W, H, ch), s, 0x80402010u));
          ASSERT_EQ(fast, ref) << "round " << round << " sampling " << int(s) << " " << W << "x" << H;
        }
      }
    }
}

// A turn a hair below zero (here -1e-19 turns: the spin's (1 - rho)^2 at the rim of a huge
// radius, against a negative angle) must read the sine table inside its ends.
TEST(TransformList, TurnsJustBelowZeroStayInsideTheSineTable) {
  std::vector<uint8_t> src = {10, 20, 30, 40}, out(4);
  pf::TransformList l;
  // The distance ratio is 999999.9999 / 1e6, so 1 - rho is 1e-10 and its square 1e-20. Times -3600
  // degrees, or -10 turns, that is -1e-19 turns. In a double, t - floor(t) then rounds to exactly
  // 1.0, an index at the very end of a table meant for fractions below one.
  ASSERT_TRUE(l.addSpin(1, 1, 1e6, -3600, -999999.9999, 0));
  ASSERT_TRUE(l.processReference(viewOf(src, 1, 1, 4), viewOf(out, 1, 1, 4), pf::Sampling::Nearest, 0));
  EXPECT_EQ(out, src);
  ASSERT_TRUE(l.process(viewOf(src, 1, 1, 4), viewOf(out, 1, 1, 4), pf::Sampling::Nearest, 0));
  EXPECT_EQ(out, src);
}

// Periods far below a pixel put the sine's argument past the int64 range of turns.
TEST(TransformList, TinyPeriodsKeepTheSineArgumentInRange) {
  const int W = 7, H = 5;
  std::vector<uint8_t> src = randomBytes(size_t(W) * H * 4, 12);
  // Five pixels are 5e12 turns at a period of 1e-12, but 5e300 at 1e-300, while int64 ends near
  // 9.2e18. Converting a double outside that range to an integer is undefined in C++, so the
  // argument must be limited first.
  for (double p : {1e-300, 1e-12}) {
    pf::TransformList l[3];
    ASSERT_TRUE(l[0].addRipple(W, H, 10, 50, p, 0, 0, 0));
    ASSERT_TRUE(l[1].addSpinWave(W, H, 10, 90, p, 0, 0));
    ASSERT_TRUE(l[2].addWave(W, H, 5, p, 0));
    for (const auto& t : l) {
      std::vector<uint8_t> fast(src.size()), ref(src.size());
      ASSERT_TRUE(t.process(viewOf(src, W, H, 4), viewOf(fast, W, H, 4), pf::Sampling::Bilinear, 0));
      ASSERT_TRUE(t.processReference(viewOf(src, W, H, 4), viewOf(ref, W, H, 4), pf::Sampling::Bilinear, 0));
      ASSERT_EQ(fast, ref) << p;
    }
  }
}

// The transforms, the warps, "Drop Shadow" and "Fingerprint" work on SrcBuffer32 as the
// caller left it, not on a fresh copy of the layer.
TEST_F(WarpEffects, SourceAsTheCallerLeftIt) {
  // Every byte of the source buffer, alpha included, becomes 0x80 while the layer stays random, so
  // the result tells which of the two was read.
  const auto flatSource = [] { std::memset(doc().work.src32.data, 0x80, size_t(W) * H * 4); };
  for (const char* name : {"Offset", "Perspective", "Warp"}) {
    randomLayer(31);
    flatSource();
    // Offset is neutral at 500 and the corner sliders at 1000, so each effect should copy its
    // source unchanged and leave 0x80 everywhere.
    ASSERT_EQ(run(name, std::strcmp(name, "Offset") == 0 ? 500 : 1000, std::strcmp(name, "Offset") == 0 ? 500 : 1000,
                  1000, 1000),
              1)
        << name;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        for (int c = 0; c < 4; ++c) ASSERT_EQ(hi(x, y, c), 0x80) << name;
  }
  randomLayer(31);
  flatSource();
  ASSERT_EQ(run("Fingerprint", 500, 200), 1);  // a flat source has no ridges: all white
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) ASSERT_EQ(hi(x, y, 0), 255);
  randomLayer(31);
  flatSource();
  // Alpha is raised to 0xFF so that the source is opaque and hides its own shadow completely.
  for (size_t i = 3; i < size_t(W) * H * 4; i += 4) doc().work.src32.data[i] = 0xFF;
  ASSERT_EQ(run("Drop Shadow", 30, 0, 0), 1);  // an opaque flat source covers the canvas
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) ASSERT_EQ(hi(x, y, 1), 0x80);
}

// After the call: the 24-bit and grey-result names leave DstBuffer32 as it was; the
// transforms, the warps, "Drop Shadow", "Emboss", "Fingerprint" and "Edge2" leave
// SrcBuffer32 as it was.
TEST_F(WarpEffects, WorkBuffersTheyDoNotUseStayAsTheyWere) {
  const size_t n = size_t(W) * H * 4;
  for (const char* name : {"Oil Paint", "Stipple", "Halftone", "Bevel", "Crackle", "Emboss", "Fingerprint", "Gausy",
                           "Scribble", "Edge2"}) {
    // The marker byte is written again before each name, so a failure points to the name that
    // wrote to the buffer.
    std::memset(doc().work.dst32.data, 0x37, n);
    run(name, 300, 400, 500, 600, 500, 500, 1);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(doc().work.dst32.data[i], 0x37) << name;
  }
  for (const char* name : {"Elliptical", "Lens", "Marble", "Offset", "Perspective", "Warp", "Pinch", "Ripple", "Spin",
                           "Spin Wave", "Wave", "Wow", "Zig Zag", "Frosted Glass", "Drop Shadow", "Emboss",
                           "Fingerprint", "Edge2"}) {
    // The copy is taken just before each call, so it does not matter what the buffer holds by
    // then, only that the call leaves it alone.
    const std::vector<uint8_t> src(doc().work.src32.data, doc().work.src32.data + n);
    run(name, 300, 400, 500, 600, 500, 500, 1);
    ASSERT_TRUE(std::equal(src.begin(), src.end(), doc().work.src32.data)) << name;
  }
}

}  // namespace
