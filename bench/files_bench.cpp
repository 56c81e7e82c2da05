// Image file codecs on a page-sized picture (800 x 600): encode and decode per format,
// and the colour reduction the GIF writer runs first.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/codecs/image_codecs.h"

namespace {

// Times each image codec on one synthetic picture, with pixels as the unit of throughput. Both
// benchmarks take a Format number as their argument, build the RGB and RGBA pictures before the
// timed loop and go through encode(), which picks the buffer its codec needs. The decode benchmark
// encodes once, untimed, and then decodes that same file from memory on each pass.
constexpr int kW = 800, kH = 600;

// Smooth gradients with a little noise: closer to a painting than pure noise.
std::vector<uint8_t> picture(int channels) {
  std::vector<uint8_t> px(size_t(kW) * kH * size_t(channels));
  // The fixed seed and one step per pixel give identical colours for 3 and 4 channels, and the
  // same picture on every run.
  uint32_t s = 12345;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      s = s * 1103515245u + 12345u;
      uint8_t* p = px.data() + (size_t(y) * kW + size_t(x)) * size_t(channels);
      int n = int((s >> 16) & 7);
      // The cast wraps modulo 256: at x = 799 the ramp is 254, so noise of 7 gives 261, stored as
      // 5.
      p[0] = uint8_t(x * 255 / kW + n);
      p[1] = uint8_t(y * 255 / kH + n);
      p[2] = uint8_t((x + y) * 255 / (kW + kH));
      if (channels == 4) p[3] = uint8_t(255 - n);
    }
  return px;
}

// The values double as benchmark arguments: formats() walks kPng to kGif and its label spells out
// the numbers, so keep order, loop bounds and label in step.
enum Format { kPng, kJpeg, kBmp, kTiff, kTga, kPsd, kPcx, kGif };

bool encode(Format f, const std::vector<uint8_t>& rgb, const std::vector<uint8_t>& rgba,
            std::vector<uint8_t>& out) {
  switch (f) {
    case kPng: return pf::encodePNG(rgb.data(), kW, kH, 3, 3779, out);
    case kJpeg: return pf::encodeJPEG(rgb.data(), kW, kH, 75, 96, out);
    case kBmp: return pf::encodeBMP24(rgb.data(), kW, kH, 3779, 3779, out);
    case kTiff: return pf::encodeTIFF32(rgba.data(), kW, kH, 96, out);
    case kTga: return pf::encodeTGA32(rgba.data(), kW, kH, out);
    case kPsd: return pf::encodePSD24(rgb.data(), kW, kH, out);
    case kPcx: return pf::encodePCX24(rgb.data(), kW, kH, out);
    case kGif: {
      std::vector<uint8_t> q(size_t(kW) * kH);
      pf::Palette256 pal;
      // Quantizing counts towards the GIF time; if it fails, && skips the writer.
      return pf::quantizeRGB(rgb.data(), kW, kH, 256, q.data(), pal) &&
             pf::encodeGIF8(q.data(), kW, kH, pal, out);
    }
  }
  return false;
}

void BM_Encode(benchmark::State& st) {
  Format f = Format(st.range(0));
  auto rgb = picture(3), rgba = picture(4);
  std::vector<uint8_t> out;
  for (auto _ : st) {
    bool ok = encode(f, rgb, rgba, out);
    benchmark::DoNotOptimize(ok);
  }
  st.counters["bytes"] = double(out.size());
  st.SetItemsProcessed(int64_t(st.iterations()) * kW * kH);
}

void BM_Decode(benchmark::State& st) {
  Format f = Format(st.range(0));
  auto rgb = picture(3), rgba = picture(4);
  std::vector<uint8_t> file;
  if (!encode(f, rgb, rgba, file)) {
    st.SkipWithError("encode failed");
    return;
  }
  pf::DecodedImage img;
  for (auto _ : st) {
    bool ok = pf::decodeImageMemory(file.data(), file.size(), img, pf::DecodeOptions{});
    benchmark::DoNotOptimize(ok);
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * kW * kH);
}

void formats(benchmark::internal::Benchmark* b) {
  for (int f = kPng; f <= kGif; ++f) b->Arg(f);
  b->ArgName("png0_jpeg1_bmp2_tiff3_tga4_psd5_pcx6_gif7")->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Encode)->Apply(formats);
BENCHMARK(BM_Decode)->Apply(formats);

}  // namespace
