/*
 * Plays GDI-style drawing calls onto a cairo image surface and hands the result back as opaque
 * RGBA pixels. The current pen, brush, font, mapping and position live in one DC value, which is
 * saved and restored together with cairo's own state because the clip is kept there. Points are
 * turned into output pixels when a call is made, so later mapping changes do not move a path
 * already built. Between beginPath and endPath figures only gather in cairo's path, to be filled,
 * stroked or used as a clip afterwards; outside they are painted at once. Bitmaps are written
 * straight into the surface's memory.
 */
#include "platform/metafile/gdi_canvas.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "platform/codecs/codec_internal.h"
#include "platform/text/text.h"

namespace pf {
namespace meta {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Output coordinates are kept well inside cairo's fixed-point range.
constexpr double kCoordLimit = double(1 << 22);

// Not-a-number and infinity become 0, and anything further out is pinned to the limit: 5000000
// becomes 4194304.
double clampCoord(double v) {
  if (!std::isfinite(v)) return 0;
  return std::max(-kCoordLimit, std::min(kCoordLimit, v));
}

// Colours carry red in the low byte: 0xFF8000 is red 0, green 128 and blue 255.
void setColour(cairo_t* cr, uint32_t c) {
  cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
}

bool finiteXform(const Xform& m) {
  return std::isfinite(m.m11) && std::isfinite(m.m12) && std::isfinite(m.m21) && std::isfinite(m.m22) &&
         std::isfinite(m.dx) && std::isfinite(m.dy);
}

// A cairo matrix for an affine map, or false when it would put cairo into an error state.
bool cairoMatrix(const Xform& m, cairo_matrix_t& out) {
  if (!finiteXform(m)) return false;
  // A singular matrix would put the cairo context into an error state that does not clear, and
  // finish would then lose the whole picture. A window extent of 0, for instance, gives a scale of
  // 0 and a determinant of 0, and is refused here. The comparison is negated so that NaN fails as
  // well.
  double det = m.m11 * m.m22 - m.m12 * m.m21;
  if (!(std::fabs(det) > 1e-12) || std::fabs(m.dx) > 1e9 || std::fabs(m.dy) > 1e9) return false;
  cairo_matrix_init(&out, m.m11, m.m12, m.m21, m.m22, m.dx, m.dy);
  return true;
}

// Premultiplied ARGB32 surface from an RGBA32 picture.
cairo_surface_t* surfaceFromPicture(const DecodedImage& img) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, img.width, img.height);
  // On failure the surface is returned in its error state, so the caller destroys it in the same
  // way as a good one.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return s;
  cairo_surface_flush(s);
  uint8_t* data = cairo_image_surface_get_data(s);
  // Cairo picks the row length, which may exceed width * 4, so rows are stepped by the stride.
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < img.height; ++y) {
    const uint8_t* src = img.rgba.data() + size_t(y) * size_t(img.width) * 4;
    uint32_t* dst = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
    for (int x = 0; x < img.width; ++x, src += 4) {
      uint32_t a = src[3];
      // Cairo expects colours already multiplied by alpha: red 200 at alpha 128 becomes 100. The
      // pixel is then put together as one 32-bit word, since the format is defined by the
      // machine's word and not by byte order.
      uint32_t r = src[0] * a / 255, g = src[1] * a / 255, b = src[2] * a / 255;
      dst[x] = a << 24 | r << 16 | g << 8 | b;
    }
  }
  cairo_surface_mark_dirty(s);
  return s;
}

// ---- fonts: fontconfig finds the face, HarfBuzz shapes, cairo draws the glyphs

struct LoadedFont {
  // Null marks a font that could not be loaded.
  cairo_font_face_t* face = nullptr;
  hb_font_t* hb = nullptr;
  // Font design units in one em, the divisor that turns shaped positions into a share of the text
  // size.
  double unitsPerEm = 1000;
};

struct FontCache {
  // Keyed by family name, weight class and italic flag; size is left out because it is applied
  // when drawing.
  std::map<std::tuple<std::string, int, bool>, LoadedFont> fonts;
  ~FontCache() { clear(); }
  void clear() {
    for (auto& kv : fonts) {
      if (kv.second.face) cairo_font_face_destroy(kv.second.face);
      if (kv.second.hb) hb_font_destroy(kv.second.hb);
    }
    fonts.clear();
  }
  // The pointer leads into the map and holds until a later call empties the cache, so use it
  // before asking for another font. Null means neither the asked family nor the fallback could be
  // loaded.
  const LoadedFont* get(const Font& f) {
    // Only two weights are told apart, so 650 and 900 share one entry.
    int weight = f.weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
    auto key = std::make_tuple(f.face, weight, f.italic);
    auto it = fonts.find(key);
    // Failures are stored too, as entries with a null face, so a missing font is not searched for
    // again with each string.
    if (it != fonts.end()) return it->second.face ? &it->second : nullptr;
    // Face names come from the file: keep the cache small whatever a file asks for.
    if (fonts.size() >= 32) clear();
    LoadedFont lf;
    // The face: the asked family when it exists, else the fallback family.
    FontFile file;
    if (findFontFile(f.face.c_str(), 0, true, file, weight, f.italic) ||
        findFontFile(kFallbackFontFamily, 0, false, file, weight, f.italic)) {
      hb_blob_t* blob = hb_blob_create_from_file(file.path.c_str());
      hb_face_t* face = hb_face_create(blob, unsigned(file.index));
      // The face holds its own reference to the blob, and further down the font holds one to the
      // face, so each can be released here once it has been passed on.
      hb_blob_destroy(blob);
      unsigned upem = hb_face_get_upem(face);
      FcPattern* pat = FcPatternCreate();
      // A file HarfBuzz cannot read gives an empty face with no glyphs, which this test catches.
      if (pat && upem > 0 && hb_face_get_glyph_count(face) > 0) {
        // A pattern naming the file, so cairo opens it without a fontconfig lookup of its own.
        FcPatternAddString(pat, FC_FILE, reinterpret_cast<const FcChar8*>(file.path.c_str()));
        FcPatternAddInteger(pat, FC_INDEX, file.index);
        lf.hb = hb_font_create(face);
        // With the scale set to the em size, HarfBuzz reports positions in design units, the unit
        // text() expects when it divides by unitsPerEm.
        hb_font_set_scale(lf.hb, int(upem), int(upem));
        lf.unitsPerEm = upem;
        lf.face = cairo_ft_font_face_create_for_pattern(pat);
      }
      if (pat) FcPatternDestroy(pat);
      hb_face_destroy(face);
    }
    auto& slot = fonts[key];
    slot = lf;
    return slot.face ? &slot : nullptr;
  }
};

FontCache& fontCache() {
  static FontCache cache;
  return cache;
}

}  // namespace

// The result applies a first and then b, so the order of the arguments matters. The offset of a
// goes through b: an offset of 10, followed by a doubling with offset 3, gives 23.
Xform multiply(const Xform& a, const Xform& b) {
  Xform r;
  r.m11 = a.m11 * b.m11 + a.m12 * b.m21;
  r.m12 = a.m11 * b.m12 + a.m12 * b.m22;
  r.m21 = a.m21 * b.m11 + a.m22 * b.m21;
  r.m22 = a.m21 * b.m12 + a.m22 * b.m22;
  r.dx = a.dx * b.m11 + a.dy * b.m21 + b.dx;
  r.dy = a.dx * b.m12 + a.dy * b.m22 + b.dy;
  return r;
}

// The pixel budget limits how many output pixels all bitmap transfers together may write: sixteen
// times the picture plus 2^24. A 1000 by 1000 picture gets 32777216.
GdiCanvas::GdiCanvas(int32_t width, int32_t height, uint32_t background, const Frame& frame)
    : frame_(frame), pixelBudget_(uint64_t(width) * uint64_t(height) * 16 + (uint64_t(1) << 24)) {
  // Cairo answers a failed creation with an object in an error state and not with null, so the
  // caller has to ask ok() before drawing.
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cr_ = cairo_create(surface_);
  setColour(cr_, background);
  // Painting the background makes each pixel opaque from the start; finish relies on that when it
  // writes alpha 255.
  cairo_paint(cr_);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_GRAY);
  // Stock objects selected at the start: white brush, black pen, system font.
  dc_.brush.colour = 0xFFFFFF;
  dc_.pen.colour = 0;
}

GdiCanvas::~GdiCanvas() {
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
}

bool GdiCanvas::ok() const {
  return cr_ && cairo_status(cr_) == CAIRO_STATUS_SUCCESS &&
         cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
}

// The picture is built in a local and moved to out at the end, so a failure leaves out as it was.
// As the surface is opaque, premultiplied and plain colours are the same and need no division.
bool GdiCanvas::finish(DecodedImage& out) {
  if (!ok()) return false;
  cairo_surface_flush(surface_);
  int w = cairo_image_surface_get_width(surface_), h = cairo_image_surface_get_height(surface_);
  int stride = cairo_image_surface_get_stride(surface_);
  const uint8_t* data = cairo_image_surface_get_data(surface_);
  DecodedImage img;
  if (!codec::allocImage(img, w, h, 1 << 30)) return false;
  for (int y = 0; y < h; ++y) {
    const uint32_t* s = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
    uint8_t* d = img.rgba.data() + size_t(y) * size_t(w) * 4;
    for (int x = 0; x < w; ++x, d += 4) {
      // Red sits in bits 16 to 23 of the word, green in 8 to 15 and blue in the lowest byte.
      d[0] = uint8_t(s[x] >> 16);
      d[1] = uint8_t(s[x] >> 8);
      d[2] = uint8_t(s[x]);
      d[3] = 255;
    }
  }
  img.bitsPerPixel = 24;
  out = std::move(img);
  return true;
}

// ---- state

void GdiCanvas::saveDC() {
  // Past 1024 levels a save is ignored. The DC stack and cairo's stack must grow and shrink
  // together, because restoreDC pops both by the same number.
  if (saved_.size() >= 1024) return;
  saved_.push_back(dc_);
  cairo_save(cr_);
}

void GdiCanvas::restoreDC(int32_t relative) {
  // A negative value counts back from the latest save and a positive one names a level: with three
  // saves, -1 pops one, and 1 pops all three. Zero and levels that do not exist change nothing.
  // Negating in 64 bits keeps the lowest int32_t from overflowing.
  size_t pops = 0;
  if (relative < 0) pops = size_t(-int64_t(relative));
  else if (relative > 0 && size_t(relative) <= saved_.size()) pops = saved_.size() - size_t(relative) + 1;
  if (pops == 0 || pops > saved_.size()) return;
  for (size_t i = 0; i < pops; ++i) {
    dc_ = saved_.back();
    saved_.pop_back();
    cairo_restore(cr_);
  }
}

void GdiCanvas::moveTo(Point p) {
  // The position is kept in logical units and mapped when it is used. Inside a path the move also
  // starts a new subpath, given in pixels because the cairo matrix is the identity between calls.
  dc_.position = p;
  if (inPath_) {
    Point o = toOutput(p);
    cairo_move_to(cr_, o.x, o.y);
  }
}

// ---- objects

void GdiCanvas::createObject(uint32_t index, const Object& o) {
  if (index >= kMaxObjects) return;
  // The table grows to reach the index, and slots skipped on the way hold default objects until
  // they are created.
  if (objects_.size() <= index) objects_.resize(size_t(index) + 1);
  objects_[index] = o;
}

// Takes the lowest empty slot, so the index of a deleted object is handed out again. Returns -1
// when the table is full.
int32_t GdiCanvas::createObjectInFirstFreeSlot(const Object& o) {
  for (size_t i = 0; i < objects_.size(); ++i)
    if (objects_[i].kind == Object::Empty) {
      objects_[i] = o;
      return int32_t(i);
    }
  if (objects_.size() >= kMaxObjects) return -1;
  objects_.push_back(o);
  return int32_t(objects_.size() - 1);
}

void GdiCanvas::deleteObject(uint32_t index) {
  // The slot is emptied and not erased, because erasing would shift the index of the objects
  // behind it.
  if (index < objects_.size()) objects_[index] = Object{};
}

void GdiCanvas::selectObject(uint32_t index) {
  // The top bit marks a stock object: 0x80000004 selects stock object 4, the black brush.
  if (index & 0x80000000u) {
    selectStockObject(index & 0x7FFFFFFFu);
    return;
  }
  if (index >= objects_.size()) return;
  // The DC takes a copy, so deleting or replacing the object later does not change what is
  // selected.
  const Object& o = objects_[index];
  switch (o.kind) {
    case Object::PenObj: dc_.pen = o.pen; break;
    case Object::BrushObj: dc_.brush = o.brush; break;
    case Object::FontObj: dc_.font = o.font; break;
    default: break;
  }
}

void GdiCanvas::selectStockObject(uint32_t stock) {
  static const uint32_t greys[5] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
  if (stock <= 4) {
    // Starting from a fresh brush drops the hatch or picture of the one selected before.
    dc_.brush = Brush{};
    dc_.brush.colour = greys[stock];
  } else if (stock == 5) {
    dc_.brush = Brush{};
    dc_.brush.kind = Brush::Null;
  } else if (stock == 6 || stock == 7) {
    dc_.pen = Pen{};
    dc_.pen.colour = stock == 6 ? 0xFFFFFF : 0;
  } else if (stock == 8) {
    dc_.pen = Pen{};
    dc_.pen.null = true;
  } else if (stock >= 10 && stock <= 17) {
    dc_.font = Font{};
  } else if (stock == 18) {  // DC brush
    dc_.brush = Brush{};
  } else if (stock == 19) {  // DC pen
    dc_.pen = Pen{};
  }
}

// ---- coordinates

Xform GdiCanvas::logicalToOutput() const {
  // Three maps are chained: world, then page (mapping mode, window and viewport), then the frame
  // scaled to the output size. The result is worked out anew from the DC for each call, so a
  // change of mapping needs no further step to take effect.
  const Mapping& m = dc_.map;
  // Page space to device space: an axis scale and an offset.
  double sx = 1, sy = 1;
  // Stays 0 for text mode and unknown modes, which keeps one logical unit equal to one device
  // pixel.
  double unitMm = 0;
  switch (m.mapMode) {
    case 2: unitMm = 0.1; break;           // MM_LOMETRIC
    case 3: unitMm = 0.01; break;          // MM_HIMETRIC
    case 4: unitMm = 0.254; break;         // MM_LOENGLISH
    case 5: unitMm = 0.0254; break;        // MM_HIENGLISH
    case 6: unitMm = 25.4 / 1440; break;   // MM_TWIPS
    default: break;
  }
  if (m.mapMode == 7 || m.mapMode == 8) {  // isotropic, anisotropic
    // A zero window extent gives a scale of 0 instead of a division by zero.
    sx = m.wex != 0 ? m.vex / m.wex : 0;
    sy = m.wey != 0 ? m.vey / m.wey : 0;
    if (m.mapMode == 7) {  // equal magnitudes, each keeping its sign
      // The smaller magnitude wins so that the picture fits both ways: scales of 2 and -3 become 2
      // and -2.
      double k = std::min(std::fabs(sx), std::fabs(sy));
      sx = std::copysign(k, sx);
      sy = std::copysign(k, sy);
    }
  } else if (unitMm > 0) {
    // At 4 pixels per millimetre, tenths of a millimetre give 0.4 pixels a unit. The metric modes
    // count y upwards, hence the minus sign.
    sx = unitMm * frame_.pxPerMmX;
    sy = -unitMm * frame_.pxPerMmY;
  }
  Xform page;
  page.m11 = sx;
  page.m22 = sy;
  // Carries the window origin to the viewport origin. With window origin 50, scale 2 and viewport
  // origin 10 the offset is -90, and 50 maps to 100 - 90 = 10.
  page.dx = -m.wox * sx + m.vox;
  page.dy = -m.woy * sy + m.voy;
  Xform device;
  // Moves the frame's corner to 0 and stretches it to the output: left 20, width 100 and output
  // width 200 give scale 2 and offset -40, so 20 maps to 0 and 120 to 200.
  device.m11 = frame_.outWidth / frame_.width;
  device.m22 = frame_.outHeight / frame_.height;
  device.dx = -frame_.left * device.m11;
  device.dy = -frame_.top * device.m22;
  return multiply(multiply(dc_.world, page), device);
}

Point GdiCanvas::toOutput(Point p) const {
  Xform t = logicalToOutput();
  return {clampCoord(p.x * t.m11 + p.y * t.m21 + t.dx), clampCoord(p.x * t.m12 + p.y * t.m22 + t.dy)};
}

// One scale for pen widths and text, the root of the area factor: 2 across and 8 down give 4.
// Rotation and mirroring do not affect it. A map that is not finite gives 0, at which text draws
// no glyphs.
double GdiCanvas::outputScale() const {
  Xform t = logicalToOutput();
  double det = std::fabs(t.m11 * t.m22 - t.m12 * t.m21);
  return std::isfinite(det) ? std::sqrt(det) : 0;
}

bool GdiCanvas::boxFits(double l, double t, double r, double b) const {
  Xform m = logicalToOutput();
  // An affine map carries the box to the parallelogram spanned by its four corners, so testing the
  // corners covers all of it. The negated comparisons refuse NaN.
  const double xs[2] = {l, r}, ys[2] = {t, b};
  for (double x : xs)
    for (double y : ys) {
      double ox = x * m.m11 + y * m.m21 + m.dx, oy = x * m.m12 + y * m.m22 + m.dy;
      if (!(std::fabs(ox) <= kCoordLimit) || !(std::fabs(oy) <= kCoordLimit)) return false;
    }
  return true;
}

// Leaves cairo's present matrix in place when the mapping cannot be used.
void GdiCanvas::applyTransform() {
  cairo_matrix_t m;
  if (cairoMatrix(logicalToOutput(), m)) cairo_set_matrix(cr_, &m);
}

// ---- painting

void GdiCanvas::setSourceBrush(const Brush& b) {
  // A pattern whose bitmap could not be read is painted in its colour. Null brushes must be kept
  // out by the caller, as fillAndStroke and fillRects do: the last branch takes for granted that
  // there is a picture.
  if (b.kind == Brush::Solid || (b.kind == Brush::Pattern && !b.picture)) {
    setColour(cr_, b.colour);
    return;
  }
  cairo_surface_t* tile = nullptr;
  if (b.kind == Brush::Hatched) {
    tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_t* t = cairo_create(tile);
    // The gaps between hatch lines take the background colour only in opaque mode; otherwise the
    // tile stays transparent there.
    if (dc_.bkMode == 2) {
      setColour(t, dc_.bkColour);
      cairo_paint(t);
    }
    setColour(t, b.colour);
    cairo_set_antialias(t, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(t, 1);
    int h = b.hatch;
    // Hatch 4 meets the first two tests and draws both lines as a cross, and 5 meets the last two
    // for the diagonal cross. The position 3.5 is the middle of a pixel row, so a line one wide
    // fills exactly that row.
    if (h == 0 || h == 4) { cairo_move_to(t, 0, 3.5); cairo_line_to(t, 8, 3.5); }
    if (h == 1 || h == 4) { cairo_move_to(t, 3.5, 0); cairo_line_to(t, 3.5, 8); }
    if (h == 2 || h == 5) { cairo_move_to(t, 0, 0); cairo_line_to(t, 8, 8); }
    if (h == 3 || h == 5) { cairo_move_to(t, 8, 0); cairo_line_to(t, 0, 8); }
    cairo_stroke(t);
    cairo_destroy(t);
  } else {
    tile = surfaceFromPicture(*b.picture);
  }
  cairo_pattern_t* p = cairo_pattern_create_for_surface(tile);
  // Callers set the identity matrix first, so tiles repeat in output pixels and are not stretched
  // by the mapping.
  cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
  cairo_set_source(cr_, p);
  // The context keeps a reference to the pattern and the pattern one to the surface, so both can
  // be let go here.
  cairo_pattern_destroy(p);
  cairo_surface_destroy(tile);
}

// Expects the path to be in place already, since the dashes are judged by its length, and the
// identity matrix, since widths are given in pixels.
void GdiCanvas::setStroke() {
  const Pen& p = dc_.pen;
  double frameScale = std::sqrt(std::fabs(frame_.outWidth / frame_.width * frame_.outHeight / frame_.height));
  bool thin = p.cosmetic || p.width <= 0;
  // Thin pens follow only the enlargement of the frame, others the full mapping; neither gets
  // thinner than one pixel. A width of 3 at scale 0.2 would be 0.6 and is drawn as 1.
  double w = thin ? std::max(1.0, frameScale) : std::max(1.0, p.width * outputScale());
  // A pen wider than a few pictures covers as much as one that wide, at far less cost.
  double widest = 4.0 * std::max(cairo_image_surface_get_width(surface_), cairo_image_surface_get_height(surface_)) + 16;
  if (!std::isfinite(w)) w = 1;
  w = std::min(w, widest);
  cairo_set_line_width(cr_, w);
  cairo_set_line_cap(cr_, thin ? CAIRO_LINE_CAP_BUTT
                               : p.endCap == 1 ? CAIRO_LINE_CAP_SQUARE
                               : p.endCap == 2 ? CAIRO_LINE_CAP_BUTT : CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr_, thin ? CAIRO_LINE_JOIN_MITER
                                : p.join == 1 ? CAIRO_LINE_JOIN_BEVEL
                                : p.join == 2 ? CAIRO_LINE_JOIN_MITER : CAIRO_LINE_JOIN_ROUND);
  cairo_set_miter_limit(cr_, dc_.miterLimit);
  // Dash lengths in units of the line width (cosmetic pens: of a device pixel).
  static const double dash[] = {18, 6}, dot[] = {3, 3}, dashDot[] = {9, 6, 3, 6},
                      dashDotDot[] = {9, 3, 3, 3, 3, 3};
  const double* pattern = nullptr;
  int count = 0;
  switch (p.style) {
    case 1: pattern = dash; count = 2; break;
    case 2: pattern = dot; count = 2; break;
    case 3: pattern = dashDot; count = 4; break;
    case 4: pattern = dashDotDot; count = 6; break;
    default: break;
  }
  std::vector<double> d;
  if (pattern) {
    // For wide pens the unit is a third of the width: a dashed pen 9 pixels wide gets dashes of 54
    // and gaps of 18.
    double unit = thin ? std::max(1.0, frameScale) : std::max(1.0, w / 3);
    for (int i = 0; i < count; ++i) d.push_back(pattern[i] * unit);
  } else if (p.style == 7 && !p.dashes.empty()) {
    double s = outputScale();
    for (double v : p.dashes) d.push_back(std::max(0.0, v * s));
  }
  // Cairo goes into an error state on dashes that are all zero, so a pattern is used only when its
  // lengths add up to more than half a pixel.
  double sum = 0;
  for (double v : d) sum += std::isfinite(v) ? v : 0;
  // Dashes are cut along the whole path: a path of too many dashes is drawn solid.
  bool dashed = !d.empty() && sum > 0.5 && sum < kCoordLimit && pathLength() / sum < 100000;
  // Without dashes they are switched off explicitly, or those of an earlier pen would stay in
  // force.
  if (dashed) cairo_set_dash(cr_, d.data(), int(d.size()), 0);
  else cairo_set_dash(cr_, nullptr, 0, 0);
  setColour(cr_, p.colour);
}

double GdiCanvas::pathLength() const {
  cairo_path_t* p = cairo_copy_path_flat(cr_);
  double len = 0, x = 0, y = 0, sx = 0, sy = 0;
  // The length in the header counts the header itself, so adding it leads to the next element.
  for (int i = 0; p && i < p->num_data; i += p->data[i].header.length) {
    const cairo_path_data_t* d = &p->data[i];
    switch (d->header.type) {
      case CAIRO_PATH_MOVE_TO: x = sx = d[1].point.x; y = sy = d[1].point.y; break;
      case CAIRO_PATH_LINE_TO:
        len += std::hypot(d[1].point.x - x, d[1].point.y - y);
        x = d[1].point.x;
        y = d[1].point.y;
        break;
      // Closing adds the edge back to the start of the subpath: a square of side 10 has three
      // drawn lines and this one, 40 in all.
      case CAIRO_PATH_CLOSE_PATH: len += std::hypot(sx - x, sy - y); x = sx; y = sy; break;
      default: break;
    }
  }
  if (p) cairo_path_destroy(p);
  return len;
}

void GdiCanvas::fillAndStroke(bool fill, bool stroke) {
  // Cairo stores path points already transformed, so resetting the matrix does not move them; it
  // makes line widths and tiles count in pixels.
  cairo_identity_matrix(cr_);
  if (fill && dc_.brush.kind != Brush::Null) {
    cairo_set_fill_rule(cr_, dc_.polyFillMode == 2 ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    setSourceBrush(dc_.brush);
    // The path is preserved for the stroke, which comes second so that the outline lies on top of
    // the filling.
    cairo_fill_preserve(cr_);
  }
  if (stroke && !dc_.pen.null && dc_.pen.style != 5) {
    setStroke();
    cairo_stroke_preserve(cr_);
  }
  // Runs even when nothing was painted, so that this figure does not become part of the next one.
  cairo_new_path(cr_);
}

// Inside a path bracket figures only add to the path; outside they are drawn at once.
void GdiCanvas::finishFigure(bool fill, bool stroke) {
  if (inPath_) {
    // Curved shapes leave the logical matrix set. It goes back to the identity here because later
    // calls add points that are already in pixels.
    cairo_identity_matrix(cr_);
    havePath_ = true;
    return;
  }
  fillAndStroke(fill, stroke);
}

void GdiCanvas::buildPolygon(const std::vector<Point>& pts, bool close) {
  if (pts.empty()) return;
  Point o = toOutput(pts[0]);
  if (inPath_) cairo_move_to(cr_, o.x, o.y);
  else {
    cairo_new_sub_path(cr_);
    cairo_move_to(cr_, o.x, o.y);
  }
  for (size_t i = 1; i < pts.size(); ++i) {
    o = toOutput(pts[i]);
    cairo_line_to(cr_, o.x, o.y);
  }
  if (close) cairo_close_path(cr_);
}

void GdiCanvas::lineTo(Point p) {
  if (inPath_) {
    Point o = toOutput(p);
    // Just after beginPath cairo has no current point, and its line_to would then act as a mere
    // move; the DC position supplies the start.
    if (!cairo_has_current_point(cr_)) {
      Point c = toOutput(dc_.position);
      cairo_move_to(cr_, c.x, c.y);
    }
    cairo_line_to(cr_, o.x, o.y);
    dc_.position = p;
    havePath_ = true;
    return;
  }
  cairo_new_path(cr_);
  buildPolygon({dc_.position, p}, false);
  dc_.position = p;
  fillAndStroke(false, true);
}

void GdiCanvas::polyline(const std::vector<Point>& pts, bool fromCurrent, bool updateCurrent) {
  if (pts.empty()) return;
  std::vector<Point> all;
  if (fromCurrent) all.push_back(dc_.position);
  all.insert(all.end(), pts.begin(), pts.end());
  // Comes after the old position has been put at the head of the list, which must still start from
  // it.
  if (updateCurrent) dc_.position = pts.back();
  if (inPath_) {
    // Adding to the open subpath keeps the figure in one piece. buildPolygon would begin with a
    // move and split it, changing joins and what closeFigure closes.
    if (fromCurrent && cairo_has_current_point(cr_)) {
      for (const Point& p : pts) {
        Point o = toOutput(p);
        cairo_line_to(cr_, o.x, o.y);
      }
    } else {
      buildPolygon(all, false);
    }
    havePath_ = true;
    return;
  }
  cairo_new_path(cr_);
  buildPolygon(all, false);
  fillAndStroke(false, true);
}

void GdiCanvas::polygon(const std::vector<Point>& pts) {
  if (pts.size() < 2) return;
  if (!inPath_) cairo_new_path(cr_);
  buildPolygon(pts, true);
  finishFigure(true, true);
}

void GdiCanvas::polyPolygon(const std::vector<std::vector<Point>>& polys) {
  if (!inPath_) cairo_new_path(cr_);
  // All rings go into one path before filling, so the fill rule works across them: in alternate
  // mode a ring inside another leaves a hole.
  for (const auto& p : polys)
    if (p.size() >= 2) buildPolygon(p, true);
  finishFigure(true, true);
}

void GdiCanvas::polyPolyline(const std::vector<std::vector<Point>>& lines) {
  if (!inPath_) cairo_new_path(cr_);
  for (const auto& p : lines)
    if (!p.empty()) buildPolygon(p, false);
  finishFigure(false, true);
}

void GdiCanvas::polyBezier(const std::vector<Point>& pts, bool fromCurrent) {
  std::vector<Point> all;
  if (fromCurrent) all.push_back(dc_.position);
  all.insert(all.end(), pts.begin(), pts.end());
  // A curve needs its start and three more points.
  if (all.size() < 4) return;
  if (!inPath_) cairo_new_path(cr_);
  Point o = toOutput(all[0]);
  if (!(inPath_ && fromCurrent && cairo_has_current_point(cr_))) cairo_move_to(cr_, o.x, o.y);
  size_t i = 1;
  // Takes points in threes and ignores what is left over. Eight points make two curves, the loop
  // ends with i at 7, and the position becomes all[6], the end of the second curve.
  for (; i + 2 < all.size(); i += 3) {
    Point a = toOutput(all[i]), b = toOutput(all[i + 1]), c = toOutput(all[i + 2]);
    cairo_curve_to(cr_, a.x, a.y, b.x, b.y, c.x, c.y);
  }
  if (fromCurrent) dc_.position = all[i - 1];
  finishFigure(false, true);
}

void GdiCanvas::rectangle(double l, double t, double r, double b) {
  if (!inPath_) cairo_new_path(cr_);
  buildPolygon({{l, t}, {r, t}, {r, b}, {l, b}}, true);
  finishFigure(true, true);
}

void GdiCanvas::roundRect(double l, double t, double r, double b, double cw, double ch) {
  cairo_matrix_t m;
  // Curves far outside the picture would be flattened into millions of segments.
  if (!cairoMatrix(logicalToOutput(), m) || !boxFits(l, t, r, b)) return;
  if (!inPath_) cairo_new_path(cr_);
  double x0 = std::min(l, r), x1 = std::max(l, r), y0 = std::min(t, b), y1 = std::max(t, b);
  // The corner sizes are diameters, and a radius may not exceed half a side: a box of 100 by 40
  // with corners of 60 by 60 gets radii 30 and 20.
  double rx = std::min(std::fabs(cw) / 2, (x1 - x0) / 2), ry = std::min(std::fabs(ch) / 2, (y1 - y0) / 2);
  // Without a radius this is a plain rectangle; scaling by 0 further down would put cairo into its
  // error state.
  if (!(rx > 0) || !(ry > 0) || !std::isfinite(x0 + x1 + y0 + y1)) {
    rectangle(l, t, r, b);
    return;
  }
  cairo_set_matrix(cr_, &m);
  cairo_new_sub_path(cr_);
  // Draws a quarter of a unit circle stretched to the radii. Restoring undoes the scaling but
  // keeps the points added to the path.
  auto corner = [&](double cx, double cy, double a0) {
    cairo_save(cr_);
    cairo_translate(cr_, cx, cy);
    cairo_scale(cr_, rx, ry);
    cairo_arc(cr_, 0, 0, 1, a0, a0 + kPi / 2);
    cairo_restore(cr_);
  };
  // The corners run clockwise on screen from the top right under an unmirrored mapping. cairo_arc
  // joins each start to the point before it, which draws the sides, and closing adds the top one.
  corner(x1 - rx, y0 + ry, -kPi / 2);
  corner(x1 - rx, y1 - ry, 0);
  corner(x0 + rx, y1 - ry, kPi / 2);
  corner(x0 + rx, y0 + ry, kPi);
  cairo_close_path(cr_);
  finishFigure(true, true);
}

void GdiCanvas::ellipse(double l, double t, double r, double b) {
  cairo_matrix_t m;
  double rx = std::fabs(r - l) / 2, ry = std::fabs(b - t) / 2;
  if (!cairoMatrix(logicalToOutput(), m) || !(rx > 0) || !(ry > 0) || !boxFits(l, t, r, b)) return;
  if (!inPath_) cairo_new_path(cr_);
  cairo_set_matrix(cr_, &m);
  // Without a new subpath the arc would be joined to the current point by a line.
  cairo_new_sub_path(cr_);
  cairo_save(cr_);
  cairo_translate(cr_, (l + r) / 2, (t + b) / 2);
  cairo_scale(cr_, rx, ry);
  cairo_arc(cr_, 0, 0, 1, 0, 2 * kPi);
  cairo_restore(cr_);
  cairo_close_path(cr_);
  finishFigure(true, true);
}

void GdiCanvas::arc(ArcKind kind, double l, double t, double r, double b, Point start, Point end) {
  cairo_matrix_t m;
  Xform lo = logicalToOutput();
  double cx = (l + r) / 2, cy = (t + b) / 2, rx = std::fabs(r - l) / 2, ry = std::fabs(b - t) / 2;
  if (!cairoMatrix(lo, m) || !(rx > 0) || !(ry > 0) || !boxFits(l, t, r, b) ||
      !std::isfinite(start.x + start.y + end.x + end.y))
    return;
  // Dividing by the radii turns the ellipse into a unit circle, so the angle is the one cairo_arc
  // needs. With radii 20 and 10 a start point at (20, 10) from the centre gives 45 degrees, and
  // the arc starts at about (14.1, 7.1), on the same ray.
  double a0 = std::atan2((start.y - cy) / ry, (start.x - cx) / rx);
  double a1 = std::atan2((end.y - cy) / ry, (end.x - cx) / rx);
  // Arcs run counterclockwise on the device unless the direction is set clockwise; a
  // mapping that mirrors turns the logical direction round.
  bool mirrored = (lo.m11 * lo.m22 - lo.m12 * lo.m21) < 0;
  bool positive = dc_.arcClockwise != mirrored;  // cairo's positive sense is clockwise on a y-down device
  if (!inPath_) cairo_new_path(cr_);
  cairo_set_matrix(cr_, &m);
  Point s{cx + rx * std::cos(a0), cy + ry * std::sin(a0)};
  if (kind == Pie) {
    cairo_move_to(cr_, cx, cy);
    cairo_line_to(cr_, s.x, s.y);
  } else if (kind == ArcTo) {
    if (inPath_ && cairo_has_current_point(cr_)) {
      // The current point is in pixels, so the joining line is added under the identity matrix and
      // the logical one is put back for the arc.
      cairo_identity_matrix(cr_);
      Point o = toOutput(s);
      cairo_line_to(cr_, o.x, o.y);
      cairo_set_matrix(cr_, &m);
    } else {
      cairo_move_to(cr_, dc_.position.x, dc_.position.y);
      cairo_line_to(cr_, s.x, s.y);
    }
  } else {
    cairo_new_sub_path(cr_);
  }
  cairo_save(cr_);
  cairo_translate(cr_, cx, cy);
  cairo_scale(cr_, rx, ry);
  // The end angle is moved by a full turn when it lies on the wrong side of the start: from 90
  // degrees to 0 becomes 90 to 360, a sweep of 270. Equal angles give the whole ellipse.
  if (positive) cairo_arc(cr_, 0, 0, 1, a0, a1 <= a0 ? a1 + 2 * kPi : a1);
  else cairo_arc_negative(cr_, 0, 0, 1, a0, a1 >= a0 ? a1 - 2 * kPi : a1);
  cairo_restore(cr_);
  if (kind == Chord || kind == Pie) cairo_close_path(cr_);
  // Only this kind moves the current position, to the end of the arc.
  if (kind == ArcTo) dc_.position = {cx + rx * std::cos(a1), cy + ry * std::sin(a1)};
  finishFigure(kind == Chord || kind == Pie, true);
}

void GdiCanvas::angleArc(Point c, double radius, double startDeg, double sweepDeg) {
  cairo_matrix_t m;
  if (!cairoMatrix(logicalToOutput(), m) || !(radius > 0) || !std::isfinite(startDeg + sweepDeg) ||
      !boxFits(c.x - radius, c.y - radius, c.x + radius, c.y + radius))
    return;
  // Huge angles lose every bit of the fraction cairo's arc needs: keep them near zero.
  startDeg = std::fmod(startDeg, 360.0);
  sweepDeg = std::max(-3600.0, std::min(3600.0, sweepDeg));
  // Angles count anticlockwise from the x axis, with y growing downwards.
  double a0 = -startDeg * kPi / 180, a1 = -(startDeg + sweepDeg) * kPi / 180;
  if (!inPath_) cairo_new_path(cr_);
  cairo_set_matrix(cr_, &m);
  // cairo_arc draws the line from the current point to the start of the arc by itself, so outside
  // an open path it is enough to move to the DC position first.
  if (!(inPath_ && cairo_has_current_point(cr_))) cairo_move_to(cr_, dc_.position.x, dc_.position.y);
  if (sweepDeg >= 0) cairo_arc_negative(cr_, c.x, c.y, radius, a0, a1);
  else cairo_arc(cr_, c.x, c.y, radius, a0, a1);
  // Start 0 and sweep 90 make a1 minus a quarter turn, so the position ends at (c.x, c.y -
  // radius), straight above the centre.
  dc_.position = {c.x + radius * std::cos(a1), c.y + radius * std::sin(a1)};
  finishFigure(false, true);
}

void GdiCanvas::setPixel(Point p, uint32_t colour) {
  Point o = toOutput(p);
  cairo_identity_matrix(cr_);
  cairo_new_path(cr_);
  // Aligned to whole pixels, so the square fills exactly one output pixel at any scale, with no
  // softened edges.
  cairo_rectangle(cr_, std::floor(o.x), std::floor(o.y), 1, 1);
  setColour(cr_, colour);
  cairo_fill(cr_);
}

void GdiCanvas::fillRects(const std::vector<double>& ltrb, int64_t brushIndex) {
  Brush b = dc_.brush;
  if (brushIndex >= 0) {
    if (brushIndex & 0x80000000LL) {
      // selectStockObject writes into the DC, so the DC is put back once the brush has been copied
      // out.
      DC keep = dc_;
      selectStockObject(uint32_t(brushIndex) & 0x7FFFFFFFu);
      b = dc_.brush;
      dc_ = keep;
    } else if (size_t(brushIndex) < objects_.size() && objects_[size_t(brushIndex)].kind == Object::BrushObj) {
      b = objects_[size_t(brushIndex)].brush;
    } else {
      // An index that holds no brush paints nothing; it does not fall back to the current brush.
      return;
    }
  }
  if (b.kind == Brush::Null) return;
  cairo_new_path(cr_);
  for (size_t i = 0; i + 3 < ltrb.size(); i += 4)
    buildPolygon({{ltrb[i], ltrb[i + 1]}, {ltrb[i + 2], ltrb[i + 1]}, {ltrb[i + 2], ltrb[i + 3]}, {ltrb[i], ltrb[i + 3]}},
                 true);
  cairo_identity_matrix(cr_);
  // Winding keeps the overlap of rectangles with the same orientation filled; the even-odd rule
  // would punch it out.
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  setSourceBrush(b);
  cairo_fill(cr_);
}

// ---- paths

void GdiCanvas::beginPath() {
  cairo_new_path(cr_);
  inPath_ = true;
  havePath_ = false;
}
// The path and havePath_ stay as they are, because the stroke, fill and clip calls work only after
// the bracket is closed and a figure was added.
void GdiCanvas::endPath() { inPath_ = false; }
void GdiCanvas::abortPath() {
  cairo_new_path(cr_);
  inPath_ = false;
  havePath_ = false;
}
void GdiCanvas::closeFigure() {
  if (inPath_) cairo_close_path(cr_);
}
void GdiCanvas::strokePath() {
  if (inPath_ || !havePath_) return;
  fillAndStroke(false, true);
  // Painting has cleared the path, so a second call without a new bracket does nothing.
  havePath_ = false;
}
void GdiCanvas::fillPath() {
  if (inPath_ || !havePath_) return;
  fillAndStroke(true, false);
  havePath_ = false;
}
void GdiCanvas::strokeAndFillPath() {
  if (inPath_ || !havePath_) return;
  fillAndStroke(true, true);
  havePath_ = false;
}

void GdiCanvas::clipWithPath(bool evenOdd, bool exclude) {
  cairo_identity_matrix(cr_);
  // A rectangle over the whole coordinate range is added and counted even-odd: a point inside the
  // path lies in both shapes and drops out, a point outside lies in one and stays.
  if (exclude) {
    cairo_new_sub_path(cr_);
    cairo_rectangle(cr_, -kCoordLimit, -kCoordLimit, 2 * kCoordLimit, 2 * kCoordLimit);
    evenOdd = true;
  }
  cairo_set_fill_rule(cr_, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_clip(cr_);
}

void GdiCanvas::selectClipPath(int mode) {
  if (inPath_ || !havePath_) return;
  havePath_ = false;
  if (mode == 5) {  // RGN_COPY: the path replaces the clip
    cairo_path_t* p = cairo_copy_path(cr_);
    // cairo_clip can only narrow the clip, so replacing it means removing the old one first.
    cairo_reset_clip(cr_);
    cairo_new_path(cr_);
    cairo_append_path(cr_, p);
    cairo_path_destroy(p);
    clipWithPath(dc_.polyFillMode != 2, false);
  } else if (mode == 1) {
    clipWithPath(dc_.polyFillMode != 2, false);
  } else if (mode == 4) {
    clipWithPath(true, true);
  } else {
    cairo_new_path(cr_);  // union and exclusive-or clips are not kept
  }
}

// ---- clipping

void GdiCanvas::intersectClipRect(double l, double t, double r, double b) {
  cairo_new_path(cr_);
  buildPolygon({{l, t}, {r, t}, {r, b}, {l, b}}, true);
  clipWithPath(false, false);
}

void GdiCanvas::excludeClipRect(double l, double t, double r, double b) {
  cairo_new_path(cr_);
  buildPolygon({{l, t}, {r, t}, {r, b}, {l, b}}, true);
  clipWithPath(true, true);
}

void GdiCanvas::selectClipRegion(const std::vector<double>& ltrb, int mode) {
  // Region rectangles are in device units, so they skip the world and page maps and get only the
  // frame scaling: with a frame left edge of 20 and a factor of 2, 70 maps to 100.
  auto devicePath = [&] {
    cairo_new_path(cr_);
    cairo_identity_matrix(cr_);
    double kx = frame_.outWidth / frame_.width, ky = frame_.outHeight / frame_.height;
    for (size_t i = 0; i + 3 < ltrb.size(); i += 4) {
      double x0 = clampCoord((ltrb[i] - frame_.left) * kx), y0 = clampCoord((ltrb[i + 1] - frame_.top) * ky);
      double x1 = clampCoord((ltrb[i + 2] - frame_.left) * kx), y1 = clampCoord((ltrb[i + 3] - frame_.top) * ky);
      cairo_rectangle(cr_, x0, y0, x1 - x0, y1 - y0);
    }
  };
  if (mode == 5) {
    cairo_reset_clip(cr_);
    // Copying an empty region leaves no clip at all; going on would clip everything away.
    if (ltrb.empty()) return;
    devicePath();
    clipWithPath(false, false);
  } else if (mode == 1) {
    devicePath();
    clipWithPath(false, false);
  } else if (mode == 4) {
    devicePath();
    clipWithPath(true, true);
  }
}

// ---- text

void GdiCanvas::text(Point ref, const std::string& utf8, const std::vector<double>& dx, uint32_t options,
                     const double* rect) {
  // With this bit set the text starts at the current position instead of the record's point, and
  // the position moves on at the end.
  bool updateCp = dc_.textAlign & 1;
  if (updateCp) ref = dc_.position;
  Xform lo = logicalToOutput();
  double scale = outputScale();
  if (rect && (options & 2)) {  // ETO_OPAQUE: the rectangle in the background colour
    cairo_new_path(cr_);
    buildPolygon({{rect[0], rect[1]}, {rect[2], rect[1]}, {rect[2], rect[3]}, {rect[0], rect[3]}}, true);
    cairo_identity_matrix(cr_);
    setColour(cr_, dc_.bkColour);
    cairo_fill(cr_);
  }
  // Comes after the rectangle on purpose: a call with an empty string still fills its background.
  if (utf8.empty() || !(scale > 0)) return;
  const LoadedFont* font = fontCache().get(dc_.font);
  if (!font) return;
  // A negative height is the character (em) height; a positive one the cell height, of which
  // the em is about 85 percent in common faces.
  double em = std::fabs(dc_.font.height);
  // A height of 20 gives an em of 17, and -20 gives 20; a height of 0 falls back to 12 logical
  // units.
  if (dc_.font.height > 0) em *= 0.85;
  if (em == 0) em = 12;
  double emOut = em * scale;
  // Text under half a pixel or over 4096 pixels high is left out; the negated test catches NaN
  // too.
  if (!(emOut > 0.5) || emOut > 4096) return;

  hb_buffer_t* buf = hb_buffer_create();
  hb_buffer_add_utf8(buf, utf8.data(), int(std::min<size_t>(utf8.size(), 1 << 16)), 0, -1);
  hb_buffer_guess_segment_properties(buf);
  hb_shape(font->hb, buf, nullptr, 0);
  unsigned count = 0;
  hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
  hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
  double k = emOut / font->unitsPerEm;
  // Explicit advances (in logical units) win when they map one to one onto the glyphs.
  bool useDx = !dx.empty() && dx.size() >= count;
  std::vector<cairo_glyph_t> glyphs(count);
  double pen = 0;
  for (unsigned i = 0; i < count; ++i) {
    // After shaping, this field holds the glyph number in the font and no longer a character code.
    glyphs[i].index = info[i].codepoint;
    glyphs[i].x = pen + pos[i].x_offset * k;
    // HarfBuzz counts y upwards and cairo downwards, hence the sign.
    glyphs[i].y = -pos[i].y_offset * k;
    // Given advances are logical and take the mapping's scale; the font's own are in design units
    // and take k. At 16 pixels an em and 2048 units, an advance of 600 is about 4.7 pixels. After
    // the loop pen is the width of the whole string.
    pen += useDx ? dx[i] * scale : pos[i].x_advance * k;
  }
  // info and pos point into the buffer, so it has to outlive the loop.
  hb_buffer_destroy(buf);

  Point o = toOutput(ref);
  // The baseline turns with the escapement (anticlockwise) and with a mirroring mapping.
  double angle = -dc_.font.escapement * kPi / 1800;
  // The escapement is in tenths of a degree: 900 gives minus a quarter turn, which runs upwards on
  // a y-down surface. A scale that turns y over reverses it.
  if (lo.m22 < 0) angle = -angle;
  cairo_identity_matrix(cr_);
  // Saved so that the clip, the rotation and the font below are undone together after drawing.
  cairo_save(cr_);
  if (rect && (options & 4)) {  // ETO_CLIPPED
    cairo_new_path(cr_);
    buildPolygon({{rect[0], rect[1]}, {rect[2], rect[1]}, {rect[2], rect[3]}, {rect[0], rect[3]}}, true);
    cairo_identity_matrix(cr_);
    cairo_clip(cr_);
  }
  // From here the origin is the reference point and x runs along the baseline, so the alignment
  // offsets hold for turned text too.
  cairo_translate(cr_, o.x, o.y);
  cairo_rotate(cr_, angle);
  cairo_set_font_face(cr_, font->face);
  cairo_set_font_size(cr_, emOut);
  cairo_font_extents_t fe;
  cairo_font_extents(cr_, &fe);
  double x0 = 0, y0 = 0;
  uint32_t h = dc_.textAlign & 6, v = dc_.textAlign & 24;
  if (h == 6) x0 = -pen / 2;       // TA_CENTER
  else if (h == 2) x0 = -pen;      // TA_RIGHT
  // Top alignment moves the baseline down by the ascent and bottom alignment moves it up by the
  // descent; baseline alignment, 24, meets neither test and leaves y0 at 0.
  if (v == 0) y0 = fe.ascent;      // TA_TOP
  else if (v == 8) y0 = -fe.descent;  // TA_BOTTOM
  if (dc_.bkMode == 2) {  // OPAQUE: the text cell in the background colour
    cairo_new_path(cr_);
    cairo_rectangle(cr_, x0, y0 - fe.ascent, pen, fe.ascent + fe.descent);
    setColour(cr_, dc_.bkColour);
    cairo_fill(cr_);
  }
  for (auto& g : glyphs) {
    g.x += x0;
    g.y += y0;
  }
  setColour(cr_, dc_.textColour);
  if (!glyphs.empty()) cairo_show_glyphs(cr_, glyphs.data(), int(glyphs.size()));
  if (dc_.font.underline || dc_.font.strikeOut) {
    // At 32 pixels the line is 2 thick, with the underline 3.2 below the baseline and the
    // strike-out 9.6 above it.
    double thick = std::max(1.0, emOut / 16);
    if (dc_.font.underline) cairo_rectangle(cr_, x0, y0 + emOut / 10, pen, thick);
    if (dc_.font.strikeOut) cairo_rectangle(cr_, x0, y0 - emOut * 0.3, pen, thick);
    cairo_fill(cr_);
  }
  cairo_restore(cr_);
  if (updateCp) {
    // Turns pixels back into logical units: 50 pixels at scale 2 move the position by 25.
    double adv = scale > 0 ? pen / scale : 0;
    dc_.position = {ref.x + adv, ref.y};
  }
}

// ---- bitmaps

void GdiCanvas::drawPicture(const DecodedImage& src, double sx, double sy, double sw, double sh, double xd,
                            double yd, double wd, double hd, bool blend, uint8_t constAlpha) {
  Xform t = logicalToOutput();
  // The loops below map columns and rows separately, which works only without rotation or skew;
  // other mappings draw nothing.
  if (t.m12 != 0 || t.m21 != 0) return;
  Point a = toOutput({xd, yd}), b = toOutput({xd + wd, yd + hd});
  double x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
  if (x0 == x1 || y0 == y1 || sw == 0 || sh == 0 || !std::isfinite(sx + sy + sw + sh)) return;
  // Cairo must finish its own drawing before the pixels are touched, and mark_dirty at the end
  // tells it they have changed.
  cairo_surface_flush(surface_);
  int W = cairo_image_surface_get_width(surface_), H = cairo_image_surface_get_height(surface_);
  int stride = cairo_image_surface_get_stride(surface_);
  uint8_t* data = cairo_image_surface_get_data(surface_);
  if (!data) return;
  // Rounds the edges so that a pixel is covered when its centre is: 1.4 to 3.6 becomes 1 to 4,
  // which is pixels 1, 2 and 3. Clamping to the surface keeps the writes inside its memory.
  double lx = std::max(0.0, std::floor(std::min(x0, x1) + 0.5));
  double hx = std::min(double(W), std::floor(std::max(x0, x1) + 0.5));
  double ly = std::max(0.0, std::floor(std::min(y0, y1) + 0.5));
  double hy = std::min(double(H), std::floor(std::max(y0, y1) + 0.5));
  if (lx >= hx || ly >= hy) return;
  uint64_t area = uint64_t(hx - lx) * uint64_t(hy - ly);
  // Once a transfer would exceed what is left of the budget it is skipped whole; smaller ones may
  // still be drawn.
  if (area > pixelBudget_) return;
  pixelBudget_ -= area;
  for (int32_t oy = int32_t(ly); oy < int32_t(hy); ++oy) {
    double v = (oy + 0.5 - y0) / (y1 - y0);
    double syf = std::floor(sy + v * sh);
    // Rows outside the source leave the output as it is. The test is made on the double, because
    // converting one out of range to an integer is undefined.
    if (syf < 0 || syf >= src.height) continue;
    const uint8_t* srow = src.rgba.data() + size_t(syf) * size_t(src.width) * 4;
    uint32_t* drow = reinterpret_cast<uint32_t*>(data + size_t(oy) * size_t(stride));
    for (int32_t ox = int32_t(lx); ox < int32_t(hx); ++ox) {
      // Goes from the pixel centre back to a share of the destination. A negative width mirrors:
      // with x0 at 100 and x1 at 0, pixel 0 gives 0.995 and so the far end of the source.
      double u = (ox + 0.5 - x0) / (x1 - x0);
      double sxf = std::floor(sx + u * sw);
      if (sxf < 0 || sxf >= src.width) continue;
      const uint8_t* s = srow + size_t(sxf) * 4;
      uint32_t d = drow[ox];
      uint8_t dc[3] = {uint8_t(d >> 16), uint8_t(d >> 8), uint8_t(d)};
      uint8_t oc[3];
      if (!blend) {
        oc[0] = s[0];
        oc[1] = s[1];
        oc[2] = s[2];
      } else {  // premultiplied source over the output, scaled by the constant alpha
        // Source colour 100 with alpha 128 and constant alpha 255, over 200, gives 100 + 200 * 127
        // / 255 = 199. The cap at 255 matters for source colours larger than their alpha.
        unsigned al = s[3] * unsigned(constAlpha) / 255;
        for (int c = 0; c < 3; ++c)
          oc[c] = uint8_t(std::min(255u, s[c] * unsigned(constAlpha) / 255 + dc[c] * (255 - al) / 255));
      }
      drow[ox] = 0xFF000000u | uint32_t(oc[0]) << 16 | uint32_t(oc[1]) << 8 | oc[2];
    }
  }
  cairo_surface_mark_dirty(surface_);
}

// ---- helpers for the readers

bool recordPicture(const uint8_t* rec, size_t recSize, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits,
                   uint32_t cbBits, int32_t maxSide, DecodedImage& dib, bool& bottomUp) {
  // 12 bytes is the smallest bitmap header. Each offset is tested before it is subtracted, so the
  // differences cannot wrap.
  if (cbBmi < 12 || offBmi > recSize || cbBmi > recSize - offBmi) return false;
  if (offBits > recSize || cbBits > recSize - offBits) return false;
  codec::Reader r(rec + offBmi, cbBmi);
  uint32_t hs = r.u32le();
  // The 12-byte header has no signed height and its rows run bottom-up. In the longer ones the
  // field after the width tells the order: positive is bottom-up, negative top-down.
  if (hs == 12) {
    bottomUp = true;
  } else {
    r.skip(4);
    bottomUp = r.i32le() > 0;
  }
  if (r.bad) return false;
  return codec::decodeDIB(rec + offBmi, cbBmi, rec + offBits, cbBits, dib, maxSide, false);
}

namespace {
// Writes one to four bytes by the size of the code: 0x20AC becomes E2 82 AC. Surrogates are not
// looked for here; utf16ToUtf8 joins or replaces them first.
void putUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}
}  // namespace

// p must hold two bytes for each unit. They are joined one by one as little-endian, so p needs no
// alignment. The text ends at the first zero unit, which suits names stored in fixed-size fields.
std::string utf16ToUtf8(const uint8_t* p, size_t units) {
  std::string out;
  for (size_t i = 0; i < units; ++i) {
    uint32_t u = uint32_t(p[2 * i]) | uint32_t(p[2 * i + 1]) << 8;
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
      uint32_t lo = uint32_t(p[2 * i + 2]) | uint32_t(p[2 * i + 3]) << 8;
      if (lo >= 0xDC00 && lo < 0xE000) {
        // A high and a low surrogate make one character: D83D and DE00 give 0x10000 + 0xF400 +
        // 0x200 = 0x1F600. The extra step of i passes over the second half.
        putUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        ++i;
        continue;
      }
    }
    // A surrogate without its partner becomes the replacement character, so the output stays valid
    // UTF-8.
    if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;
    if (u == 0) break;
    putUtf8(out, u);
  }
  return out;
}

std::string ansiToUtf8(const uint8_t* p, size_t n) {
  // The 0x80..0x9F row of Windows-1252; the rest of the high half matches Latin-1.
  static const uint16_t high[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  std::string out;
  // Stops at a zero byte or after n bytes, whichever comes first. The range test keeps the table
  // index between 0 and 31.
  for (size_t i = 0; i < n && p[i]; ++i) putUtf8(out, p[i] >= 0x80 && p[i] < 0xA0 ? high[p[i] - 0x80] : p[i]);
  return out;
}

}  // namespace meta
}  // namespace pf
