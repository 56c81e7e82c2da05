// Fetchers, the layer pixel writer and the bilinear samplers on small working buffers.
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/samplers.h"
#include "support/qiv_fixture.h"

namespace {

using qivtest::QivTest;

constexpr int kW = 5;
constexpr int kH = 4;

class SamplersTest : public QivTest {
 protected:
  void SetUp() override {
    QivTest::SetUp();
    ASSERT_EQ(QIV_AddEffect(8, 1), 1);
    ASSERT_EQ(QIV_InitBuffers_WH(kW, kH), 1);
    // Layer pixel (x, y): blue 10x + y, green 40y, red 200 - x, fourth byte 0xEE.
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        uint8_t* p = Layer(x, y);
        p[0] = static_cast<uint8_t>(10 * x + y);
        p[1] = static_cast<uint8_t>(40 * y);
        p[2] = static_cast<uint8_t>(200 - x);
        p[3] = 0xEE;
      }
    std::memset(qiv::state().ImageBuffer.data(), 0x77, qiv::state().ImageBuffer.size());
  }
  uint8_t* Layer(int x, int y) { return qiv::state().LayerBuffer.data() + qiv::state().pixelOffset(x, y); }
  uint8_t* Image(int x, int y) { return qiv::state().ImageBuffer.data() + qiv::state().pixelOffset(x, y); }
  static int Colour(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16); }
  // The blend the samplers define, for one byte of four corners.
  static int Expect(int p00, int p10, int p01, int p11, int fx, int fy) {
    const int top = p00 * (256 - fx) + p10 * fx;
    const int bottom = p01 * (256 - fx) + p11 * fx;
    return (top * (256 - fy) / 256 + bottom * fy / 256) / 256;
  }
};

TEST_F(SamplersTest, EdgeRules) {
  EXPECT_EQ(qiv::WrapCoordinate(-1, 5), 4);
  EXPECT_EQ(qiv::WrapCoordinate(12, 5), 2);
  EXPECT_EQ(qiv::WrapCoordinate(-11, 5), 4);
  EXPECT_EQ(qiv::WrapCoordinate(std::numeric_limits<int>::min(), 5), 2);   // -2^31 = -429496730 x 5 + 2
  EXPECT_EQ(qiv::ReduceCoordinate(12, 5), 2);
  EXPECT_EQ(qiv::ReduceCoordinate(-3, 5), 0);
  EXPECT_EQ(qiv::ClampCoordinate(-3, 5), 0);
  EXPECT_EQ(qiv::ClampCoordinate(9, 5), 4);
}

TEST_F(SamplersTest, Fetchers) {
  const uint8_t* layer = qiv::state().LayerBuffer.data();
  EXPECT_EQ(qiv::FetchWrapped(-1, -1, layer), Colour(Layer(kW - 1, kH - 1)));
  EXPECT_EQ(qiv::FetchClamped(-1, -1, layer), Colour(Layer(0, 0)));
  EXPECT_EQ(qiv::FetchWrapped(kW + 2, 2 * kH + 1, layer), Colour(Layer(2, 1)));
  EXPECT_EQ(qiv::FetchClamped(1000, 2, layer), Colour(Layer(kW - 1, 2)));
  EXPECT_EQ(qiv::FetchWrapped(3, 2, layer) >> 24, 0);   // the fourth byte is masked off
  // Extreme coordinates fold at once.
  EXPECT_EQ(qiv::FetchWrapped(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), layer),
            Colour(Layer(2, 3)));   // 2^31 - 1 = 536870911 x 4 + 3
  EXPECT_EQ(qiv::FetchClamped(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), layer),
            Colour(Layer(0, kH - 1)));
}

TEST_F(SamplersTest, CopyPixelOrClear) {
  uint8_t* img = qiv::state().ImageBuffer.data();
  const uint8_t* layer = qiv::state().LayerBuffer.data();
  qiv::CopyPixelOrClear(1, 2, 3, 0, layer, img);
  EXPECT_EQ(std::memcmp(Image(3, 0), Layer(1, 2), 4), 0);   // all four bytes
  qiv::CopyPixelOrClear(-1, 2, 3, 1, layer, img);
  const uint8_t zero[4] = {0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(Image(3, 1), zero, 4), 0);
  qiv::CopyPixelOrClear(1, 1, kW, kH + 5, layer, img);   // destination outside: nothing written
  qiv::CopyPixelOrClear(1, 1, -1, 0, layer, img);
}

TEST_F(SamplersTest, PutLayerPixelWrapsOrClips) {
  qiv::state().CurrentWrapFlag = 1;
  qiv::PutLayerPixel(-1, kH, 0x11223344);
  EXPECT_EQ(Colour(Layer(kW - 1, 0)) | (Layer(kW - 1, 0)[3] << 24), 0x11223344);
  qiv::state().CurrentWrapFlag = 0;
  uint8_t before[4];
  std::memcpy(before, Layer(kW - 1, 1), 4);
  qiv::PutLayerPixel(-1, 1, 0x55667788);
  qiv::PutLayerPixel(kW, 1, 0x55667788);
  EXPECT_EQ(std::memcmp(before, Layer(kW - 1, 1), 4), 0);
  qiv::PutLayerPixel(2, 1, 0x55667788);
  EXPECT_EQ(Layer(2, 1)[0], 0x88);
  EXPECT_EQ(Layer(2, 1)[3], 0x55);
}

TEST_F(SamplersTest, IntegerPositionReturnsTheCornerExactly) {
  qiv::state().SampleCursor = qiv::state().pixelOffset(1, 1);
  qiv::SampleLayerBilinearWrapped(3.0f, 2.0f);
  EXPECT_EQ(Colour(Image(1, 1)), Colour(Layer(3, 2)));
  EXPECT_EQ(Image(1, 1)[3], 0x77);   // the fourth byte is not written
  EXPECT_EQ(qiv::state().SampleCursor, qiv::state().pixelOffset(2, 1));
}

TEST_F(SamplersTest, FractionalBlendByHand) {
  // x = 1.25, y = 2.5: fx = 64, fy = 128, corners (1,2) (2,2) (1,3) (2,3).
  qiv::state().SampleCursor = 0;
  qiv::SampleLayerBilinearReduced(1.25f, 2.5f);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(Image(0, 0)[c], Expect(Layer(1, 2)[c], Layer(2, 2)[c], Layer(1, 3)[c], Layer(2, 3)[c], 64, 128));
  }
  // Blue: corners 12, 22, 13, 23: top = 12 x 192 + 22 x 64 = 3712, bottom = 3968,
  // (3712 x 128 / 256 + 3968 x 128 / 256) / 256 = (1856 + 1984) / 256 = 15.
  EXPECT_EQ(Image(0, 0)[0], 15);
}

// Between -1 and 0 the fraction x - floor(x) is not exact in single precision; the weights come
// from its double-precision value.
TEST_F(SamplersTest, NegativeFractionsWeighInDoublePrecision) {
  auto& s = qiv::state();
  // x = -1e-8: 1 - 1e-8 gives fx = trunc(255.99999744) = 255 (single precision would round to 256).
  // Red of columns 4 and 0 on row 0: 196 x 1 + 200 x 255 = 51196, / 256 = 199.
  s.SampleCursor = 0;
  qiv::SampleLayerBilinearWrapped(-1e-8f, 0.0f);
  EXPECT_EQ(Image(0, 0)[2], 199);
  // x = -0.48828128: 0.51171872 x 256 = 130.99999 gives fx = 130. Red: 200 x 130 = 26000, / 256 = 101.
  s.SampleCursor = 4;
  qiv::SampleLayerBilinearTransparent(-0.48828128f, 0.0f);
  EXPECT_EQ(Image(1, 0)[2], 101);
  // The same along y: y = -1e-8 gives fy = 255 between row -1 (outside, 0) and row 0.
  // Red of (2, 0): 198 x 256 x 255 / 256 / 256 = 197.
  s.SampleCursor = 8;
  qiv::SampleLayerBilinearTransparent(2.0f, -1e-8f);
  EXPECT_EQ(Image(2, 0)[2], 197);
}

TEST_F(SamplersTest, EdgeBehaviourOfEachMember) {
  auto& s = qiv::state();
  // Wrapped at x = w - 0.5 blends the last column with column 0.
  s.SampleCursor = 0;
  qiv::SampleLayerBilinearWrapped(kW - 0.5f, 1.0f);
  EXPECT_EQ(Image(0, 0)[0], Expect(Layer(kW - 1, 1)[0], Layer(0, 1)[0], 0, 0, 128, 0));
  // Reduced past the right edge reads as one width less.
  s.SampleCursor = 4;
  qiv::SampleLayerBilinearReduced(kW + 1.0f, 0.0f);
  EXPECT_EQ(Colour(Image(1, 0)), Colour(Layer(1, 0)));
  // Edge holds the last column and row.
  s.SampleCursor = 8;
  qiv::SampleLayerBilinearEdge(kW - 0.5f, kH + 3.0f);
  EXPECT_EQ(Colour(Image(2, 0)), Colour(Layer(kW - 1, kH - 1)));
  // Transparent: a corner outside reads as 0.
  s.SampleCursor = 12;
  qiv::SampleLayerBilinearTransparent(-0.5f, 0.0f);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(Image(3, 0)[c], Expect(0, Layer(0, 0)[c], 0, 0, 128, 0));
  // At writes where it is told and leaves the cursor.
  s.SampleCursor = 0;
  qiv::SampleLayerBilinearAt(2.0f, 3.0f, s.pixelOffset(4, 3));
  EXPECT_EQ(Colour(Image(4, 3)), Colour(Layer(2, 3)));
  EXPECT_EQ(s.SampleCursor, 0u);
}

// Positions far outside, NaN or infinite finish at once, write inside the ImageBuffer only and
// never convert an out-of-range float.
TEST_F(SamplersTest, HostilePositions) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float positions[][2] = {{nan, 1}, {1, nan}, {inf, 1}, {-inf, -inf}, {3e38f, 1},   {-3e38f, 2},
                                {1, 3e38f}, {1e9f, -1e9f}, {-1.5f, -0.25f}, {16777217.0f, 5.5f}};
  using Sampler = void (*)(float, float);
  const Sampler members[] = {qiv::SampleLayerBilinearWrapped, qiv::SampleLayerBilinearReduced,
                             qiv::SampleLayerBilinearEdge, qiv::SampleLayerBilinearTransparent};
  const auto t0 = std::chrono::steady_clock::now();
  for (Sampler m : members) {
    qiv::state().SampleCursor = 0;
    for (const auto& p : positions) m(p[0], p[1]);
    EXPECT_EQ(qiv::state().SampleCursor, 4 * (sizeof positions / sizeof positions[0]));
    for (const auto& p : positions) qiv::SampleLayerBilinearAt(p[0], p[1], 0);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
  qiv::state().SampleCursor = 0;
  qiv::SampleLayerBilinearWrapped(nan, 0);
  EXPECT_EQ(Colour(Image(0, 0)), 0);   // non-finite positions give black
  // Wrapped: whole-number positions far out fold exactly: 500000032 = 100000006 x 5 + 2,
  // 10000001 = 2500000 x 4 + 1, -500000032 = -100000007 x 5 + 3.
  qiv::SampleLayerBilinearWrapped(500000032.0f, 10000001.0f);
  EXPECT_EQ(Colour(Image(1, 0)), Colour(Layer(2, 1)));
  qiv::SampleLayerBilinearWrapped(-500000032.0f, -10000001.0f);
  EXPECT_EQ(Colour(Image(2, 0)), Colour(Layer(3, 3)));
  // A cursor at or past the end of the ImageBuffer writes nothing.
  const size_t end = qiv::state().ImageBuffer.size();
  qiv::state().SampleCursor = end - 2;
  qiv::SampleLayerBilinearWrapped(1, 1);
  qiv::SampleLayerBilinearAt(1, 1, end);
  qiv::SampleLayerBilinearAt(1, 1, std::numeric_limits<size_t>::max() - 1);
}

TEST_F(SamplersTest, NothingHappensWithoutBuffers) {
  QIV_Finish();
  qiv::state().SampleCursor = 0;
  qiv::SampleLayerBilinearWrapped(1, 1);
  qiv::PutLayerPixel(0, 0, 1);
  EXPECT_EQ(qiv::FetchWrapped(0, 0, nullptr), 0);
  EXPECT_EQ(qiv::state().SampleCursor, 0u);
}

}  // namespace
