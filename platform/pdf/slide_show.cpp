/*
 * Builds a document in libharu's memory, one page per picture, and then copies the finished bytes
 * to disk. Pages are sized in points from the picture's pixels and its borders. The output is
 * opened only after the whole document has been serialised, and every failure returns before the
 * commit.
 */
#include "platform/pdf/slide_show.h"

#include <hpdf.h>

#include <cstdio>
#include <cstring>

#include "platform/codecs/image_codecs.h"
#include "platform/host/replacing_file.h"

namespace pf {
namespace {

// Frees the document on every return path; the caller still has to test pdf for null.
struct Doc {
  HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
  ~Doc() {
    if (pdf) HPDF_Free(pdf);
  }
};

bool isPng(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  unsigned char sig[8] = {};
  size_t n = std::fread(sig, 1, 8, f);
  std::fclose(f);
  return n == 8 && std::memcmp(sig, "\x89PNG\r\n\x1a\n", 8) == 0;
}

}  // namespace

bool writePicturePdf(const char* path, const std::vector<std::string>& pictures,
                     const SlideShowOptions& o) {
  if (!path || !*path || pictures.empty() || o.dpi < 1) return false;
  Doc doc;
  if (!doc.pdf) return false;
  HPDF_SetCompressionMode(doc.pdf, HPDF_COMP_ALL);
  if (o.slideShow) HPDF_SetPageMode(doc.pdf, HPDF_PAGE_MODE_FULL_SCREEN);
  // At 96 dpi this is 0.75, so a picture 800 pixels wide takes 600 points.
  const double pt = 72.0 / o.dpi;  // points per picture pixel
  for (const std::string& pic : pictures) {
    // Every picture is read whole by our own decoder first: the PDF library's PNG reader
    // aborts the process on a damaged file, and its JPEG reader takes files that hold no
    // picture (empty, cut short, sides of 0) and makes pages of them.
    const bool png = isPng(pic.c_str());
    {
      DecodedImage check;
      if (!decodeImageFile(pic.c_str(), check) || check.width < 1 || check.height < 1) return false;
    }
    HPDF_Image image = png ? HPDF_LoadPngImageFromFile(doc.pdf, pic.c_str())
                           : HPDF_LoadJpegImageFromFile(doc.pdf, pic.c_str());
    if (!image) return false;
    double w = HPDF_Image_GetWidth(image) * pt, h = HPDF_Image_GetHeight(image) * pt;
    double l = o.borderLeft * pt, t = o.borderTop * pt, r = o.borderRight * pt, b = o.borderBottom * pt;
    HPDF_Page page = HPDF_AddPage(doc.pdf);
    if (!page) return false;
    HPDF_Page_SetWidth(page, HPDF_REAL(l + w + r));
    HPDF_Page_SetHeight(page, HPDF_REAL(b + h + t));
    HPDF_Page_SetRGBFill(page, o.borderRed / 255.0f, o.borderGreen / 255.0f, o.borderBlue / 255.0f);
    // The whole page is filled with the border colour first, and the picture then covers all but
    // the borders. The order matters, as a later fill would hide the picture.
    HPDF_Page_Rectangle(page, 0, 0, HPDF_REAL(l + w + r), HPDF_REAL(b + h + t));
    HPDF_Page_Fill(page);
    // PDF coordinates start at the bottom left, so the picture is offset by the left and bottom
    // borders.
    HPDF_Page_DrawImage(page, image, HPDF_REAL(l), HPDF_REAL(b), HPDF_REAL(w), HPDF_REAL(h));
    if (o.slideShow &&
        HPDF_Page_SetSlideShow(page, HPDF_TransitionStyle(o.transitionStyle),
                               HPDF_REAL(o.pageSeconds), HPDF_REAL(o.transitionSeconds)) != HPDF_OK)
      return false;
  }
  // Most page calls above are not tested one by one; libharu records an error in the document, and
  // it is caught here.
  if (HPDF_GetError(doc.pdf) != HPDF_OK || HPDF_SaveToStream(doc.pdf) != HPDF_OK) return false;
  ReplacingFile out;
  if (!out.open(path)) return false;
  HPDF_ResetStream(doc.pdf);
  unsigned char buf[65536];
  for (;;) {
    HPDF_UINT32 n = sizeof buf;
    HPDF_STATUS st = HPDF_ReadFromStream(doc.pdf, buf, &n);
    // The last bytes can arrive together with the end-of-stream status, so they are written before
    // the status is examined.
    if (n && !out.write(buf, n)) return false;
    if (st == HPDF_STREAM_EOF) break;
    if (st != HPDF_OK) return false;
  }
  return out.commit();
}

}  // namespace pf
