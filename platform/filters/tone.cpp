// Tone and colour adjustments, histogram operations and grey conversion
// (formats in filters.h). Per-byte mappings are tables built once per call; colour
// channels are bytes 0..2 (red, green, blue), byte 3 (alpha) is kept unless a channel mask
// selects it. Brightness Y = (77 R + 150 G + 29 B) >> 8 unless a function says otherwise.
#include <vector>

#include "platform/filters/filter_internal.h"

namespace pf {
namespace {
using namespace fdetail;

constexpr uint32_t kColour = 0x7;

// The weights add up to 256, so a grey pixel keeps its value and the result stays in 0..255;
// callers index 256-entry tables and histograms with it without a check.
inline int32_t brightness(const uint8_t* p) { return (77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8; }

// applyTables takes one table per channel, so the single table fills all four slots and the mask
// alone decides which channels change. The result is always true, so callers must check the image
// themselves first.
bool applyOneTable(const Image& img, const uint8_t* table, uint32_t mask) {
  uint8_t tables[4][256];
  for (int c = 0; c < 4; ++c) std::memcpy(tables[c], table, 256);
  applyTables(img, tables, mask);
  return true;
}

// Cumulative-histogram equalisation table of one histogram into low..high.
void equalizeTable(const uint64_t* hist, int32_t low, int32_t high, uint8_t* table) {
  // Bounds in the wrong order are exchanged because high - low becomes an unsigned factor below,
  // where a negative difference would turn huge.
  if (low > high) std::swap(low, high);
  uint64_t total = 0, first = 0;
  for (int v = 0; v < 256; ++v) total += hist[v];
  for (int v = 0; v < 256; ++v)
    if (hist[v]) {
      first = hist[v];
      break;
    }
  // The lowest value present maps to low, the highest to high, and the rest by their share of the
  // samples above the first. With 10 samples at 50, 10 at 100 and 20 at 200 into 0..255, 100 gives
  // 10 x 255 / 30 = 85. An empty histogram has total and first both 0, so it also takes the
  // identity branch and never divides by zero.
  uint64_t cum = 0;
  for (int v = 0; v < 256; ++v) {
    cum += hist[v];
    if (total == first) {  // one value only: nothing to spread
      table[v] = uint8_t(v);
    } else {
      const uint64_t num = (cum > first ? cum - first : 0) * uint64_t(high - low);
      table[v] = uint8_t(low + int32_t(num / (total - first)));
    }
  }
}

// Stretch table: the lowPercent / highPercent tails go to 0 / 255.
void stretchTable(const uint64_t* hist, double lowPercent, double highPercent, uint8_t* table) {
  uint64_t total = 0;
  for (int v = 0; v < 256; ++v) total += hist[v];
  const double lowCount = clampReal(lowPercent, 0.0, 100.0) * 0.01 * double(total);
  const double highCount = clampReal(highPercent, 0.0, 100.0) * 0.01 * double(total);
  int32_t lo = 0, hi = 255;
  uint64_t cum = 0;
  // The test is strict, so a 0 percent tail stops at the lowest value that occurs. An empty
  // histogram never passes it: lo ends at 255 and hi at 0, which yields the identity table below.
  for (lo = 0; lo < 255; ++lo) {
    cum += hist[lo];
    if (double(cum) > lowCount) break;
  }
  cum = 0;
  for (hi = 255; hi > 0; --hi) {
    cum += hist[hi];
    if (double(cum) > highCount) break;
  }
  for (int v = 0; v < 256; ++v) {
    // lo reaches hi when one value fills the image or the tails overlap, and the identity then
    // avoids a zero or negative divisor. With lo 50 and hi 150, 100 becomes (50 x 255 + 50) / 100
    // = 128.
    if (lo >= hi) {
      table[v] = uint8_t(v);
    } else if (v <= lo) {
      table[v] = 0;
    } else if (v >= hi) {
      table[v] = 255;
    } else {
      table[v] = uint8_t(((v - lo) * 255 + (hi - lo) / 2) / (hi - lo));
    }
  }
}

// Moves every colour channel by table[Y] - Y.
bool shiftByBrightness(const Image& img, const uint8_t* table) {
  const int32_t ch = img.format.channels;
  for (int32_t y = 0; y < img.height; ++y) {
    uint8_t* p = rowOf(img, y);
    for (int32_t x = 0; x < img.width; ++x, p += ch) {
      const int32_t Y = brightness(p);
      // All three bytes move by the same amount, so their differences, and with them the hue,
      // survive until one of them is clamped.
      const int32_t dY = int32_t(table[Y]) - Y;
      for (int c = 0; c < 3; ++c) p[c] = clampInt(p[c] + dY);
    }
  }
  return true;
}

void brightnessHistogram(const Image& img, uint64_t* hist) {
  const int32_t ch = img.format.channels;
  for (int v = 0; v < 256; ++v) hist[v] = 0;
  for (int32_t y = 0; y < img.height; ++y) {
    const uint8_t* p = rowOf(img, y);
    for (int32_t x = 0; x < img.width; ++x, p += ch) ++hist[brightness(p)];
  }
}

// All four histograms are cleared even for a three-channel image; the fourth then stays empty and
// the table builders turn it into an identity table.
void channelHistograms(const Image& img, uint64_t (*hist)[256]) {
  const int32_t ch = img.format.channels;
  for (int c = 0; c < 4; ++c)
    for (int v = 0; v < 256; ++v) hist[c][v] = 0;
  for (int32_t y = 0; y < img.height; ++y) {
    const uint8_t* p = rowOf(img, y);
    for (int32_t x = 0; x < img.width; ++x, p += ch)
      for (int32_t c = 0; c < ch; ++c) ++hist[c][p[c]];
  }
}

// One channel of an HSL colour: p and q are its lowest and highest level, t its hue position in
// turns. Callers pass the hue shifted by at most a third, so a single wrap is enough. The level
// climbs from p to q in the first sixth, holds to a half, falls back by two thirds and then stays
// at p.
double hueToRgb(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

}  // namespace

bool brightnessContrast(const Image& img, double brightnessShift, double contrast) noexcept {
  if (!colourImage(img)) return false;
  const double b = clampReal(brightnessShift, -1.0, 1.0);
  const double c = clampReal(contrast, -1.0, 1.0);
  // Slope of the line through mid-grey: contrast -1 flattens it, 0 gives 1 and 0.5 gives 2. It is
  // held at 255 near contrast 1, where the formula would divide by zero. At contrast -0.5 without
  // shift, 255 becomes (0.5 x 0.5 + 0.5) x 255 = 191.25, stored as 191.
  const double f = c < 0 ? 1.0 + c : (c >= 1.0 - 1.0 / 255 ? 255.0 : 1.0 / (1.0 - c));
  uint8_t table[256];
  for (int v = 0; v < 256; ++v) table[v] = roundByte(((v / 255.0 - 0.5) * f + 0.5 + b) * 255.0);
  return applyOneTable(img, table, kColour);
}

bool adjustGamma(const Image& img, double gamma) noexcept {
  if (!colourImage(img)) return false;
  // The lower limit keeps 1 / g finite. Values above 1 brighten: at 2, 64 becomes 128, while 0 and
  // 255 stay put.
  const double g = clampReal(gamma, 0.01, 4.0);
  uint8_t table[256];
  for (int v = 0; v < 256; ++v) table[v] = roundByte(255.0 * std::pow(v / 255.0, 1.0 / g));
  return applyOneTable(img, table, kColour);
}

bool histogramEqualize(const Image& img, int32_t low, int32_t high, uint32_t channelMask) noexcept {
  if (!byteImage(img)) return false;
  uint64_t hist[4][256];
  channelHistograms(img, hist);
  uint8_t tables[4][256];
  for (int c = 0; c < 4; ++c) equalizeTable(hist[c], std::clamp(low, 0, 255), std::clamp(high, 0, 255), tables[c]);
  applyTables(img, tables, channelMask);
  return true;
}

bool histogramStretch(const Image& img, double lowPercent, double highPercent, uint32_t channelMask) noexcept {
  if (!byteImage(img)) return false;
  uint64_t hist[4][256];
  channelHistograms(img, hist);
  uint8_t tables[4][256];
  for (int c = 0; c < 4; ++c) stretchTable(hist[c], lowPercent, highPercent, tables[c]);
  applyTables(img, tables, channelMask);
  return true;
}

bool brightnessHistogramEqualize(const Image& img, int32_t low, int32_t high) noexcept {
  if (!colourImage(img)) return false;
  uint64_t hist[256];
  brightnessHistogram(img, hist);
  uint8_t table[256];
  equalizeTable(hist, std::clamp(low, 0, 255), std::clamp(high, 0, 255), table);
  return shiftByBrightness(img, table);
}

bool brightnessHistogramStretch(const Image& img, double lowPercent, double highPercent) noexcept {
  if (!colourImage(img)) return false;
  uint64_t hist[256];
  brightnessHistogram(img, hist);
  uint8_t table[256];
  stretchTable(hist, lowPercent, highPercent, table);
  return shiftByBrightness(img, table);
}

bool lightnessHistogramStretchHSL(const Image& img, double lowPercent, double highPercent) noexcept {
  if (!colourImage(img)) return false;
  const int32_t ch = img.format.channels;
  uint64_t hist[256] = {};
  for (int32_t y = 0; y < img.height; ++y) {
    const uint8_t* p = rowOf(img, y);
    for (int32_t x = 0; x < img.width; ++x, p += ch)
      ++hist[(std::max({p[0], p[1], p[2]}) + std::min({p[0], p[1], p[2]})) / 2];
  }
  uint8_t table[256];
  stretchTable(hist, lowPercent, highPercent, table);
  for (int32_t y = 0; y < img.height; ++y) {
    uint8_t* p = rowOf(img, y);
    for (int32_t x = 0; x < img.width; ++x, p += ch) {
      const int32_t mx = std::max({p[0], p[1], p[2]}), mn = std::min({p[0], p[1], p[2]});
      // This must be the same truncated lightness the histogram pass counted, or the table would
      // be read at the wrong entry.
      const int32_t L = (mx + mn) / 2;
      if (table[L] == L) continue;  // lightness kept: the pixel stays exactly
      // Hue and saturation of the pixel, rebuilt at the new lightness.
      const double r = p[0] / 255.0, g = p[1] / 255.0, b = p[2] / 255.0;
      const double vmax = mx / 255.0, vmin = mn / 255.0, l = (vmax + vmin) / 2;
      double hue = 0, sat = 0;
      // Unequal extremes keep both saturation divisors off zero, as vmax + vmin then lies strictly
      // between 0 and 2. Adding 6 keeps the hue from going negative when red leads and blue
      // exceeds green.
      if (mx != mn) {
        const double d = vmax - vmin;
        sat = l > 0.5 ? d / (2 - vmax - vmin) : d / (vmax + vmin);
        if (mx == p[0]) hue = (g - b) / d + (g < b ? 6 : 0);
        else if (mx == p[1]) hue = (b - r) / d + 2;
        else hue = (r - g) / d + 4;
        hue /= 6;
      }
      const double nl = table[L] / 255.0;
      if (sat == 0) {
        p[0] = p[1] = p[2] = table[L];
        continue;
      }
      // For example (200, 100, 100) has L 150, saturation 100 / 210 and hue 0; a table entry of
      // 180 gives q 0.846 and pp 0.566, hence (216, 144, 144), whose lightness is 180.
      const double q = nl < 0.5 ? nl * (1 + sat) : nl + sat - nl * sat;
      const double pp = 2 * nl - q;
      p[0] = roundByte(255.0 * hueToRgb(pp, q, hue + 1.0 / 3));
      p[1] = roundByte(255.0 * hueToRgb(pp, q, hue));
      p[2] = roundByte(255.0 * hueToRgb(pp, q, hue - 1.0 / 3));
    }
  }
  return true;
}

bool duotone(const Image& img, uint8_t r, uint8_t g, uint8_t b) noexcept {
  if (!colourImage(img)) return false;
  const int32_t ch = img.format.channels;
  const int32_t colour[3] = {r, g, b};
  for (int32_t y = 0; y < img.height; ++y) {
    uint8_t* p = rowOf(img, y);
    for (int32_t x = 0; x < img.width; ++x, p += ch) {
      // Two ramps meet at Y = 127, where the pixel is exactly the given colour; Y 0 gives black
      // and 255 white. A colour byte of 200 becomes 100 at Y 64 and 227 at Y 191.
      const int32_t Y = brightness(p);
      for (int c = 0; c < 3; ++c)
        p[c] = uint8_t(Y <= 127 ? colour[c] * Y / 127 : colour[c] + (255 - colour[c]) * (Y - 127) / 128);
    }
  }
  return true;
}

bool modifySaturation(const Image& img, double factor) noexcept {
  if (!colourImage(img)) return false;
  const double f = clampReal(factor, -10.0, 10.0);
  const int32_t ch = img.format.channels;
  for (int32_t y = 0; y < img.height; ++y) {
    uint8_t* p = rowOf(img, y);
    for (int32_t x = 0; x < img.width; ++x, p += ch) {
      // Factor 0 gives grey, 1 keeps the colour, and a negative factor swings it to the opposite
      // side of grey. At factor 2, (200, 100, 100) has Y 129.9 and its green becomes 70.
      const double Y = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
      for (int c = 0; c < 3; ++c) p[c] = roundByte(Y + f * (p[c] - Y));
    }
  }
  return true;
}

bool invert(const Image& img) noexcept {
  if (!colourImage(img)) return false;
  uint8_t table[256];
  for (int v = 0; v < 256; ++v) table[v] = uint8_t(255 - v);
  return applyOneTable(img, table, kColour);
}

bool posterize(const Image& img) noexcept {
  if (!colourImage(img)) return false;
  uint8_t table[256];
  // Four ranges of 64 values map to 0, 85, 170 and 255; 130 falls in the third and becomes 170.
  for (int v = 0; v < 256; ++v) table[v] = uint8_t((v * 4 / 256) * 85);
  return applyOneTable(img, table, kColour);
}

bool solarize(const Image& img) noexcept {
  if (!colourImage(img)) return false;
  uint8_t table[256];
  for (int v = 0; v < 256; ++v) table[v] = uint8_t(v >= 128 ? 255 - v : v);
  return applyOneTable(img, table, kColour);
}

bool thresholdImage(const Image& img, int32_t low, int32_t high, uint32_t channelMask) noexcept {
  if (!byteImage(img)) return false;
  uint8_t table[256];
  // Both bounds count as inside, and low above high turns every selected byte to 0.
  for (int v = 0; v < 256; ++v) table[v] = (v >= low && v <= high) ? 255 : 0;
  return applyOneTable(img, table, channelMask);
}

bool tint(const Image& img, double angleDegrees) noexcept {
  if (!colourImage(img)) return false;
  // Rotation about the grey axis u = (1, 1, 1) / sqrt 3: M = cos I + (1 - cos) u u^T + sin [u]x;
  // at angle 0 it is exactly the identity.
  const double a = clampReal(angleDegrees, -360.0, 360.0) * (3.14159265358979323846 / 180.0);
  // Each matrix row sums to cs + 3 k = 1, so greys stay unchanged. At 120 degrees k and s are both
  // 0.5 and cs is -0.5, which moves red to green, green to blue and blue to red.
  const double cs = std::cos(a), sn = std::sin(a), k = (1 - cs) / 3, s = sn / std::sqrt(3.0);
  const double m[3][3] = {{cs + k, k - s, k + s}, {k + s, cs + k, k - s}, {k - s, k + s, cs + k}};
  const int32_t ch = img.format.channels;
  for (int32_t y = 0; y < img.height; ++y) {
    uint8_t* p = rowOf(img, y);
    for (int32_t x = 0; x < img.width; ++x, p += ch) {
      const double r = p[0], g = p[1], b = p[2];
      for (int c = 0; c < 3; ++c) p[c] = roundByte(m[c][0] * r + m[c][1] * g + m[c][2] * b);
    }
  }
  return true;
}

bool watercolorTint(const ImageView& src, const Image& dst, double amount, int32_t modeBits) noexcept {
  if (!pairOk(src, dst) || src.format.channels < 3) return false;
  // The 5 x 5 median fills dst first and the loop then blends it with src, so the two must not
  // share pixel memory.
  if (!windowFilter(src, dst, WindowFilter::Median, 2, kColour)) return false;
  const double f = clampReal(amount, 0.0, 1.0);
  const int32_t ch = src.format.channels;
  for (int32_t y = 0; y < src.height; ++y) {
    const uint8_t* s = rowOf(src, y);
    uint8_t* d = rowOf(dst, y);
    for (int32_t x = 0; x < src.width; ++x, s += ch, d += ch)
      for (int c = 0; c < 3; ++c) {
        int32_t v = roundByte(s[c] + f * (int32_t(d[c]) - int32_t(s[c])));
        // Contrast comes before lightening, and the order matters: with both bits set 168 becomes
        // 188, then 188 + 67 / 4 = 204.
        if (modeBits & 1) v = clampInt(v + (v - 128) / 2);
        if (modeBits & 2) v = v + (255 - v) / 4;
        d[c] = uint8_t(v);
      }
  }
  return true;
}

bool toGrey(const ImageView& src, uint8_t* grey, size_t greyRowBytes) noexcept {
  if (!colourImage(src) || !grey || greyRowBytes < size_t(src.width)) return false;
  const int32_t ch = src.format.channels;
  for (int32_t y = 0; y < src.height; ++y) {
    const uint8_t* p = rowOf(src, y);
    uint8_t* g = grey + greyRowBytes * size_t(y);
    // The weights sum to 1000 and the 500 rounds to nearest. Results can differ from brightness():
    // pure green gives 150 here and 149 there.
    for (int32_t x = 0; x < src.width; ++x, p += ch) g[x] = uint8_t((299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000);
  }
  return true;
}

}  // namespace pf
