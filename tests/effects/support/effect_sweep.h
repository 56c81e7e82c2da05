// A seeded sweep of hostile parameter words over numbered effects: every parameter word of
// an effect's record, one at a time, set to each listed value on each listed picture size
// and wrap flag, run through QIV_ExecuteScriptOnImage over a seeded picture. Meant to run
// under the sanitizers: it finds crashes and out-of-bounds accesses, and reports the runs
// that took longer than the limit and those a caller's check rejects.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qivtest {

struct SweepRun {
  int effect = 0;
  int w = 0, h = 0;
  int wrap = 0;
  int slot = 0;        // the word set; the others keep the template's defaults
  int32_t value = 0;
  double seconds = 0;  // how long the run took
};

// Stands for the picture's width or height in a value list.
constexpr int64_t kSweepWidth = INT64_C(1) << 40;
constexpr int64_t kSweepHeight = INT64_C(2) << 40;

// The values of the sweep: -2^31, -1, 0, 1, 255, 256, W, H, 2^31 - 1.
std::vector<int64_t> HostileWords();

struct SweepPlan {
  std::vector<int> effects;
  std::vector<std::pair<int, int>> sizes;
  std::vector<int> wraps{0, 1};
  std::vector<int64_t> values = HostileWords();
  // Words set before the swept one, per effect (say a small count, so that a huge brush
  // is stamped a few times rather than hundreds); the swept word overrides them.
  std::map<int, std::vector<std::pair<int, int32_t>>> baseline;
  double secondsPerRun = 5.0;
  int generatorSelector = -1;  // 1 subtractive, 0 the LCG; -1 keeps what QIV_AddEffect selects
  uint32_t seed = 1;  // of the picture's bytes
};

// What a check sees: the run, the picture before it and after it (w x h x 4 bytes).
using SweepCheck =
    std::function<std::string(const SweepRun&, const std::vector<uint8_t>& before, const std::vector<uint8_t>& after)>;

// Runs the plan; returns one line per run that was too slow, failed to run or that the
// check rejected (a non-empty text). An empty result means every run passed.
std::vector<std::string> RunParameterSweep(const SweepPlan& plan, const SweepCheck& check = nullptr);

}  // namespace qivtest
