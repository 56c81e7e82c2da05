// The pick-up buffer: fills from a surface mixed with the paint colour (values worked out
// from (p x (256 - strength) + c x strength) >> 8, colour + 1 capped at 0xFF00), clipping
// at the canvas edges, the surface shortcuts, and the four in-place filters.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "document/document.h"
#include "support/engine_fixture.h"

using corvane_test::EngineTest;
using plr::doc;

namespace {

struct Px {
  uint16_t v[4];
  bool operator==(const Px& o) const { return std::memcmp(v, o.v, 8) == 0; }
};
std::ostream& operator<<(std::ostream& os, const Px& p) {
  return os << std::hex << "(" << p.v[0] << ", " << p.v[1] << ", " << p.v[2] << ", " << p.v[3] << ")" << std::dec;
}

class PickupTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    PLR_SetSize(10);
    PLR_SetBlendStrength(128);  // the tool picks up
    PLR_SetColor(255, 0, 0);
    fillBuffer({{0x1111, 0x2222, 0x3333, 0x4444}});
  }
  static Px buf(int c, int r) {
    Px p;
    std::memcpy(p.v, doc().pickup.pixels + (size_t(r) * doc().maxBrush + c) * 4, 8);
    return p;
  }
  static void setBuf(int c, int r, Px p) {
    std::memcpy(doc().pickup.pixels + (size_t(r) * doc().maxBrush + c) * 4, p.v, 8);
  }
  static void fillBuffer(Px p) {
    for (int r = 0; r < doc().maxBrush; ++r)
      for (int c = 0; c < doc().maxBrush; ++c) setBuf(c, r, p);
  }
  static void fillLayer(int slot, Px p) {
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) setPx(slot, x, y, p.v[0], p.v[1], p.v[2], p.v[3]);
  }
};

TEST_F(PickupTest, FillMixesSurfaceAndColour) {
  const struct {
    const char* name;
    Px surface;
    int strength, flag;
    Px want;
  } cases[] = {
      {"strength 0 raises opaque colour by 1", {{0x1000, 0, 0xFFFF, 0xFFFF}}, 0, 0, {{0x1001, 0x0001, 0xFF00, 0xFFFF}}},
      {"strength 0 keeps partial alpha", {{0x1000, 0x2000, 0x3000, 0x1234}}, 0, 0, {{0x1001, 0x2001, 0x3001, 0x1234}}},
      {"transparent takes the colour, strength 0", {{9, 9, 9, 0}}, 0, 0, {{0xFF00, 0, 0, 0}}},
      {"transparent with flag, strength 0", {{9, 9, 9, 0}}, 0, 1, {{0xFF00, 0, 0, 0}}},
      {"strength 128 with red", {{0x2000, 0x4000, 0x6000, 0xFFFF}}, 128, 0, {{0x8F81, 0x2001, 0x3001, 0xFFFF}}},
      {"strength 128 half alpha", {{0x2000, 0x4000, 0x6000, 0x8000}}, 128, 0, {{0x8F81, 0x2001, 0x3001, 0xBFFF}}},
      {"transparent, strength 100", {{9, 9, 9, 0}}, 100, 0, {{0xFF00, 0, 0, 0x6400}}},
      {"transparent, strength 100 with flag", {{9, 9, 9, 0}}, 100, 0x301, {{0xFF00, 0, 0, 0x9C00}}},
      {"flag uses its low byte only", {{9, 9, 9, 0}}, 100, 0x300, {{0xFF00, 0, 0, 0x6400}}},
      {"strength 256 gives transparent alpha 0", {{9, 9, 9, 0}}, 256, 0, {{0xFF00, 0, 0, 0}}},
      {"strength 256 over opaque is the colour", {{0x1234, 0x5678, 0x9ABC, 0xFFFF}}, 256, 0, {{0xFF00, 0x0001, 0x0001, 0xFFFF}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fillLayer(1, c.surface);
    fillBuffer({{0x1111, 0x2222, 0x3333, 0x4444}});
    PLR_CopyBlendBufferSurface(50, 50, c.strength, c.flag);
    EXPECT_EQ(buf(0, 0), c.want);
    EXPECT_EQ(buf(9, 9), c.want);
    EXPECT_EQ(buf(10, 0), (Px{{0x1111, 0x2222, 0x3333, 0x4444}}));  // outside the size x size square
  }
}

TEST_F(PickupTest, NothingWhileTheToolDoesNotPickUp) {
  PLR_SetBlendStrength(0);
  fillLayer(1, {{1, 2, 3, 0xFFFF}});
  PLR_CopyBlendBufferSurface(50, 50, 128, 1);
  PLR_DoCopyBlendBuffer(50, 50, doc().slots[1].pixels, 0, 0);
  EXPECT_EQ(buf(3, 3), (Px{{0x1111, 0x2222, 0x3333, 0x4444}}));
}

TEST_F(PickupTest, WindowClippedAtTheCornerMarksTheOffCanvasPart) {
  for (int flag : {1, 0}) {
    SCOPED_TRACE(flag);
    fillBuffer({{0x1111, 0x2222, 0x3333, 0x4444}});
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) setPx(1, x, y, uint16_t(x * 100), uint16_t(y * 100), 0, 0xFFFF);
    PLR_CopyBlendBufferSurface(0, 0, 0, flag);
    // Rows and columns 0..4 lie off the canvas: colour kept, alpha by the flag.
    const uint16_t offAlpha = flag ? 0xFFFF : 0;
    EXPECT_EQ(buf(0, 0), (Px{{0x1111, 0x2222, 0x3333, offAlpha}}));
    EXPECT_EQ(buf(9, 4), (Px{{0x1111, 0x2222, 0x3333, offAlpha}}));
    EXPECT_EQ(buf(4, 9), (Px{{0x1111, 0x2222, 0x3333, offAlpha}}));
    // Buffer (5 + x, 5 + y) from canvas (x, y).
    EXPECT_EQ(buf(5, 5), (Px{{1, 1, 1, 0xFFFF}}));
    EXPECT_EQ(buf(9, 7), (Px{{401, 201, 1, 0xFFFF}}));
    EXPECT_EQ(buf(10, 10), (Px{{0x1111, 0x2222, 0x3333, 0x4444}}));
  }
  // The far corner, and windows wholly off the canvas or at extreme positions.
  PLR_CopyBlendBufferSurface(99, 99, 0, 1);
  EXPECT_EQ(buf(0, 0), (Px{{9401, 9401, 1, 0xFFFF}}));  // canvas (94, 94)
  EXPECT_EQ(buf(9, 9).v[3], 0xFFFF);
  EXPECT_EQ(buf(9, 9).v[0], 401);  // off the canvas: the colour of the earlier fill stays
  PLR_CopyBlendBufferSurface(-1000, 5000, 0, 0);
  PLR_CopyBlendBufferSurface(std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), 0, 0);
  EXPECT_EQ(buf(9, 9).v[3], 0);
}

TEST_F(PickupTest, SurfaceShortcuts) {
  ASSERT_EQ(PLR_CreateLayer(3, 100, 100), 1);
  fillLayer(3, {{0x3000, 0x3000, 0x3000, 0xFFFF}});
  fillLayer(1, {{0x1000, 0x1000, 0x1000, 0xFFFF}});
  PLR_SaveUndoBackBuffer(1);  // the layer as it was before the stroke
  fillLayer(1, {{0x5000, 0x5000, 0x5000, 0xFFFF}});

  PLR_CopyBlendBufferLayer(3, 50, 50, 0);
  EXPECT_EQ(buf(2, 2).v[0], 0x3001);
  PLR_CopyBlendBufferUnderLayer(50, 50, 0);
  EXPECT_EQ(buf(2, 2).v[0], 0x1001);
  fillBuffer({{0, 0, 0, 0}});
  PLR_CopyBlendBufferHistory(50, 50, 0);
  EXPECT_EQ(buf(2, 2).v[0], 0x1001);
  PLR_CopyBlendBufferSurface(50, 50, 0, 0);
  EXPECT_EQ(buf(2, 2).v[0], 0x5001);

  // Slot 0 (the tracing source) has no pixels: nothing. Then it has.
  fillBuffer({{7, 7, 7, 7}});
  PLR_CopyBlendBufferTrace(50, 50, 0);
  EXPECT_EQ(buf(2, 2).v[0], 7);
  ASSERT_EQ(PLR_CreateLayer(0, 100, 100), 1);
  fillLayer(0, {{0x0800, 0, 0, 0xFFFF}});
  PLR_CopyBlendBufferTrace(50, 50, 0);
  EXPECT_EQ(buf(2, 2).v[0], 0x0801);

  // Slots out of range, empty, or of another size, and a null source: nothing.
  fillBuffer({{7, 7, 7, 7}});
  PLR_CopyBlendBufferLayer(-1, 50, 50, 0);
  PLR_CopyBlendBufferLayer(64, 50, 50, 0);
  PLR_CopyBlendBufferLayer(9, 50, 50, 0);
  ASSERT_EQ(PLR_CreateLayer(4, 10, 10), 1);
  PLR_CopyBlendBufferLayer(4, 50, 50, 0);
  PLR_DoCopyBlendBuffer(50, 50, nullptr, 0, 0);
  EXPECT_EQ(buf(2, 2).v[0], 7);
}

TEST_F(PickupTest, Filters) {
  const Px start = {{0x1000, 0x8000, 0xF000, 0x4321}};
  const struct {
    int kind, level;
    Px want;
  } cases[] = {
      {289, 0, {{0x8000, 0x8000, 0x8000, 0x4321}}},    // (0x1000 + 0x8000 + 0xF000) div 3
      {290, 0, {{0xEFFF, 0x7FFF, 0x0FFF, 0x4321}}},
      {291, 50, {{0, 0x8000, 0xF000, 0x4321}}},        // t = 32767
      {291, 100, {{0, 0, 0, 0x4321}}},
      {292, 100, {{0x1000, 0x8000, 0xF000, 0x4321}}},  // t = 65535: nothing is above it
      {292, 50, {{0x1000, 0xFF00, 0xFF00, 0x4321}}},
      {292, -1, {{0xFF00, 0xFF00, 0xFF00, 0x4321}}},
      {291, 1000000, {{0, 0, 0, 0x4321}}},
      {288, 50, {{0x1000, 0x8000, 0xF000, 0x4321}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.level);
    fillBuffer(start);
    PLR_FilterBlendBuffer(c.kind, c.level);
    EXPECT_EQ(buf(0, 0), c.want);
    EXPECT_EQ(buf(9, 9), c.want);
    EXPECT_EQ(buf(10, 3), start);  // only the size x size square
  }
}

TEST_F(PickupTest, WithoutADocumentNothingHappens) {
  PLR_DeleteImage();
  PLR_CopyBlendBufferSurface(5, 5, 0, 0);
  PLR_CopyBlendBufferUnderLayer(5, 5, 0);
  PLR_FilterBlendBuffer(289, 0);
  std::vector<uint16_t> src(100 * 100 * 4, 0xFFFF);
  PLR_DoCopyBlendBuffer(5, 5, src.data(), 0, 0);
}

}  // namespace
