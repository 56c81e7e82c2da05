// A small document for engine tests: canvas w x h, layer 1 current, undo ready.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "document/document.h"
#include "pelorin.h"
#include "platform/host/memory.h"

namespace corvane_test {

// A copy of a slot's pixels, for before/after comparisons.
inline std::vector<uint16_t> layerCopy(int slot) {
  // The slot must have pixels. The size counts uint16_t values, four to a pixel, not bytes.
  const plr::LayerRecord& r = plr::doc().slots[slot];
  return std::vector<uint16_t>(r.pixels, r.pixels + size_t(r.width) * r.height * 4);
}

// Every pixel of a slot set to one 16-bit colour.
inline void fillLayer(int slot, uint16_t r, uint16_t g, uint16_t b, uint16_t a) {
  plr::LayerRecord& l = plr::doc().slots[slot];
  for (size_t i = 0; i < size_t(l.width) * l.height; ++i) {
    l.pixels[4 * i] = r;
    l.pixels[4 * i + 1] = g;
    l.pixels[4 * i + 2] = b;
    l.pixels[4 * i + 3] = a;
  }
}

// The selection mask set to one value everywhere.
inline void setMaskEverywhere(uint16_t m) {
  for (size_t i = 0; i < size_t(plr::doc().width) * plr::doc().height; ++i) plr::doc().mask.pixels[i] = m;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { makeDocument(100, 100); }
  void TearDown() override {
    // Resets the allocation failure setting first, so that it can't carry over from one test into
    // the next.
    pf::failAllocationsAfter(-1);
    PLR_DeleteImage();
  }

  // Deletes the old image first, so a test can call it again for another size. ASSERT_EQ leaves
  // only this function, so a test that calls it directly runs on after a failure.
  void makeDocument(int w, int h, int maxBrush = 64) {
    PLR_DeleteImage();
    PLR_SetRandomSeed(12345);
    PLR_SetLastError("None");
    PLR_CreateImage(nullptr, w, h, maxBrush, 32);
    ASSERT_EQ(PLR_CreateLayer(1, w, h), 1);
    PLR_SetLayerOptions(1, 1, 0, 100, "Normal");
    PLR_SetLayer(1);
    PLR_SetUndoLevels(25);
    PLR_SetUndoMB(256);
  }

  static uint16_t* px(int slot, int x, int y) {
    plr::LayerRecord& r = plr::doc().slots[slot];
    // Rows are r.width pixels long: in a 100-wide layer, (3, 2) is value (200 + 3) * 4 = 812.
    // Coordinates are not checked.
    return r.pixels + (size_t(y) * r.width + x) * 4;
  }
  static void setPx(int slot, int x, int y, uint16_t r, uint16_t g, uint16_t b, uint16_t a) {
    uint16_t* p = px(slot, x, y);
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
  }
};

}  // namespace corvane_test
