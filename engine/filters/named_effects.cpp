// PLR_IPLImageProcess and PLR_IPLExit: the name table, the work-buffer flows and the
// load-back.
//
// Pixel formats: SrcBuffer32 / DstBuffer32 RGBA32 (bytes red, green, blue, alpha), the
// 24-bit buffers RGB24, grey planes one byte per pixel; rows packed at canvas width.
// Results go into the current layer only through PLR_LoadRGBA32 (with mask and texture;
// alpha kept on a locked layer) or PLR_LoadRGB24 (alpha never changed).
#include "filters/named_effects.h"
#include "filters/kit_effects_warps_stylise.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/document.h"
#include "document/exchange.h"
#include "document/guard.h"
#include "imaging/work_buffers.h"
#include "pelorin.h"
#include "platform/host/memory.h"
#include "filters/qiv_effects.h"

namespace plr {
namespace {

using Kit = KitBody;
constexpr Kit kNoKit = nullptr;
constexpr OwnBody kNoOwn = nullptr;

// Every effect name, in the order of the name tests. Entries without a body belong to the
// geometric, stylising and effect-library families; they do nothing until those land.
const NamedEffect kEffects[] = {
    {"Charcoal", Flow::Own, kNoKit, qivfx::charcoal},
    {"Oil Paint", Flow::D, kit::oilPaint, kNoOwn},
    {"Stipple", Flow::D, kit::stipple, kNoOwn},
    {"Blur", Flow::A, kit::blur, kNoOwn},
    {"Blur More", Flow::A, kit::blurMore, kNoOwn},
    {"Gaussian Blur", Flow::A, kit::gaussianBlur, kNoOwn},
    {"Motion Blur", Flow::A, kit::motionBlur, kNoOwn},
    {"Radial Blur", Flow::A, kit::radialBlur, kNoOwn},
    {"Zoom Blur", Flow::A, kit::zoomBlur, kNoOwn},
    {"Anti Alias", Flow::Own, kNoKit, kit::nativeFilter},
    {"Adaptive Blur", Flow::Own, kNoKit, kit::nativeFilter},
    {"Detail Blur", Flow::Own, kNoKit, kit::nativeFilter},
    {"Value Blur", Flow::Own, kNoKit, kit::nativeFilter},
    {"Brightness and Contrast", Flow::B, kit::brightnessContrast, kNoOwn},
    {"Brightness Histogram Equalize", Flow::B, kit::brightnessHistogramEqualize, kNoOwn},
    {"Brightness Histogram Stretch", Flow::B, kit::brightnessHistogramStretch, kNoOwn},
    {"Brightness Histogram Stretch HSL", Flow::B, kit::brightnessHistogramStretchHSL, kNoOwn},
    {"Gamma", Flow::B, kit::gamma, kNoOwn},
    {"Histogram Equalize", Flow::B, kit::histogramEqualize, kNoOwn},
    {"Histogram Stretch", Flow::B, kit::histogramStretch, kNoOwn},
    {"Colorize", Flow::H, kNoKit, qivfx::numbered},
    {"Adjust HSL", Flow::B, kit::adjustHSL, kNoOwn},
    {"Adjust HSV", Flow::B, kit::adjustHSV, kNoOwn},
    {"Adjust Lab", Flow::Own, kNoKit, kit::nativeFilter},
    {"Duotone", Flow::B, kit::duotone, kNoOwn},
    {"Grayscale", Flow::F, kit::grayscale, kNoOwn},
    {"Hyper Saturation", Flow::B, kit::hyperSaturation, kNoOwn},
    {"Negative", Flow::E, kit::negative, kNoOwn},
    {"Posterize", Flow::E, kit::posterize, kNoOwn},
    {"Solarize", Flow::E, kit::solarize, kNoOwn},
    {"Basic Threshold", Flow::Own, kNoKit, kit::nativeFilter},
    {"Threshold", Flow::B, kit::threshold, kNoOwn},
    {"Line Art Cleaner", Flow::Own, kNoKit, kit::nativeFilter},
    {"Tint", Flow::B, kit::tint, kNoOwn},
    {"Watercolor Tint", Flow::D, kit::watercolorTint, kNoOwn},
    {"Elliptical", Flow::G, kNoKit, kit::elliptical},
    {"Lens", Flow::G, kNoKit, kit::lens},
    {"Marble", Flow::G, kNoKit, kit::marble},
    {"Offset", Flow::G, kNoKit, kit::offset},
    {"Perspective", Flow::Own, kNoKit, kit::perspective},
    {"Warp", Flow::Own, kNoKit, kit::warp},
    {"Pinch", Flow::G, kNoKit, kit::pinch},
    {"Ripple", Flow::G, kNoKit, kit::ripple},
    {"Spin", Flow::G, kNoKit, kit::spin},
    {"Spin Wave", Flow::G, kNoKit, kit::spinWave},
    {"Wave", Flow::G, kNoKit, kit::wave},
    {"Wow", Flow::G, kNoKit, kit::wow},
    {"Zig Zag", Flow::G, kNoKit, kit::zigZag},
    {"Twirl", Flow::I, kNoKit, qivfx::numbered},
    {"Sine Distortion", Flow::I, kNoKit, qivfx::numbered},
    {"Kaleidoscope", Flow::I, kNoKit, qivfx::numbered},
    {"Scratch", Flow::I, kNoKit, qivfx::numbered},
    {"Waves", Flow::I, kNoKit, qivfx::numbered},
    {"Divider", Flow::I, kNoKit, qivfx::numbered},
    {"Carpet", Flow::I, kNoKit, qivfx::numbered},
    {"Glass", Flow::I, kNoKit, qivfx::numbered},
    {"Voxel", Flow::I, kNoKit, qivfx::numbered},
    {"Zoom", Flow::I, kNoKit, qivfx::numbered},
    {"Rotate", Flow::I, kNoKit, qivfx::numbered},
    {"Horizontal Flip", Flow::B, kit::horizontalFlip, kNoOwn},
    {"Vertical Flip", Flow::B, kit::verticalFlip, kNoOwn},
    {"Tilt", Flow::I, kNoKit, qivfx::numbered},
    {"Seamless", Flow::I, kNoKit, qivfx::numbered},
    {"Despeckle", Flow::B, kit::despeckle, kNoOwn},
    {"Dust and Scratches", Flow::C, kit::dustAndScratches, kNoOwn},
    {"Add Gaussian Noise", Flow::B, kit::addGaussianNoise, kNoOwn},
    {"Add Negative Exponential Noise", Flow::B, kit::addNegativeExponentialNoise, kNoOwn},
    {"Add Rayleigh Noise", Flow::B, kit::addRayleighNoise, kNoOwn},
    {"Add Uniform Noise", Flow::B, kit::addUniformNoise, kNoOwn},
    {"Halftone", Flow::E, kit::halftone, kNoOwn},
    {"Mosaic", Flow::B, kit::mosaic, kNoOwn},
    {"Color Noise", Flow::E, kit::colorNoise, kNoOwn},
    {"Hugo Noise", Flow::F, kit::hugoNoise, kNoOwn},
    {"Perlin Noise", Flow::F, kit::perlinNoise, kNoOwn},
    {"Sharpen", Flow::D, kit::sharpen, kNoOwn},
    {"Sharpen More", Flow::D, kit::sharpenMore, kNoOwn},
    {"Unsharp Mask", Flow::Own, kNoKit, kit::unsharpMask},
    {"Bevel", Flow::E, kit::bevel, kNoOwn},
    {"Crackle", Flow::D, kit::crackle, kNoOwn},
    {"Drop Shadow", Flow::Own, kNoKit, kit::dropShadow},
    {"Emboss", Flow::Own, kNoKit, kit::emboss},
    {"Fingerprint", Flow::F, kit::fingerprint, kNoOwn},
    {"Frosted Glass", Flow::G, kNoKit, kit::frostedGlass},
    {"Gausy", Flow::D, kit::gausy, kNoOwn},
    {"Scribble", Flow::D, kit::scribble, kNoOwn},
    {"Edge2", Flow::F, kit::edge2, kNoOwn},
    {"Arithmetic Mean", Flow::A, kit::arithmeticMean, kNoOwn},
    {"Geometric Mean", Flow::A, kit::geometricMean, kNoOwn},
    {"Harmonic Mean", Flow::A, kit::harmonicMean, kNoOwn},
    {"Maximum2", Flow::A, kit::maximum2, kNoOwn},
    {"Minimum2", Flow::A, kit::minimum2, kNoOwn},
    {"Midpoint", Flow::A, kit::midpoint, kNoOwn},
    {"Median", Flow::A, kit::median, kNoOwn},
    {"Deinterlace", Flow::B, kit::deinterlace, kNoOwn},
    {"Edge", Flow::H, kNoKit, qivfx::numbered},
    {"Bump", Flow::H, kNoKit, qivfx::numbered},
    {"Emboss2", Flow::H, kNoKit, qivfx::numbered},
    {"Maximum", Flow::H, kNoKit, qivfx::numbered},
    {"Minimum", Flow::H, kNoKit, qivfx::numbered},
    {"Lines", Flow::H, kNoKit, qivfx::numbered},
    {"Points", Flow::H, kNoKit, qivfx::numbered},
    {"Circles", Flow::H, kNoKit, qivfx::numbered},
    {"Rectangles", Flow::H, kNoKit, qivfx::numbered},
    {"Splines", Flow::H, kNoKit, qivfx::numbered},
    {"Worms", Flow::H, kNoKit, qivfx::numbered},
    {"Fibers", Flow::H, kNoKit, qivfx::numbered},
    {"Trees", Flow::H, kNoKit, qivfx::numbered},
    {"Generate Noise", Flow::H, kNoKit, qivfx::numbered},
    {"Blobs", Flow::H, kNoKit, qivfx::numbered},
    {"Plasma", Flow::H, kNoKit, qivfx::numbered},
    {"Sine Plasma", Flow::H, kNoKit, qivfx::numbered},
    {"Fractal Plasma", Flow::H, kNoKit, qivfx::numbered},
    {"Generate Perlin Noise", Flow::H, kNoKit, qivfx::numbered},
    {"Pattern", Flow::H, kNoKit, qivfx::numbered},
    {"Backgrounds Material", Flow::J, kNoKit, qivfx::backgrounds},
    {"Backgrounds Nature", Flow::J, kNoKit, qivfx::backgrounds},
    {"Backgrounds Surface", Flow::J, kNoKit, qivfx::backgrounds},
    {"Backgrounds Other", Flow::J, kNoKit, qivfx::backgrounds},
    {"Texturize Emboss Material", Flow::J, kNoKit, qivfx::texturizeEmboss},
    {"Texturize Emboss Nature", Flow::J, kNoKit, qivfx::texturizeEmboss},
    {"Texturize Emboss Surface", Flow::J, kNoKit, qivfx::texturizeEmboss},
    {"Texturize Emboss Other", Flow::J, kNoKit, qivfx::texturizeEmboss},
    {"Texturize Bump Material", Flow::J, kNoKit, qivfx::texturizeBump},
    {"Texturize Bump Nature", Flow::J, kNoKit, qivfx::texturizeBump},
    {"Texturize Bump Surface", Flow::J, kNoKit, qivfx::texturizeBump},
    {"Texturize Bump Other", Flow::J, kNoKit, qivfx::texturizeBump},
    {"Displacement Bump Material", Flow::J, kNoKit, qivfx::displacementBump},
    {"Displacement Bump Nature", Flow::J, kNoKit, qivfx::displacementBump},
    {"Displacement Bump Surface", Flow::J, kNoKit, qivfx::displacementBump},
    {"Displacement Bump Other", Flow::J, kNoKit, qivfx::displacementBump},
    {"Lua Filter", Flow::Own, kNoKit, kit::luaFilter},
};
// The size comes from the array itself, so the only number to change by hand when a row is added
// or removed is the one in the assertion; until it matches, the build stops.
constexpr size_t kEffectCount = sizeof(kEffects) / sizeof(kEffects[0]);
static_assert(kEffectCount == 131, "the dispatcher knows 131 names");

// Frees the 24-bit work buffers when the call ends, however it ends.
struct Free24OnExit {
  // As a destructor this covers early returns too, such as an unknown name. It runs even when the
  // chosen flow allocated nothing, so pointers into the 24-bit buffers must not be kept beyond the
  // call.
  ~Free24OnExit() {
    PLR_IPLFreeSrcBuffer24();
    PLR_IPLFreeDstBuffer24();
  }
};

// A call-owned grey plane.
struct GreyPlane {
  // The allocation is not tested here. Whoever creates a plane must check p for null before using
  // it, as flow F does.
  explicit GreyPlane(size_t n) : p(static_cast<uint8_t*>(pf::allocBytes(n))) {}
  ~GreyPlane() { pf::freeBytes(p); }
  // Copying is disabled because two objects holding the same p would free it twice.
  GreyPlane(const GreyPlane&) = delete;
  GreyPlane& operator=(const GreyPlane&) = delete;
  uint8_t* p;
};

pf::MutableImageView viewOf(uint8_t* data, int32_t w, int32_t h, int32_t bpp) {
  // The stride is w * bpp with no padding, which matches the pitch later given to the load calls:
  // w = 100 at 3 bytes per pixel gives 300. The view only borrows the memory.
  return pf::MutableImageView{data, w, h, size_t(w) * size_t(bpp), pf::bytePixels(bpp)};
}

// Refresh: SrcBuffer32 := the current layer.
void refresh(uint8_t* src32) {
  EngineDocument& d = doc();
  // Overwrites the whole source buffer, so flows B and C discard whatever it held before. Flows A
  // and F skip this step and filter the buffer as it stands.
  readSlotRGBA32(d.currentLayer, src32, d.width * 4);
}

// Relies on imageProcess having checked the canvas, both 32-bit buffers and the current layer, and
// having filled the derived arguments. In flows A to F the load comes after the body has
// succeeded, so a false return leaves the layer as it was, though the work buffers may already
// have changed.
bool runFlow(const NamedEffect& e, const EffectArgs& a) {
  EngineDocument& d = doc();
  const int32_t w = a.w, h = a.h;
  uint8_t* src32 = d.work.src32.data;
  uint8_t* dst32 = d.work.dst32.data;
  const auto v32 = [&](uint8_t* p) { return viewOf(p, w, h, 4); };
  switch (e.flow) {
    case Flow::A:
      // Separate source and destination let a neighbourhood filter keep reading unfiltered pixels
      // while it writes.
      if (!e.kit(a, v32(src32), v32(dst32))) return false;
      PLR_LoadRGBA32(dst32, w * 4, 1);
      return true;
    case Flow::B:
      refresh(src32);
      // Source and destination are the same memory, so a body used with this flow must cope with
      // overwriting its own input. Afterwards the source buffer holds the filtered picture.
      if (!e.kit(a, v32(src32), v32(src32))) return false;
      PLR_LoadRGBA32(src32, w * 4, 1);
      return true;
    case Flow::C:
      refresh(src32);
      // Starts from the current layer as B does, but writes elsewhere, so the source buffer still
      // holds the unfiltered layer afterwards.
      if (!e.kit(a, v32(src32), v32(dst32))) return false;
      PLR_LoadRGBA32(dst32, w * 4, 1);
      return true;
    case Flow::D: {
      PLR_IPLAllocSrcBuffer24();
      PLR_IPLAllocDstBuffer24();
      uint8_t* s24 = canvasWorkBuffer(d.work.src24, 3);
      uint8_t* d24 = canvasWorkBuffer(d.work.dst24, 3);
      // Nothing is returned by the allocation calls that is looked at here; a failure shows up as
      // a null pointer. The left-to-right tests keep the body from being called with one.
      if (!s24 || !d24 || !e.kit(a, viewOf(s24, w, h, 3), viewOf(d24, w, h, 3))) return false;
      PLR_LoadRGB24(d24, w * 3);
      return true;
    }
    case Flow::E: {
      PLR_IPLAllocSrcBuffer24();
      uint8_t* s24 = canvasWorkBuffer(d.work.src24, 3);
      // Works in place on a single 24-bit buffer, so no destination buffer is allocated and the
      // body must tolerate overlapping input and output.
      if (!s24 || !e.kit(a, viewOf(s24, w, h, 3), viewOf(s24, w, h, 3))) return false;
      PLR_LoadRGB24(s24, w * 3);
      return true;
    }
    case Flow::F: {
      // The body reads RGBA but writes one byte per pixel, so it needs a plane of its own, which
      // is freed on every way out of this case.
      GreyPlane grey(pixelCount(w, h));
      if (!grey.p) return false;
      PLR_IPLAllocDstBuffer24();
      uint8_t* d24 = canvasWorkBuffer(d.work.dst24, 3);
      if (!d24 || !e.kit(a, v32(src32), viewOf(grey.p, w, h, 1))) return false;
      const size_t n = pixelCount(w, h);
      // Spreads each grey byte over red, green and blue, since the load takes RGB24: grey.p[2] =
      // 77 sets d24[6], d24[7] and d24[8] to 77.
      for (size_t i = 0; i < n; ++i) d24[3 * i] = d24[3 * i + 1] = d24[3 * i + 2] = grey.p[i];
      PLR_LoadRGB24(d24, w * 3);
      return true;
    }
    default:
      // Flows G to J and Own land here. Nothing is loaded on their behalf, so these bodies get
      // only the arguments and must fetch their input and put the result into the layer
      // themselves.
      return e.own(a);
  }
}

// Returns 1 when the effect's body reports success and 0 for every refusal or failure, without
// telling the causes apart.
int32_t imageProcess(const EffectArgs& in) {
  if (!hasCanvas()) return 0;
  EngineDocument& d = doc();
  // Both 32-bit buffers must already exist, even for an effect that uses just one or neither; they
  // are not allocated here.
  if (!canvasWorkBuffer(d.work.src32, 4) || !canvasWorkBuffer(d.work.dst32, 4)) return 0;
  Free24OnExit cleanup;  // every call past the buffer test ends without 24-bit buffers
  const NamedEffect* e = findNamedEffect(in.name);
  if (!e || !e->built()) return 0;  // not this name (or not built yet): nothing changes
  if (!currentCanvasLayer()) return 0;  // empty slot or a layer of another size
  // Works on a copy because the input is const. The fields set below are derived from the raw
  // arguments and the document, so the exported function leaves them alone.
  EffectArgs a = in;
  // Slider values arrive as whole tenths: 25 becomes 2.5 and -5 becomes -0.5. The integers stay
  // available in val.
  for (int i = 0; i < 6; ++i) a.s[i] = float(double(a.val[i]) * 0.1);
  // Packs red into the lowest byte, then green, then blue, with the top byte zero: 255, 128, 0
  // gives 0x0080FF. The masks wrap out-of-range input instead of clamping it, so 300 becomes 44.
  a.colourWord = uint32_t(a.r & 0xFF) | uint32_t(a.g & 0xFF) << 8 | uint32_t(a.b & 0xFF) << 16;
  // Only the low byte of a flag counts, and only the value 1 switches it on: 257 is on, 2 is off.
  // Both flags on give 3.
  a.modeBits = ((a.flag[0] & 0xFF) == 1 ? 1 : 0) | ((a.flag[1] & 0xFF) == 1 ? 2 : 0);
  a.w = d.width;
  a.h = d.height;
  // Widened before multiplying, because a canvas of 50000 by 50000 has 2.5 billion pixels, more
  // than an int32_t can hold.
  const int64_t area = int64_t(d.width) * d.height;
  // Integer division would give 0 on small canvases, hence the lower limit of 1: 800 by 600 gives
  // 480 here and 48 below, while 20 by 20 gives 1 for both.
  a.area1000 = int32_t(std::max<int64_t>(area / 1000, 1));
  a.area10000 = int32_t(std::max<int64_t>(area / 10000, 1));
  // The seed is copied, not advanced, so repeated calls hand the bodies the same value until
  // something else changes it.
  a.seed = d.seed;
  return runFlow(*e, a) ? 1 : 0;
}

}  // namespace

// The array has no end marker, so callers must stop at namedEffectCount(). It is static, so
// pointers to its entries stay valid.
const NamedEffect* namedEffects() { return kEffects; }
size_t namedEffectCount() { return kEffectCount; }

// The whole name must match, including case: "blur" finds nothing, and "Blur More" is not taken
// for "Blur". If a name were listed twice, the first row would win.
const NamedEffect* findNamedEffect(const char* name) {
  if (!name) return nullptr;
  for (const NamedEffect& e : kEffects)
    if (std::strcmp(e.name, name) == 0) return &e;
  return nullptr;
}

int32_t generatorColorModeToQiv(int32_t index) {
  // normal 12, add 0, average 1, screen 2, soft light 3, subtract 4, difference 5,
  // multiply 6, lighten 7, darken 8, hard light 9, value 10, colour 11, and 13, xor 14,
  // or 15, over non-black 16, over black 17
  static const int32_t kModes[18] = {12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17};
  // Index 0 maps to 12, indices 1 to 12 move down by one (5 becomes 4), and 13 to 17 stay the
  // same. Anything outside the table is passed through unchanged, so -1 stays -1.
  return (index >= 0 && index < 18) ? kModes[index] : index;
}

// Truncates toward zero, so 2.9 gives 2 and -2.9 gives -2, and limits values beyond the int32_t
// range, infinities included, to its nearest end. The tests must precede the cast, which is
// undefined for values that do not fit.
int32_t truncInt(double v) {
  // Only NaN differs from itself. It would slip past both range tests below, so it is turned into
  // 0 first.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  // The minimum is written as a subtraction because 2147483648 does not fit a 32-bit int literal.
  if (v <= -2147483648.0) return int32_t(-2147483647 - 1);
  return int32_t(v);
}

}  // namespace plr

using namespace plr;

extern "C" {

// Gathers the flat C argument list into one EffectArgs. The name is held as a pointer, so the
// host's string must stay valid until the call returns.
PLR_API int32_t PLR_IPLImageProcess(PLR_Window host, const char* filtername, int32_t variant1, int32_t val1,
                                    int32_t val2, int32_t val3, int32_t val4, int32_t val5, int32_t val6,
                                    int32_t style1, int32_t style2, int32_t flag1, int32_t flag2, int32_t flag3,
                                    int32_t flag4, int32_t flag5, int32_t flag6, int32_t r, int32_t g, int32_t b,
                                    const char* ustring) noexcept {
  (void)host;
  EffectArgs a;
  a.name = filtername;
  a.variant1 = variant1;
  // The numbered parameters become zero-based here: val1 is val[0], and flag1 and flag2 are the
  // flag[0] and flag[1] that modeBits is built from.
  const int32_t vals[6] = {val1, val2, val3, val4, val5, val6};
  const int32_t flags[6] = {flag1, flag2, flag3, flag4, flag5, flag6};
  for (int i = 0; i < 6; ++i) {
    a.val[i] = vals[i];
    a.flag[i] = flags[i];
  }
  a.style1 = style1;
  a.style2 = style2;
  a.r = r;
  a.g = g;
  a.b = b;
  a.ustring = ustring;
  // All the work runs inside guarded because this function is noexcept: an exception leaving it
  // would end the process.
  return guarded("IPLImageProc Excpt", [&] { return imageProcess(a); });
}

PLR_API void PLR_IPLExit(void) noexcept {
  // Our filters hold no state between calls, so there is nothing to shut down.
}

}  // extern "C"
