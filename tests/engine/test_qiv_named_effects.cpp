// PLR_IPLImageProcess on the effect library: the numbered effects against the library run
// by hand, slot values worked out from the sliders, the alpha pass of the distortions,
// "Charcoal", the script-picture groups, the script locations and the relief operations.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/exchange.h"
#include "effects/qiv.h"
#include "filters/named_effects.h"
#include "filters/qiv_effects.h"
#include "filters/qiv_handoff.h"
#include "pelorin.h"
#include "platform/host/folders.h"
#include "platform/host/settings.h"
#include "platform/raster/resample.h"
#include "platform/relief/relief.h"
#include "support/engine_fixture.h"
#include "support/isf_script.h"

using corvane_test::EngineTest;
using corvane_test::layerCopy;
using plr::doc;

namespace {

// ---- effect script files ------------------------------------------------------------------

// A colourful plasma: effect 5 with seed 7, colours kept (grey flag 0), "add" over black.
const std::vector<std::vector<int32_t>> kPlasmaScript = {{5, 7, 50, 255, 255, 255, 255, 0, 0, 0, 0}};

// Holds the script files a test writes. Every path that passes through write() is remembered, and
// the destructor deletes those files and then the folder, so nothing else should be put into it.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp replaces the six X characters in place, so the name has to be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/corvane_qivfx_XXXXXX";
    path_ = ::mkdtemp(name) ? name : "/tmp";
  }
  ~TempFolder() {
    // The files go first because rmdir refuses a folder that still has entries.
    for (const std::string& f : files_) std::remove(f.c_str());
    ::rmdir(path_.c_str());
  }
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string p = path_ + "/" + name;
    FILE* f = std::fopen(p.c_str(), "wb");
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    // The path is recorded even if the file could not be opened; remove then just fails without
    // effect.
    files_.push_back(p);
    return p;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

// ---- the library run by hand ------------------------------------------------------------

struct Slot {
  // One value for one slot of an effect; lists of these are applied in order by runByHand.
  int32_t slot, value;
};

// One effect over BGRA32 pixels in place, as the flat interface is used by hand.
bool runByHand(int effect, const std::vector<Slot>& slots, uint8_t* pixels, int w, int h) {
  // The order matters: the library is opened, the effect added, its slots set, the script run over
  // the pixels and the library closed. Since the script holds a single effect, its index is 0.
  QIV_Initialize();
  bool ok = QIV_AddEffect(effect, 1) != 0;
  for (const Slot& s : slots) QIV_SetEffectValue(0, s.slot, s.value);
  // A failed add skips the run through the short circuit, but QIV_Finish below is still reached,
  // so a failure here does not leave the library open for the next check.
  ok = ok && QIV_ExecuteScriptOnImage(pixels, w, h) != 0;
  QIV_Finish();
  return ok;
}

void swapRB(std::vector<uint8_t>& p) {
  // Bytes 0 and 2 of each pixel change places while green and alpha stay. Doing it twice restores
  // the input, so the same function converts to the library's order and back.
  for (size_t i = 0; i < p.size(); i += 4) std::swap(p[i], p[i + 2]);
}

std::vector<uint8_t> layerBytes(int slot) {
  const plr::LayerRecord& r = doc().slots[slot];
  std::vector<uint8_t> b(size_t(r.width) * r.height * 4);
  // Only the high byte is kept, so comparisons made through this function do not see a difference
  // in the low bytes; layerCopy is used where all 16 bits count.
  for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(r.pixels[i] >> 8);
  return b;
}

// The sliders and choices every generic run uses, and the derived values the dispatcher
// makes of them on a w x h canvas.
struct Args {
  // The six sliders all differ, as do the three colour values, so two that were mixed up on the
  // way to the slots would show in the result.
  int variant = 77;
  int val[6] = {500, 400, 300, 200, 600, 700};
  int style1 = 1, style2 = 3;
  int flag1 = 1, flag2 = 1;
  int r = 10, g = 200, b = 30;
};

// Repeats by hand the preparation that slotValues expects. A slider of 0..1000 becomes s in
// 0..100, so 500 gives 50. It must stay in step with what the dispatcher hands over, or the
// numbered comparisons below fail.
plr::EffectArgs derived(const Args& in, const char* name, int w, int h) {
  plr::EffectArgs a;
  a.name = name;
  a.variant1 = in.variant;
  for (int i = 0; i < 6; ++i) {
    a.val[i] = in.val[i];
    a.s[i] = float(double(in.val[i]) * 0.1);
  }
  a.style1 = in.style1;
  a.style2 = in.style2;
  a.flag[0] = in.flag1;
  a.flag[1] = in.flag2;
  a.r = in.r;
  a.g = in.g;
  a.b = in.b;
  a.w = w;
  a.h = h;
  // The division drops the remainder before the floor of 1 applies: 50 x 50 is 2500 pixels, giving
  // 2 here and 0, raised to 1, on the next line.
  a.area1000 = std::max(w * h / 1000, 1);
  a.area10000 = std::max(w * h / 10000, 1);
  return a;
}

// Takes the slots from the engine's own table. Tests that use it therefore check how an effect is
// run, not whether the table is right; WorkedOutFromTheSliders and the Lines test check the
// numbers themselves.
std::vector<Slot> slotsOf(const char* name, const plr::EffectArgs& a) {
  plr::qivfx::SlotValue v[plr::qivfx::kMaxSlotValues];
  const int n = plr::qivfx::slotValues(name, a, v);
  std::vector<Slot> out;
  for (int i = 0; i < n; ++i) out.push_back({v[i].slot, v[i].value});
  return out;
}

// Returns the first match. A slot that was not set gives INT32_MIN, a value no test expects, so a
// missing slot fails instead of passing as 0.
int32_t slotOf(const std::vector<Slot>& slots, int32_t slot) {
  for (const Slot& s : slots)
    if (s.slot == slot) return s.value;
  return INT32_MIN;
}

// Each name has to be in the numbered table, because expectedNumbered uses the entry it finds
// without a null check.
const char* const kNumbered[] = {
    "Colorize", "Twirl", "Sine Distortion", "Kaleidoscope", "Scratch", "Waves", "Divider", "Carpet", "Glass",
    "Voxel", "Zoom", "Rotate", "Tilt", "Seamless", "Edge", "Bump", "Emboss2", "Maximum", "Minimum", "Lines",
    "Points", "Circles", "Rectangles", "Splines", "Worms", "Fibers", "Trees", "Generate Noise", "Blobs", "Plasma",
    "Sine Plasma", "Fractal Plasma", "Generate Perlin Noise", "Pattern"};
const char* const kScriptGroups[] = {"Backgrounds", "Texturize Emboss", "Texturize Bump", "Displacement Bump"};
const char* const kScriptKinds[] = {"Material", "Nature", "Surface", "Other"};

// Gives each test a 23 x 17 canvas with random pixels in layer 1, both work buffers, and script
// settings that point into its own temporary folder. A test that makes another document has to
// allocate the two buffers again.
class QivNamedEffects : public EngineTest {
 protected:
  // 23 x 17 is 391 pixels, so both area counts in derived come out as 1 on this canvas.
  static constexpr int W = 23, H = 17;
  void SetUp() override {
    makeDocument(W, H);
    randomLayer(1, 7);
    ASSERT_EQ(PLR_IPLAllocSrcBuffer32(), H);
    PLR_IPLAllocDstBuffer32();
    // Nothing writes absent.isf, so "Charcoal" has no script until a test sets one.
    pf::setSetting("CHARCOAL_SCRIPT", (folder_.path() + "/absent.isf").c_str());
    pf::setSetting("BACKGROUNDS_FOLDER", folder_.path().c_str());
    pf::setSetting("PAPERS_FOLDER", folder_.path().c_str());
  }
  void TearDown() override {
    // The settings outlive a single test, so they are cleared here before the folder they point to
    // is deleted.
    pf::setSetting("CHARCOAL_SCRIPT", nullptr);
    pf::setSetting("BACKGROUNDS_FOLDER", nullptr);
    pf::setSetting("PAPERS_FOLDER", nullptr);
    EngineTest::TearDown();
  }
  // Random 8-bit channels (low bytes 0, as a load leaves them).
  static void randomLayer(int slot, uint32_t seed) {
    plr::LayerRecord& r = doc().slots[slot];
    std::mt19937 rng(seed);
    // The same seed gives the same picture. With the low bytes at 0, layerBytes loses nothing, and
    // an effect that moves pixels unchanged can be compared on all 16 bits.
    for (size_t i = 0; i < size_t(r.width) * r.height * 4; ++i) r.pixels[i] = uint16_t((rng() & 0xFF) << 8);
  }
  // Passes the raw sliders, not the derived values, so the scaling is part of what is tested. The
  // last argument carries the script name for the groups that need one.
  static int run(const char* name, const Args& a, const char* ustring = nullptr) {
    return PLR_IPLImageProcess(nullptr, name, a.variant, a.val[0], a.val[1], a.val[2], a.val[3], a.val[4], a.val[5],
                               a.style1, a.style2, a.flag1, a.flag2, 0, 0, 0, 0, a.r, a.g, a.b, ustring);
  }
  static int run(const char* name, int v1 = 0, int v2 = 0, int v3 = 0, int v4 = 0, const char* ustring = nullptr,
                 int flag1 = 0) {
    // Sliders 5 and 6 and the second flag become 0 here; the variant 77, the two styles and the
    // colour 10, 200, 30 keep their defaults from Args.
    Args a;
    const int v[6] = {v1, v2, v3, v4, 0, 0};
    for (int i = 0; i < 6; ++i) a.val[i] = v[i];
    a.flag1 = flag1;
    a.flag2 = 0;
    return run(name, a, ustring);
  }
  static void fillMask(uint16_t value) {
    // Covers W x H entries, so it fits only the canvas made in SetUp. A value of 0 protects a
    // pixel and 0xFFFF lets the whole effect through.
    for (int i = 0; i < W * H; ++i) doc().mask.pixels[i] = value;
    doc().mask.enabled = 1;
  }
  // The result the flows give, worked out with the flat interface from the layer as it is.
  static std::vector<uint8_t> expectedNumbered(const char* name, const std::vector<Slot>& slots) {
    // Has to be called before the effect runs, since it starts from the pixels that layer 1 holds
    // at that moment.
    const plr::qivfx::NumberedEffect* e = plr::qivfx::findNumberedEffect(name);
    std::vector<uint8_t> img = layerBytes(1);
    // Effects that are not distortions make one run in the library's BGRA order, and the alpha
    // they return is kept as part of the result.
    if (e->kind != plr::qivfx::QivKind::Distortion) {
      swapRB(img);
      // ADD_FAILURE is used because the ASSERT macros need a function that returns void.
      if (!runByHand(e->effect, slots, img.data(), W, H)) ADD_FAILURE() << name;
      swapRB(img);
      return img;
    }
    // A distortion is run twice. The first run works on a copy whose byte 0 holds the alpha, which
    // lets the alpha travel through a colour channel.
    std::vector<uint8_t> alphaRun = img;
    for (size_t i = 0; i < img.size(); i += 4) alphaRun[i] = img[i + 3];
    // Both runs get the same slots, seed included, so that colour and alpha are moved in the same
    // way.
    if (!runByHand(e->effect, slots, alphaRun.data(), W, H)) ADD_FAILURE() << name;
    if (!runByHand(e->effect, slots, img.data(), W, H)) ADD_FAILURE() << name;
    // Byte 0 of the first run is the displaced alpha; it replaces whatever alpha the colour run
    // left.
    for (size_t i = 0; i < img.size(); i += 4) img[i + 3] = alphaRun[i];
    return img;
  }
  // As a member it exists before SetUp and is destroyed after TearDown, so the folder is there for
  // as long as the settings name it.
  TempFolder folder_;
};

// ---- slot values -------------------------------------------------------------------------

TEST(QivSlotValues, TableCoversTheNumberedNamesAndTheyReachTheDispatcher) {
  for (const char* name : kNumbered) {
    ASSERT_NE(plr::qivfx::findNumberedEffect(name), nullptr) << name;
    const plr::NamedEffect* e = plr::findNamedEffect(name);
    ASSERT_NE(e, nullptr) << name;
    EXPECT_TRUE(e->built()) << name;
  }
  // "Charcoal" is reached through the dispatcher but has no entry in the numbered table; the
  // lookup is also case-sensitive and returns null for a null name.
  EXPECT_EQ(plr::qivfx::findNumberedEffect("Charcoal"), nullptr);
  EXPECT_EQ(plr::qivfx::findNumberedEffect("rotate"), nullptr);
  EXPECT_EQ(plr::qivfx::findNumberedEffect(nullptr), nullptr);
  EXPECT_TRUE(plr::findNamedEffect("Charcoal")->built());
  // A group and a kind are joined with one space, as in "Texturize Bump Nature", which gives
  // sixteen names.
  for (const char* g : kScriptGroups)
    for (const char* k : kScriptKinds) EXPECT_TRUE(plr::findNamedEffect((std::string(g) + " " + k).c_str())->built());
}

TEST(QivSlotValues, WorkedOutFromTheSliders) {
  Args in;
  // s1 becomes 100, so the counts below can be read as the area value times 100.
  in.val[0] = 1000;
  {  // "Lines" on 800 x 600: A10000 = 48, so 4800 lines; "Points" A1000 = 480, 48000 points
    const auto lines = slotsOf("Lines", derived(in, "Lines", 800, 600));
    EXPECT_EQ(slotOf(lines, 4), 4800);
    EXPECT_EQ(slotOf(slotsOf("Points", derived(in, "Points", 800, 600)), 4), 48000);
    // On 50 x 50 both counts fall to their floor: 1 x s1 and 2 x s1.
    EXPECT_EQ(slotOf(slotsOf("Lines", derived(in, "Lines", 50, 50)), 4), 100);
    EXPECT_EQ(slotOf(slotsOf("Points", derived(in, "Points", 50, 50)), 4), 200);
    // The rest of "Lines": s2 x 10, s3, s4 x 0.01 x 360, s5 x 0.25, s6, flags, mode, seed, colour.
    EXPECT_EQ(slotOf(lines, 5), 400);
    EXPECT_EQ(slotOf(lines, 18), 30);
    // Slider 4 is 200, so s4 is 20 and 20 x 0.01 x 360 = 72. In the next line s5 is 60 and 60 x
    // 0.25 = 15.
    EXPECT_EQ(slotOf(lines, 6), 72);
    EXPECT_EQ(slotOf(lines, 7), 15);
    EXPECT_EQ(slotOf(lines, 17), 70);
    EXPECT_EQ(slotOf(lines, 15), 1);
    EXPECT_EQ(slotOf(lines, 16), 1);
    EXPECT_EQ(slotOf(lines, 14), 2);  // "Screen" of the mix-mode list
    EXPECT_EQ(slotOf(lines, 3), 77);
    // The current colour appears here because style1 is 1; with style1 at 0 the three slots hold
    // white, as the "Circles" case shows.
    EXPECT_EQ(slotOf(lines, 8), 10);
    EXPECT_EQ(slotOf(lines, 9), 200);
    EXPECT_EQ(slotOf(lines, 10), 30);
  }
  {  // Twirl: s2 = 0 and s3 = 0.5 are raised to 1 before the slots are made.
    Args t;
    t.val[1] = 0;
    // Slider 5 is s3 = 0.5, which would become 0 as a whole number if it were not raised first.
    t.val[2] = 5;
    const auto v = slotsOf("Twirl", derived(t, "Twirl", 10, 10));
    EXPECT_EQ(slotOf(v, 4), 1);
    EXPECT_EQ(slotOf(v, 5), 1);
    EXPECT_EQ(slotOf(v, 3), 0);  // 50 x 7.2 - 360
  }
  {  // White unless the current colour is chosen; mix mode "Normal" gives 12.
    Args c;
    c.style1 = 0;
    c.style2 = 0;
    const auto v = slotsOf("Circles", derived(c, "Circles", 10, 10));
    EXPECT_EQ(slotOf(v, 8), 255);
    EXPECT_EQ(slotOf(v, 9), 255);
    EXPECT_EQ(slotOf(v, 10), 255);
    EXPECT_EQ(slotOf(v, 14), 12);
  }
  {  // Sliders at 1000 scaled by 2.55 give 254; "Rotate" at 750 turns by 180.
    Args f;
    for (int& v : f.val) v = 1000;
    // 2.55 has no exact binary form: 100 x 2.55 lands just below 255 and the fraction is cut,
    // hence 254.
    EXPECT_EQ(slotOf(slotsOf("Colorize", derived(f, "Colorize", 4, 4)), 3), 254);
    f.val[0] = 750;
    f.val[1] = 100;
    const auto r = slotsOf("Rotate", derived(f, "Rotate", 4, 4));
    EXPECT_EQ(slotOf(r, 3), 180);
    // Slider 100 is s2 = 10, which reaches the slot as 100. The half-turn test passes the same two
    // sliders.
    EXPECT_EQ(slotOf(r, 4), 100);
  }
  {  // The paper texture's bump: 500, 0, 540 give 128, 1, 2.
    Args p;
    p.val[0] = 500;
    p.val[1] = 0;
    p.val[2] = 540;
    const auto v = slotsOf("Bump", derived(p, "Bump", 4, 4));
    EXPECT_EQ(slotOf(v, 3), 128);
    EXPECT_EQ(slotOf(v, 4), 1);
    EXPECT_EQ(slotOf(v, 5), 2);
  }
  {  // Single-precision thirds: s = 100 x 0.3333333433 gives 33; "Pattern" and "Sine Plasma" set
     // no seed and "Pattern" no colour.
    Args t;
    t.val[0] = 1000;
    const auto sine = slotsOf("Sine Plasma", derived(t, "Sine Plasma", 4, 4));
    EXPECT_EQ(slotOf(sine, 3), 33);
    // The count catches an extra slot, such as a seed, which looking up single slots would miss.
    EXPECT_EQ(sine.size(), 4u + 1u + 3u);
    const auto pattern = slotsOf("Pattern", derived(t, "Pattern", 4, 4));
    EXPECT_EQ(pattern.size(), 7u + 1u);
    EXPECT_EQ(slotOf(pattern, 6), 1);  // style1 as the pattern
  }
}

// ---- the numbered effects -----------------------------------------------------------------

TEST_F(QivNamedEffects, EveryNumberedNameMatchesTheLibraryRunByHand) {
  Args in;
  for (const char* name : kNumbered) {
    // The previous effect has overwritten the layer, so every name starts again from the same
    // picture.
    randomLayer(1, 13);
    // The expected picture is made first, because the run on the next line replaces the layer it
    // is computed from.
    const std::vector<uint8_t> want = expectedNumbered(name, slotsOf(name, derived(in, name, W, H)));
    ASSERT_EQ(run(name, in), 1) << name;
    EXPECT_EQ(layerBytes(1), want) << name;
    // QIV_Finish returns 0 when there is no open use left to close. runByHand closes its own, so
    // anything else would come from the effect.
    EXPECT_EQ(QIV_Finish(), 0) << name;  // the effect closed its own use of the library
  }
}

TEST_F(QivNamedEffects, LinesUseTheCanvasAreaAndTheSlidersAsWorkedOutByHand) {
  for (const int side : {50, 800}) {
    // The small canvas reaches the floor of the line count, the large one the real area: 1 x 100
    // against 48 x 100 lines.
    makeDocument(side, side == 800 ? 600 : 50);
    const int w = side, h = side == 800 ? 600 : 50;
    ASSERT_EQ(PLR_IPLAllocSrcBuffer32(), h);
    PLR_IPLAllocDstBuffer32();
    Args in;
    in.variant = 9;
    const int vals[6] = {1000, 30, 100, 250, 40, 500};
    // These become 100, 3, 10, 25, 4 and 50. By the rules for "Lines" that makes 3 x 10 = 30 for
    // slot 5, 25 x 0.01 x 360 = 90 for slot 6 and 4 x 0.25 = 1 for slot 7.
    for (int i = 0; i < 6; ++i) in.val[i] = vals[i];
    in.flag2 = 0;
    in.style1 = 1;
    in.style2 = 0;
    in.r = 200;
    in.g = 100;
    in.b = 50;
    const int32_t amount = side == 800 ? 4800 : 100;  // A10000 x s1
    // The slots are written out instead of taken from slotsOf, so a wrong entry in the table
    // cannot cancel itself out.
    const std::vector<Slot> slots = {{3, 9},   {4, amount}, {5, 30},  {18, 10}, {6, 90},  {7, 1},  {17, 50},
                                     {15, 1},  {16, 0},     {14, 12}, {8, 200}, {9, 100}, {10, 50}};
    std::vector<uint8_t> want = layerBytes(1);
    swapRB(want);
    ASSERT_TRUE(runByHand(1, slots, want.data(), w, h));
    swapRB(want);
    ASSERT_EQ(run("Lines", in), 1);
    EXPECT_EQ(layerBytes(1), want) << side;
  }
}

TEST_F(QivNamedEffects, MaximumKeepsRedAndBlueInPlace) {
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) setPx(1, x, y, 0xC800, 0x6400, 0x1E00, 0xFF00);
  // In a layer of one colour each neighbourhood has the same maximum, so the effect should change
  // nothing. A missing or doubled swap would exchange 0xC8 and 0x1E.
  ASSERT_EQ(run("Maximum", 100), 1);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      ASSERT_EQ(px(1, x, y)[0], 0xC800) << x << "," << y;
      ASSERT_EQ(px(1, x, y)[1], 0x6400);
      ASSERT_EQ(px(1, x, y)[2], 0x1E00);
      ASSERT_EQ(px(1, x, y)[3], 0xFF00);
    }
  // SrcBuffer32 holds the result in the engine's order.
  EXPECT_EQ(doc().work.src32.data[0], 0xC8);
  EXPECT_EQ(doc().work.src32.data[2], 0x1E);
}

TEST_F(QivNamedEffects, RotateByHalfATurnMovesTheAlphaWithTheShape) {
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) setPx(1, x, y, 0, 0, 0, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) setPx(1, x, y, 0xFF00, 0x8000, 0x1000, 0xFF00);
  // 750 turns by 180. Pixel (x, y) goes to (22 - x, 16 - y), so columns 0..2 become 20..22 and
  // rows 0..1 become 15..16.
  ASSERT_EQ(run("Rotate", 750, 100), 1);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const bool shape = x >= W - 3 && y >= H - 2;
      ASSERT_EQ(px(1, x, y)[3], shape ? 0xFF00 : 0) << x << "," << y;
      ASSERT_EQ(px(1, x, y)[0], shape ? 0xFF00 : 0) << x << "," << y;
      ASSERT_EQ(px(1, x, y)[2], shape ? 0x1000 : 0) << x << "," << y;
    }
}

TEST_F(QivNamedEffects, ProtectedLayerAndLockedAlphaHold) {
  TempFolder& f = folder_;
  f.write("plasma.isf", corvane_test::isfScript(7, 5, kPlasmaScript));
  // "Charcoal" needs a script with at least two records, or it would return early and leave the
  // layer alone without the mask having been tried.
  pf::setSetting("CHARCOAL_SCRIPT", f.write("charcoal.isf", corvane_test::isfScript(4, 4, {{29, 0}, {7, 1, 0}})).c_str());
  std::vector<std::string> names(std::begin(kNumbered), std::end(kNumbered));
  names.push_back("Charcoal");
  for (const char* g : kScriptGroups) names.push_back(std::string(g) + " Other");
  fillMask(0);
  // One copy serves the whole loop, since no name may change the layer while the mask is 0. In the
  // second loop the layer does change and is filled anew each time.
  const std::vector<uint16_t> before = layerCopy(1);
  for (const std::string& n : names) {
    // The return value is left unchecked here; only the pixels matter under a closed mask.
    run(n.c_str(), 700, 40, 300, 1000, "plasma.isf");
    EXPECT_EQ(layerCopy(1), before) << n;
  }
  fillMask(0xFFFF);
  doc().slots[1].lock = 1;
  for (const std::string& n : names) {
    randomLayer(1, 5);
    const std::vector<uint16_t> old = layerCopy(1);
    EXPECT_EQ(run(n.c_str(), 700, 40, 300, 1000, "plasma.isf"), 1) << n;
    SCOPED_TRACE(n);
    const std::vector<uint16_t> now = layerCopy(1);
    // Shows that the effect really ran; without this, the alpha check below would also pass for
    // one that did nothing.
    EXPECT_NE(now, old) << n;
    for (size_t i = 3; i < now.size(); i += 4) ASSERT_EQ(now[i], old[i]) << n;
  }
}

TEST_F(QivNamedEffects, DegenerateSlidersAndTinyCanvasesFinish) {
  Args zero;
  for (int& v : zero.val) v = 0;
  zero.variant = 0;
  Args full;
  for (int& v : full.val) v = 1000;
  Args fullTrees = full;
  fullTrees.val[3] = 300;  // "Trees" branch depth 3 (at 10 it branches for seconds)
  for (const auto& size : {std::pair<int, int>{1, 1}, {2, 1}, {1, 3}, {3, 2}}) {
    makeDocument(size.first, size.second);
    ASSERT_EQ(PLR_IPLAllocSrcBuffer32(), size.second);
    PLR_IPLAllocDstBuffer32();
    for (const char* name : kNumbered)
      for (const Args* a : {&zero, std::strcmp(name, "Trees") ? &full : &fullTrees}) {
        // Even on a single pixel, and with all sliders at 0, each effect has to report success and
        // not merely come to an end.
        EXPECT_EQ(run(name, *a), 1) << name << " " << size.first << "x" << size.second;

        EXPECT_EQ(QIV_Finish(), 0) << name;
      }
  }
}

TEST_F(QivNamedEffects, SinePlasmaWithoutWavesIsFlat) {
  // Sliders 1 and 2 below 30 give 0 waves each way: every row and column level is the same,
  // so the whole layer takes one colour.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) setPx(1, x, y, 0x1000, 0x2000, 0x3000, 0xFF00);
  // Slider 2 at 20 is s2 = 2, and 2 x 0.3333 is below 1, so the wave count is cut to 0. The first
  // slider that gives one wave is 30.
  ASSERT_EQ(run("Sine Plasma", 0, 20, 400, 400), 1);
  // The layer starts out in one colour, so the loop below would pass on an untouched layer; this
  // line rules that out.
  EXPECT_NE(px(1, 0, 0)[0], 0x1000);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      for (int c = 0; c < 4; ++c) ASSERT_EQ(px(1, x, y)[c], px(1, 0, 0)[c]) << x << "," << y;
}

// ---- Charcoal ------------------------------------------------------------------------------

TEST_F(QivNamedEffects, CharcoalNeedsItsScriptWithTwoRecords) {
  const std::vector<uint16_t> before = layerCopy(1);
  // SetUp has pointed the setting at a file that does not exist.
  EXPECT_EQ(run("Charcoal", 500, 500, 500), 0);  // no file
  EXPECT_EQ(QIV_Finish(), 0);
  pf::setSetting("CHARCOAL_SCRIPT", folder_.write("one.isf", corvane_test::isfScript(4, 4, {{29, 0}})).c_str());
  EXPECT_EQ(run("Charcoal", 500, 500, 500), 0);  // one record: nothing to set the sliders on
  EXPECT_EQ(QIV_Finish(), 0);
  pf::setSetting("CHARCOAL_SCRIPT", folder_.write("junk.isf", {'n', 'o', 't', ' ', 'a', ' ', 's', 'c'}).c_str());
  EXPECT_EQ(run("Charcoal", 500, 500, 500), 0);
  EXPECT_EQ(layerCopy(1), before);
  // A missing or unreadable script makes the effect return 0 but leaves the engine's last error
  // unset.
  EXPECT_STREQ(PLR_GetLastError(), "None");

  pf::setSetting("CHARCOAL_SCRIPT", folder_.write("two.isf", corvane_test::isfScript(4, 4, {{29, 0}, {7, 1, 0}})).c_str());
  EXPECT_EQ(run("Charcoal", 500, 500, 0), 1);
  EXPECT_EQ(QIV_Finish(), 0);
  EXPECT_NE(layerCopy(1), before);
  for (size_t i = 3; i < before.size(); i += 4) ASSERT_EQ(layerCopy(1)[i], before[i]);  // alpha kept
}

TEST_F(QivNamedEffects, CharcoalHonoursTheMaskInEveryStep) {
  pf::setSetting("CHARCOAL_SCRIPT", folder_.write("inv.isf", corvane_test::isfScript(4, 4, {{29, 0}, {7, 1, 0}})).c_str());
  // Rows 0..7 protected, the rest paintable: the grey, dodge and minimum steps all load
  // through the mask, so the protected rows keep every bit.
  fillMask(0xFFFF);
  for (int i = 0; i < W * 8; ++i) doc().mask.pixels[i] = 0;
  const std::vector<uint16_t> before = layerCopy(1);
  ASSERT_EQ(run("Charcoal", 500, 500, 100), 1);
  const std::vector<uint16_t> after = layerCopy(1);
  // Eight protected rows of 23 pixels with four channels: the first 736 values have to stay
  // exactly as they were.
  const size_t split = size_t(W) * 8 * 4;
  EXPECT_TRUE(std::equal(after.begin(), after.begin() + split, before.begin()));
  EXPECT_FALSE(std::equal(after.begin() + split, after.end(), before.begin() + split));
}

TEST(QivScriptLocations, CharcoalLivesInTheUsersConfigurationFolder) {
  pf::setSetting("CHARCOAL_SCRIPT", nullptr);
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  // The value is copied because the setenv calls below may invalidate the pointer that getenv
  // returned. Afterwards oldXdg serves only to tell whether the variable was set at all.
  const std::string saved = oldXdg ? oldXdg : "";
  ::setenv("XDG_CONFIG_HOME", "/home/someone/.cfg", 1);
  EXPECT_EQ(plr::qivfx::charcoalScriptPath(), "/home/someone/.cfg/corvane/charcoal_filter.isf");
  ::setenv("XDG_CONFIG_HOME", "relative/cfg", 1);  // not absolute: ignored
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') {
    EXPECT_EQ(plr::qivfx::charcoalScriptPath(), std::string(home) + "/.config/corvane/charcoal_filter.isf");
  }
  pf::setSetting("CHARCOAL_SCRIPT", "/opt/filters/c.isf");
  // An explicit setting wins over both environment variables.
  EXPECT_EQ(plr::qivfx::charcoalScriptPath(), "/opt/filters/c.isf");
  pf::setSetting("CHARCOAL_SCRIPT", nullptr);
  if (oldXdg) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(plr::qivfx::charcoalScriptPath().find("/tmp"), std::string::npos);
}

TEST(QivScriptLocations, RelativeScriptNamesResolveInTheirGroupsFolder) {
  using plr::qivfx::ScriptGroup;
  pf::setSetting("BACKGROUNDS_FOLDER", nullptr);
  pf::setSetting("PAPERS_FOLDER", nullptr);
  // readlink does not add a terminating zero, so the array starts zeroed and one byte is held
  // back.
  char exe[4096] = {};
  ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  std::string dir = exe;
  dir = dir.substr(0, dir.find_last_of('/'));
  EXPECT_EQ(pf::programFolder(), dir);
  // With neither setting made, scripts are looked up beside the running program.
  EXPECT_EQ(plr::qivfx::scriptPath(ScriptGroup::Backgrounds, "a.isf"), dir + "/a.isf");
  pf::setSetting("BACKGROUNDS_FOLDER", "/srv/bg/");
  pf::setSetting("PAPERS_FOLDER", "/srv/papers");
  // The folder was set with a trailing slash and the path still has just one; subfolders in the
  // script name are kept.
  EXPECT_EQ(plr::qivfx::scriptPath(ScriptGroup::Backgrounds, "Nature/a.isf"), "/srv/bg/Nature/a.isf");
  EXPECT_EQ(plr::qivfx::scriptPath(ScriptGroup::Papers, "a.isf"), "/srv/papers/a.isf");
  EXPECT_EQ(plr::qivfx::scriptPath(ScriptGroup::Papers, "/abs/b.isf"), "/abs/b.isf");
  // A null or empty name gives an empty path and not the folder itself.
  EXPECT_EQ(plr::qivfx::scriptPath(ScriptGroup::Papers, nullptr), "");
  EXPECT_EQ(plr::qivfx::scriptPath(ScriptGroup::Papers, ""), "");
  pf::setSetting("BACKGROUNDS_FOLDER", nullptr);
  pf::setSetting("PAPERS_FOLDER", nullptr);
}

// ---- script pictures -----------------------------------------------------------------------

// The plasma script rendered by hand (the second calling order), in the engine's order.
std::vector<uint8_t> renderByHand(const std::string& path, int w, int h) {
  // w and h must be the size stored in the script: QIV_ExecuteScript receives only the pointer,
  // with no size to limit what it writes.
  std::vector<uint8_t> pic(size_t(w) * h * 4);
  QIV_Initialize();
  // The script has to be loaded before the buffers are made. EXPECT is used since ASSERT cannot be
  // in a function that returns a value.
  EXPECT_EQ(QIV_LoadScriptFromFile(path.c_str()), 1);
  EXPECT_EQ(QIV_InitBuffers(), 1);
  QIV_ExecuteScript(pic.data());
  QIV_Finish();
  swapRB(pic);
  return pic;
}

TEST_F(QivNamedEffects, BackgroundsTileAtFullAndHalfSizeAndEndAtZero) {
  const std::string path = folder_.write("plasma.isf", corvane_test::isfScript(8, 6, kPlasmaScript));
  const std::vector<uint8_t> pic = renderByHand(path, 8, 6);
  {  // s1 = 100: the picture at its own size from (0, 0), clipped at the edges; opaque.
    ASSERT_EQ(run("Backgrounds Material", 1000, 0, 0, 0, "plasma.isf"), 1);
    EXPECT_EQ(QIV_Finish(), 0);
    const std::vector<uint8_t> got = layerBytes(1);
    // Tiles repeat every 8 columns and 6 rows, so canvas pixel (10, 7) shows picture pixel (2, 1).
    // On 23 x 17 the last tile is cut to 7 columns and 5 rows.
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(got[(size_t(y) * W + x) * 4 + c], pic[(size_t(y % 6) * 8 + x % 8) * 4 + c]) << x << "," << y;
        // The alpha is the full 0xFFFF; a value loaded from a byte would end in 00, as in 0xFF00.
        ASSERT_EQ(px(1, x, y)[3], 0xFFFF);
      }
  }
  {  // s1 = 50: the picture resized to 4 x 3 first.
    std::vector<uint8_t> tile(4 * 3 * 4);
    // The strides are in bytes: 8 x 4 = 32 for the picture and 4 x 4 = 16 for the tile.
    ASSERT_TRUE(pf::resampleBicubic(pf::ImageView{pic.data(), 8, 6, 32, pf::bytePixels(4)},
                                    pf::MutableImageView{tile.data(), 4, 3, 16, pf::bytePixels(4)}));
    ASSERT_EQ(run("Backgrounds Nature", 500, 0, 0, 0, path.c_str()), 1);  // an absolute path works too
    const std::vector<uint8_t> got = layerBytes(1);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(got[(size_t(y) * W + x) * 4 + c], tile[(size_t(y % 3) * 4 + x % 4) * 4 + c]) << x << "," << y;
  }
  {  // Slider 0 (and any tile below a pixel) ends the effect: nothing changes.
    randomLayer(1, 3);
    const std::vector<uint16_t> before = layerCopy(1);
    EXPECT_EQ(run("Backgrounds Surface", 0, 0, 0, 0, "plasma.isf"), 0);
    EXPECT_EQ(run("Backgrounds Surface", 10, 0, 0, 0, "plasma.isf"), 0);  // 8 x 0.01 < 1
    EXPECT_EQ(QIV_Finish(), 0);
    EXPECT_EQ(run("Backgrounds Other", 1000, 0, 0, 0, "missing.isf"), 0);
    EXPECT_EQ(run("Backgrounds Other", 1000, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(layerCopy(1), before);
  }
}

TEST_F(QivNamedEffects, OversizedScriptPicturesAreRefusedBeforeAnyBuffer) {
  // 20000 x 20000 pixels: more than the largest canvas holds; nothing is allocated or drawn.
  folder_.write("huge.isf", corvane_test::isfScript(20000, 20000, kPlasmaScript));
  const std::vector<uint16_t> before = layerCopy(1);
  // The sliders below are valid for all four groups, so only the size of the picture can cause the
  // refusal.
  for (const char* g : kScriptGroups) {
    const std::string name = std::string(g) + " Material";
    EXPECT_EQ(run(name.c_str(), 1000, 500, 500, 1000, "huge.isf"), 0) << name;
    EXPECT_EQ(QIV_Finish(), 0) << name;
  }
  EXPECT_EQ(layerCopy(1), before);
}

TEST_F(QivNamedEffects, BackgroundsOpaqueOnlyWhereTheMaskAllows) {
  folder_.write("plasma.isf", corvane_test::isfScript(8, 6, kPlasmaScript));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) setPx(1, x, y, 0x1200, 0x3400, 0x5600, 0x2000);
  fillMask(0);
  for (int x = 0; x < W; ++x) doc().mask.pixels[x] = 0xFFFF;       // row 0 paintable
  for (int x = 0; x < W; ++x) doc().mask.pixels[W + x] = 0x8000;   // row 1 half
  ASSERT_EQ(run("Backgrounds Material", 1000, 0, 0, 0, "plasma.isf"), 1);
  // Worked through, k is 0x7FFF. The blend adds 65535 x 32767 >> 8 = 8388224 and 8192 x 32768 >> 8
  // = 1048576, and the last shift gives 0x8FFE, a little over halfway from 0x2000 to 0xFFFF.
  const uint32_t k = (0x8000u * 0xFFFFu) >> 16;
  const uint16_t half = uint16_t((((0xFFFFu * k) >> 8) + ((0x2000u * (0xFFFFu - k)) >> 8)) >> 8);
  for (int x = 0; x < W; ++x) {
    EXPECT_EQ(px(1, x, 0)[3], 0xFFFF);
    EXPECT_EQ(px(1, x, 1)[3], half);
    for (int y = 2; y < H; ++y) {
      ASSERT_EQ(px(1, x, y)[3], 0x2000);
      ASSERT_EQ(px(1, x, y)[0], 0x1200);
    }
  }
  // On a locked layer the alpha stays as it was.
  fillMask(0xFFFF);
  doc().slots[1].lock = 1;
  randomLayer(1, 8);
  const std::vector<uint16_t> before = layerCopy(1);
  ASSERT_EQ(run("Backgrounds Material", 1000, 0, 0, 0, "plasma.isf"), 1);
  for (size_t i = 3; i < before.size(); i += 4) ASSERT_EQ(layerCopy(1)[i], before[i]);
}

TEST_F(QivNamedEffects, TextureGroupsWithoutTheirScriptLeaveTheLayer) {
  const std::vector<uint16_t> before = layerCopy(1);
  // The file exists but holds three bytes only, so it can be opened and still not be loaded as a
  // script.
  folder_.write("junk.isf", {'I', 'S', 'F'});
  for (const char* g : {"Texturize Emboss", "Texturize Bump", "Displacement Bump"})
    for (const char* file : {"missing.isf", "junk.isf"})
      for (const char* kind : kScriptKinds) {
        const std::string name = std::string(g) + " " + kind;
        EXPECT_EQ(run(name.c_str(), 500, 0, 540, 1000, file), 0) << name;
        EXPECT_EQ(QIV_Finish(), 0) << name;
      }
  EXPECT_EQ(layerCopy(1), before);
}

TEST_F(QivNamedEffects, TextureGroupsChangeTheLayer) {
  folder_.write("plasma.isf", corvane_test::isfScript(8, 6, kPlasmaScript));
  for (const char* g : kScriptGroups) {
    const std::string name = std::string(g) + " Material";
    randomLayer(1, 4);
    const std::vector<uint16_t> before = layerCopy(1);
    EXPECT_EQ(run(name.c_str(), 500, 500, 1000, 1000, "plasma.isf"), 1) << name;
    EXPECT_EQ(QIV_Finish(), 0) << name;
    EXPECT_NE(layerCopy(1), before) << name;
    // "Backgrounds" makes the layer opaque and "Displacement Bump" is left out as well, so the
    // check for unchanged alpha applies to the two "Texturize" groups alone.
    if (std::string(g) != "Backgrounds" && std::string(g) != "Displacement Bump") {
      for (size_t i = 3; i < before.size(); i += 4) ASSERT_EQ(layerCopy(1)[i], before[i]) << name;
    }
  }
  // "Texturize Bump" at weight 0 composites at opacity 0: nothing changes.
  randomLayer(1, 4);
  const std::vector<uint16_t> before = layerCopy(1);
  // The weight is the fourth slider. A run at weight 0 still counts as a success and returns 1.
  EXPECT_EQ(run("Texturize Bump Other", 500, 0, 540, 0, "plasma.isf"), 1);
  EXPECT_EQ(layerCopy(1), before);
}

TEST_F(QivNamedEffects, DisplacementByAFlatTextureIsACopy) {
  // Effect 8 clears the picture to one value: a flat relief moves nothing.
  folder_.write("flat.isf", corvane_test::isfScript(5, 5, {{8, 0x40}}));
  const std::vector<uint16_t> before = layerCopy(1);
  // Slider 1 is at its full 1000, so the layer stays the same because the relief has no slope and
  // not because the strength is low.
  EXPECT_EQ(run("Displacement Bump Nature", 1000, 0, 0, 0, "flat.isf"), 1);
  EXPECT_EQ(layerCopy(1), before);
}

// ---- hand-off kernels ------------------------------------------------------------------------

TEST(QivHandOff, FastFormsMatchTheReferenceBitForBit) {
  std::mt19937 rng(99);
  // The sizes include an empty run and lengths that are not multiples of 4, so the leftover pixels
  // after any block of a fast form are compared too.
  for (const size_t n : {size_t(0), size_t(1), size_t(3), size_t(4), size_t(7), size_t(1031)}) {
    std::vector<uint16_t> layer(n * 4);
    for (uint16_t& v : layer) v = uint16_t(rng());
    std::vector<uint8_t> a(n * 4), b(n * 4), pa(n), pb(n);
    for (uint8_t& v : a) v = uint8_t(rng());
    // Both forms start from the same bytes, because the swap works in place.
    b = a;
    plr::qivfx::swapRedBlueReference(a.data(), n);
    plr::qivfx::swapRedBlueFast(b.data(), n);
    EXPECT_EQ(a, b) << n;
    plr::qivfx::layerToBGRA32Reference(layer.data(), a.data(), n);
    plr::qivfx::layerToBGRA32Fast(layer.data(), b.data(), n);
    EXPECT_EQ(a, b) << n;
    plr::qivfx::layerToAlphaPassReference(layer.data(), a.data(), pa.data(), n);
    plr::qivfx::layerToAlphaPassFast(layer.data(), b.data(), pb.data(), n);
    EXPECT_EQ(a, b) << n;
    EXPECT_EQ(pa, pb) << n;
    // With n = 0 the vectors are empty and there is no first pixel to read.
    if (n) {  // the reference itself, on the first pixel
      // Byte 0 holds the alpha in place of red, the same layout expectedNumbered builds for its
      // alpha run; the red goes nowhere in this buffer.
      EXPECT_EQ(a[0], layer[3] >> 8);
      EXPECT_EQ(a[1], layer[1] >> 8);
      EXPECT_EQ(a[2], layer[2] >> 8);
      EXPECT_EQ(pa[0], layer[3] >> 8);
    }
  }
}

// ---- relief operations -----------------------------------------------------------------------

TEST(Relief, LightingOfAFlatAndASlopedRelief) {
  const int w = 4, h = 3;
  std::vector<uint8_t> relief(w * h, 50), src(w * h * 3, 200), dst(w * h * 3);
  const pf::ImageView s{src.data(), w, h, size_t(w) * 3, pf::bytePixels(3)};
  const pf::MutableImageView d{dst.data(), w, h, size_t(w) * 3, pf::bytePixels(3)};
  // Flat: shade = trunc(255 sin(elevation)); at 30 degrees 127, so 200 x 127 / 255 rounds to 100.
  ASSERT_TRUE(pf::lightByRelief(relief.data(), w, 0.3, 3.14159265358979 / 6, 10, s, d));
  for (uint8_t v : dst) ASSERT_EQ(v, (200 * 127 + 127) / 255);
  // Depth 0 is flat whatever the relief.
  relief[5] = 255;
  ASSERT_TRUE(pf::lightByRelief(relief.data(), w, 0.3, 3.14159265358979 / 2, 0, s, d));
  // At 90 degrees the shade is 255, so (200 x 255 + 127) / 255 gives back 200.
  for (uint8_t v : dst) ASSERT_EQ(v, 200);
  // A ramp rising to the right, lit from the right (azimuth 0) at 45 degrees: faces turned away
  // from the light get darker than the flat shade.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) relief[y * w + x] = uint8_t(x * 60);
  ASSERT_TRUE(pf::lightByRelief(relief.data(), w, 0.0, 3.14159265358979 / 4, 50, s, d));
  // nx = 4 x (-60) x 2 / ... at an inner pixel: (h[x-1] - h[x+1]) x 4 = -480, ny = 0, nz = 30.6.
  const double nx = -480, nz = 6.0 * 255 / 50, l = 255 / std::sqrt(2.0);
  // The sum is negative: nx outweighs nz by 480 to 30.6, and the shade comes to about -168. The
  // expectation below therefore takes its first branch, and the pixel is 0.
  const int shade = int((nx * l + nz * l) / std::sqrt(nx * nx + nz * nz));
  EXPECT_EQ(dst[(1 * w + 1) * 3], shade <= 0 ? 0 : (200 * shade + 127) / 255);
  // A null relief and an angle that is not a number are both refused with false.
  EXPECT_FALSE(pf::lightByRelief(nullptr, w, 0, 0, 1, s, d));
  EXPECT_FALSE(pf::lightByRelief(relief.data(), w, NAN, 0, 1, s, d));
}

TEST(Relief, DisplacementFollowsTheSlope) {
  const int w = 6, h = 1;
  std::vector<uint8_t> relief(w * h), src(w * h), dst(w * h);
  for (int x = 0; x < w; ++x) src[x] = uint8_t(10 * x);
  // Inside, the slope is half the difference of the two neighbours, 102 / 2 = 51. At an end the
  // pixel stands in for its missing neighbour, which leaves 51 / 2 = 25.5. The last value is 255,
  // the most a byte holds.
  for (int x = 0; x < w; ++x) relief[x] = uint8_t(51 * x);  // gx = 51 inside, 25.5 at the ends
  const pf::ImageView s{src.data(), w, h, size_t(w), pf::bytePixels(1)};
  const pf::MutableImageView d{dst.data(), w, h, size_t(w), pf::bytePixels(1)};
  // The value written where the sampling position falls outside the picture.
  const uint8_t outside[1] = {99};
  // amount 5: inner pixels sample one pixel to the right (5 x 51 / 255 = 1).
  ASSERT_TRUE(pf::displaceByRelief(relief.data(), w, 5.0, s, d, outside));
  // 5 x 25.5 / 255 = 0.5, so the first pixel is sampled between its own value and the next.
  EXPECT_EQ(dst[0], 5);   // x + 0.5 at the left edge: halfway between 0 and 10
  EXPECT_EQ(dst[2], 30);
  // Pixel 4 samples position 5, which is the last pixel and still counts as inside.
  EXPECT_EQ(dst[4], 50);
  EXPECT_EQ(dst[5], 99);  // 5.5 lies past the last pixel
  ASSERT_TRUE(pf::displaceByRelief(relief.data(), w, 0.0, s, d, outside));
  // With amount 0 every pixel samples itself, and the copy is exact.
  EXPECT_EQ(dst, src);
  EXPECT_FALSE(pf::displaceByRelief(relief.data(), w, INFINITY, s, d, outside));
}

}  // namespace
