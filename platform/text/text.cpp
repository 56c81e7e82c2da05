// Text on fontconfig, HarfBuzz and FreeType; coverage and blend algebra in text.h.
#include "platform/text/text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/host/fast_paths.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pf {

namespace {

// fontconfig's configuration is read once per process (it scans the font caches); our own
// configuration object, released when the library unloads.
struct FontConfigHolder {
  FcConfig* config = FcInitLoadConfigAndFonts();
  ~FontConfigHolder() {
    if (config) FcConfigDestroy(config);
  }
};

FcConfig* fontConfig() {
  // Built on the first call, under the language's own guard for local statics. A failed load stays
  // null, so later calls return null without trying again.
  static FontConfigHolder holder;
  return holder.config;
}

// One pattern can carry several family names, so the index runs until fontconfig has no more and
// any name may match, ignoring case.
bool familyMatches(FcPattern* match, const char* family) {
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
    if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family)) == 0) return true;
  return false;
}

// Rounds 26.6 fixed point (64 units to a pixel) up to whole pixels: 64 gives 1, 65 gives 128 >> 6
// = 2, and -65 gives -1.
int32_t ceil26_6(FT_Pos v) { return int32_t((v + 63) >> 6); }
// Rounds towards minus infinity where plain division goes towards zero: -1 gives -((1 + 63) / 64)
// = -1, not 0. Glyphs left of or above the origin thus round the same way as the others.
int64_t floorDiv64(int64_t v) { return v >= 0 ? v / 64 : -((-v + 63) / 64); }

// Rendered glyphs a face keeps; past this, glyphs are rendered each time they are drawn.
constexpr size_t kGlyphCacheBytes = size_t(8) << 20;

}  // namespace

// fontconfig answers with a near match when the family is not installed, so a match alone proves
// nothing; exact also demands that the family name agrees. A negative weight or a height of 0 or
// less leaves that property out of the request. The fields of out are written only when a file was
// found.
bool findFontFile(const char* family, int32_t pixelHeight, bool exact, FontFile& out, int weight, bool italic) {
  FcConfig* config = fontConfig();
  if (!config) return false;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  if (pixelHeight > 0) FcPatternAddDouble(pattern, FC_PIXEL_SIZE, double(pixelHeight));
  if (weight >= 0) FcPatternAddInteger(pattern, FC_WEIGHT, weight);
  if (italic) FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ITALIC);
  // FcFontMatch expects both substitutions to have run: first the configuration's rules, then the
  // defaults for properties still unset.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  bool ok = false;
  FcChar8* file = nullptr;
  if ((!exact || familyMatches(match, family)) && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    // The strings belong to match, so they are copied into out before match is destroyed below.
    out.path = reinterpret_cast<const char*>(file);
    int index = 0;
    out.index = FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch ? index : 0;
    FcChar8* name = nullptr;
    out.family = FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch
                     ? reinterpret_cast<const char*>(name)
                     : family;
    ok = true;
  }
  FcPatternDestroy(match);
  return ok;
}


// Rows are packed without padding, so row r starts at r * width whatever pitch FreeType used.
struct Glyph {
  int32_t left = 0, top = 0;  // bitmap offset from the pen: right, and up from the baseline
  int32_t width = 0, rows = 0;
  std::vector<uint8_t> coverage;  // width x rows
};

struct TextFace::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  hb_font_t* font = nullptr;
  std::string family;
  int32_t pixelHeight = 0;
  int32_t ascent = 0, descent = 0;
  // Keyed by glyph index, not by character. Entries are never evicted, and inserting into an
  // unordered_map does not move existing elements, so a pointer to a cached glyph lasts as long as
  // the face.
  std::unordered_map<uint32_t, Glyph> glyphs;
  // Sum of the coverage sizes held in glyphs; it must grow with each insertion or the limit no
  // longer holds.
  size_t cachedBytes = 0;
  Glyph scratch;  // a glyph too large for the cache, valid until the next glyph() call

  // Releases in reverse order of creation, since the font refers to the face and the face belongs
  // to the library. The null checks matter because load() can stop part way and leaves the
  // clean-up to this destructor.
  ~Impl() {
    if (font) hb_font_destroy(font);
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }

  bool load(const FontFile& file, int32_t height) {
    if (FT_Init_FreeType(&library) != 0) return false;
    if (FT_New_Face(library, file.path.c_str(), file.index, &face) != 0) return false;
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(height)) != 0) {
      // Faces with only fixed bitmap sizes can refuse an arbitrary height. With strikes of 12, 16
      // and 20 and a height of 17, the loop picks 16; on a tie the earlier strike stays.
      // pixelHeight still records the height asked for, while ascent and descent come from the
      // chosen strike.
      if (face->num_fixed_sizes < 1) return false;
      int best = 0;  // a bitmap face: the strike nearest the height
      for (int i = 1; i < face->num_fixed_sizes; ++i)
        if (std::abs(face->available_sizes[i].height - height) < std::abs(face->available_sizes[best].height - height))
          best = i;
      if (FT_Select_Size(face, best) != 0) return false;
    }
    // Must follow the size selection, because HarfBuzz takes its scale from the face's current
    // size when the font is created. The font holds its own reference to the face.
    font = hb_ft_font_create_referenced(face);
    if (!font) return false;
    hb_ot_font_set_funcs(font);  // advances and kerning from the font's own tables
    family = file.family;
    pixelHeight = height;
    ascent = ceil26_6(face->size->metrics.ascender);
    // FreeType gives the descender as negative below the baseline, so it is negated first: -200
    // becomes ceil(200 / 64) = 4 pixels. A descender above the baseline counts as 0.
    descent = std::max(0, ceil26_6(-face->size->metrics.descender));
    return true;
  }

  // The glyph's coverage, rendered once per face while the cache holds at most
  // kGlyphCacheBytes (then each further glyph is rendered where it is used); null when
  // FreeType cannot render it.
  const Glyph* glyph(uint32_t id) {
    auto found = glyphs.find(id);
    if (found != glyphs.end()) return &found->second;
    // A failure is not remembered, so a glyph that cannot be loaded is tried again at each use.
    if (FT_Load_Glyph(face, id, FT_LOAD_DEFAULT) != 0) return nullptr;
    FT_GlyphSlot slot = face->glyph;
    // Embedded bitmaps arrive ready to copy; only other formats, such as outlines, need rendering.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return nullptr;
    const FT_Bitmap& bm = slot->bitmap;
    Glyph g;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = int32_t(bm.width);
    g.rows = int32_t(bm.rows);
    g.coverage.assign(size_t(g.width) * size_t(g.rows), 0);
    for (int32_t r = 0; r < g.rows; ++r) {
      // A negative pitch means the bottom row comes first in memory. With 10 rows and a pitch of
      // -4, row 0 is read at offset 9 * 4 = 36, so the copy always runs top to bottom.
      const uint8_t* src = bm.buffer + (bm.pitch >= 0 ? ptrdiff_t(r) * bm.pitch
                                                      : ptrdiff_t(g.rows - 1 - r) * -ptrdiff_t(bm.pitch));
      uint8_t* dst = g.coverage.data() + size_t(r) * size_t(g.width);
      for (int32_t c = 0; c < g.width; ++c) {
        switch (bm.pixel_mode) {
          case FT_PIXEL_MODE_GRAY:
            // Stretches other grey ranges so that the highest level becomes 255: with 16 levels,
            // 15 gives 15 * 255 / 15. The max keeps the divisor from being 0.
            dst[c] = bm.num_grays == 256 ? src[c] : uint8_t(src[c] * 255 / std::max(1, bm.num_grays - 1));
            break;
          case FT_PIXEL_MODE_MONO:
            // Eight pixels share a byte, the leftmost in the highest bit: column 10 is in byte 1,
            // shifted right by 5.
            dst[c] = ((src[c >> 3] >> (7 - (c & 7))) & 1) ? 255 : 0;
            break;
          case FT_PIXEL_MODE_BGRA:
            // Only the alpha of a colour bitmap is kept, so such a glyph appears as a silhouette
            // in the text colour.
            dst[c] = src[4 * c + 3];
            break;
          default:
            dst[c] = 0;
        }
      }
    }
    // Tested with the new glyph included, so a small glyph can still be cached after a larger one
    // was turned away. Each glyph turned away overwrites scratch, so a caller must finish with one
    // glyph before asking for the next.
    if (cachedBytes + g.coverage.size() > kGlyphCacheBytes) {
      scratch = std::move(g);
      return &scratch;
    }
    cachedBytes += g.coverage.size();
    return &glyphs.emplace(id, std::move(g)).first->second;
  }
};

struct Placed {
  uint32_t id;
  int64_t x, y;  // the glyph's origin on the baseline, relative to the line's top-left corner
};

struct TextAccess {
  // Shapes the line and places its glyphs; false when shaping fails.
  static bool layout(TextFace& face, const char* utf8, std::vector<Placed>& placed, int32_t& advance) {
    TextFace::Impl& f = *face.impl_;
    placed.clear();
    advance = 0;
    hb_buffer_t* buffer = hb_buffer_create();
    if (!hb_buffer_allocation_successful(buffer)) {
      hb_buffer_destroy(buffer);
      return false;
    }
    hb_buffer_add_utf8(buffer, utf8, -1, 0, -1);
    // The whole line is shaped as one run, with script, direction and language guessed from the
    // text.
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(f.font, buffer, nullptr, 0);
    unsigned int n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
    // HarfBuzz records a failed allocation in the buffer instead of returning an error, so the
    // test comes after shaping.
    bool ok = hb_buffer_allocation_successful(buffer);
    int64_t penX = 0, penY = 0;  // 26.6
    const int64_t baseline = int64_t(f.ascent) * 64;
    // Growing placed can throw; catching it here lets the buffer be destroyed on that path too.
    try {
      placed.reserve(n);
      for (unsigned int i = 0; ok && i < n; ++i) {
        // After shaping, codepoint holds a glyph index. Adding 32 before the floor division rounds
        // to the nearest pixel: 100 units (1.56 pixels) give 132 / 64 = 2. HarfBuzz counts y
        // upwards and the line counts it downwards, hence the subtractions. Offsets move this
        // glyph alone, while the advances add up unrounded, so rounding errors do not build up
        // along the line.
        placed.push_back(Placed{info[i].codepoint, floorDiv64(penX + pos[i].x_offset + 32),
                                floorDiv64(baseline - penY - pos[i].y_offset + 32)});
        penX += pos[i].x_advance;
        penY += pos[i].y_advance;
      }
    } catch (...) {
      ok = false;
    }
    hb_buffer_destroy(buffer);
    const int64_t adv = floorDiv64(penX + 32);
    // An extreme advance saturates at the 32-bit limits instead of wrapping.
    advance = int32_t(std::clamp<int64_t>(adv, INT32_MIN, INT32_MAX));
    return ok;
  }

  static TextFace::Impl& impl(TextFace& face) { return *face.impl_; }
};

namespace {

// A placed glyph's coverage and the top-left corner of its bitmap, (x, y) the line's
// corner; false for a glyph without ink. The glyph stays valid until the next call.
bool resolve(TextFace::Impl& f, const Placed& p, int64_t x, int64_t y, const Glyph*& g, int64_t& gx, int64_t& gy) {
  g = f.glyph(p.id);
  if (!g || g->width <= 0 || g->rows <= 0) return false;
  // left counts rightwards but top counts upwards from the baseline, so one is added and the other
  // subtracted: a baseline at 20 with a top of 12 puts the first bitmap row at 8.
  gx = x + p.x + g->left;
  gy = y + p.y - g->top;
  return true;
}

}  // namespace

TextFace::TextFace(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, because destroying the unique_ptr needs its full type.
TextFace::~TextFace() = default;
const std::string& TextFace::family() const { return impl_->family; }
int32_t TextFace::pixelHeight() const { return impl_->pixelHeight; }
int32_t TextFace::ascent() const { return impl_->ascent; }
int32_t TextFace::descent() const { return impl_->descent; }

std::unique_ptr<TextFace> TextFace::open(const char* family, int32_t pixelHeight) noexcept {
  if (pixelHeight < 1 || pixelHeight > kMaxTextPixelHeight) return nullptr;
  try {
    const bool named = family && *family;
    FontFile file;
    // The first round takes the named family and insists on that name; the second takes whatever
    // fontconfig matches to the fallback family. A named font that is found but fails to load also
    // falls through to the second round, and its partly built Impl is freed on the way.
    for (int attempt = 0; attempt < 2; ++attempt) {
      const bool asked = attempt == 0 && named;
      if (attempt == 0 && !named) continue;
      if (!findFontFile(asked ? family : kFallbackFontFamily, pixelHeight, asked, file)) continue;
      auto impl = std::make_unique<Impl>();
      if (impl->load(file, pixelHeight)) return std::unique_ptr<TextFace>(new TextFace(std::move(impl)));
    }
  } catch (...) {
  }
  return nullptr;
}

namespace {

int64_t clampI(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Adds the placed glyphs, shifted by (x, y), into the plane within [x0, x1) x [y0, y1) of
// plane coordinates (already inside the plane).
void addCoverage(TextFace::Impl& f, const std::vector<Placed>& placed, int64_t x, int64_t y,
                 const CoveragePlane& plane, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  for (const Placed& p : placed) {
    const Glyph* glyph;
    int64_t gx, gy;
    if (!resolve(f, p, x, y, glyph, gx, gy)) continue;
    const Glyph& g = *glyph;
    // Intersects the glyph's box with the clip; without overlap the range is empty and no pixel is
    // touched.
    const int64_t cx0 = std::max(gx, x0), cx1 = std::min(gx + g.width, x1);
    const int64_t cy0 = std::max(gy, y0), cy1 = std::min(gy + g.rows, y1);
    for (int64_t row = cy0; row < cy1; ++row) {
      const uint8_t* src = g.coverage.data() + size_t(row - gy) * size_t(g.width) + size_t(cx0 - gx);
      uint8_t* dst = plane.data + size_t(row) * plane.pitch + size_t(cx0);
      for (int64_t col = cx0; col < cx1; ++col, ++src, ++dst) {
        const uint32_t c = *src, o = *dst;
        // Covers the part that is still uncovered, rounded to nearest: 128 onto 128 adds (128 *
        // 127 + 127) / 255 = 64 and gives 192. The sum cannot pass 255, so overlapping glyphs do
        // not wrap.
        if (c) *dst = uint8_t(o + (c * (255 - o) + 127) / 255);
      }
    }
  }
}

// Blends each glyph's coverage into the image within [x0, x1) x [y0, y1) (inside the image).
template <size_t Bpp>
void blendGlyphs(TextFace::Impl& f, const MutableImageView& image, const std::vector<Placed>& placed, int64_t x,
                 int64_t y, const uint8_t colour[4], int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  // Widened to 32 bits for the products below. With four channels the fourth byte is blended like
  // the rest, so the image's alpha moves towards colour[3].
  uint32_t col[Bpp];
  for (size_t ch = 0; ch < Bpp; ++ch) col[ch] = colour[ch];
  const bool simd = fastPathsEnabled();
  for (const Placed& pl : placed) {
    const Glyph* glyph;
    int64_t gx, gy;
    if (!resolve(f, pl, x, y, glyph, gx, gy)) continue;
    const Glyph& gl = *glyph;
    const int64_t cx0 = std::max(gx, x0), cx1 = std::min(gx + gl.width, x1);
    const int64_t cy0 = std::max(gy, y0), cy1 = std::min(gy + gl.rows, y1);
    for (int64_t row = cy0; row < cy1; ++row) {
      const uint8_t* c = gl.coverage.data() + size_t(row - gy) * size_t(gl.width) + size_t(cx0 - gx);
      uint8_t* p = image.data + size_t(row) * image.rowBytes + size_t(cx0) * Bpp;
      int64_t n = cx1 - cx0;
#if defined(__SSE2__)
      if (Bpp == 4 && simd) {
        // Four pixels per step in 16-bit lanes; v / 255 = (v + 1 + (v >> 8)) >> 8 for the
        // v <= 255 x 255 + 127 that occur, so the bytes equal the scalar formula's.
        const __m128i zero = _mm_setzero_si128(), all255 = _mm_set1_epi16(255), half = _mm_set1_epi16(127),
                      one = _mm_set1_epi16(1);
        const __m128i col16 = _mm_setr_epi16(int16_t(col[0]), int16_t(col[1]), int16_t(col[2]), int16_t(col[3]),
                                             int16_t(col[0]), int16_t(col[1]), int16_t(col[2]), int16_t(col[3]));
        for (; n >= 4; n -= 4, c += 4, p += 16) {
          uint32_t k4;
          std::memcpy(&k4, c, 4);
          // Four uncovered pixels leave the image as it is; continue still runs the loop's step,
          // so both pointers advance.
          if (k4 == 0) continue;
          const __m128i kb = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(k4)), zero);  // k0..k3 as u16
          const __m128i pairs = _mm_unpacklo_epi16(kb, kb);  // k0 k0 k1 k1 k2 k2 k3 k3
          // Each coverage value now fills four lanes: k01 holds k0 in lanes 0 to 3 and k1 in lanes
          // 4 to 7, lining up with the channels of two pixels.
          const __m128i k01 = _mm_unpacklo_epi32(pairs, pairs), k23 = _mm_unpackhi_epi32(pairs, pairs);
          const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
          auto blend = [&](__m128i old16, __m128i k) {
            // The low halves of the products are enough, because the weights 255 - k and k add up
            // to 255 and the sum stays within 65025, or 65152 with the rounding term. For old 100,
            // colour 200 and k 128, v is 38427 and the result (38427 + 1 + 150) >> 8 = 150, the
            // same as 38427 / 255.
            __m128i v = _mm_add_epi16(_mm_mullo_epi16(old16, _mm_sub_epi16(all255, k)), _mm_mullo_epi16(col16, k));
            v = _mm_add_epi16(v, half);
            return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, one), _mm_srli_epi16(v, 8)), 8);
          };
          const __m128i lo = blend(_mm_unpacklo_epi8(px, zero), k01);
          const __m128i hi = blend(_mm_unpackhi_epi8(px, zero), k23);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(lo, hi));
        }
      }
#endif
      // Finishes the up to three pixels left by the vector loop, or does the whole row when that
      // loop did not run.
      for (; n > 0; --n, ++c, p += Bpp) {
        const uint32_t k = *c;
        if (k == 0) continue;
        for (size_t ch = 0; ch < Bpp; ++ch) p[ch] = uint8_t((uint32_t(p[ch]) * (255 - k) + col[ch] * k + 127) / 255);
      }
    }
  }
}

bool usablePlane(const CoveragePlane& plane) {
  // Samples are one byte each, so a pitch below the width would make rows overlap.
  return plane.data && plane.width > 0 && plane.height > 0 && plane.pitch >= size_t(plane.width);
}

}  // namespace

bool measureText(TextFace& face, const char* utf8, TextBox& box) noexcept {
  // Cleared before any check, so a null string or failed shaping leaves a zeroed box. An empty
  // string is accepted here, unlike in the two drawing functions.
  box = TextBox{};
  if (!utf8) return false;
  try {
    std::vector<Placed> placed;
    int32_t advance = 0;
    if (!TextAccess::layout(face, utf8, placed, advance)) return false;
    box.advance = advance;
    TextFace::Impl& f = TextAccess::impl(face);
    // The inverted start values survive only when no glyph has ink, which the l > r test detects.
    // Spaces therefore widen the advance but not the box.
    int64_t l = INT64_MAX, t = INT64_MAX, r = INT64_MIN, b = INT64_MIN;
    for (const Placed& p : placed) {
      const Glyph* g;
      int64_t gx, gy;
      if (!resolve(f, p, 0, 0, g, gx, gy)) continue;
      l = std::min(l, gx);
      t = std::min(t, gy);
      // Right and bottom are exclusive, one past the last inked column and row.
      r = std::max(r, gx + g->width);
      b = std::max(b, gy + g->rows);
    }
    if (l > r) return true;  // no ink
    box.left = int32_t(clampI(l, INT32_MIN, INT32_MAX));
    box.top = int32_t(clampI(t, INT32_MIN, INT32_MAX));
    box.right = int32_t(clampI(r, INT32_MIN, INT32_MAX));
    box.bottom = int32_t(clampI(b, INT32_MIN, INT32_MAX));
    return true;
  } catch (...) {
    return false;
  }
}

bool renderTextCoverage(TextFace& face, const char* utf8, int32_t x, int32_t y, const CoveragePlane& plane,
                        const ClipRect& clip) noexcept {
  if (!utf8 || !*utf8 || !usablePlane(plane)) return false;
  try {
    std::vector<Placed> placed;
    int32_t advance = 0;
    if (!TextAccess::layout(face, utf8, placed, advance)) return false;
    // addCoverage does no bounds check against the plane and relies on this intersection. Text
    // that falls wholly outside still returns true.
    const int64_t x0 = std::max<int64_t>(clip.left, 0), x1 = std::min<int64_t>(clip.right, plane.width);
    const int64_t y0 = std::max<int64_t>(clip.top, 0), y1 = std::min<int64_t>(clip.bottom, plane.height);
    if (x0 < x1 && y0 < y1) addCoverage(TextAccess::impl(face), placed, x, y, plane, x0, y0, x1, y1);
    return true;
  } catch (...) {
    return false;
  }
}

bool drawText(const MutableImageView& image, TextFace& face, const char* utf8, int32_t x, int32_t y,
              const uint8_t colour[4], const ClipRect& clip) noexcept {
  if (!utf8 || !*utf8 || !colour || !validImage(image) || image.format.depth != 1 ||
      (image.format.channels != 3 && image.format.channels != 4))
    return false;
  try {
    std::vector<Placed> placed;
    int32_t advance = 0;
    if (!TextAccess::layout(face, utf8, placed, advance)) return false;
    // Each glyph blends in turn, clipped to the image and the clip rectangle.
    const int64_t x0 = std::max<int64_t>(clip.left, 0), x1 = std::min<int64_t>(clip.right, image.width);
    const int64_t y0 = std::max<int64_t>(clip.top, 0), y1 = std::min<int64_t>(clip.bottom, image.height);
    // An empty intersection writes nothing: cx0 is then at least cx1, or cy0 at least cy1, for
    // every glyph. The channel count picks the template instance, whose pixel step must match the
    // image's.
    if (image.format.channels == 4)
      blendGlyphs<4>(TextAccess::impl(face), image, placed, x, y, colour, x0, y0, x1, y1);
    else
      blendGlyphs<3>(TextAccess::impl(face), image, placed, x, y, colour, x0, y0, x1, y1);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace pf
