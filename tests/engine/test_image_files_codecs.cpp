// The codecs below the image-file exports: round trips, files made by an independent
// writer, damaged and hostile input, metafile rendering and the colour reduction.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>

#include "platform/codecs/image_codecs.h"
#include "test_image_files_util.h"

namespace {

using pf::DecodedImage;
using pf::DecodeOptions;
using pf::ImageType;

// Decoded pictures are compared as RGBA, so three-channel sources are widened here with alpha 255,
// the value a decoder must give for a format without alpha. Four-channel input passes through
// unchanged.
std::vector<uint8_t> toRGBA(const std::vector<uint8_t>& px, int channels) {
  if (channels == 4) return px;
  std::vector<uint8_t> o(px.size() / 3 * 4);
  for (size_t i = 0; i < px.size() / 3; ++i) {
    o[i * 4] = px[i * 3];
    o[i * 4 + 1] = px[i * 3 + 1];
    o[i * 4 + 2] = px[i * 3 + 2];
    o[i * 4 + 3] = 255;
  }
  return o;
}

// `channels` sets the layout of the source noise that `encode` receives, and `type` is what
// sniffing the encoded file must report.
struct EncoderCase {
  const char* name;
  int channels;
  ImageType type;
  std::function<bool(const uint8_t*, int, int, std::vector<uint8_t>&)> encode;
};

// Round trips through this helper are exact only while the picture has few enough colours for the
// quantizer to keep each one. With more, the loss comes from quantizeRGB, before the GIF coder
// sees the indices.
bool encodeGifOf(const uint8_t* px, int w, int h, std::vector<uint8_t>& out) {
  std::vector<uint8_t> q(size_t(w) * size_t(h));
  pf::Palette256 pal;
  return pf::quantizeRGB(px, w, h, 256, q.data(), pal) && pf::encodeGIF8(q.data(), w, h, pal, out);
}

// Each entry must give back the source bytes exactly, so lossy JPEG and palette-bound GIF have
// their own tests. The 2834 for PNG and 300 for TIFF are resolution values and must not disturb
// the pixels.
const EncoderCase kLossless[] = {
    {"bmp", 3, ImageType::BMP, [](auto p, int w, int h, auto& o) { return pf::encodeBMP24(p, w, h, 0, 0, o); }},
    {"png3", 3, ImageType::PNG, [](auto p, int w, int h, auto& o) { return pf::encodePNG(p, w, h, 3, 0, o); }},
    {"png4", 4, ImageType::PNG, [](auto p, int w, int h, auto& o) { return pf::encodePNG(p, w, h, 4, 2834, o); }},
    {"pcx", 3, ImageType::PCX, [](auto p, int w, int h, auto& o) { return pf::encodePCX24(p, w, h, o); }},
    {"psd", 3, ImageType::PSD, [](auto p, int w, int h, auto& o) { return pf::encodePSD24(p, w, h, o); }},
    {"tga", 4, ImageType::TGA, [](auto p, int w, int h, auto& o) { return pf::encodeTGA32(p, w, h, o); }},
    {"tif", 4, ImageType::TIFF, [](auto p, int w, int h, auto& o) { return pf::encodeTIFF32(p, w, h, 300, o); }},
    {"emf", 3, ImageType::EMF, [](auto p, int w, int h, auto& o) { return pf::encodeEMF24(p, w, h, o); }},
};

class LosslessCodec : public ::testing::TestWithParam<EncoderCase> {};

TEST_P(LosslessCodec, RoundTripsExactlyAtAwkwardSizes) {
  const EncoderCase& c = GetParam();
  // The sizes aim at row padding and run limits. A 13-pixel BMP row has 39 bytes and is padded to
  // 40, a 1 x 1 picture has 3 bytes padded to 4, and 130 pixels exceed the 128 that one TGA run
  // packet can hold.
  const int sizes[][2] = {{1, 1}, {13, 7}, {64, 3}, {3, 64}, {130, 5}};
  for (auto& s : sizes) {
    // The seed depends on the size, 410 for 13 x 7, so each size gets its own noise and a failure
    // repeats identically on the next run.
    auto px = imgtest::noise(s[0], s[1], c.channels, uint32_t(s[0] * 31 + s[1]));
    std::vector<uint8_t> file;
    ASSERT_TRUE(c.encode(px.data(), s[0], s[1], file)) << c.name;
    EXPECT_EQ(pf::sniffImageType(file.data(), file.size()), c.type) << c.name;
    DecodedImage img;
    ASSERT_TRUE(pf::decodeImageMemory(file.data(), file.size(), img, DecodeOptions{})) << c.name << " " << s[0] << "x" << s[1];
    EXPECT_EQ(img.width, s[0]);
    EXPECT_EQ(img.height, s[1]);
    EXPECT_EQ(img.rgba, toRGBA(px, c.channels)) << c.name << " " << s[0] << "x" << s[1];
  }
}

// Every prefix of a file: never a crash; cut inside the pixels it never decodes.
TEST_P(LosslessCodec, TruncatedFilesAreRefused) {
  const EncoderCase& c = GetParam();
  auto px = imgtest::noise(9, 6, c.channels, 7);
  std::vector<uint8_t> file;
  ASSERT_TRUE(c.encode(px.data(), 9, 6, file));
  for (size_t len = 0; len < file.size(); ++len) {
    // The prefix is copied to a vector of its own length, so a read past the cut leaves the
    // allocation, where a memory checker can notice it, instead of landing in the rest of the
    // file.
    std::vector<uint8_t> cut(file.begin(), file.begin() + long(len));
    DecodedImage img;
    img.width = -7;
    bool ok = pf::decodeImageMemory(cut.data(), cut.size(), img, DecodeOptions{});
    // Refusal is demanded only up to half the length. A cut close to the end may remove just
    // trailing bytes that carry no pixels, so there either result is accepted.
    if (len <= file.size() / 2) {
      EXPECT_FALSE(ok) << c.name << " cut at " << len;
    }
    if (!ok) {
      EXPECT_EQ(img.width, -7) << "a failed decode must leave the output alone";
    }
  }
}

// The case name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, LosslessCodec, ::testing::ValuesIn(kLossless),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JpegCodec, QualityKeepsSmoothPicturesClose) {
  auto px = imgtest::smooth(64, 48, 3);
  std::vector<uint8_t> file;
  ASSERT_TRUE(pf::encodeJPEG(px.data(), 64, 48, 75, 96, file));
  DecodedImage img;
  ASSERT_TRUE(pf::decodeImageMemory(file.data(), file.size(), img, DecodeOptions{}));
  ASSERT_EQ(img.width, 64);
  double sum = 0;
  for (size_t i = 0; i < size_t(64 * 48); ++i) {
    for (int k = 0; k < 3; ++k) sum += std::abs(int(img.rgba[i * 4 + size_t(k)]) - int(px[i * 3 + size_t(k)]));
    EXPECT_EQ(img.rgba[i * 4 + 3], 255);
  }
  // This is the mean error per colour sample: 64 * 48 * 3 = 9216 samples, so the summed difference
  // must stay below 36864.
  EXPECT_LT(sum / (64 * 48 * 3), 4.0);
  // The fifth encodeJPEG argument is the resolution, and it must come back from the file as dots
  // per inch.
  EXPECT_DOUBLE_EQ(img.dpiX, 96);
}

TEST(JpegCodec, TruncatedFileIsRefusedNotPaddedWithGrey) {
  auto px = imgtest::smooth(64, 64, 3);
  std::vector<uint8_t> file;
  ASSERT_TRUE(pf::encodeJPEG(px.data(), 64, 64, 75, 0, file));
  // The lengths run from the bare start marker to a file lacking just its last 10 bytes. Even that
  // last cut must fail, because a decoder that fills in missing blocks would otherwise report
  // success.
  for (size_t len : {size_t(2), size_t(20), file.size() / 3, file.size() / 2, file.size() - 10}) {
    DecodedImage img;
    EXPECT_FALSE(pf::decodeImageMemory(file.data(), len, img, DecodeOptions{})) << len;
  }
}

TEST(GifCodec, FewColoursRoundTripExactly) {
  // 200 colours fit a 256-entry palette, so the quantizer has no reason to merge any and equality
  // can be demanded.
  auto px = imgtest::fewColours(40, 30, 200, 5);
  std::vector<uint8_t> file;
  ASSERT_TRUE(encodeGifOf(px.data(), 40, 30, file));
  DecodedImage img;
  ASSERT_TRUE(pf::decodeImageMemory(file.data(), file.size(), img, DecodeOptions{}));
  EXPECT_EQ(img.rgba, toRGBA(px, 3));
  for (size_t len = 0; len < file.size() / 2; ++len) {
    DecodedImage cut;
    EXPECT_FALSE(pf::decodeImageMemory(file.data(), len, cut, DecodeOptions{})) << len;
  }
}

TEST(Quantizer, ManyColoursBecomeAtMost256CloseOnes) {
  auto px = imgtest::smooth(200, 150, 3);
  std::vector<uint8_t> idx(200 * 150);
  pf::Palette256 pal;
  ASSERT_TRUE(pf::quantizeRGB(px.data(), 200, 150, 256, idx.data(), pal));
  EXPECT_LE(pal.count, 256);
  // The lower bound catches a quantizer that collapses a smooth picture to a handful of colours
  // while still meeting the upper limit.
  EXPECT_GT(pal.count, 64);
  double se = 0;
  for (size_t i = 0; i < idx.size(); ++i) {
    // This has to be an ASSERT, since the next line uses the index to read the palette.
    ASSERT_LT(idx[i], pal.count);
    uint32_t c = pal.entries[idx[i]];
    for (int k = 0; k < 3; ++k) {
      // Palette entries are 0x00BBGGRR, so shifting by 8 * k yields red, green and blue for k = 0,
      // 1, 2, the order of the source bytes.
      double d = double((c >> (8 * k)) & 0xFF) - px[i * 3 + size_t(k)];
      se += d * d;
    }
  }
  // The squared error is averaged over 90000 samples. 32 dB corresponds to a mean squared error of
  // about 41, or roughly 6.4 levels per sample.
  double psnr = 10 * std::log10(255.0 * 255.0 / (se / (idx.size() * 3)));
  EXPECT_GT(psnr, 32.0);  // a fixed 256-colour palette manages about 25 dB here
  // Deterministic.
  std::vector<uint8_t> idx2(idx.size());
  pf::Palette256 pal2;
  ASSERT_TRUE(pf::quantizeRGB(px.data(), 200, 150, 256, idx2.data(), pal2));
  EXPECT_EQ(idx, idx2);
  // The whole entry array is compared, so slots beyond `count` have to be reproducible too.
  EXPECT_EQ(0, std::memcmp(pal.entries, pal2.entries, sizeof pal.entries));
}

TEST(Quantizer, RefusesBadArguments) {
  uint8_t px[3] = {1, 2, 3}, idx[1];
  pf::Palette256 pal;
  EXPECT_FALSE(pf::quantizeRGB(nullptr, 1, 1, 256, idx, pal));
  // Indices are single bytes, so 256 is the largest palette they can address and 257 must be
  // refused.
  EXPECT_FALSE(pf::quantizeRGB(px, 1, 1, 257, idx, pal));
  EXPECT_FALSE(pf::quantizeRGB(px, 0, 1, 256, idx, pal));
  // The same arguments without the bad one succeed, which shows that each refusal above came from
  // the value that was changed.
  EXPECT_TRUE(pf::quantizeRGB(px, 1, 1, 256, idx, pal));
  EXPECT_EQ(pal.count, 1);
  EXPECT_EQ(pal.entries[0], 0x030201u);
}

// ---- hostile and damaged headers --------------------------------------------------

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v, bool bigEndian) {
  // The caller must ensure that at + 4 bytes exist. For 0x01020304, big-endian order stores 01 02
  // 03 04, as PNG needs, and little-endian stores 04 03 02 01, as BMP and EMF need.
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (bigEndian ? 24 - 8 * i : 8 * i));
}

std::vector<uint8_t> pngWithWidth(uint32_t width) {
  auto px = imgtest::noise(4, 4, 3, 1);
  std::vector<uint8_t> f;
  EXPECT_TRUE(pf::encodePNG(px.data(), 4, 4, 3, 0, f));
  // The width follows the 8-byte signature, the 4-byte chunk length and the 4-byte chunk type,
  // hence offset 16.
  put32(f, 16, width, true);
  // The checksum covers the chunk type and 13 data bytes, 17 bytes from offset 12, and is stored
  // right behind them at 29. Without the update a decoder could refuse the file for its checksum
  // and the width would go untested.
  uLong crc = crc32(0, f.data() + 12, 17);
  put32(f, 29, uint32_t(crc), true);
  return f;
}

std::vector<uint8_t> bmpWithHeight(uint32_t height) {
  auto px = imgtest::noise(4, 4, 3, 1);
  std::vector<uint8_t> f;
  EXPECT_TRUE(pf::encodeBMP24(px.data(), 4, 4, 0, 0, f));
  // The height sits 8 bytes into the info header, which follows the 14-byte file header. BMP has
  // no checksum to repair.
  put32(f, 22, height, false);
  return f;
}

// `make` is called inside the test rather than while the table is initialised, so a failed
// expectation in a builder is reported against the case that uses it.
struct HostileCase {
  const char* name;
  std::function<std::vector<uint8_t>()> make;
};

// The BMP heights fail for different reasons: 0x80000000 has no positive counterpart in 32 bits,
// 20000 rows exceed the side limit, and 5000 rows are within it but need 60000 bytes where the
// file holds 48.
const HostileCase kHostile[] = {
    {"png_width_2_31", [] { return pngWithWidth(0x80000000u); }},
    {"png_width_10001", [] { return pngWithWidth(10001); }},
    {"bmp_height_int_min", [] { return bmpWithHeight(0x80000000u); }},
    {"bmp_height_minus_20000", [] { return bmpWithHeight(uint32_t(-20000)); }},
    {"bmp_height_huge", [] { return bmpWithHeight(0x7FFFFFFFu); }},
    {"bmp_height_beyond_data", [] { return bmpWithHeight(5000); }},
    {"bmp_header_size_absurd",
     [] {
       // Height 4 is the true one, so the header size is the only damage. It is so near the top of
       // the 32-bit range that adding 16 or more wraps around.
       auto f = bmpWithHeight(4);
       put32(f, 14, 0xFFFFFFF0u, false);
       return f;
     }},
    {"tga_claims_9999_square",
     [] {
       std::vector<uint8_t> f(18 + 30, 0);
       f[2] = 2;
       // 0x270F is 9999, just inside the side limit, so the size check alone cannot refuse this.
       // The pixels would take about 300 MB, while the 30 bytes present hold ten of them.
       f[12] = 0x0F; f[13] = 0x27;
       f[14] = 0x0F; f[15] = 0x27;
       f[16] = 24;
       return f;
     }},
    {"tga_rle_runs_out",
     [] {
       std::vector<uint8_t> f(18, 0);
       f[2] = 10;
       f[12] = 100;
       f[14] = 100;
       f[16] = 24;
       // A 0xFF packet repeats its pixel 128 times, so 40 packets give 5120 of the 10000 pixels
       // the header announces.
       for (int i = 0; i < 40; ++i) f.insert(f.end(), {0xFF, 1, 2, 3});
       return f;
     }},
    {"pcx_rle_short",
     [] {
       auto px = imgtest::noise(50, 50, 3, 2);
       std::vector<uint8_t> f;
       pf::encodePCX24(px.data(), 50, 50, f);
       // The 128-byte header stays whole and only 40 bytes of run data remain for 50 rows.
       f.resize(128 + 40);
       return f;
     }},
    {"pcx_huge_sides",
     [] {
       std::vector<uint8_t> f(200, 0);
       f[0] = 0x0A; f[1] = 5; f[2] = 1; f[3] = 8;
       // The maximum coordinates are 65535 with minimum 0, so each side is 65536, a value that
       // becomes 0 if kept in 16 bits.
       f[8] = 0xFF; f[9] = 0xFF; f[10] = 0xFF; f[11] = 0xFF;
       f[65] = 3; f[66] = 0xFF; f[67] = 0xFF;
       return f;
     }},
    {"psd_truncated_counts",
     [] {
       auto px = imgtest::noise(20, 20, 3, 3);
       std::vector<uint8_t> f;
       pf::encodePSD24(px.data(), 20, 20, f);
       // The cut falls exactly where the table of packed row lengths begins, so the header parses
       // but no length can be read.
       f.resize(40);
       return f;
     }},
    {"psd_counts_point_past_end",
     [] {
       auto px = imgtest::noise(20, 20, 3, 3);
       std::vector<uint8_t> f;
       pf::encodePSD24(px.data(), 20, 20, f);
       // Setting the high byte of this big-endian length makes it at least 32512 bytes, for a row
       // of just 20 samples.
       f[40] = 0x7F;  // the first row's packed length
       return f;
     }},
    {"tiff_truncated",
     [] {
       auto px = imgtest::noise(20, 20, 4, 3);
       std::vector<uint8_t> f;
       pf::encodeTIFF32(px.data(), 20, 20, 0, f);
       f.resize(f.size() / 2);
       return f;
     }},
    {"emf_record_size_overruns",
     [] {
       auto px = imgtest::noise(4, 4, 3, 3);
       std::vector<uint8_t> f;
       pf::encodeEMF24(px.data(), 4, 4, f);
       // The second record starts at 108, with its type first and its size 4 bytes later.
       put32(f, 108 + 4, 0x7FFFFFF0u, false);
       return f;
     }},
    {"emf_bounds_huge",
     [] {
       auto px = imgtest::noise(4, 4, 3, 3);
       std::vector<uint8_t> f;
       pf::encodeEMF24(px.data(), 4, 4, f);
       // These offsets are the right and bottom edges of both rectangles; left and top keep their
       // values.
       for (size_t at : {16, 20, 32, 36}) put32(f, at, 0x7FFFFFF0u, false);  // bounds and frame
       return f;
     }},
    {"wmf_header_only", [] { return std::vector<uint8_t>{1, 0, 9, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; }},
    {"gif_no_colour_map",
     [] {
       // Both flag bytes are 0, so neither the screen nor the image brings a colour table and the
       // indices have nothing to refer to.
       std::vector<uint8_t> f = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0,
                                 ',', 0, 0, 0, 0, 4, 0, 4, 0, 0, 2, 2, 0x44, 0x01, 0, ';'};
       return f;
     }},
    {"empty", [] { return std::vector<uint8_t>{}; }},
    {"random_bytes", [] { return imgtest::noise(100, 1, 3, 99); }},
};

class HostileFile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileFile, IsRefusedAndLeavesTheOutputAlone) {
  std::vector<uint8_t> f = GetParam().make();
  DecodedImage img;
  // The output starts as a complete 1 x 1 picture, so any partial write by a failing decode
  // becomes visible.
  img.rgba = {1, 2, 3, 4};
  img.width = 1;
  img.height = 1;
  EXPECT_FALSE(pf::decodeImageMemory(f.data(), f.size(), img, DecodeOptions{}));
  EXPECT_EQ(img.rgba, (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(img.width, 1);
}

INSTANTIATE_TEST_SUITE_P(Corpus, HostileFile, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SizeBound, TenThousandIsTheLargestSideAccepted) {
  for (int w : {10000, 10001}) {
    std::vector<uint8_t> px(size_t(w) * 3, 0x55), f;
    ASSERT_TRUE(pf::encodePNG(px.data(), w, 1, 3, 0, f));
    DecodedImage img;
    EXPECT_EQ(pf::decodeImageMemory(f.data(), f.size(), img, DecodeOptions{}), w <= 10000) << w;
    DecodeOptions small;
    // The caller's limit replaces the default, so even the 10000-pixel picture accepted just above
    // is now refused.
    small.maxSide = 100;
    EXPECT_FALSE(pf::decodeImageMemory(f.data(), f.size(), img, small));
  }
}

TEST(BmpCodec, TopDownRowsAreAValidBmp) {
  // A small negative height is the ordinary top-down layout, not damage.
  auto px = imgtest::noise(5, 3, 3, 4);
  std::vector<uint8_t> f;
  ASSERT_TRUE(pf::encodeBMP24(px.data(), 5, 3, 0, 0, f));
  // Only the sign changes. The rows stay as encodeBMP24 stored them, bottom first, so the result
  // is the source upside down.
  put32(f, 22, uint32_t(-3), false);
  DecodedImage img;
  ASSERT_TRUE(pf::decodeImageMemory(f.data(), f.size(), img, DecodeOptions{}));
  auto want = toRGBA(px, 3);
  for (int y = 0; y < 3; ++y)  // rows now read in stored order: the bottom row first
    EXPECT_EQ(0, std::memcmp(img.rgba.data() + y * 20, want.data() + (2 - y) * 20, 20)) << y;
}

// ---- metafiles ---------------------------------------------------------------------

std::vector<uint8_t> le16s(std::initializer_list<int> v) {
  // Only the low 16 bits of each value are kept, so callers pass 32-bit fields as two words, low
  // word first.
  std::vector<uint8_t> o;
  for (int x : v) {
    o.push_back(uint8_t(x));
    o.push_back(uint8_t(x >> 8));
  }
  return o;
}

// A placeable Windows metafile: frame 0,0-20,10 at 96 units per inch, a window record, and
// one stretch-DIB record drawing a 2 x 1 bitmap (red, blue) into the right half.
std::vector<uint8_t> sampleWmf() {
  std::vector<uint8_t> records;
  auto win = le16s({5, 0, 0x020C, 10, 20});  // SETWINDOWEXT y=10 x=20
  records.insert(records.end(), win.begin(), win.end());
  std::vector<uint8_t> dib;
  // These 20 words are the 40-byte bitmap header: 2 x 1 pixels, 1 plane, 24 bits, 8 bytes of pixel
  // data.
  auto bih = le16s({40, 0, 2, 0, 1, 0, 1, 24, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  dib.insert(dib.end(), bih.begin(), bih.end());
  uint8_t bits[8] = {0, 0, 255, 255, 0, 0, 0, 0};  // BGR red, BGR blue, padding
  dib.insert(dib.end(), bits, bits + 8);
  // rop, usage, srcH, srcW, ySrc, xSrc, dstH, dstW, yDst, xDst
  auto params = le16s({0x0020, 0x00CC, 0, 1, 2, 0, 0, 10, 10, 0, 10});
  // Record sizes count 16-bit words and include the size and function fields: 3 + 11 + 24 = 38.
  // The file header repeats this number as its largest record, so both must come from the same
  // variable.
  int words = int(3 + params.size() / 2 + dib.size() / 2);
  auto head = le16s({words, 0, 0x0F43});
  records.insert(records.end(), head.begin(), head.end());
  records.insert(records.end(), params.begin(), params.end());
  records.insert(records.end(), dib.begin(), dib.end());
  auto eof = le16s({3, 0, 0});
  records.insert(records.end(), eof.begin(), eof.end());

  auto placeable = le16s({0xCDD7, 0x9AC6, 0, 0, 0, 20, 10, 96, 0, 0});
  uint16_t sum = 0;
  // The checksum is the XOR of the ten words before it and has to be computed after all of them
  // are final.
  for (size_t i = 0; i < placeable.size(); i += 2) sum ^= uint16_t(placeable[i] | (placeable[i + 1] << 8));
  auto check = le16s({sum});
  placeable.insert(placeable.end(), check.begin(), check.end());
  // Here that is 9 + 5 + 38 + 3 = 55 words; the 22-byte placeable prefix is not counted.
  int total = int(9 + records.size() / 2);  // in 16-bit words, header included
  auto hdr = le16s({1, 9, 0x0300, total & 0xFFFF, total >> 16, 0, words, 0, 0});
  std::vector<uint8_t> f = placeable;
  f.insert(f.end(), hdr.begin(), hdr.end());
  f.insert(f.end(), records.begin(), records.end());
  return f;
}

TEST(Metafile, WindowsMetafileBitmapRecordsRenderOnTheBackground) {
  auto f = sampleWmf();
  ASSERT_EQ(pf::sniffImageType(f.data(), f.size()), ImageType::WMF);
  DecodedImage img;
  DecodeOptions o;
  o.metafileBackground = 0x00112233;
  ASSERT_TRUE(pf::decodeImageMemory(f.data(), f.size(), img, o));
  ASSERT_EQ(img.width, 20);
  ASSERT_EQ(img.height, 10);
  auto at = [&](int x, int y) { return img.rgba.data() + (size_t(y) * 20 + size_t(x)) * 4; };
  EXPECT_EQ(at(3, 4)[0], 0x33);  // background, red byte of 0x00BBGGRR
  EXPECT_EQ(at(3, 4)[2], 0x11);
  // The two source pixels are stretched over x = 10 to 19, so red covers 10 to 14 and blue 15 to
  // 19.
  EXPECT_EQ(at(12, 5)[0], 255);  // red half of the bitmap
  EXPECT_EQ(at(12, 5)[2], 0);
  EXPECT_EQ(at(17, 5)[2], 255);  // blue half
  EXPECT_EQ(at(17, 5)[3], 255);
  // At another size the same picture is stretched over it.
  o.metafileWidth = 40;
  o.metafileHeight = 5;
  ASSERT_TRUE(pf::decodeImageMemory(f.data(), f.size(), img, o));
  ASSERT_EQ(img.width, 40);
  // At 40 x 5 the bitmap starts at x = 20 and red reaches 29, so x = 25 is red and x = 5 is still
  // background.
  EXPECT_EQ(img.rgba[(2 * 40 + 25) * 4], 255);
  EXPECT_EQ(img.rgba[(2 * 40 + 5) * 4], 0x33);
}

TEST(Metafile, WindowsMetafileSeenByAnIndependentReader) {
  if (!imgtest::onPath("identify")) GTEST_SKIP() << "identify not on PATH";
  imgtest::TempDir dir;
  imgtest::writeBytes(dir.file("sample.wmf"), sampleWmf());
  std::string out = imgtest::run("identify -format '%m' '" + dir.file("sample.wmf") + "'");
  // Empty output means the tool lacks support for the format, which says nothing about the sample,
  // so the test is skipped instead of failed.
  if (out.empty()) GTEST_SKIP() << "this identify cannot read Windows metafiles";
  EXPECT_EQ(out, "WMF");
}

TEST(Metafile, EnhancedMetafileBoundsLargerThanTheBitmapShowTheBackground) {
  auto px = imgtest::noise(10, 10, 3, 8);
  std::vector<uint8_t> f;
  ASSERT_TRUE(pf::encodeEMF24(px.data(), 10, 10, f));
  // Bounds are inclusive, so an edge of 19 makes the picture 20 wide while the bitmap still covers
  // only 10 x 10.
  put32(f, 16, 19, false);  // bounds right
  put32(f, 20, 19, false);  // bounds bottom
  DecodedImage img;
  DecodeOptions o;
  o.metafileBackground = 0x00445566;
  ASSERT_TRUE(pf::decodeImageMemory(f.data(), f.size(), img, o));
  ASSERT_EQ(img.width, 20);
  EXPECT_EQ(0, std::memcmp(img.rgba.data(), toRGBA(px, 3).data(), 40));  // first row of the DIB
  EXPECT_EQ(img.rgba[(15 * 20 + 15) * 4], 0x66);
  EXPECT_EQ(img.rgba[(15 * 20 + 15) * 4 + 2], 0x44);
}

// ---- files from an independent writer ---------------------------------------------

struct ForeignCase {
  const char* name;
  // This is used as a printf format and must hold exactly one %s, which receives the output path.
  const char* convertArgs;  // output options given to convert
  int channels;             // of the source picture
  bool exact;
  int colours;  // 0: noise, else this many colours
};

const ForeignCase kForeign[] = {
    {"bmp3_palette", "-type Palette BMP3:%s", 3, true, 16},
    {"bmp3_rle8", "-type Palette -compress RLE BMP3:%s", 3, true, 40},
    {"bmp_v5_alpha", "BMP:%s", 4, true, 0},
    {"bmp2_core", "BMP2:%s", 3, true, 0},
    // This writer keeps rows in order and states the origin only when told it.
    {"tga_rle", "-orient TopLeft -compress RLE TGA:%s", 4, true, 0},
    {"tga_top_left", "-orient TopLeft TGA:%s", 3, true, 0},
    {"tga_bottom_left", "-flip -orient BottomLeft TGA:%s", 3, true, 0},
    {"pcx_palette", "-type Palette PCX:%s", 3, true, 50},
    {"pcx_truecolour", "PCX:%s", 3, true, 0},
    {"psd_rgba", "PSD:%s", 4, true, 0},
    {"psd_rgb", "PSD:%s", 3, true, 0},
    {"psd_grey", "-colorspace Gray PSD:%s", 3, false, 0},
    {"tiff_zip_rgba", "-compress Zip TIFF:%s", 4, true, 0},
    {"tiff_palette", "-type Palette TIFF:%s", 3, true, 20},
    {"tiff_16bit", "-depth 16 TIFF:%s", 3, true, 0},
    {"tiff_tiled", "-define tiff:tile-geometry=16x16 TIFF:%s", 4, true, 0},
    {"png_16bit", "-depth 16 PNG48:%s", 3, true, 0},
    {"png_palette", "PNG8:%s", 3, true, 30},
    {"gif_interlaced", "-interlace GIF GIF:%s", 3, true, 60},
    {"jpeg_progressive", "-interlace JPEG -quality 95 JPEG:%s", 3, false, 0},
    {"jpeg_cmyk", "-colorspace CMYK -quality 95 JPEG:%s", 3, false, 0},
};

class ForeignFile : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignFile, DecodesAsTheWriterMeantIt) {
  if (!imgtest::onPath("convert")) GTEST_SKIP() << "convert not on PATH";
  const ForeignCase& c = GetParam();
  imgtest::TempDir dir;
  // The odd size leaves work at the edges: a 24-bit row has 111 bytes, no multiple of 4, and 16 x
  // 16 tiles leave remainders of 5 columns and 7 rows.
  const int w = 37, h = 23;
  std::vector<uint8_t> px;
  // A colour count takes precedence because palette formats are exact only for few colours. Lossy
  // cases get a smooth picture, as noise would give large errors even with a correct decoder.
  if (c.colours > 0) px = imgtest::fewColours(w, h, c.colours, 11);
  else if (c.exact) px = imgtest::noise(w, h, c.channels, 12);
  else px = imgtest::smooth(w, h, c.channels);
  std::string src = dir.file(c.channels == 3 ? "src.ppm" : "src.pam");
  imgtest::writeNetpbm(src, px.data(), w, h, c.channels);
  char options[256];
  // The output name has no extension, so the prefix in the arguments, such as BMP3:, selects the
  // format.
  std::snprintf(options, sizeof options, c.convertArgs, dir.file("out").c_str());
  std::string cmd = "convert '" + src + "' " + options;
  if (std::system((cmd + " 2>/dev/null").c_str()) != 0) GTEST_SKIP() << "convert cannot write " << c.name;
  auto file = imgtest::readBytes(dir.file("out"));
  DecodedImage img;
  ASSERT_TRUE(pf::decodeImageMemory(file.data(), file.size(), img, DecodeOptions{})) << c.name;
  ASSERT_EQ(img.width, w);
  ASSERT_EQ(img.height, h);
  auto want = toRGBA(px, c.channels);
  if (c.exact) {
    EXPECT_EQ(img.rgba, want) << c.name;
    return;
  }
  // The case name controls the comparison: an inexact case with "grey" in its name is measured
  // against luma, the others against the source colours.
  bool grey = std::strstr(c.name, "grey") != nullptr;
  double sum = 0;
  for (size_t i = 0; i < want.size(); i += 4) {
    // The weights add up to 1000, so white stays 255 and pure red becomes 76.
    int g = (want[i] * 299 + want[i + 1] * 587 + want[i + 2] * 114) / 1000;
    if (grey) {
      ASSERT_EQ(img.rgba[i], img.rgba[i + 1]);
      ASSERT_EQ(img.rgba[i], img.rgba[i + 2]);
    }
    for (int k = 0; k < 3; ++k) {
      int ref = grey ? g : want[i + size_t(k)];
      sum += std::abs(int(img.rgba[i + size_t(k)]) - ref);
    }
  }
  // Grey: the writer's own luma weights and transfer curve differ from Rec. 601's.
  EXPECT_LT(sum / (w * h * 3), grey ? 16.0 : 10.0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Writers, ForeignFile, ::testing::ValuesIn(kForeign),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Resolution, RecordsAsTheFilesStoreThem) {
  auto px = imgtest::noise(4, 4, 4, 1);
  std::vector<uint8_t> f;
  pf::ImageType t;
  pf::ResolutionRecord r;
  ASSERT_TRUE(pf::encodePNG(px.data(), 4, 4, 4, 3779, f));
  ASSERT_TRUE(pf::readResolution(f.data(), f.size(), t, r));
  EXPECT_EQ(t, ImageType::PNG);
  EXPECT_EQ(r.x, 3779u);
  EXPECT_EQ(r.unit, 1);
  ASSERT_TRUE(pf::encodeTIFF32(px.data(), 4, 4, 150, f));
  ASSERT_TRUE(pf::readResolution(f.data(), f.size(), t, r));
  EXPECT_EQ(r.x, 150u);
  EXPECT_EQ(r.unit, 2);
  ASSERT_TRUE(pf::encodeBMP24(px.data(), 4, 4, 11811, 11811, f));
  ASSERT_TRUE(pf::readResolution(f.data(), f.size(), t, r));
  EXPECT_EQ(r.x, 11811u);
  // BMP stores pixels per metre, 11811 being about 300 per inch, yet its record carries the same
  // unit code as TIFF's inches. The unit therefore has to be read together with the image type.
  EXPECT_EQ(r.unit, 2);
  // The first 16 noise bytes serve as indices. Their colours do not matter, since the point is
  // that a GIF yields no resolution record.
  ASSERT_TRUE(pf::encodeGIF8(px.data(), 4, 4, pf::Palette256{}, f));
  EXPECT_FALSE(pf::readResolution(f.data(), f.size(), t, r));
}

}  // namespace
