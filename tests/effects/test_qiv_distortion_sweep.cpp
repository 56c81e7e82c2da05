// Hostile parameter words over every resampling distortion and pixel rearrangement on tiny
// pictures: each word alone, all words at once and seeded mixes, with and without wrapping.
// Nothing may crash, read or write outside (the sanitizer build checks), run long, or touch
// the fourth byte where the effect leaves it alone.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/effect_rig.h"

namespace {

using qivtest::Picture;

constexpr int kEffects[] = {6, 13, 14, 16, 45, 49, 50, 51, 54, 17, 18, 22, 38, 39, 41, 44, 52, 56};
constexpr double kRunLimitSeconds = 2.0;

class DistortionSweep : public qivtest::EffectRig {
 protected:
  std::vector<int32_t> Hostile(int w, int h) {
    return {INT32_MIN, -1, 0, 1, 255, 256, w, h, INT32_MAX};
  }

  // One run with the words given (slot, value); checks time and the fourth byte.
  void RunOnce(int effect, int w, int h, int wrap, const qivtest::Words& words) {
    Rig(effect, w, h, wrap, 2);
    Set(words);
    const Picture in = Noise(w, h, static_cast<uint32_t>(effect * 7 + w));
    Load(in);
    LoadSlot(0, Noise(w, h, 91));
    LoadSlot(1, Noise(w, h, 92));
    const double seconds = qivtest::Seconds([] { qiv::RunEffect(0); });
    ASSERT_LT(seconds, kRunLimitSeconds) << "effect " << effect << " on " << w << " x " << h;
    if (qiv::FindEffect(effect)->fourthByte == qiv::FourthByte::Never) {
      const Picture out = Image();
      for (size_t i = 3; i < out.px.size(); i += 4) ASSERT_EQ(out.px[i], in.px[i]) << "effect " << effect;
    }
  }
};

TEST_F(DistortionSweep, HostileWordsOnTinyPictures) {
  std::mt19937 rng(2026);
  // Both kernel paths: the reference ones run when CORVANE_NO_FAST_PATHS is set.
  for (bool fast : {true, false}) {
    qiv::SetPrimFastPaths(fast);
    for (int effect : kEffects) {
      const int words = qiv::FindTemplate(effect)->wordCount();
      for (auto [w, h] : {std::pair{1, 1}, std::pair{2, 3}, std::pair{64, 40}}) {
        const std::vector<int32_t> values = Hostile(w, h);
        for (int wrap : {0, 1}) {
          SCOPED_TRACE(testing::Message() << "effect " << effect << " " << w << " x " << h << " wrap " << wrap
                                          << (fast ? " fast" : " reference"));
          for (int slot = 3; slot < words; ++slot)
            for (int32_t v : values) {
              SCOPED_TRACE(testing::Message() << "slot " << slot << " = " << v);
              RunOnce(effect, w, h, wrap, {{slot, v}});
              if (HasFatalFailure()) return;
            }
          for (int32_t v : values) {
            qivtest::Words all;
            for (int slot = 3; slot < words; ++slot) all.push_back({slot, v});
            SCOPED_TRACE(testing::Message() << "every word = " << v);
            RunOnce(effect, w, h, wrap, all);
            if (HasFatalFailure()) return;
          }
          for (int mix = 0; mix < 12; ++mix) {
            qivtest::Words some;
            for (int slot = 3; slot < words; ++slot) some.push_back({slot, values[rng() % values.size()]});
            SCOPED_TRACE(testing::Message() << "mix " << mix);
            RunOnce(effect, w, h, wrap, some);
            if (HasFatalFailure()) return;
          }
        }
      }
    }
  }
}

}  // namespace
