// An enhanced metafile of 10 000 mixed vector records (rectangles, ellipses, polylines,
// polygons, Bezier curves, pens and brushes, text) drawn at 2000 x 2000.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/codecs/image_codecs.h"

namespace {

// Builds an enhanced metafile in memory and times its decoding to pixels. A record is opened with
// begin, filled with little-endian words and closed with end, which needs the offset begin
// returned. mixedMetafile writes the header, a font, the drawing records and the end record in
// that order, then patches the total size into the header. The file is built once, outside the
// timed loop.
struct Out {
  std::vector<uint8_t> b;
  void u32(uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); }
  size_t begin(uint32_t type) { size_t at = b.size(); u32(type); u32(0); return at; }
  // Pads to a multiple of four first, so the size patched over begin's zero placeholder includes
  // the padding.
  void end(size_t at) {
    while (b.size() % 4) b.push_back(0);
    uint32_t n = uint32_t(b.size() - at);
    std::memcpy(&b[at + 4], &n, 4);
  }
};

std::vector<uint8_t> mixedMetafile(int records) {
  const int W = 2000, H = 2000;
  Out o;
  size_t h = o.begin(1);
  // Bounds in pixels, then the frame in hundredths of a millimetre at 96 dpi: 2000 * 2540 / 96 =
  // 52916.
  for (int v : {0, 0, W - 1, H - 1, 0, 0, W * 2540 / 96, H * 2540 / 96}) o.u32(uint32_t(v));
  o.u32(0x464D4520);
  o.u32(0x00010000);
  o.u32(0);
  o.u32(0);
  o.u32(64);
  o.u32(0);
  o.u32(0);
  o.u32(0);
  for (int v : {1920, 1080, 508, 286, 0, 0, 0, 508000, 286000}) o.u32(uint32_t(v));
  o.end(h);
  uint32_t s = 1;
  // The fixed seed makes each build produce the same bytes. n must be above 0.
  auto rnd = [&](int n) { s = s * 1103515245u + 12345u; return int((s >> 8) % uint32_t(n)); };
  // A font for the text records.
  size_t f = o.begin(82);
  o.u32(1);
  for (int v : {-24, 0, 0, 0, 400}) o.u32(uint32_t(v));
  o.u32(0);
  o.u32(0);
  const char16_t face[] = u"DejaVu Sans";
  std::vector<uint8_t> name(64, 0);
  std::memcpy(name.data(), face, sizeof face);
  o.b.insert(o.b.end(), name.begin(), name.end());
  o.b.resize(o.b.size() + 148, 0);
  o.end(f);
  // Kinds 0, 1, 8 and 9 write two records, so ten passes give 14.
  for (int i = 0; i < records; ++i) {
    int kind = i % 10;
    // x stays below 1900 and w below 100, so shapes end at 1998 at most, inside the picture.
    int x = rnd(W - 100), y = rnd(H - 100), w = 10 + rnd(90), hh = 10 + rnd(90);
    size_t at;
    switch (kind) {
      case 0:  // a new brush and pen, selected
        at = o.begin(39); o.u32(2 + uint32_t(i % 2)); o.u32(0); o.u32(uint32_t(rnd(0xFFFFFF))); o.u32(0); o.end(at);
        at = o.begin(37); o.u32(2 + uint32_t(i % 2)); o.end(at);
        break;
      case 1:
        at = o.begin(38); o.u32(10); o.u32(uint32_t(rnd(5))); o.u32(uint32_t(1 + rnd(4))); o.u32(0); o.u32(uint32_t(rnd(0xFFFFFF))); o.end(at);
        at = o.begin(37); o.u32(10); o.end(at);
        break;
      case 2: case 3:
        at = o.begin(43); for (int v : {x, y, x + w, y + hh}) o.u32(uint32_t(v)); o.end(at);
        break;
      case 4:
        at = o.begin(42); for (int v : {x, y, x + w, y + hh}) o.u32(uint32_t(v)); o.end(at);
        break;
      case 5: case 6: {  // polyline / polygon of 8 points
        at = o.begin(kind == 5 ? 4 : 3);
        for (int v : {x, y, x + w, y + hh}) o.u32(uint32_t(v));
        o.u32(8);
        // Offsets below w and hh keep the points within the bounds written above.
        for (int k = 0; k < 8; ++k) { o.u32(uint32_t(x + rnd(w))); o.u32(uint32_t(y + rnd(hh))); }
        o.end(at);
        break;
      }
      case 7: {  // Bezier
        at = o.begin(2);
        for (int v : {x, y, x + w, y + hh}) o.u32(uint32_t(v));
        // Four points make one curve: start, two controls, end.
        o.u32(4);
        for (int k = 0; k < 4; ++k) { o.u32(uint32_t(x + rnd(w))); o.u32(uint32_t(y + rnd(hh))); }
        o.end(at);
        break;
      }
      case 8: {  // text of 8 characters
        at = o.begin(37); o.u32(1); o.end(at);
        at = o.begin(84);
        for (int v : {0, 0, W - 1, H - 1, 1}) o.u32(uint32_t(v));
        o.u32(0x3F800000); o.u32(0x3F800000);
        // 76 is the text's offset from the record start: 19 words of 4 bytes come before it.
        o.u32(uint32_t(x)); o.u32(uint32_t(y)); o.u32(8); o.u32(76); o.u32(0);
        for (int v : {0, 0, -1, -1, 0}) o.u32(uint32_t(v));
        const char16_t t[] = u"Corvane!";
        // Copies 8 UTF-16 units, 16 bytes, leaving out the terminator.
        o.b.insert(o.b.end(), reinterpret_cast<const uint8_t*>(t), reinterpret_cast<const uint8_t*>(t) + 16);
        o.end(at);
        break;
      }
      default:
        at = o.begin(27); o.u32(uint32_t(x)); o.u32(uint32_t(y)); o.end(at);
        at = o.begin(54); o.u32(uint32_t(x + w)); o.u32(uint32_t(y + hh)); o.end(at);
        break;
    }
  }
  size_t e = o.begin(14);
  o.u32(0);
  o.u32(16);
  // The last word repeats the record's size: 8 bytes of type and size plus three words.
  o.u32(20);
  o.end(e);
  uint32_t total = uint32_t(o.b.size());
  // Byte 48 follows 12 header words: type, size, eight rectangle values, signature and version.
  std::memcpy(&o.b[48], &total, 4);
  return o.b;
}

void BM_MetafileMixedRecords(benchmark::State& state) {
  std::vector<uint8_t> file = mixedMetafile(10000);
  pf::DecodeOptions o;
  for (auto _ : state) {
    pf::DecodedImage img;
    if (!pf::decodeImageMemory(file.data(), file.size(), img, o) || img.width != 2000)
      state.SkipWithError("not drawn");
    benchmark::DoNotOptimize(img.rgba.data());
  }
  state.counters["records"] = 10000;
}
BENCHMARK(BM_MetafileMixedRecords)->Unit(benchmark::kMillisecond);

}  // namespace
