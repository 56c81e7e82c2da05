// Image file exports: the writers by extension read back and checked by an independent
// reader, the resolution table, the readers and the scratch image, thumbnails and web
// pictures, and the failure paths (nothing of the user's is lost).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "document/document.h"
#include "imaging/image_files.h"
#include "pelorin.h"
#include "platform/codecs/image_codecs.h"
#include "platform/host/memory.h"
#include "platform/raster/resample.h"
#include "test_image_files_util.h"

namespace {

using imgtest::TempDir;

// The exports work on one process-wide document, so each test starts and ends with no document, no
// scratch image and the error text "None". Tests that expect "None" at their end rely on this.
class ImageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The allocation limit is lifted before anything else, so a limit left armed by an earlier
    // test cannot disturb the calls below.
    pf::failAllocationsAfter(-1);
    PLR_DeleteImage();
    PLR_DeleteNewRGBA();
    PLR_SetLastError("None");
  }
  void TearDown() override {
    pf::failAllocationsAfter(-1);
    PLR_DeleteImage();
    PLR_DeleteNewRGBA();
  }
  // gtest builds a new fixture object for each test, so each test gets its own folder and file
  // names may repeat between tests.
  TempDir dir;
};

// Drops each fourth byte without weighting the colours by alpha: 7 x 5 pixels go from 140 bytes to
// 105. This is the result expected of the 24-bit accessors.
std::vector<uint8_t> rgbOf(const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> o(rgba.size() / 4 * 3);
  for (size_t i = 0; i < rgba.size() / 4; ++i)
    for (int k = 0; k < 3; ++k) o[i * 3 + size_t(k)] = rgba[i * 4 + size_t(k)];
  return o;
}

// Builds what the 32-bit readers must return for a picture stored without alpha: the same colours
// with alpha 255.
std::vector<uint8_t> withOpaqueAlpha(const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> o(rgb.size() / 3 * 4);
  for (size_t i = 0; i < rgb.size() / 3; ++i) {
    for (int k = 0; k < 3; ++k) o[i * 4 + size_t(k)] = rgb[i * 3 + size_t(k)];
    o[i * 4 + 3] = 255;
  }
  return o;
}

// Gives the format name that identify prints for %m. A null result tells the caller to fall back
// on the file command.
const char* magickName(pf::ImageType t) {
  switch (t) {
    case pf::ImageType::BMP: return "BMP3";  // the version with the 40-byte header
    case pf::ImageType::PNG: return "PNG";
    case pf::ImageType::GIF: return "GIF";
    case pf::ImageType::JPEG: return "JPEG";
    case pf::ImageType::PCX: return "PCX";
    case pf::ImageType::PSD: return "PSD";
    case pf::ImageType::TGA: return "TGA";
    case pf::ImageType::TIFF: return "TIFF";
    default: return nullptr;  // enhanced metafiles: no reader on this platform
  }
}

// ---- the writers, one case per row of the table ------------------------------------

class WriterRow : public ImageFiles, public ::testing::WithParamInterface<size_t> {};

// The parameter is an index into the writer table itself, so a row added there is tested without a
// change here, provided magickName knows its type.
TEST_P(WriterRow, WritesReadsBackAndIsWhatItSays) {
  const plr::FileWriterEntry& e = plr::kFileWriters[GetParam()];
  // A 24-bit row of 61 pixels is 183 bytes, which is not a multiple of 4, so the row padding of
  // BMP has to be written and skipped correctly.
  const int w = 61, h = 37, dpi = 300;
  std::vector<uint8_t> px;
  // The picture must suit the format. A GIF palette holds at most 256 colours, so noise could not
  // come back exactly, and JPEG loses little on a smooth picture. The remaining formats get noise,
  // where a swapped channel or shifted row shows at once.
  if (e.writes == pf::ImageType::GIF) px = imgtest::fewColours(w, h, 230, 3);
  else if (!e.lossless) px = imgtest::smooth(w, h, 3);
  else px = imgtest::noise(w, h, e.channels, 4);
  std::string path = dir.file(std::string("out") + e.extension);
  int32_t r = e.channels == 3
                  ? PLR_WriteToFileRGB24(px.data(), w, h, path.c_str(), e.extension, dpi)
                  : PLR_WriteToFileRGBA32(px.data(), w, h, path.c_str(), e.extension, dpi);
  ASSERT_NE(r, 0) << e.extension;
  auto bytes = imgtest::readBytes(path);
  EXPECT_EQ(pf::sniffImageType(bytes.data(), bytes.size()), e.writes) << e.extension;

  // Zero filled, so an alpha of 255 in the result must have been written by the reader.
  std::vector<uint8_t> back(size_t(w) * h * 4, 0);
  ASSERT_EQ(PLR_ReadFromFileRGBA32(back.data(), w, h, path.c_str()), 1) << e.extension;
  std::vector<uint8_t> want = e.channels == 4 ? px : withOpaqueAlpha(px);
  if (e.lossless) {
    EXPECT_EQ(back, want) << e.extension;
  } else {  // JPEG at quality 75 on a smooth picture: mean error under 4 levels
    // The mean runs over all four channels. Alpha should add nothing to the sum, so a mean of 4
    // here allows about 5.3 levels per colour byte.
    double sum = 0;
    for (size_t i = 0; i < back.size(); ++i) sum += std::abs(int(back[i]) - int(want[i]));
    EXPECT_LT(sum / double(back.size()), 4.0);
  }

  // The same file seen by an independent reader: type, size, depth, resolution.
  const char* name = magickName(e.writes);
  // A metafile ends here: its type is checked if the file command is present, and the size, depth
  // and resolution checks below do not apply to it.
  if (!name) {
    if (imgtest::onPath("file")) {
      EXPECT_NE(imgtest::run("file -b '" + path + "'").find("Enhanced Metafile"), std::string::npos);
    }
    return;
  }
  // The round trip above has already been checked by now; the skip gives up just the second
  // opinion.
  if (!imgtest::onPath("identify")) GTEST_SKIP() << "identify not on PATH";
  std::string out = imgtest::run("identify -format '%m %w %h %z %[channels] %x %U' '" + path + "'");
  ASSERT_FALSE(out.empty()) << e.extension;
  char fmt[32] = {}, chans[32] = {}, units[64] = {};
  int iw = 0, ih = 0, depth = 0;
  double res = 0;
  // The first five fields are required; resolution and unit may be absent, and the switch below
  // checks them for the formats listed there. The field widths leave one byte in each buffer for
  // the terminating zero.
  ASSERT_GE(std::sscanf(out.c_str(), "%31s %d %d %d %31s %lf %63s", fmt, &iw, &ih, &depth, chans, &res, units), 5)
      << out;
  EXPECT_STREQ(fmt, name) << out;
  EXPECT_EQ(iw, w);
  EXPECT_EQ(ih, h);
  EXPECT_EQ(depth, 8) << out;
  // The channel list reads like "srgba" when alpha is stored and "srgb" when it is not, so the
  // letter a tells them apart.
  if (e.channels == 4) {
    EXPECT_NE(std::string(chans).find('a'), std::string::npos) << out;
  }
  // BMP and PNG store whole pixels per metre: 300 / 0.0254 = 11811.02 becomes 11811, which
  // identify shows as 118.11 per centimetre. JPEG and TIFF can hold 300 per inch as it is, so
  // there the match is exact.
  switch (e.writes) {
    case pf::ImageType::BMP:  // 11811 pixels per metre
      EXPECT_NEAR(res, 118.11, 0.01) << out;
      EXPECT_STREQ(units, "PixelsPerCentimeter");
      break;
    case pf::ImageType::PNG:
      EXPECT_NEAR(res, 118.11, 0.01) << out;
      EXPECT_STREQ(units, "PixelsPerCentimeter");
      break;
    case pf::ImageType::JPEG:
    case pf::ImageType::TIFF:
      EXPECT_DOUBLE_EQ(res, 300) << out;
      EXPECT_STREQ(units, "PixelsPerInch");
      break;
    default: break;
  }
}

// Range leaves out its end value, so the indexes run from 0 to the count less 1.
INSTANTIATE_TEST_SUITE_P(Extensions, WriterRow, ::testing::Range(size_t(0), plr::kFileWriterCount),
                         [](const auto& info) {
                           // gtest allows letters, digits and underscores in these names, so the
                           // dot is skipped. The suffix keeps names unique when an extension is in
                           // both lists: ".png" gives png_rgb and png_rgba.
                           const plr::FileWriterEntry& e = plr::kFileWriters[info.param];
                           return std::string(e.extension + 1) + (e.channels == 4 ? "_rgba" : "_rgb");
                         });

TEST_F(ImageFiles, ExtensionsAreMatchedWholeAndCaseInsensitively) {
  // The 192 bytes also cover the 4 x 4 x 4 = 64 bytes of the 32-bit call further down.
  auto px = imgtest::smooth(8, 8, 3);
  // The path has no extension, so the format can come from the extension argument alone.
  std::string path = dir.file("picture");
  ASSERT_NE(PLR_WriteToFileRGB24(px.data(), 8, 8, path.c_str(), ".JPG", 72), 0);
  auto b = imgtest::readBytes(path);
  EXPECT_EQ(pf::sniffImageType(b.data(), b.size()), pf::ImageType::JPEG);
  // Writes over the JPEG from the step above. The .wmf extension yields an enhanced metafile, not
  // a format of its own.
  ASSERT_NE(PLR_WriteToFileRGB24(px.data(), 8, 8, path.c_str(), ".wMf", 72), 0);
  b = imgtest::readBytes(path);
  EXPECT_EQ(pf::sniffImageType(b.data(), b.size()), pf::ImageType::EMF);
  // The 32-bit writer has its own list.
  EXPECT_EQ(PLR_WriteToFileRGBA32(px.data(), 4, 4, path.c_str(), ".bmp", 72), 0);
  // The 32-bit writer accepts .tga, so this shows that neither list falls back on the other.
  EXPECT_EQ(PLR_WriteToFileRGB24(px.data(), 8, 8, path.c_str(), ".tga", 72), 0);
}

// The application passes the last four characters of the path: "jpeg" or "tiff" name no
// writer. Such a call, or a failure part-way, must leave an existing file as it was.
TEST_F(ImageFiles, NothingOfTheUsersIsLostOnFailure) {
  // This is the one file in the folder, which lets the check of the folder's entries reveal any
  // leftover temporary file.
  std::string path = dir.file("precious.jpeg");
  std::vector<uint8_t> old = {'k', 'e', 'e', 'p', ' ', 'm', 'e'};
  imgtest::writeBytes(path, old);
  // Four channels, so that one buffer serves both writers: the 24-bit calls need 192 of its 256
  // bytes.
  auto px = imgtest::smooth(8, 8, 4);
  struct Case {
    const char* what;
    std::function<int32_t()> call;
  } cases[] = {
      {"jpeg", [&] { return PLR_WriteToFileRGB24(px.data(), 8, 8, path.c_str(), "jpeg", 72); }},
      {"tiff", [&] { return PLR_WriteToFileRGBA32(px.data(), 8, 8, path.c_str(), "tiff", 72); }},
      {"null extension", [&] { return PLR_WriteToFileRGB24(px.data(), 8, 8, path.c_str(), nullptr, 72); }},
      {"no pixels", [&] { return PLR_WriteToFileRGB24(nullptr, 8, 8, path.c_str(), ".bmp", 72); }},
      {"zero width", [&] { return PLR_WriteToFileRGB24(px.data(), 0, 8, path.c_str(), ".bmp", 72); }},
      {"psd too wide", [&] {
         // PSD allows sides up to 30000 pixels, so 30001 is the first width that must be refused.
         // The buffer holds the full 30001 x 3 bytes, so the size is the sole reason to fail.
         std::vector<uint8_t> wide(30001 * 3, 9);
         return PLR_WriteToFileRGB24(wide.data(), 30001, 1, path.c_str(), ".psd", 72);
       }},
      {"gif without memory", [&] {
         pf::failAllocationsAfter(0);
         int32_t r = PLR_WriteToFileRGB24(px.data(), 8, 8, path.c_str(), ".gif", 72);
         // The limit is lifted before returning, so the comparison after the call runs with memory
         // available.
         pf::failAllocationsAfter(-1);
         return r;
       }},
  };
  for (auto& c : cases) {
    // The content is compared after each call, because a writer that empties the file before
    // noticing the error would also return 0.
    EXPECT_EQ(c.call(), 0) << c.what;
    EXPECT_EQ(imgtest::readBytes(path), old) << c.what;
  }
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"precious.jpeg"}) << "no temporary file left behind";
  // A folder that does not exist, and a read-only existing file.
  EXPECT_EQ(PLR_WriteToFileRGB24(px.data(), 8, 8, dir.file("none/x.bmp").c_str(), ".bmp", 72), 0);
  if (::geteuid() != 0) {
    ::chmod(path.c_str(), 0444);
    EXPECT_EQ(PLR_WriteToFileRGB24(px.data(), 8, 8, path.c_str(), ".bmp", 72), 0);
    EXPECT_EQ(imgtest::readBytes(path), old);
  }
  // A successful write replaces it.
  ASSERT_NE(PLR_WriteToFileRGB24(px.data(), 8, 8, path.c_str(), ".bmp", 72), 0);
  EXPECT_NE(imgtest::readBytes(path), old);
}

// 72 / 0.0254 is 2834.6, and the fraction is dropped, not rounded.
TEST_F(ImageFiles, BmpAt72DpiRecords2834PixelsPerMetre) {
  auto px = imgtest::noise(3, 2, 3, 1);
  std::string path = dir.file("a.bmp");
  ASSERT_NE(PLR_WriteToFileRGB24(px.data(), 3, 2, path.c_str(), ".bmp", 72), 0);
  auto b = imgtest::readBytes(path);
  // 54 bytes are the 14-byte file header and the 40-byte info header; the two resolution fields
  // start at bytes 38 and 42, low byte first.
  ASSERT_GE(b.size(), size_t(54));
  // Each byte is widened to uint32_t before the shift, since shifting a promoted int by 24 could
  // run into its sign bit.
  uint32_t xppm = uint32_t(b[38]) | uint32_t(b[39]) << 8 | uint32_t(b[40]) << 16 | uint32_t(b[41]) << 24;
  uint32_t yppm = uint32_t(b[42]) | uint32_t(b[43]) << 8 | uint32_t(b[44]) << 16 | uint32_t(b[45]) << 24;
  EXPECT_EQ(xppm, 2834u);
  EXPECT_EQ(yppm, 2834u);
  // The limits of the conversion: 96 gives 3779.5 and is cut to 3779, zero and negative values
  // give 0, and a result too large for 32 bits stops at the largest int instead of wrapping.
  EXPECT_EQ(plr::pixelsPerMetre(96), 3779);
  EXPECT_EQ(plr::pixelsPerMetre(300), 11811);
  EXPECT_EQ(plr::pixelsPerMetre(0), 0);
  EXPECT_EQ(plr::pixelsPerMetre(-5), 0);
  EXPECT_EQ(plr::pixelsPerMetre(2147483647), 2147483647);
}

// ---- resolution ---------------------------------------------------------------------

TEST(Resolution, ConversionTableByTypeAndUnit) {
  // Unit codes differ by type: 2 means per centimetre for JPEG, per metre for BMP and per inch for
  // TIFF and PSD. A record without a usable unit gives 72, and a huge value is capped at
  // 1000000000. The raw value is truncated before snapping, as in 118 x 2.54 = 299.72, then 299,
  // then 300.
  struct Row {
    pf::ImageType type;
    uint32_t x;
    int unit;
    int32_t raw, snapped;
  } rows[] = {
      {pf::ImageType::PNG, 3779, 1, 95, 96},      // 95.98 truncated, then snapped
      {pf::ImageType::PNG, 3779, 0, 72, 72},
      {pf::ImageType::PNG, 11811, 1, 299, 300},
      {pf::ImageType::JPEG, 100, 1, 100, 72},
      {pf::ImageType::JPEG, 118, 2, 299, 300},    // per centimetre
      {pf::ImageType::JPEG, 300, 0, 72, 72},      // aspect ratio only
      {pf::ImageType::BMP, 11811, 2, 299, 300},   // per metre
      {pf::ImageType::BMP, 59, 1, 149, 150},      // per centimetre
      {pf::ImageType::BMP, 2834, 0, 72, 72},
      {pf::ImageType::TIFF, 450, 2, 450, 450},
      {pf::ImageType::TIFF, 236, 3, 599, 600},
      {pf::ImageType::TIFF, 300, 1, 72, 72},
      {pf::ImageType::PSD, 200, 2, 200, 200},
      {pf::ImageType::PSD, 4294967295u, 2, 1000000000, 72},
      {pf::ImageType::GIF, 300, 2, 72, 72},
  };
  for (const Row& r : rows) {
    // Just x and the unit are set, so the expected values depend on the horizontal resolution
    // alone.
    pf::ResolutionRecord rec;
    rec.x = r.x;
    rec.unit = r.unit;
    int32_t raw = plr::rawDpiOfRecord(r.type, rec);
    EXPECT_EQ(raw, r.raw) << int(r.type) << " " << r.x << " " << r.unit;
    // Snapping takes the value just computed, so the two steps are tested as the chain they form.
    EXPECT_EQ(plr::snapDpi(raw), r.snapped) << raw;
  }
  // Values within 1 of 96, 150, 200, 300, 450 or 600 snap to that number, which makes good the
  // loss by truncation. The rest become 72: 97 gives 96, but 98 gives 72.
  const int32_t snaps[][2] = {{70, 72}, {71, 72}, {73, 72}, {74, 72}, {95, 96}, {97, 96}, {98, 72},
                              {148, 72}, {149, 150}, {151, 150}, {199, 200}, {201, 200}, {299, 300},
                              {301, 300}, {449, 450}, {451, 450}, {599, 600}, {601, 600}, {602, 72},
                              {0, 72}, {-96, 72}};
  for (auto& s : snaps) EXPECT_EQ(plr::snapDpi(s[0]), s[1]) << s[0];
}

TEST_F(ImageFiles, DpiFromFilesWeWrote) {
  // Four channels again, enough for both writers. In the table below, 100 dpi is stored in the
  // JPEG but read as 72, because 100 is not a value that snapping keeps. GIF and PSD files from
  // these writers also read as 72, whatever dpi was asked for.
  auto px = imgtest::noise(4, 4, 4, 2);
  struct Row {
    const char* ext;
    int channels;
    int32_t dpi, expect;
  } rows[] = {
      {".png", 3, 96, 96}, {".png", 4, 300, 300}, {".bmp", 3, 72, 72}, {".bmp", 3, 300, 300},
      {".jpg", 3, 100, 72}, {".jpg", 3, 150, 150}, {".tif", 4, 600, 600}, {".gif", 3, 300, 72},
      {".psd", 3, 300, 72}, {".png", 3, 0, 72},
  };
  for (const Row& r : rows) {
    // Resolution and extension together make the name, so no row overwrites the file of another.
    std::string path = dir.file(std::string("d") + std::to_string(r.dpi) + r.ext);
    int32_t ok = r.channels == 3 ? PLR_WriteToFileRGB24(px.data(), 4, 4, path.c_str(), r.ext, r.dpi)
                                 : PLR_WriteToFileRGBA32(px.data(), 4, 4, path.c_str(), r.ext, r.dpi);
    ASSERT_NE(ok, 0) << r.ext;
    EXPECT_EQ(PLR_GetDPIFromFile(path.c_str()), r.expect) << r.ext << " " << r.dpi;
  }
  // A missing file or a null path is answered with the default of 72, so callers cannot tell it
  // from a real 72.
  EXPECT_EQ(PLR_GetDPIFromFile(dir.file("missing.png").c_str()), 72);
  EXPECT_EQ(PLR_GetDPIFromFile(nullptr), 72);
}

TEST_F(ImageFiles, DpiOfForeignFiles) {
  if (!imgtest::onPath("convert")) GTEST_SKIP() << "convert not on PATH";
  auto px = imgtest::noise(4, 4, 3, 2);
  std::string src = dir.file("s.ppm");
  // The Netpbm format has no resolution field, so the density in each result comes from the
  // command's arguments.
  imgtest::writeNetpbm(src, px.data(), 4, 4, 3);
  // The per-centimetre rows need both conversion and snapping: 118 x 2.54 is 299.72, read as 299
  // and snapped to 300; 59 x 2.54 is 149.86, read as 149 and snapped to 150.
  struct Row {
    const char* args;
    const char* name;
    int32_t expect;
  } rows[] = {
      {"-units PixelsPerCentimeter -density 118", "c.tif", 300},
      {"-units PixelsPerCentimeter -density 59", "c.jpg", 150},
      {"-units PixelsPerInch -density 200", "c.psd", 200},
      {"-units PixelsPerInch -density 450", "i.tif", 450},
  };
  for (const Row& r : rows) {
    std::string out = dir.file(r.name);
    std::string cmd = "convert '" + src + "' " + r.args + " '" + out + "' 2>/dev/null";
    // A conversion that this installation cannot do is passed over, not counted as a failure.
    if (std::system(cmd.c_str()) != 0) continue;
    EXPECT_EQ(PLR_GetDPIFromFile(out.c_str()), r.expect) << r.name;
  }
}

// ---- readers and the scratch image ----------------------------------------------------

TEST_F(ImageFiles, ReadFromFileFillsTheScratchImage) {
  auto px = imgtest::noise(7, 5, 4, 9);
  std::string png = dir.file("a.png");
  ASSERT_NE(PLR_WriteToFileRGBA32(px.data(), 7, 5, png.c_str(), ".png", 72), 0);
  ASSERT_EQ(PLR_ReadFromFile(png.c_str()), 1);
  EXPECT_EQ(PLR_GetNewRGBAWidth(), 7);
  EXPECT_EQ(PLR_GetNewRGBAHeight(), 5);
  std::vector<uint8_t> got(7 * 5 * 4);
  PLR_GetNewRGBA32(got.data());
  EXPECT_EQ(got, px) << "transparency is kept";
  // The 24-bit accessor drops alpha and leaves the colours as stored, even where the noise made a
  // pixel transparent.
  std::vector<uint8_t> rgb(7 * 5 * 3);
  PLR_GetNewRGBA24(rgb.data());
  EXPECT_EQ(rgb, rgbOf(px));

  // A JPEG has no alpha: 255 everywhere.
  std::string jpg = dir.file("b.jpg");
  auto sm = imgtest::smooth(9, 4, 3);
  ASSERT_NE(PLR_WriteToFileRGB24(sm.data(), 9, 4, jpg.c_str(), ".jpg", 72), 0);
  // The second read replaces the 7 x 5 scratch image with one of 9 x 4; the checks below count on
  // these new sizes.
  ASSERT_EQ(PLR_ReadFromFile(jpg.c_str()), 1);
  std::vector<uint8_t> j(9 * 4 * 4);
  PLR_GetNewRGBA32(j.data());
  for (size_t i = 3; i < j.size(); i += 4) EXPECT_EQ(j[i], 255);

  // A failed read leaves the scratch image as it was.
  uint8_t* before = plr::doc().newRGBA.pixels;
  EXPECT_EQ(PLR_ReadFromFile(dir.file("missing.png").c_str()), 0);
  EXPECT_EQ(PLR_ReadFromFile(nullptr), 0);
  std::string bad = dir.file("bad.png");
  // Half of a PNG still has a valid signature and header, so the read fails while decoding, later
  // than for a missing file.
  auto cut = imgtest::readBytes(png);
  cut.resize(cut.size() / 2);
  imgtest::writeBytes(bad, cut);
  EXPECT_EQ(PLR_ReadFromFile(bad.c_str()), 0);
  // The same address and the old width show that the previous image is not given up until the new
  // file has been decoded.
  EXPECT_EQ(plr::doc().newRGBA.pixels, before);
  EXPECT_EQ(PLR_GetNewRGBAWidth(), 9);

  // Deleting keeps the sizes; afterwards the accessors do nothing.
  PLR_DeleteNewRGBA();
  // The sizes outlive the pixels, so a width above 0 is no proof that a scratch image exists.
  EXPECT_EQ(PLR_GetNewRGBAWidth(), 9);
  EXPECT_EQ(PLR_GetNewRGBAHeight(), 4);
  // Big enough for either accessor at the remembered 9 x 4 size, so a stray write would land in
  // this buffer and be seen.
  std::vector<uint8_t> untouched(9 * 4 * 4, 0xAB);
  PLR_GetNewRGBA32(untouched.data());
  PLR_GetNewRGBA24(untouched.data());
  PLR_GetResizedNewRGBA24(untouched.data(), 2, 2);
  EXPECT_EQ(untouched, std::vector<uint8_t>(9 * 4 * 4, 0xAB));
  PLR_SetInNewRGBA();  // no document and no pixels: nothing
  PLR_DeleteNewRGBA();
  EXPECT_STREQ(PLR_GetLastError(), "None");
}

TEST_F(ImageFiles, ScratchImageWithoutMemoryKeepsItsNewSizes) {
  // Unlike an unreadable file, a failure to get memory for the scratch image does change it: the
  // sizes are already those of the new picture, the pixels are null and an error text is stored.
  auto px = imgtest::noise(6, 3, 4, 9);
  std::string png = dir.file("a.png");
  ASSERT_NE(PLR_WriteToFileRGBA32(px.data(), 6, 3, png.c_str(), ".png", 72), 0);
  pf::failAllocationsAfter(0);
  EXPECT_EQ(PLR_ReadFromFile(png.c_str()), 0);
  pf::failAllocationsAfter(-1);
  EXPECT_STREQ(PLR_GetLastError(), "CreateNewRGBA Excpt");
  EXPECT_EQ(plr::doc().newRGBA.pixels, nullptr);
  EXPECT_EQ(PLR_GetNewRGBAWidth(), 6);
  EXPECT_EQ(PLR_GetNewRGBAHeight(), 3);
}

TEST_F(ImageFiles, SizedReadersWriteOnlyAnExactMatch) {
  auto px = imgtest::noise(6, 4, 3, 5);
  std::string path = dir.file("m.png");
  ASSERT_NE(PLR_WriteToFileRGB24(px.data(), 6, 4, path.c_str(), ".png", 72), 0);
  // Has room for four channels, which leaves 24 spare bytes behind the 72 that the 24-bit reader
  // may write.
  std::vector<uint8_t> buf(6 * 4 * 4, 0xCD);
  EXPECT_EQ(PLR_ReadFromFileRGB24(buf.data(), 6, 5, path.c_str()), 0);
  // 4 x 6 has as many pixels as 6 x 4, so this fails only if the sides are compared one by one and
  // not by their product.
  EXPECT_EQ(PLR_ReadFromFileRGBA32(buf.data(), 4, 6, path.c_str()), 0);
  EXPECT_EQ(PLR_ReadFromFileRGB24(nullptr, 6, 4, path.c_str()), 0);
  EXPECT_EQ(PLR_ReadFromFileRGB24(buf.data(), 6, 4, nullptr), 0);
  EXPECT_EQ(buf, std::vector<uint8_t>(6 * 4 * 4, 0xCD));
  ASSERT_EQ(PLR_ReadFromFileRGB24(buf.data(), 6, 4, path.c_str()), 1);
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 72), px);
  EXPECT_EQ(buf[72], 0xCD) << "only w x h x 3 bytes are written";
  EXPECT_EQ(plr::doc().newRGBA.pixels, nullptr) << "the sized readers never touch the scratch image";
}

TEST_F(ImageFiles, SetInNewRGBALoadsTheTopLeftOfTheCurrentLayer) {
  PLR_CreateImage(nullptr, 8, 6, 16, 32);
  ASSERT_EQ(PLR_CreateLayer(1, 8, 6), 1);
  PLR_SetLayer(1);
  auto px = imgtest::noise(3, 2, 4, 6);
  for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
  std::string path = dir.file("s.png");
  ASSERT_NE(PLR_WriteToFileRGBA32(px.data(), 3, 2, path.c_str(), ".png", 72), 0);
  ASSERT_EQ(PLR_ReadFromFile(path.c_str()), 1);
  // The layer as it was before the copy. The accessor returns the number of rows, 6 here.
  std::vector<uint8_t> before(8 * 6 * 4);
  ASSERT_EQ(PLR_GetRGBA32Layer(before.data(), 8 * 4, 1), 6);
  PLR_SetInNewRGBA();
  std::vector<uint8_t> after(8 * 6 * 4);
  ASSERT_EQ(PLR_GetRGBA32Layer(after.data(), 8 * 4, 1), 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x)
      for (int k = 0; k < 4; ++k) {
        // The layer has rows of 8 pixels and the picture rows of 3, so the same pixel has two
        // offsets: (2, 1) is byte 40 in the layer and byte 20 in the picture. Outside the top-left
        // 3 x 2 the old bytes must remain.
        size_t at = (size_t(y) * 8 + size_t(x)) * 4 + size_t(k);
        uint8_t want = (x < 3 && y < 2) ? px[(size_t(y) * 3 + size_t(x)) * 4 + size_t(k)] : before[at];
        ASSERT_EQ(after[at], want) << x << "," << y << " channel " << k;
      }
  EXPECT_NE(plr::doc().newRGBA.pixels, nullptr) << "the scratch image stays";
}

TEST_F(ImageFiles, MetafileReadsAtTheCanvasSizeOnTheCurrentColour) {
  PLR_CreateImage(nullptr, 40, 30, 16, 32);
  // The colour has 16 bits per channel, and the background takes the high byte: 0x12FF must give
  // 0x12, where rounding would give 0x13.
  plr::doc().tool.color[0] = 0x12FF;
  plr::doc().tool.color[1] = 0x3400;
  plr::doc().tool.color[2] = 0x5680;
  // An enhanced metafile whose picture covers the top-left quarter of its bounds.
  auto px = imgtest::noise(10, 10, 3, 3);
  std::string path = dir.file("m.emf");
  ASSERT_NE(PLR_WriteToFileRGB24(px.data(), 10, 10, path.c_str(), ".emf", 72), 0);
  auto b = imgtest::readBytes(path);
  // Bytes 16 and 20 are the low bytes of the right and bottom bounds in the metafile header.
  // Bounds include their last unit, so 19 makes them 20 x 20 around a 10 x 10 picture.
  b[16] = 19;
  b[20] = 19;
  imgtest::writeBytes(path, b);
  ASSERT_EQ(PLR_ReadFromFile(path.c_str()), 1);
  ASSERT_EQ(PLR_GetNewRGBAWidth(), 40);
  ASSERT_EQ(PLR_GetNewRGBAHeight(), 30);
  std::vector<uint8_t> got(40 * 30 * 4);
  PLR_GetNewRGBA32(got.data());
  // Pixel (30, 25). Scaling 20 x 20 bounds to 40 x 30 puts the picture's edge at x = 20 and y =
  // 15, so this pixel shows the background.
  const uint8_t* far = got.data() + (25 * 40 + 30) * 4;
  EXPECT_EQ(far[0], 0x12);
  EXPECT_EQ(far[1], 0x34);
  EXPECT_EQ(far[2], 0x56);
  EXPECT_EQ(far[3], 255);
  EXPECT_EQ(got[0], px[0]);  // the picture's first pixel, stretched 2 x 1.5
  std::vector<uint8_t> rgba(40 * 30 * 4);
  // The sized reader accepts a metafile when asked for the canvas size, and it must draw exactly
  // what the scratch image received.
  EXPECT_EQ(PLR_ReadFromFileRGBA32(rgba.data(), 40, 30, path.c_str()), 1);
  EXPECT_EQ(rgba, got);
}

// ---- resized copy ------------------------------------------------------------------------

TEST_F(ImageFiles, ResizedCopyAreaAveragesWhenShrinkingElseBilinear) {
  const int w = 16, h = 12;
  auto px = imgtest::noise(w, h, 4, 10);
  std::string path = dir.file("r.png");
  ASSERT_NE(PLR_WriteToFileRGBA32(px.data(), w, h, path.c_str(), ".png", 72), 0);
  ASSERT_EQ(PLR_ReadFromFile(path.c_str()), 1);
  struct Case {
    int tw, th;
    // Area averaging is expected when both sides shrink. 20 x 6 shrinks in one direction and grows
    // in the other, so it is bilinear, as is the unchanged size.
    bool area;
  } cases[] = {{8, 6, true}, {16, 12, false}, {20, 6, false}, {32, 24, false}};
  for (const Case& c : cases) {
    std::vector<uint8_t> want4(size_t(c.tw) * c.th * 4);
    pf::ImageView src{px.data(), w, h, size_t(w) * 4, pf::bytePixels(4)};
    pf::MutableImageView dst{want4.data(), c.tw, c.th, size_t(c.tw) * 4, pf::bytePixels(4)};
    // The expected picture is resampled with all four channels and loses its alpha afterwards, the
    // order the export has to match byte for byte.
    ASSERT_TRUE(c.area ? pf::areaAverage(src, dst) : pf::resampleBilinear(src, dst));
    std::vector<uint8_t> got(size_t(c.tw) * c.th * 3);
    PLR_GetResizedNewRGBA24(got.data(), c.tw, c.th);
    EXPECT_EQ(got, rgbOf(want4)) << c.tw << "x" << c.th;
  }
  std::vector<uint8_t> same(w * h * 3);
  PLR_GetResizedNewRGBA24(same.data(), w, h);
  EXPECT_EQ(same, rgbOf(px)) << "the same size reproduces the image";
}

TEST_F(ImageFiles, ResizedCopyLeavesTheDestinationAloneOnFailure) {
  auto px = imgtest::noise(16, 12, 4, 10);
  std::string path = dir.file("r.png");
  ASSERT_NE(PLR_WriteToFileRGBA32(px.data(), 16, 12, path.c_str(), ".png", 72), 0);
  ASSERT_EQ(PLR_ReadFromFile(path.c_str()), 1);
  std::vector<uint8_t> dst(8 * 6 * 3, 0x5A);
  const auto orig = dst;
  // A zero side, a side of 10001 and a null destination are turned down quietly, without an error
  // text.
  PLR_GetResizedNewRGBA24(dst.data(), 0, 6);
  PLR_GetResizedNewRGBA24(dst.data(), 8, 10001);
  PLR_GetResizedNewRGBA24(nullptr, 8, 6);
  EXPECT_EQ(dst, orig);
  EXPECT_STREQ(PLR_GetLastError(), "None");
  // The temporary image is had, the resampler's working memory is not.
  pf::failAllocationsAfter(1);
  // One allocation succeeds and the next fails. The destination must still be untouched, so the
  // result may be copied out only once resampling is complete.
  PLR_GetResizedNewRGBA24(dst.data(), 8, 6);
  pf::failAllocationsAfter(-1);
  EXPECT_EQ(dst, orig);
  // No temporary image at all: the guard's text.
  pf::failAllocationsAfter(0);
  PLR_GetResizedNewRGBA24(dst.data(), 8, 6);
  pf::failAllocationsAfter(-1);
  EXPECT_EQ(dst, orig);
  EXPECT_STREQ(PLR_GetLastError(), "GetResizedNewRGB24 Excpt");
}

// ---- thumbnails and web pictures -----------------------------------------------------------

struct FitCase {
  int w, h, maxW, maxH;  // maxW 0: thumbnail
  // The expected size of the written picture.
  int tw, th;
};

class FittedPicture : public ImageFiles, public ::testing::WithParamInterface<FitCase> {};

TEST_P(FittedPicture, HasTheSizeOfTheRule) {
  const FitCase& c = GetParam();
  auto px = imgtest::smooth(c.w, c.h, 3);
  std::string src = dir.file("src.bmp");
  ASSERT_NE(PLR_WriteToFileRGB24(px.data(), c.w, c.h, src.c_str(), ".bmp", 72), 0);
  std::string out = dir.file(c.maxW ? "web.jpg" : "thumb.bmp");
  // Both exports return 0 on success too, as they do for sources they cannot read. The result says
  // nothing, so the test has to look at the file.
  int32_t r = c.maxW ? PLR_MakeWebPic(src.c_str(), out.c_str(), c.maxW, c.maxH)
                     : PLR_MakeThumbnail(src.c_str(), out.c_str());
  EXPECT_EQ(r, 0);
  auto b = imgtest::readBytes(out);
  pf::DecodedImage img;
  ASSERT_TRUE(pf::decodeImageMemory(b.data(), b.size(), img, pf::DecodeOptions{}));
  EXPECT_EQ(img.type, c.maxW ? pf::ImageType::JPEG : pf::ImageType::BMP);
  EXPECT_EQ(img.width, c.tw);
  EXPECT_EQ(img.height, c.th);
  EXPECT_STREQ(PLR_GetLastError(), "None");
}

// A thumbnail's longer side becomes 100, even if that enlarges it: 50 x 40 gives 100 x 80. A web
// picture shrinks to fit both limits but is not enlarged: 600 x 1200 within 600 x 600 gives 300 x
// 600, and 400 x 300 stays. No side falls to 0: 3000 x 2 at width 800 would be 0.53 high and
// becomes 1.
INSTANTIATE_TEST_SUITE_P(Sizes, FittedPicture,
                         ::testing::Values(FitCase{800, 600, 0, 0, 100, 75}, FitCase{50, 40, 0, 0, 100, 80},
                                           FitCase{300, 300, 0, 0, 100, 100}, FitCase{1000, 5, 0, 0, 100, 1},
                                           FitCase{5, 1000, 0, 0, 1, 100}, FitCase{1600, 1200, 800, 600, 800, 600},
                                           FitCase{600, 1200, 600, 600, 300, 600},
                                           FitCase{400, 300, 800, 600, 400, 300},
                                           FitCase{3000, 2, 800, 600, 800, 1}));

TEST_F(ImageFiles, ThumbnailAreaAveragesAndDropsAlpha) {
  // The reduction is by exactly 8 in each direction, so each thumbnail pixel is the mean of 64
  // source pixels. The noise varies alpha as well, so any blending by alpha would change the
  // colours.
  auto px = imgtest::noise(800, 600, 4, 12);
  std::string src = dir.file("src.png");
  ASSERT_NE(PLR_WriteToFileRGBA32(px.data(), 800, 600, src.c_str(), ".png", 72), 0);
  std::string out = dir.file("t.bmp");
  PLR_MakeThumbnail(src.c_str(), out.c_str());
  std::vector<uint8_t> got(100 * 75 * 3);
  ASSERT_EQ(PLR_ReadFromFileRGB24(got.data(), 100, 75, out.c_str()), 1);
  auto rgb = rgbOf(px);  // colours as stored, no compositing over a background
  std::vector<uint8_t> want(100 * 75 * 3);
  ASSERT_TRUE(pf::areaAverage(pf::ImageView{rgb.data(), 800, 600, 800 * 3, pf::bytePixels(3)},
                              pf::MutableImageView{want.data(), 100, 75, 100 * 3, pf::bytePixels(3)}));
  EXPECT_EQ(got, want);
  auto b = imgtest::readBytes(out);
  // Byte 28 of a BMP is the low byte of its bits per pixel.
  EXPECT_EQ(b[28], 24) << "24-bit BMP";
}

TEST_F(ImageFiles, FittedPicturesOfUnreadableSourcesWriteNothing) {
  std::string out = dir.file("t.bmp");
  EXPECT_EQ(PLR_MakeThumbnail(dir.file("missing.bmp").c_str(), out.c_str()), 0);
  EXPECT_EQ(PLR_MakeWebPic(dir.file("missing.bmp").c_str(), out.c_str(), 800, 600), 0);
  EXPECT_EQ(PLR_MakeThumbnail(nullptr, out.c_str()), 0);
  EXPECT_EQ(PLR_MakeWebPic(nullptr, nullptr, 800, 600), 0);
  auto px = imgtest::smooth(20, 10, 3);
  std::string src = dir.file("s.bmp");
  ASSERT_NE(PLR_WriteToFileRGB24(px.data(), 20, 10, src.c_str(), ".bmp", 72), 0);
  // The source is readable here, so the limits of 0 and -1 are the reason for refusal.
  EXPECT_EQ(PLR_MakeWebPic(src.c_str(), out.c_str(), 0, 600), 0);
  EXPECT_EQ(PLR_MakeWebPic(src.c_str(), out.c_str(), 800, -1), 0);
  // Success and failure both return 0, so the absence of the output file is the real check.
  EXPECT_FALSE(imgtest::exists(out));
  pf::failAllocationsAfter(0);
  EXPECT_EQ(PLR_MakeThumbnail(src.c_str(), out.c_str()), 0);
  pf::failAllocationsAfter(-1);
  EXPECT_FALSE(imgtest::exists(out));
}

// ---- malformed files through the exports --------------------------------------------------

TEST_F(ImageFiles, MalformedFilesGiveZeroAndChangeNothing) {
  auto px = imgtest::noise(5, 5, 4, 13);
  std::string good = dir.file("good.png");
  ASSERT_NE(PLR_WriteToFileRGBA32(px.data(), 5, 5, good.c_str(), ".png", 72), 0);
  ASSERT_EQ(PLR_ReadFromFile(good.c_str()), 1);
  uint8_t* scratch = plr::doc().newRGBA.pixels;
  // 5 x 5 x 4 bytes. Together with the saved pointer, this copy shows at the end that the scratch
  // image was neither replaced nor written to.
  std::vector<uint8_t> scratchBytes(scratch, scratch + 100);

  std::vector<std::vector<uint8_t>> corpus;
  for (const char* ext : {".bmp", ".jpg", ".psd", ".pcx", ".gif", ".png", ".emf"}) {
    auto rgb = imgtest::smooth(30, 20, 3);
    std::string p = dir.file(std::string("f") + ext);
    ASSERT_NE(PLR_WriteToFileRGB24(rgb.data(), 30, 20, p.c_str(), ext, 72), 0);
    auto b = imgtest::readBytes(p);
    // The first half keeps the leading header bytes, so the readers meet a file that starts out
    // valid and then breaks off.
    b.resize(b.size() / 2);
    corpus.push_back(b);
  }
  // These two extensions belong to the 32-bit writer, hence the separate loop.
  for (const char* ext : {".tga", ".tif"}) {
    auto rgba = imgtest::noise(30, 20, 4, 1);
    std::string p = dir.file(std::string("f") + ext);
    ASSERT_NE(PLR_WriteToFileRGBA32(rgba.data(), 30, 20, p.c_str(), ext, 72), 0);
    auto b = imgtest::readBytes(p);
    b.resize(b.size() / 2);
    corpus.push_back(b);
  }
  // Without an extension the readers have to judge the file by its content.
  std::string bad = dir.file("bad");
  for (size_t i = 0; i < corpus.size(); ++i) {
    imgtest::writeBytes(bad, corpus[i]);
    EXPECT_EQ(PLR_ReadFromFile(bad.c_str()), 0) << i;
    // The buffer and sizes match the picture before it was cut, so a result of 0 cannot come from
    // a size mismatch. The fill value reveals rows written before the decoder gave up.
    std::vector<uint8_t> buf(30 * 20 * 4, 0x77);
    EXPECT_EQ(PLR_ReadFromFileRGBA32(buf.data(), 30, 20, bad.c_str()), 0) << i;
    EXPECT_EQ(PLR_ReadFromFileRGB24(buf.data(), 30, 20, bad.c_str()), 0) << i;
    EXPECT_EQ(buf, std::vector<uint8_t>(30 * 20 * 4, 0x77)) << i;
    EXPECT_EQ(PLR_GetDPIFromFile(bad.c_str()), 72) << i;
  }
  EXPECT_EQ(plr::doc().newRGBA.pixels, scratch);
  EXPECT_EQ(std::vector<uint8_t>(scratch, scratch + 100), scratchBytes);
  EXPECT_EQ(PLR_GetNewRGBAWidth(), 5);
  // A malformed file is reported by the return value alone; the stored error text stays as it was.
  EXPECT_STREQ(PLR_GetLastError(), "None");
}

}  // namespace
