// Type sniffing, the decoder dispatch, whole-file reads and the replacing writer.
// Pixels are RGBA32 (red, green, blue, alpha bytes), rows packed at width x 4.
#include "platform/codecs/image_codecs.h"

#include "platform/host/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/codecs/codec_internal.h"

namespace pf {
namespace codec {

// The buffer is filled before the sides are stored, so a refused size or failed allocation leaves
// width and height as they were. Every byte starts at 0, which makes any pixel a decoder skips
// transparent black.
bool allocImage(DecodedImage& img, int64_t w, int64_t h, int32_t maxSide) {
  if (!sidesOk(w, h, maxSide)) return false;
  try {
    img.rgba.assign(size_t(w) * size_t(h) * 4, 0);
  } catch (...) {
    return false;
  }
  img.width = int32_t(w);
  img.height = int32_t(h);
  return true;
}

// Expands signed-header runs until `want` bytes are out or `srcLen` is used up. FE 41 00 42 with
// want 4 gives 41 41 41 42: FE is -2, so 1 + 2 copies, then 00 copies one literal.
bool unpackBits(Reader& r, size_t srcLen, uint8_t* dst, size_t want) {
  if (!r.has(srcLen)) return false;
  size_t end = r.pos + srcLen;
  size_t got = 0;
  while (got < want && r.pos < end) {
    int8_t c = int8_t(r.u8());
    if (c >= 0) {
      size_t k = size_t(c) + 1;
      // Both limits are checked before the copy: the packet must fit the space left in dst and end
      // inside this block, even if the reader holds more data after it.
      if (k > want - got || r.pos + k > end) return false;
      std::memcpy(dst + got, r.p + r.pos, k);
      r.pos += k;
      got += k;
    } else if (c != -128) {
      // -1 repeats the next byte 2 times and -127 repeats it 128 times; -128 falls through both
      // branches as a no-op.
      size_t k = size_t(1 - c);
      if (k > want - got || r.pos >= end) return false;
      std::memset(dst + got, r.u8(), k);
      got += k;
    }
  }
  // Skips padding or surplus packets so the next read starts at the following block. The early
  // failure returns above leave the position inside the block.
  r.pos = end;
  return got == want;
}

// Appends to `out` without clearing it, so rows can be packed one after another; n = 0 adds
// nothing.
void packBits(const uint8_t* src, size_t n, std::vector<uint8_t>& out) {
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 128 && src[i + run] == src[i]) ++run;
    if (run >= 2) {
      // A run of 3 is stored as -2 (FE). The cap of 128 keeps the lowest header at -127, clear of
      // the no-op -128.
      out.push_back(uint8_t(int8_t(1 - int(run))));
      out.push_back(src[i]);
      i += run;
      continue;
    }
    size_t start = i, lit = 0;
    while (i < n && lit < 128) {
      // A literal ends just before an equal pair, so 61 62 62 becomes 00 61 FF 62.
      if (i + 1 < n && src[i + 1] == src[i]) break;
      ++i;
      ++lit;
    }
    if (lit == 0) {  // a pair begins here; emit it as a run next round
      continue;
    }
    out.push_back(uint8_t(lit - 1));
    out.insert(out.end(), src + start, src + start + lit);
  }
}

}  // namespace codec

using namespace codec;

// Each length test comes before the bytes it guards, so short buffers are never overread. The
// looksLike checks run last, so a fixed signature always wins over them.
ImageType sniffImageType(const uint8_t* d, size_t n) {
  if (!d) return ImageType::Unknown;
  if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) return ImageType::PNG;
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return ImageType::JPEG;
  if (n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0))
    return ImageType::GIF;
  if (n >= 4 && (std::memcmp(d, "II*\0", 4) == 0 || std::memcmp(d, "MM\0*", 4) == 0))
    return ImageType::TIFF;
  if (n >= 2 && d[0] == 'B' && d[1] == 'M') return ImageType::BMP;
  if (n >= 4 && std::memcmp(d, "8BPS", 4) == 0) return ImageType::PSD;
  if (n >= 44 && d[0] == 1 && d[1] == 0 && d[2] == 0 && d[3] == 0 &&
      std::memcmp(d + 40, " EMF", 4) == 0)
    return ImageType::EMF;
  if (looksLikeWMF(d, n)) return ImageType::WMF;
  if (looksLikePCX(d, n)) return ImageType::PCX;
  if (looksLikeTGA(d, n)) return ImageType::TGA;
  return ImageType::Unknown;
}

// Decoding goes into a local image that is moved to `out` only after the last check. Exceptions
// from decoders, such as a failed allocation, become false here.
bool decodeImageMemory(const uint8_t* data, size_t size, DecodedImage& out,
                       const DecodeOptions& o) {
  if (!data || size == 0 || o.maxSide < 1) return false;
  try {
    DecodedImage img;
    ImageType t = sniffImageType(data, size);
    bool ok = false;
    switch (t) {
      case ImageType::BMP: ok = decodeBMP(data, size, img, o); break;
      case ImageType::PNG: ok = decodePNG(data, size, img, o); break;
      case ImageType::JPEG: ok = decodeJPEG(data, size, img, o); break;
      case ImageType::TIFF: ok = decodeTIFF(data, size, img, o); break;
      case ImageType::GIF: ok = decodeGIF(data, size, img, o); break;
      case ImageType::PSD: ok = decodePSD(data, size, img, o); break;
      case ImageType::PCX: ok = decodePCX(data, size, img, o); break;
      case ImageType::TGA: ok = decodeTGA(data, size, img, o); break;
      case ImageType::EMF: ok = decodeEMF(data, size, img, o); break;
      case ImageType::WMF: ok = decodeWMF(data, size, img, o); break;
      case ImageType::Unknown: break;
    }
    // Callers may index rgba by width and height, so a decoder's success counts only if the buffer
    // matches them exactly.
    if (!ok || img.width < 1 || img.height < 1 ||
        img.rgba.size() != size_t(img.width) * size_t(img.height) * 4)
      return false;
    img.type = t;
    out = std::move(img);
    return true;
  } catch (...) {
    return false;
  }
}

bool readWholeFile(const char* path, std::vector<uint8_t>& bytes, size_t maxBytes) {
  if (!path || !*path) return false;
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = false;
  // The size is taken from the open descriptor, not the path, so it belongs to the file being
  // read. Only regular files pass.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
      uint64_t(st.st_size) <= maxBytes) {
    try {
      std::vector<uint8_t> b(size_t(st.st_size));
      size_t got = 0;
      while (got < b.size()) {
        ssize_t k = ::read(fd, b.data() + got, b.size() - got);
        if (k < 0 && errno == EINTR) continue;
        // End of file before the expected size, as when the file shrinks meanwhile, leaves `got`
        // short and the read fails. An empty file succeeds with no bytes.
        if (k <= 0) break;
        got += size_t(k);
      }
      if (got == b.size()) {
        bytes.swap(b);
        ok = true;
      }
    } catch (...) {
      ok = false;
    }
  }
  ::close(fd);
  return ok;
}

bool decodeImageFile(const char* path, DecodedImage& out, const DecodeOptions& options) {
  std::vector<uint8_t> bytes;
  if (!readWholeFile(path, bytes)) return false;
  return decodeImageMemory(bytes.data(), bytes.size(), out, options);
}

bool decodeImageFile(const char* path, DecodedImage& out, int32_t maxSide) {
  DecodeOptions o;
  o.maxSide = maxSide;
  return decodeImageFile(path, out, o);
}

// `type` is set even when the result is false, while `rec` changes only on success.
bool readResolution(const uint8_t* d, size_t n, ImageType& type, ResolutionRecord& rec) {
  type = sniffImageType(d, n);
  ResolutionRecord r;
  bool ok = false;
  try {
    switch (type) {
      case ImageType::BMP: ok = resolutionBMP(d, n, r); break;
      case ImageType::PNG: ok = resolutionPNG(d, n, r); break;
      case ImageType::JPEG: ok = resolutionJPEG(d, n, r); break;
      case ImageType::TIFF: ok = resolutionTIFF(d, n, r); break;
      case ImageType::PSD: ok = resolutionPSD(d, n, r); break;
      default: break;
    }
  } catch (...) {
    ok = false;
  }
  if (ok) rec = r;
  return ok;
}

bool writeFileReplacing(const char* path, const std::vector<uint8_t>& bytes) {
  ReplacingFile f;
  // The chain stops at the first failure, so commit is reached only once the write has reported
  // success.
  return f.open(path) && f.write(bytes.data(), bytes.size()) && f.commit();
}

}  // namespace pf
