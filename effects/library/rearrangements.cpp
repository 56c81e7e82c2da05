// Pixel rearrangements and smears: Divider (17), Carpet (18), Voxel (22), Offset (38),
// Glass (39), Flip (41), Channel Offset (44), Seamless (52) and Scratch (56).
//
// Pixels are BGRA32 (blue, green, red, fourth byte), rows top-down at a pitch of W x 4. These
// effects move whole pixels or single bytes without resampling; most read a copy of the
// ImageBuffer in the LayerBuffer. Divider and Carpet move all four bytes, Flip's vertical pass
// moves whole rows and Offset leaves the fourth byte 0; the others write colour bytes only.
// Byte blends are c + (p - c) x a / 256 with the division truncating toward zero.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/draw.h"
#include "core/prim_fast_paths.h"
#include "core/prim_math.h"
#include "core/prim_state.h"
#include "core/random.h"
#include "core/samplers.h"
#include "core/state.h"
#include "library/effect_bodies.h"

namespace qiv {
namespace {

inline uint8_t* ImagePixel(int x, int y) { return state().ImageBuffer.data() + state().pixelOffset(x, y); }
inline const uint8_t* LayerPixel(int x, int y) { return state().LayerBuffer.data() + state().pixelOffset(x, y); }

// A shift held in the offset range brought back into 0 .. n-1 by one addition or subtraction.
inline int WrapOnce(int64_t v, int n) { return static_cast<int>(v < 0 ? v + n : (v >= n ? v - n : v)); }

}  // namespace

bool EffectDivider(EffectContext& ctx) {
  const int W = ctx.W, H = ctx.H;
  const int64_t sx = static_cast<int64_t>(static_cast<uint32_t>(ctx.word(3))) + 1;
  const int64_t sy = static_cast<int64_t>(static_cast<uint32_t>(ctx.word(4))) + 1;
  CopyImageToLayer();
  int64_t rs = 0;
  for (int y = 0; y < H; ++y, rs += sy) {
    // The skips are at most W/8 and H/8, so one subtraction brings a source back inside.
    if (rs >= H) rs = WrapIndex(rs, H);
    int64_t cs = 0;
    uint8_t* d = ImagePixel(0, y);
    const uint8_t* row = LayerPixel(0, static_cast<int>(rs));
    for (int x = 0; x < W; ++x, cs += sx, d += 4) {
      if (cs >= W) cs = WrapIndex(cs, W);
      std::memcpy(d, row + cs * 4, 4);
    }
  }
  return true;
}

bool EffectCarpet(EffectContext& ctx) {
  LibraryState& s = state();
  const int W = ctx.W, H = ctx.H;
  const int hw = (W + 1) / 2, hh = (H + 1) / 2;
  // The block must lie inside the picture; on a 1-pixel side the clamp bound is -1, which
  // lets any start through, so the block start is limited here as well.
  const int bx = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(ctx.word(3)) + 1, 0, W - hw));
  const int by = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(ctx.word(4)) + 1, 0, H - hh));
  uint8_t* block = s.LayerBuffer.data();
  for (int r = 0; r < hh; ++r)
    std::memcpy(block + static_cast<size_t>(r) * hw * 4, ImagePixel(bx, by + r), static_cast<size_t>(hw) * 4);
  for (int r = 0; r < hh; ++r)
    for (int c = 0; c < hw; ++c) {
      const uint8_t* v = block + (static_cast<size_t>(r) * hw + c) * 4;
      std::memcpy(ImagePixel(c, r), v, 4);
      std::memcpy(ImagePixel(W - 1 - c, r), v, 4);
      std::memcpy(ImagePixel(c, H - 1 - r), v, 4);
      std::memcpy(ImagePixel(W - 1 - c, H - 1 - r), v, 4);
    }
  return true;
}

bool EffectVoxel(EffectContext& ctx) {
  LibraryState& s = state();
  const int W = ctx.W, H = ctx.H;
  const int32_t d = ctx.word(3);
  CopyImageToLayer();
  // A divisor of 0 gives no streak lengths: the picture is left as it is.
  if (d == 0) return true;
  const uint8_t* map = nullptr;
  if (ctx.word(4) != 0) {
    map = s.SlotBuffer(ctx.word(5));
    if (!map) return false;
  }
  const int64_t rows = static_cast<int64_t>(H) + 768 / d;
  const int64_t total = static_cast<int64_t>(W) * H * 4, rowBytes = static_cast<int64_t>(W) * 4;
  uint8_t* img = s.ImageBuffer.data();
  const uint8_t* layer = s.LayerBuffer.data();
  if (PrimFastPaths()) {
    // A pixel ends with the value of the last streak over it, the one that starts lowest
    // (largest y) among those covering it. Walking y upward from the bottom, the rows of a
    // column already owned are exactly [lowest start so far, y] (every earlier streak
    // reaches up past y), so each streak writes only its rows below that, and every pixel
    // is written once.
    std::vector<int64_t> owned(static_cast<size_t>(W), INT64_MAX);
    for (int64_t y = rows - 1; y >= 0; --y) {
      const int sy = WrapIndex(y, H);
      for (int x = 0; x < W; ++x) {
        const size_t at = s.pixelOffset(x, sy);
        const uint8_t* p = layer + at;
        const int sum = map ? map[at] + map[at + 1] + map[at + 2] : p[0] + p[1] + p[2];
        const int L = sum / d;
        if (L < 0) continue;
        const int64_t start = L == 0 ? y : y - L + 1;
        const int64_t hi = std::min<int64_t>({y, owned[x] - 1, H - 1});
        const int64_t lo = std::max<int64_t>(start, 0);
        if (start < owned[x]) owned[x] = start;
        if (lo > hi) continue;
        uint8_t* q = img + s.pixelOffset(x, static_cast<int>(hi));
        if (L == 0) {
          std::memset(q, 0, 3);
          continue;
        }
        const int stepB = p[0] * 65536 / L, stepG = p[1] * 65536 / L, stepR = p[2] * 65536 / L;
        for (int64_t r = hi; r >= lo; --r, q -= rowBytes) {
          const int64_t i = y - r;
          q[0] = static_cast<uint8_t>((i * stepB) >> 16);
          q[1] = static_cast<uint8_t>((i * stepG) >> 16);
          q[2] = static_cast<uint8_t>((i * stepR) >> 16);
        }
      }
    }
    return true;
  }
  for (int64_t y = 0; y < rows; ++y) {
    const int sy = WrapIndex(y, H);
    for (int x = 0; x < W; ++x) {
      const int64_t o = (y * W + x) * 4;
      const size_t at = s.pixelOffset(x, sy);
      const uint8_t* p = layer + at;
      const int sum = map ? map[at] + map[at + 1] + map[at + 2] : p[0] + p[1] + p[2];
      const int L = sum / d;
      if (L == 0) {
        if (o >= 0 && o < total) std::memset(img + o, 0, 3);
        continue;
      }
      // A negative divisor gives negative lengths: no streak.
      if (L < 0) continue;
      const int stepB = p[0] * 65536 / L, stepG = p[1] * 65536 / L, stepR = p[2] * 65536 / L;
      // Only the part of the streak inside the picture is written (rows y - L + 1 .. y).
      const int64_t first = std::max<int64_t>(0, y - (H - 1));
      const int64_t last = std::min<int64_t>(L - 1, y);
      for (int64_t i = first; i <= last; ++i) {
        uint8_t* q = img + (o - i * rowBytes);
        q[0] = static_cast<uint8_t>((i * stepB) >> 16);
        q[1] = static_cast<uint8_t>((i * stepG) >> 16);
        q[2] = static_cast<uint8_t>((i * stepR) >> 16);
      }
    }
  }
  return true;
}

bool EffectOffset(EffectContext& ctx) {
  LibraryState& s = state();
  const int W = ctx.W, H = ctx.H;
  const int64_t dx = ctx.word(3), dy = ctx.word(4);
  const bool wrap = WrapOn();
  CopyImageToLayer();
  std::memset(s.ImageBuffer.data(), 0, s.imageBytes());
  for (int y = 0; y < H; ++y) {
    int64_t sy = y + dy;
    if (wrap) sy = WrapOnce(sy, H);
    if (sy < 0 || sy >= H) continue;
    for (int x = 0; x < W; ++x) {
      int64_t sx = x + dx;
      if (wrap) sx = WrapOnce(sx, W);
      if (sx < 0 || sx >= W) continue;
      std::memcpy(ImagePixel(x, y), LayerPixel(static_cast<int>(sx), static_cast<int>(sy)), 3);
    }
  }
  return true;
}

namespace {

// One smoothing pass over a map in place, row by row: m := (m + (down + up + right + left) / 4) / 2.
// Returns whether any value changed.
bool SmoothMap(std::vector<int8_t>& m, int W, int H, bool wrap) {
  bool changed = false;
  for (int y = 0; y < H; ++y) {
    const int up = y > 0 ? y - 1 : (wrap ? H - 1 : -1);
    const int down = y + 1 < H ? y + 1 : (wrap ? 0 : -1);
    int8_t* row = &m[static_cast<size_t>(y) * W];
    for (int x = 0; x < W; ++x) {
      const int v = row[x];
      const int left = x > 0 ? x - 1 : (wrap ? W - 1 : -1);
      const int right = x + 1 < W ? x + 1 : (wrap ? 0 : -1);
      const int l = left >= 0 ? row[left] : v;
      const int r = right >= 0 ? row[right] : v;
      const int u = up >= 0 ? m[static_cast<size_t>(up) * W + x] : v;
      const int d = down >= 0 ? m[static_cast<size_t>(down) * W + x] : v;
      const int out = (v + (d + u + r + l) / 4) / 2;
      if (out != v) {
        row[x] = static_cast<int8_t>(out);
        changed = true;
      }
    }
  }
  return changed;
}

// A pass that changes nothing is followed only by passes that change nothing, so the
// passes stop there; the bound keeps a huge pass word from running for ever.
constexpr int64_t kMaxSmoothPasses = 65536;

}  // namespace

bool EffectGlass(EffectContext& ctx) {
  const int W = ctx.W, H = ctx.H;
  const int32_t spread = ctx.word(4);
  const bool wrap = WrapOn();
  SeedRandom(ctx.word(3));
  CopyImageToLayer();
  const size_t n = static_cast<size_t>(W) * H;
  std::vector<int8_t> mx, my;
  try {
    mx.resize(n);
    my.resize(n);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (size_t i = 0; i < n; ++i) {
    mx[i] = static_cast<int8_t>(static_cast<uint8_t>((spread / 2 - RandomBelow(spread)) & 0xFF));
    my[i] = static_cast<int8_t>(static_cast<uint8_t>((spread / 2 - RandomBelow(spread)) & 0xFF));
  }
  const int64_t passes = std::min<int64_t>(ctx.word(5), kMaxSmoothPasses);
  for (int64_t p = 0; p < passes; ++p) {
    const bool cx = SmoothMap(mx, W, H, wrap);
    const bool cy = SmoothMap(my, W, H, wrap);
    if (!cx && !cy) break;
  }
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const size_t i = static_cast<size_t>(y) * W + x;
      int sx = x - mx[i], sy = y - my[i];
      if (wrap) {
        // Offsets reach 127 pixels, more than a narrow picture: wrapped by modulo.
        sx = WrapCoordinate(sx, W);
        sy = WrapCoordinate(sy, H);
      } else if (sx < 0 || sy < 0 || sx >= W || sy >= H) {
        continue;
      }
      std::memcpy(ImagePixel(x, y), LayerPixel(sx, sy), 3);
    }
  return true;
}

bool EffectFlip(EffectContext& ctx) {
  LibraryState& s = state();
  const int W = ctx.W, H = ctx.H;
  if (ctx.word(3) == 1) {
    CopyImageToLayer();
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) std::memcpy(ImagePixel(x, y), LayerPixel(W - 1 - x, y), 3);
  }
  if (ctx.word(4) == 1) {
    CopyImageToLayer();
    const size_t rowBytes = static_cast<size_t>(W) * 4;
    for (int y = 0; y < H; ++y) std::memcpy(ImagePixel(0, y), s.LayerBuffer.data() + s.pixelOffset(0, H - 1 - y), rowBytes);
  }
  return true;
}

bool EffectChannelOffset(EffectContext& ctx) {
  const int W = ctx.W, H = ctx.H;
  const bool wrap = WrapOn();
  CopyImageToLayer();
  // Byte 2 with the red shifts, byte 1 with the green ones, byte 0 with the blue ones.
  const struct {
    int byte;
    ParameterSlot dx, dy;
  } kChannels[] = {{2, 3, 4}, {1, 5, 6}, {0, 7, 8}};
  for (const auto& ch : kChannels) {
    const int64_t dx = ctx.word(ch.dx), dy = ctx.word(ch.dy);
    for (int y = 0; y < H; ++y) {
      int64_t sy = y + dy;
      if (wrap) sy = WrapOnce(sy, H);
      if (sy < 0 || sy >= H) continue;
      for (int x = 0; x < W; ++x) {
        int64_t sx = x + dx;
        if (wrap) sx = WrapOnce(sx, W);
        if (sx < 0 || sx >= W) continue;
        ImagePixel(x, y)[ch.byte] = LayerPixel(static_cast<int>(sx), static_cast<int>(sy))[ch.byte];
      }
    }
  }
  return true;
}

bool EffectSeamless(EffectContext& ctx) {
  const int W = ctx.W, H = ctx.H;
  const int32_t n = ctx.word(3);
  // A width of 0 (or below) blends nothing.
  if (n <= 0) return true;
  const float step = static_cast<float>(255.0 / n);
  auto blend = [](uint8_t* into, const uint8_t* from, int a) {
    for (int c = 0; c < 3; ++c) into[c] = static_cast<uint8_t>(from[c] + (into[c] - from[c]) * a / 256);
  };
  // The bound max(W, H) / 2 - 1 can exceed a short side: each pass stays inside its own
  // side (rows below H, columns below W).
  float level = 0.0f;
  for (int64_t k = 0; k < std::min<int64_t>(n, H); ++k) {
    const int a = TruncToInt(level);
    for (int x = 0; x < W; ++x) blend(ImagePixel(x, H - 1 - static_cast<int>(k)), ImagePixel(x, static_cast<int>(k)), a);
    level = static_cast<float>(level + static_cast<double>(step));
  }
  level = 0.0f;
  for (int64_t c = 0; c < std::min<int64_t>(n, W); ++c) {
    const int a = TruncToInt(level);
    for (int y = 0; y < H; ++y) blend(ImagePixel(static_cast<int>(c), y), ImagePixel(W - 1 - static_cast<int>(c), y), a);
    level = static_cast<float>(level + static_cast<double>(step));
  }
  return true;
}

namespace {

// Strokes per pixel beyond which more strokes only repaint strokes: the count is held to
// this many per pixel, so a huge density word cannot run for ever.
constexpr int64_t kMaxStrokesPerPixel = 10;

}  // namespace

bool EffectScratch(EffectContext& ctx) {
  LibraryState& s = state();
  const int W = ctx.W, H = ctx.H;
  const int64_t pixels = static_cast<int64_t>(W) * H;
  // 64-bit: density x H x W passes 2^31 above about 21 megapixels. Densities outside
  // -100 .. 1000 give the same count as those ends (none, or the bound) and are held there
  // so the product stays inside 64 bits.
  const int64_t density = std::clamp<int64_t>(ctx.word(4), -100, 100 * kMaxStrokesPerPixel);
  const int64_t count = std::min<int64_t>(density * H * W / 100, pixels * kMaxStrokesPerPixel);
  CopyImageToLayer();
  SeedRandom(ctx.word(3));
  const int64_t source = ctx.word(8);
  const uint8_t* colours = source == 0 ? s.LayerBuffer.data()
                           : source >= 1 && source <= kMaxSlotBuffers ? s.SlotBuffer(static_cast<int>(source - 1))
                                                                      : nullptr;
  if (!colours) return false;
  const double length = ctx.word(5);
  const int64_t angle = ctx.word(6);
  const bool fade = ctx.word(7) != 0, fixedAngle = ctx.word(9) != 0;
  const bool wrap = WrapOn();
  auto stroke = [&](int x, int y, int64_t g) {
    const uint8_t* p = colours + s.pixelOffset(ClampCoordinate(x, W), ClampCoordinate(y, H));
    SetLineColour(RgbWords{p[2], p[1], p[0]});
    const double a = static_cast<double>(g + angle) * 0.017453292519943295;
    const int ex = TruncToInt(length * std::sin(a) + x);
    const int ey = TruncToInt(length * std::cos(a) + y);
    if (fade) {
      wrap ? DrawRampLineWrapped(x, y, ex, ey) : DrawRampLineClipped(x, y, ex, ey);
    } else {
      wrap ? DrawLineWrapped(x, y, ex, ey) : DrawLineClipped(x, y, ex, ey);
    }
  };
  int64_t g = 0;
  if (!PrimFastPaths()) {
    for (int64_t k = 0; k < count; ++k) {
      const int x = RandomBelow(W);
      const int y = RandomBelow(H);
      if (!fixedAngle) g = RandomBelow(360);
      stroke(x, y, g);
    }
    return true;
  }
  // Strokes draw no random numbers and the colour source does not change, so the numbers
  // of a batch of strokes are drawn first, in the same order, and their colour pixels
  // fetched ahead of the drawing.
  constexpr int kBatch = 32;
  struct Start {
    int x, y;
    int64_t g;
  } batch[kBatch];
  for (int64_t k = 0; k < count; k += kBatch) {
    const int n = static_cast<int>(std::min<int64_t>(kBatch, count - k));
    for (int i = 0; i < n; ++i) {
      batch[i].x = RandomBelow(W);
      batch[i].y = RandomBelow(H);
      if (!fixedAngle) g = RandomBelow(360);
      batch[i].g = g;
      __builtin_prefetch(colours + s.pixelOffset(ClampCoordinate(batch[i].x, W), ClampCoordinate(batch[i].y, H)));
    }
    for (int i = 0; i < n; ++i) stroke(batch[i].x, batch[i].y, batch[i].g);
  }
  return true;
}

}  // namespace qiv
