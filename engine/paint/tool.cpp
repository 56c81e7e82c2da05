// Tool state setters and PLR_SetTool, which rebuilds the grit patterns and the dab shape
// (round, or from a picture: shape_image.cpp). Colours are RGBA64 channels; an 8-bit v
// enters as (v & 0xFF) << 8. Shape values are coverage 0..0xFFFF; pattern bytes are 255
// (no grit) or a speck's level.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "document/document.h"
#include "document/guard.h"
#include "paint/dab_internal.h"
#include "paint/shape_image.h"
#include "paint/tool_state.h"
#include "pelorin.h"
#include "platform/codecs/image_codecs.h"
#include "platform/host/memory.h"

namespace plr {
namespace {

ToolGroup& T() { return doc().tool; }

// Only the low byte counts, and it lands in the high byte of the channel: 255 becomes 0xFF00
// rather than 0xFFFF, and 256 wraps to 0.
uint16_t channel8(int32_t v) { return uint16_t((uint32_t(v) & 0xFF) << 8); }

// NaN gives 0 and the value is clamped before the cast, because converting an out-of-range double
// to an integer is undefined.
int32_t truncToInt32(double v) {
  if (!(v == v)) return 0;
  return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

// The negated test also catches NaN, so NaN, zero and negative values all give 0.
uint16_t truncToU16(double v) {
  if (!(v > 0)) return 0;
  return v >= 65535.0 ? 0xFFFF : uint16_t(v);
}

// Entry i is the shape column that dab sample i reads. n must fit the table; setSize ensures this
// by clamping to brushSizeBound first.
void setIdentityTable(int32_t n) {
  ToolGroup& t = T();
  for (int32_t i = 0; i < n; ++i) t.dabSizeTable[i] = i;
  t.sampleCount = n;
  t.tableIsIdentity = true;
}

// Resets the sample table too, which discards any spacing set by PLR_SetScaleSize, so a scaled
// size has to be set after the size. The shape and patterns are not redrawn here; PLR_SetTool
// draws them for the size it finds.
void setSize(int32_t size) {
  ToolGroup& t = T();
  t.size = std::clamp(size, 0, brushSizeBound());
  setIdentityTable(t.size);
}

// True from two characters up, so null, empty and one-character paths count as not given. The
// tests run left to right, which keeps s[1] from being read past the terminator.
bool hasStrings(const char* s) { return s && s[0] && s[1]; }

// Reads onward through a random byte array, continuing at its start past the end.
struct ByteStream {
  const uint8_t* data;
  uint32_t length;
  uint32_t pos;
  // Needs pos below length on entry; the callers reduce their start modulo the length, and the
  // wrap here keeps it so.
  uint32_t next() {
    const uint32_t b = data[pos];
    if (++pos >= length) pos = 0;
    return b;
  }
};

// Grit patterns from the document's random byte arrays.
void drawGritPatterns(ToolGroup& t, const EngineDocument& d) {
  if (!d.rand255.data || !d.rand254.data || d.rand255.length <= 0 || d.rand254.length <= 0)
    throw std::bad_alloc();  // the document's random arrays could not be made
  const int64_t mb = d.maxBrush;
  // Drawn wider than the brush by the offset range, so a size x size window still lies on drawn
  // cells when it starts up to 24 rows and columns in.
  const int64_t side = int64_t(t.size) + kPatternOffsetRange;
  const size_t patternBytes = size_t(mb + kPatternOffsetRange) * size_t(mb + kPatternOffsetRange);
  const int64_t ds = t.dabitSize;
  const uint32_t L = uint32_t(d.rand255.length);
  // Scales a random number to a start position in the byte array. With L = 100000 and ds = 3 the
  // step is 99994 / 32767 = 3, so a draw of 1000 starts at byte 3000. The product is taken in 64
  // bits and reduced modulo the length, so the start lies inside the array.
  const uint32_t stepP = (L - 2u * uint32_t(ds)) / 32767u;
  const uint32_t stepQ = (L - uint32_t(ds)) / 32767u;
  const uint32_t len255 = uint32_t(d.rand255.length), len254 = uint32_t(d.rand254.length);
  for (int k = 0; k < kDabitPatternCount; ++k) {
    uint8_t* pat = t.dabitPatterns[k];
    std::memset(pat, 255, patternBytes);
    for (int64_t row = 0; row < side; row += ds) {
      // Each row of cells takes two engine draws, first for p and then for q. Swapping them, or
      // drawing only when needed, would change every later pattern made from the same seed.
      const uint32_t a = uint32_t(engineRandom());
      ByteStream p{d.rand255.data, len255, uint32_t((uint64_t(a) * stepP) % len255)};
      const uint32_t b = uint32_t(engineRandom());
      ByteStream q{d.rand254.data, len254, uint32_t((uint64_t(b) * stepQ) % len254)};
      // The last cells are cut at the edge: with side 35 and ds 4, the cell row starting at 32 has
      // only 3 rows.
      const int64_t rows = std::min(ds, side - row);
      for (int64_t col = 0; col < side; col += ds) {
        // An unused cell takes one byte from p and none from q. A used cell takes one level from
        // q, shared by the whole speck, and one more byte from p for each of its pixels, set or
        // not.
        if (int32_t(p.next()) >= t.dabDensity) continue;
        const uint8_t c = uint8_t(q.next());
        const int64_t cols = std::min(ds, side - col);
        for (int64_t i = 0; i < rows; ++i) {
          // Rows lie maxBrush bytes apart, the same stride that patternOffset counts in (ox + oy x
          // maxBrush).
          uint8_t* dst = pat + (row + i) * mb + col;
          for (int64_t j = 0; j < cols; ++j)
            if (int32_t(p.next()) < t.dabitDensity) dst[j] = c;
        }
      }
    }
  }
  // The last pattern drawn becomes the current one at offset 0, and it lasts for dabitLength dabs.
  t.patternPlaced = 1;
  t.patternIndex = kDabitPatternCount - 1;
  t.patternOffset = 0;
  t.drawingLength = t.dabitLength;
}

// Grit patterns cut from a picture's grey. Any failure ends this step quietly.
void drawTexturePatterns(ToolGroup& t, const EngineDocument& d, const char* path) {
  // Decoding and the grey allocation come before the first memset, so a failure in either leaves
  // the grit patterns as they were.
  try {
    pf::DecodedImage img;
    if (!pf::decodeImageFile(path, img)) return;
    const int64_t span = int64_t(t.size) + kPatternOffsetRange;
    // The window needs room to move: a picture not larger than it keeps the grit.
    if (int64_t(img.width) <= span || int64_t(img.height) <= span) return;
    const size_t w = size_t(img.width), h = size_t(img.height);
    if (img.rgba.size() < w * h * 4) return;
    std::vector<uint8_t> grey(w * h);
    for (size_t i = 0; i < w * h; ++i) {
      const uint8_t* px = &img.rgba[i * 4];
      grey[i] = uint8_t((299u * px[0] + 587u * px[1] + 114u * px[2] + 500u) / 1000u);
    }
    const int64_t mb = d.maxBrush;
    const size_t patternBytes = size_t(mb + kPatternOffsetRange) * size_t(mb + kPatternOffsetRange);
    // Limiting the copy to maxBrush keeps one row from running into the next: size 90 with
    // maxBrush 100 has a span of 115 but copies 100. Bytes beyond the copy stay 255.
    const int64_t copy = std::min(span, mb);  // the pattern as a maxBrush-wide image
    for (int k = 0; k < kDabitPatternCount; ++k) {
      uint8_t* pat = t.dabitPatterns[k];
      std::memset(pat, 255, patternBytes);
      // The size check above makes both moduli at least 1. A width of 200 with span 60 gives x
      // from 0 to 139, so the window ends inside the picture.
      const uint32_t x = uint32_t(engineRandom()) % uint32_t(int64_t(img.width) - span);
      const uint32_t y = uint32_t(engineRandom()) % uint32_t(int64_t(img.height) - span);
      for (int64_t r = 0; r < copy; ++r)
        std::memcpy(pat + r * mb, grey.data() + (size_t(y) + size_t(r)) * w + x, size_t(copy));
    }
    t.drawingLength = t.dabitLength;
  } catch (...) {
  }
}

// The round shape: full inside, fading over the outer soft-edge part of the radius.
void buildRoundShape(ToolGroup& t, int32_t maxBrush) {
  const int32_t size = t.size;
  const float r = float(size * 0.5);
  const int32_t half = size / 2;
  for (int32_t y = 0; y < size; ++y) {
    uint16_t* row = t.dabShape + size_t(y) * size_t(maxBrush);
    for (int32_t x = 0; x < size; ++x) {
      const int32_t dx = x - half, dy = y - half;
      // The distance is truncated to whole pixels before it is compared with the radius. At size 5
      // the radius is 2.5 and the corner's 2.83 becomes 2, so it is inside. Skipped pixels keep
      // the 0 the caller filled in.
      const float dist = float(int32_t(std::sqrt(double(dx * dx + dy * dy))));
      if (!(dist < r)) continue;
      double v = 65535.0;
      if (t.softEdge > 0) {
        // w is the width of the fade and inner the radius where it starts. Size 100 with softEdge
        // 51 gives r = 50, w = 10 and inner = 40, so distance 45 gets about half coverage. The
        // softEdge test above also keeps w from being a zero divisor.
        const float w = float(t.softEdge * (1.0 / 255) * r);
        const float inner = r - w;
        if (dist > inner)
          v = std::clamp((double(w) - (double(dist) - double(inner))) / double(w) * 65535.0, 0.0,
                         65535.0);
      }
      // Inverts only inside the circle: full coverage becomes 0 and the faded rim grows stronger
      // outward, while pixels outside were skipped and stay 0.
      if (t.alphaInvert) v = std::fabs(std::trunc(v - 65535.0));
      // An alpha above 1 would leave 16 bits.
      row[x] = truncToU16(v * double(t.alpha));
    }
  }
}

// Keeps the existing bytes while the brush limit is unchanged, otherwise frees them and draws 3 x
// maxBrush new ones. The modulus is not part of that test, so each array must always be asked for
// with the same one. madeLength is set only on success, so a failed make is tried again on the
// next call with the same limit.
bool makeVaryBytes(VaryBytes& a, int32_t modulus) {
  const int32_t mb = doc().maxBrush;
  if (mb < 1) return false;
  const int32_t count = 3 * mb;
  if (a.madeLength == count) return true;
  RandArrayByte tmp;
  tmp.data = a.data;
  tmp.length = a.length;
  deleteRandArrayByte(tmp);
  const bool ok = makeRandArrayByte(tmp, modulus, count);
  a.data = tmp.data;
  a.length = tmp.length;
  if (!ok) {
    setLastError("MakeRandArrayByte Excpt");
    return false;
  }
  a.madeLength = count;
  return true;
}

}  // namespace

// Without a usable brush limit only the table length bounds the size.
int32_t brushSizeBound() {
  const int32_t mb = doc().maxBrush;
  return mb >= 1 ? std::min(mb, kLargestDabSide) : kLargestDabSide;
}

}  // namespace plr

using namespace plr;

extern "C" {

PLR_API void PLR_SetTool(float alpha, int32_t dabitSize, int32_t dabDensity, int32_t dabitDensity,
                         int32_t softEdge, int32_t colorVary, int32_t dabitLength,
                         int32_t blendStrength, int32_t primaryStrength, int32_t remix,
                         int32_t /*ignored*/, int32_t alphaInvert, int32_t /*ignored*/,
                         const char* texturePath, const char* shapePath,
                         int32_t shapeAngle) noexcept {
  guarded("SetTool Excpt", [&] {
    EngineDocument& d = doc();
    ToolGroup& t = d.tool;
    // Checked before any field changes, so a call without a canvas or with a store absent leaves
    // the tool as it was.
    const bool storesExist = hasCanvas() && t.dabShape && d.pickup.pixels &&
                             std::all_of(std::begin(t.dabitPatterns), std::end(t.dabitPatterns),
                                         [](const uint8_t* p) { return p != nullptr; });
    if (!storesExist) return;
    // A size set for a larger earlier document is brought within this one's stores.
    if (t.size > brushSizeBound()) setSize(t.size);

    // Seeding comes before the patterns are drawn, so the same seed and settings give the same
    // grit.
    seedEngineRandom(d.seed);
    t.alpha = alpha;
    t.dabitSize = dabitSize;
    t.dabDensity = dabDensity;
    t.dabitDensity = dabitDensity;
    t.softEdge = uint8_t(softEdge);
    t.colorVary = colorVary;
    t.dabitLength = dabitLength;
    t.blendStrength = blendStrength;
    t.primaryStrength = primaryStrength;
    t.remix = uint8_t(remix);
    t.alphaInvert = uint8_t(alphaInvert);
    // The mix kind is reset here, so PLR_SetMixMode has to follow this call to have effect.
    t.mixKind = 32;

    // A negative speck size would never end the pattern loops: no grit then.
    if (dabitSize > 0) drawGritPatterns(t, d);
    if (hasStrings(texturePath)) drawTexturePatterns(t, d, texturePath);

    // The shape builders do not touch all of the store, and the round one skips uncovered pixels,
    // so traces of an earlier shape would remain without this.
    std::fill_n(t.dabShape, size_t(d.maxBrush) * size_t(d.maxBrush), uint16_t(0));
    // A picture that cannot be made into a shape leaves the round one.
    if (!(hasStrings(shapePath) && buildShapeFromImage(t, d.maxBrush, shapePath, shapeAngle)))
      buildRoundShape(t, d.maxBrush);

    if (t.blendStrength > 0) t.blendStrengthComplement = 256 - t.blendStrength;
    if (t.primaryStrength > 0) t.primaryStrengthComplement = 256 - t.primaryStrength;
    // Cleared last, so an exception in an earlier step leaves the one-dab flags set. A flag meant
    // for the next dab must be set after this call.
    t.noBlendOnce = t.maskMakerOnce = t.eraseOnce = 0;
  });
}

PLR_API void PLR_SetSize(int32_t size) noexcept { setSize(size); }

PLR_API void PLR_SetScaleSize(int32_t n) noexcept {
  ToolGroup& t = T();
  n = std::max(n, 1);
  // Samples can only be thinned out, not added. Size 0 brings n to 0 here, and the early return
  // then avoids dividing by it.
  n = std::min(n, t.size);
  n = std::min(n, kLargestDabSide);
  if (n <= 0) {
    t.sampleCount = 0;
    return;
  }
  const double step = double(t.size) / double(n);
  const float stepF = float(step);
  // Starts half a step in, so each sample reads the middle of its span. Size 10 with n = 4 has
  // step 2.5 and positions 1.25, 3.75, 6.25 and 8.75, giving columns 1, 3, 6 and 8. With n equal
  // to the size the table is the identity.
  double pos = step * 0.5;
  bool identity = true;
  for (int32_t i = 0; i < n; ++i) {
    t.dabSizeTable[i] = int32_t(pos);
    identity = identity && t.dabSizeTable[i] == i;
    pos = pos + double(stepF);
  }
  t.sampleCount = n;
  t.tableIsIdentity = identity;
}

PLR_API void PLR_SetColor(int32_t r, int32_t g, int32_t b) noexcept {
  ToolGroup& t = T();
  t.color[0] = channel8(r);
  t.color[1] = channel8(g);
  t.color[2] = channel8(b);
  // Alpha is truly full, while a colour channel reaches 0xFF00 at most.
  t.color[3] = 0xFFFF;
}

PLR_API void PLR_SetColorBanks(int32_t r0, int32_t g0, int32_t b0, int32_t r1, int32_t g1,
                               int32_t b1, int32_t r2, int32_t g2, int32_t b2, int32_t r3,
                               int32_t g3, int32_t b3) noexcept {
  const int32_t v[4][3] = {{r0, g0, b0}, {r1, g1, b1}, {r2, g2, b2}, {r3, g3, b3}};
  ToolGroup& t = T();
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 3; ++i) t.banks[k][i] = channel8(v[k][i]);
}

PLR_API void PLR_SetColorVary(int32_t amount) noexcept { T().colorVary = amount; }

PLR_API void PLR_SetPixColorVary(int32_t amount) noexcept {
  ToolGroup& t = T();
  t.pixColorVary = amount;
  // The bytes are made only when the variation is on; turning it off keeps them for later use.
  if (amount > 0) makeVaryBytes(t.pixColorVaryArray, 1000);
}

PLR_API void PLR_SetPixLumVary(int32_t amount) noexcept {
  ToolGroup& t = T();
  t.pixLumVary = amount;
  if (amount > 0) makeVaryBytes(t.pixLumVaryArray, 256);
}

PLR_API void PLR_SetDensity(int32_t density) noexcept {
  // The dab row skips pattern bytes greater than the threshold, so density itself is the first
  // level skipped: 128 stores 127. Subtracting in 64 bits keeps INT32_MIN from overflowing.
  T().densityThreshold = int32_t(std::max<int64_t>(int64_t(density) - 1, INT32_MIN));
}

PLR_API void PLR_SetAlpha(int32_t percent) noexcept {
  ToolGroup& t = T();
  t.opacityPercent = percent;
  // Maps 100 percent to 128, with the fraction dropped: 33 gives 42.24 and stores 42.
  t.opacityFactor = truncToInt32(double(percent) * 1.28);
}

PLR_API void PLR_SetBlendStrength(int32_t s) noexcept {
  ToolGroup& t = T();
  t.blendStrength = s;
  if (s > 0) t.blendStrengthComplement = 256 - s;
}

PLR_API void PLR_SetBlendPrimaryColorStrength(int32_t s) noexcept {
  ToolGroup& t = T();
  t.primaryStrength = s;
  if (s > 0) t.primaryStrengthComplement = 256 - s;
}

// Only the low byte is kept, so 256 counts as off.
PLR_API void PLR_SetBlendRemix(int32_t flag) noexcept { T().remix = uint8_t(flag); }
PLR_API void PLR_SetAlphaLocked(int32_t flag) noexcept { T().alphaLocked = flag; }
PLR_API void PLR_SetColorLocked(int32_t flag) noexcept { T().colorLocked = flag; }
PLR_API void PLR_SetBlobLocked(int32_t flag) noexcept { T().blobLocked = flag; }
PLR_API void PLR_SetAlphaLevel(int32_t level) noexcept { T().alphaLevel = level; }
PLR_API void PLR_SetImageBrushMode(int32_t flag) noexcept { T().imageBrushMode = flag; }
PLR_API void PLR_SetSolidBrushMode(int32_t flag) noexcept { T().solidBrushMode = flag; }

PLR_API void PLR_SetRotateBrushMode(int32_t mode, int32_t degrees) noexcept {
  ToolGroup& t = T();
  t.rotateMode = mode;
  t.rotateDegrees = degrees;
  const double radians = double(degrees) * (1.0 / 180) * 3.14159;
  t.rotateRadians = float(radians);
  // The sine uses the double angle and the cosine the one already rounded to float. Using one
  // angle for both could change their last bits and so which shape pixels a turned dab reads.
  t.rotateSine = float(std::sin(radians));
  t.rotateCosine = float(std::cos(double(t.rotateRadians)));
}

PLR_API void PLR_SetMixMode(int32_t kind, int32_t amount) noexcept {
  ToolGroup& t = T();
  t.mixKind = kind;
  t.mixAmount = amount;
  // Unsigned subtraction wraps for extreme amounts, where signed arithmetic would overflow.
  t.mixAmountComplement = int32_t(uint32_t(255) - uint32_t(amount));
  // Centred on 127: amount 0 gives -16, 127 gives 0 and 254 gives 16. Truncation is toward zero,
  // so 64 gives -7.
  t.bandShift = truncToInt32((double(amount) - 127) / 127 * 16);
}

PLR_API void PLR_DecDrawingLength(void) noexcept {
  ToolGroup& t = T();
  // The count may go below zero; it stops at INT32_MIN because a further decrement would overflow.
  if (t.drawingLength > INT32_MIN) --t.drawingLength;
}

PLR_API void PLR_TempDisableBlend(void) noexcept { T().noBlendOnce = 1; }
PLR_API void PLR_SetMaskMakerOn(void) noexcept { T().maskMakerOnce = 1; }
PLR_API void PLR_SetEraseModeOn(void) noexcept { T().eraseOnce = 1; }

}  // extern "C"
