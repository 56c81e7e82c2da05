// The transform list, its maps and the quadrilateral warp (formats and algebra in
// transform.h). process() maps a row at a time and samples it with a row sampler
// specialised by channel count and sampling; processReference() maps and samples pixel by
// pixel through the generic sampler; both give the same bytes.
#include "platform/host/position_hash.h"
#include "platform/transform/transform.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/host/fast_paths.h"
#include "platform/host/memory.h"
#include "platform/transform/sampler.h"

namespace pf {
namespace tdetail {

// The table is built on the first call, and the language makes that initialisation happen once
// even with several threads. The returned pointer refers to static storage and stays valid.
const int32_t (*cubicWeights())[4] {
  static const auto* table = [] {
    static int32_t t[256][4];
    for (int f = 0; f < 256; ++f) {
      const double x = f / 256.0;
      // Weights for the pixels at offsets -1, 0, 1 and 2 from the floor. At f = 128 they are
      // -0.0625, 0.5625, 0.5625, -0.0625, stored as -128, 1152, 1152, -128.
      const double w[4] = {((-0.5 * x + 1.0) * x - 0.5) * x, (1.5 * x - 2.5) * x * x + 1.0,
                           ((-1.5 * x + 2.0) * x + 0.5) * x, (0.5 * x - 0.5) * x * x};
      int32_t sum = 0;
      for (int k = 0; k < 4; ++k) {
        t[f][k] = int32_t(std::floor(w[k] * 2048.0 + 0.5));
        sum += t[f][k];
      }
      // An exact sum of 2048 keeps flat areas unchanged: four pixels of 100 give (100 x 2048 +
      // 1024) >> 11 = 100. A sum off by a little could shift the result.
      t[f][f < 128 ? 1 : 2] += 2048 - sum;  // the largest weight takes the rounding
    }
    return t;
  }();
  return table;
}

}  // namespace tdetail

using namespace tdetail;

// Fallback for maps without a row form of their own: one virtual call per pixel, with destination
// columns starting at x0.
void InverseMap::mapRow(int32_t y, int32_t x0, int32_t n, float* sx, float* sy) const noexcept {
  for (int32_t i = 0; i < n; ++i) mapPoint(double(x0 + i), double(y), sx[i], sy[i]);
}

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
// NaN marks a pixel without a source. The chained maps skip it and fixedPoint rejects it, so the
// mark survives from any map to the sampler.
const float kNoSource = std::nanf("");

// Sines by table: 4096 steps a turn, linear between (within 3e-7 of the true sine). The
// argument is in turns; from 2^52 on (tiny periods) it is a whole turn, sine 0.
struct SineTable {
  // One entry more than the steps in a turn, so that v[i + 1] exists for the last step, i = 4095.
  double v[4097];
  SineTable() {
    for (int i = 0; i <= 4096; ++i) v[i] = std::sin(2.0 * kPi * i / 4096.0);
  }
};
const SineTable& sineTable() {
  static const SineTable t;
  return t;
}
inline double sinTurns(double turns) {
  // From 2^52 on every double is a whole number of turns; NaN and infinities give 0 too.
  if (!(std::fabs(turns) < 4503599627370496.0)) return 0.0;
  // The cast truncates toward zero, so negative angles leave a negative fraction that the next
  // line lifts by one turn: -1.25 becomes -0.25, then 0.75.
  double f = turns - double(int64_t(turns));
  if (f < 0) f += 1.0;
  if (f >= 1.0) f = 0.0;  // a hair below a whole turn rounds up to it
  // With f below 1, p stays below 4096 and i is at most 4095, which keeps both table reads in
  // range.
  const double p = f * 4096.0;
  const int32_t i = int32_t(p);
  const double* v = sineTable().v;
  return v[i] + (v[i + 1] - v[i]) * (p - double(i));
}
inline double cosTurns(double turns) { return sinTurns(turns + 0.25); }
// Factor from radians to turns, for the maps that hold their angle in radians.
constexpr double kTurn = 1.0 / (2.0 * kPi);

// Maps NaN to nanValue before the range test, because NaN would pass both comparisons and come
// back unchanged. Infinities end at lo or hi.
double clampReal(double v, double lo, double hi, double nanValue) {
  if (v != v) return nanValue;
  return v < lo ? lo : (v > hi ? hi : v);
}

// Each map's row form is its point form in a loop the compiler can see through.
template <class D>
class MapBase : public InverseMap {
 public:
  void mapPoint(double x, double y, float& sx, float& sy) const noexcept override {
    // The derived class is known at compile time, so point() is called without virtual dispatch. A
    // derived map has to supply point() as a const method with this signature.
    static_cast<const D*>(this)->point(x, y, sx, sy);
  }
  void mapRow(int32_t y, int32_t x0, int32_t n, float* sx, float* sy) const noexcept override {
    const D& d = *static_cast<const D*>(this);
    for (int32_t i = 0; i < n; ++i) d.point(double(x0 + i), double(y), sx[i], sy[i]);
  }
};

// A map about a centre with a radius.
struct Centred {
  // The centre is measured on pixel indices: width 5 puts cx at 2, width 4 at 1.5, between two
  // pixels. With radius 0, invR is 0 rather than infinite, and the strict inside tests against r
  // or r2 then hold for no pixel, so maps relying on them fall back to identity.
  double cx = 0, cy = 0, r = 0, r2 = 0, invR = 0;
  Centred(int32_t w, int32_t h, double radius, double xo, double yo) {
    cx = (w - 1) * 0.5 + clampReal(xo, -1e6, 1e6, 0);
    cy = (h - 1) * 0.5 + clampReal(yo, -1e6, 1e6, 0);
    r = clampReal(radius, 0, 1e6, 0);
    r2 = r * r;
    invR = r > 0 ? 1.0 / r : 0;
  }
};

inline void identity(double x, double y, float& sx, float& sy) {
  sx = float(x);
  sy = float(y);
}

class EllipticalMap : public MapBase<EllipticalMap> {
 public:
  // The shared centre gets radius 0 because the ellipse carries its own two radii; just cx and cy
  // of c_ are used.
  EllipticalMap(int32_t w, int32_t h, double rx, double ry, double xo, double yo, int32_t mode)
      : c_(w, h, 0, xo, yo), rx_(clampReal(rx, 0, 1e6, 0)), ry_(clampReal(ry, 0, 1e6, 0)), mode_(mode) {}
  void point(double x, double y, float& sx, float& sy) const {
    const double dx = x - c_.cx, dy = y - c_.cy;
    if (!(rx_ > 0 && ry_ > 0)) return identity(x, y, sx, sy);
    const double u = dx / rx_, v = dy / ry_;
    const double rho2 = u * u + v * v;
    // The strict test keeps v x v (or u x u) below 1, so the half chord ch below is not zero when
    // it becomes a divisor, and keeps asin within its domain.
    if (!(rho2 < 1.0)) return identity(x, y, sx, sy);
    const double k = 2.0 / kPi;
    if (mode_ == 0) {
      // Mode 0 works along the row: ch is half the row's chord inside the ellipse, as a fraction
      // of rx. On the middle row, u = 0.5 gives asin(0.5) x 2 / pi = 1/3, so the pixel reads
      // nearer the centre and the middle looks enlarged.
      const double ch = std::sqrt(1.0 - v * v);
      sx = float(c_.cx + k * std::asin(u / ch) * ch * rx_);
      sy = float(y);
    } else if (mode_ == 1) {
      const double ch = std::sqrt(1.0 - u * u);
      sx = float(x);
      sy = float(c_.cy + k * std::asin(v / ch) * ch * ry_);
    } else {
      const double rho = std::sqrt(rho2);
      // At the centre asin(rho) / rho would be 0 / 0; its limit is 1, which leaves k. At the rim s
      // reaches 1, so the effect meets the untouched surroundings without a jump.
      const double s = rho > 0 ? k * std::asin(rho) / rho : k;
      sx = float(c_.cx + dx * s);
      sy = float(c_.cy + dy * s);
    }
  }

 private:
  Centred c_;
  double rx_, ry_;
  int32_t mode_;
};

class LensMap : public MapBase<LensMap> {
 public:
  LensMap(int32_t w, int32_t h, double radius, double xo, double yo) : c_(w, h, radius, xo, yo) {}
  void point(double x, double y, float& sx, float& sy) const {
    const double dx = x - c_.cx, dy = y - c_.cy, d2 = dx * dx + dy * dy;
    if (!(d2 < c_.r2)) return identity(x, y, sx, sy);
    // The scale runs from 0.5 at the centre, a twofold enlargement, to 1 at the rim, where it
    // joins the identity outside. At d2 = 0.75 r2 the root is 0.5 and s is 0.75.
    const double s = 1.0 - 0.5 * std::sqrt(1.0 - d2 / c_.r2);
    sx = float(c_.cx + dx * s);
    sy = float(c_.cy + dy * s);
  }

 private:
  Centred c_;
};

// Seeded value noise in [-1, 1]: hashed lattice values, smoothstep between.
inline double lattice(uint64_t seed, int64_t x, int64_t y) {
  // Dropping 11 bits leaves 53, which a double holds exactly; scaling by 2 / 2^53 and subtracting
  // 1 gives a value from -1 up to just below 1.
  return double(positionHash(seed, x, y) >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}
// Two value noises over the same lattice cells, with the corner values of the last cell
// kept: neighbouring pixels share a cell.
struct Cell {
  // The starting indices stand for an empty cell, so the first lookup computes its corners.
  // Entries 0..3 of v belong to the first noise and 4..7 to the second.
  int64_t ix = INT64_MIN, iy = INT64_MIN;
  double v[8] = {};
};
inline double floorOf(double v) {
  // The cast rounds toward zero, so negative fractions need one less: -0.3 truncates to 0 and then
  // becomes -1. The value must fit an int64_t.
  const double t = double(int64_t(v));
  return t > v ? t - 1.0 : t;
}
void valueNoise2(uint64_t seedA, uint64_t seedB, double x, double y, Cell& k, double& na, double& nb) {
  const double fx = floorOf(x), fy = floorOf(y);
  const int64_t ix = int64_t(fx), iy = int64_t(fy);
  double tx = x - fx, ty = y - fy;
  // Smoothstep has zero slope at both ends, so adjoining cells meet without a crease: 0.25 becomes
  // 0.0625 x 2.5 = 0.15625.
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  // The cell remembers its position but not the seeds. A Cell must therefore be used with one pair
  // of seeds, or stale corner values would be taken as current.
  if (ix != k.ix || iy != k.iy) {
    k.ix = ix;
    k.iy = iy;
    const uint64_t seeds[2] = {seedA, seedB};
    for (int s = 0; s < 2; ++s) {
      k.v[4 * s + 0] = lattice(seeds[s], ix, iy);
      k.v[4 * s + 1] = lattice(seeds[s], ix + 1, iy);
      k.v[4 * s + 2] = lattice(seeds[s], ix, iy + 1);
      k.v[4 * s + 3] = lattice(seeds[s], ix + 1, iy + 1);
    }
  }
  const double* v = k.v;
  // For each noise the top and bottom edges are blended in x first, and the two results are then
  // blended in y.
  const double ta = v[0] + (v[1] - v[0]) * tx, ba = v[2] + (v[3] - v[2]) * tx;
  const double tb = v[4] + (v[5] - v[4]) * tx, bb = v[6] + (v[7] - v[6]) * tx;
  na = ta + (ba - ta) * ty;
  nb = tb + (bb - tb) * ty;
}

class MarbleMap : public MapBase<MarbleMap> {
 public:
  // The later members are computed from amount_, sx_ and sy_, and members initialise in
  // declaration order, so those three must stay declared first. A scale of at least 1 keeps the
  // reciprocals finite.
  MarbleMap(double amount, double scaleX, double scaleY, uint64_t seed)
      : amount_(clampReal(amount, 0, 10, 0)),
        sx_(clampReal(scaleX, 1, 1e4, 1)),
        sy_(clampReal(scaleY, 1, 1e4, 1)),
        seed_(seed), invX_(1.0 / sx_), invY_(1.0 / sy_), qx_(sx_ * 0.25), qy_(sy_ * 0.25), half_(amount_ * 0.5) {}
  void point(double x, double y, float& sx, float& sy) const {
    // A single point starts with an empty cell. It costs eight hashes but gives the same result as
    // the row form, where the cell just saves repeated work.
    Cell k;
    point(x, y, sx, sy, k);
  }
  // t / (2 pi) = amount n / 2 turns.
  void point(double x, double y, float& sx, float& sy, Cell& k) const {
    double n1, n2;
    // Altering the seed for the second noise gives the x and y shifts different patterns over the
    // same lattice.
    valueNoise2(seed_, seed_ ^ 0x5DEECE66Dull, x * invX_, y * invY_, k, n1, n2);
    // The shift is at most a quarter of the scale. With amount 2, scale 40 and n1 = 0.25, half_ x
    // n1 is a quarter turn, so the pixel reads 10 columns to the right.
    sx = float(x + qx_ * sinTurns(half_ * n1));
    sy = float(y + qy_ * sinTurns(half_ * n2));
  }
  void mapRow(int32_t y, int32_t x0, int32_t n, float* sx, float* sy) const noexcept override {
    // The cell lives on the stack, not in the map, so the const map holds no changing state
    // between calls.
    Cell k;
    for (int32_t i = 0; i < n; ++i) point(double(x0 + i), double(y), sx[i], sy[i], k);
  }

 private:
  double amount_, sx_, sy_;
  uint64_t seed_;
  double invX_, invY_, qx_, qy_, half_;
};

class OffsetMap : public MapBase<OffsetMap> {
 public:
  // Wrap 1 wraps both axes, 2 just the columns, 3 just the rows, and other values neither. The
  // offsets are limited to a million either way and kept as int64_t for the index arithmetic.
  OffsetMap(int32_t w, int32_t h, int32_t xo, int32_t yo, int32_t wrap)
      : w_(w), h_(h), xo_(xo < -1000000 ? -1000000 : (xo > 1000000 ? 1000000 : xo)),
        yo_(yo < -1000000 ? -1000000 : (yo > 1000000 ? 1000000 : yo)),
        wrapX_(wrap == 1 || wrap == 2), wrapY_(wrap == 1 || wrap == 3) {}
  void point(double x, double y, float& sx, float& sy) const {
    // This map works on whole pixels: a fractional point from another map in the list loses its
    // fraction, toward zero.
    int64_t ix = int64_t(x) - xo_, iy = int64_t(y) - yo_;
    // The remainder takes the sign of its left operand, so a width is added and reduced again:
    // with w_ = 10, column -3 gives -3, then 7.
    if (wrapX_) ix = ((ix % w_) + w_) % w_;
    if (wrapY_) iy = ((iy % h_) + h_) % h_;
    if (ix < 0 || ix >= w_ || iy < 0 || iy >= h_) {
      sx = sy = kNoSource;
      return;
    }
    sx = float(ix);
    sy = float(iy);
  }
  // The point form without a division per pixel: the wrapped column steps by one.
  void mapRow(int32_t y, int32_t x0, int32_t n, float* sx, float* sy) const noexcept override {
    int64_t iy = int64_t(y) - yo_;
    if (wrapY_) iy = ((iy % h_) + h_) % h_;
    // The row is the same for the whole run, so its range test is made once.
    const bool rowIn = iy >= 0 && iy < h_;
    int64_t ix = int64_t(x0) - xo_;
    if (wrapX_) ix = ((ix % w_) + w_) % w_;
    for (int32_t i = 0; i < n; ++i) {
      if (rowIn && ix >= 0 && ix < w_) {
        sx[i] = float(ix);
        sy[i] = float(iy);
      } else {
        sx[i] = sy[i] = kNoSource;
      }
      // The increment must come before the wrap test so that it happens for each pixel. Without
      // wrapping, ix runs on past w_ and the remaining pixels get no source.
      if (++ix == w_ && wrapX_) ix = 0;
    }
  }

 private:
  int64_t w_, h_, xo_, yo_;
  bool wrapX_, wrapY_;
};

class PinchMap : public MapBase<PinchMap> {
 public:
  PinchMap(int32_t w, int32_t h, double radius, double amount, double xo, double yo)
      : c_(w, h, radius, xo, yo), k_(clampReal(amount, 0, 100, 0) / 100.0) {}
  void point(double x, double y, float& sx, float& sy) const {
    const double dx = x - c_.cx, dy = y - c_.cy, d2 = dx * dx + dy * dy;
    // The centre is left out because its sine is 0 and would be divided by below.
    if (!(d2 < c_.r2) || d2 == 0 || k_ == 0) return identity(x, y, sx, sy);
    const double rho = std::sqrt(d2) * c_.invR;
    // At the rim the sine is 1 and s is 1, joining the identity outside. With k_ = 1 and rho = 1/3
    // the sine is 0.5 and s is 2: the pixel reads twice as far out, which draws the picture in
    // toward the centre.
    const double s = 1.0 - k_ + k_ / sinTurns(0.25 * rho);
    sx = float(c_.cx + dx * s);
    sy = float(c_.cy + dy * s);
  }

 private:
  Centred c_;
  double k_;
};

// Strength of the ripple at rho, the distance as a fraction of the radius. Kinds 1, 2 and 4 fall
// from 1 at the centre to 0 at the rim, 3 peaks halfway, and other kinds stay at 1, so the ripple
// may then end in a step at the rim.
double falloffOf(int32_t kind, double rho) {
  switch (kind) {
    case 1: return 1.0 - rho;
    case 2: return (1.0 - rho) * (1.0 - rho);
    case 3: return sinTurns(0.5 * rho);
    case 4: return cosTurns(0.25 * rho);
    default: return 1.0;
  }
}

class RippleMap : public MapBase<RippleMap> {
 public:
  RippleMap(int32_t w, int32_t h, double radius, double amount, double period, double xo, double yo,
            int32_t falloff)
      : c_(w, h, radius, xo, yo), a_(clampReal(amount, 0, 1000, 0) * 0.25), p_(clampReal(period, 0, 1e4, 0)),
        falloff_(falloff) {}
  void point(double x, double y, float& sx, float& sy) const {
    const double dx = x - c_.cx, dy = y - c_.cy, d2 = dx * dx + dy * dy;
    // The tests for d2 and p_ guard the divisions by d and p_ below.
    if (!(d2 < c_.r2) || d2 == 0 || !(p_ > 0) || a_ == 0) return identity(x, y, sx, sy);
    const double d = std::sqrt(d2);
    // Moves the pixel along its own ray. With amount 8 (a_ = 2), period 40, d = 10 and constant
    // falloff, the sine is 1, nd is 12 and s is 1.2.
    const double nd = d + a_ * falloffOf(falloff_, d * c_.invR) * sinTurns(d / p_);
    const double s = nd / d;
    sx = float(c_.cx + dx * s);
    sy = float(c_.cy + dy * s);
  }

 private:
  Centred c_;
  double a_, p_;
  int32_t falloff_;
};

// Rotates the offset from the centre by theta radians and reads the source there: a quarter turn
// takes the offset (1, 0) to (0, 1). Sine and cosine come from the table, so both ways of
// processing use the same values.
inline void turn(const Centred& c, double dx, double dy, double theta, float& sx, float& sy) {
  const double sn = sinTurns(theta * kTurn), cs = cosTurns(theta * kTurn);
  sx = float(c.cx + dx * cs - dy * sn);
  sy = float(c.cy + dx * sn + dy * cs);
}

class SpinMap : public MapBase<SpinMap> {
 public:
  SpinMap(int32_t w, int32_t h, double radius, double angle, double xo, double yo)
      : c_(w, h, radius, xo, yo), a_(clampReal(angle, -3600, 3600, 0) * kDeg) {}
  void point(double x, double y, float& sx, float& sy) const {
    const double dx = x - c_.cx, dy = y - c_.cy, d2 = dx * dx + dy * dy;
    if (!(d2 < c_.r2) || a_ == 0) return identity(x, y, sx, sy);
    // The angle falls with the square of the distance left to the rim, so it fades out smoothly:
    // halfway out, t is 0.5 and a quarter of the full angle remains.
    const double t = 1.0 - std::sqrt(d2) * c_.invR;
    turn(c_, dx, dy, a_ * t * t, sx, sy);
  }

 private:
  Centred c_;
  double a_;
};

class SpinWaveMap : public MapBase<SpinWaveMap> {
 public:
  SpinWaveMap(int32_t w, int32_t h, double radius, double angle, double period, double xo, double yo)
      : c_(w, h, radius, xo, yo), a_(clampReal(angle, -3600, 3600, 0) * kDeg), p_(clampReal(period, 0, 1e4, 0)) {}
  void point(double x, double y, float& sx, float& sy) const {
    const double dx = x - c_.cx, dy = y - c_.cy, d2 = dx * dx + dy * dy;
    if (!(d2 < c_.r2) || a_ == 0 || !(p_ > 0)) return identity(x, y, sx, sy);
    const double d = std::sqrt(d2);
    // The twist swings back and forth once every p_ pixels of distance, and its size falls
    // linearly to 0 at the rim.
    turn(c_, dx, dy, a_ * (1.0 - d * c_.invR) * sinTurns(d / p_), sx, sy);
  }

 private:
  Centred c_;
  double a_, p_;
};

class WaveMap : public MapBase<WaveMap> {
 public:
  // The low bit of style picks cosine over sine, and 2 and 3 shift columns by a wave running down
  // the rows. Unknown styles act as 0.
  WaveMap(double distance, double period, int32_t style)
      : d_(clampReal(distance, 0, 1000, 0)), p_(clampReal(period, 0, 1e4, 0)), style_(style >= 0 && style <= 3 ? style : 0) {}
  void point(double x, double y, float& sx, float& sy) const {
    if (!(p_ > 0) || d_ == 0) return identity(x, y, sx, sy);
    const bool down = style_ >= 2;
    const double t = (down ? y : x) / p_;
    // Just one coordinate moves, by an amount that depends on the other: style 3 with y = 0 reads
    // d_ pixels to the right, since the cosine of 0 is 1.
    const double m = d_ * ((style_ & 1) ? cosTurns(t) : sinTurns(t));
    sx = float(down ? x + m : x);
    sy = float(down ? y : y + m);
  }

 private:
  double d_, p_;
  int32_t style_;
};

class WowMap : public MapBase<WowMap> {
 public:
  WowMap(int32_t w, int32_t h, double radius, int32_t mode) : c_(w, h, radius, 0, 0), mode_(mode) {}
  void point(double x, double y, float& sx, float& sy) const {
    const double dx = x - c_.cx, dy = y - c_.cy;
    if (mode_ == 0) {
      const double d2 = dx * dx + dy * dy;
      if (!(d2 < c_.r2)) return identity(x, y, sx, sy);
      const double rho = std::sqrt(d2) * c_.invR;
      // Distance d is read from d x d / r: with radius 100, a pixel 50 out reads from 25 out. At
      // the rim the factor is 1, so the edge stays continuous.
      sx = float(c_.cx + dx * rho);
      sy = float(c_.cy + dy * rho);
      return;
    }
    // Other modes use a square of half side r, and each axis is scaled by its own distance alone.
    if (!(std::fabs(dx) < c_.r && std::fabs(dy) < c_.r)) return identity(x, y, sx, sy);
    // The product with the absolute value squares the distance but keeps its sign, so both sides
    // of the centre behave alike.
    sx = float(c_.cx + dx * std::fabs(dx) * c_.invR);
    sy = float(c_.cy + dy * std::fabs(dy) * c_.invR);
  }

 private:
  Centred c_;
  int32_t mode_;
};

class ZigZagMap : public MapBase<ZigZagMap> {
 public:
  ZigZagMap(double distance, int32_t period, int32_t direction)
      : d_(clampReal(distance, 0, 1000, 0)), p_(period), down_(direction != 0) {}
  void point(double x, double y, float& sx, float& sy) const {
    if (p_ <= 0 || d_ == 0) return identity(x, y, sx, sy);
    // The quarter period added here starts the triangle wave at zero: position 0 gives a fraction
    // of 0.25 and m = 0, a quarter period on gives m = d_, and three quarters gives m = -d_.
    const double t = (down_ ? y : x) / double(p_) + 0.25;
    const double m = d_ * (1.0 - 4.0 * std::fabs(t - std::floor(t) - 0.5));
    sx = float(down_ ? x + m : x);
    sy = float(down_ ? y : y + m);
  }

 private:
  double d_;
  int32_t p_;
  bool down_;
};

class RandomMap : public MapBase<RandomMap> {
 public:
  RandomMap(int32_t w, int32_t h, int32_t amount, uint64_t seed)
      : w_(w), h_(h), a_(amount < 0 ? 0 : (amount > 1000 ? 1000 : amount)), seed_(seed) {}
  void point(double x, double y, float& sx, float& sy) const {
    const int64_t ix = int64_t(x), iy = int64_t(y);
    if (a_ == 0) return identity(x, y, sx, sy);
    const uint64_t hv = positionHash(seed_, ix, iy);
    // The span is odd so that the shifts are symmetric: with a_ = 2 the remainder 0..4 becomes
    // -2..2. The low half of the hash serves x and the high half y, and the same seed and pixel
    // give the same shift each time.
    const uint64_t span = uint64_t(2 * a_ + 1);
    const int64_t ox = int64_t((hv & 0xFFFFFFFFu) % span) - a_;
    const int64_t oy = int64_t((hv >> 32) % span) - a_;
    const int64_t px = ix + ox, py = iy + oy;
    // Shifts past the border stop at the edge pixel, so the jitter itself does not create pixels
    // without a source.
    sx = float(px < 0 ? 0 : (px >= w_ ? w_ - 1 : px));
    sy = float(py < 0 ? 0 : (py >= h_ ? h_ - 1 : py));
  }

 private:
  int64_t w_, h_, a_;
  uint64_t seed_;
};

template <class M, class... A>
std::unique_ptr<InverseMap> make(A&&... args) {
  // The nothrow form returns null when memory runs out; add() turns that null into false, so the
  // noexcept adders do not throw.
  return std::unique_ptr<InverseMap>(new (std::nothrow) M(std::forward<A>(args)...));
}

// Source points in 1/256 steps must fit an int32: sides up to 2^22.
constexpr int32_t kMaxSide = 1 << 22;

// Checks format and limits but does not compare the two images' sizes; process() and
// processReference() do that themselves, while remap() and polygonWarp() allow different sizes.
// The 1..4 channel test is what guarantees rowSampler a non-null result.
bool sameImages(const ImageView& s, const MutableImageView& d) {
  if (!validImage(s) || !validImage(d)) return false;
  if (s.width > kMaxSide || s.height > kMaxSide || d.width > kMaxSide || d.height > kMaxSide) return false;
  if (s.format.depth != 1 || d.format.depth != 1 || s.format.channels != d.format.channels) return false;
  if (s.format.channels < 1 || s.format.channels > 4) return false;
  return true;
}

// Compares whole byte spans, where the last row ends at its last pixel and not at its padding. Two
// views side by side in one buffer therefore count as overlapping. Call it after sameImages, since
// height - 1 relies on a valid image.
bool disjoint(const ImageView& s, const MutableImageView& d) {
  const uint8_t* s0 = s.data;
  const uint8_t* s1 = s.data + s.rowBytes * size_t(s.height - 1) + size_t(s.width) * s.format.channels;
  const uint8_t* d0 = d.data;
  const uint8_t* d1 = d.data + d.rowBytes * size_t(d.height - 1) + size_t(d.width) * d.format.channels;
  return s1 <= d0 || d1 <= s0;
}

}  // namespace

// Uses w and h of the surrounding method, so an empty size is refused before a map is built, even
// for maps that take no size.
#define PF_ADD(expr)                           \
  do {                                         \
    if (w < 1 || h < 1) return false;          \
    return add(expr);                          \
  } while (0)

bool TransformList::addElliptical(int32_t w, int32_t h, double rx, double ry, double xo, double yo,
                                  int32_t compress) noexcept {
  PF_ADD(make<EllipticalMap>(w, h, rx, ry, xo, yo, compress));
}
bool TransformList::addLens(int32_t w, int32_t h, double radius, double xo, double yo) noexcept {
  PF_ADD(make<LensMap>(w, h, radius, xo, yo));
}
bool TransformList::addMarble(int32_t w, int32_t h, double amount, double scaleX, double scaleY,
                              uint64_t seed) noexcept {
  PF_ADD(make<MarbleMap>(amount, scaleX, scaleY, seed));
}
bool TransformList::addOffset(int32_t w, int32_t h, int32_t xo, int32_t yo, int32_t wrap) noexcept {
  PF_ADD(make<OffsetMap>(w, h, xo, yo, wrap));
}
bool TransformList::addPinch(int32_t w, int32_t h, double radius, double amount, double xo, double yo) noexcept {
  PF_ADD(make<PinchMap>(w, h, radius, amount, xo, yo));
}
bool TransformList::addRipple(int32_t w, int32_t h, double radius, double amount, double period, double xo,
                              double yo, int32_t falloff) noexcept {
  PF_ADD(make<RippleMap>(w, h, radius, amount, period, xo, yo, falloff));
}
bool TransformList::addSpin(int32_t w, int32_t h, double radius, double angle, double xo, double yo) noexcept {
  PF_ADD(make<SpinMap>(w, h, radius, angle, xo, yo));
}
bool TransformList::addSpinWave(int32_t w, int32_t h, double radius, double angle, double period, double xo,
                                double yo) noexcept {
  PF_ADD(make<SpinWaveMap>(w, h, radius, angle, period, xo, yo));
}
bool TransformList::addWave(int32_t w, int32_t h, double distance, double period, int32_t style) noexcept {
  PF_ADD(make<WaveMap>(distance, period, style));
}
bool TransformList::addWow(int32_t w, int32_t h, double radius, int32_t mode) noexcept {
  PF_ADD(make<WowMap>(w, h, radius, mode));
}
bool TransformList::addZigZag(int32_t w, int32_t h, double distance, int32_t period, int32_t direction) noexcept {
  PF_ADD(make<ZigZagMap>(distance, period, direction));
}
bool TransformList::addRandom(int32_t w, int32_t h, int32_t amount, uint64_t seed) noexcept {
  PF_ADD(make<RandomMap>(w, h, amount, seed));
}
#undef PF_ADD

// Takes ownership of the map. False for a null map or when the list cannot grow; the list then
// stays as it was and the map is destroyed.
bool TransformList::add(std::unique_ptr<InverseMap> map) noexcept {
  if (!map) return false;
  try {
    maps_.push_back(std::move(map));
  } catch (...) {
    return false;
  }
  return true;
}

// The maps lead from destination back to source, so the last one added is applied first. With an
// offset added before a lens, the point goes through the lens and its result through the offset.
void TransformList::mapPoint(double x, double y, float& sx, float& sy) const noexcept {
  sx = float(x);
  sy = float(y);
  for (size_t k = maps_.size(); k-- > 0;) {
    // Stops at the no-source mark, because some maps convert the coordinate to an integer and that
    // conversion is undefined for NaN.
    if (sx != sx || sy != sy) return;
    maps_[k]->mapPoint(double(sx), double(sy), sx, sy);
  }
}

bool TransformList::processReference(const ImageView& src, const MutableImageView& dst, Sampling sampling,
                                     uint32_t fillWord) const noexcept {
  // All checks come before the first write, so a refused call leaves dst untouched. Overlap is
  // refused because a pixel may read source rows that were already overwritten.
  if (!sameImages(src, dst) || src.width != dst.width || src.height != dst.height || !disjoint(src, dst))
    return false;
  const int32_t ch = src.format.channels;
  for (int32_t y = 0; y < dst.height; ++y) {
    uint8_t* out = dst.data + dst.rowBytes * size_t(y);
    for (int32_t x = 0; x < dst.width; ++x, out += ch) {
      float sx, sy;
      mapPoint(double(x), double(y), sx, sy);
      int32_t X, Y;
      if (fixedPoint(sx, sy, src.width, src.height, X, Y))
        samplePixel(src, ch, sampling, X, Y, out);
      else
        fillBytes(fillWord, ch, out);
    }
  }
  return true;
}

bool TransformList::process(const ImageView& src, const MutableImageView& dst, Sampling sampling,
                            uint32_t fillWord) const noexcept {
  if (!fastPathsEnabled()) return processReference(src, dst, sampling, fillWord);
  if (!sameImages(src, dst) || src.width != dst.width || src.height != dst.height || !disjoint(src, dst))
    return false;
  const int32_t w = dst.width;
  // One allocation holds both coordinate rows: the first w floats for sx, the next w for sy.
  float* buf = static_cast<float*>(allocBytes(sizeof(float) * 2 * size_t(w)));
  if (!buf) return false;
  float* sx = buf;
  float* sy = buf + w;
  const RowSampler row = rowSampler(src.format.channels, sampling);
  for (int32_t y = 0; y < dst.height; ++y) {
    // Each row is mapped in full before it is sampled, so the buffer can be reused from row to
    // row.
    mapRow(y, w, sx, sy);
    row(src, sx, sy, w, dst.data + dst.rowBytes * size_t(y), fillWord, false);
  }
  freeBytes(buf);
  return true;
}

void TransformList::mapRow(int32_t y, int32_t n, float* sx, float* sy) const noexcept {
  // An empty list is the identity, and this exit also keeps maps_.back() from being called on an
  // empty vector.
  if (maps_.empty()) {
    for (int32_t x = 0; x < n; ++x) {
      sx[x] = float(x);
      sy[x] = float(y);
    }
    return;
  }
  // Just the last added map sees evenly spaced whole pixels, so it alone can use its row form. The
  // others take its results point by point, through the same float rounding between steps as
  // mapPoint().
  maps_.back()->mapRow(y, 0, n, sx, sy);
  for (size_t k = maps_.size() - 1; k-- > 0;)
    for (int32_t x = 0; x < n; ++x)
      if (sx[x] == sx[x] && sy[x] == sy[x]) maps_[k]->mapPoint(double(sx[x]), double(sy[x]), sx[x], sy[x]);
}

// Each map holds dst.width x dst.height floats in packed rows, without padding, giving source
// pixel coordinates. NaN or points outside the source take the fill.
bool remap(const ImageView& src, const MutableImageView& dst, const float* mapX, const float* mapY,
           Sampling sampling, uint32_t fillWord) noexcept {
  if (!sameImages(src, dst) || !disjoint(src, dst) || !mapX || !mapY) return false;
  const RowSampler row = rowSampler(src.format.channels, sampling);
  for (int32_t y = 0; y < dst.height; ++y) {
    const size_t o = size_t(y) * size_t(dst.width);
    row(src, mapX + o, mapY + o, dst.width, dst.data + dst.rowBytes * size_t(y), fillWord, false);
  }
  return true;
}

// ---- quadrilateral warp ------------------------------------------------------------------
namespace {

// Projective map of the unit square onto a quadrilateral: (u, v, 1) -> (X, Y, W), with
// (0, 0), (1, 0), (1, 1), (0, 1) going to q[0], q[1], q[2], q[3].
struct Mat3 {
  // Stored row by row: X = m[0] u + m[1] v + m[2], Y uses m[3..5] and W uses m[6..8].
  double m[9];
};

bool squareToQuad(const IntPoint q[4], Mat3& out) {
  const double x0 = q[0].x, y0 = q[0].y, x1 = q[1].x, y1 = q[1].y;
  const double x2 = q[2].x, y2 = q[2].y, x3 = q[3].x, y3 = q[3].y;
  // Both sums are 0 for a parallelogram, where the map is affine and g and hh stay 0.
  const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
  double g = 0, hh = 0;
  if (sx != 0 || sy != 0) {
    const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
    const double den = dx1 * dy2 - dx2 * dy1;
    if (den == 0) return false;
    g = (sx * dy2 - dx2 * sy) / den;
    hh = (dx1 * sy - sx * dy1) / den;
  }
  // Check with the corner (1, 0): X is x1 - x0 + g x1 + x0 = x1 (1 + g) and W is 1 + g, so X / W
  // is x1.
  out = Mat3{{x1 - x0 + g * x1, x3 - x0 + hh * x3, x0, y1 - y0 + g * y1, y3 - y0 + hh * y3, y0, g, hh, 1.0}};
  return true;
}

// The adjugate: the inverse up to a scale, which a projective map does not see.
Mat3 adjugate(const Mat3& a, double& det) {
  const double* m = a.m;
  Mat3 r{{m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
          m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
          m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]}};
  // The determinant is returned so that the caller can reject a singular matrix; the adjugate
  // itself needs no division.
  det = m[0] * r.m[0] + m[1] * r.m[3] + m[2] * r.m[6];
  return r;
}

// Positive or negative by the turning sense at b, and 0 when the three points lie on a line.
double cross(const IntPoint& a, const IntPoint& b, const IntPoint& c) {
  return double(b.x - a.x) * double(c.y - a.y) - double(b.y - a.y) * double(c.x - a.x);
}

// Strictly convex, corners in order (either turning sense).
bool convex(const IntPoint q[4]) {
  // A concave quadrilateral mixes three turns of one sign with one of the other, and a crossing
  // one has two of each. Three corners in a line give a 0 that counts for neither, so they fail
  // too.
  int pos = 0, neg = 0;
  for (int k = 0; k < 4; ++k) {
    const double c = cross(q[k], q[(k + 1) & 3], q[(k + 2) & 3]);
    if (c > 0) ++pos;
    else if (c < 0) ++neg;
  }
  return pos == 4 || neg == 4;
}

// (u, v) in the unit square with p = (1-u)(1-v) q0 + u(1-v) q1 + u v q2 + (1-u) v q3;
// false when there is none.
bool patchInverse(const IntPoint q[4], double px, double py, double& u, double& v) {
  const double ex = q[1].x - q[0].x, ey = q[1].y - q[0].y;  // along u
  const double fx = q[3].x - q[0].x, fy = q[3].y - q[0].y;  // along v
  const double gx = q[0].x - q[1].x + q[2].x - q[3].x, gy = q[0].y - q[1].y + q[2].y - q[3].y;
  const double hx = px - q[0].x, hy = py - q[0].y;
  // Eliminating u from the patch equation leaves k2 v^2 + k1 v + k0 = 0. For a 10 x 10 square at
  // the origin and the point (5, 2), k2 = 0, k1 = 100 and k0 = -20, so v = 0.2 and then u = 0.5.
  const double k2 = gx * fy - gy * fx;
  const double k1 = (ex * fy - ey * fx) + (hx * gy - hy * gx);
  const double k0 = hx * ey - hy * ex;
  const double eps = 1e-12;
  double cand[2];
  int nc = 0;
  // With k2 near 0, as for a parallelogram, the quadratic formula would divide by almost nothing,
  // so the equation is solved as a linear one.
  if (std::fabs(k2) < eps * (std::fabs(k1) + 1.0)) {
    if (std::fabs(k1) < eps) return false;
    cand[nc++] = -k0 / k1;
  } else {
    const double disc = k1 * k1 - 4.0 * k0 * k2;
    if (!(disc >= 0)) return false;
    const double sq = std::sqrt(disc);
    // A folded patch can cover a pixel twice. The first root that gives a valid (u, v) wins, so
    // the order of these two lines decides which layer shows.
    cand[nc++] = (-k1 - sq) / (2.0 * k2);
    cand[nc++] = (-k1 + sq) / (2.0 * k2);
  }
  const double tol = 1e-9;
  for (int k = 0; k < nc; ++k) {
    const double vv = cand[k];
    // The small tolerance keeps pixels on an edge that rounding pushed slightly outside; the
    // clamps below bring the result back into 0..1.
    if (!(vv >= -tol && vv <= 1 + tol)) continue;
    const double dx = ex + gx * vv, dy = ey + gy * vv;
    double uu;
    // Both components give the same u in exact arithmetic; dividing by the larger one loses the
    // least precision.
    if (std::fabs(dx) >= std::fabs(dy)) {
      if (!(std::fabs(dx) > eps)) continue;
      uu = (hx - fx * vv) / dx;
    } else {
      if (!(std::fabs(dy) > eps)) continue;
      uu = (hy - fy * vv) / dy;
    }
    if (!(uu >= -tol && uu <= 1 + tol)) continue;
    u = std::min(std::max(uu, 0.0), 1.0);
    v = std::min(std::max(vv, 0.0), 1.0);
    return true;
  }
  return false;
}

}  // namespace

bool polygonWarp(const ImageView& src, const MutableImageView& dst, const IntPoint from[4], const IntPoint to[4],
                 Sampling sampling) noexcept {
  if (!sameImages(src, dst) || !disjoint(src, dst) || !from || !to) return false;
  // Corners far outside any picture are taken as they are but kept finite.
  for (int k = 0; k < 4; ++k)
    if (std::abs(int64_t(from[k].x)) > 1000000000 || std::abs(int64_t(from[k].y)) > 1000000000 ||
        std::abs(int64_t(to[k].x)) > 1000000000 || std::abs(int64_t(to[k].y)) > 1000000000)
      return true;
  const int32_t w = dst.width;
  // Sized for a full destination row, which is enough because the clipped box is at most w pixels
  // wide.
  float* buf = static_cast<float*>(allocBytes(sizeof(float) * 2 * size_t(w)));
  if (!buf) return false;
  float* sx = buf;
  float* sy = buf + w;
  const RowSampler row = rowSampler(src.format.channels, sampling);
  // Bounding box of the destination quadrilateral, clipped.
  int64_t bx0 = to[0].x, bx1 = to[0].x, by0 = to[0].y, by1 = to[0].y;
  for (int k = 1; k < 4; ++k) {
    bx0 = std::min<int64_t>(bx0, to[k].x);
    bx1 = std::max<int64_t>(bx1, to[k].x);
    by0 = std::min<int64_t>(by0, to[k].y);
    by1 = std::max<int64_t>(by1, to[k].y);
  }
  // Clipping limits the work to real pixels. A box beyond the left or right side gives n = 0, and
  // one above or below gives by0 > by1, so the loops draw nothing.
  bx0 = std::max<int64_t>(bx0, 0);
  by0 = std::max<int64_t>(by0, 0);
  bx1 = std::min<int64_t>(bx1, dst.width - 1);
  by1 = std::min<int64_t>(by1, dst.height - 1);
  const int32_t n = bx1 >= bx0 ? int32_t(bx1 - bx0 + 1) : 0;
  Mat3 sq, sp;
  double det = 0;
  Mat3 inv{};
  // Evaluated left to right: sq, from the square to the destination, and sp, from the square to
  // the source, are both filled only when the whole test is true, so they must not be read
  // otherwise.
  const bool projective = convex(to) && convex(from) && squareToQuad(to, sq) && squareToQuad(from, sp);
  if (projective) inv = adjugate(sq, det);
  const double eps = 1e-9;
  if (projective && std::fabs(det) > 0) {
    // The unit square as seen from each pixel; inside it (edges included) the source
    // point is the square's point on `from`.
    const double* m = inv.m;
    const double* p = sp.m;
    for (int64_t y = by0; y <= by1 && n > 0; ++y) {
      for (int32_t i = 0; i < n; ++i) {
        const double x = double(bx0 + i), yy = double(y);
        const double W = m[6] * x + m[7] * yy + m[8];
        sx[i] = sy[i] = kNoSource;
        // Just the size of W is tested, since the adjugate may carry a negative scale, depending
        // on the corners' turning sense. Dividing by W cancels that scale.
        if (!(std::fabs(W) > eps)) continue;
        const double u = (m[0] * x + m[1] * yy + m[2]) / W, v = (m[3] * x + m[4] * yy + m[5]) / W;
        if (!(u >= -1e-9 && u <= 1 + 1e-9 && v >= -1e-9 && v <= 1 + 1e-9)) continue;
        const double Ws = p[6] * u + p[7] * v + p[8];
        // A pixel skipped here or above keeps its NaN mark and so keeps its old colour.
        if (!(Ws > eps)) continue;
        sx[i] = float((p[0] * u + p[1] * v + p[2]) / Ws);
        sy[i] = float((p[3] * u + p[4] * v + p[5]) / Ws);
      }
      // The final true keeps destination pixels without a source as they are, so the fill word 0
      // is not used. The coordinates start at column bx0, and the output pointer must start there
      // too.
      if (n > 0) row(src, sx, sy, n, dst.data + dst.rowBytes * size_t(y) + size_t(bx0) * src.format.channels, 0, true);
    }
  } else {
    // Collapsed, crossing or concave corners: the bilinear patch between them, inverted
    // per pixel (a quadratic in v); pixels with no (u, v) in the unit square draw nothing,
    // and no division is made by a value at or near zero.
    for (int64_t y = by0; y <= by1 && n > 0; ++y) {
      for (int32_t i = 0; i < n; ++i) {
        double u, v;
        sx[i] = sy[i] = kNoSource;
        if (!patchInverse(to, double(bx0 + i), double(y), u, v)) continue;
        // The four corner weights add up to 1; at u = v = 0.5 each corner of the source counts a
        // quarter.
        const double fx = (1 - u) * (1 - v) * from[0].x + u * (1 - v) * from[1].x + u * v * from[2].x + (1 - u) * v * from[3].x;
        const double fy = (1 - u) * (1 - v) * from[0].y + u * (1 - v) * from[1].y + u * v * from[2].y + (1 - u) * v * from[3].y;
        sx[i] = float(fx);
        sy[i] = float(fy);
      }
      row(src, sx, sy, n, dst.data + dst.rowBytes * size_t(y) + size_t(bx0) * src.format.channels, 0, true);
    }
  }
  // Both branches end here, so the buffer is released once; a return added inside the loops would
  // have to free it as well.
  freeBytes(buf);
  return true;
}

}  // namespace pf
