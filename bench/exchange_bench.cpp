// Pixel exchange on a 4000 x 3000 page: compressing and inflating a layer image (ISA-L's
// igzip, libdeflate and zlib; inflate rows by the level that made the stream, 0 for the
// page save's own), and the whole-canvas loads and reads around a filter against a memcpy of
// the same bytes.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "document/document.h"
#include "document/exchange.h"
#include "pelorin.h"
#include "platform/codecs/deflate.h"
#include "platform/codecs/zlib_strips.h"

namespace {

// Times deflate, inflate, the compressed layer exports, and the plain RGBA32 loads and reads on
// one shared 12-megapixel page. The first call of page() builds the engine document and an RGBA32
// copy of its layer 1, and later calls reuse both. The codec benchmarks work on that copy, while
// the export, load and read benchmarks also use the live document, so a read sees whatever earlier
// loads left in layer 1. Plain loads and reads are counted at 8 bytes per pixel, the size of the
// 16-bit layer, which makes BM_Memcpy with argument 8 their yardstick.
constexpr int kW = 4000, kH = 3000;
constexpr size_t kPixels = size_t(kW) * kH;

// A painted layer as pages hold them, in horizontal bands: a transparent area (white, alpha
// 0) with a soft alpha edge, smooth airbrushed gradients, grainy strokes (gradients with
// +-3 noise in every channel), and a flat paper colour.
void paintRealisticLayer(uint16_t* px) {
  // The fixed seed gives the same pixels in every run, so stream sizes and ratios of separate runs
  // can be compared.
  std::mt19937 rng(4242);
  // Clamps first, because noise can push a channel below 0 or past 255, then puts the 8-bit value
  // in the high byte over a constant 0x80: 230 becomes 0xE680 and 300 becomes 0xFF80.
  auto ch = [](int v) { return uint16_t((v < 0 ? 0 : v > 255 ? 255 : v) << 8 | 0x80); };
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint16_t* p = px + (size_t(y) * kW + x) * 4;
      // Each band is 150 rows high: band 6 starts at y = 900, band 11 at 1650 and band 18 at 2700.
      const int band = (y * 20) / kH;  // 0..19
      if (band < 6 && x < kW - 800) {  // about 30 % transparent
        p[0] = p[1] = p[2] = 0xFFFF;
        p[3] = 0;
        continue;
      }
      int noise = 0;
      // One draw, from -3 to 4, is shared by the three colour channels of the pixel.
      if (band >= 11 && band < 18) noise = int(rng() & 7) - 3;  // about 35 % grainy
      int r = (x * 255) / kW + noise, g = (y * 255) / kH + noise, b = ((x + y) * 127) / (kW + kH) + 64 + noise;
      // Must follow the gradients, which it overwrites.
      if (band >= 18) r = 230, g = 220, b = 200;  // flat paper colour
      p[0] = ch(r);
      p[1] = ch(g);
      p[2] = ch(b);
      const int edge = (kW - 800) - x;  // soft edge beside the transparent area
      p[3] = (band < 6 && edge >= -64 && edge < 0) ? uint16_t((-edge) << 10) : 0xFFFF;
    }
}

// The painted layer and its picture, made once. Other cases replace the engine's document,
// so every case that reads the document calls page() as it starts, which puts the page back
// as slot 1 of a fresh document when the current one is not it.
struct Page {
  Page() : layer(kPixels * 4), picture(kPixels * 4) {
    paintRealisticLayer(layer.data());
    plr::RGBA64ToRGBA32(layer.data(), picture.data(), kW, kH);
  }
  std::vector<uint16_t> layer;   // RGBA64, as painted
  std::vector<uint8_t> picture;  // the layer as the RGBA32 picture the stream holds
};

Page& page() {
  static Page* p = new Page();
  const plr::EngineDocument& d = plr::doc();
  const bool ours = d.width == kW && d.height == kH && d.slots[1].pixels && d.slots[1].width == kW &&
                    d.slots[1].height == kH &&
                    std::memcmp(d.slots[1].pixels, p->layer.data(), p->layer.size() * 2) == 0;
  if (!ours) {
    PLR_DeleteImage();
    PLR_SetRandomSeed(1);
    PLR_CreateImage(nullptr, kW, kH, 64, 32);
    PLR_CreateLayer(1, kW, kH);
    PLR_SetLayer(1);
    std::memcpy(plr::doc().slots[1].pixels, p->layer.data(), p->layer.size() * 2);
  }
  return *p;
}

// ---- compression ---------------------------------------------------------------------------

void BM_Deflate_libdeflate(benchmark::State& state) {
  const std::vector<uint8_t>& in = page().picture;
  // Sized once for the worst case, so the loop times compression without any allocation of the
  // output.
  std::vector<uint8_t> out(pf::zlibCompressBound(in.size()));
  size_t n = 0;
  for (auto _ : state) n = pf::compressZlib(in.data(), in.size(), out.data(), out.size(), int(state.range(0)));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
  state.counters["stream_MB"] = double(n) / 1e6;
  state.counters["ratio_pct"] = 100.0 * double(n) / double(in.size());
}

void BM_Deflate_zlib(benchmark::State& state) {
  const std::vector<uint8_t>& in = page().picture;
  std::vector<uint8_t> out(compressBound(uLong(in.size())));
  uLongf n = 0;
  for (auto _ : state) {
    // compress2 reads n as the buffer's capacity and overwrites it with the stream's length, so it
    // has to be set again before each pass.
    n = uLongf(out.size());
    compress2(out.data(), &n, in.data(), uLong(in.size()), int(state.range(0)));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
  state.counters["stream_MB"] = double(n) / 1e6;
  state.counters["ratio_pct"] = 100.0 * double(n) / double(in.size());
}

// ISA-L's igzip, fed the picture in strips of 64 rows as the page save does.
void BM_Deflate_isal(benchmark::State& state) {
  const std::vector<uint8_t>& in = page().picture;
  std::vector<uint8_t> out(pf::zlibCompressBound(in.size()));
  const size_t strip = size_t(kW) * 4 * 64;
  size_t n = 0;
  for (auto _ : state) {
    pf::ZlibStripWriter w(out.data(), out.size(), int(state.range(0)));
    for (size_t at = 0; at < in.size(); at += strip)
      w.append(in.data() + at, std::min(strip, in.size() - at), at + strip >= in.size());
    n = w.finish();
  }
  std::vector<uint8_t> back(in.size());
  if (!n || !pf::decompressZlibExact(out.data(), n, back.data(), back.size()) || back != in)
    state.SkipWithError("bad stream");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
  state.counters["stream_MB"] = double(n) / 1e6;
  state.counters["ratio_pct"] = 100.0 * double(n) / double(in.size());
}
BENCHMARK(BM_Deflate_isal)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// A libdeflate stream of the picture at `level`; level 0 gives the stream the page save makes.
std::vector<uint8_t> streamAt(int level) {
  const std::vector<uint8_t>& in = page().picture;
  std::vector<uint8_t> out(pf::zlibCompressBound(in.size()));
  if (level == 0)
    out.resize(size_t(PLR_GetRGBA32LayerCompressed(out.data(), 0, int32_t(out.size()), 1)));
  else
    out.resize(pf::compressZlib(in.data(), in.size(), out.data(), out.size(), level));
  return out;
}

void BM_Inflate_libdeflate(benchmark::State& state) {
  std::vector<uint8_t> stream = streamAt(int(state.range(0)));
  std::vector<uint8_t> out(kPixels * 4);
  for (auto _ : state)
    benchmark::DoNotOptimize(pf::decompressZlibExact(stream.data(), stream.size(), out.data(), out.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

void BM_Inflate_isal(benchmark::State& state) {
  std::vector<uint8_t> stream = streamAt(int(state.range(0)));
  std::vector<uint8_t> out(kPixels * 4);
  for (auto _ : state)
    if (!pf::inflateZlibExactIsal(stream.data(), stream.size(), out.data(), out.size())) {
      state.SkipWithError("inflate failed");
      return;
    }
  if (out != page().picture) state.SkipWithError("wrong bytes");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_Inflate_isal)->Arg(0)->Arg(1)->Arg(plr::kLayerImageZlibLevel)->Arg(6)->Unit(benchmark::kMillisecond);

void BM_Inflate_zlib(benchmark::State& state) {
  std::vector<uint8_t> stream = streamAt(int(state.range(0)));
  std::vector<uint8_t> out(kPixels * 4);
  for (auto _ : state) {
    // As with compress2, n goes in as capacity and comes back as length, so it is reset each time.
    uLongf n = uLongf(out.size());
    benchmark::DoNotOptimize(uncompress(out.data(), &n, stream.data(), uLong(stream.size())));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

BENCHMARK(BM_Deflate_libdeflate)->DenseRange(1, 9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Deflate_zlib)->Arg(1)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inflate_libdeflate)->Arg(0)->Arg(1)->Arg(plr::kLayerImageZlibLevel)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inflate_zlib)->Arg(0)->Arg(1)->Arg(plr::kLayerImageZlibLevel)->Arg(6)->Unit(benchmark::kMillisecond);

// The exports the page save and load call, conversion included, for a page of 8 layers
// (the one painted layer, eight times). The rows fail rather than time nothing.
void BM_PageOf8Layers_Compress(benchmark::State& state) {
  page();
  std::vector<uint8_t> out(pf::zlibCompressBound(kPixels * 4));
  int32_t n = 0;
  for (auto _ : state)
    for (int layer = 0; layer < 8; ++layer) {
      n = PLR_GetRGBA32LayerCompressed(out.data(), 0, int32_t(out.size()), 1);
      if (n <= 0) {
        state.SkipWithError("no stream");
        return;
      }
    }
  std::vector<uint8_t> back(kPixels * 4);
  if (!pf::decompressZlibExact(out.data(), size_t(n), back.data(), back.size()) || back != page().picture)
    state.SkipWithError("the stream does not hold the layer");
  state.SetBytesProcessed(int64_t(state.iterations()) * 8 * int64_t(kPixels) * 4);
  state.counters["stream_MB"] = double(n) / 1e6;
}
BENCHMARK(BM_PageOf8Layers_Compress)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PageOf8Layers_Load(benchmark::State& state) {
  page();
  std::vector<uint8_t> out(pf::zlibCompressBound(kPixels * 4));
  const int32_t n = PLR_GetRGBA32LayerCompressed(out.data(), 0, int32_t(out.size()), 1);
  for (auto _ : state)
    for (int layer = 0; layer < 8; ++layer)
      if (PLR_LoadRGBA32LayerCompressed(out.data(), 0, n, 1) != 1) {
        state.SkipWithError("load failed");
        return;
      }
  std::vector<uint8_t> back(kPixels * 4);
  plr::RGBA64ToRGBA32(plr::doc().slots[1].pixels, back.data(), kW, kH);
  if (back != page().picture) state.SkipWithError("the layer does not hold the stream");
  state.SetBytesProcessed(int64_t(state.iterations()) * 8 * int64_t(kPixels) * 4);
}
BENCHMARK(BM_PageOf8Layers_Load)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- loads and reads around a filter -------------------------------------------------------

void BM_Memcpy(benchmark::State& state) {
  const size_t bytes = kPixels * size_t(state.range(0));
  // Filling both vectors touches their memory before the loop, so first-access page faults are not
  // timed.
  std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_Memcpy)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

// Arg 0: plain replace; 1: through the mask (partial values) and the Texture; 2: through an
// enabled mask that is all paintable (the usual state).
void BM_LoadRGBA32(benchmark::State& state) {
  Page& p = page();
  plr::EngineDocument& d = plr::doc();
  // Clears what an earlier run may have left, since the document outlives each benchmark; the
  // cases below then switch on only what they need.
  PLR_DeleteTexture();
  d.mask.enabled = 0;
  if (state.range(0) == 2) d.mask.enabled = 1;
  if (state.range(0) == 1) {
    PLR_CreateLayer(32, kW, kH);
    // Layer 32 is painted before the texture is created from it.
    paintRealisticLayer(d.slots[32].pixels);
    PLR_CreateTexture(32);
    // The product wraps at 16 bits (i = 1771 gives 65527, i = 1772 gives 28), and as 37 is odd,
    // each 65536 consecutive pixels meet every mask value once.
    for (size_t i = 0; i < kPixels; ++i) d.mask.pixels[i] = uint16_t(i * 37);
    d.mask.enabled = 1;
  }
  for (auto _ : state) {
    PLR_LoadRGBA32(p.picture.data(), kW * 4, 1);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixels) * 8);
  PLR_DeleteTexture();
  PLR_DeleteLayer(32);
  // Puts the mask back to fully paintable, which case 2 relies on. The enabled flag is left alone
  // here and set at the start of the next run.
  for (size_t i = 0; i < kPixels; ++i) d.mask.pixels[i] = 0xFFFF;
}
BENCHMARK(BM_LoadRGBA32)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_LoadRGBA32Reference(benchmark::State& state) {
  Page& p = page();
  plr::RGBA32LoadJob job;
  job.src = p.picture.data();
  // The source pitch is in bytes and the destination row in 16-bit elements: both come to 16000,
  // but the destination row spans 32000 bytes.
  job.srcPitch = size_t(kW) * 4;
  job.dst = plr::doc().slots[1].pixels;
  job.dstRowElems = size_t(kW) * 4;
  job.width = kW;
  job.height = kH;
  std::vector<uint8_t> tex(kPixels, 100);
  std::vector<uint16_t> mask(kPixels);
  for (size_t i = 0; i < kPixels; ++i) mask[i] = uint16_t(i * 37);
  if (state.range(0)) {
    // Without the argument, cov keeps its default; with it, the texture is a flat 100 and the mask
    // has the same ramp as case 1 of BM_LoadRGBA32.
    job.cov = {tex.data(), mask.data(), kW, kH};
  }
  for (auto _ : state) {
    plr::loadRGBA32Reference(job);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixels) * 8);
}
BENCHMARK(BM_LoadRGBA32Reference)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_GetRGBA32(benchmark::State& state) {
  Page& p = page();
  // Reads go to a separate buffer, so the shared picture stays intact for the other benchmarks.
  std::vector<uint8_t> out(p.picture.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(PLR_GetRGBA32(out.data(), kW * 4));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixels) * 8);
}
BENCHMARK(BM_GetRGBA32)->Unit(benchmark::kMillisecond);

void BM_GetRGBA32Reference(benchmark::State& state) {
  Page& p = page();
  std::vector<uint8_t> out(p.picture.size());
  plr::RGBA64ReadJob job;
  job.src = plr::doc().slots[1].pixels;
  // The units swap sides against the load job: elements for the 16-bit source, bytes for the 8-bit
  // destination.
  job.srcRowElems = size_t(kW) * 4;
  job.dst = out.data();
  job.dstPitch = size_t(kW) * 4;
  job.width = kW;
  job.height = kH;
  for (auto _ : state) {
    plr::readRGBA32Reference(job);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixels) * 8);
}
BENCHMARK(BM_GetRGBA32Reference)->Unit(benchmark::kMillisecond);

}  // namespace
