// Brush shapes from pictures and the image brush. Dabs per second (items) and covered
// pixels per second (covered_px) for shaped dabs of 100 and 400 pixels beside the round
// dab of the same size, hard and soft, and for image brush dabs (pick-up colours, the
// picture's alpha as coverage); building a shape from a 1000 x 1000 picture; sizing and
// copying the image brush into the pick-up buffer; rotating a 400 x 400 image brush.
#include "dab_canvas.h"
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/fast_paths.h"
#include "pelorin.h"
#include "platform/codecs/image_codecs.h"

namespace {

constexpr int kCanvas = 1024;

// A folder of pictures made once for the whole run, removed at exit.
struct PictureFolder {
  std::string dir;
  std::vector<std::string> files;
  PictureFolder() {
    char tmpl[] = "/tmp/corvane_brush_bench_XXXXXX";
    const char* p = mkdtemp(tmpl);
    dir = p ? p : "/tmp";
  }
  ~PictureFolder() {
    for (const std::string& f : files) std::remove(f.c_str());
    ::rmdir(dir.c_str());
  }
  std::string write(const std::string& name, const std::vector<uint8_t>& rgba, int w, int h) {
    std::vector<uint8_t> bytes;
    const std::string path = dir + "/" + name;
    if (!pf::encodePNG(rgba.data(), w, h, 4, 0, bytes) || !pf::writeFileReplacing(path.c_str(), bytes)) return "";
    files.push_back(path);
    return path;
  }
};

PictureFolder& folder() {
  static PictureFolder f;
  return f;
}

// A bristle-like brush picture: grey streaks inside a disc fading to black at its rim,
// transparent outside it (the alpha matters only to the image brush).
std::vector<uint8_t> brushPicture(int side) {
  std::vector<uint8_t> px(size_t(side) * side * 4);
  const double c = (side - 1) * 0.5, r = side * 0.5;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      uint8_t* p = &px[(size_t(y) * side + x) * 4];
      const double d = std::hypot(x - c, y - c) / r;
      const double streak = 0.6 + 0.4 * std::sin(x * 0.9 + std::sin(y * 0.13) * 3);
      const double v = d < 1 ? (1 - d * d) * streak * 255 : 0;
      p[0] = uint8_t(v);
      p[1] = uint8_t(v * 0.8);
      p[2] = uint8_t(255 - v * 0.5);
      p[3] = d < 1 ? uint8_t(255 * (1 - d * 0.7)) : 0;
    }
  return px;
}

const std::string& brushFile() {
  static const std::string path = folder().write("brush.png", brushPicture(256), 256, 256);
  return path;
}

const std::string& bigPictureFile() {
  static const std::string path = folder().write("big.png", brushPicture(1000), 1000, 1000);
  return path;
}



std::vector<std::pair<int, int>> strokePoints(int size) {
  std::vector<std::pair<int, int>> pts;
  const int step = size / 4 > 0 ? size / 4 : 1;
  for (int y = size / 2 + 1; y + size / 2 + 1 < kCanvas && pts.size() < 4096; y += size / 2 + 1)
    for (int x = size / 2 + 1; x + size / 2 + 1 < kCanvas && pts.size() < 4096; x += step) pts.emplace_back(x, y);
  return pts;
}

// kRoundPickup is the round hard dab taking its colours from the same pick-up buffer as the
// image brush dab, without the picture's alpha as coverage.
enum DabKind { kRoundHard = 0, kRoundSoft, kShapePicture, kImageBrush, kRoundPickup };

void BM_BrushDab(benchmark::State& state) {
  const int size = int(state.range(0));
  const DabKind kind = DabKind(state.range(1));
  const bool fast = state.range(2) != 0;
  corvane_bench::makeDabCanvas(kCanvas);
  plr::setFastPathsEnabled(fast);
  PLR_SetSize(size);
  const char* shape = kind == kShapePicture ? brushFile().c_str() : "";
  const bool pickup = kind == kImageBrush || kind == kRoundPickup;
  const int blend = pickup ? 256 : 0;
  PLR_SetTool(1.0f, 0, 0, 0, kind == kRoundSoft ? 255 : 0, 0, 8, blend, 0, 0, 0, 0, 0, "", shape, 20);
  PLR_SetAlpha(100);
  PLR_SetDensity(256);
  PLR_SetMixMode(32, 255);
  PLR_SetColor(200, 40, 90);
  PLR_SetRotateBrushMode(0, 0);
  PLR_SetImageBrushMode(kind == kImageBrush);
  if (pickup) {
    PLR_LoadImageBrush(brushFile().c_str());
    PLR_CopyFromImageBrush(0);
  }
  const int covered = corvane_bench::coveredSamples(size);
  // A shape picture that was not read would time the round dab under another name.
  if (kind == kShapePicture && plr::doc().tool.dabShape[size_t(size / 2) * 999 + size / 2] == 0xFFFF) {
    state.SkipWithError("shape picture not built");
    return;
  }
  const auto pts = strokePoints(size);
  corvane_bench::timeDabs(state, pts, covered);
  plr::setFastPathsEnabled(true);
  PLR_DeleteImage();
}
BENCHMARK(BM_BrushDab)
    ->ArgNames({"size", "kind", "fast"})
    ->ArgsProduct({{100, 400}, {kRoundHard, kRoundSoft, kShapePicture, kImageBrush, kRoundPickup}, {1}})
    ->ArgsProduct({{100, 400}, {kRoundHard, kShapePicture, kImageBrush, kRoundPickup}, {0}});

// PLR_SetTool with a 1000 x 1000 shape picture: read, scale, turn, grey, coverage.
void BM_BuildShapeFromImage(benchmark::State& state) {
  const int size = int(state.range(0));
  corvane_bench::makeDabCanvas(kCanvas);
  PLR_SetSize(size);
  const std::string& path = bigPictureFile();
  for (auto _ : state) {
    PLR_SetTool(1.0f, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, "", path.c_str(), 30);
    benchmark::DoNotOptimize(plr::doc().tool.dabShape[0]);
  }
  if (corvane_bench::coveredSamples(size) == 0 || plr::doc().tool.dabShape[size_t(size / 2) * 999 + size / 2] == 0xFFFF)
    state.SkipWithError("shape picture not built");
  state.SetItemsProcessed(state.iterations());
  PLR_DeleteImage();
}
BENCHMARK(BM_BuildShapeFromImage)->ArgName("size")->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

// Sizing a 256 x 256 image brush to the brush size after a recolour, and the copy alone
// when the brush and size are unchanged (the start of a stroke with a clean brush).
void BM_CopyFromImageBrush(benchmark::State& state) {
  const int size = int(state.range(0));
  const bool recolour = state.range(1) != 0;
  corvane_bench::makeDabCanvas(kCanvas);
  PLR_SetSize(size);
  PLR_LoadImageBrush(brushFile().c_str());
  int colour = 0;
  for (auto _ : state) {
    if (recolour) PLR_ColorImageBrush(colour++ & 0xFF, 30, 60);
    PLR_CopyFromImageBrush(0);
    benchmark::DoNotOptimize(plr::doc().pickup.pixels[0]);
  }
  state.SetItemsProcessed(state.iterations());
  PLR_DeleteImage();
}
BENCHMARK(BM_CopyFromImageBrush)->ArgNames({"size", "recolour"})->ArgsProduct({{100, 400}, {0, 1}});

// The rotated copy of a 400 x 400 image brush (two runs of the effect library's Rotate).
void BM_RotateImageBrush(benchmark::State& state) {
  corvane_bench::makeDabCanvas(kCanvas);
  PLR_SetSize(400);
  PLR_LoadImageBrush(brushFile().c_str());
  PLR_SizeImageBrush();
  int degrees = 1;
  for (auto _ : state) {
    PLR_RotateImageBrush(degrees);
    degrees = degrees % 359 + 1;
  }
  const plr::BrushPicture8& rot = plr::doc().imageBrush.rotated;
  if (!rot.pixels || rot.pixels[size_t(200) * 400 * 4 + 200 * 4 + 3] == 0) state.SkipWithError("nothing rotated");
  state.SetItemsProcessed(state.iterations());
  state.counters["px"] = benchmark::Counter(400.0 * 400.0 * double(state.iterations()), benchmark::Counter::kIsRate);
  PLR_DeleteImage();
}
BENCHMARK(BM_RotateImageBrush)->Unit(benchmark::kMillisecond);

}  // namespace
