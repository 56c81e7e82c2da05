// Every effect test starts from a library as freshly loaded: empty list, no buffers,
// generators at their load state, lookup tables built.
#pragma once

#include <gtest/gtest.h>

#include "core/random.h"
#include "core/state.h"
#include "qiv.h"

namespace qivtest {

inline void ResetLibrary() {
  QIV_Finish();
  qiv::ResetRandomGenerators();
  qiv::LibraryState& s = qiv::state();
  s.GeneratorSelector = 0;
  s.WorkingWidth = s.WorkingHeight = 0;
  s.PictureWidth = s.PictureHeight = 0;
  s.CurrentWrapFlag = 0;
  s.SampleCursor = 0;
  s.header = qiv::ScriptHeader{};
}

class QivTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLibrary();
    QIV_Initialize();
  }
  void TearDown() override { ResetLibrary(); }
};

}  // namespace qivtest
