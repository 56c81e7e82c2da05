// Colour samplers: channel reads, packed colours, clamping at the edges, and the stores
// that may be missing.
#include <gtest/gtest.h>

#include <vector>

#include "support/engine_fixture.h"

using corvane_test::EngineTest;
using plr::doc;

namespace {

class SamplingTest : public EngineTest {
 protected:
  void SetUp() override {
    makeDocument(4, 3);
    // Corners carry different colours so a clamp to the wrong edge shows.
    setPx(1, 0, 0, 0x1234, 0x5678, 0x9ABC, 0x0100);  // alpha 0x0100: opaque enough
    setPx(1, 3, 0, 0x1234, 0x5678, 0x9ABC, 0x00FF);  // alpha below 0x100: transparent
    setPx(1, 0, 2, 0x0100, 0x0200, 0x0300, 0xFFFF);
    setPx(1, 3, 2, 0xFF00, 0x0000, 0x00FF, 0xFFFF);
  }
};

}  // namespace

TEST_F(SamplingTest, PackedColourOfHighBytesOrMinusOne) {
  EXPECT_EQ(PLR_GetColorAtSurface(0, 0), 0x12569A);
  EXPECT_EQ(PLR_GetColorAtSurface(3, 0), -1);
  EXPECT_EQ(PLR_GetColorAtLayer(3, 2, 1), 0xFF0000);
}

TEST_F(SamplingTest, PackedSamplersClampIntoTheCanvas) {
  struct Case {
    int x, y;
    int32_t expected;
  } cases[] = {
      {-5, 3 + 3, 0x010203},  // far below and left: the bottom-left pixel
      {-1, -1, 0x12569A},     {4, 0, -1},        {1000, 1000, 0xFF0000},
      {3, 2, 0xFF0000},       {0, 2, 0x010203},  {INT32_MIN, INT32_MAX, 0x010203},
  };
  std::vector<uint16_t> composite(doc().slots[1].pixels, doc().slots[1].pixels + 4 * 3 * 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    EXPECT_EQ(PLR_GetColorAtSurface(c.x, c.y), c.expected);
    EXPECT_EQ(PLR_GetColorAtLayer(c.x, c.y, 1), c.expected);
    EXPECT_EQ(PLR_GetColorAt(c.x, c.y, composite.data()), c.expected);
  }
}

TEST_F(SamplingTest, ChannelsGiveZeroOffTheCanvas) {
  EXPECT_EQ(PLR_GetRed64(0, 0), 0x1234);
  EXPECT_EQ(PLR_GetGreen64(0, 0), 0x5678);
  EXPECT_EQ(PLR_GetBlue64(0, 0), 0x9ABC);
  EXPECT_EQ(PLR_GetAlpha64(3, 0), 0x00FF);
  EXPECT_EQ(PLR_GetRed64(3, 2), 0xFF00);
  const int outside[][2] = {{4, 0}, {0, 3}, {-1, 0}, {0, -1}, {INT32_MAX, 0}};
  for (const auto& p : outside) {
    EXPECT_EQ(PLR_GetRed64(p[0], p[1]), 0);
    EXPECT_EQ(PLR_GetAlpha64(p[0], p[1]), 0);
  }
}

TEST_F(SamplingTest, UnderLayerAndHistoryReadTheStateBeforeTheStroke) {
  // Right after a clear there is nothing to undo: the history sampler gives 0 (like black).
  PLR_ClearUndo();
  EXPECT_EQ(PLR_GetColorAtHistory(0, 0), 0);
  // The back layer holds the layer as it was when the history was cleared.
  EXPECT_EQ(PLR_GetColorAtUnderLayer(0, 0), 0x12569A);
  // One committed step, then a stroke in progress: both show the state before it.
  setPx(1, 1, 1, 0x4400, 0x4400, 0x4400, 0xFFFF);
  PLR_SaveUndoBuffer();
  ASSERT_EQ(PLR_CanUndo(), 1);
  setPx(1, 1, 1, 0x9900, 0x9900, 0x9900, 0xFFFF);
  EXPECT_EQ(PLR_GetColorAtSurface(1, 1), 0x999999);
  EXPECT_EQ(PLR_GetColorAtUnderLayer(1, 1), 0x444444);
  EXPECT_EQ(PLR_GetColorAtHistory(1, 1), 0x444444);
  EXPECT_EQ(PLR_GetColorAtHistory(-9, 99), 0x010203);
}

TEST_F(SamplingTest, TraceSamplesSlotZero) {
  EXPECT_EQ(PLR_GetColorAtTrace(0, 0), 0);
  ASSERT_EQ(PLR_CreateLayer(0, 4, 3), 1);
  setPx(0, 2, 1, 0xAB00, 0xCD00, 0xEF00, 0xFFFF);
  EXPECT_EQ(PLR_GetColorAtTrace(2, 1), 0xABCDEF);
  EXPECT_EQ(PLR_GetColorAtTrace(0, 0), -1);  // a new layer is white transparent
}

TEST_F(SamplingTest, MissingStoresGiveZeroAndReadNothing) {
  EXPECT_EQ(PLR_GetColorAtLayer(0, 0, 7), 0);   // empty slot
  EXPECT_EQ(PLR_GetColorAtLayer(0, 0, 64), 0);  // out of range
  EXPECT_EQ(PLR_GetColorAtLayer(0, 0, -1), 0);
  EXPECT_EQ(PLR_GetColorAt(0, 0, nullptr), 0);
  // A layer smaller than the canvas is sampled only where it exists.
  ASSERT_EQ(PLR_CreateLayer(5, 2, 1), 1);
  EXPECT_EQ(PLR_GetColorAtLayer(3, 2, 5), -1);
  // The current layer deleted: no surface to sample.
  PLR_DeleteLayer(1);
  EXPECT_EQ(PLR_GetColorAtSurface(0, 0), 0);
  EXPECT_EQ(PLR_GetRed64(0, 0), 0);
  // No document at all: no back buffer either.
  PLR_DeleteImage();
  EXPECT_EQ(PLR_GetColorAtUnderLayer(0, 0), 0);
  EXPECT_EQ(PLR_GetColorAtHistory(0, 0), 0);
  EXPECT_EQ(PLR_GetColorAtTrace(0, 0), 0);
  EXPECT_EQ(PLR_GetColorAtLayer(0, 0, 5), 0);
  std::vector<uint16_t> buf(16, 0xFFFF);
  EXPECT_EQ(PLR_GetColorAt(0, 0, buf.data()), 0);
  EXPECT_EQ(PLR_GetAlpha64(0, 0), 0);
}
