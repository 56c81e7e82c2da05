// The script-picture groups and "Charcoal" against the same steps done by hand with the
// effect library's flat interface and the engine's own operations: the picture rendered,
// tiled, bumped or greyed, lit, displaced, dodged and filtered, then loaded. Catches a wrong
// swap, slot, opacity, blend mode, angle or radius in any step.
//
// Pixels: layer RGBA64 (8-bit values in the high byte), pictures RGBA32 or BGRA32 as noted.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/exchange.h"
#include "document/layers.h"
#include "effects/qiv.h"
#include "paint/composite.h"
#include "pelorin.h"
#include "platform/filters/filters.h"
#include "platform/host/settings.h"
#include "platform/relief/relief.h"
#include "support/engine_fixture.h"
#include "support/isf_script.h"

namespace {

constexpr int W = 13, H = 9, SW = 5, SH = 4;

// A version-300 "ISF2" script of SW x SH: a coloured plasma, then a second record (for the
// sliders "Charcoal" sets).
std::vector<uint8_t> plasmaScript() {
  const std::vector<std::vector<int32_t>> records = {{5, 7, 50, 255, 255, 255, 255, 0, 0, 0, 0}, {7, 1, 0}};
  return corvane_test::isfScript(SW, SH, records);
}

void swapRB(std::vector<uint8_t>& p) {
  for (size_t i = 0; i < p.size(); i += 4) std::swap(p[i], p[i + 2]);
}

pf::ImageView view(const std::vector<uint8_t>& p, int ch) {
  return pf::ImageView{p.data(), W, H, size_t(W) * ch, pf::bytePixels(ch)};
}
pf::MutableImageView mview(std::vector<uint8_t>& p, int ch) {
  return pf::MutableImageView{p.data(), W, H, size_t(W) * ch, pf::bytePixels(ch)};
}

class QivScriptGroupsByHand : public corvane_test::EngineTest {
 protected:
  void SetUp() override {
    makeDocument(W, H);
    randomLayer();
    ASSERT_EQ(PLR_IPLAllocSrcBuffer32(), H);
    PLR_IPLAllocDstBuffer32();
    char name[] = "/tmp/corvane_qiv_hand_XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    const std::vector<uint8_t> bytes = plasmaScript();
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(fd);
    path_ = name;
  }
  void TearDown() override {
    std::remove(path_.c_str());
    pf::setSetting("CHARCOAL_SCRIPT", nullptr);
    EngineTest::TearDown();
  }
  // The script rendered (second calling order), BGRA32, tiled over the canvas from (0, 0).
  std::vector<uint8_t> tiledPicture() const {
    std::vector<uint8_t> pic(size_t(SW) * SH * 4), t(size_t(W) * H * 4);
    QIV_Initialize();
    EXPECT_EQ(QIV_LoadScriptFromFile(path_.c_str()), 1);
    EXPECT_EQ(QIV_InitBuffers(), 1);
    QIV_ExecuteScript(pic.data());
    QIV_Finish();
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        for (int c = 0; c < 4; ++c) t[(size_t(y) * W + x) * 4 + c] = pic[(size_t(y % SH) * SW + x % SW) * 4 + c];
    return t;
  }
  static void randomLayer() {
    std::mt19937 rng(3);
    plr::LayerRecord& r = plr::doc().slots[1];
    for (size_t i = 0; i < size_t(W) * H * 4; ++i) r.pixels[i] = uint16_t((rng() & 0xFF) << 8);
  }
  static std::vector<uint16_t> layer() { return corvane_test::layerCopy(1); }
  static std::vector<uint8_t> layer8() {
    std::vector<uint16_t> l = layer();
    std::vector<uint8_t> b(l.size());
    for (size_t i = 0; i < l.size(); ++i) b[i] = uint8_t(l[i] >> 8);
    return b;
  }
  int run(const char* name, int v1, int v2, int v3, int v4, int flag1) const {
    return PLR_IPLImageProcess(nullptr, name, 3, v1, v2, v3, v4, 0, 0, 1, 0, flag1, 0, 0, 0, 0, 0, 10, 20, 30,
                               path_.c_str());
  }
  std::string path_;
};

TEST_F(QivScriptGroupsByHand, TexturizeBumpOpacityAndBlendMode) {
  // Weight 1000 gives opacity 254 of 256 and 400 gives 102; flag1 picks "Texturize2" (18)
  // over "Texturize" (17). Mask fully open: the picture's alpha becomes 255 x 255 >> 8.
  for (const int flag1 : {0, 1})
    for (const int v4 : {1000, 400}) {
      randomLayer();
      std::vector<uint8_t> tex = tiledPicture();  // blue, green, red kept
      QIV_Initialize();
      ASSERT_EQ(QIV_AddEffect(27, 1), 1);
      QIV_SetEffectValue(0, 3, 128);  // 500, 0, 540: the paper texture's bump
      QIV_SetEffectValue(0, 4, 1);
      QIV_SetEffectValue(0, 5, 2);
      ASSERT_EQ(QIV_ExecuteScriptOnImage(tex.data(), W, H), 1);
      QIV_Finish();
      plr::SetBufferAlpha(tex.data(), W, H, 255);
      ASSERT_TRUE(plr::doc().mask.enabled);
      PLR_ApplyMaskToAlpha_RGBA32(tex.data());
      std::vector<uint16_t> wide(tex.size());
      plr::RGBA32ToRGBA64(tex.data(), wide.data(), W, H);
      std::vector<uint16_t> want = layer();
      plr::CompositeLayer(wide.data(), 0, 0, W, H, nullptr, want.data(), flag1 ? 18 : 17, 0, v4 == 1000 ? 254 : 102,
                          1);
      ASSERT_EQ(run("Texturize Bump Material", 500, 0, 540, v4, flag1), 1);
      EXPECT_EQ(layer(), want) << "flag1 " << flag1 << ", val4 " << v4;
    }
}

TEST_F(QivScriptGroupsByHand, TexturizeEmbossLightsTheLayerByTheSwappedTexture) {
  std::vector<uint8_t> tex = tiledPicture();
  swapRB(tex);
  plr::SetBufferAlpha(tex.data(), W, H, 255);
  std::vector<uint8_t> grey(size_t(W) * H), s24(size_t(W) * H * 3), d24(s24.size());
  ASSERT_TRUE(pf::toGrey(view(tex, 4), grey.data(), W));
  const std::vector<uint8_t> l8 = layer8();
  for (int i = 0; i < W * H; ++i)
    for (int c = 0; c < 3; ++c) s24[size_t(i) * 3 + c] = l8[size_t(i) * 4 + c];
  // s1 = 30, s2 = 70, s3 = 40: angles held in single precision, depth 20.
  const double azimuth = double(float(30.0 * 3.6 * 0.002777777777777778 * 6.28));
  const double elevation = double(float(70.0 * 3.6 * 0.002777777777777778 * 3.14));
  ASSERT_TRUE(pf::lightByRelief(grey.data(), W, azimuth, elevation, 20, view(s24, 3), mview(d24, 3)));
  std::vector<uint16_t> want = layer();
  for (int i = 0; i < W * H; ++i)
    for (int c = 0; c < 3; ++c) want[size_t(i) * 4 + c] = uint16_t(d24[size_t(i) * 3 + c] << 8);
  ASSERT_EQ(run("Texturize Emboss Nature", 300, 700, 400, 0, 0), 1);
  EXPECT_EQ(layer(), want);
}

TEST_F(QivScriptGroupsByHand, DisplacementBumpMovesTheRefreshedLayer) {
  std::vector<uint8_t> tex = tiledPicture();
  swapRB(tex);
  plr::SetBufferAlpha(tex.data(), W, H, 255);
  std::vector<uint8_t> grey(size_t(W) * H), dst(size_t(W) * H * 4);
  ASSERT_TRUE(pf::toGrey(view(tex, 4), grey.data(), W));
  const std::vector<uint8_t> l8 = layer8();
  const uint8_t outside[4] = {10, 20, 30, 0};  // the colour word, alpha 0
  ASSERT_TRUE(pf::displaceByRelief(grey.data(), W, 60.0, view(l8, 4), mview(dst, 4), outside));
  std::vector<uint16_t> want(dst.size());
  for (size_t i = 0; i < dst.size(); ++i) want[i] = uint16_t(dst[i] << 8);
  ASSERT_EQ(run("Displacement Bump Surface", 600, 0, 0, 0, 0), 1);
  EXPECT_EQ(layer(), want);
}

TEST_F(QivScriptGroupsByHand, CharcoalGreysRunsDodgesAndThins) {
  pf::setSetting("CHARCOAL_SCRIPT", path_.c_str());
  const std::vector<uint8_t> l8 = layer8();
  std::vector<uint8_t> grey(size_t(W) * H);
  ASSERT_TRUE(pf::toGrey(view(l8, 4), grey.data(), W));
  std::vector<uint16_t> want = layer();
  for (int i = 0; i < W * H; ++i)
    for (int c = 0; c < 3; ++c) want[size_t(i) * 4 + c] = uint16_t(grey[size_t(i)] << 8);
  // The script over the grey layer, sliders 40 x 2.5 and 30 on its second record.
  std::vector<uint8_t> run8(want.size());
  for (size_t i = 0; i < run8.size(); ++i) run8[i] = uint8_t(want[i] >> 8);
  QIV_Initialize();
  ASSERT_EQ(QIV_LoadScriptFromFile(path_.c_str()), 1);
  QIV_SetEffectValue(1, 3, 100);
  QIV_SetEffectValue(1, 4, 30);
  swapRB(run8);
  ASSERT_EQ(QIV_ExecuteScriptOnImage(run8.data(), W, H), 1);
  QIV_Finish();
  swapRB(run8);
  for (size_t i = 3; i < run8.size(); i += 4) run8[i] = uint8_t(255 - run8[i]);
  std::vector<uint16_t> wide(run8.size());
  plr::RGBA32ToRGBA64(run8.data(), wide.data(), W, H);
  plr::CompositeLayer(wide.data(), 0, 0, W, H, nullptr, want.data(), 11, 0, 255, 1);
  // Minimum over all four bytes, radius trunc(20 x 0.2 (single)) = 4.
  std::vector<uint8_t> dodged(want.size()), thin(want.size());
  for (size_t i = 0; i < dodged.size(); ++i) dodged[i] = uint8_t(want[i] >> 8);
  ASSERT_TRUE(pf::windowFilter(view(dodged, 4), mview(thin, 4), pf::WindowFilter::Minimum, 4, 15));
  for (size_t i = 0; i < thin.size(); ++i) want[i] = uint16_t(thin[i] << 8);
  ASSERT_EQ(run("Charcoal", 400, 300, 200, 0, 0), 1);
  EXPECT_EQ(layer(), want);
}

}  // namespace
