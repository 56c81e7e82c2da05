// Enhanced metafiles: the records are played onto the drawing context of gdi_canvas.h at the
// requested size or the picture's own. Every record's size is checked against the file and
// every count and offset inside it against the record before use; records of kinds not drawn
// here (palettes, colour management, OpenGL, masks, parallelogram transfers, poly-draw, region
// frames and inversions, comments) are skipped.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/codecs/codec_internal.h"
#include "platform/metafile/gdi_canvas.h"

namespace pf {
namespace codec {
namespace {

using meta::GdiCanvas;
using meta::Object;
using meta::Point;

// The raster operation that copies source pixels unchanged. STRETCHDIBITS, BITBLT and STRETCHBLT
// records that carry a picture are drawn with this code alone; any other operation on a source is
// skipped.
constexpr uint32_t kSrcCopy = 0x00CC0020;
// Both walks in decodeEMF stop at this same count, so the drawing walk can reach whatever end
// record the checking walk found.
constexpr uint32_t kMaxRecords = 1u << 20;
// Bounds point, polygon and rectangle counts before they are multiplied by an element size. At the
// largest element used here, 16 bytes, the product is 2^26, which fits a 32-bit size_t too.
constexpr uint32_t kMaxPoints = 1u << 22;

// Takes the bits through memcpy, because reading the integer through a float pointer would break
// the aliasing rules. Infinities and NaN become 0, so one bad number cannot spread through later
// matrix products.
float f32(Reader& r) {
  uint32_t u = r.u32le();
  float v;
  std::memcpy(&v, &u, 4);
  return std::isfinite(v) ? v : 0.0f;
}

// The six reads follow the record's layout, and each moves the reader on, so they cannot be
// reordered. A point maps as x * m11 + y * m21 + dx and x * m12 + y * m22 + dy.
meta::Xform readXform(Reader& r) {
  meta::Xform x;
  x.m11 = f32(r);
  x.m12 = f32(r);
  x.m21 = f32(r);
  x.m22 = f32(r);
  x.dx = f32(r);
  x.dy = f32(r);
  return x;
}

// count points of 32-bit (wide) or 16-bit coordinates, bounded by the record.
bool readPoints(Reader& a, uint32_t count, bool wide, std::vector<Point>& out) {
  // The count is tested before the multiplication and before the resize, so a huge count costs no
  // memory. Three points need 24 bytes in the wide form and 12 in the 16-bit form.
  if (count > kMaxPoints || !a.has(size_t(count) * (wide ? 8 : 4))) return false;
  // The caller hands in the same vector for record after record; resizing leaves exactly count
  // entries and the loop overwrites them all. A count of zero gives an empty list and still
  // succeeds.
  out.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (wide) {
      out[i].x = a.i32le();
      out[i].y = a.i32le();
    } else {
      out[i].x = a.i16le();
      out[i].y = a.i16le();
    }
  }
  return !a.bad;
}

// Polygons and polylines grouped by a list of counts.
bool readPolyPoly(Reader& a, bool wide, std::vector<std::vector<Point>>& out) {
  a.skip(16);  // bounds
  uint32_t polys = a.u32le(), total = a.u32le();
  if (a.bad || polys > kMaxPoints || total > kMaxPoints || !a.has(size_t(polys) * 4)) return false;
  std::vector<uint32_t> counts(polys);
  // The sum needs 64 bits. In 32 bits the counts 0xFFFFFFFF and 5 would wrap round to 4 and match
  // a total of 4, and the slicing below would then run past the end of pts.
  uint64_t sum = 0;
  for (auto& c : counts) sum += (c = a.u32le());
  if (sum != total) return false;
  std::vector<Point> pts;
  if (!readPoints(a, total, wide, pts)) return false;
  out.clear();
  size_t at = 0;
  // Cuts the flat list into consecutive slices: counts 3 and 4 give points 0 to 2 and 3 to 6. A
  // zero count gives an empty slice, which the canvas passes over. The slices stay inside pts
  // because the sum was matched to total.
  for (uint32_t c : counts) {
    out.emplace_back(pts.begin() + long(at), pts.begin() + long(at + c));
    at += c;
  }
  return true;
}

// Rectangles of a region (RGNDATA) inside the record, as l, t, r, b in the region's units.
bool readRegion(const uint8_t* rec, size_t size, size_t at, uint32_t cb, std::vector<double>& ltrb) {
  // Testing at against size first keeps size - at from wrapping below zero. The 32 bytes are the
  // region header, which the rectangles follow.
  if (at > size || cb > size - at || cb < 32) return false;
  Reader r(rec + at, cb);
  r.skip(8);
  uint32_t count = r.u32le();
  r.seek(32);
  if (r.bad || count > kMaxPoints || !r.has(size_t(count) * 16)) return false;
  // Four numbers for each rectangle in one flat list; fillRects and selectClipRegion walk it in
  // steps of four.
  ltrb.resize(size_t(count) * 4);
  for (auto& v : ltrb) v = r.i32le();
  return !r.bad;
}

// Reads twelve bytes and reports nothing itself: the caller has to look at the reader's bad flag
// before it uses the object. Style 1 is no brush, 2 is hatched, and any other style falls back to
// the solid colour.
Object readLogBrush(Reader& a) {
  Object o;
  o.kind = Object::BrushObj;
  uint32_t style = a.u32le();
  o.brush.colour = a.u32le() & 0xFFFFFF;
  o.brush.hatch = int(a.u32le());
  o.brush.kind = style == 1 ? meta::Brush::Null : style == 2 ? meta::Brush::Hatched : meta::Brush::Solid;
  return o;
}

// Unpacks the style word: bits 0 to 3 hold the dash style, 8 to 11 the end cap, 12 to 15 the join.
// 0x00011102 gives style 2 (dots), cap 1 (square) and join 1 (bevel), as setStroke reads them.
// Style 5 is the pen that draws nothing.
void setPenStyle(meta::Pen& p, uint32_t style) {
  p.style = int(style & 0xF);
  p.endCap = int((style >> 8) & 0xF);
  p.join = int((style >> 12) & 0xF);
  p.null = p.style == 5;
}

}  // namespace

// Settles the frame and output size from the header, walks the records once to check them and a
// second time to draw. A damaged header, a broken record chain or a canvas failure returns false,
// while a drawing record with bad contents is only passed over. img is written by finish alone, so
// it is untouched on failure.
bool decodeEMF(const uint8_t* d, size_t n, DecodedImage& img, const DecodeOptions& o) {
  Reader h(d, n);
  h.skip(4);
  uint32_t hsize = h.u32le();
  int32_t bl = h.i32le(), bt = h.i32le(), br = h.i32le(), bb = h.i32le();
  int32_t fl = h.i32le(), ft = h.i32le(), fr = h.i32le(), fb = h.i32le();
  // Bytes 72 to 87 hold the reference device's size in pixels and then in millimetres, which is
  // why a header shorter than 88 bytes is refused below.
  h.seek(72);
  int32_t devX = h.i32le(), devY = h.i32le(), mmX = h.i32le(), mmY = h.i32le();
  if (h.bad || hsize < 88 || hsize > n) return false;
  meta::Frame f;
  // 1920 pixels over 480 mm give 4 pixels per millimetre. Without usable figures 96 pixels per
  // inch is assumed. The cast to double keeps this from being an integer division.
  f.pxPerMmX = (devX > 0 && mmX > 0) ? double(devX) / mmX : 96 / 25.4;
  f.pxPerMmY = (devY > 0 && mmY > 0) ? double(devY) / mmY : 96 / 25.4;
  // The bounds include their last pixel, hence the + 1 below: 0 to 99 is 100 wide. Differences are
  // taken in 64 bits because two 32-bit edges can lie further apart than an int32_t holds. Empty
  // or oversized bounds fall through to the frame.
  if (br >= bl && bb >= bt && (int64_t(br) - bl) < (int64_t(1) << 24) && (int64_t(bb) - bt) < (int64_t(1) << 24)) {
    f.left = bl;
    f.top = bt;
    f.width = double(int64_t(br) - bl + 1);
    f.height = double(int64_t(bb) - bt + 1);
  } else if (fr > fl && fb > ft) {  // frame in hundredths of a millimetre
    // At 4 pixels per millimetre a frame from 0 to 10000 is 100 mm, or 400 pixels wide.
    f.left = fl / 100.0 * f.pxPerMmX;
    f.top = ft / 100.0 * f.pxPerMmY;
    f.width = (double(fr) - fl) / 100.0 * f.pxPerMmX;
    f.height = (double(fb) - ft) / 100.0 * f.pxPerMmY;
  } else {
    return false;
  }
  int64_t tw, th;
  // The requested size counts only when both sides are given. The picture is then stretched to it,
  // each axis by its own factor.
  if (o.metafileWidth > 0 && o.metafileHeight > 0) {
    tw = o.metafileWidth;
    th = o.metafileHeight;
  } else {
    // The cap keeps an extreme frame within what rounding to an integer can take; sidesOk then
    // decides on the result.
    tw = int64_t(std::llround(std::min(f.width, 1e9)));
    th = int64_t(std::llround(std::min(f.height, 1e9)));
  }
  // Written as !(x > 0) so that NaN is refused too. The canvas divides by both frame sides when it
  // builds its transform.
  if (!sidesOk(tw, th, o.maxSide) || !(f.width > 0) || !(f.height > 0)) return false;
  f.outWidth = double(tw);
  f.outHeight = double(th);
  // Every record must lie inside the file and the file must end with its end record,
  // checked before anything is drawn.
  {
    size_t pos = 0;
    bool ended = false;
    for (uint32_t count = 0; count < kMaxRecords && pos + 8 <= n; ++count) {
      Reader r(d + pos, n - pos);
      uint32_t type = r.u32le(), size = r.u32le();
      // A size under 8 could not even cover the record's own type and size, and a size of 0 would
      // leave pos standing still. Records are made of 32-bit units. The drawing walk relies on
      // these tests and does not repeat them.
      if (size < 8 || (size & 3) || size > n - pos) return false;
      if (type == 14) {
        ended = true;
        break;
      }
      pos += size;
    }
    if (!ended) return false;
  }
  GdiCanvas c(int32_t(tw), int32_t(th), o.metafileBackground, f);
  if (!c.ok()) return false;

  size_t pos = 0;
  // These buffers live outside the loop so that their memory is reused. A case may read them only
  // after its own read call has succeeded, since they otherwise hold an earlier record's data.
  std::vector<Point> pts;
  std::vector<std::vector<Point>> polys;
  std::vector<double> rects;
  for (uint32_t count = 0; count < kMaxRecords && pos + 8 <= n; ++count) {
    Reader r(d + pos, n - pos);
    uint32_t type = r.u32le(), size = r.u32le();
    const uint8_t* rec = d + pos;
    // This reader ends with the record, so reading too far sets its bad flag instead of taking
    // bytes of the next record. Offsets stored in records count from rec, with the 8-byte head
    // included.
    Reader a(rec, size);
    a.skip(8);
    if (type == 14) break;  // EMR_EOF
    switch (type) {
      // ---- mapping and state
      case 17: c.mapping().mapMode = a.i32le(); break;                            // SETMAPMODE
      case 9: c.mapping().wex = a.i32le(); c.mapping().wey = a.i32le(); break;     // SETWINDOWEXTEX
      case 10: c.mapping().wox = a.i32le(); c.mapping().woy = a.i32le(); break;    // SETWINDOWORGEX
      case 11: c.mapping().vex = a.i32le(); c.mapping().vey = a.i32le(); break;    // SETVIEWPORTEXTEX
      case 12: c.mapping().vox = a.i32le(); c.mapping().voy = a.i32le(); break;    // SETVIEWPORTORGEX
      case 31:                                                                     // SCALEVIEWPORTEXTEX
      case 32: {                                                                   // SCALEWINDOWEXTEX
        int32_t xn = a.i32le(), xd = a.i32le(), yn = a.i32le(), yd = a.i32le();
        if (a.bad || xd == 0 || yd == 0) break;
        double& ex = type == 31 ? c.mapping().vex : c.mapping().wex;
        double& ey = type == 31 ? c.mapping().vey : c.mapping().wey;
        // Multiplied before dividing, in doubles, so fractions survive: an extent of 100 scaled by
        // 1/3 becomes 33.33 and not 33.
        ex = ex * xn / xd;
        ey = ey * yn / yd;
        break;
      }
      case 35: c.world() = readXform(a); break;  // SETWORLDTRANSFORM
      case 36: {                                 // MODIFYWORLDTRANSFORM
        meta::Xform x = readXform(a);
        uint32_t mode = a.u32le();
        if (a.bad) break;
        // multiply applies its first argument first. With a world that shifts x by 10 and a record
        // that doubles, mode 2 takes 1 to 2 and then 12, while mode 3 takes 1 to 11 and then 22.
        // Mode 1 resets, mode 4 replaces, and other modes change nothing.
        if (mode == 1) c.world() = meta::Xform{};
        else if (mode == 2) c.world() = meta::multiply(x, c.world());
        else if (mode == 3) c.world() = meta::multiply(c.world(), x);
        else if (mode == 4) c.world() = x;
        break;
      }
      case 33: c.saveDC(); break;               // SAVEDC
      case 34: c.restoreDC(a.i32le()); break;   // RESTOREDC
      case 18: c.setBkMode(a.i32le()); break;   // SETBKMODE
      case 19: c.setPolyFillMode(a.i32le()); break;
      case 22: c.setTextAlign(a.u32le()); break;
      case 24: c.setTextColour(a.u32le() & 0xFFFFFF); break;
      case 25: c.setBkColour(a.u32le() & 0xFFFFFF); break;
      case 27: {  // MOVETOEX
        // Declarators of one declaration are evaluated left to right, so x is read before y. As
        // arguments of a function call the two reads could happen in either order; the same care
        // applies to the coordinate reads in the other cases.
        double x = a.i32le(), y = a.i32le();
        if (!a.bad) c.moveTo({x, y});
        break;
      }
      case 57: c.setArcDirection(a.i32le()); break;
      case 58: c.setMiterLimit(a.u32le()); break;

      // ---- objects
      case 37: c.selectObject(a.u32le()); break;
      case 40: c.deleteObject(a.u32le()); break;
      case 38: {  // CREATEPEN
        uint32_t index = a.u32le(), style = a.u32le();
        int32_t width = a.i32le();
        // The width is stored as a point, of which only x counts; y is read to reach the colour
        // behind it.
        a.i32le();
        uint32_t colour = a.u32le();
        if (a.bad) break;
        Object ob;
        ob.kind = Object::PenObj;
        setPenStyle(ob.pen, style);
        ob.pen.width = std::abs(double(width));
        // Width 0 asks for the thinnest line, which setStroke draws at device width whatever the
        // mapping.
        ob.pen.cosmetic = width == 0;
        ob.pen.colour = colour & 0xFFFFFF;
        c.createObject(index, ob);
        break;
      }
      case 95: {  // EXTCREATEPEN
        uint32_t index = a.u32le();
        a.skip(16);  // brush bitmap offsets: pattern pens are drawn in their colour
        uint32_t style = a.u32le(), width = a.u32le(), brushStyle = a.u32le(), colour = a.u32le();
        a.u32le();
        uint32_t entries = a.u32le();
        if (a.bad) break;
        Object ob;
        ob.kind = Object::PenObj;
        setPenStyle(ob.pen, style);
        // Extended pens state their kind in this style bit, so here a width of 0 does not decide
        // it.
        ob.pen.cosmetic = !(style & 0x00010000u);  // PS_GEOMETRIC
        ob.pen.width = width;
        ob.pen.colour = colour & 0xFFFFFF;
        if (brushStyle == 1) ob.pen.null = true;
        // With more than 16 entries, or entries that overrun the record, dashes stays empty and
        // setStroke draws a solid line.
        if (ob.pen.style == 7 && entries <= 16 && a.has(size_t(entries) * 4))
          for (uint32_t i = 0; i < entries; ++i) ob.pen.dashes.push_back(a.u32le());
        c.createObject(index, ob);
        break;
      }
      case 39: {  // CREATEBRUSHINDIRECT
        uint32_t index = a.u32le();
        Object ob = readLogBrush(a);
        if (!a.bad) c.createObject(index, ob);
        break;
      }
      case 93:    // CREATEMONOBRUSH
      case 94: {  // CREATEDIBPATTERNBRUSHPT
        uint32_t index = a.u32le();
        a.u32le();
        uint32_t offBmi = a.u32le(), cbBmi = a.u32le(), offBits = a.u32le(), cbBits = a.u32le();
        if (a.bad) break;
        // Held by a shared pointer because brushes are copied on selection and again with each
        // saved DC; the copies then share one set of pixels.
        auto pic = std::make_shared<DecodedImage>();
        bool bottomUp;
        Object ob;
        ob.kind = Object::BrushObj;
        ob.brush.kind = meta::Brush::Pattern;
        // The object is created even when the bitmap cannot be decoded. A pattern brush without a
        // picture is painted in its plain colour, and the index does not go on naming whatever was
        // there before.
        if (meta::recordPicture(rec, size, offBmi, cbBmi, offBits, cbBits, 4096, *pic, bottomUp))
          ob.brush.picture = pic;
        c.createObject(index, ob);
        break;
      }
      case 82: {  // EXTCREATEFONTINDIRECTW
        uint32_t index = a.u32le();
        Object ob;
        ob.kind = Object::FontObj;
        // The sign is kept because it changes the meaning: text() takes a negative height as the
        // em and a positive one as the cell.
        ob.font.height = a.i32le();
        ob.font.width = a.i32le();
        ob.font.escapement = a.i32le();
        a.i32le();
        ob.font.weight = a.i32le();
        ob.font.italic = a.u8() != 0;
        ob.font.underline = a.u8() != 0;
        ob.font.strikeOut = a.u8() != 0;
        a.skip(5);
        const uint8_t* face = a.take(64);
        if (a.bad || !face) break;
        ob.font.face = meta::utf16ToUtf8(face, 32);
        if (ob.font.face.empty()) ob.font.face = "Sans";
        c.createObject(index, ob);
        break;
      }

      // ---- lines and shapes
      case 54: {  // LINETO
        double x = a.i32le(), y = a.i32le();
        if (!a.bad) c.lineTo({x, y});
        break;
      }
      case 2: case 3: case 4: case 5: case 6:          // POLYBEZIER .. POLYLINETO
      case 85: case 86: case 87: case 88: case 89: {   // their 16-bit forms
        // The 16-bit types 85 to 89 less 83 give 2 to 6, the numbers of their wide forms, so one
        // chain below serves both: type 88 becomes 5, curves from the current position.
        bool wide = type < 80;
        int kind = wide ? int(type) : int(type) - 83;
        a.skip(16);
        uint32_t k = a.u32le();
        if (a.bad || !readPoints(a, k, wide, pts)) break;
        if (kind == 2) c.polyBezier(pts, false);
        else if (kind == 3) c.polygon(pts);
        else if (kind == 4) c.polyline(pts, false, false);
        else if (kind == 5) c.polyBezier(pts, true);
        else c.polyline(pts, true, true);
        break;
      }
      case 7: case 8: case 90: case 91: {  // POLYPOLYLINE, POLYPOLYGON and their 16-bit forms
        if (!readPolyPoly(a, type < 80, polys)) break;
        if (type == 8 || type == 91) c.polyPolygon(polys);
        else c.polyPolyline(polys);
        break;
      }
      case 42: case 43: case 44: {  // ELLIPSE, RECTANGLE, ROUNDRECT
        double l = a.i32le(), t = a.i32le(), rr = a.i32le(), b = a.i32le();
        if (type == 44) {
          // Full width and height of the corner ellipse; roundRect halves them to get the radii.
          double cw = a.i32le(), ch = a.i32le();
          if (!a.bad) c.roundRect(l, t, rr, b, cw, ch);
          break;
        }
        if (a.bad) break;
        if (type == 42) c.ellipse(l, t, rr, b);
        else c.rectangle(l, t, rr, b);
        break;
      }
      case 45: case 46: case 47: case 55: {  // ARC, CHORD, PIE, ARCTO
        double l = a.i32le(), t = a.i32le(), rr = a.i32le(), b = a.i32le();
        // The last two points only give directions from the centre, so they need not lie on the
        // ellipse; arc works out where it starts and ends.
        double sx = a.i32le(), sy = a.i32le(), ex = a.i32le(), ey = a.i32le();
        if (a.bad) break;
        GdiCanvas::ArcKind kind = type == 45 ? GdiCanvas::ArcOnly
                                  : type == 46 ? GdiCanvas::Chord
                                  : type == 47 ? GdiCanvas::Pie : GdiCanvas::ArcTo;
        c.arc(kind, l, t, rr, b, {sx, sy}, {ex, ey});
        break;
      }
      case 41: {  // ANGLEARC
        double x = a.i32le(), y = a.i32le();
        double radius = a.u32le();
        double start = f32(a), sweep = f32(a);
        if (!a.bad) c.angleArc({x, y}, radius, start, sweep);
        break;
      }
      case 15: {  // SETPIXELV
        double x = a.i32le(), y = a.i32le();
        uint32_t colour = a.u32le();
        if (!a.bad) c.setPixel({x, y}, colour & 0xFFFFFF);
        break;
      }

      // ---- paths
      case 59: c.beginPath(); break;
      case 60: c.endPath(); break;
      case 61: c.closeFigure(); break;
      case 62: c.fillPath(); break;
      case 63: c.strokeAndFillPath(); break;
      case 64: c.strokePath(); break;
      case 68: c.abortPath(); break;
      case 67: c.selectClipPath(a.i32le()); break;

      // ---- clipping and regions
      case 30: case 29: {  // INTERSECTCLIPRECT, EXCLUDECLIPRECT
        double l = a.i32le(), t = a.i32le(), rr = a.i32le(), b = a.i32le();
        if (a.bad) break;
        if (type == 30) c.intersectClipRect(l, t, rr, b);
        else c.excludeClipRect(l, t, rr, b);
        break;
      }
      case 75: {  // EXTSELECTCLIPRGN, in device units
        uint32_t cb = a.u32le(), mode = a.u32le();
        if (a.bad) break;
        // Without region data only the copy mode means anything: it removes the clip. Otherwise
        // the region starts at byte 16, behind the head, cb and mode.
        if (cb == 0) {
          if (mode == 5) c.selectClipRegion({}, 5);
        } else if (readRegion(rec, size, 16, cb, rects)) {
          c.selectClipRegion(rects, int(mode));
        }
        break;
      }
      case 71: case 74: {  // FILLRGN (with a brush object), PAINTRGN (current brush)
        a.skip(16);
        uint32_t cb = a.u32le();
        // -1 stands for the current brush. FILLRGN stores a brush index before the region and
        // PAINTRGN does not, so the data starts at byte 32 or 28; passing a.pos covers both.
        int64_t brush = -1;
        if (type == 71) brush = a.u32le();
        if (a.bad || !readRegion(rec, size, a.pos, cb, rects)) break;
        c.fillRects(rects, brush);
        break;
      }

      // ---- text
      case 83: case 84: {  // EXTTEXTOUTA, EXTTEXTOUTW
        // Skips the 8-byte head, 16 bytes of bounds, the graphics mode and two scale factors.
        a.seek(36);
        double x = a.i32le(), y = a.i32le();
        uint32_t chars = a.u32le(), offString = a.u32le(), options = a.u32le();
        double rect[4];
        for (double& v : rect) v = a.i32le();
        uint32_t offDx = a.u32le();
        if (a.bad || chars > 65536) break;
        size_t bytes = size_t(chars) * (type == 84 ? 2 : 1);
        if (offString > size || bytes > size - offString) break;
        std::string s = type == 84 ? meta::utf16ToUtf8(rec + offString, chars)
                                   : meta::ansiToUtf8(rec + offString, chars);
        std::vector<double> dx;
        // The advances are optional. When their offset is zero or they would overrun the record,
        // dx stays empty and the text is spaced by the font's own advances.
        if (offDx != 0 && offDx <= size && size_t(chars) * 4 <= size - offDx) {
          Reader dr(rec + offDx, size - offDx);
          for (uint32_t i = 0; i < chars; ++i) dx.push_back(dr.i32le());
        }
        bool hasRect = rect[2] > rect[0] && rect[3] > rect[1];
        c.text({x, y}, s, dx, options, hasRect ? rect : nullptr);
        break;
      }

      // ---- bitmaps
      case 81: {  // STRETCHDIBITS
        a.seek(24);
        int32_t xd = a.i32le(), yd = a.i32le(), xs = a.i32le(), ys = a.i32le();
        int32_t cxs = a.i32le(), cys = a.i32le();
        uint32_t offBmi = a.u32le(), cbBmi = a.u32le(), offBits = a.u32le(), cbBits = a.u32le();
        a.u32le();
        uint32_t rop = a.u32le();
        int32_t cxd = a.i32le(), cyd = a.i32le();
        if (a.bad || rop != kSrcCopy) break;
        DecodedImage dib;
        bool bottomUp;
        if (!meta::recordPicture(rec, size, offBmi, cbBmi, offBits, cbBits, o.maxSide, dib, bottomUp)) break;
        // For bottom-up bitmaps the source y counts from the lowest row, while drawPicture counts
        // from the top. With height 100, ys 10 and cys 20 the top row is 70, so rows 70 to 89 are
        // used.
        double syTop = bottomUp ? double(dib.height) - ys - cys : ys;
        c.drawPicture(dib, xs, syTop, cxs, cys, xd, yd, cxd, cyd, false, 255);
        break;
      }
      case 76:    // BITBLT
      case 77:    // STRETCHBLT
      case 114: { // ALPHABLEND
        a.seek(24);
        int32_t xd = a.i32le(), yd = a.i32le(), cxd = a.i32le(), cyd = a.i32le();
        // In an ALPHABLEND record this slot holds the blend settings instead of a raster
        // operation.
        uint32_t rop = a.u32le();
        int32_t xs = a.i32le(), ys = a.i32le();
        a.skip(24 + 4 + 4);  // source transform, background colour, usage
        uint32_t offBmi = a.u32le(), cbBmi = a.u32le(), offBits = a.u32le(), cbBits = a.u32le();
        // BITBLT has no source size, so source and destination are equally large; the other two
        // records carry their own at the end.
        int32_t cxs = cxd, cys = cyd;
        if (type != 76) {
          cxs = a.i32le();
          cys = a.i32le();
        }
        if (a.bad) break;
        if (cbBmi == 0) {
          // A transfer without a source paints with the brush (PATCOPY) or a constant.
          if (type == 76 && (rop == 0x00F00021 || rop == 0x00000042 || rop == 0x00FF0062)) {
            std::vector<double> box = {double(xd), double(yd), double(xd) + cxd, double(yd) + cyd};
            // The constants have the stock object bit set: 4 is the black brush and 0 the white
            // one. They go through int64_t because as negative 32-bit numbers they would be taken
            // for -1's meaning, the current brush.
            if (rop == 0x00F00021) c.fillRects(box, -1);
            else c.fillRects(box, rop == 0x00000042 ? int64_t(0x80000004) : int64_t(0x80000000));
          }
          break;
        }
        bool blend = type == 114;
        uint8_t constAlpha = 255;
        if (blend) {
          // Bits 16 to 23 are the constant alpha and bit 24 asks for per-pixel alpha: 0x01800000
          // gives 128 with blending on.
          constAlpha = uint8_t(rop >> 16);
          if (!((rop >> 24) & 1)) blend = false;  // no per-pixel alpha: a plain copy
        } else if (rop != kSrcCopy) {
          break;
        }
        DecodedImage dib;
        bool bottomUp;
        if (!meta::recordPicture(rec, size, offBmi, cbBmi, offBits, cbBits, o.maxSide, dib, bottomUp)) break;
        // The source y counts from the top here however the rows are stored, so it is not turned
        // over as in STRETCHDIBITS.
        c.drawPicture(dib, xs, ys, cxs, cys, xd, yd, cxd, cyd, blend, constAlpha);
        break;
      }
      case 80: {  // SETDIBITSTODEVICE: whole-bitmap transfers only
        a.seek(24);
        int32_t xd = a.i32le(), yd = a.i32le(), xs = a.i32le(), ys = a.i32le();
        int32_t cxs = a.i32le(), cys = a.i32le();
        uint32_t offBmi = a.u32le(), cbBmi = a.u32le(), offBits = a.u32le(), cbBits = a.u32le();
        a.u32le();
        uint32_t start = a.u32le(), scans = a.u32le();
        if (a.bad) break;
        DecodedImage dib;
        bool bottomUp;
        if (!meta::recordPicture(rec, size, offBmi, cbBmi, offBits, cbBits, o.maxSide, dib, bottomUp)) break;
        if (start != 0 || scans != uint32_t(dib.height)) break;
        double syTop = bottomUp ? double(dib.height) - ys - cys : ys;
        c.drawPicture(dib, xs, syTop, cxs, cys, xd, yd, cxs, cys, false, 255);
        break;
      }
      default: break;
    }
    // The breaks inside the switch leave only the switch, so a record given up halfway still gets
    // here and drawing goes on with the next one.
    pos += size;
  }
  return c.finish(img);
}

}  // namespace codec
}  // namespace pf
