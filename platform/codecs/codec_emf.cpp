// Metafiles. Writing: an enhanced metafile of a header, one stretch-DIB record holding
// the picture as a 24-bit bottom-up DIB, and the end record.
// Reading renders the bitmap records only (enhanced: stretch-DIB, bit-block and
// stretch-block transfers, set-DIB-to-device, alpha blend; Windows metafiles: stretch-DIB,
// DIB bit-block and stretch-block, set-DIB-to-device) with the mapping-mode, window,
// viewport and world-transform records they depend on, onto the background colour, at
// the requested size or the picture's own. Vector drawing records (lines, shapes, text,
// paths, fills) are skipped. Output is RGBA32 with alpha 255.
#include <algorithm>
#include <cmath>

#include "platform/codecs/codec_internal.h"

namespace pf {
namespace codec {
namespace {

constexpr uint32_t kSrcCopy = 0x00CC0020;
constexpr uint32_t kMaxRecords = 1u << 20;

void fill(DecodedImage& img, uint32_t bg) {
  uint8_t* p = img.rgba.data();
  for (size_t i = 0, n = size_t(img.width) * size_t(img.height); i < n; ++i, p += 4) {
    p[0] = uint8_t(bg);
    p[1] = uint8_t(bg >> 8);
    p[2] = uint8_t(bg >> 16);
    p[3] = 255;
  }
}

struct Painter {
  DecodedImage& img;
  uint64_t budget;  // pixel writes left; hostile files cannot make rendering endless
};

// Draws the source rectangle (top-row-first coordinates) of a decoded DIB into the output
// rectangle (x0, y0)-(x1, y1); a reversed rectangle mirrors. Nearest-pixel sampling, so a
// 1:1 transfer is exact.
void drawBitmap(Painter& pt, const DecodedImage& src, double sx, double sy, double sw, double sh,
                double x0, double y0, double x1, double y1, bool blend, uint8_t constAlpha) {
  if (!(std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1))) return;
  if (x0 == x1 || y0 == y1 || sw == 0 || sh == 0) return;
  double W = pt.img.width, H = pt.img.height;
  double lx = std::max(0.0, std::floor(std::min(x0, x1) + 0.5));
  double hx = std::min(W, std::floor(std::max(x0, x1) + 0.5));
  double ly = std::max(0.0, std::floor(std::min(y0, y1) + 0.5));
  double hy = std::min(H, std::floor(std::max(y0, y1) + 0.5));
  if (lx >= hx || ly >= hy) return;
  uint64_t area = uint64_t(hx - lx) * uint64_t(hy - ly);
  if (area > pt.budget) return;
  pt.budget -= area;
  int32_t ix0 = int32_t(lx), ix1 = int32_t(hx), iy0 = int32_t(ly), iy1 = int32_t(hy);
  for (int32_t oy = iy0; oy < iy1; ++oy) {
    double v = (oy + 0.5 - y0) / (y1 - y0);
    double syf = std::floor(sy + v * sh);
    if (syf < 0 || syf >= src.height) continue;
    const uint8_t* srow = src.rgba.data() + size_t(syf) * size_t(src.width) * 4;
    uint8_t* drow = pt.img.rgba.data() + size_t(oy) * size_t(pt.img.width) * 4;
    for (int32_t ox = ix0; ox < ix1; ++ox) {
      double u = (ox + 0.5 - x0) / (x1 - x0);
      double sxf = std::floor(sx + u * sw);
      if (sxf < 0 || sxf >= src.width) continue;
      const uint8_t* s = srow + size_t(sxf) * 4;
      uint8_t* d = drow + size_t(ox) * 4;
      if (!blend) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
      } else {  // premultiplied source over the output, scaled by the constant alpha
        unsigned a = s[3] * unsigned(constAlpha) / 255;
        for (int c = 0; c < 3; ++c)
          d[c] = uint8_t(std::min(255u, s[c] * unsigned(constAlpha) / 255 + d[c] * (255 - a) / 255));
      }
    }
  }
}

// A DIB inside a record: info and bits offsets from the record start, both bounded by it.
bool recordDIB(const uint8_t* rec, size_t recSize, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits,
               uint32_t cbBits, int32_t maxSide, DecodedImage& dib, bool& bottomUp) {
  if (cbBmi < 12 || offBmi > recSize || cbBmi > recSize - offBmi) return false;
  if (offBits > recSize || cbBits > recSize - offBits) return false;
  Reader r(rec + offBmi, cbBmi);
  uint32_t hs = r.u32le();
  if (hs == 12) {
    bottomUp = true;
  } else {
    r.skip(4);
    bottomUp = r.i32le() > 0;
  }
  if (r.bad) return false;
  return decodeDIB(rec + offBmi, cbBmi, rec + offBits, cbBits, dib, maxSide, false);
}

// ---- enhanced metafiles ------------------------------------------------------------

struct Xform {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
};
Xform multiply(const Xform& a, const Xform& b) {  // a then b
  Xform r;
  r.m11 = a.m11 * b.m11 + a.m12 * b.m21;
  r.m12 = a.m11 * b.m12 + a.m12 * b.m22;
  r.m21 = a.m21 * b.m11 + a.m22 * b.m21;
  r.m22 = a.m21 * b.m12 + a.m22 * b.m22;
  r.dx = a.dx * b.m11 + a.dy * b.m21 + b.dx;
  r.dy = a.dx * b.m12 + a.dy * b.m22 + b.dy;
  return r;
}

struct DCState {
  int mapMode = 1;  // MM_TEXT
  double wox = 0, woy = 0, wex = 1, wey = 1, vox = 0, voy = 0, vex = 1, vey = 1;
  Xform world;
};

struct EmfFrame {
  double bl, bt, bw, bh;  // picture bounds in device pixels
  double pxPerMmX, pxPerMmY;
  double outW, outH;
};

// Logical to output coordinates; false for rotated or sheared transforms.
bool toOutput(const DCState& s, const EmfFrame& f, double x, double y, double& ox, double& oy) {
  if (s.world.m12 != 0 || s.world.m21 != 0) return false;
  double wx = x * s.world.m11 + s.world.dx, wy = y * s.world.m22 + s.world.dy;
  double dx, dy;
  double unitMm = 0;
  switch (s.mapMode) {
    case 2: unitMm = 0.1; break;     // MM_LOMETRIC
    case 3: unitMm = 0.01; break;    // MM_HIMETRIC
    case 4: unitMm = 0.254; break;   // MM_LOENGLISH
    case 5: unitMm = 0.0254; break;  // MM_HIENGLISH
    case 6: unitMm = 25.4 / 1440; break;  // MM_TWIPS
    default: break;
  }
  if (s.mapMode == 7 || s.mapMode == 8) {  // isotropic, anisotropic
    if (s.wex == 0 || s.wey == 0) return false;
    dx = (wx - s.wox) * s.vex / s.wex + s.vox;
    dy = (wy - s.woy) * s.vey / s.wey + s.voy;
  } else if (unitMm > 0) {
    dx = (wx - s.wox) * unitMm * f.pxPerMmX + s.vox;
    dy = -(wy - s.woy) * unitMm * f.pxPerMmY + s.voy;
  } else {
    dx = wx - s.wox + s.vox;
    dy = wy - s.woy + s.voy;
  }
  ox = (dx - f.bl) * f.outW / f.bw;
  oy = (dy - f.bt) * f.outH / f.bh;
  return true;
}

float f32(Reader& r) {
  uint32_t u = r.u32le();
  float v;
  std::memcpy(&v, &u, 4);
  return std::isfinite(v) ? v : 0.0f;
}

Xform readXform(Reader& r) {
  Xform x;
  x.m11 = f32(r);
  x.m12 = f32(r);
  x.m21 = f32(r);
  x.m22 = f32(r);
  x.dx = f32(r);
  x.dy = f32(r);
  return x;
}

}  // namespace

bool decodeEMF(const uint8_t* d, size_t n, DecodedImage& img, const DecodeOptions& o) {
  Reader h(d, n);
  h.skip(4);
  uint32_t hsize = h.u32le();
  int32_t bl = h.i32le(), bt = h.i32le(), br = h.i32le(), bb = h.i32le();
  int32_t fl = h.i32le(), ft = h.i32le(), fr = h.i32le(), fb = h.i32le();
  h.seek(72);
  int32_t devX = h.i32le(), devY = h.i32le(), mmX = h.i32le(), mmY = h.i32le();
  if (h.bad || hsize < 88 || hsize > n) return false;
  EmfFrame f;
  f.pxPerMmX = (devX > 0 && mmX > 0) ? double(devX) / mmX : 96 / 25.4;
  f.pxPerMmY = (devY > 0 && mmY > 0) ? double(devY) / mmY : 96 / 25.4;
  if (br >= bl && bb >= bt && (int64_t(br) - bl) < (int64_t(1) << 24) && (int64_t(bb) - bt) < (int64_t(1) << 24)) {
    f.bl = bl;
    f.bt = bt;
    f.bw = double(int64_t(br) - bl + 1);
    f.bh = double(int64_t(bb) - bt + 1);
  } else if (fr > fl && fb > ft) {  // frame in hundredths of a millimetre
    f.bl = fl / 100.0 * f.pxPerMmX;
    f.bt = ft / 100.0 * f.pxPerMmY;
    f.bw = (double(fr) - fl) / 100.0 * f.pxPerMmX;
    f.bh = (double(fb) - ft) / 100.0 * f.pxPerMmY;
  } else {
    return false;
  }
  int64_t tw, th;
  if (o.metafileWidth > 0 && o.metafileHeight > 0) {
    tw = o.metafileWidth;
    th = o.metafileHeight;
  } else {
    tw = int64_t(std::llround(std::min(f.bw, 1e9)));
    th = int64_t(std::llround(std::min(f.bh, 1e9)));
  }
  if (!sidesOk(tw, th, o.maxSide) || !(f.bw > 0) || !(f.bh > 0)) return false;
  f.outW = double(tw);
  f.outH = double(th);
  DecodedImage tmp;
  if (!allocImage(tmp, tw, th, o.maxSide)) return false;
  tmp.bitsPerPixel = 24;
  fill(tmp, o.metafileBackground);
  Painter pt{tmp, uint64_t(tw) * uint64_t(th) * 16 + (uint64_t(1) << 24)};
  DCState s;
  std::vector<DCState> saved;

  size_t pos = 0;
  bool ended = false;  // a file cut short lacks its end record
  for (uint32_t count = 0; count < kMaxRecords && pos + 8 <= n; ++count) {
    Reader r(d + pos, n - pos);
    uint32_t type = r.u32le(), size = r.u32le();
    if (size < 8 || (size & 3) || size > n - pos) return false;
    const uint8_t* rec = d + pos;
    Reader a(rec, size);
    a.skip(8);
    if (type == 14) {  // EMR_EOF
      ended = true;
      break;
    }
    switch (type) {
      case 17: s.mapMode = a.i32le(); break;                       // SETMAPMODE
      case 9: s.wex = a.i32le(); s.wey = a.i32le(); break;          // SETWINDOWEXTEX
      case 10: s.wox = a.i32le(); s.woy = a.i32le(); break;         // SETWINDOWORGEX
      case 11: s.vex = a.i32le(); s.vey = a.i32le(); break;         // SETVIEWPORTEXTEX
      case 12: s.vox = a.i32le(); s.voy = a.i32le(); break;         // SETVIEWPORTORGEX
      case 35: s.world = readXform(a); break;                       // SETWORLDTRANSFORM
      case 36: {                                                    // MODIFYWORLDTRANSFORM
        Xform x = readXform(a);
        uint32_t mode = a.u32le();
        if (mode == 1) s.world = Xform{};
        else if (mode == 2) s.world = multiply(x, s.world);
        else if (mode == 3) s.world = multiply(s.world, x);
        else if (mode == 4) s.world = x;
        break;
      }
      case 33:  // SAVEDC
        if (saved.size() < 1024) saved.push_back(s);
        break;
      case 34: {  // RESTOREDC, relative
        int32_t k = a.i32le();
        if (k < 0 && size_t(-int64_t(k)) <= saved.size()) {
          saved.resize(saved.size() - size_t(-int64_t(k)) + 1);
          s = saved.back();
          saved.pop_back();
        }
        break;
      }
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
        if (!recordDIB(rec, size, offBmi, cbBmi, offBits, cbBits, o.maxSide, dib, bottomUp)) break;
        double syTop = bottomUp ? double(dib.height) - ys - cys : ys;
        double x0, y0, x1, y1;
        if (toOutput(s, f, xd, yd, x0, y0) && toOutput(s, f, double(xd) + cxd, double(yd) + cyd, x1, y1))
          drawBitmap(pt, dib, xs, syTop, cxs, cys, x0, y0, x1, y1, false, 255);
        break;
      }
      case 76:    // BITBLT
      case 77:    // STRETCHBLT
      case 114: { // ALPHABLEND
        a.seek(24);
        int32_t xd = a.i32le(), yd = a.i32le(), cxd = a.i32le(), cyd = a.i32le();
        uint32_t rop = a.u32le();
        int32_t xs = a.i32le(), ys = a.i32le();
        a.skip(24 + 4 + 4);  // source transform, background colour, usage
        uint32_t offBmi = a.u32le(), cbBmi = a.u32le(), offBits = a.u32le(), cbBits = a.u32le();
        int32_t cxs = cxd, cys = cyd;
        if (type != 76) {
          cxs = a.i32le();
          cys = a.i32le();
        }
        if (a.bad || cbBmi == 0) break;
        bool blend = type == 114;
        uint8_t constAlpha = 255;
        if (blend) {
          constAlpha = uint8_t(rop >> 16);
          if (!((rop >> 24) & 1)) blend = false;  // no per-pixel alpha: a plain copy
        } else if (rop != kSrcCopy) {
          break;
        }
        DecodedImage dib;
        bool bottomUp;
        if (!recordDIB(rec, size, offBmi, cbBmi, offBits, cbBits, o.maxSide, dib, bottomUp)) break;
        double x0, y0, x1, y1;
        if (toOutput(s, f, xd, yd, x0, y0) && toOutput(s, f, double(xd) + cxd, double(yd) + cyd, x1, y1))
          drawBitmap(pt, dib, xs, ys, cxs, cys, x0, y0, x1, y1, blend, constAlpha);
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
        if (!recordDIB(rec, size, offBmi, cbBmi, offBits, cbBits, o.maxSide, dib, bottomUp)) break;
        if (start != 0 || scans != uint32_t(dib.height)) break;
        double syTop = bottomUp ? double(dib.height) - ys - cys : ys;
        double x0, y0, x1, y1;
        if (toOutput(s, f, xd, yd, x0, y0) && toOutput(s, f, double(xd) + cxs, double(yd) + cys, x1, y1))
          drawBitmap(pt, dib, xs, syTop, cxs, cys, x0, y0, x1, y1, false, 255);
        break;
      }
      default: break;
    }
    pos += size;
  }
  if (!ended) return false;
  img = std::move(tmp);
  return true;
}

// ---- Windows metafiles -------------------------------------------------------------

bool looksLikeWMF(const uint8_t* d, size_t n) {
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
    wex = double(rr) - l;
    wey = double(b) - t;
    h.seek(22);
  }
  size_t start = h.pos;
  h.skip(2);
  uint16_t hsWords = h.u16le();
  if (h.bad || hsWords != 9) return false;
  size_t first = start + 18;
  if (first > n) return false;

  // Without a placeable header the frame is the first window the file sets up.
  if (!placeable || wex == 0 || wey == 0) {
    bool haveOrg = false, haveExt = false;
    size_t pos = first;
    for (uint32_t count = 0; count < kMaxRecords && pos + 6 <= n && !(haveOrg && haveExt); ++count) {
      Reader r(d + pos, n - pos);
      uint32_t words = r.u32le();
      uint16_t fn = r.u16le();
      if (words < 3 || uint64_t(words) * 2 > n - pos) return false;
      if (fn == 0) break;
      if (fn == 0x020B && !haveOrg) {
        woy = r.i16le();
        wox = r.i16le();
        haveOrg = true;
      } else if (fn == 0x020C && !haveExt) {
        wey = r.i16le();
        wex = r.i16le();
        haveExt = true;
      }
      pos += size_t(words) * 2;
    }
    if (wex == 0 || wey == 0) return false;
  }
  double nativeW = std::fabs(wex), nativeH = std::fabs(wey);
  if (placeable && unitsPerInch > 0) {
    nativeW = nativeW * 96 / unitsPerInch;
    nativeH = nativeH * 96 / unitsPerInch;
  }
  int64_t tw, th;
  if (o.metafileWidth > 0 && o.metafileHeight > 0) {
    tw = o.metafileWidth;
    th = o.metafileHeight;
  } else {
    tw = std::max<int64_t>(1, std::llround(nativeW));
    th = std::max<int64_t>(1, std::llround(nativeH));
  }
  if (!sidesOk(tw, th, o.maxSide)) return false;
  DecodedImage tmp;
  if (!allocImage(tmp, tw, th, o.maxSide)) return false;
  tmp.bitsPerPixel = 24;
  fill(tmp, o.metafileBackground);
  Painter pt{tmp, uint64_t(tw) * uint64_t(th) * 16 + (uint64_t(1) << 24)};
  // The current window fills the output.
  auto map = [&](double x, double y, double& ox, double& oy) {
    ox = (x - wox) * double(tw) / wex;
    oy = (y - woy) * double(th) / wey;
  };

  size_t pos = first;
  bool ended = false;
  for (uint32_t count = 0; count < kMaxRecords && pos + 6 <= n; ++count) {
    Reader r(d + pos, n - pos);
    uint32_t words = r.u32le();
    uint16_t fn = r.u16le();
    if (words < 3 || uint64_t(words) * 2 > n - pos) return false;
    size_t size = size_t(words) * 2;
    const uint8_t* rec = d + pos;
    if (fn == 0) {
      ended = true;
      break;
    }
    Reader a(rec, size);
    a.skip(6);
    switch (fn) {
      case 0x020B: {
        double y = a.i16le(), x = a.i16le();
        if (!a.bad) {
          woy = y;
          wox = x;
        }
        break;
      }
      case 0x020C: {
        double y = a.i16le(), x = a.i16le();
        if (!a.bad && x != 0 && y != 0) {
          wey = y;
          wex = x;
        }
        break;
      }
      case 0x0F43:    // STRETCHDIB
      case 0x0B41:    // DIBSTRETCHBLT
      case 0x0940:    // DIBBITBLT
      case 0x0D33: {  // SETDIBTODEV
        uint32_t rop = kSrcCopy;
        int32_t sh, sw, ys, xs, dh, dw, yd, xd;
        bool dibRows = false;  // source y measured from the bottom of a bottom-up DIB
        if (fn == 0x0D33) {
          a.u16le();
          uint16_t scans = a.u16le(), startScan = a.u16le();
          ys = a.i16le(); xs = a.i16le(); sh = a.i16le(); sw = a.i16le();
          yd = a.i16le(); xd = a.i16le();
          dh = sh;
          dw = sw;
          dibRows = true;
          if (startScan != 0) break;
          (void)scans;
        } else {
          rop = a.u32le();
          if (fn == 0x0F43) {
            a.u16le();
            dibRows = true;
          }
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
        size_t dibAt = a.pos;
        if (dibAt >= size) break;
        // The DIB: its header, colour table and bits run to the end of the record.
        Reader ir(rec + dibAt, size - dibAt);
        uint32_t hs = ir.u32le();
        if (ir.bad || hs < 12 || hs > size - dibAt) break;
        size_t infoLen = size - dibAt;
        size_t bitsAt;
        {
          int bpp, clr = 0, comp = 0;
          bool bottomUp = true;
          if (hs == 12) {
            ir.skip(4);
            ir.u16le();
            bpp = ir.u16le();
          } else {
            ir.skip(4);
            bottomUp = ir.i32le() > 0;
            ir.u16le();
            bpp = ir.u16le();
            comp = int(ir.u32le());
            ir.skip(12);
            clr = int(ir.u32le());
          }
          if (ir.bad) break;
          size_t pal = bpp <= 8 ? (clr > 0 && clr < (1 << bpp) ? size_t(clr) : size_t(1) << bpp) : 0;
          size_t masks = (comp == 3 && hs == 40) ? 12 : (comp == 6 && hs == 40) ? 16 : 0;
          bitsAt = hs + masks + pal * (hs == 12 ? 3 : 4);
          if (bitsAt > infoLen) break;
          if (!bottomUp) dibRows = false;
        }
        DecodedImage dib;
        if (!decodeDIB(rec + dibAt, infoLen, rec + dibAt + bitsAt, infoLen - bitsAt, dib, o.maxSide, false))
          break;
        double syTop = dibRows ? double(dib.height) - ys - sh : ys;
        double x0, y0, x1, y1;
        map(xd, yd, x0, y0);
        map(double(xd) + dw, double(yd) + dh, x1, y1);
        drawBitmap(pt, dib, xs, syTop, sw, sh, x0, y0, x1, y1, false, 255);
        break;
      }
      default: break;
    }
    pos += size;
  }
  if (!ended) return false;
  img = std::move(tmp);
  return true;
}

}  // namespace codec

bool encodeEMF24(const uint8_t* rgb, int32_t w, int32_t h, std::vector<uint8_t>& out) {
  if (!rgb || !codec::encodeSidesOk(w, h, 32767)) return false;
  try {
    using codec::put32le;
    size_t W = size_t(w), H = size_t(h);
    size_t stride = (W * 3 + 3) & ~size_t(3);
    size_t bitsBytes = stride * H;
    const size_t headerSize = 108, dibRecHead = 80, bmiSize = 40, eofSize = 20;
    size_t dibRecSize = dibRecHead + bmiSize + bitsBytes;
    size_t total = headerSize + dibRecSize + eofSize;
    if (total > 0xFFFFFFFFu) return false;
    // Reference device: 96 pixels per inch, so the frame is the picture's size at 96 dpi.
    const int32_t devW = 1920, devH = 1080;
    const int32_t mmW = 508, mmH = 286;  // 1920 and 1080 pixels at 96 per inch
    double umPerPx = 25400.0 / 96.0;
    int32_t frameR = int32_t(std::llround(W * umPerPx / 10.0)) - 1;
    int32_t frameB = int32_t(std::llround(H * umPerPx / 10.0)) - 1;
    std::vector<uint8_t> o;
    o.reserve(total);
    // EMR_HEADER
    put32le(o, 1);
    put32le(o, uint32_t(headerSize));
    put32le(o, 0);
    put32le(o, 0);
    put32le(o, uint32_t(w - 1));
    put32le(o, uint32_t(h - 1));
    put32le(o, 0);
    put32le(o, 0);
    put32le(o, uint32_t(frameR));
    put32le(o, uint32_t(frameB));
    put32le(o, 0x464D4520);  // " EMF"
    put32le(o, 0x00010000);
    put32le(o, uint32_t(total));
    put32le(o, 3);  // records
    codec::put16le(o, 1);  // handles
    codec::put16le(o, 0);
    put32le(o, 0);  // description
    put32le(o, 0);
    put32le(o, 0);  // palette entries
    put32le(o, uint32_t(devW));
    put32le(o, uint32_t(devH));
    put32le(o, uint32_t(mmW));
    put32le(o, uint32_t(mmH));
    put32le(o, 0);  // pixel format
    put32le(o, 0);
    put32le(o, 0);  // OpenGL
    put32le(o, uint32_t(mmW * 1000));
    put32le(o, uint32_t(mmH * 1000));
    // EMR_STRETCHDIBITS
    put32le(o, 81);
    put32le(o, uint32_t(dibRecSize));
    put32le(o, 0);
    put32le(o, 0);
    put32le(o, uint32_t(w - 1));
    put32le(o, uint32_t(h - 1));
    put32le(o, 0);  // dest x, y
    put32le(o, 0);
    put32le(o, 0);  // src x, y
    put32le(o, 0);
    put32le(o, uint32_t(w));
    put32le(o, uint32_t(h));
    put32le(o, uint32_t(dibRecHead));
    put32le(o, uint32_t(bmiSize));
    put32le(o, uint32_t(dibRecHead + bmiSize));
    put32le(o, uint32_t(bitsBytes));
    put32le(o, 0);  // DIB_RGB_COLORS
    put32le(o, codec::kSrcCopy);
    put32le(o, uint32_t(w));
    put32le(o, uint32_t(h));
    put32le(o, 40);
    put32le(o, uint32_t(w));
    put32le(o, uint32_t(h));
    codec::put16le(o, 1);
    codec::put16le(o, 24);
    put32le(o, 0);
    put32le(o, uint32_t(bitsBytes));
    put32le(o, 0);
    put32le(o, 0);
    put32le(o, 0);
    put32le(o, 0);
    size_t bitsAt = o.size();
    o.resize(bitsAt + bitsBytes, 0);
    for (size_t y = 0; y < H; ++y) {
      const uint8_t* s = rgb + (H - 1 - y) * W * 3;
      uint8_t* dst = o.data() + bitsAt + y * stride;
      for (size_t x = 0; x < W; ++x) {
        dst[x * 3] = s[x * 3 + 2];
        dst[x * 3 + 1] = s[x * 3 + 1];
        dst[x * 3 + 2] = s[x * 3];
      }
    }
    // EMR_EOF
    put32le(o, 14);
    put32le(o, uint32_t(eofSize));
    put32le(o, 0);
    put32le(o, 16);
    put32le(o, uint32_t(eofSize));
    out.swap(o);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace pf
