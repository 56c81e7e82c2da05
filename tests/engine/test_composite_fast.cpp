// Every fast compositor kernel against the scalar reference, bit for bit, on seeded random
// pixels rich in the values where the modes change branch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "document/fast_paths.h"
#include "document/layers.h"
#include "paint/blend_modes.h"

namespace {

using plr::KernelChoice;
using plr::KernelSet;

// Both ends of the 16-bit range and clusters of neighbours such as 0x1FFE, 0x1FFF, 0x2000, so a
// comparison that is off by one shows up. Source::channel draws from this table, and the
// dividing-mode test uses each entry as a destination value.
constexpr uint16_t kEdges[] = {0,      1,      2,      0x1FFE, 0x1FFF, 0x2000, 0x23FE, 0x23FF,
                               0x2400, 0x2FFE, 0x2FFF, 0x3000, 0x7F00, 0x7F01, 0x7FFE, 0x7FFF,
                               0x8000, 0x8FFD, 0x8FFE, 0x8FFF, 0xFEFF, 0xFF00, 0xFFFE, 0xFFFF};

// Seeded generator behind the random rows. Every draw advances the one rng, so an added, removed
// or reordered call changes all the inputs that follow it.
struct Source {
  std::mt19937 rng;
  explicit Source(uint32_t seed) : rng(seed) {}
  // About one draw in three picks an entry of kEdges; the others keep the low 16 bits of a raw
  // draw, so any value can occur.
  uint16_t channel() {
    const uint32_t pick = rng() % 3;
    if (pick == 0) return kEdges[rng() % (sizeof kEdges / sizeof kEdges[0])];
    return uint16_t(rng());
  }
  // Four channels per pixel, so n pixels give 4n values. Alpha is drawn like the colours, and edge
  // values land there too.
  std::vector<uint16_t> pixels(size_t n) {
    std::vector<uint16_t> v(n * 4);
    for (uint16_t& c : v) c = channel();
    return v;
  }
  // Range is 0 to 256 inclusive, hence the modulus 257. Half of the draws come from the short
  // list, which holds both ends and the values around the middle.
  uint32_t opacity() {
    static const uint32_t kOpacities[] = {0, 1, 127, 128, 255, 256};
    return rng() % 2 ? kOpacities[rng() % 6] : rng() % 257;
  }
};

// Lengths on and beside multiples of 4, 8 and 16 exercise whole vectors as well as leftover
// pixels: 17 is one past 16. The repeated 256 gives four different random rows at that length. The
// view tests index an AccRow up to n, so a larger entry needs that much room there.
const int32_t kLengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 31, 33, 100, 256, 256, 256, 256};

// A choice for which kernelSet returns null is skipped, so the number of sets compared depends on
// the running machine.
std::vector<const KernelSet*> fastSets() {
  std::vector<const KernelSet*> sets;
  for (KernelChoice k : {KernelChoice::Baseline, KernelChoice::Avx2})
    if (const KernelSet* s = plr::kernelSet(k)) sets.push_back(s);
  // The plain SSE2 build too, when the 128-bit choice is the SSE4.1 one.
  if (plr::sse2Kernels() != plr::kernelSet(KernelChoice::Baseline)) sets.push_back(plr::sse2Kernels());
  return sets;
}

TEST(CompositeFastPaths, LayerRowsMatchTheReference) {
  const KernelSet& ref = *plr::kernelSet(KernelChoice::Reference);
  for (const KernelSet* set : fastSets()) {
    // Reseeded for each set, so all sets meet the same sequence of rows and opacities.
    Source src(0xC0FFEE);
    for (int mode = 0; mode < plr::kBlendModeCount; ++mode)
      for (int mask = 0; mask < 2; ++mask)
        for (int keep = 0; keep < 2; ++keep)
          for (int32_t n : kLengths) {
            SCOPED_TRACE(std::string(set->name) + " " + plr::kBlendModeNames[mode] +
                         " mask " + std::to_string(mask) + " preserve " + std::to_string(keep) +
                         " n " + std::to_string(n));
            // The mask row is drawn even when mask is 0, which keeps the number of draws per case
            // independent of the mask flag.
            const std::vector<uint16_t> s = src.pixels(size_t(n)), m = src.pixels(size_t(n)),
                                        d = src.pixels(size_t(n));
            plr::RowParams p;
            p.mode = mode;
            p.opacity = src.opacity();
            // The flag repeats the last table index below; the two must agree for the chosen
            // kernel and its parameters to describe the same case.
            p.preserveAlpha = keep != 0;
            // Kernels blend into the destination in place, so each side gets its own copy of d.
            std::vector<uint16_t> want = d, got = d;
            ref.modes[mode].layer[mask][keep](s.data(), mask ? m.data() : nullptr, want.data(), n, p);
            set->modes[mode].layer[mask][keep](s.data(), mask ? m.data() : nullptr, got.data(), n, p);
            ASSERT_EQ(got, want) << "opacity " << p.opacity;
          }
  }
}

// A fast set may keep the running colour in its own lane order: results are compared in the
// natural order after its reorder step.
void toLaneOrder(const KernelSet& set, plr::AccRow& acc, int32_t n) {
  // A null reorder means the set already works in natural order. The same call converts in both
  // directions here, so a set's reorder must be its own inverse.
  if (set.view.reorder) set.view.reorder(acc, n);
}

void randomAcc(Source& src, plr::AccRow& acc, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    acc.r[i] = src.channel();
    acc.g[i] = src.channel();
    acc.b[i] = src.channel();
  }
}

// The assertions return from this helper only, so after a mismatch the calling test goes on to its
// next case.
void expectSameAcc(const plr::AccRow& got, const plr::AccRow& want, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    ASSERT_EQ(got.r[i], want.r[i]) << i;
    ASSERT_EQ(got.g[i], want.g[i]) << i;
    ASSERT_EQ(got.b[i], want.b[i]) << i;
  }
}

TEST(CompositeFastPaths, ViewRowsMatchTheReference) {
  const KernelSet& ref = *plr::kernelSet(KernelChoice::Reference);
  for (const KernelSet* set : fastSets()) {
    Source src(0xBADD00D);
    for (int mode = 0; mode < plr::kBlendModeCount; ++mode)
      for (int mask = 0; mask < 2; ++mask)
        for (int32_t n : kLengths) {
          SCOPED_TRACE(std::string(set->name) + " " + plr::kBlendModeNames[mode] + " mask " +
                       std::to_string(mask) + " n " + std::to_string(n));
          const std::vector<uint16_t> s = src.pixels(size_t(n)), m = src.pixels(size_t(n));
          plr::AccRow want{};
          randomAcc(src, want, n);
          plr::AccRow got = want;
          plr::RowParams p;
          p.mode = mode;
          p.opacity = src.opacity();
          p.preserveAlpha = true;
          ref.modes[mode].view[mask](s.data(), mask ? m.data() : nullptr, want, n, p);
          // The start colour is drawn in natural order, so it is converted before the fast kernel
          // reads it and converted back afterwards for the comparison.
          toLaneOrder(*set, got, n);
          set->modes[mode].view[mask](s.data(), mask ? m.data() : nullptr, got, n, p);
          toLaneOrder(*set, got, n);
          expectSameAcc(got, want, n);
        }
  }
}

TEST(CompositeFastPaths, ViewStepsMatchTheReference) {
  const KernelSet& ref = *plr::kernelSet(KernelChoice::Reference);
  for (const KernelSet* set : fastSets()) {
    Source src(0x5EED);
    for (int32_t n : kLengths) {
      SCOPED_TRACE(std::string(set->name) + " n " + std::to_string(n));
      const std::vector<uint16_t> s = src.pixels(size_t(n));
      plr::AccRow want{}, got{};
      // own colour and base: the running colour comes from the layer alone
      ref.ownColour(s.data(), want, n);
      set->ownColour(s.data(), got, n);
      // One conversion is enough here: ownColour and base fill the row from the layer, so nothing
      // has to be put in lane order beforehand.
      toLaneOrder(*set, got, n);
      expectSameAcc(got, want, n);
      ref.view.base(s.data(), want, n);
      set->view.base(s.data(), got, n);
      toLaneOrder(*set, got, n);
      expectSameAcc(got, want, n);
      // tracing
      randomAcc(src, want, n);
      got = want;
      ref.view.trace(s.data(), want, n);
      // Tracing modifies an existing running colour, so the row needs converting both before and
      // after.
      toLaneOrder(*set, got, n);
      set->view.trace(s.data(), got, n);
      toLaneOrder(*set, got, n);
      expectSameAcc(got, want, n);
      // output: packed words and exactly n x 3 bytes
      randomAcc(src, want, n);
      got = want;
      // pack and storeBGR read lane order but write natural order. Their output is compared
      // directly and got is not converted back.
      toLaneOrder(*set, got, n);
      // Both buffers hold a full chunk while only the first n words are compared, so a kernel may
      // write whole vectors past n within kViewChunk.
      std::vector<uint32_t> wantWords(plr::kViewChunk), gotWords(plr::kViewChunk);
      ref.view.pack(want, wantWords.data(), n);
      set->view.pack(got, gotWords.data(), n);
      ASSERT_TRUE(std::equal(wantWords.begin(), wantWords.begin() + n, gotWords.begin()));
      // The 32 extra bytes are a guard. With n = 5 the picture takes bytes 0 to 14, and bytes 15
      // to 46 must still be 0xA5.
      std::vector<uint8_t> wantBytes(size_t(n) * 3 + 32, 0xA5), gotBytes = wantBytes;
      ref.view.storeBGR(want, wantBytes.data(), n);
      set->view.storeBGR(got, gotBytes.data(), n);
      ASSERT_EQ(gotBytes, wantBytes);
      // Equality alone would pass if both kernels overran in the same way, so the guard is also
      // checked against its fill value.
      for (size_t i = size_t(n) * 3; i < gotBytes.size(); ++i) ASSERT_EQ(gotBytes[i], 0xA5) << i;
    }
  }
}

// The vector grey divides every channel sum 0 .. 3 x 0xFFFF by 3 exactly; "Luminance Alpha"
// turns the source's grey straight into coverage, and a mask's grey scales the source alpha.
TEST(CompositeFastPaths, GreyOfEveryChannelSumIsExact) {
  const KernelSet& ref = *plr::kernelSet(KernelChoice::Reference);
  // One pixel for each sum from 0 to 196605, which makes 196606 pixels in a single row.
  const size_t n = 3 * 0xFFFF + 1;
  std::vector<uint16_t> s(n * 4), d(n * 4);
  for (size_t x = 0; x < n; ++x) {
    // The sum x is poured into red, then green, then blue. For x = 70000 red is 65535, green 4465
    // and blue 0; for x = 150000 blue gets the remaining 18930.
    const uint32_t r = x < 0xFFFF ? uint32_t(x) : 0xFFFF;
    const uint32_t g = x - r < 0xFFFF ? uint32_t(x - r) : 0xFFFF;
    s[x * 4] = uint16_t(r);
    s[x * 4 + 1] = uint16_t(g);
    s[x * 4 + 2] = uint16_t(x - r - g);
    s[x * 4 + 3] = 0xFFFF;
    d[x * 4 + 3] = 0x4000;  // partly clear, so the coverage shows in colour and alpha
  }
  for (const KernelSet* set : fastSets()) {
    SCOPED_TRACE(set->name);
    plr::RowParams p;
    p.mode = 38;
    p.opacity = 256;
    std::vector<uint16_t> want = d, got = d;
    ref.modes[38].layer[0][0](s.data(), nullptr, want.data(), int32_t(n), p);
    set->modes[38].layer[0][0](s.data(), nullptr, got.data(), int32_t(n), p);
    ASSERT_EQ(got, want);
    // As a mask over an opaque white source.
    std::vector<uint16_t> white(n * 4, 0xFFFF);
    p.mode = 0;
    // The first comparison overwrote both rows, so they start again from d before s goes in as the
    // mask.
    want = d;
    got = d;
    ref.modes[0].layer[1][0](white.data(), s.data(), want.data(), int32_t(n), p);
    set->modes[0].layer[1][0](white.data(), s.data(), got.data(), int32_t(n), p);
    ASSERT_EQ(got, want);
  }
}

TEST(CompositeFastPaths, NoFastPathsSelectsTheReference) {
  // These switches change what activeKernels returns to later callers, so each expectation depends
  // on the calls before it and the order matters.
  plr::setFastPathsEnabled(false);
  EXPECT_STREQ(plr::activeKernels().name, "reference");
  plr::setFastPathsEnabled(true);
  EXPECT_STRNE(plr::activeKernels().name, "reference");
  EXPECT_TRUE(plr::forceKernels(KernelChoice::Reference));
  EXPECT_STREQ(plr::activeKernels().name, "reference");
  EXPECT_TRUE(plr::forceKernels(KernelChoice::Count));
  EXPECT_NE(plr::kernelSet(KernelChoice::Baseline), nullptr);
}

}  // namespace

// The dividing modes (Dodge, Burn, Reflect, Glow) against the reference for every source
// channel value over destinations at the branch edges and a few others: the fast kernels
// divide by a corrected estimate, which must land on the exact quotient everywhere.
TEST(CompositeFastPaths, DividingModesMatchForEverySourceValue) {
  const KernelSet& ref = *plr::kernelSet(KernelChoice::Reference);
  std::vector<uint16_t> dests(std::begin(kEdges), std::end(kEdges));
  std::mt19937 rng(77);
  // With the 24 edge values this makes 30 destinations. Each set then blends 4 modes x 30 x 65536
  // pixels, about 7.9 million.
  for (int i = 0; i < 6; ++i) dests.push_back(uint16_t(rng()));
  const int32_t n = 65536;
  std::vector<uint16_t> s(size_t(n) * 4);
  for (int32_t v = 0; v < n; ++v) {
    s[size_t(v) * 4 + 0] = uint16_t(v);
    // XOR with a constant and subtraction from 0xFFFF are both one-to-one, so every channel passes
    // through all 65536 values while the channels differ within a pixel: v = 1 gives 1, 0x5A5B and
    // 0xFFFE.
    s[size_t(v) * 4 + 1] = uint16_t(v ^ 0x5A5A);
    s[size_t(v) * 4 + 2] = uint16_t(0xFFFF - v);
    s[size_t(v) * 4 + 3] = 0xFFFF;
  }
  for (const KernelSet* set : fastSets())
    for (int mode = 11; mode <= 14; ++mode)
      for (uint16_t dv : dests) {
        SCOPED_TRACE(std::string(set->name) + " " + plr::kBlendModeNames[mode] + " d " + std::to_string(dv));
        std::vector<uint16_t> d(size_t(n) * 4, dv);
        // The fill above also put dv into alpha; this makes the destination opaque again so that
        // only its colour varies.
        for (int32_t v = 0; v < n; ++v) d[size_t(v) * 4 + 3] = 0xFFFF;
        plr::RowParams p;
        p.mode = mode;
        p.opacity = 256;
        std::vector<uint16_t> want = d, got = d;
        ref.modes[mode].layer[0][0](s.data(), nullptr, want.data(), n, p);
        set->modes[mode].layer[0][0](s.data(), nullptr, got.data(), n, p);
        ASSERT_EQ(got, want);
      }
}
