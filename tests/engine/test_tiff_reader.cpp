// The TIFF reader over every ordinary sample layout, from files written here with libtiff:
// grey and RGB, with no alpha, associated or unassociated alpha, 8 and 16 bits per sample,
// contiguous and planar, strips and tiles, uncompressed and LZW. The stored values sit at
// low alpha, where reading straight alpha as premultiplied (or rounding through a
// premultiplied 8-bit step) gives another picture.
//
// Expected RGBA32 from stored samples of `bits` bits (max = 2^bits - 1):
//   alpha = round(a x 255 / max); unassociated or no alpha: colour = round(c x 255 / max);
//   associated: colour = min(255, round(c x 255 / a)) for a > 0, round(c x 255 / max) at a = 0.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/codecs/image_codecs.h"
#include "test_image_files_util.h"

namespace {

enum class Alpha { None, Associated, Unassociated };

struct Layout {
  int colours;  // 1 grey, 3 RGB
  Alpha alpha;
  int bits;     // 8 or 16
  bool planar;
  bool tiled;
  bool lzw;
  std::string name() const {
    std::string s = colours == 1 ? "grey" : "rgb";
    s += alpha == Alpha::None ? "" : alpha == Alpha::Associated ? "_assoc" : "_unassoc";
    s += "_" + std::to_string(bits);
    s += planar ? "_planar" : "_contig";
    if (tiled) s += "_tiled";
    if (lzw) s += "_lzw";
    return s;
  }
};

constexpr int kW = 19, kH = 17;  // a tile of 16 x 16 leaves partial tiles on both edges

// Stored sample k (0..3: colours, then alpha) of pixel i, in the layout's bits. Low alpha
// values (0, 1, 7, 40) recur, colours both below and above alpha.
uint32_t stored(const Layout& l, int i, int k) {
  const uint32_t max = (1u << l.bits) - 1;
  static const uint32_t alpha8[] = {7, 0, 1, 40, 255, 128, 7, 3};
  static const uint32_t colour8[][3] = {{2, 3, 6},     {9, 80, 160},  {1, 0, 1}, {39, 12, 200},
                                        {10, 90, 250}, {127, 64, 3}, {7, 3, 6}, {200, 1, 3}};
  const int p = i % 8;
  const bool isAlpha = k == l.colours;
  uint32_t v8 = isAlpha ? alpha8[p] : colour8[p][k];
  if (l.alpha == Alpha::Associated && !isAlpha && alpha8[p] == 0) v8 = 0;
  if (l.bits == 8) return v8;
  // 16 bits: the 8-bit value in the high byte and a low byte that changes the rounding.
  uint32_t v = v8 * 257u + uint32_t((i * 37 + k * 11) % 200) - 100u;
  if (v8 == 0) v = uint32_t(i % 3);
  if (v8 == 255) v = max - uint32_t(i % 2);
  return std::min(v, max);
}

uint8_t scaled(uint32_t v, uint32_t max) { return uint8_t((uint64_t(v) * 255 * 2 + max) / (2 * uint64_t(max))); }

std::vector<uint8_t> expected(const Layout& l) {
  const uint32_t max = (1u << l.bits) - 1;
  std::vector<uint8_t> out(size_t(kW) * kH * 4);
  for (int i = 0; i < kW * kH; ++i) {
    const uint32_t a = l.alpha == Alpha::None ? max : stored(l, i, l.colours);
    uint8_t c[3];
    for (int k = 0; k < 3; ++k) {
      const uint32_t v = stored(l, i, l.colours == 1 ? 0 : k);
      if (l.alpha == Alpha::Associated && a > 0)
        c[k] = uint8_t(std::min<uint64_t>(255, (uint64_t(v) * 255 * 2 + a) / (2 * uint64_t(a))));
      else
        c[k] = scaled(v, max);
    }
    out[size_t(i) * 4 + 0] = c[0];
    out[size_t(i) * 4 + 1] = c[1];
    out[size_t(i) * 4 + 2] = c[2];
    out[size_t(i) * 4 + 3] = scaled(a, max);
  }
  return out;
}

// Packs one row of samples (all of a pixel's samples, or one plane's) in the layout's bits.
void putSample(std::vector<uint8_t>& row, size_t index, uint32_t v, int bits) {
  if (bits == 8) {
    row[index] = uint8_t(v);
  } else {
    const uint16_t s = uint16_t(v);
    std::memcpy(&row[index * 2], &s, 2);  // libtiff takes native order
  }
}

std::vector<uint8_t> writeTiff(const Layout& l, const std::string& path) {
  const int spp = l.colours + (l.alpha == Alpha::None ? 0 : 1);
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return {};
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(kW));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(kH));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(l.bits));
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(spp));
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, l.colours == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, l.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, l.lzw ? COMPRESSION_LZW : COMPRESSION_NONE);
  if (l.alpha != Alpha::None) {
    uint16_t extra[1] = {uint16_t(l.alpha == Alpha::Associated ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA)};
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  const int planes = l.planar ? spp : 1;
  const int perPixel = l.planar ? 1 : spp;
  const size_t bytes = size_t(l.bits / 8);
  bool ok = true;
  if (l.tiled) {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, 16u);
    TIFFSetField(t, TIFFTAG_TILELENGTH, 16u);
    std::vector<uint8_t> tile(size_t(16) * 16 * perPixel * bytes);
    for (int plane = 0; plane < planes && ok; ++plane)
      for (int ty = 0; ty < kH && ok; ty += 16)
        for (int tx = 0; tx < kW && ok; tx += 16) {
          std::fill(tile.begin(), tile.end(), 0);
          for (int y = ty; y < std::min(ty + 16, kH); ++y)
            for (int x = tx; x < std::min(tx + 16, kW); ++x)
              for (int s = 0; s < perPixel; ++s) {
                const int k = l.planar ? plane : s;
                const size_t at = (size_t(y - ty) * 16 + size_t(x - tx)) * perPixel + s;
                putSample(tile, at, stored(l, y * kW + x, k), l.bits);
              }
          ok = TIFFWriteTile(t, tile.data(), uint32_t(tx), uint32_t(ty), 0, uint16_t(plane)) > 0;
        }
  } else {
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 5u);
    std::vector<uint8_t> row(size_t(kW) * perPixel * bytes);
    for (int plane = 0; plane < planes && ok; ++plane)
      for (int y = 0; y < kH && ok; ++y) {
        for (int x = 0; x < kW; ++x)
          for (int s = 0; s < perPixel; ++s)
            putSample(row, size_t(x) * perPixel + s, stored(l, y * kW + x, l.planar ? plane : s), l.bits);
        ok = TIFFWriteScanline(t, row.data(), uint32_t(y), uint16_t(plane)) >= 0;
      }
  }
  TIFFClose(t);
  if (!ok) return {};
  return imgtest::readBytes(path);
}

std::vector<Layout> allLayouts() {
  std::vector<Layout> v;
  for (int colours : {1, 3})
    for (Alpha a : {Alpha::None, Alpha::Associated, Alpha::Unassociated})
      for (int bits : {8, 16})
        for (bool planar : {false, true}) {
          const bool tiled = (colours + bits + int(planar)) % 2 == 0;
          const bool lzw = (int(a) + bits / 8 + int(planar)) % 2 == 1;
          v.push_back({colours, a, bits, planar, tiled, lzw});
        }
  // Grey + straight alpha at 8 bits and RGBA at 16 bits again, in strips and in tiles.
  v.push_back({1, Alpha::Unassociated, 8, false, true, true});
  v.push_back({3, Alpha::Unassociated, 16, false, false, false});
  v.push_back({3, Alpha::Unassociated, 16, false, true, true});
  return v;
}

class TiffLayout : public ::testing::TestWithParam<Layout> {};

TEST_P(TiffLayout, ReadsTheStoredPicture) {
  const Layout& l = GetParam();
  imgtest::TempDir dir;
  const std::vector<uint8_t> file = writeTiff(l, dir.file("a.tif"));
  ASSERT_FALSE(file.empty()) << l.name();
  pf::DecodedImage img;
  ASSERT_TRUE(pf::decodeImageMemory(file.data(), file.size(), img, pf::DecodeOptions{})) << l.name();
  EXPECT_EQ(img.type, pf::ImageType::TIFF);
  ASSERT_EQ(img.width, kW);
  ASSERT_EQ(img.height, kH);
  EXPECT_EQ(img.bitsPerPixel, l.bits * (l.colours + (l.alpha == Alpha::None ? 0 : 1)));
  const std::vector<uint8_t> want = expected(l);
  ASSERT_EQ(img.rgba.size(), want.size());
  int wrong = 0;
  for (size_t i = 0; i < want.size() && wrong < 8; ++i)
    if (img.rgba[i] != want[i]) {
      ++wrong;
      ADD_FAILURE() << l.name() << " pixel " << i / 4 << " channel " << i % 4 << ": read " << int(img.rgba[i])
                    << ", stored as " << stored(l, int(i / 4), int(i % 4) < l.colours ? int(i % 4) : (i % 4 == 3 ? l.colours : 0))
                    << ", want " << int(want[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, TiffLayout, ::testing::ValuesIn(allLayouts()),
                         [](const auto& info) { return info.param.name() + "_" + std::to_string(info.index); });

// Grey + straight alpha at 8 bits and RGBA at 16 bits, by hand.
TEST(TiffReader, LowAlphaByHand) {
  imgtest::TempDir dir;
  {
    // 8-bit grey + unassociated alpha: grey 2 at alpha 7 reads as 2.
    Layout l{1, Alpha::Unassociated, 8, false, false, false};
    auto file = writeTiff(l, dir.file("g.tif"));
    pf::DecodedImage img;
    ASSERT_TRUE(pf::decodeImageMemory(file.data(), file.size(), img, pf::DecodeOptions{}));
    EXPECT_EQ(img.rgba[0], 2);
    EXPECT_EQ(img.rgba[1], 2);
    EXPECT_EQ(img.rgba[2], 2);
    EXPECT_EQ(img.rgba[3], 7);
  }
  {
    // 16-bit RGBA unassociated: (7, 3, 6) at alpha 7 (high bytes) stays (7, 3, 6).
    Layout l{3, Alpha::Unassociated, 16, false, false, false};
    auto file = writeTiff(l, dir.file("c.tif"));
    pf::DecodedImage img;
    ASSERT_TRUE(pf::decodeImageMemory(file.data(), file.size(), img, pf::DecodeOptions{}));
    const uint8_t* p = &img.rgba[6 * 4];  // pixel 6 stores (7, 3, 6) at alpha 7
    EXPECT_EQ(p[0], 7);
    EXPECT_EQ(p[1], 3);
    EXPECT_EQ(p[2], 6);
    EXPECT_EQ(p[3], 7);
    // Under alpha 0 the colour stays: pixel 1 stores (9, 80, 160).
    p = &img.rgba[1 * 4];
    EXPECT_EQ(p[0], 9);
    EXPECT_EQ(p[1], 80);
    EXPECT_EQ(p[2], 160);
    EXPECT_EQ(p[3], 0);
  }
}

// The origin tag is honoured by mirroring, for every layout alike.
TEST(TiffReader, BottomRightOriginMirrorsBothWays) {
  imgtest::TempDir dir;
  for (Layout l : {Layout{3, Alpha::Unassociated, 8, false, false, false}, Layout{1, Alpha::None, 16, true, true, true}}) {
    const std::string path = dir.file("o.tif");
    auto plain = writeTiff(l, path);
    // Rewrite with the tag: libtiff appends a new directory when the file is reopened.
    TIFF* t = TIFFOpen(path.c_str(), "r+");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_BOTRIGHT);
    TIFFRewriteDirectory(t);
    TIFFClose(t);
    auto file = imgtest::readBytes(path);
    pf::DecodedImage a, b;
    ASSERT_TRUE(pf::decodeImageMemory(plain.data(), plain.size(), a, pf::DecodeOptions{}));
    ASSERT_TRUE(pf::decodeImageMemory(file.data(), file.size(), b, pf::DecodeOptions{})) << l.name();
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        ASSERT_EQ(0, std::memcmp(&a.rgba[(size_t(y) * kW + x) * 4], &b.rgba[(size_t(kH - 1 - y) * kW + (kW - 1 - x)) * 4], 4))
            << l.name() << " " << x << "," << y;
  }
}

// The directory follows the pixels in these files: every cut file is refused, whatever
// the layout.
TEST(TiffReader, CutFilesAreRefused) {
  imgtest::TempDir dir;
  for (const Layout& l : allLayouts()) {
    auto file = writeTiff(l, dir.file("t.tif"));
    ASSERT_FALSE(file.empty());
    for (size_t cut : {size_t(8), file.size() / 3, file.size() / 2, file.size() - 1}) {
      std::vector<uint8_t> f(file.begin(), file.begin() + long(cut));
      pf::DecodedImage img;
      EXPECT_FALSE(pf::decodeImageMemory(f.data(), f.size(), img, pf::DecodeOptions{})) << l.name() << " " << cut;
    }
  }
}

}  // namespace
