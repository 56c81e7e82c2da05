// Undo and redo: budget arithmetic, history order, bit-exact restores.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "document/undo.h"
#include "support/engine_fixture.h"

using corvane_test::EngineTest;
using corvane_test::layerCopy;
using plr::doc;

namespace {

std::vector<uint16_t> maskCopy() {
  return std::vector<uint16_t>(doc().mask.pixels, doc().mask.pixels + size_t(doc().width) * doc().height);
}

// Paints a rectangle as a dab would and grows the dirty rectangle.
void paintRect(int x0, int y0, int x1, int y1, uint16_t value) {
  plr::LayerRecord* r = doc().current;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      uint16_t* p = r->pixels + (size_t(y) * r->width + x) * 4;
      p[0] = value;
      p[3] = value;
      doc().mask.pixels[size_t(y) * doc().width + x] = uint16_t(value ^ 0x5555);
    }
  plr::ExtendDirtyRect(x0, y0, x1, y1);
}

int stepsHeld() {
  int n = 0;
  for (const plr::UndoEntry& e : doc().undo.entries) n += e.pixels ? 1 : 0;
  return n;
}

}  // namespace

TEST_F(EngineTest, NoStepWithoutLevelsOrLimit) {
  PLR_SetUndoLevels(0);
  PLR_SaveUndoBuffer();
  EXPECT_STREQ(PLR_GetLastError(), "SaveUndo no rgba");
  EXPECT_EQ(PLR_CanUndo(), 0);
  PLR_SetLastError("None");
  PLR_SetUndoLevels(25);
  doc().undo.budget.limitKB = 0;
  doc().undo.budget.automatic = false;
  PLR_SaveUndoBuffer();
  EXPECT_STREQ(PLR_GetLastError(), "SaveUndo no rgba");
}

TEST_F(EngineTest, LevelAndMegabyteClamps) {
  PLR_SetUndoLevels(1000);
  EXPECT_EQ(doc().undo.levels, 500);
  PLR_SetUndoLevels(-4);
  EXPECT_EQ(doc().undo.levels, 0);
  // Negative megabytes are taken as 0: automatic, three quarters of the free memory.
  EXPECT_GT(PLR_SetUndoMB(-3), 0);
  EXPECT_TRUE(doc().undo.budget.automatic);
  EXPECT_EQ(PLR_SetUndoMB(3), 3072);
  EXPECT_FALSE(doc().undo.budget.automatic);
  EXPECT_EQ(PLR_GetTotalUndoMemory(), 3);
}

TEST_F(EngineTest, BudgetOfOneMegabyteKeepsNineWholeCanvasSteps) {
  // 100 x 100: back buffer 97 KB, each whole-canvas step 78 + 19 = 97 KB. A step is taken
  // while usage + 97 < 1024, so nine steps fit and the tenth evicts the oldest.
  PLR_SetUndoMB(1);
  for (int i = 0; i < 20; ++i) {
    px(1, 0, 0)[0] = uint16_t(i);
    PLR_SaveUndoBuffer();
  }
  EXPECT_EQ(stepsHeld(), 9);
  EXPECT_EQ(doc().undo.budget.usageKB, 97 * 10);
  EXPECT_EQ(PLR_GetCurrentUndoMemory(), 0);
  int undone = 0;
  while (PLR_CanUndo()) {
    PLR_Undo();
    ++undone;
  }
  EXPECT_EQ(undone, 9);
  EXPECT_EQ(px(1, 0, 0)[0], 10);  // state before the eleventh commit
}

TEST_F(EngineTest, FixedLimitBelowBackBufferCostTakesNoStep) {
  PLR_SetUndoMB(1);
  doc().undo.budget.limitKB = 90;  // back buffer alone costs 97 KB
  PLR_SaveUndoBuffer();
  EXPECT_EQ(PLR_CanUndo(), 0);
  EXPECT_STREQ(PLR_GetLastError(), "SaveUndo no rgba");
}

TEST_F(EngineTest, UsageDoesNotDriftWhenEntriesAreFreed) {
  // A 25 x 20 rectangle: the entry adds 4000/1024 + 1000/1024 = 3 KB; freeing it
  // subtracts the same 3 (not 5000/1024 = 4).
  PLR_SetUndoLevels(2);
  for (int i = 0; i < 10; ++i) {
    paintRect(10, 10, 34, 29, uint16_t(100 + i));
    PLR_SaveUndoBuffer();
  }
  EXPECT_EQ(stepsHeld(), 2);
  EXPECT_EQ(doc().undo.budget.usageKB, 97 + 2 * 3);
  PLR_ClearUndo();
  EXPECT_EQ(doc().undo.budget.usageKB, 97);
}

TEST_F(EngineTest, UndoAllRedoAllRestoresLayerAndMaskBitForBit) {
  std::vector<std::vector<uint16_t>> layers{layerCopy(1)}, masks{maskCopy()};
  const int rects[][4] = {{0, 0, 10, 10}, {50, 60, 99, 99}, {20, 5, 70, 30}, {0, 90, 3, 99}};
  for (int i = 0; i < 4; ++i) {
    paintRect(rects[i][0], rects[i][1], rects[i][2], rects[i][3], uint16_t(1000 * (i + 1)));
    PLR_SaveUndoBuffer();
    layers.push_back(layerCopy(1));
    masks.push_back(maskCopy());
  }
  for (int i = 4; i > 0; --i) {
    ASSERT_EQ(PLR_CanUndo(), 1);
    PLR_Undo();
    EXPECT_EQ(layerCopy(1), layers[i - 1]) << i;
    EXPECT_EQ(maskCopy(), masks[i - 1]) << i;
  }
  EXPECT_EQ(PLR_CanUndo(), 0);
  for (int i = 1; i <= 4; ++i) {
    ASSERT_EQ(PLR_CanRedo(), 1);
    PLR_Redo();
    EXPECT_EQ(layerCopy(1), layers[i]) << i;
    EXPECT_EQ(maskCopy(), masks[i]) << i;
  }
  EXPECT_EQ(PLR_CanRedo(), 0);
  // The back buffer follows the layer.
  EXPECT_EQ(0, std::memcmp(doc().undo.back.pixels, doc().slots[1].pixels, 100 * 100 * 8));
}

TEST_F(EngineTest, NewStepDropsRedo) {
  for (int i = 0; i < 3; ++i) {
    paintRect(i * 10, 0, i * 10 + 5, 5, uint16_t(i + 1));
    PLR_SaveUndoBuffer();
  }
  PLR_Undo();
  PLR_Undo();
  EXPECT_EQ(PLR_CanRedo(), 1);
  paintRect(80, 80, 90, 90, 77);
  PLR_SaveUndoBuffer();
  EXPECT_EQ(PLR_CanRedo(), 0);
  EXPECT_EQ(stepsHeld(), 2);
  // The oldest step (the first rectangle) is now at slot 1.
  EXPECT_EQ(doc().undo.entries[1].x0, 0);
  EXPECT_EQ(doc().undo.entries[1].x1, 5);
  EXPECT_EQ(doc().undo.entries[0].x0, 80);
}

TEST_F(EngineTest, EmptyOrThinDirtyRectangleCoversWholeCanvas) {
  PLR_SaveUndoBuffer();  // no dab: whole canvas
  EXPECT_EQ(doc().undo.entries[0].x1, 99);
  EXPECT_EQ(doc().undo.entries[0].y1, 99);
  paintRect(5, 5, 5, 40, 9);  // one pixel wide counts as empty
  PLR_SaveUndoBuffer();
  EXPECT_EQ(doc().undo.entries[0].x0, 0);
  EXPECT_EQ(doc().undo.entries[0].x1, 99);
  // After a commit the dirty rectangle is empty again.
  EXPECT_EQ(doc().undo.dirty.x0, 99);
  EXPECT_EQ(doc().undo.dirty.x1, 0);
}

TEST_F(EngineTest, ExtendDirtyRectClipsToCanvas) {
  plr::ExtendDirtyRect(-10, -5, 150, 20);
  EXPECT_EQ(doc().undo.dirty.x0, 0);
  EXPECT_EQ(doc().undo.dirty.y0, 0);
  EXPECT_EQ(doc().undo.dirty.x1, 99);
  EXPECT_EQ(doc().undo.dirty.y1, 20);
}

TEST_F(EngineTest, UndoSwitchesBackToTheStepsLayer) {
  ASSERT_EQ(PLR_CreateLayer(3, 100, 100), 1);
  ASSERT_EQ(PLR_CreateLayer(5, 100, 100), 1);
  PLR_SetLayer(3);
  const auto before = layerCopy(3);
  paintRect(1, 1, 20, 20, 4242);
  PLR_SaveUndoBuffer();
  PLR_SetLayer(5);
  PLR_Undo();
  EXPECT_EQ(PLR_GetLayerNum(), 3);
  EXPECT_EQ(layerCopy(3), before);
}

TEST_F(EngineTest, StepOnDeletedOrResizedLayerIsSkipped) {
  ASSERT_EQ(PLR_CreateLayer(3, 100, 100), 1);
  PLR_SetLayer(3);
  paintRect(1, 1, 20, 20, 4242);
  PLR_SaveUndoBuffer();
  PLR_SetLayer(1);
  const auto layer1 = layerCopy(1);
  ASSERT_EQ(PLR_CreateLayer(3, 10, 10), 1);  // resized
  PLR_Undo();
  EXPECT_EQ(PLR_GetLayerNum(), 1);
  EXPECT_EQ(layerCopy(1), layer1);
  EXPECT_EQ(PLR_CanRedo(), 1);
  PLR_DeleteLayer(3);
  PLR_Redo();
  EXPECT_EQ(layerCopy(1), layer1);
}

TEST_F(EngineTest, SingleLevelReplacesTheOnlyStep) {
  PLR_SetUndoLevels(1);
  for (int i = 0; i < 3; ++i) {
    paintRect(0, 0, 10, 10, uint16_t(i + 1));
    PLR_SaveUndoBuffer();
  }
  EXPECT_EQ(stepsHeld(), 1);
  PLR_Undo();
  EXPECT_EQ(px(1, 0, 0)[0], 2);
  EXPECT_EQ(PLR_CanUndo(), 0);
}

TEST_F(EngineTest, MissingMaskBlockLeavesMaskAlone) {
  paintRect(0, 0, 10, 10, 5);
  pf::failAllocationsAfter(1);  // pixel block yes, mask block no
  PLR_SaveUndoBuffer();
  pf::failAllocationsAfter(-1);
  ASSERT_NE(doc().undo.entries[0].pixels, nullptr);
  EXPECT_EQ(doc().undo.entries[0].mask, nullptr);
  EXPECT_EQ(doc().undo.budget.usageKB, 97 + (11 * 11 * 8) / 1024);
  const auto mask = maskCopy();
  PLR_Undo();
  EXPECT_EQ(maskCopy(), mask);
  EXPECT_EQ(px(1, 0, 0)[0], 0xFFFF);
}

TEST_F(EngineTest, UndoOfStepWithoutMaskBlockStillRefreshesBackMask) {
  // The mask is left alone, but the back mask still follows it inside the rectangle, so the
  // next step saves the mask as it really was.
  paintRect(0, 0, 10, 10, 5);
  pf::failAllocationsAfter(1);  // pixel block yes, mask block no
  PLR_SaveUndoBuffer();
  pf::failAllocationsAfter(-1);
  ASSERT_EQ(doc().undo.entries[0].mask, nullptr);
  doc().mask.pixels[5 * 100 + 5] = 0x1234;  // a mask operation: no dab, no back buffer refresh
  PLR_Undo();
  EXPECT_EQ(doc().mask.pixels[5 * 100 + 5], 0x1234);
  EXPECT_EQ(doc().undo.back.mask[5 * 100 + 5], 0x1234);
  PLR_Redo();
  EXPECT_EQ(doc().mask.pixels[5 * 100 + 5], 0x1234);
  EXPECT_EQ(doc().undo.back.mask[5 * 100 + 5], 0x1234);
}

TEST(UndoWithoutDocument, DoesNothing) {
  PLR_DeleteImage();
  PLR_SetUndoLevels(5);
  PLR_SetUndoMB(1);
  PLR_SaveUndoBuffer();
  PLR_Undo();
  PLR_Redo();
  PLR_SaveUndoBackBuffer(1);
  EXPECT_EQ(PLR_CanUndo(), 0);
  EXPECT_EQ(PLR_CanRedo(), 0);
}
