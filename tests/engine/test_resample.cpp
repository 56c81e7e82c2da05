// The imaging layer: resampler kernels and area averaging, geometry, push warp, mean blur.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/host/fast_paths.h"
#include "platform/raster/geometry.h"
#include "platform/raster/mean_blur.h"
#include "platform/host/memory.h"
#include "platform/raster/resample.h"
#include "platform/raster/warp.h"

using namespace pf;

namespace {

// Owns a tightly packed pixel buffer: rows follow each other with no padding, and the vector
// starts out zeroed. Copying an Img copies the pixels, so tests can keep an untouched original.
struct Img {
  std::vector<uint8_t> data;
  int32_t w = 0, h = 0;
  PixelFormat f;
  Img(int32_t w_, int32_t h_, PixelFormat f_) : data(size_t(w_) * h_ * f_.bytesPerPixel()), w(w_), h(h_), f(f_) {}
  // The view points into data, so it is valid only while this Img lives. A temporary such as
  // Img(src).view() lasts until the end of the full call, which is enough to pass a copy of a
  // const image to a function.
  MutableImageView view() { return MutableImageView{data.data(), w, h, size_t(w) * f.bytesPerPixel(), f}; }
  // Does no bounds check. With w = 6 and 4 bytes a pixel, px(1, 2) is byte (2 * 6 + 1) * 4 = 52.
  uint8_t* px(int32_t x, int32_t y) { return data.data() + (size_t(y) * w + x) * f.bytesPerPixel(); }
};

// The generator is seeded explicitly, so the same size, format and seed give the same bytes on
// each run and a failure can be repeated.
Img randomImage(int32_t w, int32_t h, PixelFormat f, uint32_t seed) {
  Img im(w, h, f);
  std::mt19937 rng(seed);
  for (uint8_t& b : im.data) b = uint8_t(rng());
  return im;
}

// Every method the resampler offers: the 14 kernels and the four plain methods.
std::vector<ResampleOptions> allSpecs() {
  std::vector<ResampleOptions> v;
  // Relies on the Kernel values running from 0 to kKernelCount - 1, the same numbering specName
  // uses to index kKernels.
  for (int32_t k = 0; k < kKernelCount; ++k) v.push_back({ResampleMethod::Kernel, Kernel(k)});
  // These methods carry Kernel::Box only to fill the field; specName reads the kernel only when
  // the method is Kernel.
  for (ResampleMethod m : {ResampleMethod::Bilinear, ResampleMethod::Bicubic, ResampleMethod::Nearest,
                           ResampleMethod::AreaAverage})
    v.push_back({m, Kernel::Box});
  return v;
}

std::string specName(const ResampleOptions& s) {
  switch (s.method) {
    case ResampleMethod::Kernel: return kKernels[int32_t(s.kernel)].name;
    case ResampleMethod::Bilinear: return "bilinear";
    case ResampleMethod::Bicubic: return "bicubic";
    case ResampleMethod::Nearest: return "nearest";
    case ResampleMethod::AreaAverage: return "area";
  }
  return "?";
}

// The solid, fast path and quarter turn tests all loop over this list, so a format added here has
// to be accepted by the resampler and by turnImage alike.
const PixelFormat kFormats[] = {{1, 1}, {3, 1}, {4, 1}, {8, 1}, {4, 2}, {1, 2}};

// Switches the fast paths off for one scope. The destructor also runs when a failed ASSERT returns
// early. It switches them on rather than restoring an earlier state, so use it where they were on
// before.
struct FastPathsOff {
  FastPathsOff() { setFastPathsEnabled(false); }
  ~FastPathsOff() { setFastPathsEnabled(true); }
};

}  // namespace

TEST(Resample, KernelTableNamesInFilterOrder) {
  const char* names[] = {"Box",      "Triangle", "Hamming", "Gaussian", "Bell",    "B-Spline", "Cubic 1",
                         "Cubic 2",  "Lanczos3", "Mitchell", "Sinc",    "Hermite", "Hanning",  "Catrom"};
  // The loop indexes names by kernel number, so the list needs one entry for each kernel, in enum
  // order. Code that casts an index to Kernel depends on that order too.
  for (int32_t k = 0; k < kKernelCount; ++k) {
    EXPECT_STREQ(kKernels[k].name, names[k]);
    EXPECT_GT(kKernels[k].support, 0.0);
    EXPECT_GT(kKernels[k].weight(0.0), 0.0);
  }
}

// Unnormalised or badly quantised weights show up as a solid image that is no longer solid.
TEST(Resample, SolidStaysExactlySolidForEveryMethodAndFormat) {
  // The sizes cover shrinking and growing on both axes, a single source pixel, a single output
  // pixel, an unchanged size, and one axis shrinking while the other grows (97x3 to 5x40).
  struct Sizes {
    int32_t sw, sh, dw, dh;
  } sizes[] = {{7, 5, 3, 2}, {7, 5, 19, 11}, {1, 1, 5, 3}, {5, 3, 1, 1}, {97, 3, 5, 40}, {3, 2, 3, 2}, {40, 1, 1, 7}};
  for (const PixelFormat& f : kFormats)
    for (const ResampleOptions& options : allSpecs())
      for (const Sizes& s : sizes) {
        Img src(s.sw, s.sh, f), dst(s.dw, s.dh, f);
        const size_t bpp = f.bytesPerPixel();
        // Each byte position has its own value, so mixed-up channels show. Bytes 0 and 1 sit at
        // the ends of the range, where overshoot would wrap or clip; the rest give 85, 122, 159
        // and so on, with byte 7 wrapping from 270 to 14.
        for (int32_t i = 0; i < s.sw * s.sh; ++i)
          for (size_t b = 0; b < bpp; ++b) src.data[i * bpp + b] = uint8_t(b == 0 ? 255 : b == 1 ? 0 : 37 * b + 11);
        // No source byte equals 0xA5, so an output pixel that was never written fails the
        // comparison.
        std::fill(dst.data.begin(), dst.data.end(), uint8_t(0xA5));
        ASSERT_TRUE(resampleImage(ImageView(src.view()), dst.view(), options)) << specName(options);
        for (int32_t i = 0; i < s.dw * s.dh; ++i)
          ASSERT_EQ(std::memcmp(&dst.data[i * bpp], &src.data[0], bpp), 0)
              << specName(options) << " bpp " << bpp << " depth " << f.depth << " " << s.sw << "x" << s.sh << " -> "
              << s.dw << "x" << s.dh << " pixel " << i;
      }
}

TEST(Resample, SmallExactMappings) {
  // Nearest 3x2 -> 6x4 doubles every pixel.
  Img a = randomImage(3, 2, bytePixels(4), 1), b(6, 4, bytePixels(4));
  ASSERT_TRUE(resampleNearest(a.view(), b.view()));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(std::memcmp(b.px(x, y), a.px(x / 2, y / 2), 4), 0) << x << "," << y;

  // Area average 6x4 -> 3x2: each output is the exact mean of a 2x2 block.
  Img c(6, 4, bytePixels(1)), d(3, 2, bytePixels(1));
  for (int i = 0; i < 24; ++i) c.data[i] = uint8_t(i * 8);
  ASSERT_TRUE(areaAverage(c.view(), d.view()));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      // The source values step by 8, so each block sum divides by 4 without a remainder and
      // rounding plays no part. The first block is 0 + 8 + 48 + 56 = 112, mean 28.
      const int sum = *c.px(2 * x, 2 * y) + *c.px(2 * x + 1, 2 * y) + *c.px(2 * x, 2 * y + 1) + *c.px(2 * x + 1, 2 * y + 1);
      EXPECT_EQ(*d.px(x, y), sum / 4);
    }

  // Area average 5x3 -> 1x1 is the mean of all 15 (sum chosen divisible).
  Img e(5, 3, bytePixels(1)), one(1, 1, bytePixels(1));
  for (int i = 0; i < 15; ++i) e.data[i] = uint8_t(i * 10);  // sum 1050, mean 70
  ASSERT_TRUE(areaAverage(e.view(), one.view()));
  EXPECT_EQ(one.data[0], 70);

  // Area average with one axis growing: 4x2 -> 2x4 averages pairs across and repeats rows.
  Img g(4, 2, bytePixels(1)), gg(2, 4, bytePixels(1));
  // Across, the first row gives (10 + 30) / 2 = 20 and (50 + 90) / 2 = 70, the second 50 and 225.
  // Each result row then appears twice because the height doubles.
  const uint8_t gv[8] = {10, 30, 50, 90, 0, 100, 200, 250};
  std::memcpy(g.data.data(), gv, 8);
  ASSERT_TRUE(areaAverage(g.view(), gg.view()));
  const uint8_t want[8] = {20, 70, 20, 70, 50, 225, 50, 225};
  EXPECT_EQ(std::memcmp(gg.data.data(), want, 8), 0);

  // Bilinear 2x1 -> 4x1 with centre-aligned samples: p0, 3/4 p0 + 1/4 p1, 1/4 p0 + 3/4 p1, p1.
  Img l(2, 1, bytePixels(1)), ll(4, 1, bytePixels(1));
  // The output centres fall at source positions -0.25, 0.25, 0.75 and 1.25. The outer two are held
  // at the end pixels, the inner two give 50 and 150.
  l.data = {0, 200};
  ASSERT_TRUE(resampleBilinear(l.view(), ll.view()));
  EXPECT_EQ(ll.data, (std::vector<uint8_t>{0, 50, 150, 200}));

  // Same size: every interpolating kernel is the identity.
  Img r = randomImage(5, 3, bytePixels(4), 2);
  for (ResampleOptions options : allSpecs()) {
    // A kernel leaves an image unchanged at the same size only if its weight is zero at
    // whole-pixel distances other than 0. The four excluded kernels also weigh the neighbours
    // (B-spline gives each 1/6), so they soften even at 1:1.
    const bool interpolating =
        options.method != ResampleMethod::Kernel ||
        (options.kernel != Kernel::Gaussian && options.kernel != Kernel::Bell && options.kernel != Kernel::BSpline &&
         options.kernel != Kernel::Mitchell);
    if (!interpolating) continue;
    Img out(5, 3, bytePixels(4));
    ASSERT_TRUE(resampleImage(r.view(), out.view(), options));
    EXPECT_EQ(out.data, r.data) << specName(options);
  }
}

TEST(Resample, FastPathsMatchReferenceBitForBit) {
  struct Sizes {
    // The last size squeezes about 186 source columns into each output column, which makes for
    // very long weight runs; the others mix shrinking and growing with odd sizes.
    int32_t sw, sh, dw, dh;
  } sizes[] = {{61, 37, 30, 18}, {23, 17, 71, 40}, {50, 9, 13, 29}, {1300, 3, 7, 2}};
  for (const PixelFormat& f : kFormats)
    for (const ResampleOptions& options : allSpecs())
      for (const Sizes& s : sizes) {
        Img src = randomImage(s.sw, s.sh, f, uint32_t(s.sw * 31 + f.channels)), fast(s.dw, s.dh, f), ref(s.dw, s.dh, f);
        ASSERT_TRUE(resampleImage(src.view(), fast.view(), options));
        {
          // The inner block ends before the next case, so the fast run of that case has the fast
          // paths on again.
          FastPathsOff off;
          ASSERT_TRUE(resampleImage(src.view(), ref.view(), options));
        }
        ASSERT_EQ(fast.data, ref.data) << specName(options) << " bpp " << f.bytesPerPixel();
      }
}

TEST(Resample, RejectsBadViewsAndShortMemory) {
  Img a(4, 4, bytePixels(4)), b(2, 2, bytePixels(4)), c(2, 2, bytePixels(3));
  EXPECT_FALSE(resampleBilinear(a.view(), c.view()));  // formats differ
  MutableImageView bad = b.view();
  // A row of two 4-byte pixels needs 8 bytes.
  bad.rowBytes = 4;  // shorter than a row
  EXPECT_FALSE(resampleBilinear(a.view(), bad));
  // Starts again from a good view so that the null pointer is the only thing wrong.
  bad = b.view();
  bad.data = nullptr;
  EXPECT_FALSE(areaAverage(a.view(), bad));
  // Source and destination share the format, so the refusal comes from the format itself and not
  // from a mismatch.
  Img wide(2, 2, PixelFormat{5, 2});
  EXPECT_FALSE(resampleNearest(wide.view(), wide.view()));
  EXPECT_FALSE(resampleKernel(a.view(), b.view(), Kernel(99)));
  // The same call succeeds once -1 lifts the limit, which shows that the failure came from memory
  // and not from the arguments. EXPECT rather than ASSERT matters here: a failure must still reach
  // the line that lifts the limit.
  failAllocationsAfter(1);
  EXPECT_FALSE(resampleKernel(a.view(), b.view(), Kernel::Lanczos3));
  failAllocationsAfter(-1);
  EXPECT_TRUE(resampleKernel(a.view(), b.view(), Kernel::Lanczos3));
}

// ---- geometry ---------------------------------------------------------------------

TEST(Geometry, CropKeepsRectangleWithoutRightAndBottomEdges) {
  Img src = randomImage(20, 10, bytePixels(8), 3), dst(7, 4, bytePixels(8));
  // Right and bottom are exclusive: columns 3 to 9 and rows 5 to 8, hence the 7 x 4 destination.
  ASSERT_TRUE(cropImage(src.view(), 3, 5, 10, 9, dst.view()));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(std::memcmp(dst.px(x, y), src.px(x + 3, y + 5), 8), 0);
  EXPECT_FALSE(cropImage(src.view(), 3, 5, 3, 9, dst.view()));    // empty
  // The rectangle is still 7 x 4, so only its right edge, 21 in an image 20 wide, can cause the
  // refusal.
  EXPECT_FALSE(cropImage(src.view(), 14, 5, 21, 9, dst.view()));  // past the right edge
  EXPECT_FALSE(cropImage(src.view(), 3, 5, 10, 10, dst.view()));  // wrong destination size
}

TEST(Geometry, QuarterTurnsOfThreeByTwo) {
  // Rows (a b c) and (d e f) as one-byte pixels.
  Img src(3, 2, bytePixels(1));
  src.data = {'a', 'b', 'c', 'd', 'e', 'f'};
  Img left(2, 3, bytePixels(1)), right(2, 3, bytePixels(1));
  ASSERT_TRUE(turnImage(src.view(), left.view(), QuarterTurn::Left));
  ASSERT_TRUE(turnImage(src.view(), right.view(), QuarterTurn::Right));
  // A left turn puts the last source column in the first row, read downwards: c f, then b e, then
  // a d. A right turn starts from the first column read upwards: d a, e b, f c.
  EXPECT_EQ(std::string(left.data.begin(), left.data.end()), "cfbead");
  EXPECT_EQ(std::string(right.data.begin(), right.data.end()), "daebfc");
  // A turn swaps width and height, so a destination of the source's own shape is refused.
  Img wrong(3, 2, bytePixels(1));
  EXPECT_FALSE(turnImage(src.view(), wrong.view(), QuarterTurn::Left));
}

TEST(Geometry, TurnsComposeToIdentityAndMatchReference) {
  for (const PixelFormat& f : kFormats) {
    Img src = randomImage(131, 70, f, 4);
    Img a = src, b(70, 131, f);
    // The two buffers alternate because each turn swaps the sides. After an even number of turns
    // the result is back in a.
    for (int i = 0; i < 4; ++i) {
      Img& from = (i % 2 == 0) ? a : b;
      Img& to = (i % 2 == 0) ? b : a;
      ASSERT_TRUE(turnImage(from.view(), to.view(), QuarterTurn::Right));
    }
    EXPECT_EQ(a.data, src.data) << "four right turns, bpp " << f.bytesPerPixel();
    ASSERT_TRUE(turnImage(src.view(), b.view(), QuarterTurn::Left));
    Img ref(70, 131, f);
    {
      FastPathsOff off;
      ASSERT_TRUE(turnImage(Img(src).view(), ref.view(), QuarterTurn::Left));
    }
    EXPECT_EQ(b.data, ref.data);
    ASSERT_TRUE(turnImage(b.view(), a.view(), QuarterTurn::Right));
    EXPECT_EQ(a.data, src.data) << "left then right, bpp " << f.bytesPerPixel();
  }
}

TEST(Geometry, FlipsMirrorAndUndoThemselves) {
  Img im(3, 2, bytePixels(1));
  im.data = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(flipHorizontal(im.view()));
  EXPECT_EQ(im.data, (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
  // Works on the image already mirrored across, so the two flips together reverse the order of all
  // six pixels.
  ASSERT_TRUE(flipVertical(im.view()));
  EXPECT_EQ(im.data, (std::vector<uint8_t>{6, 5, 4, 3, 2, 1}));
  // The odd width and height leave a middle column and row with no partner to swap with.
  const Img src = randomImage(17, 9, bytePixels(8), 5);
  Img t = src;
  flipHorizontal(t.view());
  flipHorizontal(t.view());
  flipVertical(t.view());
  flipVertical(t.view());
  EXPECT_EQ(t.data, src.data);
}

TEST(Geometry, OverlayCopiesClippedAndBlendsAlpha) {
  Img dst(4, 3, bytePixels(4)), src(3, 3, bytePixels(4));
  std::fill(dst.data.begin(), dst.data.end(), uint8_t(9));
  for (size_t i = 0; i < src.data.size(); ++i) src.data[i] = uint8_t(100 + i);
  ASSERT_TRUE(overlayImage(dst.view(), src.view(), -1, 2, OverlayMode::Copy));
  // Only source columns 1..2 of row 0 land, at (0, 2) and (1, 2).
  EXPECT_EQ(std::memcmp(dst.px(0, 2), src.px(1, 0), 8), 0);
  EXPECT_EQ(*dst.px(2, 2), 9);
  EXPECT_EQ(*dst.px(0, 1), 9);
  EXPECT_TRUE(overlayImage(dst.view(), src.view(), 10, 10, OverlayMode::Copy));  // nothing lands

  // Alpha 51 of 255 is 0.2, so red becomes 255 * 0.2 = 51, blue 200 * 0.8 = 160, and the alpha
  // stays 255.
  Img d1(1, 1, bytePixels(4)), s1(1, 1, bytePixels(4));
  d1.data = {0, 0, 200, 255};
  s1.data = {255, 0, 0, 51};  // 20 % red over opaque blue
  ASSERT_TRUE(overlayImage(d1.view(), s1.view(), 0, 0, OverlayMode::AlphaOver));
  EXPECT_EQ(d1.data, (std::vector<uint8_t>{51, 0, 160, 255}));
  Img g(1, 1, bytePixels(3));
  EXPECT_FALSE(overlayImage(g.view(), g.view(), 0, 0, OverlayMode::AlphaOver));
}

TEST(Geometry, OffsetWrapModesAndBackground) {
  // A 5 x 3 image of one-byte pixels numbered 0..14; background 99.
  Img src(5, 3, bytePixels(1));
  for (int i = 0; i < 15; ++i) src.data[i] = uint8_t(i);
  const uint8_t bg = 99;
  // Positive dx and dy move the content right and down: output x shows source x - dx. Wrapping is
  // set per axis and adds or takes off one image size at most. With dx = 7, output 2 reads -5 + 5
  // = 0, while output 0 reads -7 + 5 = -2 and gets the background.
  struct Case {
    int32_t dx, dy;
    bool wx, wy;
    std::vector<uint8_t> want;
  } cases[] = {
      {2, 0, false, false, {99, 99, 0, 1, 2, 99, 99, 5, 6, 7, 99, 99, 10, 11, 12}},
      {2, 0, true, true, {3, 4, 0, 1, 2, 8, 9, 5, 6, 7, 13, 14, 10, 11, 12}},
      {2, 0, false, true, {99, 99, 0, 1, 2, 99, 99, 5, 6, 7, 99, 99, 10, 11, 12}},
      {-1, 1, true, false, {99, 99, 99, 99, 99, 1, 2, 3, 4, 0, 6, 7, 8, 9, 5}},
      {0, -1, false, true, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 1, 2, 3, 4}},
      {7, 0, true, false, {99, 99, 0, 1, 2, 99, 99, 5, 6, 7, 99, 99, 10, 11, 12}},  // 7 - 5: wrapped once
      {11, 0, true, true, std::vector<uint8_t>(15, 99)},                          // still outside after one wrap
      {-2000000000, 2000000000, true, true, std::vector<uint8_t>(15, 99)},
      {0, 0, false, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
  };
  for (const Case& c : cases) {
    Img dst(5, 3, bytePixels(1));
    ASSERT_TRUE(offsetImage(src.view(), dst.view(), c.dx, c.dy, OffsetWrap{c.wx, c.wy}, &bg));
    EXPECT_EQ(dst.data, c.want) << c.dx << "," << c.dy << " wrap " << c.wx << c.wy;
  }
}

// ---- push warp -------------------------------------------------------------------

TEST(Warp, EqualPointsCopyAndPushMovesContent) {
  const Img src = randomImage(40, 30, bytePixels(4), 6);
  Img dst(40, 30, bytePixels(4));
  ASSERT_TRUE(pushWarp(Img(src).view(), dst.view(), 12, 9, 12, 9));
  EXPECT_EQ(dst.data, src.data);

  // Push (10, 10) to (14, 13): r = 2 x 5 = 10; the target shows the source point, the
  // square's border and everything outside it stay.
  Img s2 = src;
  ASSERT_TRUE(pushWarp(s2.view(), dst.view(), 10, 10, 14, 13));
  EXPECT_EQ(std::memcmp(dst.px(14, 13), s2.px(10, 10), 4), 0);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      // The comparison is strict, so pixels exactly 10 away from the target count as outside and
      // must be unchanged. Only columns 5 to 23 and rows 4 to 22 may differ.
      const bool inside = std::abs(x - 14) < 10 && std::abs(y - 13) < 10;
      if (!inside) {
        ASSERT_EQ(std::memcmp(dst.px(x, y), s2.px(x, y), 4), 0) << x << "," << y;
      }
    }
  // A push whose square passes the image edge stays inside the image.
  ASSERT_TRUE(pushWarp(s2.view(), dst.view(), 0, 0, 39, 29));
  // Here the start point itself lies far outside the image, and the call must still succeed.
  ASSERT_TRUE(pushWarp(s2.view(), dst.view(), -1000, 5000, 2, 3));
  Img other(41, 30, bytePixels(4));
  EXPECT_FALSE(pushWarp(s2.view(), other.view(), 1, 1, 2, 2));
}

// ---- mean blur --------------------------------------------------------------------

namespace {

// The formula, one output at a time.
uint8_t bruteMean(const Img& im, int32_t x, int32_t y, int32_t c, int32_t n, double amount) {
  // Expects an odd n, so that the window of 2k + 1 pixels is exactly n wide.
  const int32_t k = n / 2, ch = im.f.channels;
  uint64_t sum = 0;
  for (int32_t j = -k; j <= k; ++j)
    for (int32_t i = -k; i <= k; ++i) {
      // Positions past an edge repeat the edge pixel, so even a corner sums n * n values and the
      // divisor below stays the same everywhere.
      const int32_t xx = std::clamp(x + i, 0, im.w - 1), yy = std::clamp(y + j, 0, im.h - 1);
      sum += im.data[(size_t(yy) * im.w + xx) * ch + c];
    }
  const double mean = double(sum) / double(uint64_t(n) * n);
  // An amount outside 0 to 1 extrapolates. For a pixel of 100 and a mean of 60, 1.5 gives 40 and
  // -0.5 gives 120.
  const double v = amount * mean + (1.0 - amount) * im.data[(size_t(y) * im.w + x) * ch + c];
  // Clamping has to come before the cast, since converting an out-of-range double to uint8_t is
  // undefined. The cast then drops the fraction, so meanBlur must truncate as well to match.
  return uint8_t(std::clamp(v, 0.0, 255.0));
}

}  // namespace

TEST(MeanBlur, MatchesBruteForceOnOddSizedBuffer) {
  // Bit c of mask selects channel c: 0x5 blurs channels 0 and 2 and expects 1 and 3 copied
  // unchanged. The window of 61 is larger than the 37 x 23 image, so it overhangs the edges at
  // every pixel.
  struct Case {
    int32_t channels, n;
    double amount;
    uint32_t mask;
  } cases[] = {{3, 1, 1.0, 15}, {3, 3, 1.0, 15}, {3, 19, 1.0, 15}, {3, 5, double(0.37f), 15}, {3, 61, 1.0, 15},
               {4, 7, 1.0, 0x5}, {1, 9, 0.0, 1},  {3, 11, 1.5, 15},             {3, 3, -0.5, 15}};
  for (bool fast : {true, false}) {
    setFastPathsEnabled(fast);
    for (const Case& c : cases) {
      const Img src = randomImage(37, 23, bytePixels(c.channels), uint32_t(c.n));
      Img dst(37, 23, bytePixels(c.channels));
      ASSERT_TRUE(meanBlur(Img(src).view(), dst.view(), c.n, c.amount, c.mask));
      for (int32_t y = 0; y < 23; ++y)
        for (int32_t x = 0; x < 37; ++x)
          for (int32_t ch = 0; ch < c.channels; ++ch) {
            const uint8_t want = (c.mask >> ch) & 1 ? bruteMean(src, x, y, ch, c.n, c.amount)
                                                    : src.data[(size_t(y) * 37 + x) * c.channels + ch];
            ASSERT_EQ(dst.data[(size_t(y) * 37 + x) * c.channels + ch], want)
                << "n " << c.n << " amount " << c.amount << " at " << x << "," << y << "," << ch << " fast " << fast;
          }
    }
  }
  // The last round leaves the fast paths off, and the setting outlives this test.
  setFastPathsEnabled(true);
}

TEST(MeanBlur, WindowRuleAndLimits) {
  // The four results fit one rule: a fifth of the argument in whole division, plus one if that is
  // even. So 55 gives 11, 90 gives 18 and then 19, and 4 gives 0 and then 1.
  EXPECT_EQ(meanBlurWindow(4), 1);
  EXPECT_EQ(meanBlurWindow(55), 11);
  EXPECT_EQ(meanBlurWindow(90), 19);
  EXPECT_EQ(meanBlurWindow(10), 3);
  const Img src = randomImage(9, 4, bytePixels(3), 8);
  Img dst(9, 4, bytePixels(3));
  ASSERT_TRUE(meanBlur(Img(src).view(), dst.view(), -7, 1.0, 15));  // below 1: no blur
  EXPECT_EQ(dst.data, src.data);
  // Without a clamp, summing 2000000000 squared bytes could pass what 64 bits hold.
  ASSERT_TRUE(meanBlur(Img(src).view(), dst.view(), 2000000000, 1.0, 15));  // clamped window
  // NaN fails every comparison, so clamping to 0 to 255 would not catch it; the amount has to be
  // refused up front.
  EXPECT_FALSE(meanBlur(Img(src).view(), dst.view(), 3, std::nan(""), 15));
  failAllocationsAfter(0);
  EXPECT_FALSE(meanBlur(Img(src).view(), dst.view(), 3, 1.0, 15));
  failAllocationsAfter(-1);
}
