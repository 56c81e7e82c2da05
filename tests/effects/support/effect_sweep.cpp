/*
 * Builds hostile-word runs as nested loops over effect, picture size, wrap flag, parameter slot
 * and value, and gathers the failures as text. Each run starts from a freshly reset library and
 * its own copy of the picture, so no pixels carry over from one run to the next. Nothing stops the
 * sweep early: an unknown effect or a failed run adds a line and the loops go on.
 */
#include "support/effect_sweep.h"

#include <chrono>
#include <random>
#include <sstream>

#include "core/random.h"
#include "core/state.h"
#include "qiv.h"
#include "support/qiv_fixture.h"

namespace qivtest {

std::vector<int64_t> HostileWords() {
  return {INT32_MIN, -1, 0, 1, 255, 256, kSweepWidth, kSweepHeight, INT32_MAX};
}

namespace {

std::string Describe(const SweepRun& r) {
  std::ostringstream o;
  o << "effect " << r.effect << " on " << r.w << " x " << r.h << (r.wrap ? " wrapped" : " clipped") << ", word "
    << r.slot << " = " << r.value;
  return o.str();
}

}  // namespace

std::vector<std::string> RunParameterSweep(const SweepPlan& plan, const SweepCheck& check) {
  std::vector<std::string> problems;
  for (int effect : plan.effects) {
    // Effect numbers count from 1, so effect 1 reads index 0. A negative number casts to a huge
    // size_t and fails the size test; 0 is caught by the second test.
    const qiv::EffectTemplate* t = qiv::BuiltInTemplates().size() >= static_cast<size_t>(effect) && effect >= 1
                                       ? &qiv::BuiltInTemplates()[static_cast<size_t>(effect - 1)]
                                       : nullptr;
    if (!t) {
      problems.push_back("no template for effect " + std::to_string(effect));
      continue;
    }
    for (const auto& [w, h] : plan.sizes) {
      std::vector<uint8_t> picture(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
      // Reseeded for each size, so every wrap, slot and value at that size starts from the same
      // bytes.
      std::mt19937 rng(plan.seed);
      for (auto& b : picture) b = static_cast<uint8_t>(rng());
      for (int wrap : plan.wraps) {
        for (int slot = qiv::kSlotFirstParameter; slot < t->wordCount(); ++slot) {
          for (int64_t v : plan.values) {
            SweepRun run{effect, w, h, wrap, slot, 0, 0};
            // The two markers lie above the 32-bit range, so no real word can equal them; on a 7 x
            // 5 picture kSweepHeight becomes 5.
            run.value = static_cast<int32_t>(v == kSweepWidth ? w : v == kSweepHeight ? h : v);
            ResetLibrary();
            QIV_Initialize();
            std::vector<uint8_t> after = picture;
            bool ran = QIV_AddEffect(effect, wrap) == 1;
            if (ran) {
              const auto base = plan.baseline.find(effect);
              if (base != plan.baseline.end())
                for (const auto& [s, v] : base->second) QIV_SetEffectValue(0, s, v);
              QIV_SetEffectValue(0, slot, run.value);
              // Must follow QIV_AddEffect, which selects a generator itself.
              if (plan.generatorSelector >= 0) qiv::state().GeneratorSelector = plan.generatorSelector;
              const auto t0 = std::chrono::steady_clock::now();
              ran = QIV_ExecuteScriptOnImage(after.data(), w, h) == 1;
              run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            }
            ResetLibrary();
            if (!ran) {
              problems.push_back(Describe(run) + ": did not run");
              continue;
            }
            // A slow run still reaches the check, so it can add two lines.
            if (run.seconds > plan.secondsPerRun) {
              problems.push_back(Describe(run) + ": took " + std::to_string(run.seconds) + " s");
            }
            if (check) {
              const std::string why = check(run, picture, after);
              if (!why.empty()) problems.push_back(Describe(run) + ": " + why);
            }
          }
        }
      }
    }
  }
  return problems;
}

}  // namespace qivtest
