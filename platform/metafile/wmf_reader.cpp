// Windows metafiles (with or without the placeable header): the records are played onto the
// drawing context of gdi_canvas.h. The current window fills the output (the picture's frame
// is the placeable bounds, else the first window the file sets up), so the file's own mapping
// mode and viewport, which describe the device it was made on, are not used. Objects take the
// lowest free slot of the object table, as the format requires; palettes and regions hold a
// slot without being drawn. Every record's size is checked against the file and every count
// against the record.
#include <algorithm>
#include <cmath>

#include "platform/codecs/codec_internal.h"
#include "platform/codecs/packed_bitmap.h"
#include "platform/metafile/gdi_canvas.h"

namespace pf {
namespace codec {
namespace {

using meta::GdiCanvas;
using meta::Object;
using meta::Point;

// The one raster operation drawn from bitmap records; a record asking for another is passed over.
constexpr uint32_t kSrcCopy = 0x00CC0020;
constexpr uint32_t kMaxRecords = 1u << 20;

// The byte check comes before the resize, so a count the record cannot hold allocates nothing: 3
// points need 12 bytes. Point lists hold x before y, unlike the single coordinates in other
// records.
bool readPoints16(Reader& a, uint32_t count, std::vector<Point>& out) {
  if (!a.has(size_t(count) * 4)) return false;
  out.resize(count);
  for (auto& p : out) {
    p.x = a.i16le();
    p.y = a.i16le();
  }
  return !a.bad;
}

// A string of len bytes, padded to a whole number of words.
bool readString(Reader& a, int32_t len, std::string& out) {
  if (len < 0) return false;
  const uint8_t* s = a.take(size_t(len));
  if (!s) return false;
  // A string of 5 bytes is followed by one pad byte. Without the skip, the fields read after the
  // string would start one byte early.
  if (len & 1) a.skip(1);
  out = meta::ansiToUtf8(s, size_t(len));
  return true;
}

// A packed DIB (header, colour table and bits) filling the rest of a record; bottomUp tells
// whether its rows are stored bottom row first.
bool recordPackedDib(const uint8_t* p, size_t n, int32_t maxSide, DecodedImage& dib, bool& bottomUp) {
  Reader ir(p, n);
  uint32_t hs = ir.u32le();
  if (ir.bad || hs < 12 || hs > n) return false;
  // The 12-byte header has no signed height, so its rows are taken as bottom-up. In longer headers
  // the height follows the 4-byte size and 4-byte width, and a negative height means top-down
  // rows.
  if (hs == 12) {
    bottomUp = true;
  } else {
    ir.skip(4);
    bottomUp = ir.i32le() > 0;
  }
  return !ir.bad && decodePackedBitmap(p, n, dib, maxSide);
}

}  // namespace

bool looksLikeWMF(const uint8_t* d, size_t n) {
  // 22 bytes of placeable header plus the 18-byte standard header, so 40 bytes are the least a
  // placeable file can have.
  if (n >= 22 + 18 && d[0] == 0xD7 && d[1] == 0xCD && d[2] == 0xC6 && d[3] == 0x9A) return true;
  if (n < 18) return false;
  Reader r(d, n);
  uint16_t type = r.u16le(), hs = r.u16le(), ver = r.u16le();
  return (type == 1 || type == 2) && hs == 9 && (ver == 0x0100 || ver == 0x0300);
}

bool decodeWMF(const uint8_t* d, size_t n, DecodedImage& img, const DecodeOptions& o) {
  Reader h(d, n);
  bool placeable = n >= 22 && d[0] == 0xD7 && d[1] == 0xCD && d[2] == 0xC6 && d[3] == 0x9A;
  double wox = 0, woy = 0, wex = 0, wey = 0, unitsPerInch = 0;
  if (placeable) {
    h.skip(6);
    int16_t l = h.i16le(), t = h.i16le(), rr = h.i16le(), b = h.i16le();
    unitsPerInch = h.u16le();
    wox = l;
    woy = t;
    // The extents keep their sign: bounds running from 500 to 100 give -400, which mirrors the
    // picture. Only the output size takes absolute values.
    wex = double(rr) - l;
    wey = double(b) - t;
    h.seek(22);
  }
  size_t start = h.pos;
  h.skip(2);
  uint16_t hsWords = h.u16le();
  if (h.bad || hsWords != 9) return false;
  // The standard header is 9 words, so records begin at byte 18, or at byte 40 behind a placeable
  // header.
  size_t first = start + 18;
  if (first > n) return false;

  // Every record must lie inside the file, and the file must end with its end record; the
  // first window set up frames a picture without a placeable header.
  {
    // This pass draws nothing. It proves the record sizes that the playing loop relies on without
    // testing them again, so the two loops must walk the records alike.
    bool haveOrg = false, haveExt = false, ended = false;
    double ox = 0, oy = 0, ex = 0, ey = 0;
    size_t pos = first;
    for (uint32_t count = 0; count < kMaxRecords && pos + 6 <= n; ++count) {
      Reader r(d + pos, n - pos);
      uint32_t words = r.u32le();
      uint16_t fn = r.u16le();
      // A record's size counts its own 6 bytes of size and function, hence at least 3 words; a
      // size of 0 would never advance. The product is taken in 64 bits because 0x80000000 words
      // doubled would wrap to 0 in 32.
      if (words < 3 || uint64_t(words) * 2 > n - pos) return false;
      if (fn == 0) {
        ended = true;
        break;
      }
      if (fn == 0x020B && !haveOrg) {
        oy = r.i16le();
        ox = r.i16le();
        haveOrg = !r.bad;
      } else if (fn == 0x020C && !haveExt) {
        ey = r.i16le();
        ex = r.i16le();
        // An extent with a zero side does not count as found, so a later usable one can still
        // frame the picture.
        haveExt = !r.bad && ex != 0 && ey != 0;
      }
      pos += size_t(words) * 2;
    }
    if (!ended) return false;
    // Placeable bounds without width or height fall back to the first window too. A rejected
    // extent may have left one side non-zero in ex or ey, so haveExt decides whether they are
    // used.
    if (!placeable || wex == 0 || wey == 0) {
      wox = ox;
      woy = oy;
      wex = haveExt ? ex : 0;
      wey = haveExt ? ey : 0;
    }
    if (wex == 0 || wey == 0) return false;
  }
  double nativeW = std::fabs(wex), nativeH = std::fabs(wey);
  // Converts logical units to pixels at 96 per inch: 2880 units at 1440 per inch give 2880 * 96 /
  // 1440 = 192 pixels. Without a placeable header one unit counts as one pixel.
  if (placeable && unitsPerInch > 0) {
    nativeW = nativeW * 96 / unitsPerInch;
    nativeH = nativeH * 96 / unitsPerInch;
  }
  int64_t tw, th;
  // A requested size is used only when both sides are positive, and then exactly as given, without
  // keeping the picture's proportions.
  if (o.metafileWidth > 0 && o.metafileHeight > 0) {
    tw = o.metafileWidth;
    th = o.metafileHeight;
  } else {
    // A very small picture can round to 0 pixels, so each side is raised to at least 1.
    tw = std::max<int64_t>(1, std::llround(nativeW));
    th = std::max<int64_t>(1, std::llround(nativeH));
  }
  if (!sidesOk(tw, th, o.maxSide)) return false;
  meta::Frame f;
  f.width = f.outWidth = double(tw);
  f.height = f.outHeight = double(th);
  GdiCanvas c(int32_t(tw), int32_t(th), o.metafileBackground, f);
  if (!c.ok()) return false;
  // A reference into the canvas: the window records below change the mapping through m, while the
  // viewport extent set here stays the output size.
  meta::Mapping& m = c.mapping();
  m.mapMode = 8;  // the window is stretched over the output
  m.wox = wox;
  m.woy = woy;
  m.wex = wex;
  m.wey = wey;
  m.vex = double(tw);
  m.vey = double(th);

  size_t pos = first;
  std::vector<Point> pts;
  for (uint32_t count = 0; count < kMaxRecords && pos + 6 <= n; ++count) {
    Reader r(d + pos, n - pos);
    uint32_t words = r.u32le();
    uint16_t fn = r.u16le();
    size_t size = size_t(words) * 2;
    const uint8_t* rec = d + pos;
    if (fn == 0) break;
    // This reader ends with the record, not the file, so a record too short for its fields sets
    // a.bad instead of reading into its neighbour. Most cases test that flag before drawing.
    Reader a(rec, size);
    a.skip(6);
    switch (fn) {
      // ---- window and state
      case 0x020B: {  // SETWINDOWORG
        // Each initialiser finishes before the next begins, so y is read first, as stored. Reads
        // placed directly in a call's arguments would have no fixed order.
        double y = a.i16le(), x = a.i16le();
        if (!a.bad) {
          m.woy = y;
          m.wox = x;
        }
        break;
      }
      case 0x020C: {  // SETWINDOWEXT
        double y = a.i16le(), x = a.i16le();
        if (!a.bad && x != 0 && y != 0) {
          m.wey = y;
          m.wex = x;
        }
        break;
      }
      case 0x020F: {  // OFFSETWINDOWORG
        double y = a.i16le(), x = a.i16le();
        if (!a.bad) {
          m.woy += y;
          m.wox += x;
        }
        break;
      }
      case 0x0410: {  // SCALEWINDOWEXT
        // Denominators are stored before numerators. With xn = 1 and xd = 2 a window 1000 wide
        // becomes 500; a zero in any of the four leaves the window as it was, since the extent
        // must stay non-zero.
        int yd = a.i16le(), yn = a.i16le(), xd = a.i16le(), xn = a.i16le();
        if (!a.bad && xd != 0 && yd != 0 && xn != 0 && yn != 0) {
          m.wex = m.wex * xn / xd;
          m.wey = m.wey * yn / yd;
        }
        break;
      }
      case 0x001E: c.saveDC(); break;
      case 0x0127: c.restoreDC(a.i16le()); break;
      // A stored colour takes 4 bytes, of which the low three are the colour; the mask drops the
      // top one.
      case 0x0201: c.setBkColour(a.u32le() & 0xFFFFFF); break;
      case 0x0102: c.setBkMode(a.u16le()); break;
      case 0x0106: c.setPolyFillMode(a.u16le()); break;
      case 0x0209: c.setTextColour(a.u32le() & 0xFFFFFF); break;
      case 0x012E: c.setTextAlign(a.u16le()); break;
      case 0x0214: {  // MOVETO
        double y = a.i16le(), x = a.i16le();
        if (!a.bad) c.moveTo({x, y});
        break;
      }

      // ---- objects
      case 0x02FA: {  // CREATEPENINDIRECT
        uint16_t style = a.u16le();
        int16_t width = a.i16le();
        // The width is stored as a point, and its y half is read only to reach the colour.
        a.i16le();
        uint32_t colour = a.u32le();
        if (a.bad) break;
        Object ob;
        ob.kind = Object::PenObj;
        // The style word packs three fields: 0x2102 gives line style 2, end cap 1 and join 2. Line
        // style 5 is the pen that draws nothing.
        ob.pen.style = style & 0xF;
        ob.pen.endCap = (style >> 8) & 0xF;
        ob.pen.join = (style >> 12) & 0xF;
        ob.pen.null = ob.pen.style == 5;
        ob.pen.width = std::abs(width);
        ob.pen.cosmetic = width == 0;
        ob.pen.colour = colour & 0xFFFFFF;
        c.createObjectInFirstFreeSlot(ob);
        break;
      }
      case 0x02FC: {  // CREATEBRUSHINDIRECT
        uint16_t style = a.u16le();
        uint32_t colour = a.u32le();
        uint16_t hatch = a.u16le();
        if (a.bad) break;
        Object ob;
        ob.kind = Object::BrushObj;
        // Any style other than 1 or 2 is treated as solid.
        ob.brush.kind = style == 1 ? meta::Brush::Null : style == 2 ? meta::Brush::Hatched : meta::Brush::Solid;
        ob.brush.colour = colour & 0xFFFFFF;
        ob.brush.hatch = hatch;
        c.createObjectInFirstFreeSlot(ob);
        break;
      }
      case 0x0142: {  // DIBCREATEPATTERNBRUSH
        a.u16le();
        a.u16le();
        Object ob;
        ob.kind = Object::BrushObj;
        ob.brush.kind = meta::Brush::Pattern;
        if (!a.bad && a.pos < size) {
          auto pic = std::make_shared<DecodedImage>();
          bool bottomUp;
          if (recordPackedDib(rec + a.pos, size - a.pos, 4096, *pic, bottomUp)) ob.brush.picture = pic;
        }
        // The brush is created even when its bitmap cannot be decoded. Later records name objects
        // by slot number, so leaving this one out would shift the numbers of those that follow.
        c.createObjectInFirstFreeSlot(ob);
        break;
      }
      case 0x02FB: {  // CREATEFONTINDIRECT
        Object ob;
        ob.kind = Object::FontObj;
        ob.font.height = a.i16le();
        ob.font.width = a.i16le();
        ob.font.escapement = a.i16le();
        a.i16le();
        ob.font.weight = a.i16le();
        ob.font.italic = a.u8() != 0;
        ob.font.underline = a.u8() != 0;
        ob.font.strikeOut = a.u8() != 0;
        // Passes over the character set, the two precisions, the quality and the pitch and family,
        // one byte each, to reach the face name.
        a.skip(5);
        if (a.bad) break;
        // The name may be stored short: it takes at most 32 bytes, or whatever the record still
        // holds.
        size_t faceLen = std::min<size_t>(32, size - a.pos);
        ob.font.face = meta::ansiToUtf8(rec + a.pos, faceLen);
        if (ob.font.face.empty()) ob.font.face = "Sans";
        c.createObjectInFirstFreeSlot(ob);
        break;
      }
      case 0x00F7:    // CREATEPALETTE
      case 0x01F9:    // CREATEPATTERNBRUSH
      case 0x06FF: {  // CREATEREGION
        Object ob;
        // A placeholder that only occupies its slot, keeping later slot numbers right.
        ob.kind = Object::Other;
        c.createObjectInFirstFreeSlot(ob);
        break;
      }
      case 0x012D: c.selectObject(a.u16le()); break;
      case 0x01F0: c.deleteObject(a.u16le()); break;

      // ---- lines and shapes (coordinates are stored y before x, corners bottom-right first)
      case 0x0213: {  // LINETO
        double y = a.i16le(), x = a.i16le();
        if (!a.bad) c.lineTo({x, y});
        break;
      }
      case 0x0325:    // POLYLINE
      case 0x0324: {  // POLYGON
        int16_t k = a.i16le();
        if (a.bad || k < 0 || !readPoints16(a, uint32_t(k), pts)) break;
        if (fn == 0x0324) c.polygon(pts);
        else c.polyline(pts, false, false);
        break;
      }
      case 0x0538: {  // POLYPOLYGON
        uint16_t polys = a.u16le();
        // All the counts come before the first point, so the whole list is checked and read before
        // any polygon.
        if (a.bad || !a.has(size_t(polys) * 2)) break;
        std::vector<uint16_t> counts(polys);
        for (auto& k : counts) k = a.u16le();
        std::vector<std::vector<Point>> all;
        bool ok = true;
        for (uint16_t k : counts) {
          // One polygon that runs past the record drops the whole record, so no partial figure is
          // drawn.
          if (!readPoints16(a, k, pts)) {
            ok = false;
            break;
          }
          all.push_back(pts);
        }
        if (ok) c.polyPolygon(all);
        break;
      }
      case 0x041B:    // RECTANGLE
      case 0x0418:    // ELLIPSE
      case 0x061C: {  // ROUNDRECT
        double ch = 0, cw = 0;
        // The rounded rectangle stores its corner height and width ahead of the four sides; the
        // other two shapes start with the sides.
        if (fn == 0x061C) {
          ch = a.i16le();
          cw = a.i16le();
        }
        double b = a.i16le(), rr = a.i16le(), t = a.i16le(), l = a.i16le();
        if (a.bad) break;
        if (fn == 0x041B) c.rectangle(l, t, rr, b);
        else if (fn == 0x0418) c.ellipse(l, t, rr, b);
        else c.roundRect(l, t, rr, b, cw, ch);
        break;
      }
      case 0x0817: case 0x0830: case 0x081A: {  // ARC, CHORD, PIE
        // The end point is stored before the start point, while arc() is given the start first.
        double ey = a.i16le(), ex = a.i16le(), sy = a.i16le(), sx = a.i16le();
        double b = a.i16le(), rr = a.i16le(), t = a.i16le(), l = a.i16le();
        if (a.bad) break;
        GdiCanvas::ArcKind kind = fn == 0x0817 ? GdiCanvas::ArcOnly : fn == 0x0830 ? GdiCanvas::Chord : GdiCanvas::Pie;
        c.arc(kind, l, t, rr, b, {sx, sy}, {ex, ey});
        break;
      }
      case 0x041F: {  // SETPIXEL
        uint32_t colour = a.u32le();
        double y = a.i16le(), x = a.i16le();
        if (!a.bad) c.setPixel({x, y}, colour & 0xFFFFFF);
        break;
      }

      // ---- clipping
      case 0x0416: case 0x0415: {  // INTERSECTCLIPRECT, EXCLUDECLIPRECT
        double b = a.i16le(), rr = a.i16le(), t = a.i16le(), l = a.i16le();
        if (a.bad) break;
        if (fn == 0x0416) c.intersectClipRect(l, t, rr, b);
        else c.excludeClipRect(l, t, rr, b);
        break;
      }

      // ---- text
      case 0x0521: {  // TEXTOUT
        int16_t len = a.i16le();
        std::string s;
        // The text comes before its position here, so the position can be found only once the
        // string and its padding are consumed.
        if (!readString(a, len, s)) break;
        double y = a.i16le(), x = a.i16le();
        if (!a.bad) c.text({x, y}, s, {}, 0, nullptr);
        break;
      }
      case 0x0A32: {  // EXTTEXTOUT
        double y = a.i16le(), x = a.i16le();
        int16_t len = a.i16le();
        uint16_t options = a.u16le();
        double rect[4] = {0, 0, 0, 0};
        // The rectangle is present only when the opaque (2) or clipped (4) option is set. Reading
        // it without either bit would consume the start of the string.
        bool hasRect = (options & 6) != 0;
        if (hasRect)
          for (double& v : rect) v = a.i16le();
        std::string s;
        if (a.bad || !readString(a, len, s)) break;
        std::vector<double> dx;
        // Advances are optional and taken all or none: 5 characters need 10 more bytes, otherwise
        // dx stays empty. readString has already refused a negative len.
        if (a.has(size_t(len) * 2))
          for (int i = 0; i < len; ++i) dx.push_back(a.i16le());
        c.text({x, y}, s, dx, options, hasRect ? rect : nullptr);
        break;
      }

      // ---- bitmaps
      case 0x0F43:    // STRETCHDIB
      case 0x0B41:    // DIBSTRETCHBLT
      case 0x0940:    // DIBBITBLT
      case 0x0D33: {  // SETDIBTODEV
        uint32_t rop = kSrcCopy;
        int32_t sh, sw, ys, xs, dh, dw, yd, xd;
        bool dibRows = false;  // source y measured from the bottom of a bottom-up DIB
        // This record has no raster operation and no separate destination size, so it copies at
        // 1:1.
        if (fn == 0x0D33) {
          a.u16le();
          a.u16le();
          uint16_t startScan = a.u16le();
          ys = a.i16le(); xs = a.i16le(); sh = a.i16le(); sw = a.i16le();
          yd = a.i16le(); xd = a.i16le();
          dh = sh;
          dw = sw;
          dibRows = true;
          // Only bitmaps supplied from their first scan line are drawn; this break leaves the
          // switch, not just the if.
          if (startScan != 0) break;
        } else {
          rop = a.u32le();
          if (fn == 0x0F43) {
            a.u16le();
            dibRows = true;
          }
          // DIBBITBLT has one size, stored after the source position, and the destination reuses
          // it. The stretching records store the source size first and then have a destination
          // size of their own.
          if (fn == 0x0940) {
            ys = a.i16le(); xs = a.i16le(); sh = a.i16le(); sw = a.i16le();
            dh = sh;
            dw = sw;
          } else {
            sh = a.i16le(); sw = a.i16le(); ys = a.i16le(); xs = a.i16le();
            dh = a.i16le(); dw = a.i16le();
          }
          yd = a.i16le();
          xd = a.i16le();
        }
        if (a.bad || rop != kSrcCopy) break;
        // Nothing after the fields means the record carries no bitmap.
        if (a.pos >= size) break;
        DecodedImage dib;
        bool bottomUp;
        if (!recordPackedDib(rec + a.pos, size - a.pos, o.maxSide, dib, bottomUp)) break;
        if (!bottomUp) dibRows = false;
        // Turns a y measured from the bottom into one from the top: in a DIB 100 rows high, ys =
        // 10 and sh = 20 give 100 - 10 - 20 = 70. Otherwise ys is used as it stands.
        double syTop = dibRows ? double(dib.height) - ys - sh : ys;
        c.drawPicture(dib, xs, syTop, sw, sh, xd, yd, dw, dh, false, 255);
        break;
      }
      default: break;
    }
    pos += size;
  }
  // img is passed on only here, so the earlier failure returns leave it untouched.
  return c.finish(img);
}

}  // namespace codec
}  // namespace pf
