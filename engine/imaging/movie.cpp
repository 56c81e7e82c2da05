// AVI movies of the painting, one frame per call from the 24-bit BMP the application has
// just written, and PDF slide shows of pictures. The compressor is the setting AVI_CODEC,
// read at the first frame in place of a dialog: "mjpeg" for Motion JPEG, "cancel" to behave
// as a cancelled choice (no frames), anything else uncompressed DIB frames.
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "imaging/made_files.h"
#include "pelorin.h"
#include "platform/codecs/image_codecs.h"
#include "platform/host/settings.h"
#include "platform/movie/avi_writer.h"
#include "platform/pdf/slide_show.h"

namespace {

struct AviRecorder {
  pf::AviWriter writer;
  int32_t period = 100;
  bool failed = false;  // once set, no further frame is written
};
std::unique_ptr<AviRecorder> gRecorder;

uint64_t sizeLimit() {
  std::string v = pf::setting("AVI_SIZE_LIMIT");
  if (v.empty()) return pf::AviWriter::kDefaultSizeLimit;
  char* end = nullptr;
  unsigned long long n = std::strtoull(v.c_str(), &end, 10);
  return (end && *end == 0 && n > 0 && n < pf::AviWriter::kDefaultSizeLimit) ? n : pf::AviWriter::kDefaultSizeLimit;
}

void closeRecorder() {
  if (!gRecorder) return;
  gRecorder->writer.close();
  gRecorder.reset();
}

// Reads the frame file as packed RGB24; only BMP files count as frames.
bool loadFrame(const char* path, std::vector<uint8_t>& rgb, int32_t& w, int32_t& h) {
  pf::DecodedImage img;
  if (!path || !pf::decodeImageFile(path, img) || img.type != pf::ImageType::BMP) return false;
  w = img.width;
  h = img.height;
  size_t n = size_t(w) * size_t(h);
  rgb.resize(n * 3);
  for (size_t i = 0; i < n; ++i) {
    rgb[i * 3] = img.rgba[i * 4];
    rgb[i * 3 + 1] = img.rgba[i * 4 + 1];
    rgb[i * 3 + 2] = img.rgba[i * 4 + 2];
  }
  return true;
}

struct PdfState {
  std::vector<std::string> pictures;
  bool slideShow = false;
  int32_t style = 0, first = 0, second = 0;
} gPdf;

}  // namespace

extern "C" {

PLR_API int32_t PLR_CreateAVI(const char* path, int32_t period) noexcept {
  try {
    // One recorder at a time: a movie still open is finished first, never leaked.
    closeRecorder();
    if (!path || !*path || period < 1) return 0;
    auto r = std::make_unique<AviRecorder>();
    r->period = period;
    if (!r->writer.open(path, period, sizeLimit())) return 0;
    gRecorder = std::move(r);
    return 1;
  } catch (...) {
    gRecorder.reset();
    return 0;
  }
}

PLR_API int32_t PLR_WriteAVI(const char* path) noexcept {
  if (!gRecorder) return 0;
  try {
    AviRecorder& r = *gRecorder;
    std::vector<uint8_t> rgb;
    int32_t w = 0, h = 0;
    // A frame that cannot be loaded is skipped; the recorder carries on.
    if (!loadFrame(path, rgb, w, h)) return 0;
    if (r.failed) return 0;
    if (!r.writer.hasStream()) {
      std::string codec = pf::setting("AVI_CODEC");
      pf::AviCodec c = (strcasecmp(codec.c_str(), "mjpeg") == 0 || strcasecmp(codec.c_str(), "mjpg") == 0)
                           ? pf::AviCodec::MotionJpeg
                           : pf::AviCodec::Uncompressed;
      if (!r.writer.createStream(w, h, c)) {
        r.failed = true;
        return 0;
      }
      // A cancelled choice keeps the empty stream and ends the recording.
      if (strcasecmp(codec.c_str(), "cancel") == 0) {
        r.failed = true;
        return 0;
      }
    }
    // Frames of another size than the first do not fit the stream: skipped.
    if (w != r.writer.width() || h != r.writer.height()) return 0;
    if (!r.writer.writeFrame(rgb.data())) {
      r.failed = true;
      return 0;
    }
    return 1;
  } catch (...) {
    gRecorder->failed = true;
    return 0;
  }
}

PLR_API int32_t PLR_CloseAVI(void) noexcept {
  closeRecorder();
  return 0;
}

PLR_API int32_t PLR_I2PDF_Reset(void) noexcept {
  gPdf = PdfState{};
  return 1;
}

PLR_API int32_t PLR_I2PDF_AddImage(const char* imagePath) noexcept {
  try {
    if (!imagePath || !*imagePath || ::access(imagePath, R_OK) != 0) return 0;
    gPdf.pictures.emplace_back(imagePath);
    return 1;
  } catch (...) {
    return 0;
  }
}

PLR_API int32_t PLR_I2PDF_MakePDF(const char* pdfPath) noexcept {
  int32_t ok = 0;
  try {
    pf::SlideShowOptions o;
    o.dpi = 96;
    o.borderLeft = o.borderTop = o.borderRight = o.borderBottom = 20;
    o.borderRed = o.borderGreen = o.borderBlue = 196;
    o.slideShow = gPdf.slideShow;
    o.transitionStyle = gPdf.style;
    o.transitionSeconds = gPdf.first;
    o.pageSeconds = gPdf.second;
    ok = pf::writePicturePdf(pdfPath, gPdf.pictures, o) ? 1 : 0;
    // Converted pictures are removed only after success, and only those the engine made.
    if (ok)
      for (const std::string& p : gPdf.pictures)
        if (plr::takeMadeFile(p.c_str())) ::unlink(p.c_str());
  } catch (...) {
    ok = 0;
  }
  PLR_I2PDF_Reset();
  return ok;
}

PLR_API int32_t PLR_I2PDF_MakePDFSlideshow(const char* pdfPath) noexcept {
  // Box-in transition (style 9) of 1 s; each page is shown for 4 s.
  gPdf.slideShow = true;
  gPdf.style = 9;
  gPdf.first = 1;
  gPdf.second = 4;
  return PLR_I2PDF_MakePDF(pdfPath);
}

}  // extern "C"
