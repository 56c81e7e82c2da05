// Seeded noises (formats in filters.h). Randomness is counter-based: every draw is a
// splitmix64 hash of (seed, position, draw index), so the bytes depend only on the seed and
// the image size, never on the order of evaluation. Uniforms u lie in (0, 1).
//   Gaussian: sd sqrt(-2 ln u1) cos(2 pi u2); negative exponential: -sd ln u;
//   Rayleigh: sigma sqrt(-2 ln u) with sigma^2 = 2 var / (4 - pi); uniform: (2u - 1) sqrt(3 var).
// Value noise interpolates hashed lattice values with the smoothstep 3t^2 - 2t^3; gradient
// noise uses one of 256 unit gradients picked by hash with the quintic fade 6t^5 - 15t^4 + 10t^3.
#include <climits>

#include "platform/host/position_hash.h"
#include "platform/filters/filter_internal.h"

namespace pf {
namespace {
using namespace fdetail;

constexpr double kPi = 3.14159265358979323846;

inline double unitOf(uint64_t h) { return (double(h >> 11) + 0.5) * (1.0 / 9007199254740992.0); }

double draw(NoiseKind kind, double variance, uint64_t seed, int64_t x, int64_t y, uint64_t k) {
  const double u1 = unitOf(positionHash(seed, x, y, 2 * k));
  switch (kind) {
    case NoiseKind::Gaussian: {
      const double u2 = unitOf(positionHash(seed, x, y, 2 * k + 1));
      return std::sqrt(variance) * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
    }
    case NoiseKind::NegativeExponential: return -std::sqrt(variance) * std::log(u1);
    case NoiseKind::Rayleigh: return std::sqrt(2.0 * variance / (4.0 - kPi)) * std::sqrt(-2.0 * std::log(u1));
    case NoiseKind::Uniform: break;
  }
  return (2.0 * u1 - 1.0) * std::sqrt(3.0 * variance);
}

inline double smooth(double t) { return t * t * (3 - 2 * t); }
inline double fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

// The four corner values of the last lattice cell used: neighbouring pixels mostly share
// a cell, so its hashes are taken once.
struct Corners {
  int64_t ix = INT64_MIN, iy = INT64_MIN;
  double v[4] = {};
  size_t g[4] = {};
};

double valueNoise(double x, double y, uint64_t seed, Corners& k) {
  const double fx = std::floor(x), fy = std::floor(y);
  const int64_t ix = int64_t(fx), iy = int64_t(fy);
  const double tx = smooth(x - fx), ty = smooth(y - fy);
  if (ix != k.ix || iy != k.iy) {
    k.ix = ix;
    k.iy = iy;
    for (int i = 0; i < 4; ++i) k.v[i] = unitOf(positionHash(seed, ix + (i & 1), iy + (i >> 1), 7));
  }
  const double top = k.v[0] + (k.v[1] - k.v[0]) * tx;
  const double bottom = k.v[2] + (k.v[3] - k.v[2]) * tx;
  return top + (bottom - top) * ty;  // 0..1
}

// 256 unit gradients evenly round the circle; a lattice point's hash picks one.
struct Gradients {
  double x[256], y[256];
  Gradients() {
    for (int i = 0; i < 256; ++i) {
      x[i] = std::cos(2.0 * kPi * i / 256.0);
      y[i] = std::sin(2.0 * kPi * i / 256.0);
    }
  }
};
const Gradients& gradients() {
  static const Gradients g;
  return g;
}

double gradientNoise(double x, double y, uint64_t seed, Corners& k) {
  const double fx = std::floor(x), fy = std::floor(y);
  const int64_t ix = int64_t(fx), iy = int64_t(fy);
  const double dx = x - fx, dy = y - fy;
  const Gradients& table = gradients();
  if (ix != k.ix || iy != k.iy) {
    k.ix = ix;
    k.iy = iy;
    for (int i = 0; i < 4; ++i) k.g[i] = size_t(positionHash(seed, ix + (i & 1), iy + (i >> 1), 11) >> 56);
  }
  auto g = [&](int i, double ox, double oy) { return table.x[k.g[i]] * ox + table.y[k.g[i]] * oy; };
  const double u = fade(dx), v = fade(dy);
  const double n00 = g(0, dx, dy), n10 = g(1, dx - 1, dy);
  const double n01 = g(2, dx, dy - 1), n11 = g(3, dx - 1, dy - 1);
  const double top = n00 + (n10 - n00) * u, bottom = n01 + (n11 - n01) * u;
  return top + (bottom - top) * v;  // about -0.7..0.7
}

// Octave sums, each normalised to 0..1.
constexpr int kMaxOctaves = 12;

double hugoAt(double x, double y, double cell, int32_t octaves, double persistence, uint64_t seed, Corners* k) {
  double sum = 0, norm = 0, amp = 1;
  for (int32_t o = 0; o < octaves; ++o) {
    const double c = std::max(cell / double(int64_t(1) << o), 1.0);
    sum += amp * valueNoise(x / c, y / c, seed + uint64_t(o) * 0x1000193u, k[o]);
    norm += amp;
    amp *= persistence;
  }
  return sum / norm;
}

double perlinAt(double x, double y, double cell, uint64_t seed, Corners* k) {
  double sum = 0, norm = 0, amp = 1;
  for (int32_t o = 0; o < 4; ++o) {
    const double c = std::max(cell / double(int64_t(1) << o), 1.0);
    sum += amp * gradientNoise(x / c, y / c, seed + uint64_t(o) * 0x1000193u, k[o]);
    norm += amp;
    amp *= 0.5;
  }
  return clampReal(0.5 + 0.7 * sum / norm, 0.0, 1.0);
}

}  // namespace

bool addNoise(const Image& img, NoiseKind kind, double variance, bool monochrome, uint32_t channelMask,
              uint64_t seed) noexcept {
  if (!byteImage(img)) return false;
  const double var = clampReal(variance, 0.0, 1e6);
  const int32_t ch = img.format.channels;
  for (int32_t y = 0; y < img.height; ++y) {
    uint8_t* p = rowOf(img, y);
    for (int32_t x = 0; x < img.width; ++x, p += ch) {
      const double shared = monochrome ? draw(kind, var, seed, x, y, 0) : 0.0;
      for (int32_t c = 0; c < ch; ++c)
        if (channelMask & (1u << c)) p[c] = roundByte(p[c] + (monochrome ? shared : draw(kind, var, seed, x, y, uint64_t(c) + 1)));
    }
  }
  return true;
}

bool hugoNoise(uint8_t* grey, int32_t w, int32_t h, size_t greyRowBytes, int32_t octaves, double smoothness,
               double scale, uint64_t seed) noexcept {
  if (!grey || w < 1 || h < 1 || greyRowBytes < size_t(w)) return false;
  octaves = std::clamp(octaves, 1, 12);
  const double persistence = 1.0 / (1.0 + clampReal(smoothness, 0.0, 10.0));
  const double cell = std::max(clampReal(scale, 0.0, 1.0) * std::min(w, h) * 0.5, 1.0);
  Corners k[kMaxOctaves];
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      grey[greyRowBytes * size_t(y) + size_t(x)] = roundByte(255.0 * hugoAt(x, y, cell, octaves, persistence, seed, k));
  return true;
}

bool perlinNoise(uint8_t* grey, int32_t w, int32_t h, size_t greyRowBytes, double scale, uint64_t seed) noexcept {
  if (!grey || w < 1 || h < 1 || greyRowBytes < size_t(w)) return false;
  const double cell = 1.0 + clampReal(scale, 0.0, 1.0) * std::min(w, h) * 0.5;
  Corners k[4];
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      grey[greyRowBytes * size_t(y) + size_t(x)] = roundByte(255.0 * perlinAt(x, y, cell, seed, k));
  return true;
}

bool coloredNoise(const Image& img, uint8_t r, uint8_t g, uint8_t b, int32_t size, int32_t type,
                  uint64_t seed) noexcept {
  if (!colourImage(img)) return false;
  const int32_t cell = std::clamp(size, 1, 1000);
  const int32_t ch = img.format.channels;
  const int32_t colour[3] = {r, g, b};
  Corners k[4];
  for (int32_t y = 0; y < img.height; ++y) {
    uint8_t* p = rowOf(img, y);
    for (int32_t x = 0; x < img.width; ++x, p += ch) {
      double n;
      const int64_t bx = x / cell, by = y / cell;
      switch (type) {
        case 1: n = hugoAt(x, y, cell, 4, 0.5, seed, k); break;
        case 2: n = 0.5 + draw(NoiseKind::Gaussian, 1.0, seed, bx, by, 0) / 6.0; break;
        case 3: n = draw(NoiseKind::NegativeExponential, 1.0, seed, bx, by, 0) / 4.0; break;
        case 4: n = draw(NoiseKind::Rayleigh, 1.0, seed, bx, by, 0) / 4.0; break;
        case 5: n = unitOf(positionHash(seed, bx, by, 0)); break;
        default: n = perlinAt(x, y, cell, seed, k); break;
      }
      const double k = clampReal(n, 0.0, 1.0);
      for (int c = 0; c < 3; ++c) p[c] = roundByte(colour[c] * k);
    }
  }
  return true;
}

}  // namespace pf
