// Helpers of the brush shape and image brush tests: pictures written as PNG files into a
// temporary folder, the image brush stores reset between tests, and dabs painted once
// through the reference row and once through the fast rows for a bit-for-bit comparison.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/fast_paths.h"
#include "paint/dab_internal.h"
#include "pelorin.h"
#include "platform/codecs/image_codecs.h"
#include "platform/host/memory.h"
#include "support/engine_fixture.h"

namespace corvane_test {

// Packed RGBA32, every pixel one colour.
inline std::vector<uint8_t> solidPicture(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = r;
    px[i + 1] = g;
    px[i + 2] = b;
    px[i + 3] = a;
  }
  return px;
}

// Seeded noise, every byte random.
inline std::vector<uint8_t> noisePicture(int w, int h, uint32_t seed) {
  std::mt19937 g(seed);
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
  for (uint8_t& v : px) v = uint8_t(g());
  return px;
}

// A real 1 x 1 PNG whose header claims w x h (with a correct checksum), as a crafted file
// would: a reader that trusted the header would allocate w x h x 4 bytes.
inline std::vector<uint8_t> pngClaiming(uint32_t w, uint32_t h) {
  std::vector<uint8_t> png;
  const std::vector<uint8_t> one = solidPicture(1, 1, 255, 255, 255);
  if (!pf::encodePNG(one.data(), 1, 1, 4, 0, png) || png.size() < 33) return png;
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = uint8_t(w >> (24 - 8 * i));
    png[20 + i] = uint8_t(h >> (24 - 8 * i));
  }
  uint32_t crc = 0xFFFFFFFFu;  // over the chunk type and data, bytes 12..28
  for (size_t i = 12; i < 29; ++i) {
    crc ^= png[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xFFFFFFFFu;
  for (int i = 0; i < 4; ++i) png[29 + i] = uint8_t(crc >> (24 - 8 * i));
  return png;
}

// Frees the image brush stores, which outlive documents and so tests.
inline void resetImageBrush() {
  plr::ImageBrushState& st = plr::doc().imageBrush;
  pf::freeBytes(st.brush.pixels);
  pf::freeBytes(st.sized.pixels);
  pf::freeBytes(st.rotationSource.pixels);
  pf::freeBytes(st.rotated.pixels);
  st = plr::ImageBrushState{};
}

class BrushTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    resetImageBrush();
    char tmpl[] = "/tmp/corvane_brush_XXXXXX";
    const char* p = mkdtemp(tmpl);
    ASSERT_NE(p, nullptr);
    dir_ = p;
  }
  void TearDown() override {
    for (const std::string& f : files_) std::remove(f.c_str());
    ::rmdir(dir_.c_str());
    resetImageBrush();
    pf::setFastPathsEnabled(true);
    EngineTest::TearDown();
  }

  std::string file(const std::string& name) {
    const std::string path = dir_ + "/" + name;
    files_.push_back(path);
    return path;
  }

  // Writes packed RGBA32 as an RGBA PNG and gives its path.
  std::string writePng(const std::string& name, const std::vector<uint8_t>& rgba, int w, int h) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(pf::encodePNG(rgba.data(), w, h, 4, 0, bytes));
    const std::string path = file(name);
    EXPECT_TRUE(pf::writeFileReplacing(path.c_str(), bytes));
    return path;
  }
  std::string writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = file(name);
    EXPECT_TRUE(pf::writeFileReplacing(path.c_str(), bytes));
    return path;
  }

  static uint16_t shapeAt(int x, int y) { return plr::doc().tool.dabShape[size_t(y) * plr::doc().maxBrush + x]; }
  static std::vector<uint16_t> shapeCopy() {
    const plr::EngineDocument& d = plr::doc();
    return std::vector<uint16_t>(d.tool.dabShape, d.tool.dabShape + size_t(d.maxBrush) * d.maxBrush);
  }
  static uint16_t* pickupAt(int x, int y) {
    plr::EngineDocument& d = plr::doc();
    return d.pickup.pixels + size_t(y) * d.pickup.rowElems + size_t(x) * 4;
  }

  std::string dir_;
  std::vector<std::string> files_;
};

// What a run of dabs leaves behind.
struct DabOutcome {
  std::vector<uint16_t> layer, buffer;
  uint32_t rng = 0;
  plr::DirtyRect dirty;
  size_t changed = 0;  // layer values the dabs changed
};

// Makes the same document and tool with `setup` twice and paints the same dabs over it,
// once through the reference row and once through the fast rows.
inline void paintBothWays(const std::function<void()>& setup, int dabs, DabOutcome& ref, DabOutcome& fast) {
  for (bool useFast : {false, true}) {
    plr::ToolGroup& t = plr::doc().tool;
    t.patternPlaced = 0;
    t.patternIndex = t.patternOffset = t.drawingLength = 0;
    setup();
    const plr::EngineDocument& d = plr::doc();
    const size_t n = size_t(d.width) * size_t(d.height) * 4;
    const std::vector<uint16_t> before(d.slots[1].pixels, d.slots[1].pixels + n);
    pf::setFastPathsEnabled(useFast);
    std::mt19937 g(99);
    for (int i = 0; i < dabs; ++i) {
      const int x = int(g() % uint32_t(d.width + 20)) - 10, y = int(g() % uint32_t(d.height + 20)) - 10;
      PLR_DrawDabGrit(x, y);
      PLR_DecDrawingLength();
    }
    pf::setFastPathsEnabled(true);
    DabOutcome& o = useFast ? fast : ref;
    o.layer.assign(d.slots[1].pixels, d.slots[1].pixels + n);
    o.buffer.assign(d.pickup.pixels, d.pickup.pixels + size_t(d.maxBrush) * d.maxBrush * 4);
    o.rng = d.rngState;
    o.dirty = d.undo.dirty;
    o.changed = 0;
    for (size_t i = 0; i < n; ++i) o.changed += o.layer[i] != before[i];
  }
}

inline void expectSameDabs(const DabOutcome& ref, const DabOutcome& fast) {
  ASSERT_EQ(ref.layer.size(), fast.layer.size());
  for (size_t i = 0; i < ref.layer.size(); ++i)
    ASSERT_EQ(ref.layer[i], fast.layer[i]) << "layer value " << i << " (pixel " << i / 4 << ")";
  ASSERT_EQ(ref.buffer, fast.buffer) << "pick-up buffer";
  EXPECT_EQ(ref.rng, fast.rng);
  EXPECT_EQ(ref.dirty.x0, fast.dirty.x0);
  EXPECT_EQ(ref.dirty.y0, fast.dirty.y0);
  EXPECT_EQ(ref.dirty.x1, fast.dirty.x1);
  EXPECT_EQ(ref.dirty.y1, fast.dirty.y1);
}

}  // namespace corvane_test
