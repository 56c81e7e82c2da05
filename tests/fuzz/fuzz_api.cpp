// libFuzzer target over the engine's whole public interface: the input is read as a
// sequence of calls (one byte picks the call from the table below, the following bytes
// give its arguments). Documents stay small (sides up to 64, brush limits up to 64) so
// each input runs quickly; arguments mix ordinary values with extreme ones (slots -2..66,
// NaN and infinite floats, coordinates far off the canvas, sizes the calls must refuse).
// Every caller buffer is exactly as large as the header says the call may touch (it ends
// where the last row's last pixel ends), so AddressSanitizer sees any step past it.
//
// CORVANE_FUZZ_API_TRACE in the environment prints each call's name as it runs.
//
// Each input starts without a document and with plain tool settings; what the library
// keeps across documents by design (the tool state, the scratch image) is what the calls
// of the input leave there.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "document/document.h"
#include "filters/named_effects.h"
#include "pelorin.h"

namespace {

// A read cursor over bytes the object borrows and never frees; libFuzzer keeps them alive for the
// one call that uses it. Running out of bytes is not an error: reads then give zeros, so a call
// that begins near the end still gets a full set of arguments. With nothing left, i32() gives -8,
// slot() -2, side() 0, coord() -13 and small() 1.
class Input {
 public:
  Input(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  // Tested between calls, not inside them, so the last call of an input may run partly or wholly
  // on zeros.
  bool done() const { return pos_ >= n_; }
  // The one place that moves the cursor; the other readers are built on it, so the bounds test
  // here covers them too. At the end pos_ stays at n_ and does not run on.
  uint8_t u8() { return pos_ < n_ ? d_[pos_++] : 0; }
  uint32_t u32() {
    uint32_t v = 0;
    // The first byte becomes the highest. Reading in separate loop steps fixes the byte order, and
    // missing bytes count as 0: an input that ends after 0x12 0x34 gives 0x12340000.
    for (int i = 0; i < 4; ++i) v = (v << 8) | u8();
    return v;
  }
  bool flag() { return (u8() & 1) != 0; }

  // An int: mostly small, sometimes one of the values calls must cope with.
  int32_t i32() {
    // The selectors 160 to 219 pick from these 18 values, so each entry is reached at least three
    // times. The index uses the array's own length, so a value can be added without touching the
    // code below.
    static const int32_t kEdges[] = {0, 1, -1, 2, 255, 256, 257, 1000, 65535, 65536, 10000, 10001,
                                     -10000, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max(), 32767, -32768, 100};
    const uint8_t k = u8();
    // Values -8 to 71, each from two selector bytes: 100 gives 100 % 80 - 8 = 12. This range
    // reaches a little past both ends of a canvas or slot range of 64.
    if (k < 160) return int32_t(k % 80) - 8;
    if (k < 220) return kEdges[k % (sizeof kEdges / sizeof kEdges[0])];
    // The remaining 36 selectors take four more bytes as the raw value, so one i32() uses either
    // one byte or five. Whatever is read after it shifts accordingly.
    return int32_t(u32());
  }
  // A channel value, mostly 0..255.
  int32_t channel() { return u8() < 240 ? int32_t(u8()) : i32(); }
  float f32() {
    static const float kEdges[] = {0.0f, 1.0f, 0.5f, -1.0f, 2.0f, 1e30f, -1e30f, 1e-30f,
                                   std::numeric_limits<float>::quiet_NaN(),
                                   std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity()};
    // Selectors below 200 choose among the 11 edge values, for example 30 % 11 = 8 for the NaN.
    // The rest build a float from raw bits, which also gives denormals and other NaN patterns.
    const uint8_t k = u8();
    if (k < 200) return kEdges[k % (sizeof kEdges / sizeof kEdges[0])];
    const uint32_t bits = u32();
    float f;
    // Copying the bits is the defined way to read them as a float; a pointer cast would break the
    // aliasing rules.
    std::memcpy(&f, &bits, 4);
    return f;
  }
  // Slots -2..66: the 64 slots and a few on either side.
  int32_t slot() { return int32_t(u8() % 69) - 2; }
  // A side for documents and layers: 0..64, now and then one the size rule changes.
  int32_t side() {
    // Selectors below 240 give 0 to 64. The last 16 choose from kOdd, two for each entry: 240 and
    // 248 both give -5.
    const uint8_t k = u8();
    if (k < 240) return int32_t(k % 65);
    static const int32_t kOdd[] = {-5, 0, 20000, 10001, -1, 1, 100, 2};
    return kOdd[k % 8];
  }
  // A coordinate near the canvas, or far off it.
  int32_t coord() {
    // Near values run from -13 to 76, so with sides up to 64 a point can fall off either edge: 13
    // gives 0 and 85 gives 72. Selectors from 200 on go through i32(), which itself returns small
    // values more often than extreme ones.
    const uint8_t k = u8();
    if (k < 200) return int32_t(k % 90) - 13;
    return i32();
  }
  // A small positive count for caller buffers (1..64).
  int32_t small() { return int32_t(u8() % 64) + 1; }
  // Picks a string from a table of count entries, or null for the six selectors from 250 up. count
  // must not be 0, and entries past the 250th could not be reached. Callers that cannot take null
  // must replace it, as path() does.
  const char* text(const char* const* table, size_t count) {
    const uint8_t k = u8();
    return k < 250 ? table[k % count] : nullptr;
  }

 private:
  const uint8_t* d_;
  size_t n_;
  size_t pos_ = 0;
};

// Refers to the live document, so sizes read through it are those of this moment. An operation
// must read the canvas size before it allocates and must not change the document between that and
// the call that uses the buffer.
plr::EngineDocument& D() { return plr::doc(); }
// The lower bound of 0 matters because the results are converted to size_t for buffer sizes, where
// a negative side would turn into an enormous one.
int32_t canvasW() { return std::max(D().width, 0); }
int32_t canvasH() { return std::max(D().height, 0); }

// A buffer of rows x rowBytes at pitch, ending with the last row's last byte; filled from
// the input so loads see varied pixels.
std::vector<uint8_t> pitched(Input& in, int32_t rows, size_t rowBytes, size_t pitch) {
  // With nothing to hold, the vector still has one byte, so data() is a real pointer. No seed byte
  // is read in this case, so the input position depends on whether the buffer is empty.
  if (rows <= 0 || rowBytes == 0) return std::vector<uint8_t>(1, 0);
  // The last row gets no padding after it. Three rows of 12 bytes at a pitch of 20 take 2 x 20 +
  // 12 = 52 bytes, not 60, so a callee that touches the padding of the last row steps outside the
  // allocation.
  std::vector<uint8_t> b(size_t(rows - 1) * pitch + rowBytes);
  const uint8_t seed = in.u8();
  // One input byte fills the whole buffer, so large pictures do not use up the input. The step of
  // 37 alone would repeat every 256 bytes; the i >> 7 term shifts the later blocks. With seed 5
  // the buffer begins 5, 42, 79, and byte 256 is 7 instead of 5.
  for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(seed + i * 37 + (i >> 7));
  return b;
}
// Adds 0 to 3 bytes of padding, or 0, 8, 16 or 24, so rows are sometimes tight and sometimes at an
// odd pitch. The result is never below rowBytes, which pitched() relies on for its last row.
size_t pitchFor(Input& in, size_t rowBytes) { return rowBytes + (in.u8() % 4) * ((in.u8() & 1) ? 1 : 8); }

// Packed canvas-size buffers of the given bytes per pixel (at least one byte, so a
// canvas of 0 still gives a pointer).
std::vector<uint8_t> canvasBuffer(Input& in, int bpp) {
  // For calls that take no pitch: the rows follow each other directly, so a 10 x 4 canvas at 8
  // bytes per pixel takes 320 bytes.
  return pitched(in, canvasH(), size_t(canvasW()) * size_t(bpp), size_t(canvasW()) * size_t(bpp));
}
template <class T>
T* as(std::vector<uint8_t>& b) {
  // The result points into the vector and is valid only while the vector lives and is not resized.
  // Its storage comes from the general allocator, which is aligned well enough for the 16-bit
  // channels this is used with.
  return reinterpret_cast<T*>(b.data());
}

// The run's folder, without a trailing slash. It is set once at start-up and kept for the whole
// process, so a file that one input leaves there is still present for the next input.
std::string g_dir;
// Carries data between two operations: GetRGBA32LayerCompressed stores a result here, and
// LoadRGBA32LayerCompressed reads back a copy, whole or damaged. It is emptied at the start of an
// input, so an input loads only streams it made itself.
std::vector<uint8_t> g_stream;  // the last compressed layer image
int g_lifecycle = 0;            // document creations and resizes in this input
int g_heavy = 0;                // whole-document operations and file calls in this input

// Reading and writing operations pick from the same names, so a later read can meet a file that an
// earlier call wrote, and a rename can put one kind of content under another kind's name.
const char* const kFiles[] = {"a.png", "b.bmp", "c.jpg", "d.tif", "e.gif", "f.tga", "g.pcx",
                              "h.psd", "i.emf", "j.wmf", "missing.png", "k.txt", "m.avi", "n.pdf",
                              "s.lua"};
// Chosen independently of the file name, so a name ending in .png can be passed together with
// ".bmp", an unknown extension or an empty one.
const char* const kExtensions[] = {".png", ".bmp", ".jpg", ".tif", ".gif", ".tga", ".pcx", ".psd",
                                   ".emf", ".wmf", ".PNG", "tiff", "jpeg", ".xyz", ""};
const char* const kBlendNames[] = {"Normal", "Multiply", "Screen", "Layer Mask", "Texturize 3",
                                   "Overlay", "Darken", "Lighten", "Difference", "", "normal", "Hue"};
const char* const kResizeNames[] = {"Area Average", "Nearest Neighbor", "Bilinear", "Bicubic", "Box",
                                    "Lanczos3", "Mitchell", "Sinc", "Catrom", "lanczos3", "", "B-Spline"};
// The first is written at start-up, but a call may later overwrite or rename it, since its name is
// in kFiles too. Nothing in this target creates the second.
const char* const kScripts[] = {"s.lua", "missing.lua"};
const char* const kWandModes[] = {"Contiguous", "Non-Contiguous", "Color Range", "Luminance Range", "Hue Range",
                                  "contiguous", "", "Hue Range "};
const char* const kFillModes[] = {"Flood", "Flood to Alpha", "Replace", "Replace to Alpha", "flood", "",
                                  "Replace to"};
const char* const kFonts[] = {"DejaVu Sans", "DejaVu Serif", "Sans", "No Such Face", ""};
// Mixes plain text, multi-byte UTF-8, bytes that cannot occur in UTF-8, an empty string and
// control characters. The space after \xfe is needed: the letters of "bad" are hex digits and
// would otherwise be read as part of the escape.
const char* const kTexts[] = {"Ag", "fi ffl Wa", "\xc3\xa9\xe2\x82\xac", "\xff\xfe bad", "", "x\ty\nz"};
const char* const kGradientTypes[] = {"Linear", "Radial", "linear", ""};
// Tiny Lua filters: bounded loops over a canvas of at most 64 x 64, wrong arguments, errors.
const char* const kLuaBodies[] = {
    "for y = 0, height - 1 do for x = 0, width - 1 do local r, g, b = get_rgb(x, y) set_rgb(x, y, b, g, r) end end",
    "single_buffer(true) set_rgba(%d, %d, %d, %d, %d, %d) flush()",
    "local v = get_value(%d, %d, %d) set_alpha(%d, %d, v or 0)",
    "set_hsl(%d, %d, 0/0, 1e300, -1e300) set_lab(%d, %d, %d, 0, 0) set_cmyk(0, 0, %d, %d, %d, %d)",
    ("local h, s, v = get_hsv(%d, %d) local l = get_lab(%d, %d) progress(%d) math.randomseed(%d) "
     "set_value(%d, %d, 0, math.random(%d))"),
    "local a, b, c = get_color(%d), get_color1(), get_color4() set_rgb(0, 0, a, b, c) set_rgb(1, 0, %d, %d, %d)",
    "local f = io.open('s.lua') if f then f:read('*a') f:close() end error('stop %d')",
    "for x = %d, %d do",
    "while sliderVal1 > 1 do sliderVal1 = sliderVal1 / 2 end set_rgb(%d, %d, sliderVal1, flagVal1 and 1 or 0, %d)",
};

// Shared by ImageProcess and LuaGenerated, which together run at most eight times per input.
// LuaFilterRun does not count here, since its fixed script has no work to do.
int g_effects = 0;  // named effects and generated filters in this input

// A name from the effect table, or a near miss of one (case, a space, cut short).
std::string effectName(Input& in) {
  const size_t n = plr::namedEffectCount();
  // Two bytes make a 16-bit number before the remainder is taken, so a table of more than 256
  // effects can still be reached in full. The table must not be empty, or the remainder would
  // divide by zero.
  std::string name = plr::namedEffects()[(size_t(in.u8()) << 8 | in.u8()) % n].name;
  // Half of the choices, 4 to 7, keep the exact name, so real effects run often enough; the other
  // half test how the lookup treats a name that is almost right.
  switch (in.u8() % 8) {
    // tolower is defined only for values of unsigned char and EOF, so a plain char that may be
    // negative has to be converted first.
    case 0: name[0] = char(std::tolower(static_cast<unsigned char>(name[0]))); break;
    case 1: name += ' '; break;
    // A nine-letter name keeps its first four letters, and a one-letter name becomes empty.
    case 2: name.resize(name.size() / 2); break;
    case 3: name = ' ' + name; break;
    default: break;
  }
  return name;
}

// A tiny script written into the run's folder from one of the bodies above, the numbers
// taken from the input.
std::string script(Input& in) {
  const char* body = kLuaBodies[in.u8() % (sizeof kLuaBodies / sizeof kLuaBodies[0])];
  int32_t v[12];
  // Twelve numbers are drawn whichever body was chosen. The present bodies use at most nine, and
  // printf-style functions ignore surplus arguments. A new body may hold up to twelve %d and no
  // other conversion; a literal percent sign in it has to be doubled.
  for (int32_t& x : v) x = in.i32();
  // An int takes at most 11 characters, as in -2147483648, so nine of them add no more than 99 to
  // a body. snprintf would cut a longer script off instead of writing past the array.
  char text[512];
  std::snprintf(text, sizeof text, body, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]);
  // One name is reused and overwritten for each generated script. It is not in kFiles, so
  // operations that take their names from path() do not touch it.
  const std::string p = g_dir + "/g.lua";
  if (FILE* f = std::fopen(p.c_str(), "w")) {
    std::fputs(text, f);
    std::fclose(f);
  }
  return p;
}

std::string path(Input& in) {
  const char* f = in.text(kFiles, sizeof kFiles / sizeof kFiles[0]);
  // Adding a null pointer to a std::string is undefined, so a null choice becomes the name "none".
  // The engine therefore never gets a null file name from here; operations that want to pass null
  // do it themselves.
  return g_dir + "/" + (f ? f : "none");
}

// Creations and resizes fill two million random bytes each: a few per input is plenty.
bool lifecycleAllowed() { return ++g_lifecycle <= 6; }
// A whole-document operation walks up to 64 layers; files are encoded and decoded whole.
bool heavyAllowed() { return ++g_heavy <= 12; }

using OpFn = void (*)(Input&);
// One entry of the call table. The lambdas capture nothing, which lets them convert to plain
// function pointers; whatever an operation must remember for a later one has to live in the
// globals above or in the engine.
struct Op {
  const char* name;
  OpFn run;
};

// ---- the calls -----------------------------------------------------------------------

const Op kOps[] = {
    // document lifecycle
    {"CreateImage", [](Input& in) {
       // The arguments are read before the limit is tested, so a refused creation uses up the same
       // bytes as one that runs and the calls after it decode alike. Values in one declaration are
       // read from left to right; the last lies between -1 and 64.
       const int32_t w = in.side(), h = in.side(), mb = int32_t(in.u8() % 66) - 1;
       if (lifecycleAllowed()) PLR_CreateImage(nullptr, w, h, mb, 32);
     }},
    {"NewSize", [](Input& in) {
       const int32_t mb = int32_t(in.u8() % 66) - 1;
       // Mostly the layers' own size, as the application does after an image operation.
       int32_t w = canvasW(), h = canvasH();
       // With the flag set the new size is unrelated to the document. Otherwise a slot is read and
       // its layer gives the size; a slot without pixels leaves the canvas size in place. The
       // layer record is used only here, before the resize can replace it.
       if (in.flag()) {
         w = in.side();
         h = in.side();
       } else if (const plr::LayerRecord* r = plr::layerWithPixels(in.slot())) {
         w = r->width;
         h = r->height;
       }
       if (lifecycleAllowed()) PLR_NewSize(nullptr, w, h, mb, 32);
     }},
    {"DeleteImage", [](Input&) { PLR_DeleteImage(); }},
    {"SetRandomSeed", [](Input& in) { PLR_SetRandomSeed(in.u32()); }},
    {"LastError", [](Input& in) {
       // Lengths run from 0 to 765 in steps of 3, so the message can be far longer than the short
       // texts used elsewhere.
       std::string t(size_t(in.u8()) * 3, 'x');
       PLR_SetLastError(in.flag() ? t.c_str() : nullptr);
       // strlen reads up to the terminator, which makes a missing one visible. Storing into a
       // volatile keeps the compiler from dropping a call whose result is otherwise unused; the
       // other volatile results in this table serve the same purpose.
       volatile size_t n = std::strlen(PLR_GetLastError());
       (void)n;
     }},
    {"HostQueries", [](Input&) {
       volatile uint32_t v = PLR_GetWindowBackgroundColor() ^ PLR_GetWindowTextColor() ^ PLR_GetTotalPhyMemory() ^
                             PLR_GetAvailPhyMemory() ^ PLR_GetTotalPgMemory() ^ PLR_GetAvailPgMemory() ^
                             PLR_GetTotalVirMemory() ^ PLR_GetAvailVirMemory() ^ uint32_t(PLR_IsDisplayChanged());
       (void)v;
       PLR_SetGrid(5);
       PLR_SetGridSpacing(-1);
     }},
    {"RenameFile", [](Input& in) {
       // The two names are drawn separately and can be equal, and the source may not exist. A
       // rename can also take s.lua away, after which LuaFilterRun finds no script there.
       const std::string a = path(in), b = path(in);
       PLR_RenameFile(a.c_str(), b.c_str());
     }},

    // layers
    {"CreateLayer", [](Input& in) {
       const int32_t s = in.slot();
       int32_t w = canvasW(), h = canvasH();
       // A quarter of the selectors give the layer sides of its own; the rest create it at the
       // canvas size.
       if (in.u8() < 64) {
         w = in.side();
         h = in.side();
       }
       PLR_CreateLayer(s, w, h);
     }},
    {"DeleteLayer", [](Input& in) { PLR_DeleteLayer(in.slot()); }},
    {"SwapLayers", [](Input& in) { PLR_SwapLayers(in.slot(), in.slot()); }},
    {"SetLayer", [](Input& in) { PLR_SetLayer(in.slot()); }},
    {"SetLayerOptions", [](Input& in) {
       const int32_t s = in.slot(), v = in.i32(), l = in.i32(), p = in.i32();
       PLR_SetLayerOptions(s, v, l, p, in.text(kBlendNames, sizeof kBlendNames / sizeof kBlendNames[0]));
     }},
    {"LayerQueries", [](Input&) {
       volatile int32_t v = PLR_GetLayerNum() + PLR_GetLayerCount();
       (void)v;
     }},
    {"CreatePaintLayer", [](Input& in) {
       const int32_t p = in.i32();
       PLR_CreatePaintLayer(p, in.text(kBlendNames, sizeof kBlendNames / sizeof kBlendNames[0]));
     }},
    {"ClearPaintLayer", [](Input&) { PLR_ClearPaintLayer(); }},
    {"DeletePaintLayer", [](Input&) { PLR_DeletePaintLayer(); }},
    {"CreateTexture", [](Input& in) { PLR_CreateTexture(in.slot()); }},
    {"DeleteTexture", [](Input&) { PLR_DeleteTexture(); }},
    {"InvertAlpha", [](Input& in) { PLR_InvertAlpha(in.slot()); }},
    {"InvertAlpha_RGBA32", [](Input& in) {
       auto b = canvasBuffer(in, 4);
       PLR_InvertAlpha_RGBA32(b.data());
     }},
    {"SetColorAlpha", [](Input& in) { PLR_SetColorAlpha(in.channel(), in.channel(), in.channel()); }},
    {"SetLayerAlpha", [](Input& in) { PLR_SetLayerAlpha(in.slot(), in.i32()); }},
    {"NormalizeLayerAlpha", [](Input& in) { PLR_NormalizeLayerAlpha(in.slot()); }},
    {"BlurPaintLayerAlpha", [](Input&) { PLR_BlurPaintLayerAlpha(); }},
    {"SetAlphaFromRGBAImageColor", [](Input& in) {
       auto b = canvasBuffer(in, 4);
       PLR_SetAlphaFromRGBAImageColor(b.data(), in.channel(), in.channel(), in.channel());
     }},
    {"CreateBlobFromImage", [](Input& in) { PLR_CreateBlobFromImage(in.slot(), in.i32()); }},

    // undo
    {"SetUndoLevels", [](Input& in) { PLR_SetUndoLevels(in.i32()); }},
    {"SetUndoMB", [](Input& in) { PLR_SetUndoMB(in.u8() < 200 ? int32_t(in.u8() % 8) : in.i32()); }},
    {"UndoQueries", [](Input&) {
       volatile int32_t v = PLR_GetTotalUndoMemory() + PLR_GetCurrentUndoMemory() + PLR_CanUndo() + PLR_CanRedo();
       (void)v;
     }},
    {"SaveUndoBackBuffer", [](Input& in) { PLR_SaveUndoBackBuffer(in.slot()); }},
    {"SaveUndoBuffer", [](Input&) { PLR_SaveUndoBuffer(); }},
    {"Undo", [](Input&) { PLR_Undo(); }},
    {"Redo", [](Input&) { PLR_Redo(); }},
    {"ClearUndo", [](Input&) { PLR_ClearUndo(); }},

    // tool state
    {"SetTool", [](Input& in) {
       const float alpha = in.f32();
       // Speck sizes are mostly 0 to 5. A size of 0 or less leaves the stored grit patterns as
       // they were, so such a call works on with what an earlier SetTool made.
       const int32_t dabitSize = in.u8() < 200 ? int32_t(in.u8() % 6) : in.i32();
       const int32_t dabDensity = in.i32(), dabitDensity = in.i32(), softEdge = in.i32(), colorVary = in.i32();
       const int32_t dabitLength = in.i32(), blend = in.i32(), primary = in.i32(), remix = in.i32();
       const int32_t invert = in.i32();
       // The name is read even when it will not be used, so the reads that follow start at the
       // same byte with or without a texture.
       const std::string texture = path(in);
       const bool withTexture = in.u8() < 40;
       const int32_t ignored1 = in.i32(), ignored2 = in.i32(), angle = in.i32();
       // The last but one argument, the picture for the dab shape, is null here; BrushShape
       // further down passes a file name in its place.
       PLR_SetTool(alpha, dabitSize, dabDensity, dabitDensity, softEdge, colorVary, dabitLength, blend, primary,
                   remix, ignored1, invert, ignored2, withTexture ? texture.c_str() : "", nullptr, angle);
     }},
    {"SetSize", [](Input& in) { PLR_SetSize(in.u8() < 220 ? int32_t(in.u8() % 70) : in.i32()); }},
    {"SetScaleSize", [](Input& in) { PLR_SetScaleSize(in.u8() < 220 ? int32_t(in.u8() % 70) : in.i32()); }},
    {"SetColor", [](Input& in) { PLR_SetColor(in.channel(), in.channel(), in.channel()); }},
    {"SetColorBanks", [](Input& in) {
       int32_t v[12];
       for (int32_t& x : v) x = in.channel();
       PLR_SetColorBanks(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]);
     }},
    {"SetColorVary", [](Input& in) { PLR_SetColorVary(in.i32()); }},
    {"SetPixColorVary", [](Input& in) { PLR_SetPixColorVary(in.i32()); }},
    {"SetPixLumVary", [](Input& in) { PLR_SetPixLumVary(in.i32()); }},
    {"SetDensity", [](Input& in) { PLR_SetDensity(in.i32()); }},
    {"SetAlpha", [](Input& in) { PLR_SetAlpha(in.i32()); }},
    {"SetBlendStrength", [](Input& in) { PLR_SetBlendStrength(in.i32()); }},
    {"SetBlendPrimaryColorStrength", [](Input& in) { PLR_SetBlendPrimaryColorStrength(in.i32()); }},
    {"SetBlendRemix", [](Input& in) { PLR_SetBlendRemix(in.i32()); }},
    {"SetLocks", [](Input& in) {
       PLR_SetAlphaLocked(in.i32());
       PLR_SetColorLocked(in.i32());
       PLR_SetBlobLocked(in.i32());
     }},
    {"SetAlphaLevel", [](Input& in) { PLR_SetAlphaLevel(in.i32()); }},
    {"SetBrushModes", [](Input& in) {
       PLR_SetImageBrushMode(in.i32());
       PLR_SetSolidBrushMode(in.i32());
     }},
    {"SetRotateBrushMode", [](Input& in) { PLR_SetRotateBrushMode(in.i32(), in.i32()); }},
    {"SetMixMode", [](Input& in) { PLR_SetMixMode(in.i32(), in.i32()); }},
    {"DecDrawingLength", [](Input&) { PLR_DecDrawingLength(); }},
    {"OneDabFlags", [](Input& in) {
       // The three low bits are independent, so all eight combinations occur: 5 sets the first and
       // the last flag, and 0 sets none. The flags wait for a later call, so they also meet
       // operations that draw nothing.
       const uint8_t k = in.u8();
       if (k & 1) PLR_TempDisableBlend();
       if (k & 2) PLR_SetMaskMakerOn();
       if (k & 4) PLR_SetEraseModeOn();
     }},

    // dabs and the pick-up buffer
    {"DrawDabGrit", [](Input& in) {
       const int32_t x = in.coord(), y = in.coord();
       PLR_DrawDabGrit(x, y);
     }},
    {"Stroke", [](Input& in) {
       const int32_t x = in.coord(), y = in.coord(), dx = int32_t(in.u8() % 9) - 4, dy = int32_t(in.u8() % 9) - 4;
       const int n = in.u8() % 24;
       // The start point may already be at the limit of int32_t, where adding to it in 32 bits
       // would be undefined overflow. The sum is made in 64 bits and clamped: 2147483647 plus 3
       // steps of 4 stays 2147483647.
       auto along = [](int32_t v, int64_t step) {
         return int32_t(std::clamp<int64_t>(v + step, std::numeric_limits<int32_t>::min(),
                                            std::numeric_limits<int32_t>::max()));
       };
       for (int i = 0; i < n; ++i) {
         // Lowers the remaining stroke length before each dab, so a stroke of up to 23 dabs can
         // pass the point where the length set by SetTool runs out.
         PLR_DecDrawingLength();
         PLR_DrawDabGrit(along(x, int64_t(i) * dx), along(y, int64_t(i) * dy));
       }
     }},
    {"DoCopyBlendBuffer", [](Input& in) {
       auto b = canvasBuffer(in, 8);
       const int32_t x = in.coord(), y = in.coord();
       PLR_DoCopyBlendBuffer(x, y, as<uint16_t>(b), in.i32(), in.i32());
     }},
    {"CopyBlendBufferSurface", [](Input& in) {
       PLR_CopyBlendBufferSurface(in.coord(), in.coord(), in.i32(), in.i32());
     }},
    {"CopyBlendBufferLayer", [](Input& in) { PLR_CopyBlendBufferLayer(in.slot(), in.coord(), in.coord(), in.i32()); }},
    {"CopyBlendBufferUnderLayer", [](Input& in) { PLR_CopyBlendBufferUnderLayer(in.coord(), in.coord(), in.i32()); }},
    {"CopyBlendBufferHistory", [](Input& in) { PLR_CopyBlendBufferHistory(in.coord(), in.coord(), in.i32()); }},
    {"CopyBlendBufferTrace", [](Input& in) { PLR_CopyBlendBufferTrace(in.coord(), in.coord(), in.i32()); }},
    {"FilterBlendBuffer", [](Input& in) { PLR_FilterBlendBuffer(int32_t(in.u8() % 8) + 287, in.i32()); }},

    // compositor and view
    {"MergeLayer", [](Input& in) { PLR_MergeLayer(in.slot(), in.slot()); }},
    {"MergeLayerInto", [](Input& in) {
       auto b = canvasBuffer(in, 8);
       PLR_MergeLayerInto(in.slot(), as<uint16_t>(b));
     }},
    {"MergePaintLayer", [](Input& in) { PLR_MergePaintLayer(in.slot()); }},
    {"SetScale", [](Input& in) { PLR_SetScale(int32_t(in.u8() % 20) - 2, int32_t(in.u8() % 12) - 2); }},
    {"SetOffset", [](Input& in) { PLR_SetOffset(in.i32(), in.i32()); }},
    {"SetViewSize", [](Input& in) { PLR_SetViewSize(int32_t(in.u8()) - 8, int32_t(in.u8()) - 8); }},
    {"SetTracingMode", [](Input& in) { PLR_SetTracingMode(in.i32()); }},
    {"Render", [](Input& in) {
       // At most the view size, never more than pitch / 3 pixels per row.
       const int32_t vw = std::max(D().view.viewWidth, 0), vh = std::max(D().view.viewHeight, 0);
       // Gives a pitch of 0 to 599, not tied to the view, so rows may be shorter than the view is
       // wide or end in one or two spare bytes.
       const int32_t pitch = int32_t(in.u8() % 200) * 3 + int32_t(in.u8() % 3);
       const int32_t x = in.coord(), y = in.coord(), w = in.coord(), h = in.coord();
       // The buffer follows the view and the pitch, not the drawn rectangle, whose values may be
       // negative or huge. A view 64 wide with a pitch of 125 gives 125 / 3 = 41 columns, so 123
       // bytes in the last row.
       const size_t cols = size_t(std::min(vw, pitch / 3));
       // When no whole pixel fits, rows is passed as 0 and the buffer shrinks to the single byte.
       std::vector<uint8_t> b = pitched(in, cols ? vh : 0, cols * 3, size_t(pitch));
       PLR_Render(b.data(), pitch, x, y, w, h);
     }},

    // pixel exchange
    {"Load", [](Input& in) {
       // The picture's sides are drawn apart from the canvas size, so it can be smaller or larger
       // than the layer it is loaded into.
       const int32_t w = in.small(), h = in.small();
       const size_t pitch = pitchFor(in, size_t(w) * 3);
       auto b = pitched(in, h, size_t(w) * 3, pitch);
       PLR_Load(b.data(), int32_t(pitch), w, h);
     }},
    {"LoadRGBA32Layer", [](Input& in) {
       const int32_t s = in.slot(), w = in.small(), h = in.small();
       const size_t pitch = pitchFor(in, size_t(w) * 4);
       auto b = pitched(in, h, size_t(w) * 4, pitch);
       if (in.flag()) PLR_LoadRGBA32Layer(b.data(), int32_t(pitch), s, w, h, in.i32());
       else PLR_LoadRGBA32Into(b.data(), int32_t(pitch), s, w, h);
     }},
    {"LoadRGBA32", [](Input& in) {
       // The current layer at its full size.
       const plr::LayerRecord* r = D().current;
       // Without a current layer, or with one that has no pixels, both sides are 0 and the call
       // gets a one-byte buffer.
       const int32_t w = r && r->pixels ? r->width : 0, h = r && r->pixels ? r->height : 0;
       const size_t pitch = pitchFor(in, size_t(w) * 4);
       auto b = pitched(in, h, size_t(w) * 4, pitch);
       PLR_LoadRGBA32(b.data(), int32_t(pitch), in.i32());
     }},
    {"LoadRGB24", [](Input& in) {
       const size_t pitch = pitchFor(in, size_t(canvasW()) * 3);
       auto b = pitched(in, canvasH(), size_t(canvasW()) * 3, pitch);
       PLR_LoadRGB24(b.data(), int32_t(pitch));
     }},
    {"SetRGBA64Layer", [](Input& in) {
       // 16-bit rows must start at even addresses, so the lowest bit of the pitch is cleared. The
       // row itself is a multiple of 8 bytes, so only padding is lost: 80 + 3 = 83 becomes 82,
       // still no less than the row.
       const size_t pitch = pitchFor(in, size_t(canvasW()) * 8) & ~size_t(1);
       auto b = pitched(in, canvasH(), size_t(canvasW()) * 8, pitch);
       PLR_SetRGBA64Layer(as<uint16_t>(b), int32_t(pitch), in.slot());
     }},
    {"SetLayerData", [](Input& in) {
       auto b = canvasBuffer(in, 8);
       PLR_SetLayerData(b.data(), in.slot());
     }},
    {"CopyLayerData", [](Input& in) { PLR_CopyLayerData(in.slot(), in.slot()); }},
    {"AdjustRGBA32ByMaskAndTexture", [](Input& in) {
       const int32_t w = in.small(), h = in.small();
       auto b = pitched(in, h, size_t(w) * 4, size_t(w) * 4);
       PLR_AdjustRGBA32ByMaskAndTexture(b.data(), w, h);
     }},
    {"GetRGB24", [](Input& in) {
       const size_t pitch = pitchFor(in, size_t(canvasW()) * 3);
       auto b = pitched(in, canvasH(), size_t(canvasW()) * 3, pitch);
       PLR_GetRGB24(b.data(), int32_t(pitch));
     }},
    {"GetRGBA32Layer", [](Input& in) {
       const size_t pitch = pitchFor(in, size_t(canvasW()) * 4);
       auto b = pitched(in, canvasH(), size_t(canvasW()) * 4, pitch);
       if (in.flag()) PLR_GetRGBA32Layer(b.data(), int32_t(pitch), in.slot());
       else PLR_GetRGBA32(b.data(), int32_t(pitch));
     }},
    {"GetRGBA64Layer", [](Input& in) {
       const size_t pitch = pitchFor(in, size_t(canvasW()) * 8) & ~size_t(1);
       auto b = pitched(in, canvasH(), size_t(canvasW()) * 8, pitch);
       PLR_GetRGBA64Layer(as<uint16_t>(b), int32_t(pitch), in.slot());
     }},
    {"GetLayerData", [](Input& in) {
       auto b = canvasBuffer(in, 8);
       PLR_GetLayerData(b.data(), in.slot());
     }},
    {"GetRGBA32LayerCompressed", [](Input& in) {
       const int32_t s = in.slot();
       // Half of the time the room is only 0 to 255 bytes, which may be too little for the result.
       // Otherwise it is 5 bytes per pixel plus 64, so 20544 for a 64 x 64 canvas.
       const int32_t capacity = in.flag() ? int32_t(in.u8()) : canvasW() * canvasH() * 5 + 64;
       std::vector<uint8_t> b(size_t(std::max(capacity, 1)));
       const int32_t n = PLR_GetRGBA32LayerCompressed(b.data(), 0, capacity, s);
       // Only a result that lies wholly inside b is kept, because the copy reads n bytes from it.
       // After any other answer the previous stream stays available.
       if (n > 0 && n <= capacity) g_stream.assign(b.begin(), b.begin() + n);
     }},
    {"LoadRGBA32LayerCompressed", [](Input& in) {
       // Works on a copy, so the damage done below does not build up in the stored stream and a
       // later call can still load it intact.
       std::vector<uint8_t> s = g_stream;
       // Flips a single bit. The position comes from one byte, so in a longer stream only the
       // first 256 bytes can be hit.
       if (!s.empty() && in.flag()) s[in.u8() % s.size()] ^= uint8_t(1u << (in.u8() % 8));
       // Cuts the stream to a shorter length, at most 255 bytes and possibly none. An empty one is
       // then replaced by a single zero byte, so the call gets a valid pointer and a length of 1.
       if (!s.empty() && in.flag()) s.resize(in.u8() % s.size());
       if (s.empty()) s.push_back(0);
       PLR_LoadRGBA32LayerCompressed(s.data(), 0, int32_t(s.size()), in.slot());
     }},
    {"GetRGB24FromRGBA64", [](Input& in) {
       auto src = canvasBuffer(in, 8);
       const size_t pitch = pitchFor(in, size_t(canvasW()) * 3);
       auto dst = pitched(in, canvasH(), size_t(canvasW()) * 3, pitch);
       PLR_GetRGB24FromRGBA64(dst.data(), int32_t(pitch), as<uint16_t>(src), canvasW() * 8);
     }},
    {"GetRGBA32FromRGBA64", [](Input& in) {
       const int32_t w = in.small(), h = in.small();
       const size_t sp = pitchFor(in, size_t(w) * 8) & ~size_t(1), dp = pitchFor(in, size_t(w) * 4);
       auto src = pitched(in, h, size_t(w) * 8, sp);
       auto dst = pitched(in, h, size_t(w) * 4, dp);
       PLR_GetRGBA32FromRGBA64(dst.data(), int32_t(dp), w, h, as<uint16_t>(src), int32_t(sp));
     }},
    {"RGBA64RectToRGBA", [](Input& in) {
       // The source and the copied rectangle have separate sizes, and the position may be negative
       // or far away, so the rectangle can lie partly or wholly outside the source. Both buffers
       // are tight because the calls take no pitch.
       const int32_t sw = in.small(), sh = in.small(), w = in.small(), h = in.small();
       const int32_t x = in.coord(), y = in.coord();
       auto src = pitched(in, sh, size_t(sw) * 8, size_t(sw) * 8);
       const bool four = in.flag();
       auto dst = pitched(in, h, size_t(w) * (four ? 4 : 3), size_t(w) * (four ? 4 : 3));
       if (four) PLR_RGBA64RectToRGBA32(as<uint16_t>(src), x, y, w, h, sw, sh, dst.data());
       else PLR_RGBA64RectToRGBA24(as<uint16_t>(src), x, y, w, h, sw, sh, dst.data());
     }},
    {"AlphaAndRGB", [](Input& in) {
       const int32_t w = in.small(), h = in.small();
       // a holds 3 bytes per pixel and b holds 4. The two calls convert in opposite directions, so
       // the buffers change places in the argument lists.
       auto a = pitched(in, h, size_t(w) * 3, size_t(w) * 3);
       auto b = pitched(in, h, size_t(w) * 4, size_t(w) * 4);
       if (in.flag()) PLR_RGBAlphaToRGB(a.data(), w, h, b.data());
       else PLR_RGBToRGBAlpha(b.data(), w, h, a.data());
     }},
    {"SetPixelRGB24", [](Input& in) {
       const size_t pitch = pitchFor(in, size_t(canvasW()) * 3);
       auto b = pitched(in, canvasH(), size_t(canvasW()) * 3, pitch);
       PLR_SetPixelRGB24(b.data(), int32_t(pitch), in.coord(), in.coord(), in.i32(), in.i32(), in.i32());
     }},
    {"Clear", [](Input& in) {
       const int32_t r = in.channel(), g = in.channel(), b = in.channel(), a = in.channel();
       if (in.flag()) PLR_Clear(r, g, b, a);
       else PLR_ClearMasked(r, g, b, a);
     }},
    {"ClearBuffers", [](Input& in) {
       const size_t p64 = pitchFor(in, size_t(canvasW()) * 8) & ~size_t(1), p32 = pitchFor(in, size_t(canvasW()) * 4);
       auto a = pitched(in, canvasH(), size_t(canvasW()) * 8, p64);
       auto b = pitched(in, canvasH(), size_t(canvasW()) * 4, p32);
       PLR_ClearRGBA64(as<uint16_t>(a), int32_t(p64), in.i32(), in.i32(), in.i32(), in.i32());
       PLR_ClearRGBA32(b.data(), int32_t(p32), in.i32(), in.i32(), in.i32(), in.i32());
     }},
    {"Samples", [](Input& in) {
       const int32_t x = in.coord(), y = in.coord();
       auto b = canvasBuffer(in, 8);
       volatile int32_t v = PLR_GetRed64(x, y) + PLR_GetGreen64(x, y) + PLR_GetBlue64(x, y) + PLR_GetAlpha64(x, y) +
                            PLR_GetColorAt(x, y, as<uint16_t>(b)) + PLR_GetColorAtSurface(x, y) +
                            PLR_GetColorAtLayer(x, y, in.slot()) + PLR_GetColorAtUnderLayer(x, y) +
                            PLR_GetColorAtHistory(x, y) + PLR_GetColorAtTrace(x, y);
       (void)v;
     }},

    // work buffers and image operations
    {"WorkBuffers", [](Input& in) {
       // Allocating, updating and freeing come in whatever order the input gives, so a buffer may
       // be freed before it exists, allocated twice, or still have the size of an earlier canvas.
       switch (in.u8() % 10) {
         case 0: PLR_IPLAllocSrcBuffer32(); break;
         case 1: PLR_IPLUpdateSrcBuffer32(); break;
         case 2: {
           auto b = canvasBuffer(in, 4);
           PLR_IPLSetSrcBuffer32(b.data());
           break;
         }
         case 3: PLR_IPLFreeSrcBuffer32(); break;
         case 4: PLR_IPLAllocDstBuffer32(); break;
         case 5: PLR_IPLFreeDstBuffer32(); break;
         case 6: PLR_IPLAllocSrcBuffer24(); break;
         case 7: PLR_IPLFreeSrcBuffer24(); break;
         case 8: PLR_IPLAllocDstBuffer24(); break;
         default: PLR_IPLFreeDstBuffer24(); break;
       }
     }},
    {"Resize", [](Input& in) {
       // Unlike the lifecycle calls, a refused heavy call returns before it reads its arguments.
       // The next byte then picks the next call, so bytes that would have been arguments are
       // decoded as calls.
       if (!heavyAllowed()) return;
       const int32_t w = in.side(), h = in.side();
       PLR_IPLResize(w, h, in.text(kResizeNames, sizeof kResizeNames / sizeof kResizeNames[0]));
     }},
    {"Crop", [](Input& in) {
       if (!heavyAllowed()) return;
       PLR_IPLCrop(in.coord(), in.coord(), in.coord(), in.coord());
     }},
    {"Turns", [](Input& in) {
       if (!heavyAllowed()) return;
       switch (in.u8() % 4) {
         case 0: PLR_IPLRotateLeft(); break;
         case 1: PLR_IPLRotateRight(); break;
         case 2: PLR_IPLFlipHorizontal(); break;
         default: PLR_IPLFlipVertical(); break;
       }
     }},
    {"Pan", [](Input& in) {
       PLR_IPLPan(in.coord(), in.coord(), in.i32(), in.channel(), in.channel(), in.channel(), in.channel());
     }},
    {"Warp", [](Input& in) { PLR_WarpPointToPoint(in.coord(), in.coord(), in.coord(), in.coord()); }},
    {"HSLAdjust", [](Input& in) {
       const int32_t w = in.small(), h = in.small();
       auto b = pitched(in, h, size_t(w) * 4, size_t(w) * 4);
       if (in.flag()) PLR_ProcessBuffer_HSLAdjust(b.data(), w, h, in.i32(), in.i32(), in.i32());
       else PLR_ProcessBuffer_HSVAdjust(b.data(), w, h, in.i32(), in.i32(), in.i32());
     }},
    {"BlurMoreBufferRGB24", [](Input& in) {
       const int32_t w = in.small(), h = in.small();
       auto b = pitched(in, h, size_t(w) * 3, size_t(w) * 3);
       PLR_BlurMoreBufferRGB24(b.data(), w, h, in.u8() < 200 ? int32_t(in.u8() % 120) - 5 : in.i32(), in.i32());
     }},

    // files and the scratch image
    {"WriteToFile", [](Input& in) {
       if (!heavyAllowed()) return;
       const int32_t w = in.small(), h = in.small();
       const std::string p = path(in);
       const char* ext = in.text(kExtensions, sizeof kExtensions / sizeof kExtensions[0]);
       const bool four = in.flag();
       auto b = pitched(in, h, size_t(w) * (four ? 4 : 3), size_t(w) * (four ? 4 : 3));
       if (four) PLR_WriteToFileRGBA32(b.data(), w, h, p.c_str(), ext, in.i32());
       else PLR_WriteToFileRGB24(b.data(), w, h, p.c_str(), ext, in.i32());
     }},
    {"ReadFromFile", [](Input& in) {
       if (!heavyAllowed()) return;
       const std::string p = path(in);
       PLR_ReadFromFile(p.c_str());
       volatile int32_t dpi = PLR_GetDPIFromFile(p.c_str());
       (void)dpi;
     }},
    {"ReadFromFileSized", [](Input& in) {
       if (!heavyAllowed()) return;
       // The sides are drawn without looking at the file, so the buffer seldom matches the stored
       // picture. It is sized for w x h, whatever the picture's own size is.
       const int32_t w = in.small(), h = in.small();
       const std::string p = path(in);
       const bool four = in.flag();
       auto b = pitched(in, h, size_t(w) * (four ? 4 : 3), size_t(w) * (four ? 4 : 3));
       if (four) PLR_ReadFromFileRGBA32(b.data(), w, h, p.c_str());
       else PLR_ReadFromFileRGB24(b.data(), w, h, p.c_str());
     }},
    {"ThumbnailAndWebPic", [](Input& in) {
       if (!heavyAllowed()) return;
       const std::string a = path(in), b = path(in);
       if (in.flag()) PLR_MakeThumbnail(a.c_str(), b.c_str());
       else PLR_MakeWebPic(a.c_str(), b.c_str(), int32_t(in.u8() % 70) - 2, int32_t(in.u8() % 70) - 2);
     }},
    {"NewRGBA", [](Input& in) {
       const int32_t w = PLR_GetNewRGBAWidth(), h = PLR_GetNewRGBAHeight();
       // Noted before the switch together with the sides, since both describe the image as it is
       // now. The two full-size reads are left out when there is no image, because no buffer size
       // could be worked out for them.
       const bool exists = plr::doc().newRGBA.pixels != nullptr;
       switch (in.u8() % 5) {
         case 0: PLR_SetInNewRGBA(); break;
         case 1: PLR_DeleteNewRGBA(); break;
         case 2: {
           if (!exists) break;
           // The comparison adds 1 when either side is 0, so the vector is never empty and its
           // pointer stays usable.
           std::vector<uint8_t> b(size_t(w) * size_t(h) * 4 + (w * h == 0));
           PLR_GetNewRGBA32(b.data());
           break;
         }
         case 3: {
           if (!exists) break;
           std::vector<uint8_t> b(size_t(w) * size_t(h) * 3 + (w * h == 0));
           PLR_GetNewRGBA24(b.data());
           break;
         }
         default: {
           const int32_t rw = in.u8() < 230 ? in.small() : in.i32(), rh = in.u8() < 230 ? in.small() : in.i32();
           // Sides from 1 to 64 get exactly the bytes they need, so 10 x 4 gives 120. Other sizes
           // get a single byte, and a write made for such a size shows up as an overrun.
           const bool ok = rw >= 1 && rh >= 1 && rw <= 64 && rh <= 64;
           std::vector<uint8_t> b(ok ? size_t(rw) * size_t(rh) * 3 : 1);
           PLR_GetResizedNewRGBA24(b.data(), rw, rh);
         }
       }
     }},

    // filters
    {"LuaFilterRun", [](Input& in) {
       const std::string p = g_dir + "/" + kScripts[in.u8() % 2];
       PLR_LuaFilterRun(p.c_str(), in.i32(), in.i32(), in.i32(), in.i32(), in.i32(), in.i32(), in.i32(), in.i32(),
                        in.i32(), in.i32(), in.i32(), in.i32(), in.i32(), in.i32());
     }},
    // selection mask
    {"MaskFlags", [](Input& in) {
       // The bits choose independently which calls run, in this fixed order: 3 enables and
       // displays the mask but does not invert it.
       const uint8_t k = in.u8();
       if (k & 1) PLR_EnableMask(in.i32());
       if (k & 2) PLR_DisplayMask(in.i32());
       if (k & 4) PLR_InvertMask();
     }},
    {"ClearMask", [](Input& in) { PLR_ClearMask(in.channel(), in.channel(), in.channel()); }},
    {"SaveLoadMask", [](Input& in) {
       // Saving writes the whole mask and so needs a buffer of canvas size; loading takes a
       // picture of its own size, 1 to 64 on each side.
       if (in.flag()) {
         const size_t pitch = pitchFor(in, size_t(canvasW()) * 3);
         auto b = pitched(in, canvasH(), size_t(canvasW()) * 3, pitch);
         PLR_SaveMask(b.data(), int32_t(pitch));
       } else {
         const int32_t w = in.small(), h = in.small();
         const size_t pitch = pitchFor(in, size_t(w) * 3);
         auto b = pitched(in, h, size_t(w) * 3, pitch);
         PLR_LoadMask(b.data(), int32_t(pitch), w, h);
       }
     }},
    {"MaskLayerExchange", [](Input& in) {
       switch (in.u8() % 4) {
         case 0: PLR_CreateImageFromMask(); break;
         case 1: PLR_CreateAlphaFromMask(); break;
         case 2: PLR_CreateMaskFromImage(); break;
         default: PLR_CreateMaskFromAlpha(); break;
       }
     }},
    {"MaskFromPictures", [](Input& in) {
       auto a = canvasBuffer(in, 4);
       // Read before the case is chosen, so these bytes are used up even by the cases that ignore
       // them. The first case then draws a second picture and one more value.
       const int32_t r = in.channel(), g = in.channel(), b = in.channel(), t = in.i32(), level = in.i32();
       switch (in.u8() % 6) {
         case 0: {
           auto c = canvasBuffer(in, 4);
           PLR_CreateMaskFromDiff_RGBA32(a.data(), c.data(), in.i32());
           break;
         }
         case 1: PLR_CreateMaskFromRGBAImageColor(a.data(), r, g, b, level); break;
         case 2: PLR_CreateMaskFromRGBAImageColorRange(a.data(), r, g, b, t, level); break;
         case 3: PLR_CreateMaskFromRGBAImageLuminanceRange(a.data(), r, g, b, t, level); break;
         case 4: PLR_CreateMaskFromRGBAImageHueRange(a.data(), r, g, b, t, level); break;
         default: PLR_ApplyMaskToAlpha_RGBA32(a.data()); break;
       }
     }},
    {"MaskShapes", [](Input& in) {
       const int32_t x0 = in.coord(), y0 = in.coord(), x1 = in.coord(), y1 = in.coord(), level = in.i32();
       if (in.flag()) PLR_IPLMaskEllipse(x0, y0, x1, y1, level);
       else PLR_IPLMaskRectangle(x0, y0, x1, y1, level);
     }},
    {"MaskWand", [](Input& in) {
       const int32_t x = in.coord(), y = in.coord(), t = in.i32(), level = in.i32();
       PLR_IPLMaskWand(x, y, t, level, in.text(kWandModes, sizeof kWandModes / sizeof kWandModes[0]));
     }},
    {"ClearMaskedAlpha", [](Input& in) {
       PLR_ClearMaskedAlpha(in.channel(), in.channel(), in.channel(), in.channel());
     }},

    // fills and drawing
    {"FloodFill", [](Input& in) {
       const int32_t r = in.channel(), g = in.channel(), b = in.channel(), x = in.coord(), y = in.coord();
       const int32_t t = in.i32();
       PLR_IPLFloodFill(r, g, b, x, y, t, in.text(kFillModes, sizeof kFillModes / sizeof kFillModes[0]));
     }},
    {"RectangleEllipse", [](Input& in) {
       const int32_t r = in.channel(), g = in.channel(), b = in.channel();
       const int32_t x0 = in.coord(), y0 = in.coord(), x1 = in.coord(), y1 = in.coord(), o = in.i32();
       if (in.flag()) PLR_IPLRectangle(r, g, b, x0, y0, x1, y1, o);
       else PLR_IPLEllipse(r, g, b, x0, y0, x1, y1, o);
     }},
    {"Text", [](Input& in) {
       if (!heavyAllowed()) return;
       const int32_t r = in.channel(), g = in.channel(), b = in.channel(), x = in.coord(), y = in.coord();
       const char* font = in.text(kFonts, sizeof kFonts / sizeof kFonts[0]);
       // Mostly small heights; now and then one the call must refuse or the largest it takes.
       const uint8_t k = in.u8();
       // Most selectors give -2 to 37, 20 of them give 2049 and the last six give -20.
       const int32_t height = k < 230 ? int32_t(k % 40) - 2 : (k < 250 ? 2049 : -20);
       const int32_t bold = in.i32(), italic = in.i32();
       PLR_IPLText(r, g, b, x, y, font, height, bold, italic, in.text(kTexts, sizeof kTexts / sizeof kTexts[0]));
     }},
    {"Gradient", [](Input& in) {
       int32_t c[12];
       for (int32_t& v : c) v = in.channel();
       // The count runs from -1 to 5, while the twelve channel values make four colours of three.
       // The call therefore meets counts below and above what it was given.
       const int32_t stops = int32_t(in.u8() % 7) - 1;
       const int32_t x0 = in.coord(), y0 = in.coord(), x1 = in.coord(), y1 = in.coord();
       PLR_IPLGradient(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11], stops, x0, y0, x1,
                       y1, in.text(kGradientTypes, sizeof kGradientTypes / sizeof kGradientTypes[0]));
     }},

    // named effects (the native filters and the script effects among them)
    {"ImageProcess", [](Input& in) {
       if (++g_effects > 8) return;
       // Half of the time the work buffers are requested first, so the effect has something to
       // read and write. Otherwise it meets whatever earlier calls left, which may be nothing.
       if (in.flag()) {
         PLR_IPLAllocSrcBuffer32();
         PLR_IPLAllocDstBuffer32();
       }
       const std::string name = effectName(in);
       const int32_t variant = in.i32();
       int32_t v[6], f[6];
       // Common values are multiples of 4 from 0 to 1020, which covers a wide range of effect
       // settings with one byte; the others come from i32().
       for (int32_t& x : v) x = in.u8() < 200 ? int32_t(in.u8()) * 4 : in.i32();
       const int32_t s1 = in.i32(), s2 = in.i32();
       for (int32_t& x : f) x = in.i32();
       const int32_t r = in.channel(), g = in.channel(), b = in.channel();
       const std::string u = in.flag() ? script(in) : path(in);
       const bool withText = in.u8() < 230;
       // The flag byte is read only for an empty name, because && stops at the first false
       // operand. So null is passed in some of these cases and an empty string in the others.
       volatile int32_t res = PLR_IPLImageProcess(nullptr, name.empty() && in.flag() ? nullptr : name.c_str(), variant,
                                                  v[0], v[1], v[2], v[3], v[4], v[5], s1, s2, f[0], f[1], f[2], f[3],
                                                  f[4], f[5], r, g, b, withText ? u.c_str() : nullptr);
       (void)res;
     }},
    {"LuaGenerated", [](Input& in) {
       if (++g_effects > 8) return;
       const std::string p = script(in);
       PLR_LuaFilterRun(p.c_str(), in.i32(), in.i32(), in.i32(), in.i32(), in.i32(), in.i32(), in.i32(), in.i32(),
                        in.i32(), in.i32(), in.i32(), in.i32(), in.i32(), in.i32());
     }},
    {"IPLExit", [](Input&) { PLR_IPLExit(); }},

    // clipboard and capture (no display: the process-local clipboard, failing captures)
    {"ToClipboard", [](Input& in) {
       switch (in.u8() % 3) {
         case 0: PLR_ToClipboard(); break;
         case 1: PLR_ToClipboardRect(in.coord(), in.coord(), in.coord(), in.coord()); break;
         default: {
           // Below 240 both sides stay at 1 to 64. From 240 the width is replaced by an i32()
           // value, and from 248 the height as well.
           const uint8_t k = in.u8();
           int32_t w = in.small(), h = in.small();
           if (k >= 240) w = in.i32();
           if (k >= 248) h = in.i32();
           if (in.flag() && canvasW() > 0 && canvasH() > 0) {
             w = canvasW();
             h = canvasH();
           }
           // Sides the call takes (1..10000) get a buffer of exactly w x h x 4 bytes, kept
           // to one row when that would be large; others a single pixel it must not read.
           const bool ok = w >= 1 && h >= 1 && w <= 10000 && h <= 10000;
           // Lowering h itself keeps the buffer and the argument in step: 10000 x 30 becomes 10000
           // x 1, with 40000 bytes.
           if (ok && int64_t(w) * h > 4096) h = 1;
           auto b = pitched(in, ok ? h : 1, ok ? size_t(w) * 4 : 4, ok ? size_t(w) * 4 : 4);
           PLR_RGBA32ToClipboard(b.data(), w, h);
         }
       }
     }},
    {"FromClipboard", [](Input& in) {
       volatile int32_t r = 0;
       switch (in.u8() % 4) {
         case 0: r = PLR_FromClipboard(); break;
         case 1: r = PLR_FromClipboardInto(in.coord(), in.coord(), in.i32()); break;
         case 2: r = PLR_ScreenCapture(); break;
         default: r = PLR_ScreenCaptureInto(); break;
       }
       (void)r;
     }},
    {"Scanning", [](Input& in) {
       volatile int32_t r = 0;
       switch (in.u8() % 3) {
         case 0: r = PLR_IsTwain(); break;
         case 1: r = PLR_TwainSelectSource(); break;
         default: r = PLR_TwainAcquire(); break;
       }
       (void)r;
     }},

    // movies and PDF
    {"Movie", [](Input& in) {
       if (!heavyAllowed()) return;
       const std::string p = path(in);
       volatile int32_t r = 0;
       // Creating, writing and closing come in any order, so a frame may be written with no movie
       // open and a second movie may be created over the first. What stays open is closed at the
       // start of the next input.
       switch (in.u8() % 3) {
         case 0: r = PLR_CreateAVI(p.c_str(), in.i32()); break;
         case 1: r = PLR_WriteAVI(p.c_str()); break;
         default: r = PLR_CloseAVI(); break;
       }
       (void)r;
     }},
    {"PDF", [](Input& in) {
       if (!heavyAllowed()) return;
       const std::string p = path(in);
       volatile int32_t r = 0;
       switch (in.u8() % 4) {
         case 0: r = PLR_I2PDF_Reset(); break;
         case 1: r = PLR_I2PDF_AddImage(p.c_str()); break;
         case 2: r = PLR_I2PDF_MakePDF(p.c_str()); break;
         default: r = PLR_I2PDF_MakePDFSlideshow(p.c_str()); break;
       }
       (void)r;
     }},

    // image brush and brush shapes
    {"ImageBrushFiles", [](Input& in) {
       if (!heavyAllowed()) return;
       const std::string p = path(in);
       if (in.flag()) PLR_LoadImageBrush(p.c_str());
       else PLR_SaveImageBrush(p.c_str());
     }},
    {"ImageBrush", [](Input& in) {
       switch (in.u8() % 6) {
         case 0: PLR_FillImageBrush(in.channel(), in.channel(), in.channel()); break;
         case 1: PLR_ColorImageBrush(in.channel(), in.channel(), in.channel()); break;
         case 2: PLR_CopyToImageBrush(); break;
         case 3: PLR_SizeImageBrush(); break;
         case 4: PLR_CopyFromImageBrush(in.i32()); break;
         default: PLR_CopyFromImageBrushRotate(in.i32()); break;
       }
     }},
    {"RotateImageBrush", [](Input& in) { PLR_RotateImageBrush(in.i32()); }},
    {"BrushShape", [](Input& in) {
       // The tool with a dab shape cut from a picture file, turned.
       const float alpha = in.f32();
       const int32_t dabitSize = int32_t(in.u8() % 6), softEdge = in.i32(), dabitLength = in.i32();
       const int32_t blend = in.i32();
       const std::string shape = path(in);
       const int32_t angle = in.i32();
       // Both densities are fixed at 255 and the texture is empty, which leaves the shape file,
       // its angle, the softness and the speck size to decide the result.
       PLR_SetTool(alpha, dabitSize, 255, 255, softEdge, 0, dabitLength, blend, 0, 0, 0, 0, 0, "", shape.c_str(),
                   angle);
     }},

    // tablet (no backend or no display: the "no tablet" answers)
    {"Tablet", [](Input& in) {
       volatile int32_t r = 0;
       // Read for all ten cases, though only some of them pass it on, so the choice of call does
       // not shift this read.
       const int32_t i = in.i32();
       switch (in.u8() % 10) {
         // Makes a window handle out of arbitrary bits. The step through uintptr_t widens the
         // 32-bit number to pointer size; this target itself never follows the pointer.
         case 0: r = PLR_InitTablet(reinterpret_cast<PLR_Window>(uintptr_t(in.u32()))); break;
         case 1: r = PLR_CloseTablet(); break;
         case 2: r = PLR_SetTabletOrigin(); break;
         case 3: r = PLR_ReadTabletPackets(); break;
         case 4: r = PLR_ReadTabletPressure(i); break;
         case 5: r = PLR_ResetTabletPressure(); break;
         case 6: r = PLR_ReadTabletX(i) + PLR_ReadTabletY(i); break;
         case 7: r = PLR_IsPacketInvert(i); break;
         case 8: r = PLR_PacketStatus(i); break;
         default: r = PLR_ReadRawTabletPressure(i); break;
       }
       (void)r;
     }},
};
// One byte picks the call, so entries beyond the 256th would never run. Inserting, removing or
// moving an entry changes which call a byte stands for, and with it what stored inputs do.
constexpr size_t kOpCount = sizeof kOps / sizeof kOps[0];

// Plain tool and view settings: every input starts from the same ones.
void plainSettings() {
  // A fixed seed makes the random patterns of an input repeat from run to run, which a finding
  // needs to be reproduced.
  PLR_SetRandomSeed(12345);
  PLR_SetLastError("None");
  PLR_SetSize(0);
  PLR_SetColorVary(0);
  PLR_SetPixColorVary(0);
  PLR_SetPixLumVary(0);
  // The engine stores the density less one as its threshold, so 256 gives 255.
  PLR_SetDensity(256);
  PLR_SetAlpha(100);
  PLR_SetBlendStrength(0);
  PLR_SetBlendPrimaryColorStrength(0);
  PLR_SetBlendRemix(0);
  PLR_SetAlphaLocked(0);
  PLR_SetColorLocked(0);
  PLR_SetBlobLocked(0);
  PLR_SetAlphaLevel(0);
  PLR_SetImageBrushMode(0);
  PLR_SetSolidBrushMode(0);
  PLR_SetRotateBrushMode(0, 0);
  PLR_SetMixMode(32, 255);
  PLR_SetColor(0, 0, 0);
  PLR_SetScale(1, 1);
  // Render sizes its buffer from the view, so without this line an input's first Render would
  // depend on the view the previous input left.
  PLR_SetViewSize(64, 64);
  PLR_SetTracingMode(0);
  PLR_SetUndoLevels(20);
  // A fixed budget. With 0 the engine would derive it from the free memory, and the number of undo
  // steps kept could differ between machines and runs.
  PLR_SetUndoMB(64);
}

// The files the calls may leave in the run's folder, and the folder itself.
void removeRunFolder() {
  if (DIR* d = opendir(g_dir.c_str())) {
    // Removes plain files only. rmdir needs an empty folder, so the files go first; if something
    // remains, rmdir fails and the folder stays, which is not reported.
    while (const dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        unlink((g_dir + "/" + e->d_name).c_str());
    closedir(d);
  }
  rmdir(g_dir.c_str());
}

}  // namespace

// libFuzzer calls this once before the first input, so the folder and the environment are ready
// before any engine call is made.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // mkdtemp writes the final name over the X characters, so this must be a writable array and not
  // a pointer to a literal. The pointer it returns refers to this local array; g_dir and setenv
  // each take their own copy.
  char tmpl[] = "/tmp/corvane_fuzz_api_XXXXXX";
  const char* d = mkdtemp(tmpl);
  // With no folder g_dir would stay empty, and names such as "/a.png" would point into the root of
  // the file system.
  if (!d) std::abort();
  g_dir = d;
  // Registered after g_dir was constructed, so the handler runs before that string is destroyed. A
  // process that ends by abort does not run it and leaves the folder behind.
  std::atexit(removeRunFolder);
  // No display: the clipboard stays inside the process, captures and the tablet fail.
  // Scanning finds no backend configuration, effect and script files are looked up in the
  // run's folder only.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  setenv("SANE_CONFIG_DIR", d, 1);
  setenv("CORVANE_BACKGROUNDS_FOLDER", d, 1);
  setenv("CORVANE_PAPERS_FOLDER", d, 1);
  setenv("XDG_CONFIG_HOME", d, 1);
  setenv("CORVANE_CHARCOAL_SCRIPT", (g_dir + "/charcoal.isf").c_str(), 1);
  setenv("CORVANE_TABLET_BACKEND", (g_dir + "/no-tablet-backend.so").c_str(), 1);
  const std::string script = g_dir + "/s.lua";
  if (FILE* f = std::fopen(script.c_str(), "w")) {
    std::fputs("-- does nothing\n", f);
    std::fclose(f);
  }
  return 0;
}

// First undoes what the previous input left in the engine and in the globals, then decodes and
// runs calls until the bytes or the 400 calls run out. Any new state that outlives an input needs
// a reset here, or a result would depend on the inputs run before it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  PLR_DeleteImage();
  PLR_DeleteNewRGBA();
  plainSettings();
  g_stream.clear();
  g_lifecycle = 0;
  g_heavy = 0;
  g_effects = 0;
  PLR_CloseAVI();
  PLR_I2PDF_Reset();
  PLR_CloseTablet();
  // Calls are bounded so an input of any length stays quick.
  static const bool trace = std::getenv("CORVANE_FUZZ_API_TRACE") != nullptr;
  // Each round uses at least the byte that picks the call, so the loop ends even if the operation
  // reads nothing. An empty input runs no call at all.
  for (int calls = 0; calls < 400 && !in.done(); ++calls) {
    const Op& op = kOps[in.u8() % kOpCount];
    // Printed before the call runs and to stderr, which is not buffered, so after a crash the last
    // name shown is the call that was running.
    if (trace) std::fprintf(stderr, "%s\n", op.name);
    op.run(in);
  }
  // Frees the document inside the input that made it, so its memory is not held between inputs.
  PLR_DeleteImage();
  return 0;
}
