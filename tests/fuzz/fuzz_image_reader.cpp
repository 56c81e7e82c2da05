// libFuzzer target over the image reader: any bytes (after a first byte with bit 0 clear)
// through the sniffing decoder, and
// small valid files of every type (made here by our own encoders) with the input's byte
// patches and truncation applied, so the run reaches deep into each format at once.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/codecs/image_codecs.h"

namespace {

std::vector<uint8_t> wmfSeed() {
  auto le16 = [](std::vector<uint8_t>& o, std::initializer_list<int> v) {
    for (int x : v) {
      o.push_back(uint8_t(x));
      o.push_back(uint8_t(x >> 8));
    }
  };
  std::vector<uint8_t> f = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0};
  le16(f, {0, 0, 8, 8, 96, 0, 0, 0});
  le16(f, {1, 9, 0x0300, 0, 0, 0, 0, 0, 0});
  le16(f, {5, 0, 0x020C, 8, 8});
  std::vector<uint8_t> rec;
  le16(rec, {0x0020, 0x00CC, 0, 2, 2, 0, 0, 8, 8, 0, 0});
  le16(rec, {40, 0, 2, 0, 2, 0, 1, 8, 0, 0, 8, 0, 0, 0, 0, 0, 2, 0, 0, 0});
  le16(rec, {0x0000, 0x00FF, 0xFF00, 0x0000});  // two palette entries
  le16(rec, {0x0100, 0, 0x0001, 0});            // two rows of two indices, padded
  size_t words = 3 + rec.size() / 2;
  le16(f, {int(words), 0, 0x0F43});
  f.insert(f.end(), rec.begin(), rec.end());
  le16(f, {3, 0, 0});
  return f;
}

const std::vector<std::vector<uint8_t>>& seeds() {
  static const std::vector<std::vector<uint8_t>> all = [] {
    std::vector<std::vector<uint8_t>> s;
    const int w = 8, h = 6;
    std::vector<uint8_t> rgb(w * h * 3), rgba(w * h * 4);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 37);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 53);
    std::vector<uint8_t> f;
    if (pf::encodeBMP24(rgb.data(), w, h, 2834, 2834, f)) s.push_back(f);
    if (pf::encodePNG(rgba.data(), w, h, 4, 3779, f)) s.push_back(f);
    if (pf::encodeJPEG(rgb.data(), w, h, 75, 72, f)) s.push_back(f);
    std::vector<uint8_t> q(w * h);
    pf::Palette256 pal;
    if (pf::quantizeRGB(rgb.data(), w, h, 256, q.data(), pal) && pf::encodeGIF8(q.data(), w, h, pal, f))
      s.push_back(f);
    if (pf::encodePCX24(rgb.data(), w, h, f)) s.push_back(f);
    if (pf::encodePSD24(rgb.data(), w, h, f)) s.push_back(f);
    if (pf::encodeTGA32(rgba.data(), w, h, f)) s.push_back(f);
    if (pf::encodeTIFF32(rgba.data(), w, h, 300, f)) s.push_back(f);
    if (pf::encodeEMF24(rgb.data(), w, h, f)) s.push_back(f);
    s.push_back(wmfSeed());
    return s;
  }();
  return all;
}

void decodeAll(const uint8_t* d, size_t n) {
  pf::DecodeOptions o;
  o.maxSide = 1024;  // keeps every allocation far below the fuzzer's memory limit
  pf::DecodedImage img;
  pf::decodeImageMemory(d, n, img, o);
  o.metafileWidth = 37;
  o.metafileHeight = 21;
  pf::decodeImageMemory(d, n, img, o);
  pf::ImageType t;
  pf::ResolutionRecord r;
  pf::readResolution(d, n, t, r);
}

}  // namespace

// Fontconfig keeps its configuration and name tables in process-wide caches that the leak
// checker cannot follow; they are made once, on the first metafile that draws text.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (!(data[0] & 1)) {
    decodeAll(data + 1, size - 1);
    return 0;
  }
  // Patched seed: [1] which seed, [2..3] length to keep, then (offset16, value) triples.
  if (size < 4) return 0;
  const auto& s = seeds();
  std::vector<uint8_t> f = s[data[1] % s.size()];
  size_t keep = size_t(data[2] | (data[3] << 8));
  if (keep < f.size() && (data[0] & 2)) f.resize(keep);
  for (size_t i = 4; i + 2 < size; i += 3) {
    if (f.empty()) break;
    size_t at = size_t(data[i] | (data[i + 1] << 8)) % f.size();
    f[at] = data[i + 2];
  }
  decodeAll(f.data(), f.size());
  return 0;
}
