// The image filters of platform/filters: fast forms against their references on seeded
// random input, and values worked out by hand.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/filters/filters.h"
#include "platform/host/fast_paths.h"
#include "platform/host/memory.h"

namespace {

// A test image that owns its pixels. The constructor relies on the order of the members: pitch is
// declared before bytes, so it is already set when the buffer is sized from it. The buffer starts
// as zeros, and copying a Picture copies the pixels.
struct Picture {
  int w, h, ch;
  size_t pitch;
  std::vector<uint8_t> bytes;
  // pad adds spare bytes to the end of each row: 31 pixels of 4 channels with pad 3 give a pitch
  // of 31 x 4 + 3 = 127.
  Picture(int w_, int h_, int ch_, int pad = 0) : w(w_), h(h_), ch(ch_), pitch(size_t(w_) * ch_ + pad), bytes(pitch * h_) {}
  // The view points into bytes and owns nothing, so it must not outlive the Picture.
  pf::MutableImageView view() { return {bytes.data(), w, h, pitch, pf::bytePixels(ch)}; }
  uint8_t& at(int x, int y, int c) { return bytes[size_t(y) * pitch + size_t(x) * ch + c]; }
};

// The padding is filled along with the pixels. std::mt19937 yields the same sequence for a given
// seed on every platform, so a failing case can be repeated.
Picture randomPicture(int w, int h, int ch, uint32_t seed, int pad = 3) {
  Picture p(w, h, ch, pad);
  std::mt19937 rng(seed);
  for (auto& b : p.bytes) b = uint8_t(rng());
  return p;
}

// The row padding of a destination must stay as it was: nothing outside the image is written.
void expectPaddingKept(const Picture& p, uint8_t fill) {
  // ASSERT_EQ leaves only this helper when it fails; the calling test runs on.
  for (int y = 0; y < p.h; ++y)
    for (size_t i = size_t(p.w) * p.ch; i < p.pitch; ++i) ASSERT_EQ(p.bytes[size_t(y) * p.pitch + i], fill);
}

TEST(Filters, GaussianFastEqualsReference) {
  // Includes a single column, a single row, and a sigma of 150 on a 7 x 5 image, where the blur
  // reaches far past every edge. Mask bit n selects channel n.
  const struct { int w, h, ch; double sigma; uint32_t mask; } cases[] = {
      {31, 17, 4, 0.8, 15}, {31, 17, 4, 3.3, 7}, {9, 40, 3, 12.0, 7}, {1, 25, 1, 2.0, 1},
      {25, 1, 2, 5.0, 3},   {7, 5, 4, 150.0, 15}, {300, 3, 4, 40.0, 15}};
  for (const auto& c : cases) {
    Picture src = randomPicture(c.w, c.h, c.ch, 5);
    Picture a(c.w, c.h, c.ch, 3), b(c.w, c.h, c.ch, 3);
    std::fill(a.bytes.begin(), a.bytes.end(), 0xCC);
    // Both destinations need the same fill, because the comparison below covers whole buffers,
    // padding included.
    std::fill(b.bytes.begin(), b.bytes.end(), 0xCC);
    ASSERT_TRUE(pf::gaussianBlurReference(src.view(), b.view(), c.sigma, c.mask));
    pf::setFastPathsEnabled(true);
    ASSERT_TRUE(pf::gaussianBlur(src.view(), a.view(), c.sigma, c.mask));
    EXPECT_EQ(a.bytes, b.bytes) << c.w << "x" << c.h << " sigma " << c.sigma;
    expectPaddingKept(a, 0xCC);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        for (int ch = 0; ch < c.ch; ++ch) {
          // A channel outside the mask is copied from the source rather than left at the fill
          // value: with mask 7, channel 3 must match src.
          if (!(c.mask & (1u << ch))) {
            ASSERT_EQ(a.at(x, y, ch), src.at(x, y, ch));
          }
        }
  }
}

TEST(Filters, GaussianKeepsAConstantPictureAndSpreadsAPoint) {
  // No padding here, so whole buffers can be compared directly.
  Picture src(40, 30, 4), dst(40, 30, 4);
  std::fill(src.bytes.begin(), src.bytes.end(), 173);
  ASSERT_TRUE(pf::gaussianBlur(src.view(), dst.view(), 7.5, 15));
  EXPECT_EQ(dst.bytes, src.bytes);
  std::fill(src.bytes.begin(), src.bytes.end(), 0);
  src.at(20, 15, 0) = 255;
  ASSERT_TRUE(pf::gaussianBlur(src.view(), dst.view(), 2.0, 15));
  // Symmetric about the point, highest at it, falling off.
  EXPECT_EQ(dst.at(18, 15, 0), dst.at(22, 15, 0));
  EXPECT_EQ(dst.at(20, 13, 0), dst.at(20, 17, 0));
  EXPECT_GT(dst.at(20, 15, 0), dst.at(21, 15, 0));
  EXPECT_GT(dst.at(21, 15, 0), dst.at(23, 15, 0));
  // This is 15 pixels, or 7.5 sigma, from the point, where the share of 255 is far below half a
  // level. At the point itself an ideal Gaussian gives about 255 / (2 pi x 4) = 10.
  EXPECT_EQ(dst.at(35, 15, 0), 0);
}

TEST(Filters, WindowFiltersFastEqualReference) {
  const pf::WindowFilter kinds[] = {pf::WindowFilter::Arithmetic, pf::WindowFilter::Geometric,
                                    pf::WindowFilter::Harmonic,   pf::WindowFilter::Maximum,
                                    pf::WindowFilter::Minimum,    pf::WindowFilter::Midpoint,
                                    pf::WindowFilter::Median};
  // Radius 0 is a window of one pixel, and radius 5 on a 9 x 1 image makes the window wider than
  // the image. Mask 5 picks channels 0 and 2 and skips the one between.
  const struct { int w, h, ch, r; uint32_t mask; } cases[] = {
      {13, 11, 4, 0, 15}, {13, 11, 4, 1, 15}, {13, 11, 3, 2, 5}, {6, 19, 1, 4, 1}, {1, 9, 4, 3, 15}, {9, 1, 2, 5, 3}};
  pf::setFastPathsEnabled(true);
  for (pf::WindowFilter k : kinds)
    for (const auto& c : cases) {
      Picture src = randomPicture(c.w, c.h, c.ch, uint32_t(c.r) + 3);
      // Some zeros, which the geometric and harmonic means treat specially.
      for (size_t i = 0; i < src.bytes.size(); i += 17) src.bytes[i] = 0;
      // Padding 2 against the source's 3 gives the two images different pitches, so using one
      // pitch for both would show up.
      Picture a(c.w, c.h, c.ch, 2), b(c.w, c.h, c.ch, 2);
      std::fill(a.bytes.begin(), a.bytes.end(), 0x5A);
      std::fill(b.bytes.begin(), b.bytes.end(), 0x5A);
      ASSERT_TRUE(pf::windowFilter(src.view(), a.view(), k, c.r, c.mask));
      ASSERT_TRUE(pf::windowFilterReference(src.view(), b.view(), k, c.r, c.mask));
      EXPECT_EQ(a.bytes, b.bytes) << int(k) << " " << c.w << "x" << c.h << " r " << c.r;
      expectPaddingKept(a, 0x5A);
    }
}

TEST(Filters, WindowFiltersByHand) {
  // One row 10, 20, 40 (edges repeated), radius 1: windows {10,10,20}, {10,20,40}, {20,40,40}
  // in x, the same rows above and below.
  Picture src(3, 1, 1), dst(3, 1, 1);
  src.at(0, 0, 0) = 10;
  src.at(1, 0, 0) = 20;
  src.at(2, 0, 0) = 40;
  // With one row repeated above and below, each value counts three times among nine, which leaves
  // the means and the median as for three values. The geometric mean must round: the cube root of
  // 2000 is 12.6 and gives 13.
  const struct { pf::WindowFilter k; uint8_t out[3]; } cases[] = {
      {pf::WindowFilter::Arithmetic, {13, 23, 33}},  // trunc(40/3), trunc(70/3), trunc(100/3)
      {pf::WindowFilter::Maximum, {20, 40, 40}},
      {pf::WindowFilter::Minimum, {10, 10, 20}},
      {pf::WindowFilter::Midpoint, {15, 25, 30}},
      {pf::WindowFilter::Median, {10, 20, 40}},
      {pf::WindowFilter::Geometric, {13, 20, 32}},  // cube roots of 2000, 8000, 32000
      {pf::WindowFilter::Harmonic, {12, 17, 30}},   // 3 / (2/10 + 1/20), 3 / (...), 3 / (1/20 + 2/40)
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(pf::windowFilter(src.view(), dst.view(), c.k, 1, 1));
    for (int x = 0; x < 3; ++x) EXPECT_EQ(dst.at(x, 0, 0), c.out[x]) << int(c.k) << " at " << x;
  }
}

TEST(Filters, UnsharpMaskHonoursItsThreshold) {
  Picture src(21, 9, 3), dst(21, 9, 3);
  // A vertical step between columns 9 and 10. The levels 60 and 180 leave room for overshoot on
  // both sides; 0 and 255 would saturate and hide it.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 21; ++x)
      for (int c = 0; c < 3; ++c) src.at(x, y, c) = x < 10 ? 60 : 180;
  ASSERT_TRUE(pf::unsharpMask(src.view(), dst.view(), 0, 1.0, 1.5, 7));
  EXPECT_LT(dst.at(9, 4, 0), 60);   // dark side of the edge darker
  EXPECT_GT(dst.at(10, 4, 0), 180); // bright side brighter
  EXPECT_EQ(dst.at(0, 4, 0), 60);   // far from the edge unchanged
  // Differences here are at most 180 - 60 = 120, below a threshold of 255, so nothing is
  // sharpened.
  ASSERT_TRUE(pf::unsharpMask(src.view(), dst.view(), 255, 1.0, 1.5, 7));
  EXPECT_EQ(dst.bytes, src.bytes);
}

TEST(Filters, HistogramOperationsByHand) {
  // Four values of one channel, 10, 10, 20, 30: the cumulative counts 2, 3, 4 spread into
  // 0..255 past the first value: (cum - 2) x 255 / 2.
  Picture p(4, 1, 1);
  const uint8_t v[4] = {10, 10, 20, 30};
  for (int i = 0; i < 4; ++i) p.at(i, 0, 0) = v[i];
  // Equalizing truncates: for the value 20, (3 - 2) x 255 / 2 = 127.5 becomes 127.
  ASSERT_TRUE(pf::histogramEqualize(p.view(), 0, 255, 1));
  EXPECT_EQ(p.at(0, 0, 0), 0);
  EXPECT_EQ(p.at(2, 0, 0), 127);
  EXPECT_EQ(p.at(3, 0, 0), 255);
  // The operations work in place, so the input has to be restored.
  for (int i = 0; i < 4; ++i) p.at(i, 0, 0) = v[i];
  ASSERT_TRUE(pf::histogramStretch(p.view(), 0, 0, 1));  // 10..30 onto 0..255
  EXPECT_EQ(p.at(0, 0, 0), 0);
  // The added 10 is half the divisor, so stretching rounds 127.5 up to 128.
  EXPECT_EQ(p.at(2, 0, 0), 128);  // (10 x 255 + 10) / 20
  EXPECT_EQ(p.at(3, 0, 0), 255);
  // A single value stays.
  for (int i = 0; i < 4; ++i) p.at(i, 0, 0) = 77;
  // With one value both formulas would divide by zero: 4 - 4 counts, and 77 - 77 levels.
  ASSERT_TRUE(pf::histogramEqualize(p.view(), 0, 255, 1));
  ASSERT_TRUE(pf::histogramStretch(p.view(), 10, 10, 1));
  EXPECT_EQ(p.at(1, 0, 0), 77);
}

TEST(Filters, NoiseIsSeeded) {
  Picture a = randomPicture(16, 8, 4, 9, 0), b = a, c = a;
  ASSERT_TRUE(pf::addNoise(a.view(), pf::NoiseKind::Gaussian, 400, false, 7, 42));
  ASSERT_TRUE(pf::addNoise(b.view(), pf::NoiseKind::Gaussian, 400, false, 7, 42));
  ASSERT_TRUE(pf::addNoise(c.view(), pf::NoiseKind::Gaussian, 400, false, 7, 43));
  EXPECT_EQ(a.bytes, b.bytes);
  EXPECT_NE(a.bytes, c.bytes);
  // Rebuilt from the same seed because a was changed in place.
  Picture orig = randomPicture(16, 8, 4, 9, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(a.at(x, y, 3), orig.at(x, y, 3));  // alpha outside mask 7
}

TEST(Filters, BadViewsAndNoMemoryFailCleanly) {
  Picture src = randomPicture(8, 8, 4, 1), dst(8, 8, 4);
  pf::MutableImageView bad = dst.view();
  bad.data = nullptr;
  EXPECT_FALSE(pf::gaussianBlur(src.view(), bad, 2.0, 15));
  EXPECT_FALSE(pf::windowFilter(src.view(), bad, pf::WindowFilter::Median, 2, 15));
  Picture other(7, 8, 4);
  EXPECT_FALSE(pf::gaussianBlur(src.view(), other.view(), 2.0, 15));
  EXPECT_FALSE(pf::gaussianBlur(src.view(), src.view(), 2.0, 15));  // overlapping
  // From here the checks must be EXPECT, not ASSERT: an early return would skip the reset below
  // and leave the setting on for later tests.
  pf::failAllocationsAfter(0);
  EXPECT_FALSE(pf::gaussianBlur(src.view(), dst.view(), 2.0, 15));
  EXPECT_FALSE(pf::windowFilter(src.view(), dst.view(), pf::WindowFilter::Maximum, 2, 15));
  pf::failAllocationsAfter(-1);
  // dst started as zeros, so the failed calls must not have left partial output.
  EXPECT_EQ(dst.bytes, std::vector<uint8_t>(dst.bytes.size(), 0));
}


TEST(Filters, MotionBlurAlongALineByHand) {
  // Distance 2, three steps: offsets -1, 0, +1; the rounded mean (sum + 1) / 3, edges repeated.
  Picture src(4, 1, 1), dst(4, 1, 1);
  const uint8_t v[4] = {0, 30, 90, 0};
  for (int i = 0; i < 4; ++i) src.at(i, 0, 0) = v[i];
  // The sums 30, 120, 120 and 90 give 10, 40, 40 and 30.
  ASSERT_TRUE(pf::motionBlur(src.view(), dst.view(), 0.0, 2.0, 3, 0, 1));
  EXPECT_EQ(dst.at(0, 0, 0), (0 + 0 + 30 + 1) / 3);
  EXPECT_EQ(dst.at(1, 0, 0), (0 + 30 + 90 + 1) / 3);
  EXPECT_EQ(dst.at(2, 0, 0), (30 + 90 + 0 + 1) / 3);
  EXPECT_EQ(dst.at(3, 0, 0), (90 + 0 + 0 + 1) / 3);
  // One step (or none) copies.
  ASSERT_TRUE(pf::motionBlur(src.view(), dst.view(), 0.0, 20.0, 0, 0, 1));
  // dst still held the blurred row, so equality shows that the copy was really made.
  EXPECT_EQ(dst.bytes, src.bytes);
}

}  // namespace
