// The subtractive generator (lagged differences modulo 10^9 over a 55-entry table) and the
// 32-bit LCG. Seeding the subtractive generator discards s + 77 draws; since each step is
// linear in the table, long runs of discards jump ahead by polynomial powers instead of stepping.
#include "core/random.h"

#include <cstring>

#include "core/state.h"

namespace qiv {
namespace {

constexpr int64_t kModulus = 1000000000;
constexpr int64_t kSeedConstant = 161803398;
constexpr int kLag = 55;
constexpr int kTap = 31;   // nextp - next
// Discards beyond this many are done by jumping ahead.
constexpr uint64_t kStepLimit = 4096;

RandomState g_random{};

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

void Restart(SubtractiveState& g) {
  g.started = true;
  int64_t mj = Abs64(kSeedConstant - Abs64(g.seed)) % kModulus;
  g.table[55] = static_cast<int32_t>(mj);
  int64_t mk = 1;
  for (int i = 1; i <= 54; ++i) {
    const int ii = (21 * i) % 55;
    g.table[ii] = static_cast<int32_t>(mk);
    mk = mj - mk;
    if (mk < 0) mk += kModulus;
    mj = g.table[ii];
  }
  for (int round = 0; round < 4; ++round) {
    for (int i = 1; i <= 55; ++i) {
      int32_t v = g.table[i] - g.table[1 + (i + 30) % 55];
      if (v < 0) v += static_cast<int32_t>(kModulus);
      g.table[i] = v;
    }
  }
  g.next = 0;
  g.nextp = 31;
  g.seed = 1;
}

int32_t Step(SubtractiveState& g) {
  if (++g.next == 56) g.next = 1;
  if (++g.nextp == 56) g.nextp = 1;
  int32_t mj = g.table[g.next] - g.table[g.nextp];
  if (mj < 0) mj += static_cast<int32_t>(kModulus);
  g.table[g.next] = mj;
  return mj;
}

// Table position holding the k-th oldest value (k = 0 oldest, 54 newest).
int Position(int next, int k) { return (next + k) % 55 + 1; }

using Poly = int64_t[kLag];

// r := a x b modulo X^55 + X^31 - 1 (so X^55 = 1 - X^31), coefficients modulo 10^9.
void MulMod(const int64_t* a, const int64_t* b, int64_t* r) {
  int64_t wide[2 * kLag - 1] = {};
  for (int i = 0; i < kLag; ++i) {
    if (a[i] == 0) continue;
    for (int j = 0; j < kLag; ++j) wide[i + j] = (wide[i + j] + a[i] * b[j]) % kModulus;
  }
  for (int d = 2 * kLag - 2; d >= kLag; --d) {
    const int64_t c = wide[d];
    if (c == 0) continue;
    wide[d] = 0;
    wide[d - kLag] = (wide[d - kLag] + c) % kModulus;
    wide[d - kLag + kTap] = (wide[d - kLag + kTap] - c + kModulus) % kModulus;
  }
  std::memcpy(r, wide, sizeof(Poly));
}

// Advances a started generator by n steps at once. With x_k the k-th oldest table value, one step
// appends x_0 - x_31 (nextp runs 31 places ahead of next), so the values obey
// x_{k+55} = x_k - x_{k+31} and x_{n+k} is the combination of x_0..x_54 whose coefficients are
// X^(n+k) reduced by X^55 = 1 - X^31.
void JumpAhead(SubtractiveState& g, uint64_t n) {
  int64_t x[kLag];
  for (int k = 0; k < kLag; ++k) x[k] = g.table[Position(g.next, k)];
  Poly power = {}, base = {};
  power[0] = 1;
  base[1] = 1;
  for (uint64_t e = n; e != 0; e >>= 1) {
    if (e & 1) MulMod(power, base, power);
    if (e > 1) MulMod(base, base, base);
  }
  const int next = static_cast<int>((static_cast<uint64_t>(g.next) - 1 + n) % 55) + 1;
  for (int k = 0; k < kLag; ++k) {
    int64_t v = 0;
    for (int i = 0; i < kLag; ++i) v = (v + power[i] * x[i]) % kModulus;
    g.table[Position(next, k)] = static_cast<int32_t>(v);
    // power := power x X
    const int64_t top = power[kLag - 1];
    for (int i = kLag - 1; i > 0; --i) power[i] = power[i - 1];
    power[0] = top;
    power[kTap] = (power[kTap] - top + kModulus) % kModulus;
  }
  g.next = next;
  g.nextp = (next + 30) % 55 + 1;
}

}  // namespace

RandomState& randomState() { return g_random; }

void ResetRandomGenerators() { g_random = RandomState{}; }

double SubtractiveRandom() {
  SubtractiveState& g = g_random.subtractive;
  if (g.seed < 0 || !g.started) Restart(g);
  return Step(g) * 1e-9;
}

void SubtractiveSkip(uint64_t n) {
  if (n == 0) return;
  SubtractiveState& g = g_random.subtractive;
  if (g.seed < 0 || !g.started) {
    SubtractiveRandom();
    --n;
  }
  if (n <= kStepLimit) {
    while (n-- > 0) Step(g);
  } else {
    JumpAhead(g, n);
  }
}

uint32_t LcgStep() {
  uint32_t x = g_random.lcg * 3141592621u + 2718282829u;
  if (x >= 4294967291u) x -= 4294967291u;
  g_random.lcg = x;
  return x;
}

void SeedRandom(int s) {
  if (state().GeneratorSelector == 1) {
    g_random.subtractive.seed = -static_cast<int64_t>(s);
    const int64_t draws = static_cast<int64_t>(s) + 77;
    if (draws > 0) SubtractiveSkip(static_cast<uint64_t>(draws));
  } else {
    g_random.lcg = static_cast<uint32_t>(s);
  }
}

int RandomBelow(int n) {
  if (state().GeneratorSelector == 1) return static_cast<int>(SubtractiveRandom() * n);
  const uint32_t x = LcgStep();
  if (n <= 0) return 0;
  return static_cast<int>((x >> 16) % static_cast<uint32_t>(n));
}

}  // namespace qiv
