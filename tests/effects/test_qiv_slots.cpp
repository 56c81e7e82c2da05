// Slot buffers and pictures: store, swap and recall exact; slot words naming no SlotBuffer are
// refused; picture records from script files composited unscaled in a rendered script and scaled
// to the caller's image in an image run; pictures smaller than the working size refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/draw.h"
#include "core/state.h"
#include "library/catalogue.h"
#include "support/qiv_fixture.h"
#include "support/script_writer.h"

namespace {

using qiv::state;
using qivtest::PictureRecord;
using qivtest::ScriptLayout;
using qivtest::TemplateRecord;
using qivtest::TempFile;

class SlotTest : public qivtest::QivTest {
 protected:
  std::vector<uint8_t> Image() {
    const uint8_t* p = state().ImageBuffer.data();
    return std::vector<uint8_t>(p, p + state().imageBytes());
  }
  std::vector<uint8_t> Slot(int k) {
    const uint8_t* p = state().SlotBuffer(k);
    return std::vector<uint8_t>(p, p + state().imageBytes());
  }
};

TEST_F(SlotTest, StoreInvertSwapRecallsTheStoredImage) {
  // Store, Invert, Swap with the same index: IMG is the stored original again, the slot holds the
  // inverted picture; a second swap exchanges them back.
  ASSERT_EQ(QIV_AddEffect(12, 0), 1);
  ASSERT_EQ(QIV_AddEffect(29, 0), 1);
  ASSERT_EQ(QIV_AddEffect(34, 0), 1);
  ASSERT_EQ(QIV_AddEffect(34, 0), 1);
  QIV_SetEffectValue(3, 2, 1);  // the second swap disabled at first
  std::vector<uint8_t> px(9 * 5 * 4);
  qivtest::RandomFill(px, 21);
  std::vector<uint8_t> out = px;
  ASSERT_EQ(QIV_ExecuteScriptOnImage(out.data(), 9, 5), 1);
  EXPECT_EQ(out, px);
  QIV_SetEffectValue(3, 2, 0);
  ASSERT_EQ(QIV_ExecuteScriptOnImage(out.data(), 9, 5), 1);
  for (size_t i = 0; i < px.size(); ++i) ASSERT_EQ(out[i], 255 - px[i]) << i;
}

TEST_F(SlotTest, StoreThenSwapKeepsTheImageAndTheCopy) {
  state().slotBufferCount = 3;
  ASSERT_EQ(QIV_AddEffect(12, 0), 1);
  QIV_SetEffectValue(0, 3, 2);
  ASSERT_EQ(QIV_InitBuffers_WH(6, 4), 1);
  std::vector<uint8_t> px(6 * 4 * 4);
  qivtest::RandomFill(px, 3);
  std::memcpy(state().ImageBuffer.data(), px.data(), px.size());
  qiv::RunEffect(0);
  EXPECT_EQ(Slot(2), px);
  EXPECT_EQ(Slot(0), std::vector<uint8_t>(px.size(), 0));
  QIV_SetEffectValue(0, 1, 34);  // the same record as a swap
  qiv::RunEffect(0);
  EXPECT_EQ(Image(), px);
  EXPECT_EQ(Slot(2), px);
}

TEST_F(SlotTest, SlotWordsNamingNoSlotBufferAreRefused) {
  for (int effect : {12, 34}) {
    for (int bad : {1, -1, 256, INT32_MIN, INT32_MAX}) {
      qivtest::ResetLibrary();
      QIV_Initialize();
      ASSERT_EQ(QIV_AddEffect(effect, 1), 1);  // one slot buffer: index 0
      QIV_SetEffectValue(0, 3, bad);
      ASSERT_EQ(QIV_InitBuffers_WH(4, 4), 1);
      std::memset(state().ImageBuffer.data(), 0x5A, state().imageBytes());
      qiv::RunEffect(0);
      EXPECT_EQ(Image(), std::vector<uint8_t>(64, 0x5A)) << effect << " " << bad;
      EXPECT_EQ(Slot(0), std::vector<uint8_t>(64, 0)) << effect << " " << bad;
    }
  }
}

// A script of one picture record laid over its canvas with BlendMode 12 (normal) at full opacity.
std::vector<uint8_t> PictureScript(int effect, int w, int h, const std::vector<uint8_t>& picture, bool packed,
                                   int disabled = 0) {
  ScriptLayout layout;
  layout.width = w;
  layout.height = h;
  qivtest::ScriptRecord r = PictureRecord(effect, picture, packed);
  r.words[2] = disabled;
  r.words[7] = 12;
  layout.records = {r};
  return qivtest::BuildScript(layout);
}

TEST_F(SlotTest, RenderedScriptCopiesThePictureUnscaled) {
  for (int effect : {40, 47}) {
    const auto picture = qivtest::PatternPicture(5, 4, 8);
    TempFile file(PictureScript(effect, 5, 4, picture, effect == 47));
    ASSERT_EQ(QIV_LoadScriptFromFile(file.path()), 1);
    ASSERT_EQ(QIV_InitBuffers(), 1);
    std::vector<uint8_t> dst(5 * 4 * 4, 0x77);
    ASSERT_EQ(QIV_ExecuteScript(dst.data()), 1);
    // The colour bytes are the picture's; the cleared canvas keeps its fourth byte 0.
    for (size_t i = 0; i < dst.size(); ++i) ASSERT_EQ(dst[i], i % 4 == 3 ? 0 : picture[i]) << effect << " " << i;
    QIV_Finish();
  }
}

TEST_F(SlotTest, ImageRunScalesThePictureByTwo) {
  const auto picture = qivtest::PatternPicture(4, 3, 5);
  TempFile file(PictureScript(40, 4, 3, picture, false));
  ASSERT_EQ(QIV_LoadScriptFromFile(file.path()), 1);
  std::vector<uint8_t> px(8 * 6 * 4);
  qivtest::RandomFill(px, 6);
  const auto before = px;
  ASSERT_EQ(QIV_ExecuteScriptOnImage(px.data(), 8, 6), 1);
  // The bilinear blit of the 4 x 3 picture to 8 x 6: steps of 0.5, so each odd column and row is
  // the mean of its neighbours (truncated), clamped at the last source column and row.
  std::vector<uint8_t> scaled(8 * 6 * 4, 0);
  qiv::BlitScaledPicture(0, 0, 4, 3, 8, 6, 8, 6, picture.data(), scaled.data());
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      const size_t at = (static_cast<size_t>(y) * 8 + x) * 4;
      for (int c = 0; c < 3; ++c) ASSERT_EQ(px[at + c], scaled[at + c]) << x << "," << y;
      ASSERT_EQ(px[at + 3], before[at + 3]);
    }
  }
  // Spot checks by hand: pixel (2, 2) is the picture's (1, 1); (1, 0) halves (0, 0) and (1, 0).
  EXPECT_EQ(px[(2 * 8 + 2) * 4], picture[(1 * 4 + 1) * 4]);
  EXPECT_EQ(px[1 * 4 + 1], (picture[1] + picture[4 + 1]) / 2);
}

TEST_F(SlotTest, DisabledPictureAndWordsEightToTwelveChangeNothing) {
  const auto picture = qivtest::PatternPicture(4, 3, 9);
  TempFile off(PictureScript(47, 4, 3, picture, false, 1));
  ASSERT_EQ(QIV_LoadScriptFromFile(off.path()), 1);
  std::vector<uint8_t> px(4 * 3 * 4);
  qivtest::RandomFill(px, 2);
  const auto before = px;
  ASSERT_EQ(QIV_ExecuteScriptOnImage(px.data(), 4, 3), 1);
  EXPECT_EQ(px, before);
  TempFile on(PictureScript(47, 4, 3, picture, false));
  ASSERT_EQ(QIV_LoadScriptFromFile(on.path()), 1);
  ASSERT_EQ(QIV_ExecuteScriptOnImage(px.data(), 4, 3), 1);
  const auto plain = px;
  px = before;
  ASSERT_EQ(QIV_LoadScriptFromFile(on.path()), 1);
  for (int s = 8; s <= 12; ++s) QIV_SetEffectValue(0, s, -12345 * s);
  ASSERT_EQ(QIV_ExecuteScriptOnImage(px.data(), 4, 3), 1);
  EXPECT_EQ(px, plain);
}

TEST_F(SlotTest, PictureSmallerThanTheWorkingSizeIsRefused) {
  // A picture record added by hand has no picture at all; a script's picture rendered at a larger
  // size than it was stored holds too few pixels to copy.
  ASSERT_EQ(QIV_AddEffect(40, 1), 1);
  QIV_SetEffectValue(0, 7, 12);
  std::vector<uint8_t> px(6 * 6 * 4, 0x31);
  ASSERT_EQ(QIV_ExecuteScriptOnImage(px.data(), 6, 6), 1);
  EXPECT_EQ(px, std::vector<uint8_t>(px.size(), 0x31));
  QIV_Finish();

  const auto picture = qivtest::PatternPicture(4, 3, 1);
  TempFile file(PictureScript(40, 4, 3, picture, false));
  ASSERT_EQ(QIV_LoadScriptFromFile(file.path()), 1);
  ASSERT_EQ(QIV_InitBuffers_WH(5, 3), 1);
  std::vector<uint8_t> dst(5 * 3 * 4, 0x66);
  ASSERT_EQ(QIV_ExecuteScript(dst.data()), 1);
  EXPECT_EQ(dst, std::vector<uint8_t>(dst.size(), 0));  // the cleared canvas, nothing laid on it
  // A hostile head length word moves the picture out of the record: refused, not read past it.
  ASSERT_EQ(QIV_InitBuffers_WH(4, 3), 1);
  for (int head : {-4, 44, 1 << 30}) {
    QIV_SetEffectValue(0, 3, head);
    ASSERT_EQ(QIV_ExecuteScript(dst.data()), 1);
    EXPECT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + 48), std::vector<uint8_t>(48, 0)) << head;
  }
}

}  // namespace
