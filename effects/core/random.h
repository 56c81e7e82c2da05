// The effect library's two random generators: a subtractive generator (55-entry table,
// modulus 10^9) and a 32-bit linear congruential generator. `GeneratorSelector` picks one;
// the order of draws is part of every effect that uses them.
#pragma once

#include <cstdint>

namespace qiv {

struct SubtractiveState {
  int32_t table[56];      // entries 1..55 used
  int next;
  int nextp;
  bool started;
  int64_t seed;           // the seed word; wide so that seeding with -INT_MIN stays exact
};

struct RandomState {
  SubtractiveState subtractive;
  uint32_t lcg;
};

// The generators' state; zero at load.
RandomState& randomState();
// Back to the state of a freshly loaded library.
void ResetRandomGenerators();

// One step of the subtractive generator, in [0, 1).
double SubtractiveRandom();
// Discards n steps of the subtractive generator, as n calls would (without restarting it).
void SubtractiveSkip(uint64_t n);
// One LCG step; returns the new state.
uint32_t LcgStep();

// Seeds the selected generator.
void SeedRandom(int s);
// One draw 0 .. n-1 from the selected generator. For n <= 0 the LCG still steps and gives 0.
int RandomBelow(int n);

}  // namespace qiv
