// PSD: only the merged (composite) image is read: bitmap, grey, indexed, RGB and CMYK at
// 1, 8 or 16 bits (16-bit samples keep their high byte), raw or PackBits, with the
// extra channel of grey and RGB taken as alpha. Decoded to RGBA32. Written as 24-bit RGB,
// 8 bits per channel, PackBits.
#include "platform/codecs/codec_internal.h"

namespace pf {
namespace codec {
namespace {

enum : int { kBitmap = 0, kGrey = 1, kIndexed = 2, kRGB = 3, kCMYK = 4, kMulti = 7, kDuo = 8 };

struct Header {
  int channels, depth, mode;
  int64_t w, h;
  size_t resourcesAt, resourcesLen, dataAt;
  const uint8_t* palette;  // 768 bytes when indexed
};

bool readHeader(const uint8_t* d, size_t n, Header& hd) {
  Reader r(d, n);
  r.skip(4);
  if (r.u16be() != 1) return false;  // large-document variant not read
  r.skip(6);
  hd.channels = r.u16be();
  hd.h = r.u32be();
  hd.w = r.u32be();
  hd.depth = r.u16be();
  hd.mode = r.u16be();
  uint32_t cmLen = r.u32be();
  if (r.bad || !r.has(cmLen)) return false;
  hd.palette = cmLen >= 768 ? r.p + r.pos : nullptr;
  r.skip(cmLen);
  hd.resourcesLen = r.u32be();
  hd.resourcesAt = r.pos;
  r.skip(hd.resourcesLen);
  uint32_t layerLen = r.u32be();
  r.skip(layerLen);
  hd.dataAt = r.pos;
  return !r.bad && hd.channels >= 1 && hd.channels <= 56;
}

}  // namespace

bool decodePSD(const uint8_t* d, size_t n, DecodedImage& img, const DecodeOptions& o) {
  Header hd;
  if (!readHeader(d, n, hd) || !sidesOk(hd.w, hd.h, o.maxSide)) return false;
  int need;
  switch (hd.mode) {
    case kBitmap: need = 1; if (hd.depth != 1) return false; break;
    case kGrey: case kDuo: case kMulti: need = hd.channels >= 2 && hd.mode == kGrey ? 2 : 1; break;
    case kIndexed: need = 1; if (!hd.palette || hd.depth != 8) return false; break;
    case kRGB: need = hd.channels >= 4 ? 4 : 3; break;
    case kCMYK: need = 4; break;
    default: return false;
  }
  if (hd.depth != 1 && hd.depth != 8 && hd.depth != 16) return false;
  if (hd.depth == 1 && hd.mode != kBitmap) return false;
  if (hd.channels < need) return false;
  size_t W = size_t(hd.w), H = size_t(hd.h);
  size_t rowBytes = hd.depth == 1 ? (W + 7) / 8 : W * size_t(hd.depth / 8);
  Reader r(d, n);
  r.seek(hd.dataAt);
  uint16_t compression = r.u16be();
  if (r.bad || compression > 1) return false;
  size_t rows = size_t(hd.channels) * H;
  std::vector<uint16_t> counts;
  if (compression == 1) {
    if (!r.has(rows * 2)) return false;
    counts.resize(rows);
    uint64_t sum = 0;
    for (size_t i = 0; i < rows; ++i) sum += (counts[i] = r.u16be());
    if (sum > r.left()) return false;
  } else {
    if (rowBytes * size_t(need) * H > r.left()) return false;
  }

  DecodedImage tmp;
  if (!allocImage(tmp, hd.w, hd.h, o.maxSide)) return false;
  tmp.bitsPerPixel = hd.depth * hd.channels;
  ResolutionRecord rec;
  if (resolutionPSD(d, n, rec) && rec.unit == 2) {
    tmp.dpiX = rec.x;
    tmp.dpiY = rec.y;
  }
  std::vector<uint8_t> row(rowBytes);
  uint8_t* out = tmp.rgba.data();
  for (int c = 0; c < need; ++c) {
    for (size_t y = 0; y < H; ++y) {
      if (compression == 1) {
        if (!unpackBits(r, counts[size_t(c) * H + y], row.data(), rowBytes)) return false;
      } else {
        const uint8_t* p = r.take(rowBytes);
        if (!p) return false;
        std::memcpy(row.data(), p, rowBytes);
      }
      uint8_t* dst = out + y * W * 4;
      // Channel c lands in byte c of the pixel; the modes are sorted out below.
      for (size_t x = 0; x < W; ++x) {
        uint8_t v;
        if (hd.depth == 16) v = row[x * 2];
        else if (hd.depth == 1) v = ((row[x / 8] >> (7 - (x & 7))) & 1) ? 0 : 255;
        else v = row[x];
        dst[x * 4 + size_t(c)] = v;
      }
    }
  }
  for (size_t i = 0; i < W * H; ++i) {
    uint8_t* px = out + i * 4;
    switch (hd.mode) {
      case kBitmap: case kGrey: case kDuo: case kMulti: {
        uint8_t a = need == 2 ? px[1] : 255;
        px[1] = px[2] = px[0];
        px[3] = a;
        break;
      }
      case kIndexed: {
        unsigned v = px[0];
        px[0] = hd.palette[v];
        px[1] = hd.palette[256 + v];
        px[2] = hd.palette[512 + v];
        px[3] = 255;
        break;
      }
      case kRGB:
        if (need == 3) px[3] = 255;
        break;
      case kCMYK: {  // stored inverted: 255 is no ink
        unsigned k = px[3];
        px[0] = uint8_t(px[0] * k / 255);
        px[1] = uint8_t(px[1] * k / 255);
        px[2] = uint8_t(px[2] * k / 255);
        px[3] = 255;
        break;
      }
    }
  }
  img = std::move(tmp);
  return true;
}

// ResolutionInfo (resource 0x03ED): horizontal and vertical resolution as 16.16 fixed
// point, always in pixels per inch.
bool resolutionPSD(const uint8_t* d, size_t n, ResolutionRecord& rec) {
  Header hd;
  if (!readHeader(d, n, hd)) return false;
  rec = ResolutionRecord{};
  Reader r(d, n);
  r.seek(hd.resourcesAt);
  size_t end = hd.resourcesAt + hd.resourcesLen;
  while (!r.bad && r.pos + 12 <= end) {
    const uint8_t* sig = r.take(4);
    if (!sig || std::memcmp(sig, "8BIM", 4) != 0) break;
    uint16_t id = r.u16be();
    uint8_t nameLen = r.u8();
    r.skip(size_t(nameLen) + ((nameLen + 1) & 1));
    uint32_t size = r.u32be();
    if (r.bad || !r.has(size)) break;
    size_t next = r.pos + size + (size & 1);
    if (id == 0x03ED && size >= 16) {
      uint32_t hres = r.u32be();
      r.skip(4);
      uint32_t vres = r.u32be();
      rec.x = hres >> 16;
      rec.y = vres >> 16;
      rec.unit = 2;
      return !r.bad;
    }
    r.seek(next);
  }
  return true;
}

}  // namespace codec

bool encodePSD24(const uint8_t* rgb, int32_t w, int32_t h, std::vector<uint8_t>& out) {
  if (!rgb || !codec::encodeSidesOk(w, h, 30000)) return false;
  try {
    size_t W = size_t(w), H = size_t(h);
    std::vector<uint8_t> o;
    o.insert(o.end(), {'8', 'B', 'P', 'S'});
    codec::put16be(o, 1);
    o.insert(o.end(), 6, 0);
    codec::put16be(o, 3);
    codec::put32be(o, uint32_t(h));
    codec::put32be(o, uint32_t(w));
    codec::put16be(o, 8);
    codec::put16be(o, 3);
    codec::put32be(o, 0);  // colour mode data
    codec::put32be(o, 0);  // image resources
    codec::put32be(o, 0);  // layers and masks
    codec::put16be(o, 1);  // PackBits
    size_t countsAt = o.size();
    o.resize(o.size() + 3 * H * 2, 0);
    std::vector<uint8_t> plane(W), packed;
    for (int c = 0; c < 3; ++c) {
      for (size_t y = 0; y < H; ++y) {
        const uint8_t* s = rgb + y * W * 3;
        for (size_t x = 0; x < W; ++x) plane[x] = s[x * 3 + size_t(c)];
        packed.clear();
        codec::packBits(plane.data(), W, packed);
        if (packed.size() > 0xFFFF) return false;
        size_t at = countsAt + (size_t(c) * H + y) * 2;
        o[at] = uint8_t(packed.size() >> 8);
        o[at + 1] = uint8_t(packed.size());
        o.insert(o.end(), packed.begin(), packed.end());
      }
    }
    out.swap(o);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace pf
