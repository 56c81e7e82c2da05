// Affine textured triangle scan converter (included by draw.h).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qiv {
namespace tri_detail {

// One edge stepped row by row from ceil(ya): x, u and v change linearly with y.
struct Edge {
  float x = 0, u = 0, v = 0;
  float dx = 0, du = 0, dv = 0;
  void init(const TexVertex& a, const TexVertex& b) {
    float dy = b.y - a.y;
    if (dy > 0.0f) {
      dx = static_cast<float>((static_cast<double>(b.x) - a.x) / dy);
      du = static_cast<float>((static_cast<double>(b.u) - a.u) / dy);
      dv = static_cast<float>((static_cast<double>(b.v) - a.v) / dy);
    } else {
      dx = du = dv = 0.0f;
    }
    double pre = std::ceil(static_cast<double>(a.y)) - a.y;
    x = static_cast<float>(a.x + dx * pre);
    u = static_cast<float>(a.u + du * pre);
    v = static_cast<float>(a.v + dv * pre);
  }
  void advance(double rows) {
    x = static_cast<float>(x + dx * rows);
    u = static_cast<float>(u + du * rows);
    v = static_cast<float>(v + dv * rows);
  }
  void step() {
    x += dx;
    u += du;
    v += dv;
  }
};

inline bool finite3(const TexVertex& t) {
  return std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.u) && std::isfinite(t.v);
}

}  // namespace tri_detail

template <class Plot>
void MapTexturedTriangleOn(const TexVertex corners[3], int w, int h, Plot&& plot) {
  using tri_detail::Edge;
  if (w <= 0 || h <= 0) return;
  TexVertex p[3] = {corners[0], corners[1], corners[2]};
  for (const TexVertex& c : p)
    if (!tri_detail::finite3(c)) return;
  if (p[1].y < p[0].y) std::swap(p[0], p[1]);
  if (p[2].y < p[1].y) std::swap(p[1], p[2]);
  if (p[1].y < p[0].y) std::swap(p[0], p[1]);
  const TexVertex &a = p[0], &b = p[1], &c = p[2];
  const double top = std::ceil(static_cast<double>(a.y));
  const double mid = std::ceil(static_cast<double>(b.y));
  const double bottom = std::ceil(static_cast<double>(c.y));
  if (top >= std::floor(static_cast<double>(c.y))) return;

  // Gradients across a row are constant over the triangle; a zero-width triangle covers
  // no pixel.
  const double t = (static_cast<double>(b.y) - a.y) / (static_cast<double>(c.y) - a.y);
  const double width = a.x + (static_cast<double>(c.x) - a.x) * t - b.x;
  if (width == 0.0) return;
  const float dudx = static_cast<float>((a.u + (static_cast<double>(c.u) - a.u) * t - b.u) / width);
  const float dvdx = static_cast<float>((a.v + (static_cast<double>(c.v) - a.v) * t - b.v) / width);
  const bool longOnLeft = width < 0.0;

  Edge lng, upper, lower;
  lng.init(a, c);
  upper.init(a, b);
  lower.init(b, c);

  // Only rows -h .. 2h-1 and columns -w .. 2w-1 can land in the picture after the one
  // correction, so huge triangles cost no more than three picture sizes.
  const double rowStart = std::max(top, static_cast<double>(-h));
  const double rowEnd = std::min(bottom, 2.0 * h);
  if (rowStart > top) {
    lng.advance(rowStart - top);
    if (rowStart < mid) {
      upper.advance(rowStart - top);
    } else {
      lower.advance(rowStart - mid);
    }
  }
  const int64_t r0 = static_cast<int64_t>(rowStart);
  const int64_t r1 = static_cast<int64_t>(rowEnd);
  const int64_t rMid = static_cast<int64_t>(std::max(std::min(mid, 2.0 * h + 1), -h - 1.0));
  for (int64_t row = r0; row < r1; ++row) {
    Edge& shortEdge = row < rMid ? upper : lower;
    const Edge& left = longOnLeft ? lng : shortEdge;
    const Edge& right = longOnLeft ? shortEdge : lng;
    double cl = std::ceil(static_cast<double>(left.x));
    double cr = std::ceil(static_cast<double>(right.x));
    double c0 = std::max(cl, static_cast<double>(-w));
    double c1 = std::min(cr, 2.0 * w);
    if (c0 < c1) {
      float u = static_cast<float>(left.u + dudx * (c0 - left.x));
      float v = static_cast<float>(left.v + dvdx * (c0 - left.x));
      int64_t ty = row;
      if (ty >= h) ty -= h;
      if (ty < 0) ty += h;
      const int64_t e = static_cast<int64_t>(c1);
      for (int64_t col = static_cast<int64_t>(c0); col < e; ++col) {
        int64_t tx = col;
        if (tx >= w) tx -= w;
        if (tx < 0) tx += w;
        if (tx >= 0 && tx < w && ty >= 0 && ty < h)
          plot(static_cast<int>(tx), static_cast<int>(ty), u, v);
        u += dudx;
        v += dvdx;
      }
    }
    lng.step();
    shortEdge.step();
  }
}

}  // namespace qiv
