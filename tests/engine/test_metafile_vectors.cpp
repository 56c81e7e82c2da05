// Vector records of enhanced and Windows metafiles, drawn from small hand-made files: one
// family per case, checked on the pixels they must (and must not) touch.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/codecs/image_codecs.h"

namespace {

// Colours are 0x00BBGGRR, red in the low byte, as metafile records store them. pixel() packs its
// result in the same order, so the two compare directly.
constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00, kWhite = 0xFFFFFF;

// ---- an enhanced metafile builder: a W x H picture at 96 dpi, MM_TEXT

struct Emf {
  std::vector<uint8_t> body;
  // Counts the records in body only; bytes() adds one for the header.
  uint32_t records = 0;
  int w, h;
  Emf(int width, int height) : w(width), h(height) {}

  // The payload of one record, built little-endian field by field. It leaves out the type and
  // size, which add() puts in front.
  struct Rec {
    std::vector<uint8_t> b;
    Rec& u32(uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); return *this; }
    Rec& i32(int32_t v) { return u32(uint32_t(v)); }
    Rec& i16(int16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(uint16_t(v) >> 8)); return *this; }
    Rec& f32(float f) { uint32_t u; std::memcpy(&u, &f, 4); return u32(u); }
    Rec& bytes(const void* p, size_t n) { auto* c = static_cast<const uint8_t*>(p); b.insert(b.end(), c, c + n); return *this; }
  };
  // Wraps a payload into a whole record. The size is first written unpadded, then corrected once
  // the zero padding has reached a multiple of 4: the "Hi!" text record has 8 + 68 + 6 = 82 bytes
  // and is stored as 84.
  Emf& add(uint32_t type, const Rec& r) {
    Rec full;
    full.u32(type).u32(uint32_t(8 + r.b.size()));
    full.b.insert(full.b.end(), r.b.begin(), r.b.end());
    while (full.b.size() % 4) full.b.push_back(0);
    // Only the low three bytes of the size are rewritten, which holds for records below 16 MiB.
    full.b[4] = uint8_t(full.b.size());
    full.b[5] = uint8_t(full.b.size() >> 8);
    full.b[6] = uint8_t(full.b.size() >> 16);
    body.insert(body.end(), full.b.begin(), full.b.end());
    ++records;
    return *this;
  }
  // Appends the 16 bytes of bounds to r, covering the whole picture with inclusive corners. It
  // returns the Emf and not the record, so a caller goes on with r itself.
  Emf& bounds16(Rec& r) { r.i32(0).i32(0).i32(w - 1).i32(h - 1); return *this; }

  // Assembles header, body and end record. The end record is added to body only for the duration
  // of the call, then body and records are put back, so more records can follow and bytes() can be
  // called again.
  std::vector<uint8_t> bytes() {
    Rec eof;
    eof.u32(0).u32(16).u32(20);
    std::vector<uint8_t> saveBody = body;
    add(14, eof);
    Rec hd;
    hd.i32(0).i32(0).i32(w - 1).i32(h - 1);                 // bounds, device pixels
    hd.i32(0).i32(0).i32(w * 2540 / 96).i32(h * 2540 / 96);  // frame, 0.01 mm
    // By now records includes the end record, so the + 1 stands for the header alone.
    hd.u32(0x464D4520).u32(0x00010000).u32(0).u32(records + 1).i16(64).i16(0);
    hd.u32(0).u32(0).u32(0);
    // 1920 pixels over 508 mm is 96 dpi, the same scale the frame above uses. The micrometre pair
    // at the end of the header repeats the 508 x 286 mm and has to agree with it.
    hd.i32(1920).i32(1080).i32(508).i32(286);
    hd.u32(0).u32(0).u32(0).i32(508000).i32(286000);
    Rec full;
    full.u32(1).u32(uint32_t(8 + hd.b.size()));
    full.b.insert(full.b.end(), hd.b.begin(), hd.b.end());
    std::vector<uint8_t> out = full.b;
    out.insert(out.end(), body.begin(), body.end());
    uint32_t total = uint32_t(out.size());
    // The file size is known only now. Its field sits at 48: 8 bytes of type and size, 32 of the
    // two rectangles, 4 of signature and 4 of version.
    std::memcpy(&out[48], &total, 4);
    body = saveBody;
    --records;
    return out;
  }

  // Common records.
  Emf& pen(uint32_t index, uint32_t style, int width, uint32_t colour) {
    Rec r; r.u32(index).u32(style).i32(width).i32(0).u32(colour); return add(38, r);
  }
  Emf& brush(uint32_t index, uint32_t style, uint32_t colour, uint32_t hatch = 0) {
    Rec r; r.u32(index).u32(style).u32(colour).u32(hatch); return add(39, r);
  }
  // Indexes of created objects are the ones given to pen() and brush(); a set top bit picks a
  // stock object instead.
  Emf& select(uint32_t index) { Rec r; r.u32(index); return add(37, r); }
  Emf& rect(int l, int t, int rr, int b) { Rec r; r.i32(l).i32(t).i32(rr).i32(b); return add(43, r); }
  Emf& ellipse(int l, int t, int rr, int b) { Rec r; r.i32(l).i32(t).i32(rr).i32(b); return add(42, r); }
  Emf& moveTo(int x, int y) { Rec r; r.i32(x).i32(y); return add(27, r); }
  Emf& lineTo(int x, int y) { Rec r; r.i32(x).i32(y); return add(54, r); }
  // Stock object 8 is the null pen. Without it the default black pen would outline the shape and
  // upset the exact pixel counts.
  Emf& nullPen() { return select(0x80000008); }
  // Layout: bounds, number of polygons, total points, the point count of each polygon, then all
  // points in one run. The two squares of the fill mode test give 2, 8, 4, 4 and eight points.
  Emf& polyPolygon(const std::vector<std::vector<std::pair<int, int>>>& polys) {
    Rec r; bounds16(r);
    uint32_t total = 0;
    for (auto& p : polys) total += uint32_t(p.size());
    r.u32(uint32_t(polys.size())).u32(total);
    for (auto& p : polys) r.u32(uint32_t(p.size()));
    for (auto& p : polys) for (auto& q : p) r.i32(q.first).i32(q.second);
    return add(8, r);
  }
  Emf& fillMode(int mode) { Rec r; r.i32(mode); return add(19, r); }
};

// With ok null a failed decode fails the test. A caller that expects refusal passes ok and checks
// it itself.
pf::DecodedImage decode(const std::vector<uint8_t>& file, bool* ok = nullptr) {
  pf::DecodedImage img;
  pf::DecodeOptions o;
  o.metafileBackground = kWhite;
  bool r = pf::decodeImageMemory(file.data(), file.size(), img, o);
  if (ok) *ok = r;
  else EXPECT_TRUE(r);
  return img;
}

// Drops alpha and checks no bounds: x and y must lie in the picture, and rows are taken as width x
// 4 bytes with no padding.
uint32_t pixel(const pf::DecodedImage& img, int x, int y) {
  const uint8_t* p = img.rgba.data() + (size_t(y) * img.width + x) * 4;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

// Pixels of the colour within tolerance, inside the box (x0..x1, y0..y1 exclusive) or outside it.
int countNear(const pf::DecodedImage& img, uint32_t colour, int tol, int x0, int y0, int x1, int y1, bool inside) {
  int n = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
      if (in != inside) continue;
      uint32_t p = pixel(img, x, y);
      // All three channels must be within tol on their own; tol 0 asks for the exact colour.
      bool near = true;
      for (int c = 0; c < 3; ++c)
        if (std::abs(int((p >> (8 * c)) & 0xFF) - int((colour >> (8 * c)) & 0xFF)) > tol) near = false;
      n += near;
    }
  return n;
}

TEST(EmfVectors, FilledRectangleLandsOnItsPixels) {
  Emf e(64, 48);
  e.brush(1, 0, kRed).select(1).nullPen().rect(10, 10, 30, 20);
  pf::DecodedImage img = decode(e.bytes());
  ASSERT_EQ(img.width, 64);
  ASSERT_EQ(img.height, 48);
  EXPECT_EQ(countNear(img, kRed, 0, 10, 10, 30, 20, true), 200);  // every pixel of the 20 x 10
  // Together the two exact counts cover all 3072 pixels, 200 red and 2872 white, so a blended edge
  // pixel on either side would fail the test.
  EXPECT_EQ(countNear(img, kWhite, 0, 10, 10, 30, 20, false), 64 * 48 - 200);
}

TEST(EmfVectors, PolygonFillModes) {
  // Two squares, one inside the other, wound the same way: alternate leaves the inner one
  // empty, winding fills it.
  std::vector<std::vector<std::pair<int, int>>> squares = {{{4, 4}, {44, 4}, {44, 44}, {4, 44}},
                                                           {{14, 14}, {34, 14}, {34, 34}, {14, 34}}};
  for (int mode : {1, 2}) {
    Emf e(48, 48);
    e.brush(1, 0, kBlue).select(1).nullPen().fillMode(mode).polyPolygon(squares);
    pf::DecodedImage img = decode(e.bytes());
    EXPECT_EQ(pixel(img, 8, 24), kBlue) << mode;
    // (24, 24) lies in both squares. A ray from it crosses two edges, an even number, so alternate
    // leaves it empty; the winding number is 2, not zero, so winding fills it.
    EXPECT_EQ(pixel(img, 24, 24), mode == 1 ? kWhite : kBlue) << mode;
    EXPECT_EQ(pixel(img, 46, 46), kWhite);
  }
}

TEST(EmfVectors, DashedPenBreaksTheLine) {
  // Pen style 0 is solid and 1 is dashed.
  for (uint32_t style : {0u, 1u}) {
    Emf e(200, 20);
    e.pen(1, style, 0, 0).select(1).moveTo(0, 10).lineTo(200, 10);
    pf::DecodedImage img = decode(e.bytes());
    int dark = 0, changes = 0;
    bool was = false;
    for (int x = 0; x < 200; ++x) {
      bool d = (pixel(img, x, 10) & 0xFF) < 128;
      dark += d;
      // The first pixel has no left neighbour, so it never counts as a change.
      if (x && d != was) ++changes;
      was = d;
    }
    if (style == 0) {
      // Up to two pixels may be missing, and with at most one change they can only be at one end
      // of the line.
      EXPECT_GE(dark, 198);
      EXPECT_LE(changes, 1);
    } else {
      EXPECT_GT(changes, 10) << "a dashed line has gaps";
      EXPECT_GT(dark, 100);
      EXPECT_LT(dark, 190);
    }
  }
}

TEST(EmfVectors, EllipseAndArcs) {
  Emf e(60, 40);
  e.brush(1, 0, kBlue).select(1).nullPen().ellipse(10, 5, 50, 35);
  pf::DecodedImage img = decode(e.bytes());
  EXPECT_EQ(pixel(img, 30, 20), kBlue);
  // The centre is (30, 20) with radii 20 and 15: (18/20)^2 + (13/15)^2 is about 1.56, above 1 and
  // so outside. (11, 20) gives about 0.90 and is inside.
  EXPECT_EQ(pixel(img, 12, 7), kWhite);  // inside the box, outside the ellipse
  EXPECT_EQ(pixel(img, 48, 33), kWhite);
  EXPECT_EQ(pixel(img, 11, 20), kBlue);
  // A pie of the right half: from (50, 20) round to (10, 20) anticlockwise is the top half.
  Emf p(60, 40);
  Emf::Rec r;
  // The box comes first, then the start and end points, which only set the directions from the
  // centre (30, 20). The checks below look 12 pixels above and 12 below that centre.
  r.i32(10).i32(0).i32(50).i32(40).i32(50).i32(20).i32(10).i32(20);
  p.brush(1, 0, kRed).select(1).nullPen().add(47, r);
  pf::DecodedImage pie = decode(p.bytes());
  EXPECT_EQ(pixel(pie, 30, 8), kRed);
  EXPECT_EQ(pixel(pie, 30, 32), kWhite);
}

TEST(EmfVectors, TextInItsColourNearItsPosition) {
  Emf e(120, 50);
  Emf::Rec font;
  // A negative height asks for the character height, 24 units, without internal leading; 700 is
  // bold.
  font.u32(1).i32(-24).i32(0).i32(0).i32(0).i32(700);
  font.b.insert(font.b.end(), {0, 0, 0, 0, 0, 0, 0, 0});
  const char16_t face[] = u"DejaVu Sans";
  // The face name field is fixed at 32 UTF-16 units, so the rest of its 64 bytes must be there as
  // zeros.
  std::vector<uint8_t> name(64, 0);
  std::memcpy(name.data(), face, sizeof face);
  font.bytes(name.data(), name.size());
  font.b.resize(font.b.size() + 4 * 5 + 64 * 2, 0);  // the rest of the record
  Emf::Rec colour, mode, align;
  colour.u32(kGreen);
  mode.i32(1);                 // TRANSPARENT
  align.u32(0);                // TA_TOP | TA_LEFT
  e.add(82, font).select(1).add(24, colour).add(18, mode).add(22, align);
  const char16_t text[] = u"Hi!";
  Emf::Rec t;
  t.i32(0).i32(0).i32(119).i32(49).u32(1).f32(1).f32(1);
  // The string offset counts from the start of the record: 8 bytes of type and size plus 68 of
  // fixed fields is 76, where the text begins. The length 3 is in UTF-16 units, hence the 6 bytes
  // appended.
  t.i32(10).i32(10).u32(3).u32(76 + 0).u32(0).i32(0).i32(0).i32(-1).i32(-1).u32(0);
  t.bytes(text, 6);
  e.add(84, t);
  pf::DecodedImage img = decode(e.bytes());
  // Glyph pixels: green-ish inside the box right of and below the reference point, nothing
  // changed elsewhere.
  int green = countNear(img, kGreen, 40, 10, 10, 60, 40, true);
  // Tolerance 40 counts near-solid glyph pixels and passes over edges blended further into the
  // white.
  EXPECT_GT(green, 40);
  // The box excluded here is two pixels larger on each side than the one above. Everything beyond
  // its 54 x 34 pixels must be pure white.
  EXPECT_EQ(countNear(img, kWhite, 0, 8, 8, 62, 42, false), 120 * 50 - 54 * 34);
}

TEST(EmfVectors, SaveAndRestoreBringBackThePen) {
  Emf e(40, 20);
  e.pen(1, 0, 3, kRed).pen(2, 0, 3, kBlue).select(1);
  Emf::Rec save, restore;
  restore.i32(-1);
  // Restore -1 returns to the most recent save, made while pen 1 was selected. If it had no effect
  // the line would be blue.
  e.add(33, save).select(2).add(34, restore).moveTo(0, 10).lineTo(40, 10);
  pf::DecodedImage img = decode(e.bytes());
  EXPECT_EQ(pixel(img, 20, 10), kRed);
}

TEST(EmfVectors, WorldTransformMovesTheShape) {
  Emf e(60, 20);
  Emf::Rec x;
  // The matrix is the identity with a shift of 30 in x, so columns 0 to 9 land on 30 to 39.
  x.f32(1).f32(0).f32(0).f32(1).f32(30).f32(0);
  e.add(35, x).brush(1, 0, kRed).select(1).nullPen().rect(0, 0, 10, 10);
  pf::DecodedImage img = decode(e.bytes());
  EXPECT_EQ(countNear(img, kRed, 0, 30, 0, 40, 10, true), 100);
  EXPECT_EQ(pixel(img, 5, 5), kWhite);
}

TEST(EmfVectors, ClippingKeepsShapesInside) {
  Emf e(40, 40);
  Emf::Rec clip, excl;
  clip.i32(0).i32(0).i32(20).i32(40);
  excl.i32(5).i32(5).i32(10).i32(10);
  // Record 30 intersects the clip with the left half and 29 then cuts the small square out of it.
  // The rectangle covers the whole picture, so every gap comes from clipping.
  e.add(30, clip).add(29, excl).brush(1, 0, kBlue).select(1).nullPen().rect(0, 0, 40, 40);
  pf::DecodedImage img = decode(e.bytes());
  EXPECT_EQ(pixel(img, 15, 20), kBlue);
  EXPECT_EQ(pixel(img, 30, 20), kWhite);
  EXPECT_EQ(pixel(img, 7, 7), kWhite);
  EXPECT_EQ(countNear(img, kBlue, 0, 0, 0, 20, 40, false), 0);
}

TEST(EmfVectors, PathFillAndHatchedBrush) {
  Emf e(40, 40);
  Emf::Rec none;
  // Between record 59 and record 60 the lines build a path and are not drawn.
  e.brush(1, 0, kRed).select(1).nullPen().add(59, none).moveTo(0, 0).lineTo(39, 0).lineTo(0, 39);
  Emf::Rec bounds;
  bounds.i32(0).i32(0).i32(39).i32(39);
  // The order matters: 61 closes the triangle's third side while the path is still open, 60 ends
  // the path, and 62 fills it with the selected brush.
  e.add(61, none).add(60, none).add(62, bounds);
  pf::DecodedImage img = decode(e.bytes());
  EXPECT_EQ(pixel(img, 5, 5), kRed);
  EXPECT_EQ(pixel(img, 35, 35), kWhite);
  // A cross-hatched brush leaves background between its lines.
  Emf hatch(40, 40);
  Emf::Rec mode;
  mode.i32(1);
  // Brush style 2 is hatched and hatch 4 is the cross. Background mode 1 is transparent, so the
  // gaps keep the white. Of 1600 pixels, between an eighth and a half must be blue.
  hatch.add(18, mode).brush(1, 2, kBlue, 4).select(1).nullPen().rect(0, 0, 40, 40);
  pf::DecodedImage h = decode(hatch.bytes());
  int blue = countNear(h, kBlue, 0, 0, 0, 40, 40, true);
  EXPECT_GT(blue, 200);
  EXPECT_LT(blue, 800);
}

// ---- Windows metafiles

struct Wmf {
  std::vector<uint8_t> recs;
  void rec(uint16_t fn, const std::vector<int16_t>& words) {
    // Sizes count 16-bit words, including three for the size and function themselves: RECTANGLE
    // with four parameters is 7.
    uint32_t size = uint32_t(3 + words.size());
    for (int i = 0; i < 4; ++i) recs.push_back(uint8_t(size >> (8 * i)));
    recs.push_back(uint8_t(fn));
    recs.push_back(uint8_t(fn >> 8));
    for (int16_t w : words) {
      recs.push_back(uint8_t(w));
      recs.push_back(uint8_t(uint16_t(w) >> 8));
    }
  }
  std::vector<uint8_t> bytes(int w, int h) {
    std::vector<uint8_t> out = {1, 0, 9, 0, 0, 3, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0};
    Wmf head;
    head.rec(0x020B, {0, 0});
    // The extent record takes height before width. The plain header has no picture dimensions, so
    // these two records supply them.
    head.rec(0x020C, {int16_t(h), int16_t(w)});
    out.insert(out.end(), head.recs.begin(), head.recs.end());
    out.insert(out.end(), recs.begin(), recs.end());
    std::vector<uint8_t> end = {3, 0, 0, 0, 0, 0};
    out.insert(out.end(), end.begin(), end.end());
    return out;
  }
};

TEST(WmfVectors, ObjectsTakeTheLowestFreeSlotAndShapesDraw) {
  Wmf m;
  // A colour takes two words, low word first: kBlue, 0xFF0000, is stored as 0 and 0xFF.
  m.rec(0x02FC, {0, int16_t(kRed & 0xFFFF), int16_t(kRed >> 16), 0});    // brush 0: red
  m.rec(0x02FC, {0, int16_t(kBlue & 0xFFFF), int16_t(kBlue >> 16), 0});  // brush 1: blue
  m.rec(0x02FA, {5, 0, 0, 0, 0});                                        // null pen: slot 2
  m.rec(0x012D, {2});
  m.rec(0x01F0, {0});                                                    // slot 0 free again
  // Records carry no slot number, so reader and file must agree on the lowest free one. Were green
  // put in slot 3 instead, the select of slot 0 below would not find it.
  m.rec(0x02FC, {0, int16_t(kGreen & 0xFFFF), int16_t(kGreen >> 16), 0}); // green takes slot 0
  m.rec(0x012D, {0});
  m.rec(0x041B, {20, 30, 10, 10});  // RECTANGLE bottom, right, top, left
  m.rec(0x012D, {1});
  m.rec(0x0418, {40, 60, 24, 40});  // ELLIPSE
  pf::DecodedImage img = decode(m.bytes(64, 48));
  ASSERT_EQ(img.width, 64);
  EXPECT_EQ(countNear(img, kGreen, 0, 10, 10, 30, 20, true), 200);
  EXPECT_EQ(pixel(img, 50, 32), kBlue);
  EXPECT_EQ(pixel(img, 2, 2), kWhite);
  // Red was deleted before anything was drawn, so a single red pixel means a stale object was
  // used.
  EXPECT_EQ(countNear(img, kRed, 0, 0, 0, 64, 48, true), 0);
}

TEST(WmfVectors, PolygonAndText) {
  Wmf m;
  m.rec(0x02FC, {0, int16_t(kBlue & 0xFFFF), int16_t(kBlue >> 16), 0});
  m.rec(0x012D, {0});
  // The point count, then x before y, unlike the reversed order of RECTANGLE. The long side runs
  // along x + y = 32, so (6, 6) is inside and (25, 25) outside.
  m.rec(0x0324, {3, 2, 2, 30, 2, 2, 30});  // POLYGON
  m.rec(0x0209, {int16_t(kRed & 0xFFFF), int16_t(kRed >> 16)});
  m.rec(0x0102, {1});
  // The font takes slot 1, after the brush. Face name characters are packed two to a word, the
  // first in the low byte.
  m.rec(0x02FB, {-20, 0, 0, 0, 400, 0, 0, 0, 0, 'A' | 'r' << 8, 'i' | 'a' << 8, 'l', 0});
  m.rec(0x012D, {1});
  // The string comes before its position, and y before x.
  m.rec(0x0521, {2, 'O' | 'K' << 8, 30, 40});  // TEXTOUT "OK" at (40, 30)
  pf::DecodedImage img = decode(m.bytes(80, 60));
  EXPECT_EQ(pixel(img, 6, 6), kBlue);
  EXPECT_EQ(pixel(img, 25, 25), kWhite);
  EXPECT_GT(countNear(img, kRed, 60, 40, 30, 80, 60, true), 20);
  EXPECT_EQ(countNear(img, kRed, 60, 38, 28, 80, 60, false), 0);
}

// ---- malformed files

TEST(MetafileVectors, MalformedRecordsAreRefusedOrSkipped) {
  // A record whose size runs past the file: the whole file is refused.
  {
    Emf e(20, 20);
    e.rect(0, 0, 10, 10);
    std::vector<uint8_t> f = e.bytes();
    // The header is 108 bytes and the size field is 4 into the record. The size becomes 240, while
    // only 24 + 20 = 44 bytes follow the header.
    f[108 + 4] = 0xF0;  // the rectangle's size
    bool ok = true;
    decode(f, &ok);
    EXPECT_FALSE(ok);
  }
  // Counts and offsets inside a record that do not fit it: that record is skipped.
  {
    Emf e(20, 20);
    Emf::Rec poly;
    poly.i32(0).i32(0).i32(19).i32(19).u32(1000000).i32(0).i32(0);
    Emf::Rec text;
    text.i32(0).i32(0).i32(19).i32(19).u32(1).f32(1).f32(1);
    // 50 characters at an offset far beyond the record. For the last offset, 0xFFFFFFF0 plus 50 x
    // 4 bytes wraps to 184 in 32 bits, so a range check has to use a wider sum.
    text.i32(1).i32(1).u32(50).u32(0xFFFFFF00u).u32(0).i32(0).i32(0).i32(0).i32(0).u32(0xFFFFFFF0u);
    Emf::Rec pp;
    // 0x7FFFFFFF polygon counts of 4 bytes each also exceed 32 bits.
    pp.i32(0).i32(0).i32(19).i32(19).u32(0x7FFFFFFF).u32(3).u32(3);
    // The valid brush and rectangle come last, so the red pixel shows that decoding went on past
    // all three bad records.
    e.add(3, poly).add(84, text).add(8, pp).brush(1, 0, kRed).select(1).rect(2, 2, 6, 6);
    pf::DecodedImage img = decode(e.bytes());
    EXPECT_EQ(pixel(img, 4, 4), kRed);
  }
  // Huge coordinates draw nothing outside and do not fail.
  {
    Emf e(20, 20);
    // The width, 4,000,000,000, does not fit a signed 32-bit integer, though each corner does.
    e.brush(1, 0, kRed).select(1).rect(-2000000000, -2000000000, 2000000000, 2000000000);
    e.ellipse(-2000000000, 5, 2000000000, 6);
    pf::DecodedImage img = decode(e.bytes());
    EXPECT_EQ(img.width, 20);
  }
  // A Windows metafile cut before its end record is refused.
  {
    Wmf m;
    m.rec(0x041B, {20, 30, 10, 10});
    std::vector<uint8_t> f = m.bytes(64, 48);
    // The end record is exactly 6 bytes, so the records before it stay whole.
    f.resize(f.size() - 6);
    bool ok = true;
    decode(f, &ok);
    EXPECT_FALSE(ok);
  }
}

}  // namespace
