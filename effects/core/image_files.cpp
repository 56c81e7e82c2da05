// JPEG and BMP files of BGRA32 pixel buffers (bytes blue, green, red, fourth byte; rows
// top-down at a pitch of width x 4). JPEG coding is libjpeg-turbo's: its extended colour spaces
// take and give the BGR byte order directly, so no row is reordered by hand. libjpeg reports
// errors through error_exit, which posts the formatted message and longjmps back to the
// setjmp of the job: the jumped-over frames are libjpeg's and the job functions', which hold
// no object with a destructor; everything the clean-up needs lives in a job struct owned by the
// caller of the function that calls setjmp. Files are written beside their destination and
// renamed over it only once complete, so a failed write never destroys an existing file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <jpeglib.h>
#include <jerror.h>

#include "core/messages.h"
#include "qiv.h"

namespace qiv {
namespace {

constexpr const char* kJpegTitle = "JPEG Error";
constexpr int kMaxJpegSide = JPEG_MAX_DIMENSION;  // 65500
constexpr int kRowsPerCall = 16;

struct JpegErrors {
  jpeg_error_mgr mgr;  // first, so the error manager pointer is the struct's
  std::jmp_buf jump;
};

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];  // 200 bytes: 199 characters and the terminating zero at most
  (*cinfo->err->format_message)(cinfo, text);
  PostMessage(kJpegTitle, text);
  std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

// Warnings are not shown, except that data ending before the image does is an error: libjpeg
// would pad the picture with grey and report success.
void JpegEmitMessage(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) JpegErrorExit(cinfo);
}

void InstallErrors(JpegErrors& e) {
  jpeg_std_error(&e.mgr);
  e.mgr.error_exit = JpegErrorExit;
  e.mgr.emit_message = JpegEmitMessage;
}

// ---- Reading ---------------------------------------------------------------------------------

struct DecodeJob {
  jpeg_decompress_struct cinfo;
  JpegErrors errors;
  FILE* file;
  JSAMPLE* rows;  // kRowsPerCall decoded rows of 4 bytes per pixel
  uint8_t* pixels;
  int width, height;
};

bool ReadHeader(DecodeJob* job) {
  if (setjmp(job->errors.jump)) return false;
  jpeg_create_decompress(&job->cinfo);
  jpeg_stdio_src(&job->cinfo, job->file);
  jpeg_read_header(&job->cinfo, TRUE);
  job->width = static_cast<int>(job->cinfo.image_width);
  job->height = static_cast<int>(job->cinfo.image_height);
  return true;
}

// Adobe CMYK is stored inverted (255 = no ink); plain CMYK is not.
inline uint8_t FromInk(unsigned c, unsigned k, bool inverted) {
  if (!inverted) {
    c = 255 - c;
    k = 255 - k;
  }
  return static_cast<uint8_t>((c * k + 127) / 255);
}

// Turns decoded CMYK rows into the caller's colour bytes, keeping each pixel's fourth byte.
void StoreInkRows(DecodeJob* job, int first, int count, bool inverted) {
  const size_t w = static_cast<size_t>(job->width);
  for (int r = 0; r < count; ++r) {
    const uint8_t* src = job->rows + static_cast<size_t>(r) * w * 4;
    uint8_t* dst = job->pixels + static_cast<size_t>(first + r) * w * 4;
    for (size_t x = 0; x < w; ++x, src += 4, dst += 4) {
      dst[2] = FromInk(src[0], src[3], inverted);
      dst[1] = FromInk(src[1], src[3], inverted);
      dst[0] = FromInk(src[2], src[3], inverted);
    }
  }
}

// Lays decoded colour rows (blue, green, red, filler) over the caller's rows, keeping each
// pixel's fourth byte.
void MergeRows(DecodeJob* job, int first, int count) {
  const size_t w = static_cast<size_t>(job->width);
  for (int r = 0; r < count; ++r) {
    const uint8_t* src = job->rows + static_cast<size_t>(r) * w * 4;
    uint8_t* dst = job->pixels + static_cast<size_t>(first + r) * w * 4;
    size_t x = 0;
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; x + 4 <= w; x += 4) {
      const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x * 4));
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x * 4));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x * 4), _mm_or_si128(_mm_and_si128(d, high), _mm_andnot_si128(high, s)));
    }
#endif
    for (; x < w; ++x) std::memcpy(dst + x * 4, src + x * 4, 3);
  }
}

bool Decode(DecodeJob* job) {
  if (setjmp(job->errors.jump)) return false;
  jpeg_create_decompress(&job->cinfo);
  jpeg_stdio_src(&job->cinfo, job->file);
  jpeg_read_header(&job->cinfo, TRUE);
  jpeg_decompress_struct& c = job->cinfo;
  // Colour and grey files decode to blue, green, red and a filler byte; CMYK and YCCK files to
  // their inks, turned into colours here. Any other colour space is refused by libjpeg itself.
  const bool cmyk = c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
  c.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
  jpeg_start_decompress(&c);
  if (c.output_components != 4) ERREXIT(&c, JERR_CONVERSION_NOTIMPL);
  job->width = static_cast<int>(c.output_width);
  job->height = static_cast<int>(c.output_height);
  const size_t pitch = static_cast<size_t>(job->width) * 4;
  job->rows = static_cast<JSAMPLE*>(std::malloc(pitch * kRowsPerCall));
  if (!job->rows) ERREXIT1(&c, JERR_OUT_OF_MEMORY, 0);
  JSAMPROW rows[kRowsPerCall];
  for (int r = 0; r < kRowsPerCall; ++r) rows[r] = job->rows + static_cast<size_t>(r) * pitch;
  // Rows go to the caller only once libjpeg has finished them, so a failure leaves whole rows.
  while (c.output_scanline < c.output_height) {
    const int first = static_cast<int>(c.output_scanline);
    const int got = static_cast<int>(jpeg_read_scanlines(&c, rows, kRowsPerCall));
    if (cmyk) {
      StoreInkRows(job, first, got, c.saw_Adobe_marker);
    } else {
      MergeRows(job, first, got);
    }
  }
  jpeg_finish_decompress(&c);
  return true;
}

// ---- Writing ---------------------------------------------------------------------------------

// A new file beside `path`, renamed over it by Commit. A symbolic link is written through (the
// file it names is replaced, the link stays); an existing destination that is not a regular
// file or may not be written is refused.
class ReplacingFile {
 public:
  bool Open(const char* path) {
    if (!path || !*path) return false;
    try {
      target_ = path;
      struct stat lst;
      if (::lstat(path, &lst) == 0 && S_ISLNK(lst.st_mode)) {
        char* real = ::realpath(path, nullptr);
        if (!real) return false;
        target_ = real;
        std::free(real);
      }
      struct stat st;
      if (::stat(target_.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || ::access(target_.c_str(), W_OK) != 0) return false;
        mode_ = st.st_mode & 07777;
      } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode_ = 0666 & ~mask;
      }
      const std::string pattern = target_ + ".XXXXXX";
      temp_.assign(pattern.begin(), pattern.end());
      temp_.push_back('\0');
    } catch (...) {
      return false;
    }
    const int fd = ::mkstemp(temp_.data());
    if (fd < 0) return false;
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
      ::close(fd);
      ::unlink(temp_.data());
      return false;
    }
    return true;
  }
  FILE* file() const { return file_; }
  // Closes the file and, when ok and everything reached it, renames it over the destination.
  bool Commit(bool ok) {
    if (!file_) return false;
    ok = ok && std::fflush(file_) == 0 && !std::ferror(file_);
    ok = ::fchmod(::fileno(file_), mode_) == 0 && ok;
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (ok) ok = ::rename(temp_.data(), target_.c_str()) == 0;
    if (!ok) ::unlink(temp_.data());
    return ok;
  }
  ~ReplacingFile() { Commit(false); }

 private:
  std::string target_;
  std::vector<char> temp_;
  FILE* file_ = nullptr;
  mode_t mode_ = 0644;
};

struct EncodeJob {
  jpeg_compress_struct cinfo;
  JpegErrors errors;
  FILE* file;
  const uint8_t* pixels;
  int width, height;
};

bool Encode(EncodeJob* job) {
  if (setjmp(job->errors.jump)) return false;
  jpeg_create_compress(&job->cinfo);
  jpeg_compress_struct& c = job->cinfo;
  jpeg_stdio_dest(&c, job->file);
  c.image_width = static_cast<JDIMENSION>(job->width);
  c.image_height = static_cast<JDIMENSION>(job->height);
  c.input_components = 4;
  c.in_color_space = JCS_EXT_BGRX;  // the RGB input of the pixels' bytes 2, 1, 0
  jpeg_set_defaults(&c);
  for (int i = 0; i < c.num_components; ++i) {
    c.comp_info[i].h_samp_factor = 1;
    c.comp_info[i].v_samp_factor = 1;
  }
  jpeg_set_quality(&c, 100, TRUE);
  c.optimize_coding = TRUE;
  jpeg_start_compress(&c, TRUE);
  const size_t pitch = static_cast<size_t>(job->width) * 4;
  JSAMPROW rows[kRowsPerCall];
  while (c.next_scanline < c.image_height) {
    const JDIMENSION first = c.next_scanline;
    const JDIMENSION n = std::min<JDIMENSION>(kRowsPerCall, c.image_height - first);
    // libjpeg only reads the rows it is given.
    for (JDIMENSION r = 0; r < n; ++r) rows[r] = const_cast<JSAMPROW>(job->pixels + (first + r) * pitch);
    jpeg_write_scanlines(&c, rows, n);
  }
  jpeg_finish_compress(&c);
  return true;
}

inline void PutLe16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
  PutLe16(p, v);
  PutLe16(p + 2, v >> 16);
}

}  // namespace
}  // namespace qiv

using qiv::DecodeJob;
using qiv::EncodeJob;

extern "C" {

QIV_API int32_t QIV_GetJPGImageDimensions(const char* path, int32_t* width, int32_t* height) noexcept {
  if (!path || !width || !height) return 0;
  DecodeJob job{};
  job.file = std::fopen(path, "rb");
  if (!job.file) return 0;
  qiv::InstallErrors(job.errors);
  job.cinfo.err = &job.errors.mgr;
  const bool ok = qiv::ReadHeader(&job);
  jpeg_destroy_decompress(&job.cinfo);
  std::fclose(job.file);
  if (!ok) return 0;
  *width = job.width;
  *height = job.height;
  return 1;
}

QIV_API int32_t QIV_LoadJPGImage(const char* path, void* pixels) noexcept {
  if (!path || !pixels) return 0;
  DecodeJob job{};
  job.file = std::fopen(path, "rb");
  if (!job.file) return 0;
  qiv::InstallErrors(job.errors);
  job.cinfo.err = &job.errors.mgr;
  job.pixels = static_cast<uint8_t*>(pixels);
  const bool ok = qiv::Decode(&job);
  jpeg_destroy_decompress(&job.cinfo);
  std::free(job.rows);
  std::fclose(job.file);
  return ok ? 1 : 0;
}

QIV_API int32_t QIV_SaveJPGImage(const char* path, const void* pixels, int32_t width, int32_t height) noexcept {
  if (!path || !pixels || width < 1 || height < 1 || width > qiv::kMaxJpegSide || height > qiv::kMaxJpegSide) return 0;
  qiv::ReplacingFile out;
  if (!out.Open(path)) return 0;
  EncodeJob job{};
  qiv::InstallErrors(job.errors);
  job.cinfo.err = &job.errors.mgr;
  job.file = out.file();
  job.pixels = static_cast<const uint8_t*>(pixels);
  job.width = width;
  job.height = height;
  const bool ok = qiv::Encode(&job);
  jpeg_destroy_compress(&job.cinfo);
  return out.Commit(ok) ? 1 : 0;
}

QIV_API int32_t QIV_SaveBMPImage(const char* path, const void* pixels, int32_t width, int32_t height) noexcept {
  if (!path || !pixels || width < 1 || height < 1) return 0;
  const uint64_t imageBytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
  if (imageBytes + 54 > UINT32_MAX) return 0;  // the file size field is 32 bits
  qiv::ReplacingFile out;
  if (!out.Open(path)) return 0;
  uint8_t head[54] = {'B', 'M'};
  qiv::PutLe32(head + 2, static_cast<uint32_t>(imageBytes + 54));
  qiv::PutLe32(head + 10, 54);
  qiv::PutLe32(head + 14, 40);
  qiv::PutLe32(head + 18, static_cast<uint32_t>(width));
  qiv::PutLe32(head + 22, static_cast<uint32_t>(height));  // positive: rows bottom-up
  qiv::PutLe16(head + 26, 1);
  qiv::PutLe16(head + 28, 32);
  FILE* f = out.file();
  bool ok = std::fwrite(head, 1, sizeof head, f) == sizeof head;
  const size_t pitch = static_cast<size_t>(width) * 4;
  const uint8_t* rows = static_cast<const uint8_t*>(pixels);
  for (int32_t y = height - 1; ok && y >= 0; --y) ok = std::fwrite(rows + static_cast<size_t>(y) * pitch, 1, pitch, f) == pitch;
  return out.Commit(ok) ? 1 : 0;
}

}  // extern "C"
