// Structured generators: Pattern (42), Trees (58) and Fibers (59), drawn with the round
// brush into the LayerBuffer (BGRA32; brush lines move bytes 0..2 toward BrushColour, the
// fourth byte stays; Pattern's dots and its invert write whole 4-byte words). RunEffect
// has run the preamble and composites afterwards. Float positions are single precision
// where the layout says so and are truncated toward zero when they become pixels.
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/draw.h"
#include "core/prim_fast_paths.h"
#include "core/prim_state.h"
#include "core/random.h"
#include "library/effect_bodies.h"
#include "library/generators_common.h"
#include "library/generators_structured.h"

namespace qiv {

using gen::Sat;

namespace {

inline int T(float v) { return TruncToInt(v); }

// Every line of kinds 0 to 4 is drawn wrapped, whatever the record's flag says.
inline void WrappedLine(int x0, int y0, int x1, int y1) { DrawBrushLineWrapped(x0, y0, x1, y1); }

void Checkerboard(int W, int H, float hw, float hh) {
  if (!(H - 1 > 0)) return;
  float G = 0.0f;
  bool band = true;
  for (;;) {
    const float Y = G + hh;
    const double fy = std::floor(static_cast<double>(Y));
    const int64_t end = fy < H - 1 ? static_cast<int64_t>(fy) : H;
    for (int64_t r = T(G); r < end; ++r) {
      for (float x = band ? 0.0f : hw; W - 1 > x; x = x + 2 * hw) {
        const double e = static_cast<double>(x) + hw - 1;
        const int xe = e >= W - 2 ? W - 1 : TruncToInt(e);
        WrappedLine(T(x), static_cast<int>(r), xe, static_cast<int>(r));
      }
    }
    G = Y;
    if (!(H - 1 > G)) break;
    band = !band;
  }
}

void Bricks(int W, int H, int columns, int rows) {
  const int64_t rows2 = 2 * static_cast<int64_t>(rows);
  const float rh = static_cast<float>(static_cast<double>(H) / static_cast<double>(rows2));
  const float cw = static_cast<float>(static_cast<double>(W) / columns);
  const float half = static_cast<float>(cw * 0.5);
  const int64_t lastX = W - (W / columns) / 2;
  const int64_t lastG = H - H / rows2;
  if (lastG < 0) return;
  float G = 0.0f;
  bool band = true;
  for (;;) {
    for (float x = band ? 0.0f : half; static_cast<double>(lastX) >= x; x = x + cw) WrappedLine(T(x), T(G), T(x), TruncToInt(static_cast<double>(rh) + G));
    WrappedLine(0, T(G), W, T(G));
    G = G + rh;
    if (!(lastG >= G)) break;
    band = !band;
  }
}

void Grid(int W, int H, float cw, float ch, int columns, int rows) {
  for (float x = 0.0f; W - W / columns >= x; x = x + cw) WrappedLine(T(x), 0, T(x), H);
  for (float y = 0.0f; H - H / rows >= y; y = y + ch) WrappedLine(0, T(y), W, T(y));
}

void HorizontalStripes(int W, int H, float hh) {
  if (!(H - 1 > 0)) return;
  float G = 0.0f;
  do {
    const double e = static_cast<double>(G) + hh - 1;
    const int ye = e >= H - 2 ? H - 1 : TruncToInt(e);
    for (int r = T(G); r < ye; ++r) WrappedLine(0, r, W, r);
    G = G + 2 * hh;
  } while (H - 1 > G);
}

void VerticalStripes(int W, int H, float hw) {
  for (float x = 0.0f; W - 1 > x; x = x + 2 * hw) {
    const double e = static_cast<double>(x) + hw - 1;
    const int xe = e >= W - 2 ? W - 1 : TruncToInt(e);
    for (int k = 0; k < H; ++k) WrappedLine(T(x), k, xe, k);
  }
}

void Dots(int W, int H, float cw, float ch, int32_t spacing) {
  const double m = static_cast<double>(static_cast<uint32_t>(spacing));
  const float hx = static_cast<float>(cw * 0.5), hy = static_cast<float>(ch * 0.5);
  if (!(hx - m > 0 && hy - m > 0 && hy < H)) return;
  const int a = TruncToInt(hx - m), b = TruncToInt(hy - m);
  for (float y = hy; y < H; y = y + ch)
    for (float x = hx; x < W; x = x + cw) FillEllipse(T(x), T(y), a, b, 0xFFFFFFFFu);
}

}  // namespace

bool EffectPattern(EffectContext& ctx) {
  const int W = ctx.W, H = ctx.H;
  SetBrushColour(RgbWords{255, 255, 255});
  // The clamps leave 0 columns or rows on pictures under 4 pixels (and a script may ask
  // for 0): one cell then spans the picture instead of dividing by zero.
  const int columns = std::max(ctx.word(3), 1), rows = std::max(ctx.word(4), 1);
  const float cw = static_cast<float>(static_cast<double>(W) / columns);
  const float ch = static_cast<float>(static_cast<double>(H) / rows);
  const float hw = static_cast<float>(cw * 0.5), hh = static_cast<float>(ch * 0.5);
  switch (ctx.word(6)) {
    case 0: Checkerboard(W, H, hw, hh); break;
    case 1: Bricks(W, H, columns, rows); break;
    case 2: Grid(W, H, cw, ch, columns, rows); break;
    case 3: HorizontalStripes(W, H, hh); break;
    case 4: VerticalStripes(W, H, hw); break;
    case 5: Dots(W, H, cw, ch, ctx.word(12)); break;
    default: break;
  }
  if (ctx.word(13) == 1) {
    const Surface layer = LayerSurface();
    uint8_t* p = layer.pixels;
    const size_t bytes = static_cast<size_t>(W) * static_cast<size_t>(H) * 4;
    for (size_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(~p[i]);
  }
  return true;
}

// ---- Trees ------------------------------------------------------------------------------

namespace {

struct Segment {
  int x0, y0, x1, y1;
  int64_t angle;  // degrees
};

// The segment list holds 2048 records; depth 10 fills 2047 of them.
constexpr int kMaxSegments = 2048;
constexpr int kMaxTreeDepth = 10;

inline int Ends(double start, double L, double turn) { return TruncToInt(start + L * turn); }

}  // namespace

bool EffectTrees(EffectContext& ctx) {
  const int W = ctx.W, H = ctx.H;
  const gen::Brush brush(ctx);
  const int64_t length = ctx.word(5);
  const int64_t angleWord = ctx.word(7);
  const int depth = std::min(ctx.word(6), kMaxTreeDepth);
  const float D = static_cast<float>((100.0 - static_cast<double>(ctx.word(19))) * 0.01 + 1.0);
  // A branch is L / D long; with D below 1 (branch positions above 100) every generation
  // grows, so the length is held within the picture's larger side, the trunk's own bound.
  // For D of 1 or more the length never reaches it and nothing changes.
  const int64_t maxLength = std::max(W, H);
  const double total = std::pow(2.0, depth);
  static std::array<Segment, kMaxSegments> list;
  for (int64_t n = gen::ItemCount(ctx.word(4), W, H); n > 0; --n) {
    gen::RandomBrushColour(ctx, 9, 16);
    int64_t x, y;
    if (ctx.wrap) {
      x = RandomBelow(W);
      y = RandomBelow(H);
    } else {
      x = gen::Rand64(W + length) - length / 2;
      y = gen::Rand64(H + length) - length / 2;
    }
    const int64_t a0 = RandomBelow(360) + angleWord;
    const double r0 = static_cast<double>(a0) * gen::kDegToRad;
    const double len = static_cast<double>(length);
    list[0] = Segment{Sat(x), Sat(y), Ends(static_cast<double>(x), len, std::sin(r0)),
                      Ends(static_cast<double>(y), len, std::cos(r0)), a0};
    int count = 1;
    if (total > 1.0) {
      int64_t L = length, A = 0, v = 1, O = 1;
      int parent = 0;
      do {
        if (std::pow(2.0, static_cast<double>(A)) <= static_cast<double>(v)) {
          L = std::clamp<int64_t>(TruncToInt(static_cast<double>(L) / D), -maxLength, maxLength);
          A += 1;
        }
        const Segment p = list[parent];
        const int S = TruncToInt((static_cast<double>(p.x1) - p.x0) / D + p.x0);
        const int C = TruncToInt((static_cast<double>(p.y1) - p.y0) / D + p.y0);
        O += 1;
        for (int side : {45, -45}) {
          const int64_t pa = p.angle + side;
          const double r = static_cast<double>(pa) * gen::kDegToRad;
          list[count++] = Segment{S, C, Ends(S, static_cast<double>(L), std::sin(r)),
                                  Ends(C, static_cast<double>(L), std::cos(r)), pa};
        }
        v = O;
        ++parent;
      } while (static_cast<double>(O) < total);
    }
    for (int i = 0; i < count; ++i) brush.line(list[i].x0, list[i].y0, list[i].x1, list[i].y1);
  }
  return true;
}

// ---- Fibers -----------------------------------------------------------------------------

namespace {

struct Node {
  int x, y;
};

// One row of nodes: draws x then y per column; the extra column is column 0 moved by W.
void NodeRow(std::vector<Node>& row, int r, int cols, int c, int j, int W) {
  for (int k = 0; k < cols; ++k) {
    const int x = RandomBelow(2 * j) + k * c - j;
    const int y = RandomBelow(2 * j) + r * c - j;
    row[static_cast<size_t>(k)] = Node{x, y};
  }
  row[static_cast<size_t>(cols)] = Node{row[0].x + W, row[0].y};
}

// A built stamp held outside the DrawState; swapping it in and out switches brushes
// without rebuilding them.
struct HeldStamp {
  int radius = 0;
  int stampRadius = 0;
  std::vector<uint8_t> brushStamp, stampBytes;
};

void Toggle(HeldStamp& h) {
  DrawState& d = Draw();
  std::swap(d.brushRadius, h.radius);
  std::swap(d.stampRadius, h.stampRadius);
  d.brushStamp.swap(h.brushStamp);
  d.stampBytes.swap(h.stampBytes);
}

}  // namespace

bool FibersMesh(EffectContext& ctx, bool cacheStamps) {
  const int W = ctx.W, H = ctx.H;
  const gen::Brush brush(ctx);
  const int c = ctx.word(4), j = ctx.word(5);
  // The clamps keep c in 0 .. max(W, H)/2 and j in 0 .. max(W, H)/4; a cell size of 0
  // (forced on a 1 x 1 picture) has no mesh, so nothing is drawn.
  if (c <= 0) return true;
  const int cols = W / c, rows = H / c;
  if (rows == 0) return true;  // the one row of nodes is copied, not drawn
  const RgbWords colour{ctx.word(8), ctx.word(9), ctx.word(10)};
  const int lineRadius = ctx.word(7), nodeRadius = ctx.word(6);
  // Nodes are drawn row by row and the drawing makes no draws, so two rows at a time give
  // the same draws and the same mesh as the whole grid.
  std::vector<Node> first, cur, next;
  try {
    first.resize(static_cast<size_t>(cols) + 1);
    next.resize(static_cast<size_t>(cols) + 1);
  } catch (const std::bad_alloc&) {
    return true;
  }
  NodeRow(first, 0, cols, c, j, W);
  cur = first;
  // Cached: the line stamp is built once and held, the node stamp built once and left in
  // place, as the last build of every cell leaves it.
  HeldStamp held;
  const bool cache = cacheStamps && cols > 0 && rows > 0;
  if (cache) {
    DrawState& d = Draw();
    d.brushRadius = lineRadius;
    BuildBrushStamp();
    held = HeldStamp{d.brushRadius, d.stampRadius, d.brushStamp, d.stampBytes};
    d.brushRadius = nodeRadius;
    BuildBrushStamp();
  }
  for (int r = 0; r < rows; ++r) {
    if (r + 1 == rows) {
      for (int k = 0; k <= cols; ++k) next[static_cast<size_t>(k)] = Node{first[static_cast<size_t>(k)].x, first[static_cast<size_t>(k)].y + H};
    } else {
      NodeRow(next, r + 1, cols, c, j, W);
    }
    for (int k = 0; k < cols; ++k) {
      const Node p = cur[static_cast<size_t>(k)];
      const Node right = cur[static_cast<size_t>(k) + 1], down = next[static_cast<size_t>(k)];
      if (cache) {
        Toggle(held);  // the line stamp in, the node stamp held
      } else {
        Draw().brushRadius = lineRadius;
        BuildBrushStamp();
      }
      SetBrushColour(colour);
      brush.line(p.x, p.y, right.x, right.y);
      brush.line(p.x, p.y, down.x, down.y);
      if (cache) {
        Toggle(held);
      } else {
        Draw().brushRadius = nodeRadius;
        BuildBrushStamp();
      }
      SetBrushColour(colour);
      brush.stamp(p.x, p.y);
    }
    cur.swap(next);
  }
  return true;
}

bool EffectFibers(EffectContext& ctx) { return FibersMesh(ctx, PrimFastPaths()); }

}  // namespace qiv
