// AVI movies checked by ffprobe/ffmpeg and PDF slide shows checked by pdfinfo/pdfimages: the
// real readers of those files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pelorin.h"
#include "platform/host/settings.h"
#include "test_image_files_util.h"

namespace {

using imgtest::exists;
using imgtest::onPath;
using imgtest::run;
using imgtest::TempDir;

// A frame whose top-left quarter is red and the rest dark blue, written as a 24-bit BMP.
std::string writeFrame(const TempDir& dir, const std::string& name, int w, int h, int shade = 0) {
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
      bool red = x < w / 4 && y < h / 4;
      p[0] = red ? 250 : uint8_t(shade);
      p[1] = red ? 10 : 20;
      p[2] = red ? 10 : 120;
    }
  std::string path = dir.file(name);
  EXPECT_NE(PLR_WriteToFileRGB24(rgb.data(), w, h, path.c_str(), ".bmp", 96), 0);
  return path;
}

std::string probe(const std::string& movie, const std::string& entries) {
  return run("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=" + entries +
             " -of default=noprint_wrappers=1:nokey=1 '" + movie + "'");
}

class MovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!onPath("ffprobe") || !onPath("ffmpeg")) GTEST_SKIP() << "ffprobe/ffmpeg not installed";
  }
  void TearDown() override {
    PLR_CloseAVI();
    pf::setSetting("AVI_CODEC", nullptr);
    pf::setSetting("AVI_SIZE_LIMIT", nullptr);
  }
  TempDir dir;
};

TEST_F(MovieTest, ThreeFramesReadBackWithRateSizeAndOrientation) {
  for (const char* codec : {"", "mjpeg"})
    for (int w : {800, 801}) {
      pf::setSetting("AVI_CODEC", codec);
      std::string movie = dir.file("m" + std::to_string(w) + codec + ".avi");
      ASSERT_NE(PLR_CreateAVI(movie.c_str(), 100), 0);
      std::string frame = writeFrame(dir, "frame.bmp", w, 600);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(PLR_WriteAVI(frame.c_str()), 1);
      EXPECT_FALSE(exists(movie)) << "put in place only when closed";
      EXPECT_EQ(PLR_CloseAVI(), 0);
      ASSERT_TRUE(exists(movie));
      EXPECT_EQ(probe(movie, "codec_name,width,height,r_frame_rate,nb_read_frames"),
                std::string(*codec ? "mjpeg" : "rawvideo") + "\n" + std::to_string(w) +
                    "\n600\n10/1\n3\n")
          << codec << w;
      // The first frame's pixel (10, 10) is red and (700, 500) dark blue: rows not flipped.
      std::string px = run("ffmpeg -v error -i '" + movie +
                           "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
      ASSERT_EQ(px.size(), size_t(w) * 600 * 3);
      auto at = [&](int x, int y) { return reinterpret_cast<const uint8_t*>(px.data()) + (size_t(y) * w + x) * 3; };
      EXPECT_NEAR(at(10, 10)[0], 250, 8);
      EXPECT_NEAR(at(10, 10)[2], 10, 8);
      EXPECT_NEAR(at(700, 500)[0], 0, 8);
      EXPECT_NEAR(at(700, 500)[2], 120, 8);
    }
}

TEST_F(MovieTest, WithoutMovieMissingFileMismatchedFrameAndCloseTwice) {
  std::string frame = writeFrame(dir, "f.bmp", 64, 48);
  EXPECT_EQ(PLR_WriteAVI(frame.c_str()), 0);  // no movie open
  std::string movie = dir.file("m.avi");
  ASSERT_NE(PLR_CreateAVI(movie.c_str(), 100), 0);
  EXPECT_EQ(PLR_WriteAVI(dir.file("missing.bmp").c_str()), 0);  // skipped, not fatal
  EXPECT_EQ(PLR_WriteAVI(nullptr), 0);
  EXPECT_EQ(PLR_WriteAVI(frame.c_str()), 1);
  std::string other = writeFrame(dir, "g.bmp", 65, 48);
  EXPECT_EQ(PLR_WriteAVI(other.c_str()), 0);  // another size: not written into the stream
  EXPECT_EQ(PLR_WriteAVI(frame.c_str()), 1);
  EXPECT_EQ(PLR_CloseAVI(), 0);
  EXPECT_EQ(PLR_CloseAVI(), 0);
  EXPECT_EQ(probe(movie, "width,height,nb_read_frames"), "64\n48\n2\n");
}

TEST_F(MovieTest, CancelledChoiceLeavesAnEmptyStream) {
  pf::setSetting("AVI_CODEC", "cancel");
  std::string movie = dir.file("c.avi");
  ASSERT_NE(PLR_CreateAVI(movie.c_str(), 100), 0);
  std::string frame = writeFrame(dir, "f.bmp", 32, 32);
  EXPECT_EQ(PLR_WriteAVI(frame.c_str()), 0);
  pf::setSetting("AVI_CODEC", nullptr);
  EXPECT_EQ(PLR_WriteAVI(frame.c_str()), 0);  // the choice is made once per movie
  PLR_CloseAVI();
  EXPECT_EQ(probe(movie, "width,height"), "32\n32\n");
  std::string frames = probe(movie, "nb_read_frames");
  EXPECT_TRUE(frames == "0\n" || frames == "N/A\n") << frames;  // ffprobe's word for none
}

TEST_F(MovieTest, SizeLimitStopsCleanlyWithAValidMovie) {
  // Each 100 x 100 frame is 30000 bytes: a limit of 100000 takes three of them.
  pf::setSetting("AVI_SIZE_LIMIT", "100000");
  std::string movie = dir.file("l.avi");
  ASSERT_NE(PLR_CreateAVI(movie.c_str(), 100), 0);
  std::string frame = writeFrame(dir, "f.bmp", 100, 100);
  int written = 0;
  for (int i = 0; i < 6; ++i) written += PLR_WriteAVI(frame.c_str());
  EXPECT_EQ(written, 3);
  PLR_CloseAVI();
  EXPECT_LE(imgtest::readBytes(movie).size(), 100000u);
  EXPECT_EQ(probe(movie, "nb_read_frames"), "3\n");
}

TEST_F(MovieTest, SecondCreateFinishesTheFirstMovie) {
  std::string first = dir.file("a.avi"), second = dir.file("b.avi");
  std::string frame = writeFrame(dir, "f.bmp", 16, 16);
  ASSERT_NE(PLR_CreateAVI(first.c_str(), 50), 0);
  EXPECT_EQ(PLR_WriteAVI(frame.c_str()), 1);
  ASSERT_NE(PLR_CreateAVI(second.c_str(), 100), 0);
  EXPECT_EQ(probe(first, "r_frame_rate,nb_read_frames"), "20/1\n1\n");
  PLR_CloseAVI();
  // No frame ever came: a valid movie without a stream.
  EXPECT_EQ(run("ffprobe -v error -show_entries format=nb_streams -of default=nw=1:nk=1 '" + second + "'"), "0\n");
  EXPECT_EQ(PLR_CreateAVI(dir.file("no/such/folder.avi").c_str(), 100), 0);
  EXPECT_EQ(PLR_WriteAVI(frame.c_str()), 0);
}

class PdfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!onPath("pdfinfo") || !onPath("pdfimages")) GTEST_SKIP() << "poppler-utils not installed";
    PLR_I2PDF_Reset();
  }
  TempDir dir;
};

TEST_F(PdfTest, SlideShowOfThreePicturesInOrder) {
  // Two pictures the engine makes (web pictures) and one the caller owns.
  std::string made[2], own = dir.file("own.jpg");
  const int sides[3][2] = {{600, 400}, {300, 600}, {200, 100}};
  for (int i = 0; i < 3; ++i) {
    std::vector<uint8_t> rgb = imgtest::smooth(sides[i][0], sides[i][1], 3);
    std::string src = dir.file("src" + std::to_string(i) + ".png");
    ASSERT_NE(PLR_WriteToFileRGB24(rgb.data(), sides[i][0], sides[i][1], src.c_str(), ".png", 0), 0);
    std::string jpg = i < 2 ? dir.file("page" + std::to_string(i) + "_to_pdf.jpg") : own;
    if (i < 2) {
      made[i] = jpg;
      PLR_MakeWebPic(src.c_str(), jpg.c_str(), 600, 600);
    } else {
      ASSERT_NE(PLR_WriteToFileRGB24(rgb.data(), sides[i][0], sides[i][1], jpg.c_str(), ".jpg", 0), 0);
    }
    ASSERT_EQ(PLR_I2PDF_AddImage(jpg.c_str()), 1);
  }
  EXPECT_EQ(PLR_I2PDF_AddImage(dir.file("missing.jpg").c_str()), 0);
  std::string pdf = dir.file("slides.pdf");
  ASSERT_EQ(PLR_I2PDF_MakePDFSlideshow(pdf.c_str()), 1);
  std::string info = run("pdfinfo -f 1 -l 3 '" + pdf + "'");
  EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
  // 96 dpi: a pixel is 0.75 pt; the 20-pixel border adds 30 pt to each side.
  EXPECT_NE(info.find("Page    1 size:  480 x 330 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    2 size:  255 x 480 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    3 size:  180 x 105 pts"), std::string::npos) << info;
  std::string images = run("pdfimages -list '" + pdf + "'");
  EXPECT_NE(images.find("1     0 image     600   400"), std::string::npos) << images;
  EXPECT_NE(images.find("2     1 image     300   600"), std::string::npos) << images;
  EXPECT_NE(images.find("3     2 image     200   100"), std::string::npos) << images;
  std::string raw(reinterpret_cast<const char*>(imgtest::readBytes(pdf).data()), imgtest::readBytes(pdf).size());
  EXPECT_NE(raw.find("/Trans"), std::string::npos);
  EXPECT_NE(raw.find("/FullScreen"), std::string::npos);
  // Only the pictures the engine made are deleted.
  EXPECT_FALSE(exists(made[0]));
  EXPECT_FALSE(exists(made[1]));
  EXPECT_TRUE(exists(own));
}

TEST_F(PdfTest, FailureWritesNothingAndDeletesNothing) {
  std::vector<uint8_t> rgb = imgtest::smooth(50, 50, 3);
  std::string src = dir.file("src.png"), jpg = dir.file("made.jpg");
  ASSERT_NE(PLR_WriteToFileRGB24(rgb.data(), 50, 50, src.c_str(), ".png", 0), 0);
  PLR_MakeWebPic(src.c_str(), jpg.c_str(), 600, 600);
  ASSERT_EQ(PLR_I2PDF_AddImage(jpg.c_str()), 1);
  EXPECT_EQ(PLR_I2PDF_MakePDF(dir.file("no/such/folder/x.pdf").c_str()), 0);
  EXPECT_TRUE(exists(jpg));
  // A list that was reset makes nothing.
  EXPECT_EQ(PLR_I2PDF_MakePDF(dir.file("empty.pdf").c_str()), 0);
  EXPECT_FALSE(exists(dir.file("empty.pdf")));
  // A file that is not a picture fails the whole PDF.
  imgtest::writeBytes(dir.file("bad.jpg"), {1, 2, 3});
  ASSERT_EQ(PLR_I2PDF_AddImage(jpg.c_str()), 1);
  ASSERT_EQ(PLR_I2PDF_AddImage(dir.file("bad.jpg").c_str()), 1);
  EXPECT_EQ(PLR_I2PDF_MakePDF(dir.file("bad.pdf").c_str()), 0);
  EXPECT_FALSE(exists(dir.file("bad.pdf")));
  EXPECT_TRUE(exists(jpg));
  std::string plain = dir.file("plain.pdf");
  ASSERT_EQ(PLR_I2PDF_AddImage(jpg.c_str()), 1);
  EXPECT_EQ(PLR_I2PDF_MakePDF(plain.c_str()), 1);
  EXPECT_NE(run("pdfinfo '" + plain + "'").find("Pages:           1"), std::string::npos);
  EXPECT_FALSE(exists(jpg));
}

// A PNG cut short, or one whose header claims far more than its data, fails the PDF: the
// process goes on and nothing is written.
TEST_F(PdfTest, CraftedPngPicturesFailThePdf) {
  std::vector<uint8_t> rgb = imgtest::smooth(64, 64, 3);
  std::string whole = dir.file("whole.png");
  ASSERT_NE(PLR_WriteToFileRGB24(rgb.data(), 64, 64, whole.c_str(), ".png", 0), 0);
  std::vector<uint8_t> bytes = imgtest::readBytes(whole);
  ASSERT_GT(bytes.size(), 120u);
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 100);
  imgtest::writeBytes(dir.file("cut.png"), cut);
  // The header (bytes 16..23) says 4000 x 4000; the checksum is left wrong.
  std::vector<uint8_t> claims = bytes;
  for (int i : {16, 20}) {
    claims[size_t(i) + 2] = 0x0F;
    claims[size_t(i) + 3] = 0xA0;
  }
  imgtest::writeBytes(dir.file("claims.png"), claims);
  for (const char* name : {"cut.png", "claims.png"}) {
    ASSERT_EQ(PLR_I2PDF_AddImage(dir.file(name).c_str()), 1) << name;
    std::string pdf = dir.file(std::string(name) + ".pdf");
    EXPECT_EQ(PLR_I2PDF_MakePDF(pdf.c_str()), 0) << name;
    EXPECT_FALSE(exists(pdf)) << name;
  }
  // The whole picture still makes its page.
  ASSERT_EQ(PLR_I2PDF_AddImage(whole.c_str()), 1);
  EXPECT_EQ(PLR_I2PDF_MakePDF(dir.file("whole.pdf").c_str()), 1);
}

// JPEG files that hold no picture (empty, cut inside the frame header, sides of 0) fail the
// PDF rather than making pages of nothing.
TEST_F(PdfTest, JpegFilesWithoutAPictureFailThePdf) {
  const std::vector<std::vector<uint8_t>> files = {
      {},
      {0xFF, 0xD8, 0xFF, 0xC0, 0, 2},
      {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 0, 0, 0, 1, 1, 0x11, 0, 0xFF, 0xD9},
      {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0xFF, 0xFF, 0xFF, 0xFF, 1, 1, 0x11, 0, 0xFF, 0xD9}};
  for (size_t i = 0; i < files.size(); ++i) {
    std::string jpg = dir.file("bad" + std::to_string(i) + ".jpg");
    imgtest::writeBytes(jpg, files[i]);
    ASSERT_EQ(PLR_I2PDF_AddImage(jpg.c_str()), 1) << i;
    std::string pdf = dir.file("bad" + std::to_string(i) + ".pdf");
    EXPECT_EQ(PLR_I2PDF_MakePDF(pdf.c_str()), 0) << i;
    EXPECT_FALSE(exists(pdf)) << i;
  }
}

}  // namespace
