// Anti-aliased text: fontconfig finds the face, HarfBuzz shapes the UTF-8 string (kerning,
// ligatures, combining marks), FreeType rasterises each glyph to 8-bit coverage.
//
// Coverage is 0..255 per pixel. In a coverage plane overlapping glyphs combine as
// c = p + (g x (255 - p) + 127) / 255, so coverage never falls. Drawing colour blends every
// byte of a pixel toward the colour's byte by each glyph's coverage c in turn:
// byte = (old x (255 - c) + new x c + 127) / 255.
//
// Layout: one line, left to right in the string's own direction as HarfBuzz guesses it.
// The position (x, y) is the line's top-left corner: the pen starts at x and the baseline
// lies at y + ascent. Glyphs are placed on whole pixels.
//
// Ownership: the caller owns every buffer and string; a TextFace owns its FreeType and
// HarfBuzz objects and the glyphs it has rendered, and is for one thread at a time.
// Nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/raster/resample.h"

namespace pf {

constexpr int32_t kMaxTextPixelHeight = 2048;
constexpr const char* kFallbackFontFamily = "DejaVu Sans";

// A font file fontconfig matches for a family (our own configuration, read once). When
// exact, only a face of that family counts. pixelHeight 0 and weight -1 leave those open;
// weight is fontconfig's scale (80 regular, 200 bold).
struct FontFile {
  std::string path;
  int index = 0;
  std::string family;
};
bool findFontFile(const char* family, int32_t pixelHeight, bool exact, FontFile& out, int weight = -1,
                  bool italic = false);

class TextFace {
 public:
  // The face fontconfig matches for the family name (taken as a plain name, never parsed as
  // a pattern) at an em height of pixelHeight pixels (1..kMaxTextPixelHeight). When the
  // name is null or empty, or fontconfig's best match is another family, or that file
  // will not load, the face is DejaVu Sans. Null when no face at all can be loaded or
  // pixelHeight is out of range.
  static std::unique_ptr<TextFace> open(const char* family, int32_t pixelHeight) noexcept;
  ~TextFace();
  TextFace(const TextFace&) = delete;
  TextFace& operator=(const TextFace&) = delete;

  const std::string& family() const;  // the family name of the loaded face
  int32_t pixelHeight() const;
  int32_t ascent() const;   // pixels above the baseline (rounded up)
  int32_t descent() const;  // pixels below the baseline (rounded up, >= 0)

  struct Impl;

 private:
  explicit TextFace(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  friend struct TextAccess;
};

// Pixels the line's ink may touch, relative to its top-left corner (x, y): columns
// left..right-1, rows top..bottom-1; advance is the pen's travel.
struct TextBox {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t advance = 0;
  bool empty() const { return left >= right || top >= bottom; }
};

// A rectangle of a target: columns left..right-1, rows top..bottom-1.
struct ClipRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A caller's 8-bit coverage plane: width x height bytes, rows `pitch` bytes apart.
struct CoveragePlane {
  uint8_t* data = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  size_t pitch = 0;
};

// Shapes the line and measures its ink. False for a null string or when shaping fails;
// an empty string gives true with an empty box.
bool measureText(TextFace& face, const char* utf8, TextBox& box) noexcept;

// Adds the line's coverage, top-left corner at (x, y), into the plane, touching only
// pixels inside both the plane and `clip`. False for a null or empty string, an unusable
// plane, or a failure inside the libraries (the plane may then hold part of the line).
bool renderTextCoverage(TextFace& face, const char* utf8, int32_t x, int32_t y, const CoveragePlane& plane,
                        const ClipRect& clip) noexcept;

// Draws the line in `colour` (one byte per channel of the image: 3 or 4 one-byte
// channels) onto the image, inside `clip`. False as renderTextCoverage; then the image is
// unchanged. True also when no ink lands on the image.
bool drawText(const MutableImageView& image, TextFace& face, const char* utf8, int32_t x, int32_t y,
              const uint8_t colour[4], const ClipRect& clip) noexcept;

}  // namespace pf
