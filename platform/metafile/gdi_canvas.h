// The drawing side of the metafile readers: a device context as the two metafile formats
// describe it (mapping, transforms, pens, brushes, fonts, current position, paths, clipping,
// a saved-state stack, an object table) drawing with cairo, anti-aliased, into an image at
// the size the reader reports. Record parsing lives in the readers; every coordinate they
// pass is a logical coordinate of the current state.
//
// Pixels: the target is cairo's ARGB32 (premultiplied, native-endian words, so bytes B, G, R,
// A on this machine), opaque throughout; finish() turns it into packed RGBA32 with alpha 255.
// Colours are GDI colour words 0x00BBGGRR.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/codecs/image_codecs.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_pattern cairo_pattern_t;

namespace pf {
namespace meta {

struct Point {
  double x = 0, y = 0;
};

struct Xform {  // x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
};
Xform multiply(const Xform& a, const Xform& b);  // a then b

struct Pen {
  bool null = false;
  int style = 0;        // PS_SOLID 0, DASH 1, DOT 2, DASHDOT 3, DASHDOTDOT 4, NULL 5, INSIDEFRAME 6, USERSTYLE 7
  double width = 0;     // logical units; 0 = one device pixel
  bool cosmetic = true; // cosmetic pens are one device pixel wide whatever the transform
  int endCap = 0;       // PS_ENDCAP_ROUND 0, SQUARE 1, FLAT 2
  int join = 0;         // PS_JOIN_ROUND 0, BEVEL 1, MITER 2
  uint32_t colour = 0;
  std::vector<double> dashes;  // user style, logical units
};

struct Brush {
  enum Kind { Solid, Null, Hatched, Pattern } kind = Solid;
  uint32_t colour = 0xFFFFFF;
  int hatch = 0;  // HS_HORIZONTAL 0, VERTICAL 1, FDIAGONAL 2, BDIAGONAL 3, CROSS 4, DIAGCROSS 5
  std::shared_ptr<DecodedImage> picture;  // Pattern: RGBA32
};

struct Font {
  std::string face = "Sans";
  double height = 12;  // logical; negative: character height, positive: cell height
  double width = 0;
  int weight = 400;
  bool italic = false, underline = false, strikeOut = false;
  double escapement = 0;  // tenths of a degree, anticlockwise
};

struct Object {
  enum Kind { Empty, PenObj, BrushObj, FontObj, Other } kind = Empty;
  Pen pen;
  Brush brush;
  Font font;
};

// Page mapping of one device context.
struct Mapping {
  int mapMode = 1;  // MM_TEXT
  double wox = 0, woy = 0, wex = 1, wey = 1, vox = 0, voy = 0, vex = 1, vey = 1;
};

// Where device coordinates land in the output image.
struct Frame {
  double left = 0, top = 0, width = 1, height = 1;  // picture bounds in device units
  double outWidth = 1, outHeight = 1;
  double pxPerMmX = 96 / 25.4, pxPerMmY = 96 / 25.4;
};

class GdiCanvas {
 public:
  GdiCanvas(int32_t width, int32_t height, uint32_t background, const Frame& frame);
  ~GdiCanvas();
  GdiCanvas(const GdiCanvas&) = delete;
  GdiCanvas& operator=(const GdiCanvas&) = delete;
  bool ok() const;
  // The picture as RGBA32, alpha 255; false when drawing failed.
  bool finish(DecodedImage& out);

  // ---- state
  Mapping& mapping() { return dc_.map; }
  Xform& world() { return dc_.world; }
  void saveDC();
  void restoreDC(int32_t relative);  // negative: that many levels back; positive: that level
  void setTextColour(uint32_t c) { dc_.textColour = c; }
  void setBkColour(uint32_t c) { dc_.bkColour = c; }
  void setBkMode(int m) { dc_.bkMode = m; }
  void setPolyFillMode(int m) { dc_.polyFillMode = m; }
  void setTextAlign(uint32_t a) { dc_.textAlign = a; }
  void setMiterLimit(double m) { dc_.miterLimit = m > 1 ? m : 1; }
  void setArcDirection(int d) { dc_.arcClockwise = d == 2; }
  void moveTo(Point p);
  Point currentPosition() const { return dc_.position; }

  // ---- objects: a table of slots; stock objects are selected by number
  void createObject(uint32_t index, const Object& o);
  int32_t createObjectInFirstFreeSlot(const Object& o);  // the Windows metafile rule
  void deleteObject(uint32_t index);
  void selectObject(uint32_t index);
  void selectStockObject(uint32_t stock);
  static constexpr uint32_t kMaxObjects = 65536;

  // ---- drawing: figures are filled with the brush, then outlined with the pen
  void lineTo(Point p);
  void polyline(const std::vector<Point>& pts, bool fromCurrent, bool updateCurrent);
  void polygon(const std::vector<Point>& pts);
  void polyPolygon(const std::vector<std::vector<Point>>& polys);
  void polyPolyline(const std::vector<std::vector<Point>>& lines);
  void polyBezier(const std::vector<Point>& pts, bool fromCurrent);
  void rectangle(double l, double t, double r, double b);
  void roundRect(double l, double t, double r, double b, double cornerW, double cornerH);
  void ellipse(double l, double t, double r, double b);
  enum ArcKind { ArcOnly, ArcTo, Chord, Pie };
  void arc(ArcKind kind, double l, double t, double r, double b, Point start, Point end);
  void angleArc(Point centre, double radius, double startDeg, double sweepDeg);
  void setPixel(Point p, uint32_t colour);
  // Fills rectangles (logical) with a brush object, or the current brush when index is -1.
  void fillRects(const std::vector<double>& ltrb, int64_t brushIndex);

  // ---- paths
  void beginPath();
  void endPath();
  void abortPath();
  void closeFigure();
  void strokePath();
  void fillPath();
  void strokeAndFillPath();
  void selectClipPath(int mode);

  // ---- clipping, in logical (rect) or device (region) units; modes RGN_AND 1, OR 2,
  // XOR 3, DIFF 4, COPY 5
  void intersectClipRect(double l, double t, double r, double b);
  void excludeClipRect(double l, double t, double r, double b);
  void selectClipRegion(const std::vector<double>& deviceLtrb, int mode);  // empty + COPY: none

  // ---- text at the reference point (logical), UTF-8; dx: advances in logical units
  // (empty: the font's own); options ETO_OPAQUE 2, ETO_CLIPPED 4 with the rectangle.
  void text(Point ref, const std::string& utf8, const std::vector<double>& dx, uint32_t options,
            const double* rect);

  // ---- bitmaps: the source rectangle of a picture into a destination rectangle (logical),
  // nearest pixel, so a 1:1 transfer is exact; blend: premultiplied source over, scaled by
  // constAlpha. Sheared or rotated transforms are skipped.
  void drawPicture(const DecodedImage& src, double sx, double sy, double sw, double sh, double xd,
                   double yd, double wd, double hd, bool blend, uint8_t constAlpha);

  // Logical to output coordinates through world, page and frame.
  Point toOutput(Point p) const;

 private:
  struct DC {
    Mapping map;
    Xform world;
    Pen pen;
    Brush brush;
    Font font;
    uint32_t textColour = 0, bkColour = 0xFFFFFF;
    int bkMode = 2;  // OPAQUE
    int polyFillMode = 1;  // ALTERNATE
    uint32_t textAlign = 0;
    double miterLimit = 10;
    bool arcClockwise = false;
    Point position;
  };
  Xform logicalToOutput() const;
  void applyTransform();  // cairo matrix := logical to output
  void buildPolygon(const std::vector<Point>& pts, bool close);
  void fillAndStroke(bool fill, bool stroke);
  void setSourceBrush(const Brush& b);
  void setStroke();
  double outputScale() const;
  bool boxFits(double l, double t, double r, double b) const;  // its output lies in cairo's range
  double pathLength() const;  // of the current path, in output pixels
  void finishFigure(bool fill, bool stroke);
  void clipWithPath(bool evenOdd, bool exclude);

  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  Frame frame_;
  DC dc_;
  std::vector<DC> saved_;
  std::vector<Object> objects_;
  bool inPath_ = false;
  bool havePath_ = false;
  uint64_t pixelBudget_;
};

// Reads a DIB held inside a record: info and bits at offsets within the record, both bounded
// by it.
bool recordPicture(const uint8_t* rec, size_t recSize, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits,
                   uint32_t cbBits, int32_t maxSide, DecodedImage& dib, bool& bottomUp);

// UTF-16LE code units to UTF-8 (unpaired surrogates become U+FFFD).
std::string utf16ToUtf8(const uint8_t* p, size_t units);
// Windows-1252 bytes to UTF-8.
std::string ansiToUtf8(const uint8_t* p, size_t n);

}  // namespace meta
}  // namespace pf
