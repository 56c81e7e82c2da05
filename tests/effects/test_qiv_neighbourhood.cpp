// Neighbourhood filters: uniform pictures pass unchanged, small fixtures worked out by hand
// (the plus of Maximum, the in-place box pass, Motion Blur's left neighbour, Relief on a flat
// picture), the identities of the text, Relief's height grid on pictures smaller than its reach,
// and every fast kernel against its scalar reference on seeded random pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/state.h"
#include "core/tables.h"
#include "library/catalogue.h"
#include "library/neighbourhood.h"
#include "support/qiv_fixture.h"

namespace {

using qivtest::Picture;
using qivtest::RandomFill;
using qiv::state;

class FilterTest : public qivtest::QivTest {
 protected:
  // One effect with the given words over w x h working buffers holding `px`.
  void Rig(int effect, int w, int h, int wrap, const std::vector<uint8_t>& px,
           std::vector<std::pair<int, int>> words = {}) {
    qivtest::ResetLibrary();
    QIV_Initialize();
    ASSERT_EQ(QIV_AddEffect(effect, wrap), 1);
    for (auto [slot, value] : words) QIV_SetEffectValue(0, slot, value);
    ASSERT_EQ(QIV_InitBuffers_WH(w, h), 1);
    state().CurrentWrapFlag = wrap;
    std::memcpy(state().ImageBuffer.data(), px.data(), state().imageBytes());
  }
  std::vector<uint8_t> Run() {
    qiv::RunEffect(0);
    const uint8_t* p = state().ImageBuffer.data();
    return std::vector<uint8_t>(p, p + state().imageBytes());
  }
  static std::vector<uint8_t> Noise(int w, int h, uint32_t seed) {
    std::vector<uint8_t> v(static_cast<size_t>(w) * h * 4);
    RandomFill(v, seed);
    return v;
  }
  static std::vector<uint8_t> Uniform(int w, int h) {
    std::vector<uint8_t> v(static_cast<size_t>(w) * h * 4);
    // Even bytes: a wrapped smoothing pass gives (4v) / 8 + v / 2, which is v only for even v.
    for (size_t i = 0; i < v.size(); i += 4) v[i] = 76, v[i + 1] = 150, v[i + 2] = 200, v[i + 3] = 32;
    return v;
  }
};

TEST_F(FilterTest, UniformPicturesPassUnchanged) {
  struct Case {
    int effect;
    std::vector<std::pair<int, int>> words;
  };
  const Case cases[] = {
      {7, {}},         {7, {{3, 0}, {4, 3}}}, {19, {{4, 3}, {5, 2}}}, {25, {}}, {26, {{3, 4}}}, {27, {}},
      {27, {{5, 4}}},  {35, {{3, 300}}},      {36, {}},               {46, {}}, {46, {{4, 33}}}, {57, {}},
      {57, {{5, 0}}},
  };
  for (const Case& c : cases) {
    for (int wrap : {0, 1}) {
      const auto px = Uniform(13, 9);
      Rig(c.effect, 13, 9, wrap, px, c.words);
      EXPECT_EQ(Run(), px) << "effect " << c.effect << " wrap " << wrap;
    }
  }
}

TEST_F(FilterTest, IdentitiesOnNoise) {
  struct Case {
    int effect;
    std::vector<std::pair<int, int>> words;
  };
  const Case cases[] = {
      {7, {{3, 0}, {4, 0}}},            // no passes of either kind
      {19, {{4, 0}, {5, 0}}},           // a = b
      {27, {{3, 128}, {4, 0}}},         // HardLightTable[128][p] = p
      {35, {{3, 0}}},                   // amount 0
      {35, {{3, 900}, {5, 510}}},       // 2|d| never exceeds 510
      {46, {{3, 0}}},                   // no samples
      {25, {{3, 0}}}, {26, {{3, -3}}},  // no passes
  };
  for (const Case& c : cases) {
    for (int wrap : {0, 1}) {
      const auto px = Noise(11, 7, 5);
      Rig(c.effect, 11, 7, wrap, px, c.words);
      EXPECT_EQ(Run(), px) << "effect " << c.effect << " wrap " << wrap;
    }
  }
}

TEST_F(FilterTest, MaximumMakesAPlusAndMinimumItsInverse) {
  for (int wrap : {0, 1}) {
    for (auto [cx, cy] : {std::pair{3, 3}, std::pair{0, 0}}) {
      std::vector<uint8_t> px(7 * 7 * 4, 0);
      for (size_t i = 3; i < px.size(); i += 4) px[i] = 90;
      std::memset(&px[(cy * 7 + cx) * 4], 255, 3);
      Rig(25, 7, 7, wrap, px);
      const auto out = Run();
      for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 7; ++x) {
          const int ddx = wrap ? std::min((x - cx + 7) % 7, (cx - x + 7) % 7) : std::abs(x - cx);
          const int ddy = wrap ? std::min((y - cy + 7) % 7, (cy - y + 7) % 7) : std::abs(y - cy);
          const bool plus = ddx + ddy <= 1;
          const uint8_t* p = &out[(y * 7 + x) * 4];
          ASSERT_EQ(p[0], plus ? 255 : 0) << x << "," << y << " wrap " << wrap;
          ASSERT_EQ(p[2], plus ? 255 : 0);
          ASSERT_EQ(p[3], 90);
        }
      }
      // Minimum on the inverse picture makes the dark plus; a second pass a diamond of 13.
      for (size_t i = 0; i < px.size(); ++i)
        if (i % 4 != 3) px[i] = static_cast<uint8_t>(255 - px[i]);
      Rig(26, 7, 7, wrap, px, {{3, 2}});
      const auto dark = Run();
      int count = 0;
      for (size_t i = 0; i < dark.size(); i += 4) count += dark[i] == 0;
      EXPECT_EQ(count, cx == 3 || wrap ? 13 : 6) << wrap;
    }
  }
}

TEST_F(FilterTest, BoxPassReadsItsUpdatedLeftNeighbour) {
  std::vector<uint8_t> px = {0, 0, 0, 0, 100, 100, 100, 100, 200, 200, 200, 200};
  Rig(7, 3, 1, 0, px, {{3, 0}, {4, 1}});
  // (0 + 0 + 100 + 0) >> 2 = 25; (100 + 100 + 200 + 25) >> 2 = 106; (200 + 200 + 200 + 106) >> 2 = 176.
  EXPECT_EQ(Run(), (std::vector<uint8_t>{25, 25, 25, 25, 106, 106, 106, 106, 176, 176, 176, 176}));
  Rig(7, 3, 1, 1, px, {{3, 0}, {4, 1}});
  // Wrapping: up and down are the row itself; left of the first is the (old) last pixel, right of
  // the last the (new) first: (0 + 0 + 100 + 200) >> 2 = 75, (200 + 75 + 100 + 100) >> 2 = 118,
  // (200 + 200 + 75 + 118) >> 2 = 148.
  EXPECT_EQ(Run(), (std::vector<uint8_t>{75, 75, 75, 75, 118, 118, 118, 118, 148, 148, 148, 148}));
}

TEST_F(FilterTest, MotionBlurAt90AveragesWithTheLeftNeighbour) {
  std::vector<uint8_t> px;
  for (int x = 0; x < 4; ++x) px.insert(px.end(), {uint8_t(x * 50), uint8_t(x * 50 + 1), 9, 44});
  px.insert(px.end(), px.begin(), px.end());  // two equal rows
  for (int wrap : {0, 1}) {
    Rig(46, 4, 2, wrap, px, {{3, 1}, {4, 90}});
    const auto out = Run();
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 4; ++x) {
        const int left = x > 0 ? x - 1 : (wrap ? 3 : 0);
        const uint8_t* p = &out[(y * 4 + x) * 4];
        EXPECT_EQ(p[0], (x * 50 + left * 50) / 2) << x << " wrap " << wrap;
        EXPECT_EQ(p[1], (x * 50 + 1 + left * 50 + 1) / 2);
        EXPECT_EQ(p[2], 9);
        EXPECT_EQ(p[3], 44);
      }
    }
  }
}

TEST_F(FilterTest, EdgeAndBumpOnATwoPixelRow) {
  std::vector<uint8_t> px = {10, 100, 200, 1, 60, 90, 0, 2};
  Rig(19, 2, 1, 1, px, {{3, 25}, {4, 1}});
  // k = 2.5: |10 - 60| x 2.5 + 10 = 135, |100 - 90| x 2.5 + 100 = 125, 200 x 2.5 + 200 -> 255.
  EXPECT_EQ(Run(), (std::vector<uint8_t>{135, 125, 255, 1, 185, 115, 255, 2}));
  Rig(27, 2, 1, 1, px, {{3, 128}, {4, 1}, {5, 1}});
  // e = 128 + (a - b): pixel 0: 178, 118, 0; HardLightTable[e][p].
  const auto out = Run();
  const auto& t = qiv::Tables();
  EXPECT_EQ(out[0], t.HardLightTable[178][10]);
  EXPECT_EQ(out[1], t.HardLightTable[118][100]);
  EXPECT_EQ(out[2], t.HardLightTable[0][200]);
  EXPECT_EQ(out[4], t.HardLightTable[78][60]);
  EXPECT_EQ(out[6], t.HardLightTable[255][0]);
  EXPECT_EQ(out[3], 1);
}

TEST_F(FilterTest, KernelBlurTakesTheBoxOnlyForFlagOne) {
  const std::vector<uint8_t> px = {0, 0, 0, 7, 100, 100, 100, 8, 200, 200, 200, 9};
  // Box radius 0: the mean of each pixel and its left neighbour (clamped), then of its upper one.
  Rig(57, 3, 1, 0, px, {{3, 0}, {5, 1}});
  EXPECT_EQ(Run(), (std::vector<uint8_t>{0, 0, 0, 7, 50, 50, 50, 8, 150, 150, 150, 9}));
  // Any other flag: the Gaussian of radius 0 and fall-off 50, taps 11 and 256 of 267.
  Rig(57, 3, 1, 0, px, {{3, 0}, {4, 50}, {5, 2}});
  EXPECT_EQ(Run(), (std::vector<uint8_t>{0, 0, 0, 7, 95, 95, 95, 8, 195, 195, 195, 9}));
}

TEST_F(FilterTest, SharpenRaisesOnlyBrighterDetail) {
  // One bright pixel in a 3 x 3 grey field, no blur passes: the layer copy equals the image, so
  // nothing changes; with one pass the centre (brighter than its blur) is raised, the rest stay.
  std::vector<uint8_t> px(9 * 4, 50);
  std::memset(&px[4 * 4], 250, 4);
  Rig(35, 3, 3, 1, px, {{3, 100}, {4, 0}});
  EXPECT_EQ(Run(), px);
  Rig(35, 3, 3, 1, px, {{3, 100}, {4, 1}, {5, 187}});
  // The centre blurs to 125 + (75 + 50 + 75 + 50) / 8 = 156: d = 94, 2d = 188 passes the
  // threshold and 94 + 250 saturates; every other byte is at most its blur (d <= 0).
  const auto out = Run();
  EXPECT_EQ(out[16], 255);
  EXPECT_EQ(out[19], 255);  // all four bytes alike
  Rig(35, 3, 3, 1, px, {{3, 100}, {4, 1}, {5, 188}});
  EXPECT_EQ(Run(), px);
  for (int i = 0; i < 9; ++i)
    if (i != 4) {
      EXPECT_EQ(out[static_cast<size_t>(i) * 4], 50) << i;
    }
}

TEST_F(FilterTest, ReliefOnAFlatPictureScalesByLz) {
  for (int wrap : {0, 1}) {
    std::vector<uint8_t> px(6 * 4 * 4, 200);
    Rig(23, 6, 4, wrap, px);
    // Lz = trunc(sin(100 degrees) x 255.9) = 252; (252 x 200) >> 8 = 196; the fourth byte stays.
    const auto out = Run();
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], i % 4 == 3 ? 200 : 196) << i;
    Rig(23, 6, 4, wrap, px, {{3, 0}});  // depth 0: every pixel lit as a flat one
    EXPECT_EQ(Run(), out);
  }
}

TEST_F(FilterTest, ReliefReachBeyondThePictureStaysInItsGrid) {
  // A grid of h + R + 2 rows does not fit the LayerBuffer here: the kernel reads the repeated
  // rows through the edge rule instead of running past the buffer.
  for (int wrap : {0, 1}) {
    for (int reach : {3, 40, 1000, INT32_MAX}) {
      const auto px = Noise(5, 3, 11);
      Rig(23, 5, 3, wrap, px, {{3, 50}, {7, reach}});
      Run();
      Picture img(5, 3), grid(5, 200);
      img.px = px;
      // The same on a grid large enough to lay out every row, where that is possible.
      if (reach <= 40) {
        Picture ref = img;
        qiv::ReliefParams p;
        p.depth = 50;
        p.reach = reach;
        qiv::ReliefFast(img.surface(), img.surface(), grid.px.data(), grid.px.size(), wrap, p);
        qiv::ReliefReference(ref.surface(), ref.surface(), grid.px.data(), 5 * 7, wrap, p);
        EXPECT_EQ(img.px, ref.px) << reach;
        std::vector<uint8_t> viaEffect(state().ImageBuffer.data(), state().ImageBuffer.data() + state().imageBytes());
        EXPECT_EQ(viaEffect, ref.px) << reach << " wrap " << wrap;
      }
    }
  }
}

TEST_F(FilterTest, ReliefMapComesFromTheSlot) {
  auto px = Noise(8, 6, 3);
  qivtest::ResetLibrary();
  QIV_Initialize();
  ASSERT_EQ(QIV_AddEffect(23, 1), 1);
  QIV_SetEffectValue(0, 6, 1);
  ASSERT_EQ(QIV_InitBuffers_WH(8, 6), 1);
  state().CurrentWrapFlag = 1;
  std::memcpy(state().ImageBuffer.data(), px.data(), px.size());
  std::memset(state().SlotBuffer(0), 80, state().imageBytes());  // a flat map
  qiv::RunEffect(0);
  for (size_t i = 0; i < px.size(); ++i)
    ASSERT_EQ(state().ImageBuffer.data()[i], i % 4 == 3 ? px[i] : (252 * px[i]) >> 8) << i;
  QIV_SetEffectValue(0, 8, 1);  // no slot 1: refused
  std::memcpy(state().ImageBuffer.data(), px.data(), px.size());
  qiv::RunEffect(0);
  EXPECT_EQ(std::memcmp(state().ImageBuffer.data(), px.data(), px.size()), 0);
}

// ---- Fast kernels against their references ---------------------------------------------------

const std::pair<int, int> kSizes[] = {{1, 1}, {1, 5}, {2, 2}, {3, 1}, {5, 3}, {17, 4}, {33, 9}, {64, 2}};

TEST(FilterKernels, MedianFastMatchesReference) {
  for (auto [w, h] : kSizes) {
    Picture layer(w, h), a(w, h), b(w, h);
    RandomFill(layer.px, static_cast<uint32_t>(w * 100 + h));
    RandomFill(a.px, 9);
    b.px = a.px;
    qiv::MedianReference(a.surface(), layer.surface());
    qiv::MedianFast(b.surface(), layer.surface());
    ASSERT_EQ(a.px, b.px) << w << "x" << h;
    for (size_t i = 3; i < a.px.size(); i += 4) ASSERT_EQ(a.px[i], 0u + b.px[i]);
  }
}

TEST(FilterKernels, MedianOfARowStep) {
  // A 1 x 3 column: the flat neighbours 4 bytes away are the pixels above and below.
  Picture layer(1, 3), img(1, 3);
  layer.px = {200, 200, 200, 5, 10, 10, 10, 6, 0, 0, 0, 7};
  img.px = layer.px;
  qiv::MedianReference(img.surface(), layer.surface());
  // Row 1: {10, 0, 200, 0, 200} -> 10. Row 0: itself 200, down 10, up (row 2) 0, after 10, before itself: {200, 10, 0, 10, 200} -> 10.
  // Row 2: itself 0, down itself 0, up 10, after itself 0, before 10 -> 0.
  EXPECT_EQ(img.px, (std::vector<uint8_t>{10, 10, 10, 5, 10, 10, 10, 6, 0, 0, 0, 7}));
}

TEST(FilterKernels, RankPassFastMatchesReference) {
  for (auto [w, h] : kSizes) {
    for (bool wrap : {false, true}) {
      for (bool maximum : {false, true}) {
        Picture layer(w, h), a(w, h), b(w, h);
        RandomFill(layer.px, static_cast<uint32_t>(w * 31 + h));
        RandomFill(a.px, 77);  // the fourth bytes of img differ from the layer's and must stay
        b.px = a.px;
        const bool ca = qiv::RankPassReference(a.surface(), layer.surface(), wrap, maximum);
        const bool cb = qiv::RankPassFast(b.surface(), layer.surface(), wrap, maximum);
        ASSERT_EQ(a.px, b.px) << w << "x" << h << " wrap " << wrap << " max " << maximum;
        ASSERT_EQ(ca, cb);
      }
    }
  }
}

TEST(FilterKernels, ReliefFastMatchesReference) {
  for (auto [w, h] : kSizes) {
    for (bool wrap : {false, true}) {
      for (int reach : {0, 1, 2, 7}) {
        for (int depth : {8, 1, -3, 0, 2000}) {
          Picture heights(w, h), a(w, h), b(w, h);
          RandomFill(heights.px, static_cast<uint32_t>(w + h * 7 + reach));
          // Smooth-ish heights so that flat and sloped pixels both occur.
          for (auto& v : heights.px) v = static_cast<uint8_t>(v & 0xC0);
          RandomFill(a.px, 4);
          b.px = a.px;
          std::vector<uint8_t> gridA(static_cast<size_t>(w + 2) * (h + reach + 2)), gridB(gridA.size());
          qiv::ReliefParams p;
          p.depth = depth;
          p.reach = reach;
          p.azimuth = 30 + reach;
          p.elevation = 60;
          qiv::ReliefReference(a.surface(), heights.surface(), gridA.data(), gridA.size(), wrap, p);
          qiv::ReliefFast(b.surface(), heights.surface(), gridB.data(), gridB.size(), wrap, p);
          ASSERT_EQ(a.px, b.px) << w << "x" << h << " wrap " << wrap << " reach " << reach << " depth " << depth;
        }
      }
    }
  }
}

TEST(FilterKernels, ReliefLight) {
  qiv::ReliefParams p;  // defaults 8, 45, 100
  const qiv::ReliefLight L = qiv::MakeReliefLight(p);
  EXPECT_EQ(L.k, 191);   // 1530 / 8
  EXPECT_EQ(L.lz, 252);
  EXPECT_EQ(L.lx, -31);  // cos(100) cos(45) x 255.9 = -31.4
  EXPECT_EQ(L.ly, -31);
}

}  // namespace
