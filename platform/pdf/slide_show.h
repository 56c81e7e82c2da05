// PDF of pictures, one page per picture in the order given, on libharu: each page is the
// picture at the given resolution inside a border of the border colour; a slide show shows
// each page for a while with a transition and opens full screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pf {

struct SlideShowOptions {
  int32_t dpi = 96;                      // picture pixels per inch
  int32_t borderLeft = 0, borderTop = 0, borderRight = 0, borderBottom = 0;  // in pixels
  uint8_t borderRed = 255, borderGreen = 255, borderBlue = 255;
  bool slideShow = false;
  int32_t transitionStyle = 0;  // libharu's transition style number
  double transitionSeconds = 1, pageSeconds = 4;
};

// Writes the PDF (replacing path only when all of it was written). Pictures are JPEG or PNG
// files. False, with nothing written, when a picture cannot be read or the file not made.
bool writePicturePdf(const char* path, const std::vector<std::string>& pictures,
                     const SlideShowOptions& options);

}  // namespace pf
