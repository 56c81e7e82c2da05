// Effect library filters and image files on 4000 x 3000 BGRA32 pictures: Median, one pass of
// Maximum and Relief Lighting (fast kernel beside its scalar reference), and the JPEG functions
// against a plain libjpeg-turbo round trip of the same pixels with the same settings (quality 100,
// optimised Huffman coding, 1 x 1 sampling, stdio files), single-threaded like the library.
#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/draw.h"
#include "library/neighbourhood.h"
#include "qiv.h"

namespace {

// Times each kernel on one fixed 4000 x 3000 picture, 48,000,000 bytes at four bytes a pixel. The
// filter rows copy that picture into buffers of their own and run the fast or the reference kernel
// on them. The JPEG rows first run one untimed save and load through both the library and
// libjpeg-turbo, and time nothing unless the files and the decoded colours agree. Photo is built
// once and shared as const, so every row starts from the same pixels.
constexpr int kW = 4000, kH = 3000;

// A photograph-like picture: smooth waves with a little grain, so JPEG sizes are realistic.
const std::vector<uint8_t>& Photo() {
  static const std::vector<uint8_t> px = [] {
    std::vector<uint8_t> p(static_cast<size_t>(kW) * kH * 4);
    // The fixed seed makes the grain, 0 to 8, the same in each run, so timings and file sizes can
    // be compared between runs.
    std::mt19937 rng(7);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        uint8_t* q = &p[(static_cast<size_t>(y) * kW + x) * 4];
        const int grain = static_cast<int>(rng() % 9);
        // The three colour sums stay inside a byte, so no cast wraps: at most 199 + 8 = 207 here,
        // then 219 + 8 = 227 and 179 + 40 + 8 = 227. A wrap would put hard edges into the smooth
        // waves.
        q[0] = static_cast<uint8_t>((x / 16 + y / 23) % 200 + grain);
        q[1] = static_cast<uint8_t>(((x * y) >> 12) % 220 + grain);
        q[2] = static_cast<uint8_t>((y / 9) % 180 + 40 + grain);
        // The fourth byte repeats every 256 columns. The JPEG comparison leaves it out, as JPEG
        // does not store it.
        q[3] = static_cast<uint8_t>(x);
      }
    return p;
  }();
  return px;
}

// Two private copies of the picture, 96 MB together, so a kernel can write without touching the
// shared Photo. The surfaces carry raw pointers into the vectors, so the Pair has to outlive them.
struct Pair {
  std::vector<uint8_t> img, layer;
  Pair() : img(Photo()), layer(Photo()) {}
  qiv::Surface I() { return qiv::Surface{img.data(), kW, kH}; }
  qiv::Surface L() { return qiv::Surface{layer.data(), kW, kH}; }
};

// Items are pixels: 12,000,000 an iteration, so an iteration of 100 ms shows as 120 million items
// per second.
void Items(benchmark::State& st) { st.SetItemsProcessed(st.iterations() * int64_t{kW} * kH); }

void BM_Median(benchmark::State& st, bool fast) {
  Pair p;
  for (auto _ : st) {
    (fast ? qiv::MedianFast : qiv::MedianReference)(p.I(), p.L());
    benchmark::DoNotOptimize(p.img.data());
  }
  Items(st);
}
void BM_MedianFast(benchmark::State& st) { BM_Median(st, true); }
void BM_MedianReference(benchmark::State& st) { BM_Median(st, false); }
BENCHMARK(BM_MedianFast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MedianReference)->Unit(benchmark::kMillisecond);

// One pass as the effect runs it: the copy to the layer, then the pass.
void BM_Maximum(benchmark::State& st, bool fast) {
  Pair p;
  for (auto _ : st) {
    // This copy and the restoring one below are both inside the timed loop, 96 MB an iteration.
    // Fast and reference rows carry the same extra cost, so their difference is the kernel's,
    // while their ratio looks smaller than it is.
    std::memcpy(p.layer.data(), p.img.data(), p.img.size());
    (fast ? qiv::RankPassFast : qiv::RankPassReference)(p.I(), p.L(), true, true);
    benchmark::DoNotOptimize(p.img.data());
    std::memcpy(p.img.data(), Photo().data(), p.img.size());  // the same input every time
  }
  Items(st);
}
void BM_MaximumFast(benchmark::State& st) { BM_Maximum(st, true); }
void BM_MaximumReference(benchmark::State& st) { BM_Maximum(st, false); }
BENCHMARK(BM_MaximumFast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaximumReference)->Unit(benchmark::kMillisecond);

void BM_Relief(benchmark::State& st, bool fast) {
  Pair p;
  // The height picture has its own storage, so the writes to p.img leave it alone. The const_cast
  // is there only because Surface holds a mutable pointer; the kernels must just read h, since the
  // vector behind it is const.
  const std::vector<uint8_t> heights = Photo();
  const qiv::Surface h{const_cast<uint8_t*>(heights.data()), kW, kH};
  qiv::ReliefParams rp;  // the defaults: depth 8, azimuth 45, elevation 100, reach 1
  for (auto _ : st) {
    (fast ? qiv::ReliefFast : qiv::ReliefReference)(p.I(), h, p.layer.data(), p.layer.size(), false, rp);
    benchmark::DoNotOptimize(p.img.data());
    std::memcpy(p.img.data(), Photo().data(), p.img.size());
  }
  Items(st);
}
void BM_ReliefFast(benchmark::State& st) { BM_Relief(st, true); }
void BM_ReliefReference(benchmark::State& st) { BM_Relief(st, false); }
BENCHMARK(BM_ReliefFast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReliefReference)->Unit(benchmark::kMillisecond);

// ---- JPEG: the library's functions and plain libjpeg-turbo on the same pixels ----------------

std::string TempPath(const char* tag) { return "/tmp/qiv_bench_" + std::to_string(::getpid()) + tag; }

// False means the file could not be opened or closed. An error inside libjpeg does not return
// here, because the standard error handler ends the process.
bool PeerSave(const char* path, const uint8_t* px) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // The error manager must be in place before jpeg_create_compress, which already reports its own
  // errors through it.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = kW;
  c.image_height = kH;
  c.input_components = 4;
  c.in_color_space = JCS_EXT_BGRX;
  // The defaults are derived from in_color_space, so that has to be set first. The sampling,
  // quality and Huffman settings must follow, or this call would overwrite them.
  jpeg_set_defaults(&c);
  for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  jpeg_set_quality(&c, 100, TRUE);
  // Optimised tables need the statistics of the whole image, so the coefficients are held back and
  // much of the coding and writing happens in jpeg_finish_compress.
  c.optimize_coding = TRUE;
  jpeg_start_compress(&c, TRUE);
  JSAMPROW rows[16];
  while (c.next_scanline < c.image_height) {
    // Rows go in batches of 16, and the last batch is cut short: 3000 = 187 x 16 + 8, so it has 8
    // rows. The loop moves on because jpeg_write_scanlines advances next_scanline.
    const JDIMENSION n = std::min<JDIMENSION>(16, c.image_height - c.next_scanline);
    for (JDIMENSION r = 0; r < n; ++r)
      rows[r] = const_cast<JSAMPROW>(px + static_cast<size_t>(c.next_scanline + r) * kW * 4);
    jpeg_write_scanlines(&c, rows, n);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // Closing flushes the buffered bytes, so a full disk can first show up here.
  return std::fclose(f) == 0;
}

// No size is checked: rows are placed kW x 4 bytes apart, so px needs 48,000,000 bytes and the
// file must be a kW x kH picture, as those from PeerSave are.
bool PeerLoad(const char* path, uint8_t* px) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  jpeg_decompress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_decompress(&c);
  jpeg_stdio_src(&c, f);
  jpeg_read_header(&c, TRUE);
  // Has to stand between jpeg_read_header, which sets a default output colour space, and
  // jpeg_start_decompress, which fixes it.
  c.out_color_space = JCS_EXT_BGRX;  // straight into the destination rows
  jpeg_start_decompress(&c);
  JSAMPROW rows[16];
  while (c.output_scanline < c.output_height) {
    const JDIMENSION n = std::min<JDIMENSION>(16, c.output_height - c.output_scanline);
    for (JDIMENSION r = 0; r < n; ++r) rows[r] = px + static_cast<size_t>(c.output_scanline + r) * kW * 4;
    // The decoder may return fewer rows than asked for, so n is only an upper limit. The row
    // pointers are rebuilt from output_scanline on each turn for that reason.
    jpeg_read_scanlines(&c, rows, n);
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  std::fclose(f);
  return true;
}

// A file that cannot be opened gives an empty vector, the same as an empty file; CheckSameWork
// rules that case out itself.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::vector<uint8_t> out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::vector<uint8_t> buf(1 << 20);
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) out.insert(out.end(), buf.begin(), buf.begin() + n);
    std::fclose(f);
  }
  return out;
}

// Both writers must give the same file; both readers the same colour bytes.
bool CheckSameWork(benchmark::State& st) {
  const std::string a = TempPath("_check_qiv.jpg"), b = TempPath("_check_peer.jpg");
  const bool saved = QIV_SaveJPGImage(a.c_str(), Photo().data(), kW, kH) == 1 && PeerSave(b.c_str(), Photo().data());
  const auto fa = FileBytes(a), fb = FileBytes(b);
  std::vector<uint8_t> la(Photo().size(), 0), lb(Photo().size(), 0);
  const bool loaded = QIV_LoadJPGImage(a.c_str(), la.data()) == 1 && PeerLoad(b.c_str(), lb.data());
  // Without the test for empty, two unreadable files would compare as equal.
  bool same = saved && loaded && !fa.empty() && fa == fb;
  // Skips byte 3 of each pixel, which carries no picture data in a BGRX row, and stops at the
  // first colour byte that differs.
  for (size_t i = 0; same && i < la.size(); ++i) same = i % 4 == 3 || la[i] == lb[i];
  std::remove(a.c_str());
  std::remove(b.c_str());
  if (!same) st.SkipWithError("the library and the peer did different work");
  st.counters["file_MB"] = static_cast<double>(fa.size()) / 1e6;
  return same;
}

void BM_JpegSaveQiv(benchmark::State& st) {
  // The check also builds Photo on first use, so that cost falls outside the timed loop.
  if (!CheckSameWork(st)) return;
  const std::string path = TempPath("_qiv.jpg");
  for (auto _ : st) benchmark::DoNotOptimize(QIV_SaveJPGImage(path.c_str(), Photo().data(), kW, kH));
  std::remove(path.c_str());
  Items(st);
}
void BM_JpegSavePeer(benchmark::State& st) {
  if (!CheckSameWork(st)) return;
  const std::string path = TempPath("_peer.jpg");
  for (auto _ : st) benchmark::DoNotOptimize(PeerSave(path.c_str(), Photo().data()));
  std::remove(path.c_str());
  Items(st);
}
void BM_JpegLoadQiv(benchmark::State& st) {
  if (!CheckSameWork(st)) return;
  const std::string path = TempPath("_qivload.jpg");
  // The peer writes the input for the library's loader too, so both load rows decode a file from
  // the same writer.
  PeerSave(path.c_str(), Photo().data());
  std::vector<uint8_t> px(Photo().size());
  for (auto _ : st) benchmark::DoNotOptimize(QIV_LoadJPGImage(path.c_str(), px.data()));
  std::remove(path.c_str());
  Items(st);
}
void BM_JpegLoadPeer(benchmark::State& st) {
  if (!CheckSameWork(st)) return;
  const std::string path = TempPath("_peerload.jpg");
  PeerSave(path.c_str(), Photo().data());
  std::vector<uint8_t> px(Photo().size());
  for (auto _ : st) benchmark::DoNotOptimize(PeerLoad(path.c_str(), px.data()));
  std::remove(path.c_str());
  Items(st);
}
BENCHMARK(BM_JpegSaveQiv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegSavePeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLoadQiv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLoadPeer)->Unit(benchmark::kMillisecond);

}  // namespace
