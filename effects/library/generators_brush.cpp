// Brush-drawn generators: Lines (1), Circles (2), Rectangles (3), Splines (4), Worms (37) and
// Points (43). Each scatters random items stamped with the soft round brush into the
// LayerBuffer (BGRA32; the stamp moves bytes 0..2 toward BrushColour, the fourth byte stays).
// RunEffect has cleared the layer, seeded, set the brush and built the stamp, and composites
// afterwards. The random draws are made in the order written: it fixes every picture.
#include <cmath>

#include "core/draw.h"
#include "core/random.h"
#include "library/effect_bodies.h"
#include "library/generators_common.h"

namespace qiv {

using gen::Rand64;
using gen::Sat;

// The colour is drawn before the position, and a fixed angle skips the angle draw, so changing
// that flag also changes the random sequence for the items that follow.
bool EffectLines(EffectContext& ctx) {
  const int W = ctx.W, H = ctx.H;
  const gen::Brush brush(ctx);
  const int64_t length = ctx.word(5);
  const int64_t angleWord = ctx.word(6);
  const bool fixedAngle = ctx.word(16) != 0;
  for (int64_t n = gen::ItemCount(ctx.word(4), W, H); n > 0; --n) {
    gen::RandomBrushColour(ctx, 8, 15);
    int64_t x, y;
    if (ctx.wrap) {
      x = RandomBelow(W);
      y = RandomBelow(H);
    } else {
      // Without wrapping, the range widens by the line length and shifts back by half of it, so a
      // line can start outside the layer and reach in. With W 640 and length 100 the subtraction
      // turns a draw of 0 into -50.
      x = Rand64(length + W) - length / 2;
      y = Rand64(length + H) - length / 2;
    }
    // When the angle is random, the word is only added to a draw over the full turn, so it changes
    // which direction a given draw yields but does not narrow the spread.
    const int64_t degrees = fixedAngle ? angleWord : RandomBelow(360) + angleWord;
    const double a = static_cast<double>(degrees) * gen::kDegToRad;
    // Sine drives x and cosine drives y, so 0 degrees runs along +y and 90 along +x: a length of
    // 100 at 90 degrees ends 100 columns to the right.
    const int x1 = TruncToInt(static_cast<double>(x) + static_cast<double>(length) * std::sin(a));
    const int y1 = TruncToInt(static_cast<double>(y) + static_cast<double>(length) * std::cos(a));
    brush.line(Sat(x), Sat(y), x1, y1);
  }
  return true;
}

namespace {

// The eight symmetric points of the outline at offsets (x, r).
void StampEight(const gen::Brush& brush, int64_t cx, int64_t cy, int64_t x, int64_t r) {
  brush.stamp(Sat(cx + x), Sat(cy - r));
  brush.stamp(Sat(cx - x), Sat(cy - r));
  brush.stamp(Sat(cx + x), Sat(cy + r));
  brush.stamp(Sat(cx - x), Sat(cy + r));
  brush.stamp(Sat(cx - r), Sat(cy - x));
  brush.stamp(Sat(cx + r), Sat(cy - x));
  brush.stamp(Sat(cx - r), Sat(cy + x));
  brush.stamp(Sat(cx + r), Sat(cy + x));
}

// The outline walk: stamps every `spacing` steps, then once more past the end.
void CircleOutline(const gen::Brush& brush, int64_t cx, int64_t cy, int64_t r, int64_t spacing) {
  // Starting one short of spacing makes the first pass stamp at x 0.
  int64_t counter = spacing - 1;
  int64_t E = r * (r - 1), S = r * r, x = 0;
  if (r >= 0) {
    int64_t A = 0, D = 2 * r;
    do {
      if (++counter == spacing) {
        StampEight(brush, cx, cy, x, r);
        counter = 0;
      }
      x += 1;
      A += 2;
      S -= A;
      if (S <= E) {
        r -= 1;
        D -= 2;
        E -= D;
      }
    } while (x <= r);
  }
  // Repeats the loop's step once by hand; 2 * x is what A would have become. A negative radius
  // skips the loop and gets only this closing stamp.
  x += 1;
  S -= 2 * x;
  if (S <= E) r -= 1;
  StampEight(brush, cx, cy, x, r);
}

}  // namespace

bool EffectCircles(EffectContext& ctx) {
  const int W = ctx.W, H = ctx.H;
  const gen::Brush brush(ctx);
  const bool filled = ctx.word(16) != 0;
  for (int64_t n = gen::ItemCount(ctx.word(4), W, H); n > 0; --n) {
    gen::RandomBrushColour(ctx, 8, 15);
    const int64_t cx = RandomBelow(W), cy = RandomBelow(H);
    const int64_t r = static_cast<int64_t>(RandomBelow(ctx.word(5))) + ctx.word(6);
    if (filled) {
      // Rows at exactly r above and below the centre are left out, which keeps the root's argument
      // positive; a radius of 0 or less draws nothing. For r 5, dy 3 gives a half-width of 4, and
      // dy 1 rounds 4.9 up to 5.
      for (int64_t dy = 1 - r; dy <= r - 1; ++dy) {
        const int64_t h = static_cast<int64_t>(std::ceil(std::sqrt(static_cast<double>(r * r - dy * dy))));
        brush.line(Sat(cx - h), Sat(cy + dy), Sat(cx + h), Sat(cy + dy));
      }
    } else {
      CircleOutline(brush, cx, cy, r, ctx.word(18));
    }
  }
  return true;
}

bool EffectRectangles(EffectContext& ctx) {
  const int W = ctx.W, H = ctx.H;
  const gen::Brush brush(ctx);
  const int64_t w = ctx.word(5), h = ctx.word(6);
  // Only the value 1 fills; other non-zero values draw the outline, unlike the circles' test.
  const bool filled = ctx.word(16) == 1;
  for (int64_t n = gen::ItemCount(ctx.word(4), W, H); n > 0; --n) {
    gen::RandomBrushColour(ctx, 8, 15);
    int64_t x, y;
    if (ctx.wrap) {
      x = RandomBelow(W);
      y = RandomBelow(H);
    } else {
      x = Rand64(W + w) - w;
      y = Rand64(H + h) - h;
    }
    if (filled) {
      for (int64_t j = 0; j < h; ++j) brush.line(Sat(x), Sat(y + j), Sat(x + w), Sat(y + j));
    } else {
      brush.line(Sat(x), Sat(y), Sat(x), Sat(y + h));
      brush.line(Sat(x), Sat(y), Sat(x + w), Sat(y));
      brush.line(Sat(x + w), Sat(y), Sat(x + w), Sat(y + h));
      brush.line(Sat(x), Sat(y + h), Sat(x + w), Sat(y + h));
    }
  }
  return true;
}

bool EffectSplines(EffectContext& ctx) {
  const int W = ctx.W, H = ctx.H;
  const gen::Brush brush(ctx);
  const int32_t knots = ctx.word(5), samples = ctx.word(6);
  const int64_t jitter = ctx.word(7);
  // The control point list holds 256 points; a spline of no points draws nothing rather
  // than reading a point left from an earlier spline.
  const int kept = std::clamp(knots, 0, kMaxControlPoints);
  DrawState& d = Draw();
  int xs[kMaxBezierSamples], ys[kMaxBezierSamples];
  for (int64_t n = gen::ItemCount(ctx.word(4), W, H); n > 0; --n) {
    gen::RandomBrushColour(ctx, 9, 16);
    int64_t x = RandomBelow(W), y = RandomBelow(H);
    // Both results are discarded, but the calls advance the random sequence, so removing them
    // would change every later draw.
    RandomBelow(knots);
    RandomBelow(knots);
    for (int k = 0; k < kept; ++k) {
      // Each point is stored before the jitter is added, so the first sits on the drawn position
      // and the rest form a random walk from it.
      d.controlX[k] = Sat(x);
      d.controlY[k] = Sat(y);
      x += RandomBelow(Sat(jitter)) - jitter / 2;
      y += RandomBelow(Sat(jitter)) - jitter / 2;
    }
    // EvaluateBezier gets no point list as an argument, so the shared control points and their
    // count must be set before the call.
    d.controlCount = kept;
    const int m = kept > 0 ? EvaluateBezier(samples, xs, ys) : 0;
    for (int i = 1; i < m; ++i) brush.line(xs[i - 1], ys[i - 1], xs[i], ys[i]);
  }
  return true;
}

bool EffectWorms(EffectContext& ctx) {
  const int W = ctx.W, H = ctx.H;
  const gen::Brush brush(ctx);
  const int64_t steps = ctx.word(5);
  const int32_t spread = ctx.word(6);
  const bool fixed = ctx.word(15) != 0;
  for (int64_t n = gen::ItemCount(ctx.word(4), W, H); n > 0; --n) {
    int64_t x, y;
    if (ctx.wrap) {
      x = RandomBelow(W);
      y = RandomBelow(H);
    } else {
      x = Rand64(W + steps) - steps / 2;
      y = Rand64(H + steps) - steps / 2;
    }
    if (fixed) {
      // A fixed colour uses no random draws, and here the colour comes after the position, unlike
      // in the other brush effects.
      SetBrushColour(RgbWords{ctx.word(8), ctx.word(9), ctx.word(10)});
    } else {
      gen::RandomBrushColour(ctx, 8, 15);
    }
    for (int k = RandomBelow(Sat(steps)); k > 0; --k) {
      brush.stamp(Sat(x), Sat(y));
      // Both limits are drawn before either direction, so the order is a, b, c, e and the x and y
      // steps cannot be split into separate halves without altering the path.
      const int a = RandomBelow(spread);
      const int b = RandomBelow(spread);
      const int c = RandomBelow(a + 1);
      // Each step moves exactly one pixel on both axes. An odd limit gives even odds, while an
      // even one leans to -1: with a at 2, only c at 2 out of 0 to 2 moves right. A spread of 1
      // always steps by -1.
      x += c > a / 2 ? 1 : -1;
      const int e = RandomBelow(b + 1);
      y += e > b / 2 ? 1 : -1;
    }
  }
  return true;
}

bool EffectPoints(EffectContext& ctx) {
  const int W = ctx.W, H = ctx.H;
  const gen::Brush brush(ctx);
  const int64_t radius = ctx.word(5);
  for (int64_t n = gen::ItemCount(ctx.word(4), W, H); n > 0; --n) {
    gen::RandomBrushColour(ctx, 6, 13);
    if (ctx.wrap) {
      const int y = RandomBelow(H);
      const int x = RandomBelow(W);
      brush.stamp(x, y);
    } else {
      // Here y is drawn before x, the reverse of the other effects. The subtraction below lets
      // centres fall up to radius pixels before the left and top edges.
      const int64_t y = Rand64(H + radius);
      const int64_t x = Rand64(W + radius);
      brush.stamp(Sat(x - radius), Sat(y - radius));
    }
  }
  return true;
}

}  // namespace qiv
