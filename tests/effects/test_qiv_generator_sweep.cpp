// Hostile parameter words over the seventeen generators (brush-drawn, structured and fill)
// on 1 x 1, 2 x 3 and 64 x 40 pictures, wrapped and clipped: no run may crash, read or
// write outside its buffers (the sanitizer build checks), take long, or change the fourth
// byte of the picture.
#include <gtest/gtest.h>

#include "support/effect_sweep.h"

namespace {

const std::vector<int> kGenerators = {1, 2, 3, 4, 37, 43, 42, 58, 59, 5, 11, 20, 21, 24, 48, 53, 55};

std::string FourthByteKept(const qivtest::SweepRun&, const std::vector<uint8_t>& before,
                           const std::vector<uint8_t>& after) {
  for (size_t i = 3; i < before.size(); i += 4)
    if (before[i] != after[i]) return "fourth byte of pixel " + std::to_string(i / 4) + " changed";
  return {};
}

class GeneratorSweep : public ::testing::TestWithParam<int> {};

qivtest::SweepPlan Plan(int effect) {
  qivtest::SweepPlan plan;
  plan.effects = {effect};
  plan.sizes = {{1, 1}, {2, 3}, {64, 40}};
  // Few and small items, so that the brush radii of 255 and more (each stamp 572 x 572,
  // wrapped over the picture as often as it covers it) and the counts of 2^31 - 1 stay quick
  // under the sanitizers; grey Fractal Plasma makes one draw per cell instead of three.
  plan.baseline = {{1, {{4, 3}, {5, 8}}},
                   {2, {{4, 3}, {5, 2}}},
                   {3, {{4, 3}, {5, 4}, {6, 4}}},
                   {4, {{4, 2}, {5, 3}, {6, 4}}},
                   {37, {{4, 3}, {5, 16}}},
                   {43, {{4, 8}}},
                   {58, {{4, 2}, {6, 1}}},
                   {20, {{4, 6}, {5, 8}}},
                   {42, {{3, 1}, {4, 1}, {6, 2}, {12, 16}}},
                   {55, {{11, 1}}}};
  return plan;
}

TEST_P(GeneratorSweep, HostileWordsRunSafelyAndQuickly) {
  const auto problems = qivtest::RunParameterSweep(Plan(GetParam()), FourthByteKept);
  for (const auto& p : problems) ADD_FAILURE() << p;
}

// The LCG gives 0 for ranges of 0 or less where the subtractive generator gives negatives.
TEST_P(GeneratorSweep, HostileWordsUnderTheSecondGenerator) {
  qivtest::SweepPlan plan = Plan(GetParam());
  plan.sizes = {{2, 3}};
  plan.generatorSelector = 0;
  const auto problems = qivtest::RunParameterSweep(plan, FourthByteKept);
  for (const auto& p : problems) ADD_FAILURE() << p;
}

INSTANTIATE_TEST_SUITE_P(Generators, GeneratorSweep, ::testing::ValuesIn(kGenerators),
                         [](const ::testing::TestParamInfo<int>& i) { return "Effect" + std::to_string(i.param); });

}  // namespace
