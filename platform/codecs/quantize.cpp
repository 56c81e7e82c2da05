// Colour reduction of RGB24 (red, green, blue bytes) to at most 256 colours for GIF.
// Images with few enough colours keep them exactly; others get median cut over a
// 6-bit-per-channel histogram, refined by k-means passes, then nearest-colour mapping
// (no dithering, so the result is deterministic).
#include <algorithm>
#include <array>
#include <unordered_map>

#include "platform/codecs/codec_internal.h"

namespace pf {
namespace {

// Maps each pixel to a palette entry in stages that share one list of histogram bins. Boxes are
// index ranges into that list, and splitting a box sorts its range, so the bin positions saved in
// the first stage no longer hold afterwards; the final mapping goes by bin coordinates instead.
// The caller's palette is assigned only when a result is complete.
constexpr int kBits = 6;
constexpr int kBins = 1 << (3 * kBits);
constexpr int kRefinePasses = 3;

// Sums keep the full 8-bit values, so a mean is finer than the bin: 100 and 103 share coordinate
// 25 but average 101.5. The mean divides by count, which is at least 1 because a bin is created
// only for a pixel.
struct Bin {
  uint8_t c[3];  // 6-bit coordinates
  uint32_t count;
  uint64_t sum[3];  // of the 8-bit values
  double mean(int k) const { return double(sum[k]) / count; }
};

// Covers bins[begin..end); lo and hi are inclusive 6-bit coordinates.
struct Box {
  size_t begin, end;
  uint64_t count;
  int lo[3], hi[3];
};

// Must be called after a range is set, as it fills count and bounds afresh. Ranges passed in hold
// at least one bin; an empty one would leave lo above hi.
void measure(Box& b, const std::vector<Bin>& bins) {
  b.count = 0;
  for (int k = 0; k < 3; ++k) {
    b.lo[k] = 255;
    b.hi[k] = 0;
  }
  for (size_t i = b.begin; i < b.end; ++i) {
    b.count += bins[i].count;
    for (int k = 0; k < 3; ++k) {
      b.lo[k] = std::min<int>(b.lo[k], bins[i].c[k]);
      b.hi[k] = std::max<int>(b.hi[k], bins[i].c[k]);
    }
  }
}

// On a tie the earlier axis wins, which keeps the choice repeatable.
int longestAxis(const Box& b) {
  int axis = 0;
  for (int k = 1; k < 3; ++k)
    if (b.hi[k] - b.lo[k] > b.hi[axis] - b.lo[axis]) axis = k;
  return axis;
}

double dist2(const double* a, const double* b) {
  double d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
  return d0 * d0 + d1 * d1 + d2 * d2;
}

// Equal distances go to the lower palette index because the comparison is strict.
int nearest(const double* c, const std::vector<std::array<double, 3>>& pal) {
  int best = 0;
  double bd = 1e300;
  for (size_t i = 0; i < pal.size(); ++i) {
    double d = dist2(c, pal[i].data());
    if (d < bd) {
      bd = d;
      best = int(i);
    }
  }
  return best;
}

// Red sits in the low byte, so sorting these words orders by blue, then green, then red.
uint32_t word(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

}  // namespace

bool quantizeRGB(const uint8_t* rgb, int32_t w, int32_t h, int32_t maxColours, uint8_t* index,
                 Palette256& palette) {
  // The cap of 256 lets every palette position fit the one-byte index.
  if (!rgb || !index || w < 1 || h < 1 || maxColours < 2 || maxColours > 256) return false;
  try {
    size_t n = size_t(w) * size_t(h);
    Palette256 pal;

    // Few colours: keep them exactly (sorted, so the result does not depend on order).
    {
      std::unordered_map<uint32_t, int> seen;
      bool few = true;
      for (size_t i = 0; i < n && few; ++i) {
        uint32_t c = word(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
        // Counting stops at the first colour beyond maxColours, so the map never holds more than
        // maxColours + 1 entries.
        if (seen.emplace(c, 0).second && int(seen.size()) > maxColours) few = false;
      }
      if (few) {
        std::vector<uint32_t> colours;
        for (auto& kv : seen) colours.push_back(kv.first);
        std::sort(colours.begin(), colours.end());
        for (size_t i = 0; i < colours.size(); ++i) {
          pal.entries[i] = colours[i];
          seen[colours[i]] = int(i);
        }
        pal.count = int32_t(colours.size());
        for (size_t i = 0; i < n; ++i)
          index[i] = uint8_t(seen[word(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2])]);
        palette = pal;
        return true;
      }
    }

    // Histogram of the non-empty bins.
    std::vector<int32_t> where(kBins, -1);
    std::vector<Bin> bins;
    auto binOf = [](const uint8_t* p) {
      // Puts red in the top 6 bits: (255, 128, 4) gives 63 * 4096 + 32 * 64 + 1 = 260097.
      return (size_t(p[0] >> (8 - kBits)) << (2 * kBits)) | (size_t(p[1] >> (8 - kBits)) << kBits) |
             size_t(p[2] >> (8 - kBits));
    };
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* p = rgb + i * 3;
      size_t k = binOf(p);
      if (where[k] < 0) {
        where[k] = int32_t(bins.size());
        Bin b{};
        for (int c = 0; c < 3; ++c) b.c[c] = uint8_t(p[c] >> (8 - kBits));
        bins.push_back(b);
      }
      Bin& b = bins[size_t(where[k])];
      ++b.count;
      for (int c = 0; c < 3; ++c) b.sum[c] += p[c];
    }

    // Median cut: split the box with the most pixels times its longest side.
    std::vector<Box> boxes;
    Box all{0, bins.size(), 0, {}, {}};
    measure(all, bins);
    boxes.push_back(all);
    while (int(boxes.size()) < maxColours) {
      int pick = -1;
      double score = 0;
      for (size_t i = 0; i < boxes.size(); ++i) {
        const Box& b = boxes[i];
        // A single bin cannot be divided further.
        if (b.end - b.begin < 2) continue;
        int ax = longestAxis(b);
        // 100 pixels spanning 10 to 19 score 1000 and go before 300 pixels spanning two
        // coordinates, which score 600.
        double s = double(b.count) * double(b.hi[ax] - b.lo[ax] + 1);
        if (s > score) {
          score = s;
          pick = int(i);
        }
      }
      // Every box is down to one bin, so the palette may end up smaller than maxColours.
      if (pick < 0) break;
      Box b = boxes[size_t(pick)];
      int ax = longestAxis(b);
      std::sort(bins.begin() + long(b.begin), bins.begin() + long(b.end),
                [ax](const Bin& x, const Bin& y) { return x.c[ax] < y.c[ax]; });
      // Cuts near the pixel median: counts 5, 3, 2 give half 5, so the first bin goes left and the
      // others right. Stopping at end - 1 keeps the right side non-empty.
      uint64_t half = b.count / 2, acc = 0;
      size_t cut = b.begin;
      while (cut < b.end - 1 && acc + bins[cut].count <= half) acc += bins[cut++].count;
      // When the first bin alone outweighs half, as in 8, 1, 1, it still forms the left box, so
      // neither side is empty.
      if (cut == b.begin) cut = b.begin + 1;
      Box a{b.begin, cut, 0, {}, {}}, c{cut, b.end, 0, {}, {}};
      measure(a, bins);
      measure(c, bins);
      boxes[size_t(pick)] = a;
      boxes.push_back(c);
    }

    std::vector<std::array<double, 3>> centres;
    for (const Box& b : boxes) {
      double s[3] = {0, 0, 0};
      for (size_t i = b.begin; i < b.end; ++i)
        for (int k = 0; k < 3; ++k) s[k] += double(bins[i].sum[k]);
      centres.push_back({s[0] / double(b.count), s[1] / double(b.count), s[2] / double(b.count)});
    }

    // k-means over the bins, weighted by their pixel counts.
    std::vector<int> assign(bins.size());
    for (int pass = 0; pass < kRefinePasses; ++pass) {
      std::vector<std::array<double, 4>> acc(centres.size(), {0, 0, 0, 0});
      for (size_t i = 0; i < bins.size(); ++i) {
        double m[3] = {bins[i].mean(0), bins[i].mean(1), bins[i].mean(2)};
        int j = nearest(m, centres);
        assign[i] = j;
        for (int k = 0; k < 3; ++k) acc[size_t(j)][size_t(k)] += double(bins[i].sum[k]);
        acc[size_t(j)][3] += bins[i].count;
      }
      // A centre that attracted no bins stays where it was, which also avoids dividing by zero.
      for (size_t j = 0; j < centres.size(); ++j)
        if (acc[j][3] > 0)
          for (int k = 0; k < 3; ++k) centres[j][size_t(k)] = acc[j][size_t(k)] / acc[j][3];
    }

    pal.count = int32_t(centres.size());
    for (size_t j = 0; j < centres.size(); ++j) {
      uint32_t c[3];
      // Adding 0.5 before truncation rounds: 101.5 becomes 102, while 255.5 is clamped to 255.
      for (int k = 0; k < 3; ++k) c[k] = uint32_t(std::min(255.0, std::max(0.0, centres[j][size_t(k)] + 0.5)));
      pal.entries[j] = word(c[0], c[1], c[2]);
      // Centres take the rounded values so that the mapping below measures distance to the colours
      // actually stored.
      for (int k = 0; k < 3; ++k) centres[j][size_t(k)] = c[k];
    }

    // Each bin maps to the palette colour nearest its own mean.
    std::vector<int16_t> binIndex(kBins, -1);
    for (size_t i = 0; i < bins.size(); ++i) {
      double m[3] = {bins[i].mean(0), bins[i].mean(1), bins[i].mean(2)};
      // This key must match binOf bit for bit, or pixels would look up the wrong slot.
      size_t k = (size_t(bins[i].c[0]) << (2 * kBits)) | (size_t(bins[i].c[1]) << kBits) | bins[i].c[2];
      binIndex[k] = int16_t(nearest(m, centres));
    }
    // Each pixel was counted in the histogram, so its bin has an entry and -1 is never read here.
    for (size_t i = 0; i < n; ++i) index[i] = uint8_t(binIndex[binOf(rgb + i * 3)]);
    palette = pal;
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace pf
