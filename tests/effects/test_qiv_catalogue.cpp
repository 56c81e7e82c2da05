// The effect catalogue: dispatch by number, the disabled rule, clamps written back (read
// through QIV_GetEffectValue), the drawing preamble, the random colour rule, the composite
// step, slot refusal, and the buffer and fourth-byte rules every effect is held to.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "core/compositor.h"
#include "core/draw.h"
#include "core/random.h"
#include "core/state.h"
#include "library/catalogue.h"
#include "support/qiv_fixture.h"

namespace {

using qivtest::Peek;

using qiv::state;

class CatalogueTest : public qivtest::QivTest {
 protected:
  // One effect over w x h working buffers filled with seeded noise; slots as requested.
  void Rig(int effect, int w, int h, int wrap = 1, int slots = 1) {
    ASSERT_EQ(QIV_AddEffect(effect, wrap), 1);
    state().slotBufferCount = slots;
    ASSERT_EQ(QIV_InitBuffers_WH(w, h), 1);
    state().CurrentWrapFlag = wrap;
    Noise(state().ImageBuffer.data(), 1);
    Noise(state().LayerBuffer.data(), 2);
    for (int k = 0; k < slots; ++k) Noise(state().SlotBuffer(k), 3 + k);
  }
  void Noise(uint8_t* p, uint32_t seed) {
    std::mt19937 rng(seed);
    for (size_t i = 0; i < state().imageBytes(); ++i) p[i] = static_cast<uint8_t>(rng() | 1);
  }
  std::vector<uint8_t> Copy(const uint8_t* p) { return std::vector<uint8_t>(p, p + state().imageBytes()); }
  std::vector<uint8_t> Image() { return Copy(state().ImageBuffer.data()); }
  std::vector<uint8_t> Layer() { return Copy(state().LayerBuffer.data()); }
  std::vector<uint8_t> Slot(int k) { return Copy(state().SlotBuffer(k)); }
  std::vector<int32_t> Words(int index = 0) {
    std::vector<int32_t> w;
    for (int s = 0; s < 20; ++s) w.push_back(QIV_GetEffectValue(index, s));
    return w;
  }
};

// ---- The table itself against the catalogue's lists --------------------------------------

TEST(CatalogueTable, AgreesWithTheListsOfTheCatalogue) {
  std::set<int> layerComposite, fourthByte, slotUsers, byFamily[8];
  for (int n = 1; n <= 59; ++n) {
    const qiv::EffectInfo* e = qiv::FindEffect(n);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, n);
    EXPECT_NE(e->body, nullptr);
    EXPECT_NE(e->name, nullptr);
    EXPECT_GE(e->clampCount, 0);
    if (e->composite.kind == qiv::CompositeKind::LayerOntoImage) layerComposite.insert(n);
    if (e->fourthByte != qiv::FourthByte::Never) fourthByte.insert(n);
    if (e->slot.word >= 0) slotUsers.insert(n);
    byFamily[static_cast<int>(e->family)].insert(n);
    const qiv::EffectTemplate* t = qiv::FindTemplate(n);
    ASSERT_NE(t, nullptr);
    for (int i = 0; i < e->clampCount; ++i) EXPECT_LT(e->clamps[i].slot, t->wordCount()) << n;
    for (qiv::ParameterSlot s : {e->composite.opacity, e->composite.offsetX, e->composite.offsetY, e->composite.mode,
                                 e->preamble.seed, e->preamble.radius, e->preamble.hardness, e->preamble.spacing})
      EXPECT_LT(s, t->wordCount()) << n;
  }
  EXPECT_EQ(qiv::FindEffect(0), nullptr);
  EXPECT_EQ(qiv::FindEffect(60), nullptr);
  EXPECT_EQ(layerComposite, (std::set<int>{1, 2, 3, 4, 5, 11, 20, 21, 24, 37, 40, 42, 43, 47, 48, 53, 55, 58, 59}));
  EXPECT_EQ(qiv::FindEffect(15)->composite.kind, qiv::CompositeKind::SlotOntoImage);
  EXPECT_EQ(qiv::FindEffect(33)->composite.kind, qiv::CompositeKind::ImageOntoSlot);
  EXPECT_EQ(fourthByte, (std::set<int>{7, 8, 9, 29, 31, 30, 35, 12, 34, 17, 18, 38, 41, 50, 54}));
  EXPECT_EQ(slotUsers, (std::set<int>{12, 15, 33, 34, 14, 22, 23, 56}));
  using F = qiv::EffectFamily;
  EXPECT_EQ(byFamily[static_cast<int>(F::BrushDrawn)], (std::set<int>{1, 2, 3, 4, 37, 43}));
  EXPECT_EQ(byFamily[static_cast<int>(F::Structured)], (std::set<int>{42, 58, 59}));
  EXPECT_EQ(byFamily[static_cast<int>(F::Fill)], (std::set<int>{5, 11, 20, 21, 24, 48, 53, 55}));
  EXPECT_EQ(byFamily[static_cast<int>(F::Resampling)], (std::set<int>{6, 13, 14, 16, 45, 49, 50, 51, 54}));
  EXPECT_EQ(byFamily[static_cast<int>(F::Rearrangement)], (std::set<int>{17, 18, 22, 38, 39, 41, 44, 52, 56}));
  EXPECT_EQ(byFamily[static_cast<int>(F::ToneColour)], (std::set<int>{8, 9, 10, 28, 29, 30, 31, 32}));
  EXPECT_EQ(byFamily[static_cast<int>(F::Neighbourhood)], (std::set<int>{7, 19, 23, 25, 26, 27, 35, 36, 46, 57}));
  EXPECT_EQ(byFamily[static_cast<int>(F::SlotPicture)], (std::set<int>{12, 15, 33, 34, 40, 47}));
}

// ---- Clamps written back ------------------------------------------------------------------

struct ClampCase {
  int effect, w, h;
  int slot, value;
  int expect;
  int gateSlot = -1, gateValue = 0;  // a second word set first
};

const ClampCase kClampCases[] = {
    {1, 800, 600, 5, 1000, 799},       // length: at most max - 1
    {1, 800, 600, 5, -1, 799},         // unsigned: a negative word becomes the bound
    {1, 640, 480, 12, -5000, -639},    // offset range
    {1, 640, 480, 13, 5000, 479},
    {2, 100, 50, 6, 150, 99},
    {3, 40, 30, 5, 40, 39},
    {4, 100, 50, 7, 150, 100},         // jitter: at most max, not max - 1
    {5, 64, 64, 5, 600, 523},          // scales are rows of the scale table: 0..523
    {5, 64, 64, 6, -7, 523},           // the only upper bound kind is unsigned
    {6, 64, 32, 4, 5, 4},
    {11, 640, 480, 4, 1, 10},          // at most W/2, then at least W/64
    {11, 640, 480, 5, 1000, 240},
    {11, 640, 480, 4, -1, 320},
    {11, 100, 100, 4, 0, 1},
    {13, 100, 50, 7, 100, 99},
    {13, 100, 50, 3, -2, 100},
    {14, 64, 32, 4, 17, 16},
    {15, 64, 64, 4, 64, 63},
    {17, 64, 32, 3, 9, 8},
    {18, 10, 10, 3, 9, 4},
    {18, 1, 1, 3, -5, -5},             // bound W/2 - 1 = -1 is the largest unsigned value
    {19, 64, 32, 5, 40, 31},
    {20, 64, 32, 6, 64, 63},
    {21, 50, 40, 5, 41, 40},
    {24, 64, 32, 11, 64, 63},
    {33, 64, 32, 5, -100, -31},
    {37, 100, 50, 5, 500, 100},
    {38, 64, 32, 3, 100, 63},
    {39, 64, 32, 4, 64, 63},
    {40, 64, 64, 6, -64, -63},
    {42, 64, 32, 3, 17, 16},
    {43, 64, 32, 10, 64, 63},
    {44, 30, 20, 8, -25, -19},
    {45, 64, 32, 5, 5, 2},
    {46, 100, 40, 3, 30, 20},
    {48, 100, 50, 3, 5000, 99, 11, 0},  // applied for shapes 0 and 1 only
    {48, 100, 50, 3, 5000, 99, 11, 1},
    {48, 100, 50, 3, 5000, 5000, 11, 2},
    {49, 64, 48, 5, 10, 4},
    {49, 64, 48, 3, 64, 63},
    {50, 64, 32, 5, 40, 31},
    {52, 100, 50, 3, 60, 49},
    {53, 100, 30, 3, 20, 20},          // the record keeps 20 (bound 50)
    {53, 100, 30, 3, 80, 50},
    {54, 100, 50, 3, 10000, 200},      // -2W .. 2W
    {54, 100, 50, 4, -10000, -100},
    {55, 64, 32, 9, -40, -31},
    {56, 64, 32, 5, -3, 63},
    {58, 100, 50, 5, 100, 99},
    {59, 100, 50, 4, 90, 50},
    {59, 100, 50, 5, 90, 25},
};

TEST_F(CatalogueTest, ClampsAreWrittenBackAndReadThroughTheExport) {
  for (const ClampCase& c : kClampCases) {
    SCOPED_TRACE(testing::Message() << "effect " << c.effect << " slot " << c.slot << " value " << c.value);
    qivtest::ResetLibrary();
    QIV_Initialize();
    ASSERT_EQ(QIV_AddEffect(c.effect, 1), 1);
    if (c.gateSlot >= 0) QIV_SetEffectValue(0, c.gateSlot, c.gateValue);
    QIV_SetEffectValue(0, c.slot, c.value);
    std::vector<uint8_t> pixels(static_cast<size_t>(c.w) * c.h * 4, 0x40);
    ASSERT_EQ(QIV_ExecuteScriptOnImage(pixels.data(), c.w, c.h), 1);
    EXPECT_EQ(QIV_GetEffectValue(0, c.slot), c.expect);
    // A second run starts from the clamped value and keeps it.
    ASSERT_EQ(QIV_ExecuteScriptOnImage(pixels.data(), c.w, c.h), 1);
    EXPECT_EQ(QIV_GetEffectValue(0, c.slot), c.expect);
  }
}

TEST_F(CatalogueTest, ColourGridClampsRunInTheirListedOrder) {
  // W = 100: at most 50 first, then at least 1; H = 40: at most 20, then at least 0.
  ASSERT_EQ(QIV_AddEffect(11, 1), 1);
  QIV_SetEffectValue(0, 4, 70);
  QIV_SetEffectValue(0, 5, -9);
  std::vector<uint8_t> pixels(100 * 40 * 4);
  ASSERT_EQ(QIV_ExecuteScriptOnImage(pixels.data(), 100, 40), 1);
  EXPECT_EQ(QIV_GetEffectValue(0, 4), 50);
  EXPECT_EQ(QIV_GetEffectValue(0, 5), 20);
}

// ---- Dispatch rules ---------------------------------------------------------------------------

TEST_F(CatalogueTest, DisabledRecordsAndUnknownNumbersTouchNothing) {
  for (int variant = 0; variant < 3; ++variant) {
    qivtest::ResetLibrary();
    QIV_Initialize();
    Rig(1, 32, 16);
    QIV_SetEffectValue(0, 5, 5000);  // out of range
    QIV_SetEffectValue(0, 14, 6);    // multiply: a black layer would blacken the image
    if (variant == 0) QIV_SetEffectValue(0, 2, 1);
    if (variant == 1) QIV_SetEffectValue(0, 1, 60);
    if (variant == 2) QIV_SetEffectValue(0, 1, 0);
    const auto words = Words();
    const auto img = Image(), layer = Layer(), slot = Slot(0);
    const auto draws = Peek(3, 1000);
    qiv::RunEffect(0);
    EXPECT_EQ(Words(), words) << variant;
    EXPECT_EQ(Image(), img) << variant;
    EXPECT_EQ(Layer(), layer) << variant;
    EXPECT_EQ(Slot(0), slot) << variant;
    EXPECT_EQ(Peek(3, 1000), draws) << variant;
  }
  // Indexes outside the list do nothing.
  qiv::RunEffect(-1);
  qiv::RunEffect(5);
}

TEST_F(CatalogueTest, EnabledGeneratorClampsClearsSeedsBuildsAndComposites) {
  Rig(1, 32, 16);
  QIV_SetEffectValue(0, 3, 42);    // seed
  QIV_SetEffectValue(0, 4, 0);     // no lines: the layer stays as the preamble left it
  QIV_SetEffectValue(0, 5, 5000);  // length
  QIV_SetEffectValue(0, 7, 6);     // brush radius
  QIV_SetEffectValue(0, 17, 150);  // hardness above 100
  QIV_SetEffectValue(0, 18, 3);    // spacing
  QIV_SetEffectValue(0, 14, 6);    // multiply
  const auto before = Image();
  qiv::RunEffect(0);
  EXPECT_EQ(QIV_GetEffectValue(0, 5), 31);
  EXPECT_EQ(QIV_GetEffectValue(0, 17), 150);  // the record keeps its hardness word
  for (uint8_t b : Layer()) ASSERT_EQ(b, 0);
  const auto& d = qiv::Draw();
  EXPECT_EQ(d.stampRadius, 6);
  EXPECT_EQ(d.brushHardness, 1.0f);
  EXPECT_EQ(d.brushSpacing, 3);
  // The seed: the generator now runs as right after SeedRandom(42).
  const auto after = Peek(4, 1000);
  qiv::SeedRandom(42);
  EXPECT_EQ(Peek(4, 1000), after);
  // The composite step ran: multiply by a black layer blackens bytes 0..2, keeps byte 3.
  const auto img = Image();
  for (size_t i = 0; i < img.size(); ++i) ASSERT_EQ(img[i], i % 4 == 3 ? before[i] : 0) << i;
}

TEST_F(CatalogueTest, GeneratorWithNothingDrawnStillCompositesItsClearedLayer) {
  Rig(2, 20, 10);
  QIV_SetEffectValue(0, 4, 0);  // no circles
  const auto before = Image();
  qiv::RunEffect(0);  // add of black: unchanged
  EXPECT_EQ(Image(), before);
  QIV_SetEffectValue(0, 14, 4);  // subtract of black: unchanged
  qiv::RunEffect(0);
  EXPECT_EQ(Image(), before);
  QIV_SetEffectValue(0, 14, 17);  // over black: the image has no black pixel, unchanged
  qiv::RunEffect(0);
  EXPECT_EQ(Image(), before);
  QIV_SetEffectValue(0, 14, 12);  // normal at full opacity: black
  qiv::RunEffect(0);
  const auto img = Image();
  for (size_t i = 0; i < img.size(); ++i) ASSERT_EQ(img[i], i % 4 == 3 ? before[i] : 0);
}

TEST_F(CatalogueTest, PatternBuildsItsBrushWithoutSeeding) {
  Rig(42, 32, 32);
  QIV_SetEffectValue(0, 5, 9);
  const auto draws = Peek(5, 1000);
  qiv::RunEffect(0);
  EXPECT_EQ(Peek(5, 1000), draws);
  EXPECT_EQ(qiv::Draw().stampRadius, 9);
}

TEST_F(CatalogueTest, SlotCompositesAndRefusals) {
  Rig(15, 16, 8, 1, 2);
  QIV_SetEffectValue(0, 6, 12);  // normal, opacity 255: the slot's colour bytes
  QIV_SetEffectValue(0, 7, 1);
  const auto img = Image(), slot = Slot(1);
  qiv::RunEffect(0);
  auto out = Image();
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], i % 4 == 3 ? img[i] : slot[i]);
  // A slot index naming no slot buffer: refused, nothing changes.
  for (int bad : {2, -1, 255, 100000}) {
    const auto now = Image();
    QIV_SetEffectValue(0, 7, bad);
    QIV_SetEffectValue(0, 4, 900);
    qiv::RunEffect(0);
    EXPECT_EQ(Image(), now) << bad;
    EXPECT_EQ(QIV_GetEffectValue(0, 4), 15);  // the clamps still ran
  }
}

TEST_F(CatalogueTest, CompositeToSlotWritesOnlyTheSlot) {
  Rig(33, 16, 8);
  const auto img = Image(), slot = Slot(0);
  QIV_SetEffectValue(0, 3, 0);  // add at opacity 0: unchanged
  qiv::RunEffect(0);
  EXPECT_EQ(Slot(0), slot);
  QIV_SetEffectValue(0, 3, 255);
  QIV_SetEffectValue(0, 6, 12);
  qiv::RunEffect(0);
  const auto out = Slot(0);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], i % 4 == 3 ? slot[i] : img[i]);
  EXPECT_EQ(Image(), img);
}

TEST_F(CatalogueTest, RandomColourRuleAlwaysDrawsThree) {
  qiv::state().GeneratorSelector = 1;
  qiv::SeedRandom(7);
  const auto d = Peek(4, 255);  // B, G, R, then the next one
  const qiv::RgbWords fixed = qiv::RandomColour(300, 20, -4, 1);
  EXPECT_EQ(fixed.red, 300);
  EXPECT_EQ(fixed.green, 20);
  EXPECT_EQ(fixed.blue, -4);
  EXPECT_EQ(qiv::RandomBelow(255), d[3]);
  qiv::SeedRandom(7);
  const qiv::RgbWords c = qiv::RandomColour(255, 100, 0, 0);
  EXPECT_EQ(c.blue, 0);
  EXPECT_EQ(c.green, std::max(0, d[1] + 100 - 255));
  EXPECT_EQ(c.red, d[2]);
  qiv::SeedRandom(7);
  const qiv::RgbWords big = qiv::RandomColour(INT32_MAX, INT32_MIN, 255, 0);  // no overflow
  EXPECT_EQ(big.green, 0);
  EXPECT_EQ(big.blue, d[0]);
  qiv::SetBrushColour(qiv::RgbWords{300, 2, 3});
  EXPECT_EQ(qiv::Draw().brushColour[0], 300 & 255);
  qiv::SetLineColour(c);
  EXPECT_EQ(qiv::Draw().lineColour[0], c.red);
}

TEST_F(CatalogueTest, EveryEffectKeepsToItsBuffersAndFourthByte) {
  for (int n = 1; n <= 59; ++n) {
    for (int wrap : {0, 1}) {
      qivtest::ResetLibrary();
      QIV_Initialize();
      Rig(n, 24, 12, wrap, 2);
      const qiv::EffectInfo& e = *qiv::FindEffect(n);
      const auto img = Image(), layer = Layer(), s0 = Slot(0), s1 = Slot(1);
      qiv::RunEffect(0);
      const auto out = Image();
      if (e.fourthByte == qiv::FourthByte::Never) {
        for (size_t i = 3; i < out.size(); i += 4) ASSERT_EQ(out[i], img[i]) << "effect " << n;
      }
      const uint8_t writes = qiv::FamilyOf(e.family).writes;
      if (!(writes & qiv::kRoleLayer)) {
        EXPECT_EQ(Layer(), layer) << "effect " << n;
      }
      if (!e.writesSlot || !(writes & qiv::kRoleSlot)) {
        EXPECT_EQ(Slot(0), s0) << "effect " << n;
        EXPECT_EQ(Slot(1), s1) << "effect " << n;
      }
    }
  }
}

TEST_F(CatalogueTest, NoBuffersNoWork) {
  ASSERT_EQ(QIV_AddEffect(1, 1), 1);
  QIV_SetEffectValue(0, 5, 5000);
  qiv::RunEffect(0);
  EXPECT_EQ(QIV_GetEffectValue(0, 5), 5000);
}

}  // namespace
