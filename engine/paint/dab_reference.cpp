// The reference dab row: each pixel goes through every step in order, with every option
// tested where it applies. The fast rows (dab_fast.cpp) must give the same pixels, buffer
// bytes and random draws. Pixel format and channel algebra: see dab_kernel.h.
#include "document/document.h"
#include "paint/dab_kernel.h"

namespace plr {

void referenceDabRow(const DabParams& p, DabRow& row) {
  const int32_t mb = p.maxBrush;
  for (int32_t c = p.x0; c < p.x1; ++c) {
    const int32_t j = c - p.x0;
    // Sample point.
    int32_t sx = p.colStart + p.table[j];
    int32_t sy = row.shapeRow;
    if (p.rotate) rotateSample(p, sx, sy);
    // A spread size table can point one past the shape square: no coverage there.
    if (sx < 0 || sy < 0 || sx >= p.size || sy >= p.size) continue;
    const size_t si = size_t(sy) * size_t(mb) + size_t(sx);

    // Grit.
    if (p.pattern && int32_t(p.pattern[si]) > p.densityThreshold) continue;

    // Coverage.
    const size_t ci = size_t(row.y) * size_t(p.width) + size_t(c);
    uint32_t cov = scaleCoverage(p, p.shape[si], ci);
    if (cov == 0) continue;
    if (p.solid) cov = 0xFFFF;

    MixPixel px;
    uint16_t* buf = p.buffer + si * 4;
    if (p.pickup) {
      px.s[0] = buf[0];
      px.s[1] = buf[1];
      px.s[2] = buf[2];
      px.sA = buf[3];
      if (p.imageBrush && px.sA < 0xFFFF) {
        cov = (cov * px.sA) >> 16;
        px.sA = 0xFFFF;
        if (cov == 0) cov = 1;
      }
      if (p.pixColorVary > 0 && row.pc.usable()) {
        const uint32_t b = row.pc.next();
        const int64_t rem = b % uint32_t(p.pixColorVary);
        const int64_t delta = (int64_t(p.pixColorVary & ~1) - 2 * rem) * 128;
        for (int i = 0; i < 3; ++i) px.s[i] = clamp16(int64_t(px.s[i]) + delta);
      }
      if (p.pixLumVary > 0 && row.pl.usable()) luminanceStep(p.pixLumVary, row.pl.next(), px.s);
      if (p.primary != 0) {
        const int64_t keepW = 256 - int64_t(p.primary);
        for (int i = 0; i < 3; ++i) px.s[i] = uint32_t((keepW * px.s[i] + p.primaryC[i]) >> 8);
        px.sA = uint32_t((keepW * px.sA + p.primaryC[3]) >> 8);
      }
    } else {
      px.s[0] = p.c[0];
      px.s[1] = p.c[1];
      px.s[2] = p.c[2];
      px.sA = p.c[3];
      if (p.pixColorVary > 0) {
        const int64_t rem = engineRandom() % p.pixColorVary;
        const int64_t delta = (int64_t(p.pixColorVary / 2) - rem) * 256;
        for (int i = 0; i < 3; ++i) px.s[i] = clamp16(int64_t(p.c[i]) + delta);
        px.sA = clamp16(int64_t(p.c[3]) + delta);
      }
      if (p.pixLumVary > 0 && row.pl.usable()) {
        uint32_t x[3] = {p.c[0], p.c[1], p.c[2]};
        luminanceStep(p.pixLumVary, row.pl.next(), x);
        for (int i = 0; i < 3; ++i) px.s[i] = x[i];
      }
    }

    // Destination, tinted toward the source where it is partly transparent.
    uint16_t* t = p.target + ci * 4;
    for (int i = 0; i < 3; ++i) px.d[i] = t[i];
    px.dA = t[3];
    const uint32_t dA = px.dA;
    if (dA == 0) {
      for (int i = 0; i < 3; ++i) px.d[i] = px.s[i];
    } else if (dA < 0xFFFF) {
      const uint32_t k = ((0xFFFF - dA) * cov) >> 16;
      const uint32_t k3 = 3 * k < 0xFFFF ? 3 * k : 0xFFFF;
      const uint32_t w = 0xFFFF - k3;
      for (int i = 0; i < 3; ++i) px.d[i] = (((w * px.d[i]) >> 8) + ((k3 * px.s[i]) >> 8)) >> 8;
    }

    if (p.erase) px.sA = 0;
    px.a = px.sA;
    p.kind->mix(p.mix, px);

    // Composite.
    uint32_t newA = px.a;
    if (cov < 0xFFFF) {
      const uint32_t u = 0x10000 - cov;
      for (int i = 0; i < 3; ++i) {
        const uint32_t v = ((((px.o[i] * cov) >> 8) + ((u * px.d[i]) >> 8)) >> 8) + 1;
        px.o[i] = v < 0xFFFF ? v : 0xFFFF;
      }
      newA = (((px.a * cov) >> 8) + ((u * px.dA) >> 8)) >> 8;
    }

    // Remix: the brush takes up some of what it paints over.
    if (p.remix) {
      const uint32_t s = p.strength, ks = 256 - s;
      for (int i = 0; i < 3; ++i) {
        const uint32_t v = ((ks * px.d[i] + s * px.s[i]) >> 8) + 1;
        buf[i] = uint16_t(v < 0xFFFF ? v : 0xFFFF);
      }
      buf[3] = uint16_t((ks * px.dA + s * px.sA) >> 8);
    }

    // Write.
    if (!p.erase) {
      if (!p.colorLocked)
        for (int i = 0; i < 3; ++i) t[i] = uint16_t(px.o[i]);
      const bool blobKeeps = p.blob && (dA <= 0x1FFF || newA <= 0x1FFF);
      if (!p.alphaKept && !blobKeeps) t[3] = uint16_t(p.alphaLevelOn ? p.alphaLevel : newA);
    } else if (p.blob) {
      if (dA > 0x1FFF) t[3] = uint16_t(newA > 0x23FF ? newA : 0x23FF);
    } else {
      t[3] = uint16_t(newA);
    }
  }
}

}  // namespace plr
