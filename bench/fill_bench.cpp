// Fills and drawing on a 4000 x 3000 canvas: one memcpy of the canvas as the yardstick, the
// flood fill and the wand, full-canvas linear and radial gradients (beside pixman's on the
// same RGBA32 image and stops, when installed), and 200 characters of 48 px text (beside
// cairo's text on the same face and size, when installed).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/document.h"
#include "pelorin.h"
#include "platform/raster/fill.h"
#include "platform/raster/gradient.h"
#include "platform/text/text.h"

#ifdef CORVANE_HAVE_PIXMAN
#include <pixman.h>
#endif
#ifdef CORVANE_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

constexpr int kW = 4000, kH = 3000;
constexpr size_t kBytes = size_t(kW) * kH * 4;

pf::MutableImageView viewOf(std::vector<uint8_t>& v, int w, int h) {
  return pf::MutableImageView{v.data(), w, h, size_t(w) * 4, pf::bytePixels(4)};
}

// The four-stop table the gradient tool makes for four colours.
void stops4(pf::GradientStop s[4]) {
  const uint8_t c[4][4] = {{200, 0, 0, 255}, {0, 200, 0, 255}, {0, 0, 200, 255}, {100, 100, 100, 255}};
  for (int i = 0; i < 4; ++i) {
    std::memcpy(s[i].colour, c[i], 4);
    s[i].position = 33.0 * i;
  }
}

void checkChanged(benchmark::State& state, const std::vector<uint8_t>& v, size_t at, uint8_t was) {
  if (v[at] == was) state.SkipWithError("no pixels were written");
}

void BM_CanvasMemcpy(benchmark::State& state) {
  std::vector<uint8_t> a(kBytes, 1), b(kBytes, 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), kBytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_CanvasMemcpy)->Unit(benchmark::kMillisecond);

// The kit-level flood fill of one 4000 x 3000 region (the whole picture, one colour).
void BM_FloodFillRegion(benchmark::State& state) {
  std::vector<uint8_t> img(kBytes, 90);
  const uint8_t colours[2][4] = {{10, 20, 30, 255}, {90, 90, 90, 90}};
  int k = 0;
  for (auto _ : state) {
    if (!pf::floodFill(viewOf(img, kW, kH), kW / 2, kH / 2, colours[k], 0)) state.SkipWithError("fill refused");
    checkChanged(state, img, kBytes - 4, colours[k ^ 1][0]);
    k ^= 1;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}
BENCHMARK(BM_FloodFillRegion)->Unit(benchmark::kMillisecond);

class CanvasDoc {
 public:
  CanvasDoc() {
    PLR_CreateImage(nullptr, kW, kH, 64, 32);
    PLR_CreateLayer(1, kW, kH);
    PLR_SetLayerOptions(1, 1, 0, 100, "Normal");
    PLR_SetLayer(1);
    PLR_Clear(255, 255, 255, 255);
  }
  ~CanvasDoc() { PLR_DeleteImage(); }
};

// The whole tool: copy of the layer, region, paint, load back through the mask.
void BM_FloodFillExport(benchmark::State& state) {
  CanvasDoc d;
  int k = 0;
  for (auto _ : state) {
    PLR_IPLFloodFill(k ? 255 : 10, 20, 30, 5, 5, 0, "Flood");
    if ((plr::doc().current->pixels[0] >> 8) != (k ? 255 : 10)) state.SkipWithError("no fill");
    k ^= 1;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}
BENCHMARK(BM_FloodFillExport)->Unit(benchmark::kMillisecond);

void BM_WandContiguous(benchmark::State& state) {
  CanvasDoc d;
  int k = 0;
  for (auto _ : state) {
    PLR_IPLMaskWand(5, 5, 0, k ? 100 : 0, "Contiguous");
    if (plr::doc().mask.pixels[size_t(kW) * kH - 1] != (k ? 0 : 0xFF00)) state.SkipWithError("no selection");
    k ^= 1;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}
BENCHMARK(BM_WandContiguous)->Unit(benchmark::kMillisecond);

// ---- gradients --------------------------------------------------------------------------------

void BM_GradientLinear(benchmark::State& state) {
  std::vector<uint8_t> img(kBytes, 1);
  pf::GradientStop s[4];
  stops4(s);
  for (auto _ : state) {
    if (!pf::fillLinearGradient(viewOf(img, kW, kH), 100, 200, 3900, 2800, s, 4)) state.SkipWithError("refused");
    benchmark::ClobberMemory();
  }
  checkChanged(state, img, 0, 1);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_GradientLinear)->Unit(benchmark::kMillisecond);

void BM_GradientRadial(benchmark::State& state) {
  std::vector<uint8_t> img(kBytes, 1);
  pf::GradientStop s[4];
  stops4(s);
  for (auto _ : state) {
    if (!pf::fillRadialGradient(viewOf(img, kW, kH), 2000, 1500, 1800, s, 4)) state.SkipWithError("refused");
    benchmark::ClobberMemory();
  }
  checkChanged(state, img, 0, 1);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_GradientRadial)->Unit(benchmark::kMillisecond);

// The whole tool: fill, alpha inversion, mask and texture, composite onto the layer.
void BM_GradientExport(benchmark::State& state) {
  CanvasDoc d;
  for (auto _ : state)
    PLR_IPLGradient(200, 0, 0, 0, 200, 0, 0, 0, 200, 100, 100, 100, 4, 100, 200, 3900, 2800, "Linear");
  if ((plr::doc().current->pixels[1] >> 8) == 255) state.SkipWithError("no gradient");
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}
BENCHMARK(BM_GradientExport)->Unit(benchmark::kMillisecond);

#ifdef CORVANE_HAVE_PIXMAN
// pixman's gradients, PIXMAN_OP_SRC into an a8b8g8r8 image (bytes r, g, b, a, as ours), the
// same stops (opaque, so premultiplied equals straight), single-threaded like ours.
void pixmanGradient(benchmark::State& state, bool radial) {
  std::vector<uint8_t> img(kBytes, 1);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8b8g8r8, kW, kH, reinterpret_cast<uint32_t*>(img.data()),
                                                 kW * 4);
  pf::GradientStop s[4];
  stops4(s);
  pixman_gradient_stop_t ps[4];
  for (int i = 0; i < 4; ++i) {
    ps[i].x = pixman_double_to_fixed(s[i].position / 100.0);
    ps[i].color = pixman_color_t{uint16_t(s[i].colour[0] * 257), uint16_t(s[i].colour[1] * 257),
                                 uint16_t(s[i].colour[2] * 257), uint16_t(s[i].colour[3] * 257)};
  }
  pixman_image_t* g;
  if (radial) {
    const pixman_point_fixed_t c{pixman_int_to_fixed(2000), pixman_int_to_fixed(1500)};
    g = pixman_image_create_radial_gradient(&c, &c, 0, pixman_int_to_fixed(1800), ps, 4);
  } else {
    const pixman_point_fixed_t p0{pixman_int_to_fixed(100), pixman_int_to_fixed(200)};
    const pixman_point_fixed_t p1{pixman_int_to_fixed(3900), pixman_int_to_fixed(2800)};
    g = pixman_image_create_linear_gradient(&p0, &p1, ps, 4);
  }
  pixman_image_set_repeat(g, PIXMAN_REPEAT_PAD);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, g, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  checkChanged(state, img, 0, 1);
  pixman_image_unref(g);
  pixman_image_unref(dst);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
void BM_PixmanGradientLinear(benchmark::State& state) { pixmanGradient(state, false); }
void BM_PixmanGradientRadial(benchmark::State& state) { pixmanGradient(state, true); }
BENCHMARK(BM_PixmanGradientLinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanGradientRadial)->Unit(benchmark::kMillisecond);
#endif

// ---- text ------------------------------------------------------------------------------------

constexpr int kTextW = 6000, kTextH = 64;

// 200 characters of ordinary prose.
const std::string& text200() {
  static const std::string t = [] {
    std::string s;
    const char* words = "The quick brown fox jumps over the lazy dog; WAVE, Type & office. ";
    while (s.size() < 200) s += words;
    return s.substr(0, 200);
  }();
  return t;
}

// Shaped with HarfBuzz, drawn with FreeType coverage; the face is opened once, so glyphs
// come from its cache after the first run, as cairo's do.
void BM_Text48(benchmark::State& state) {
  std::vector<uint8_t> img(size_t(kTextW) * kTextH * 4, 0);
  auto face = pf::TextFace::open("DejaVu Sans", 48);
  if (!face) {
    state.SkipWithError("no face");
    return;
  }
  const uint8_t colour[4] = {255, 255, 255, 255};
  for (auto _ : state) {
    if (!pf::drawText(viewOf(img, kTextW, kTextH), *face, text200().c_str(), 0, 0, colour,
                      pf::ClipRect{0, 0, kTextW, kTextH}))
      state.SkipWithError("not drawn");
    benchmark::ClobberMemory();
  }
  size_t lit = 0;
  for (size_t i = 0; i < img.size(); i += 4) lit += img[i] != 0;
  if (lit < 10000) state.SkipWithError("too little ink");
  state.SetItemsProcessed(int64_t(state.iterations()) * 200);
}
BENCHMARK(BM_Text48)->Unit(benchmark::kMillisecond);

// The whole tool on a canvas: face lookup, layer copy, drawing, load back.
void BM_TextExport(benchmark::State& state) {
  CanvasDoc d;
  for (auto _ : state) PLR_IPLText(0, 0, 0, 10, 10, "DejaVu Sans", 48, 0, 0, text200().c_str());
  state.SetItemsProcessed(int64_t(state.iterations()) * 200);
}
BENCHMARK(BM_TextExport)->Unit(benchmark::kMillisecond);

#ifdef CORVANE_HAVE_CAIRO
// cairo's text API on the same face, size and string (its toy API: no shaping, cached glyphs).
void BM_CairoText48(benchmark::State& state) {
  std::vector<uint8_t> img(size_t(kTextW) * kTextH * 4, 0);
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(img.data(), CAIRO_FORMAT_ARGB32, kTextW, kTextH, kTextW * 4);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 48);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  for (auto _ : state) {
    cairo_move_to(cr, 0, fe.ascent);
    cairo_show_text(cr, text200().c_str());
    cairo_surface_flush(surface);
    benchmark::ClobberMemory();
  }
  size_t lit = 0;
  for (size_t i = 0; i < img.size(); i += 4) lit += img[i] != 0;
  if (lit < 10000) state.SkipWithError("too little ink");
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  state.SetItemsProcessed(int64_t(state.iterations()) * 200);
}
BENCHMARK(BM_CairoText48)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
