// Both random generators against sequences worked out by hand from their definitions.
#include <chrono>
#include <climits>
#include <cstring>
#include <vector>

#include "core/random.h"
#include "support/qiv_fixture.h"

namespace {

using qivtest::QivTest;

class RandomTest : public QivTest {
 protected:
  void UseSubtractive() { qiv::state().GeneratorSelector = 1; }
  void UseLcg() { qiv::state().GeneratorSelector = 0; }
  std::vector<int> Draws(int count, int n) {
    std::vector<int> v;
    for (int i = 0; i < count; ++i) v.push_back(qiv::RandomBelow(n));
    return v;
  }
};

bool SameSubtractive(const qiv::SubtractiveState& a, const qiv::SubtractiveState& b) {
  return std::memcmp(a.table, b.table, sizeof a.table) == 0 && a.next == b.next && a.nextp == b.nextp &&
         a.started == b.started && a.seed == b.seed;
}

TEST_F(RandomTest, LcgFromZero) {
  UseLcg();
  EXPECT_EQ(qiv::LcgStep(), 2718282829u);
  qiv::ResetRandomGenerators();
  EXPECT_EQ(Draws(3, 65536), (std::vector<int>{41477, 36675, 53048}));
}

TEST_F(RandomTest, LcgSeedSetsTheState) {
  UseLcg();
  qiv::SeedRandom(0);
  EXPECT_EQ(Draws(3, 65536), (std::vector<int>{41477, 36675, 53048}));
  qiv::SeedRandom(-1);
  EXPECT_EQ(qiv::randomState().lcg, 0xFFFFFFFFu);
  qiv::SeedRandom(INT_MIN);
  EXPECT_EQ(qiv::randomState().lcg, 0x80000000u);
}

TEST_F(RandomTest, LcgStepsReduceModuloTheLargestPrime) {
  // The state whose product lands on 2^32 - 2 steps to 4294967294 - 4294967291 = 3.
  UseLcg();
  uint32_t inverse = 1;   // of the odd multiplier, by Newton's iteration modulo 2^32
  for (int i = 0; i < 5; ++i) inverse *= 2 - 3141592621u * inverse;
  qiv::randomState().lcg = (0xFFFFFFFEu - 2718282829u) * inverse;
  EXPECT_EQ(qiv::LcgStep(), 3u);
}

TEST_F(RandomTest, LcgRangeOfZeroOrLessStepsAndGivesZero) {
  UseLcg();
  const std::vector<int> plain = Draws(3, 65536);
  qiv::ResetRandomGenerators();
  EXPECT_EQ(qiv::RandomBelow(0), 0);
  EXPECT_EQ(qiv::RandomBelow(-7), 0);
  EXPECT_EQ(qiv::RandomBelow(65536), plain[2]);   // the two refused draws still used a step each
}

TEST_F(RandomTest, SubtractiveSeedOneOnAFreshGenerator) {
  UseSubtractive();
  qiv::SeedRandom(1);
  EXPECT_EQ(Draws(5, 100), (std::vector<int>{4, 98, 42, 64, 89}));
}

TEST_F(RandomTest, SubtractiveRestartRules) {
  UseSubtractive();
  // A positive seed always restarts, so the same seed repeats its draws.
  qiv::SeedRandom(5);
  EXPECT_EQ(Draws(4, 1000), (std::vector<int>{532, 761, 747, 621}));
  // Seed 0 on a running generator does not restart: 77 more draws of the running sequence.
  qiv::SeedRandom(0);
  EXPECT_EQ(Draws(3, 1000), (std::vector<int>{401, 921, 870}));
  qiv::SeedRandom(5);
  EXPECT_EQ(Draws(4, 1000), (std::vector<int>{532, 761, 747, 621}));

  // Seed 0 on a fresh generator starts it from seed word 0.
  qiv::ResetRandomGenerators();
  qiv::SeedRandom(0);
  EXPECT_EQ(Draws(3, 1000), (std::vector<int>{438, 721, 641}));

  // A negative seed: fresh, it starts from seed word 3 after 74 draws; running, it only continues.
  qiv::ResetRandomGenerators();
  qiv::SeedRandom(-3);
  EXPECT_EQ(Draws(3, 1000), (std::vector<int>{414, 741, 766}));
  qiv::ResetRandomGenerators();
  qiv::SeedRandom(2);
  qiv::SeedRandom(-3);
  EXPECT_EQ(Draws(3, 1000), (std::vector<int>{84, 758, 179}));
}

TEST_F(RandomTest, SubtractiveSeedBelowMinus77DrawsNothing) {
  UseSubtractive();
  qiv::SeedRandom(3);
  const qiv::SubtractiveState before = qiv::randomState().subtractive;
  qiv::SeedRandom(-100);
  const qiv::SubtractiveState& after = qiv::randomState().subtractive;
  EXPECT_EQ(std::memcmp(before.table, after.table, sizeof before.table), 0);
  EXPECT_EQ(after.next, before.next);
  EXPECT_EQ(after.seed, 100);   // positive: the running sequence goes on
}

TEST_F(RandomTest, SubtractiveRangesOfZeroOrLess) {
  UseSubtractive();
  qiv::SeedRandom(9);
  EXPECT_EQ(qiv::RandomBelow(0), 0);
  for (int i = 0; i < 50; ++i) {
    const int v = qiv::RandomBelow(-10);
    EXPECT_LE(v, 0);
    EXPECT_GT(v, -10);
  }
}

// Jumping ahead must land exactly where stepping does, for short and long runs and from
// every phase of the table.
TEST_F(RandomTest, JumpAheadMatchesStepping) {
  UseSubtractive();
  const uint64_t runs[] = {4097, 4098, 5000, 10007, 123457, 1000000};
  for (int phase = 0; phase < 3; ++phase) {
    for (uint64_t n : runs) {
      qiv::ResetRandomGenerators();
      qiv::SeedRandom(11);
      for (int i = 0; i < phase * 17; ++i) qiv::SubtractiveRandom();
      const qiv::SubtractiveState start = qiv::randomState().subtractive;
      for (uint64_t i = 0; i < n; ++i) qiv::SubtractiveRandom();
      const qiv::SubtractiveState stepped = qiv::randomState().subtractive;
      qiv::randomState().subtractive = start;
      qiv::SubtractiveSkip(n);
      EXPECT_TRUE(SameSubtractive(stepped, qiv::randomState().subtractive)) << "n=" << n << " phase=" << phase;
    }
  }
}

TEST_F(RandomTest, LargeSeedEqualsItsStepwiseDefinition) {
  UseSubtractive();
  const int seed = 1000003;
  // By definition: seed word -s, then s + 77 single draws.
  qiv::randomState().subtractive.seed = -seed;
  for (int i = 0; i < seed + 77; ++i) qiv::SubtractiveRandom();
  const qiv::SubtractiveState stepped = qiv::randomState().subtractive;
  qiv::ResetRandomGenerators();
  qiv::SeedRandom(seed);
  EXPECT_TRUE(SameSubtractive(stepped, qiv::randomState().subtractive));
}

TEST_F(RandomTest, ExtremeSeedsAreExactAndQuick) {
  UseSubtractive();
  const auto t0 = std::chrono::steady_clock::now();
  qiv::SeedRandom(INT_MAX);   // INT_MAX + 77 draws: must not overflow or take billions of steps
  const std::vector<int> a = Draws(4, 1000000);
  // The same run split in two jumps.
  qiv::ResetRandomGenerators();
  qiv::randomState().subtractive.seed = -static_cast<int64_t>(INT_MAX);
  qiv::SubtractiveSkip(1000000000);
  qiv::SubtractiveSkip(static_cast<uint64_t>(INT_MAX) + 77 - 1000000000);
  EXPECT_EQ(Draws(4, 1000000), a);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));

  // INT_MIN: the seed word is +2^31, so nothing is drawn; the first draw of a fresh generator then
  // starts it from |161803398 - 2^31| mod 10^9 = 985680250, which seed word -1147483648 gives too.
  qiv::ResetRandomGenerators();
  qiv::SeedRandom(INT_MIN);
  EXPECT_EQ(qiv::randomState().subtractive.seed, 2147483648LL);
  EXPECT_FALSE(qiv::randomState().subtractive.started);
  const double first = qiv::SubtractiveRandom();
  qiv::ResetRandomGenerators();
  qiv::randomState().subtractive.seed = -1147483648LL;
  EXPECT_EQ(qiv::SubtractiveRandom(), first);

  // On a running generator INT_MIN neither restarts nor draws.
  qiv::SeedRandom(4);
  const qiv::SubtractiveState before = qiv::randomState().subtractive;
  qiv::SeedRandom(INT_MIN);
  EXPECT_EQ(std::memcmp(before.table, qiv::randomState().subtractive.table, sizeof before.table), 0);
}

TEST_F(RandomTest, AddEffectSelectsTheSubtractiveGenerator) {
  UseLcg();
  ASSERT_EQ(QIV_AddEffect(1, 1), 1);
  EXPECT_EQ(qiv::state().GeneratorSelector, 1);
  qiv::SeedRandom(1);
  EXPECT_EQ(Draws(5, 100), (std::vector<int>{4, 98, 42, 64, 89}));
}

}  // namespace
