// JPEG and BMP files: the BMP layout byte by byte, JPEG round trips (size, colours, the fourth
// byte left alone, the coding settings read back from the file), grey and CMYK files, libjpeg
// errors posted once with their title, and writers that leave no partial file when a write fails.
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>

#include "core/messages.h"
#include "qiv.h"

namespace {

// Holds copies of the title and text, so a test can read them after the sink call has returned.
struct Message {
  std::string title, text;
};

// Gives each test its own empty directory and a message list. Tests build paths with Path, make
// input with Write, Smooth or Encode, and check both the return values and what arrived in
// messages_.
class ImageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qiv_images_XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so the template must be a writable array, and dir_ can
    // only be taken from it afterwards.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The address of messages_ travels as the user pointer that Capture casts back. The former
    // sink and its user pointer are kept as a pair for TearDown.
    previous_ = qiv::SetMessageSink(&ImageFileTest::Capture, &messages_, &previousUser_);
  }
  void TearDown() override {
    // The sink is put back while messages_ still exists; the list dies with the fixture, and a
    // later message would otherwise go through a dangling pointer.
    qiv::SetMessageSink(previous_, previousUser_);
    // rmdir removes only an empty directory, so the files go first. Files returns a finished list,
    // so nothing is deleted while the directory is being read.
    for (const std::string& f : Files()) std::remove((dir_ + "/" + f).c_str());
    ::rmdir(dir_.c_str());
  }
  static void Capture(void* user, const char* title, const char* text) {
    static_cast<std::vector<Message>*>(user)->push_back({title, text});
  }
  std::string Path(const char* name) const { return dir_ + "/" + name; }
  // Names come in directory order, unsorted, so comparing against a list of more than one name
  // would need a sort. A directory that cannot be opened gives an empty list.
  std::vector<std::string> Files() const {
    std::vector<std::string> out;
    if (DIR* d = ::opendir(dir_.c_str())) {
      while (dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) out.push_back(e->d_name);
      ::closedir(d);
    }
    return out;
  }
  // A file that cannot be opened reads as an empty vector, the same result as an empty file.
  static std::vector<uint8_t> Read(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      // An int, not a byte, so that the data byte 0xFF stays different from EOF.
      int c;
      while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
      std::fclose(f);
    }
    return bytes;
  }
  // The ASSERT macros return from the enclosing function, so this must be void. A failure here
  // marks the test as failed but does not stop the caller.
  static void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) {
      ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    std::fclose(f);
  }
  // A smooth BGRA32 picture with a distinct fourth byte per pixel.
  static std::vector<uint8_t> Smooth(int w, int h) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
        // Colours change by a few steps per pixel, which JPEG keeps closely. At 37 x 21 nothing
        // wraps: blue ends at 40 + 36 * 3 = 148 and green at 200 - 20 * 4 = 120. From x = 72 blue
        // passes 255 and starts again at 0, so larger pictures contain jumps.
        p[0] = static_cast<uint8_t>(40 + x * 3);
        p[1] = static_cast<uint8_t>(200 - y * 4);
        p[2] = static_cast<uint8_t>(90 + x + y);
        p[3] = static_cast<uint8_t>(x * 7 + y);
      }
    return px;
  }
  // Encodes `rows` (components bytes per pixel) with plain libjpeg in the given colour space.
  static std::vector<uint8_t> Encode(const std::vector<uint8_t>& rows, int w, int h, int components,
                                     J_COLOR_SPACE space, bool optimize = true) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The standard handler ends the process on a fatal error, so a bad combination of arguments
    // here stops the whole test run rather than failing one test.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the buffer itself; mem and size are final only after jpeg_finish_compress,
    // and the caller must free the memory.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = components;
    c.in_color_space = space;
    // Reads in_color_space and input_components, so both are set before it. It also resets
    // sampling, quality and coding, so the three settings below must come after it.
    jpeg_set_defaults(&c);
    // The default for colour pictures samples brightness 2 x 2 against the colour components; 1 x
    // 1 for all keeps colour at full resolution.
    for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    jpeg_set_quality(&c, 100, TRUE);
    c.optimize_coding = optimize ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
      // JSAMPROW is not const, but the compressor only reads the row.
      JSAMPROW row = const_cast<JSAMPROW>(rows.data() + static_cast<size_t>(c.next_scanline) * w * components);
      jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> out(mem, mem + size);
    std::free(mem);
    return out;
  }

  std::string dir_;
  std::vector<Message> messages_;
  qiv::MessageSink previous_ = nullptr;
  void* previousUser_ = nullptr;
};

// Writes beyond `bytes` fail (EFBIG) while the object lives.
class FileSizeLimit {
 public:
  // The limit applies to the whole process, so tests keep the object in a small block and read
  // files back after it ends.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    // The default action of SIGXFSZ kills the process. With it ignored, the write returns an error
    // that the code under test can handle, so this has to precede the lower limit.
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = old_;
    // Only the soft limit drops. An unprivileged process may raise that again up to the hard
    // limit, which the destructor relies on.
    lim.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_;
  void (*oldHandler_)(int);
};

// The count includes the two dot entries and the descriptor opendir itself holds, so only the
// difference between two calls means anything.
int OpenFiles() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is widened first, because a value of 128 or more shifted by 24 does not fit a
  // signed int. The caller must make sure that at + 3 is inside the vector.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

TEST_F(ImageFileTest, BmpOfTwoByTwoIsSeventyBytesBottomRowFirst) {
  const std::vector<uint8_t> px = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  ASSERT_EQ(QIV_SaveBMPImage(Path("a.bmp").c_str(), px.data(), 2, 2), 1);
  const auto f = Read(Path("a.bmp"));
  // Fatal on a wrong size, since the checks below index up to the last byte. 70 is 14 + 40 header
  // bytes plus 2 * 2 * 4 pixel bytes.
  ASSERT_EQ(f.size(), 70u);
  EXPECT_EQ(f[0], 'B');
  EXPECT_EQ(f[1], 'M');
  EXPECT_EQ(Le32(f, 2), 70u);
  EXPECT_EQ(Le32(f, 6), 0u);
  EXPECT_EQ(Le32(f, 10), 54u);
  EXPECT_EQ(Le32(f, 14), 40u);
  EXPECT_EQ(Le32(f, 18), 2u);
  // A positive height means the rows are stored bottom up, which is why bytes 9 to 16, the second
  // row, come first in the pixel data. Rows of 32-bit pixels need no padding.
  EXPECT_EQ(Le32(f, 22), 2u);
  EXPECT_EQ(f[26] | f[27] << 8, 1);
  EXPECT_EQ(f[28] | f[29] << 8, 32);
  for (size_t i = 30; i < 54; ++i) EXPECT_EQ(f[i], 0) << i;
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + 54, f.end()),
            (std::vector<uint8_t>{9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(Files(), std::vector<std::string>{"a.bmp"});  // no temporary left beside it
}

TEST_F(ImageFileTest, BmpRefusesBadArgumentsAndKeepsTheOldFileWhenAWriteFails) {
  const auto px = Smooth(100, 100);
  EXPECT_EQ(QIV_SaveBMPImage(nullptr, px.data(), 2, 2), 0);
  EXPECT_EQ(QIV_SaveBMPImage(Path("b.bmp").c_str(), nullptr, 2, 2), 0);
  EXPECT_EQ(QIV_SaveBMPImage(Path("b.bmp").c_str(), px.data(), 0, 2), 0);
  EXPECT_EQ(QIV_SaveBMPImage(Path("b.bmp").c_str(), px.data(), 2, -1), 0);
  // The pixels alone would take 65536 * 65536 * 4 = 2^34 bytes. px holds only 100 x 100 pixels, so
  // the refusal must come before any pixel is read.
  EXPECT_EQ(QIV_SaveBMPImage(Path("b.bmp").c_str(), px.data(), 65536, 65536), 0);  // size over 32 bits
  EXPECT_EQ(QIV_SaveBMPImage((dir_ + "/missing/b.bmp").c_str(), px.data(), 2, 2), 0);
  EXPECT_EQ(QIV_SaveBMPImage(dir_.c_str(), px.data(), 2, 2), 0);  // a directory
  EXPECT_TRUE(Files().empty());

  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  Write(Path("b.bmp"), old);
  {
    // The full file needs 40054 bytes, so the write breaks off partway. The three old bytes were
    // written before the limit began.
    FileSizeLimit limit(1000);
    EXPECT_EQ(QIV_SaveBMPImage(Path("b.bmp").c_str(), px.data(), 100, 100), 0);
  }
  EXPECT_EQ(Read(Path("b.bmp")), old);
  EXPECT_EQ(Files(), std::vector<std::string>{"b.bmp"});
  ASSERT_EQ(QIV_SaveBMPImage(Path("b.bmp").c_str(), px.data(), 100, 100), 1);  // now it is replaced
  // 54 header bytes plus 100 * 100 * 4.
  EXPECT_EQ(Read(Path("b.bmp")).size(), 40054u);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(ImageFileTest, JpegRoundTripKeepsSizeColoursAndTheFourthByte) {
  const int w = 37, h = 21;
  const auto px = Smooth(w, h);
  ASSERT_EQ(QIV_SaveJPGImage(Path("r.jpg").c_str(), px.data(), w, h), 1);
  int32_t gw = 0, gh = 0;
  ASSERT_EQ(QIV_GetJPGImageDimensions(Path("r.jpg").c_str(), &gw, &gh), 1);
  EXPECT_EQ(gw, w);
  EXPECT_EQ(gh, h);
  std::vector<uint8_t> back(px.size());
  // The pattern fills colour bytes too; loading must replace those, while every fourth byte must
  // still match the formula afterwards.
  for (size_t i = 0; i < back.size(); ++i) back[i] = static_cast<uint8_t>(i * 31 + 5);  // a distinct fourth byte per pixel
  ASSERT_EQ(QIV_LoadJPGImage(Path("r.jpg").c_str(), back.data()), 1);
  int worst = 0;
  for (size_t i = 0; i < px.size(); ++i) {
    if (i % 4 == 3) {
      ASSERT_EQ(back[i], static_cast<uint8_t>(i * 31 + 5)) << i;
    } else {
      worst = std::max(worst, std::abs(back[i] - px[i]));
    }
  }
  EXPECT_LE(worst, 3);  // quality 100 without subsampling
  EXPECT_TRUE(messages_.empty());

  // The file: baseline SOF0 with three components sampled 1 x 1, every quantiser 1, and Huffman
  // tables optimised for the picture (smaller than the standard tables give).
  const auto f = Read(Path("r.jpg"));
  bool sawSof = false;
  // Walks the segments from just after the two-byte start marker. The big-endian length counts
  // itself but not the marker, hence the step of 2 + len. The walk ends at 0xDA, because the
  // compressed data after that header is not made of length-prefixed segments.
  for (size_t i = 2; i + 4 < f.size() && f[i] == 0xFF && f[i + 1] != 0xDA;) {
    const uint8_t marker = f[i + 1];
    const size_t len = (f[i + 2] << 8) | f[i + 3];
    if (marker == 0xC0) {
      sawSof = true;
      // After marker, length, precision, height and width, the component count sits at i + 9. Each
      // component then takes three bytes, with its sampling factors in the middle one: i + 11, i +
      // 14, i + 17. 0x11 means 1 x 1.
      ASSERT_EQ(f[i + 9], 3);
      for (int c = 0; c < 3; ++c) EXPECT_EQ(f[i + 11 + c * 3], 0x11);
    }
    // A segment may hold several tables of 65 bytes, one id byte and 64 values. Counting from the
    // first value at i + 5, remainder 64 is the id byte of the next table and is skipped.
    if (marker == 0xDB)
      for (size_t q = i + 5; q < i + 2 + len; ++q)
        if ((q - i - 5) % 65 != 64) {
          EXPECT_EQ(f[q], 1) << q;
        }
    i += 2 + len;
  }
  EXPECT_TRUE(sawSof);
  std::vector<uint8_t> rgb;
  for (size_t i = 0; i < px.size(); i += 4) rgb.insert(rgb.end(), {px[i + 2], px[i + 1], px[i]});
  // Compares whole files, so any change to the writer's settings or to the markers it emits fails
  // here, even if the picture looks the same.
  EXPECT_EQ(f, Encode(rgb, w, h, 3, JCS_RGB));  // the same file as RGB rows from bytes 2, 1, 0
  EXPECT_LT(f.size(), Encode(rgb, w, h, 3, JCS_RGB, false).size());
}

TEST_F(ImageFileTest, GreyAndCmykJpegsLoadAsColours) {
  const int w = 16, h = 8;
  std::vector<uint8_t> grey(static_cast<size_t>(w) * h);
  // 128 pixels give the even values 0 to 254, so nearly the whole grey range is covered without
  // wrapping.
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 2);
  Write(Path("g.jpg"), Encode(grey, w, h, 1, JCS_GRAYSCALE));
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4, 0x3C);
  ASSERT_EQ(QIV_LoadJPGImage(Path("g.jpg").c_str(), out.data()), 1);
  for (size_t i = 0; i < grey.size(); ++i) {
    EXPECT_EQ(out[i * 4], out[i * 4 + 1]);
    EXPECT_EQ(out[i * 4], out[i * 4 + 2]);
    EXPECT_LE(std::abs(out[i * 4] - grey[i]), 2) << i;
    EXPECT_EQ(out[i * 4 + 3], 0x3C);
  }
  // Adobe CMYK stores inverted inks: C = 255, M = 0, Y = 0, K = 255 is full magenta and yellow, red.
  std::vector<uint8_t> ink;
  for (int i = 0; i < w * h; ++i) ink.insert(ink.end(), {255, 0, 0, 255});
  Write(Path("c.jpg"), Encode(ink, w, h, 4, JCS_CMYK));
  std::fill(out.begin(), out.end(), 0x3C);
  ASSERT_EQ(QIV_LoadJPGImage(Path("c.jpg").c_str(), out.data()), 1);
  for (size_t i = 0; i < out.size(); i += 4) {
    EXPECT_LE(out[i], 3);       // blue
    EXPECT_LE(out[i + 1], 3);   // green
    EXPECT_GE(out[i + 2], 252); // red
    EXPECT_EQ(out[i + 3], 0x3C);
  }
  int32_t gw = 0, gh = 0;
  EXPECT_EQ(QIV_GetJPGImageDimensions(Path("c.jpg").c_str(), &gw, &gh), 1);
  EXPECT_EQ(gw * gh, w * h);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(ImageFileTest, ColourSpacesWithoutAConversionAreRefused) {
  // Two components of no known colour space: libjpeg cannot make colours of them.
  std::vector<uint8_t> two(8 * 8 * 2, 100);
  Write(Path("u.jpg"), Encode(two, 8, 8, 2, JCS_UNKNOWN));
  std::vector<uint8_t> out(8 * 8 * 4, 0x11);
  EXPECT_EQ(QIV_LoadJPGImage(Path("u.jpg").c_str(), out.data()), 0);
  EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0x11));  // nothing written into the 4-byte pixels
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].title, "JPEG Error");
  int32_t w = 0, h = 0;
  EXPECT_EQ(QIV_GetJPGImageDimensions(Path("u.jpg").c_str(), &w, &h), 1);  // the header itself is sound
  EXPECT_EQ(w, 8);
}

TEST_F(ImageFileTest, DefaultSinkWritesTheMessageToStandardError) {
  // Null selects the default sink. TearDown still restores the sink saved in SetUp, so this change
  // does not outlast the test.
  qiv::SetMessageSink(nullptr, nullptr);
  Write(Path("n.jpg"), {'B', 'M', 0, 0, 0, 0});
  std::vector<uint8_t> out(64);
  testing::internal::CaptureStderr();
  EXPECT_EQ(QIV_LoadJPGImage(Path("n.jpg").c_str(), out.data()), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  // rfind with start position 0 can match only at the beginning, so this is a prefix test; the
  // rest of the libjpeg text is left open.
  EXPECT_EQ(err.rfind("JPEG Error: Not a JPEG file", 0), 0u) << err;
  EXPECT_EQ(err.back(), '\n');
}

TEST_F(ImageFileTest, TruncatedAndForeignFilesFailWithOneMessage) {
  const auto px = Smooth(64, 48);
  ASSERT_EQ(QIV_SaveJPGImage(Path("t.jpg").c_str(), px.data(), 64, 48), 1);
  const auto whole = Read(Path("t.jpg"));
  Write(Path("half.jpg"), std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2));
  std::vector<uint8_t> out(px.size(), 0);
  // Marks each pixel with its own index modulo 256, so a fourth byte that is overwritten or moved
  // shows up.
  for (size_t i = 3; i < out.size(); i += 4) out[i] = static_cast<uint8_t>(i / 4);
  // Taken before the first failing call, for the comparison at the end of the test.
  const int open = OpenFiles();
  EXPECT_EQ(QIV_LoadJPGImage(Path("half.jpg").c_str(), out.data()), 0);
  // The fourth bytes stay, even in the rows decoded and in the row being decoded at the cut.
  for (size_t i = 3; i < out.size(); i += 4) ASSERT_EQ(out[i], static_cast<uint8_t>(i / 4)) << i;
  EXPECT_NE(out[0] | out[1] | out[2], 0);  // the rows before the cut did arrive
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].title, "JPEG Error");
  EXPECT_EQ(messages_[0].text, "Premature end of JPEG file");
  // The header is whole, so its dimensions still read.
  int32_t gw = 0, gh = 0;
  EXPECT_EQ(QIV_GetJPGImageDimensions(Path("half.jpg").c_str(), &gw, &gh), 1);
  EXPECT_EQ(messages_.size(), 1u);

  messages_.clear();
  // The start marker and the JFIF segment take 20 bytes, so 30 bytes end inside the first
  // quantisation table, before the frame header that holds the dimensions.
  Write(Path("head.jpg"), std::vector<uint8_t>(whole.begin(), whole.begin() + 30));
  // -7 is no possible dimension, so finding it afterwards shows that a failed call leaves the
  // output alone.
  gw = gh = -7;
  EXPECT_EQ(QIV_GetJPGImageDimensions(Path("head.jpg").c_str(), &gw, &gh), 0);
  EXPECT_EQ(gw, -7);
  EXPECT_EQ(messages_.size(), 1u);

  messages_.clear();
  ASSERT_EQ(QIV_SaveBMPImage(Path("x.bmp").c_str(), px.data(), 4, 4), 1);
  EXPECT_EQ(QIV_LoadJPGImage(Path("x.bmp").c_str(), out.data()), 0);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].title, "JPEG Error");
  EXPECT_LT(messages_[0].text.size(), 200u);
  Write(Path("empty.jpg"), {});
  EXPECT_EQ(QIV_GetJPGImageDimensions(Path("empty.jpg").c_str(), &gw, &gh), 0);
  // The list was not cleared after the BMP case, so this is one message from each of the two
  // failures.
  EXPECT_EQ(messages_.size(), 2u);
  EXPECT_EQ(OpenFiles(), open);  // every failure closed its file
}

// These failures are reported by the return value alone: the single check at the end covers all
// the calls, whereas content libjpeg rejects does post a message.
TEST_F(ImageFileTest, MissingPathsAndBadArgumentsFailSilently) {
  const auto px = Smooth(4, 4);
  int32_t w = 0, h = 0;
  std::vector<uint8_t> out(64);
  const std::string missing = dir_ + "/none/x.jpg";
  EXPECT_EQ(QIV_GetJPGImageDimensions(missing.c_str(), &w, &h), 0);
  EXPECT_EQ(QIV_LoadJPGImage(missing.c_str(), out.data()), 0);
  EXPECT_EQ(QIV_SaveJPGImage(missing.c_str(), px.data(), 4, 4), 0);
  EXPECT_EQ(QIV_SaveBMPImage(missing.c_str(), px.data(), 4, 4), 0);
  EXPECT_EQ(QIV_GetJPGImageDimensions(nullptr, &w, &h), 0);
  EXPECT_EQ(QIV_LoadJPGImage(Path("a.jpg").c_str(), nullptr), 0);
  EXPECT_EQ(QIV_SaveJPGImage(Path("a.jpg").c_str(), px.data(), 0, 4), 0);
  // libjpeg's own limit is 65500 per side. px has only 16 pixels, so the width must be refused
  // before the row is read.
  EXPECT_EQ(QIV_SaveJPGImage(Path("a.jpg").c_str(), px.data(), 65501, 1), 0);
  EXPECT_EQ(QIV_SaveJPGImage(Path("a.jpg").c_str(), nullptr, 4, 4), 0);
  // Creates a valid file, so that the null width pointer is the only reason the next call can
  // fail.
  ASSERT_EQ(QIV_SaveJPGImage(Path("a.jpg").c_str(), px.data(), 4, 4), 1);
  EXPECT_EQ(QIV_GetJPGImageDimensions(Path("a.jpg").c_str(), nullptr, &h), 0);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(ImageFileTest, JpegWriteFailureKeepsTheOldFileAndPostsOneMessage) {
  const auto px = Smooth(200, 100);
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  Write(Path("w.jpg"), old);
  {
    FileSizeLimit limit(2000);
    EXPECT_EQ(QIV_SaveJPGImage(Path("w.jpg").c_str(), px.data(), 200, 100), 0);
  }
  EXPECT_EQ(Read(Path("w.jpg")), old);
  EXPECT_EQ(Files(), std::vector<std::string>{"w.jpg"});
  // Unlike the BMP writer, which fails silently under the same kind of limit, the JPEG writer
  // reports the failed write, and does so once.
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].title, "JPEG Error");
}

}  // namespace
