// Movie frames through the whole export (read the frame BMP, write one key frame), and a PDF
// of twenty 600 x 600 JPEGs. Files go to a temporary folder.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pelorin.h"
#include "platform/host/settings.h"

namespace {

// Times two exports end to end through real files: appending a BMP frame to an AVI, and binding
// twenty JPEGs into a PDF. Both benchmarks make a folder and write their input pictures before the
// timed loop, so only the export is measured, and remove the folder at the end.
std::string tempDir() {
  char tmpl[] = "/tmp/corvane_movie_bench_XXXXXX";
  // mkdtemp fills in the X characters in place, so tmpl has to be a writable array.
  const char* p = mkdtemp(tmpl);
  return p ? p : "/tmp";
}

std::vector<uint8_t> picture(int w, int h) {
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  uint32_t s = 7;
  for (size_t i = 0; i < rgb.size(); i += 3) {
    s = s * 1103515245u + 12345u;
    size_t px = i / 3;
    // Red repeats every 256 columns (column 599 gives 87), green does the same by row, and blue is
    // noise from 0 to 15.
    rgb[i] = uint8_t(px % size_t(w));
    rgb[i + 1] = uint8_t(px / size_t(w));
    rgb[i + 2] = uint8_t(s >> 28);
  }
  return rgb;
}

void BM_AviFrame(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  const bool mjpeg = state.range(2) != 0;
  std::string dir = tempDir(), bmp = dir + "/frame.bmp", avi = dir + "/movie.avi";
  std::vector<uint8_t> rgb = picture(w, h);
  PLR_WriteToFileRGB24(rgb.data(), w, h, bmp.c_str(), ".bmp", 96);
  // Chosen before the movie is created and reset after it is closed, so the choice does not carry
  // over into later benchmarks.
  pf::setSetting("AVI_CODEC", mjpeg ? "mjpeg" : "");
  PLR_CreateAVI(avi.c_str(), 100);
  int64_t frames = 0;
  for (auto _ : state) {
    if (PLR_WriteAVI(bmp.c_str()) != 1) {
      // Past the size limit: start a new movie outside the timing.
      state.PauseTiming();
      PLR_CreateAVI(avi.c_str(), 100);
      state.ResumeTiming();
      // The retry is timed like any other frame, and a second failure ends the run with an error.
      if (PLR_WriteAVI(bmp.c_str()) != 1) state.SkipWithError("frame not written");
    }
    ++frames;
  }
  PLR_CloseAVI();
  pf::setSetting("AVI_CODEC", nullptr);
  state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  std::system(("rm -rf '" + dir + "'").c_str());
}
BENCHMARK(BM_AviFrame)->Args({800, 600, 0})->Args({800, 600, 1})->Args({1920, 1080, 0})->Args({1920, 1080, 1})
    ->Unit(benchmark::kMillisecond);

void BM_PdfOfTwentyPictures(benchmark::State& state) {
  std::string dir = tempDir(), pdf = dir + "/slides.pdf";
  std::vector<uint8_t> rgb = picture(600, 600);
  std::vector<std::string> jpgs;
  for (int i = 0; i < 20; ++i) {
    jpgs.push_back(dir + "/p" + std::to_string(i) + ".jpg");
    PLR_WriteToFileRGB24(rgb.data(), 600, 600, jpgs.back().c_str(), ".jpg", 0);
  }
  for (auto _ : state) {
    // Adding the pictures is timed together with writing the PDF.
    for (const auto& j : jpgs) PLR_I2PDF_AddImage(j.c_str());
    if (PLR_I2PDF_MakePDFSlideshow(pdf.c_str()) != 1) state.SkipWithError("no PDF");
  }
  struct stat st;
  // Reads the size of the last PDF written, so it has to come before the folder is removed.
  if (::stat(pdf.c_str(), &st) == 0) state.counters["bytes"] = double(st.st_size);
  std::system(("rm -rf '" + dir + "'").c_str());
}
BENCHMARK(BM_PdfOfTwentyPictures)->Unit(benchmark::kMillisecond);

}  // namespace
