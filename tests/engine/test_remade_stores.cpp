// State that points into the per-document stores (positions, counters, references) must
// not outlive the stores: PLR_CreateImage, PLR_NewSize and PLR_DeleteImage remake or free
// them, often at another brush limit or canvas size. Each case first leaves such state
// behind under a large store, then remakes the stores smaller and uses them again through
// the public calls (under AddressSanitizer a stale position shows as an over-read).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "document/document.h"
#include "document/fast_paths.h"
#include "paint/dab_internal.h"
#include "support/engine_fixture.h"

using corvane_test::EngineTest;
using plr::doc;

namespace {

class RemadeStores : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    savedFast_ = plr::fastPathsEnabled();
  }
  void TearDown() override {
    plr::setFastPathsEnabled(savedFast_);
    EngineTest::TearDown();
  }

  // A grit brush under the document's brush limit, then dabs until the pattern position
  // lies at least 20 rows into the (limit + 25)^2 patterns.
  static void placeDeepPattern() {
    PLR_SetSize(8);
    PLR_SetTool(1.0f, 2, 200, 200, 0, 0, 1, 0, 0, 0, 0, 0, 0, "", "", 0);
    PLR_SetAlpha(100);
    PLR_SetDensity(256);
    PLR_SetMixMode(32, 255);
    PLR_SetColor(200, 10, 10);
    const plr::ToolGroup& t = doc().tool;
    for (int i = 0; i < 2000 && t.patternOffset / doc().maxBrush < 20; ++i) {
      PLR_DecDrawingLength();
      PLR_DrawDabGrit(50, 50);
    }
    ASSERT_GE(t.patternOffset / doc().maxBrush, 20);
  }

  // Bytes past the pattern position that a dab of the current size may read.
  static bool positionInsidePatterns() {
    const plr::EngineDocument& d = doc();
    const plr::ToolGroup& t = d.tool;
    const size_t bytes = size_t(d.maxBrush + plr::kPatternOffsetRange) * size_t(d.maxBrush + plr::kPatternOffsetRange);
    const uint8_t* at = plr::dabPatternAtPosition(t);
    for (const uint8_t* p : t.dabitPatterns) {
      if (!p || at < p || at >= p + bytes) continue;
      const size_t reach = size_t(at - p) + size_t(t.size > 0 ? t.size - 1 : 0) * size_t(d.maxBrush + 1);
      return reach < bytes;
    }
    return false;
  }

  // Grit dabs of every kind at the current position: the row kernels, the reference
  // kernel and the mask maker.
  static void gritDabs() {
    PLR_SetSize(8);
    for (bool fast : {true, false}) {
      plr::setFastPathsEnabled(fast);
      PLR_DrawDabGrit(50, 50);
      PLR_DrawDabGrit(3, 97);
    }
    PLR_SetMaskMakerOn();
    PLR_DrawDabGrit(50, 50);
  }

  bool savedFast_ = true;
};

}  // namespace

TEST_F(RemadeStores, GritPositionStartsAgainWhenThePatternsAreRemade) {
  struct Remake {
    const char* name;
    std::function<void()> run;
  } remakes[] = {
      {"new size", [] { PLR_NewSize(nullptr, 100, 100, 8, 32); }},
      {"create", [] {
         PLR_CreateImage(nullptr, 100, 100, 8, 32);
         ASSERT_EQ(PLR_CreateLayer(1, 100, 100), 1);
         PLR_SetLayer(1);
       }},
      {"delete and create", [] {
         PLR_DeleteImage();
         PLR_CreateImage(nullptr, 100, 100, 8, 32);
         ASSERT_EQ(PLR_CreateLayer(1, 100, 100), 1);
         PLR_SetLayer(1);
       }},
  };
  for (const Remake& r : remakes) {
    makeDocument(100, 100, 64);
    placeDeepPattern();
    r.run();
    ASSERT_EQ(doc().maxBrush, 8) << r.name;
    const plr::ToolGroup& t = doc().tool;
    EXPECT_EQ(t.patternPlaced, 0) << r.name;
    EXPECT_EQ(t.patternOffset, 0) << r.name;
    PLR_SetSize(8);
    EXPECT_TRUE(positionInsidePatterns()) << r.name;
    gritDabs();
    // The next positions are drawn for the new limit.
    for (int i = 0; i < 50; ++i) {
      PLR_DecDrawingLength();
      PLR_DrawDabGrit(50, 50);
      ASSERT_TRUE(positionInsidePatterns()) << r.name << " dab " << i;
    }
  }
}

TEST_F(RemadeStores, DeletedDocumentKeepsNoPatternPosition) {
  makeDocument(100, 100, 64);
  placeDeepPattern();
  PLR_DeleteImage();
  EXPECT_EQ(doc().tool.patternPlaced, 0);
  EXPECT_EQ(doc().tool.patternOffset, 0);
  PLR_DrawDabGrit(50, 50);  // no stores: nothing happens
}
