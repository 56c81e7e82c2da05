// PNG through libpng, with its user limits set so a hostile header cannot make it
// allocate. Decoded to RGBA32 (16-bit samples keep their high byte, no gamma change).
#include <png.h>

#include <csetjmp>

#include "platform/codecs/codec_internal.h"

namespace pf {
namespace codec {
namespace {

void readFn(png_structp png, png_bytep dst, png_size_t len) {
  MemSource* s = static_cast<MemSource*>(png_get_io_ptr(png));
  if (len > s->n - s->pos) png_error(png, "truncated");
  std::memcpy(dst, s->p + s->pos, len);
  s->pos += len;
}

void errorFn(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void warnFn(png_structp, png_const_charp) {}

struct ReadState {  // everything with a destructor lives outside the jumping frame
  DecodedImage img;
  std::vector<png_bytep> rows;
};

bool readPng(const uint8_t* d, size_t n, ReadState& st, int32_t maxSide) {
  MemSource src{d, n, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, errorFn, warnFn);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &src, readFn);
  png_set_user_limits(png, png_uint_32(maxSide), png_uint_32(maxSide));
  png_set_chunk_malloc_max(png, 16u << 20);
  png_set_chunk_cache_max(png, 1000);
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, ctype = 0, interlace = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &ctype, &interlace, nullptr, nullptr);
  if (!sidesOk(int64_t(w), int64_t(h), maxSide)) png_error(png, "size");
  int channels = png_get_channels(png, info);
  st.img.bitsPerPixel = depth * channels;
  png_uint_32 rx = 0, ry = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &rx, &ry, &unit) && unit == PNG_RESOLUTION_METER) {
    st.img.dpiX = rx * 0.0254;
    st.img.dpiY = ry * 0.0254;
  }
  png_set_expand(png);
  png_set_strip_16(png);
  if (ctype == PNG_COLOR_TYPE_GRAY || ctype == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);  // no effect where alpha already comes
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(w) * 4) png_error(png, "layout");
  if (!allocImage(st.img, w, h, maxSide)) png_error(png, "memory");
  st.rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) st.rows[y] = st.img.rgba.data() + size_t(y) * size_t(w) * 4;
  png_read_image(png, st.rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

struct MemSink {
  std::vector<uint8_t>* out;
  bool failed;
};

void writeFn(png_structp png, png_bytep data, png_size_t len) {
  MemSink* s = static_cast<MemSink*>(png_get_io_ptr(png));
  try {
    s->out->insert(s->out->end(), data, data + len);
  } catch (...) {
    s->failed = true;
  }
  if (s->failed) png_error(png, "memory");
}
void flushFn(png_structp) {}

bool writePng(int32_t w, int32_t h, int32_t channels, int32_t ppm,
              std::vector<uint8_t>& out, std::vector<png_bytep>& rows) {
  MemSink sink{&out, false};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, errorFn, warnFn);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &sink, writeFn, flushFn);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8,
               channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Pages are saved often: a fast zlib level costs a few percent of size, saves most time.
  png_set_compression_level(png, 3);
  if (ppm > 0) png_set_pHYs(png, info, png_uint_32(ppm), png_uint_32(ppm), PNG_RESOLUTION_METER);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return !sink.failed;
}

}  // namespace

bool decodePNG(const uint8_t* d, size_t n, DecodedImage& img, const DecodeOptions& o) {
  ReadState st;
  if (!readPng(d, n, st, o.maxSide)) return false;
  img = std::move(st.img);
  return true;
}

// pHYs from the chunk list, without decoding: stops at the first IDAT.
bool resolutionPNG(const uint8_t* d, size_t n, ResolutionRecord& rec) {
  Reader r(d, n);
  r.skip(8);
  rec = ResolutionRecord{};
  while (!r.bad && r.has(8)) {
    uint32_t len = r.u32be();
    const uint8_t* type = r.take(4);
    if (!type || len > 0x7FFFFFFFu) return false;
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) break;
    if (std::memcmp(type, "pHYs", 4) == 0 && len == 9) {
      uint32_t x = r.u32be(), y = r.u32be();
      uint8_t unit = r.u8();
      if (r.bad) return false;
      rec.x = x;
      rec.y = y;
      rec.unit = unit;
      return true;
    }
    r.skip(size_t(len) + 4);
  }
  return true;
}

}  // namespace codec

bool encodePNG(const uint8_t* px, int32_t w, int32_t h, int32_t channels, int32_t ppm,
               std::vector<uint8_t>& out) {
  if (!px || (channels != 3 && channels != 4) || !codec::encodeSidesOk(w, h)) return false;
  try {
    std::vector<uint8_t> o;
    std::vector<png_bytep> rows(static_cast<size_t>(h));
    for (size_t y = 0; y < size_t(h); ++y)
      rows[y] = const_cast<png_bytep>(px + y * size_t(w) * size_t(channels));
    if (!codec::writePng(w, h, channels, ppm, o, rows)) return false;
    out.swap(o);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace pf
