// Hostile parameter words over the tone, neighbourhood, slot and picture effects: every word of
// every template set to extreme and edge values, with and without wrapping, on small pictures.
// Each run must stay inside its buffers (the sanitizer build checks), finish quickly, keep the
// buffers and fourth bytes its family leaves alone, and write back clamps idempotently.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/state.h"
#include "library/catalogue.h"
#include "support/qiv_fixture.h"

namespace {

using qiv::state;

const int32_t kHostile[] = {INT32_MIN, INT32_MIN + 1, -1000000, -65536, -257, -1, 0,       1,
                            2,         3,             255,      256,    1531, 65536, 1000000, INT32_MAX};

class SweepTest : public qivtest::QivTest {
 protected:
  void Fill(uint8_t* p, uint32_t seed) {
    std::mt19937 rng(seed);
    for (size_t i = 0; i < state().imageBytes(); ++i) p[i] = static_cast<uint8_t>(rng());
  }
  std::vector<uint8_t> Copy(const uint8_t* p) { return std::vector<uint8_t>(p, p + state().imageBytes()); }
};

TEST_F(SweepTest, EveryWordAtEveryHostileValue) {
  using F = qiv::EffectFamily;
  int runs = 0;
  const double seconds = qivtest::Seconds([&] {
    for (int n = 1; n <= 59; ++n) {
      const qiv::EffectInfo& e = *qiv::FindEffect(n);
      if (e.family != F::ToneColour && e.family != F::Neighbourhood && e.family != F::SlotPicture) continue;
      const int words = qiv::FindTemplate(n)->wordCount();
      for (int slot = qiv::kSlotFirstParameter; slot < words; ++slot) {
        for (int32_t value : kHostile) {
          for (int wrap : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "effect " << n << " word " << slot << " = " << value << " wrap " << wrap);
            qivtest::ResetLibrary();
            QIV_Initialize();
            ASSERT_EQ(QIV_AddEffect(n, wrap), 1);
            QIV_SetEffectValue(0, slot, value);
            state().slotBufferCount = 2;
            ASSERT_EQ(QIV_InitBuffers_WH(7, 5), 1);
            state().CurrentWrapFlag = wrap;
            Fill(state().ImageBuffer.data(), 1);
            Fill(state().LayerBuffer.data(), 2);
            Fill(state().SlotBuffer(0), 3);
            Fill(state().SlotBuffer(1), 4);
            const auto img = Copy(state().ImageBuffer.data()), layer = Copy(state().LayerBuffer.data());
            const auto s0 = Copy(state().SlotBuffer(0)), s1 = Copy(state().SlotBuffer(1));
            qiv::RunEffect(0);
            ++runs;
            const auto out = Copy(state().ImageBuffer.data());
            if (e.fourthByte == qiv::FourthByte::Never) {
              for (size_t i = 3; i < out.size(); i += 4) ASSERT_EQ(out[i], img[i]);
            }
            if (e.family == F::ToneColour) {
              ASSERT_EQ(Copy(state().LayerBuffer.data()), layer);
            }
            if (!e.writesSlot) {
              ASSERT_EQ(Copy(state().SlotBuffer(0)), s0);
              ASSERT_EQ(Copy(state().SlotBuffer(1)), s1);
            }
            // Clamped words are written back once: a second run leaves every word as it is.
            std::vector<int32_t> after;
            for (int s = 0; s < words; ++s) after.push_back(QIV_GetEffectValue(0, s));
            qiv::RunEffect(0);
            for (int s = 0; s < words; ++s) ASSERT_EQ(QIV_GetEffectValue(0, s), after[static_cast<size_t>(s)]);
          }
        }
      }
    }
  });
  EXPECT_GT(runs, 1000);
  EXPECT_LT(seconds, 30.0);
}

}  // namespace
