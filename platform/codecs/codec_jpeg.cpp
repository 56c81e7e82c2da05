// JPEG through libjpeg-turbo. Decoded to RGBA32 with alpha 255; a file that ends before
// its image data does is refused rather than padded with grey. Memory and scan counts are
// bounded so a hostile progressive file cannot exhaust the machine.
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <memory>

#include "platform/codecs/codec_internal.h"

namespace pf {
namespace codec {
namespace {

constexpr long kMaxJpegMemory = 1L << 30;
constexpr int kMaxScans = 1000;
constexpr long kMaxWarnings = 10000;

struct ErrorState {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  bool truncated = false;
  long warnings = 0;
};

void errorExit(j_common_ptr c) { longjmp(reinterpret_cast<ErrorState*>(c->err)->jump, 1); }

void emitMessage(j_common_ptr c, int level) {
  ErrorState* e = reinterpret_cast<ErrorState*>(c->err);
  if (level >= 0) return;
  if (e->mgr.msg_code == JWRN_JPEG_EOF) e->truncated = true;
  if (++e->warnings > kMaxWarnings) longjmp(e->jump, 1);
}

void outputMessage(j_common_ptr) {}

void progress(j_common_ptr c) {
  if (!c->is_decompressor) return;
  j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(c);
  if (d->input_scan_number > kMaxScans) longjmp(reinterpret_cast<ErrorState*>(c->err)->jump, 1);
}

struct ReadState {
  DecodedImage img;
  std::vector<uint8_t> cmykRow;
};

bool readJpeg(const uint8_t* d, size_t n, ReadState& st, int32_t maxSide) {
  jpeg_decompress_struct cinfo;
  ErrorState err;
  jpeg_progress_mgr prog;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = errorExit;
  err.mgr.emit_message = emitMessage;
  err.mgr.output_message = outputMessage;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  // Enough for a progressive image of the largest accepted size, no more.
  cinfo.mem->max_memory_to_use =
      long(std::min(double(kMaxJpegMemory), std::max(64.0 * (1 << 20), double(maxSide) * maxSide * 8.0)));
  prog.progress_monitor = progress;
  cinfo.progress = &prog;
  jpeg_mem_src(&cinfo, d, static_cast<unsigned long>(n));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) longjmp(err.jump, 1);
  if (!sidesOk(cinfo.image_width, cinfo.image_height, maxSide)) longjmp(err.jump, 1);
  bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  st.img.bitsPerPixel = cinfo.num_components * 8;
  if (cinfo.saw_JFIF_marker && cinfo.X_density && cinfo.Y_density) {
    double f = cinfo.density_unit == 1 ? 1.0 : cinfo.density_unit == 2 ? 2.54 : 0.0;
    st.img.dpiX = cinfo.X_density * f;
    st.img.dpiY = cinfo.Y_density * f;
  }
  jpeg_start_decompress(&cinfo);
  size_t W = cinfo.output_width, H = cinfo.output_height;
  if (!allocImage(st.img, int64_t(W), int64_t(H), maxSide)) longjmp(err.jump, 1);
  if (cmyk) st.cmykRow.resize(W * 4);
  bool inverted = cinfo.saw_Adobe_marker;
  while (cinfo.output_scanline < cinfo.output_height) {
    size_t y = cinfo.output_scanline;
    uint8_t* row = st.img.rgba.data() + y * W * 4;
    JSAMPROW rp = cmyk ? st.cmykRow.data() : row;
    if (jpeg_read_scanlines(&cinfo, &rp, 1) != 1) longjmp(err.jump, 1);
    if (err.truncated) longjmp(err.jump, 1);
    if (cmyk) {
      const uint8_t* s = st.cmykRow.data();
      for (size_t x = 0; x < W; ++x) {
        unsigned c = s[x * 4], m = s[x * 4 + 1], yy = s[x * 4 + 2], k = s[x * 4 + 3];
        if (!inverted) {
          c = 255 - c;
          m = 255 - m;
          yy = 255 - yy;
          k = 255 - k;
        }
        row[x * 4] = uint8_t(c * k / 255);
        row[x * 4 + 1] = uint8_t(m * k / 255);
        row[x * 4 + 2] = uint8_t(yy * k / 255);
        row[x * 4 + 3] = 255;
      }
    }
  }
  if (err.truncated) longjmp(err.jump, 1);
  jpeg_abort_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// Compressed bytes go through a fixed chunk into the caller's vector.
struct WriteState {
  jpeg_destination_mgr mgr;
  std::vector<uint8_t>* out = nullptr;
  uint8_t chunk[65536];
  bool failed = false;
};

bool appendChunk(WriteState& ws, size_t len) {
  try {
    ws.out->insert(ws.out->end(), ws.chunk, ws.chunk + len);
  } catch (...) {
    ws.failed = true;
  }
  return !ws.failed;
}

void initDest(j_compress_ptr c) {
  WriteState* ws = reinterpret_cast<WriteState*>(c->dest);
  ws->mgr.next_output_byte = ws->chunk;
  ws->mgr.free_in_buffer = sizeof ws->chunk;
}

boolean emptyDest(j_compress_ptr c) {
  WriteState* ws = reinterpret_cast<WriteState*>(c->dest);
  if (!appendChunk(*ws, sizeof ws->chunk))
    longjmp(reinterpret_cast<ErrorState*>(c->err)->jump, 1);
  ws->mgr.next_output_byte = ws->chunk;
  ws->mgr.free_in_buffer = sizeof ws->chunk;
  return TRUE;
}

void termDest(j_compress_ptr c) {
  WriteState* ws = reinterpret_cast<WriteState*>(c->dest);
  if (!appendChunk(*ws, sizeof ws->chunk - ws->mgr.free_in_buffer))
    longjmp(reinterpret_cast<ErrorState*>(c->err)->jump, 1);
}

bool writeJpeg(const uint8_t* rgb, int32_t w, int32_t h, int32_t quality, int32_t dpi,
               WriteState& ws) {
  jpeg_compress_struct cinfo;
  ErrorState err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = errorExit;
  err.mgr.output_message = outputMessage;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  ws.mgr.init_destination = initDest;
  ws.mgr.empty_output_buffer = emptyDest;
  ws.mgr.term_destination = termDest;
  cinfo.dest = &ws.mgr;
  cinfo.image_width = JDIMENSION(w);
  cinfo.image_height = JDIMENSION(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.write_JFIF_header = TRUE;
  if (dpi > 0 && dpi <= 65535) {
    cinfo.density_unit = 1;
    cinfo.X_density = UINT16(dpi);
    cinfo.Y_density = UINT16(dpi);
  } else {
    cinfo.density_unit = 0;
    cinfo.X_density = 1;
    cinfo.Y_density = 1;
  }
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb + size_t(cinfo.next_scanline) * size_t(w) * 3);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

bool decodeJPEG(const uint8_t* d, size_t n, DecodedImage& img, const DecodeOptions& o) {
  ReadState st;
  if (!readJpeg(d, n, st, o.maxSide)) return false;
  img = std::move(st.img);
  return true;
}

// The JFIF density, read from the segments before the first scan.
bool resolutionJPEG(const uint8_t* d, size_t n, ResolutionRecord& rec) {
  Reader r(d, n);
  r.skip(2);
  rec = ResolutionRecord{};
  while (!r.bad && r.has(4)) {
    if (r.u8() != 0xFF) return false;
    uint8_t m = r.u8();
    while (m == 0xFF && r.has(1)) m = r.u8();
    if (m == 0xD8 || (m >= 0xD0 && m <= 0xD7) || m == 0x01) continue;
    if (m == 0xDA || m == 0xD9) break;
    uint16_t len = r.u16be();
    if (r.bad || len < 2 || !r.has(size_t(len) - 2)) return false;
    size_t next = r.pos + len - 2;
    if (m == 0xE0 && len >= 16) {
      const uint8_t* id = r.take(5);
      if (id && std::memcmp(id, "JFIF\0", 5) == 0) {
        r.skip(2);
        rec.unit = r.u8();
        rec.x = r.u16be();
        rec.y = r.u16be();
        return !r.bad;
      }
    }
    r.seek(next);
  }
  return true;
}

}  // namespace codec

bool encodeJPEG(const uint8_t* rgb, int32_t w, int32_t h, int32_t quality, int32_t dpi,
                std::vector<uint8_t>& out) {
  if (!rgb || !codec::encodeSidesOk(w, h) || quality < 1 || quality > 100) return false;
  try {
    std::vector<uint8_t> o;
    std::unique_ptr<codec::WriteState> ws(new codec::WriteState);
    ws->out = &o;
    if (!codec::writeJpeg(rgb, w, h, quality, dpi, *ws) || ws->failed) return false;
    out.swap(o);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace pf
