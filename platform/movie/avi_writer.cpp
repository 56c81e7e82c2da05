// Layout: RIFF 'AVI ' { LIST 'hdrl' { avih, LIST 'strl' { strh, strf } }, JUNK to a fixed
// offset, LIST 'movi' { frames }, idx1 }. The header block has a fixed size so it can be
// written last, over its reserved space, when the frame count is known.
#include "platform/movie/avi_writer.h"

#include <cstring>

#include "platform/codecs/image_codecs.h"

namespace pf {
namespace {

constexpr uint32_t kMoviOffset = 2048;  // where LIST 'movi' starts
constexpr uint32_t kAviifKeyframe = 0x10;
constexpr uint32_t kAvifHasIndex = 0x10;
constexpr int kMotionJpegQuality = 90;

struct Bytes {
  std::vector<uint8_t> b;
  void u32(uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); }
  void u16(uint16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); }
  void tag(const char* t) { b.insert(b.end(), t, t + 4); }
  size_t mark() { return b.size(); }
  void patch(size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i)); }
};

uint32_t fourcc(const char* t) {
  return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
         uint32_t(uint8_t(t[3])) << 24;
}

size_t dibRowBytes(int32_t w) { return (size_t(w) * 3 + 3) & ~size_t(3); }

}  // namespace

bool AviWriter::open(const char* path, int32_t periodMs, uint64_t sizeLimit) {
  abandon();
  period_ = periodMs;
  limit_ = sizeLimit;
  streamMade_ = false;
  index_.clear();
  maxChunk_ = 0;
  if (!file_.open(path)) return false;
  // Reserve the header block and open the movi list.
  std::vector<uint8_t> zeros(kMoviOffset + 12, 0);
  return file_.write(zeros.data(), zeros.size());
}

bool AviWriter::createStream(int32_t w, int32_t h, AviCodec codec) {
  if (!file_.isOpen() || streamMade_ || w < 1 || h < 1 || w > 65500 || h > 65500) return false;
  width_ = w;
  height_ = h;
  codec_ = codec;
  streamMade_ = true;
  return true;
}

bool AviWriter::writeFrame(const uint8_t* rgb) {
  if (!file_.isOpen() || !streamMade_ || !rgb) return false;
  const uint8_t* data = nullptr;
  size_t size = 0;
  std::vector<uint8_t> jpeg;
  if (codec_ == AviCodec::Uncompressed) {
    // Bottom-up BGR rows padded to 4 bytes, as a DIB holds them.
    size_t row = dibRowBytes(width_);
    scratch_.assign(row * size_t(height_), 0);
    for (int32_t y = 0; y < height_; ++y) {
      const uint8_t* s = rgb + size_t(height_ - 1 - y) * size_t(width_) * 3;
      uint8_t* d = scratch_.data() + size_t(y) * row;
      for (int32_t x = 0; x < width_; ++x, s += 3, d += 3) {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
      }
    }
    data = scratch_.data();
    size = scratch_.size();
  } else {
    if (!encodeJPEG(rgb, width_, height_, kMotionJpegQuality, 0, jpeg)) return false;
    data = jpeg.data();
    size = jpeg.size();
  }
  size_t padded = size + (size & 1);
  // Room for this chunk, the index with its entry, and the headers' own counts.
  uint64_t after = file_.size() + 8 + padded + 8 + 16 * (uint64_t(index_.size()) + 1);
  if (after > limit_ || after > 0xFFFFFFF0u) return false;
  uint8_t head[8];
  std::memcpy(head, codec_ == AviCodec::Uncompressed ? "00db" : "00dc", 4);
  for (int i = 0; i < 4; ++i) head[4 + i] = uint8_t(uint32_t(size) >> (8 * i));
  uint64_t at = file_.size();
  static const uint8_t pad = 0;
  if (!file_.write(head, 8) || !file_.write(data, size) || (padded != size && !file_.write(&pad, 1)))
    return false;
  // idx1 offsets count from the 'movi' tag.
  index_.push_back({uint32_t(at - (kMoviOffset + 8)), uint32_t(size)});
  if (size > maxChunk_) maxChunk_ = uint32_t(size);
  return true;
}

bool AviWriter::writeHeaders() {
  Bytes h;
  const uint32_t frames = uint32_t(index_.size());
  const uint32_t frameBytes = codec_ == AviCodec::Uncompressed
                                  ? uint32_t(dibRowBytes(width_) * size_t(height_))
                                  : maxChunk_;
  const uint32_t period = period_ > 0 ? uint32_t(period_) : 1;
  h.tag("RIFF");
  size_t riffSize = h.mark();
  h.u32(0);
  h.tag("AVI ");
  h.tag("LIST");
  size_t hdrlSize = h.mark();
  h.u32(0);
  size_t hdrlStart = h.mark();
  h.tag("hdrl");
  h.tag("avih");
  h.u32(56);
  h.u32(period * 1000);  // microseconds per frame
  h.u32(uint32_t(uint64_t(frameBytes) * 1000 / period));
  h.u32(0);
  h.u32(kAvifHasIndex);
  h.u32(frames);
  h.u32(0);
  h.u32(streamMade_ ? 1 : 0);
  h.u32(frameBytes + 8);
  h.u32(uint32_t(width_));
  h.u32(uint32_t(height_));
  for (int i = 0; i < 4; ++i) h.u32(0);
  if (streamMade_) {
    bool mjpeg = codec_ == AviCodec::MotionJpeg;
    h.tag("LIST");
    size_t strlSize = h.mark();
    h.u32(0);
    size_t strlStart = h.mark();
    h.tag("strl");
    h.tag("strh");
    h.u32(56);
    h.tag("vids");
    h.tag(mjpeg ? "MJPG" : "DIB ");
    h.u32(0);          // flags
    h.u16(0);          // priority
    h.u16(0);          // language
    h.u32(0);          // initial frames
    h.u32(period);     // scale
    h.u32(1000);       // rate
    h.u32(0);          // start
    h.u32(frames);     // length
    h.u32(frameBytes); // suggested buffer size
    h.u32(0xFFFFFFFFu);  // quality: default
    h.u32(0);          // sample size
    h.u16(0);
    h.u16(0);
    h.u16(uint16_t(width_));
    h.u16(uint16_t(height_));
    h.tag("strf");
    h.u32(40);
    h.u32(40);
    h.u32(uint32_t(width_));
    h.u32(uint32_t(height_));  // positive: bottom-up rows
    h.u16(1);
    h.u16(24);
    h.u32(mjpeg ? fourcc("MJPG") : 0);
    h.u32(mjpeg ? uint32_t(width_) * uint32_t(height_) * 3 : frameBytes);
    h.u32(0);
    h.u32(0);
    h.u32(0);
    h.u32(0);
    h.patch(strlSize, uint32_t(h.mark() - strlStart));
  }
  h.patch(hdrlSize, uint32_t(h.mark() - hdrlStart));
  // JUNK fills the rest of the reserved block.
  h.tag("JUNK");
  uint32_t junk = uint32_t(kMoviOffset - h.mark() - 4);
  h.u32(junk);
  h.b.resize(kMoviOffset, 0);
  uint32_t moviSize = uint32_t(file_.size() - (kMoviOffset + 8));
  h.tag("LIST");
  h.u32(moviSize);
  h.tag("movi");

  // The index follows the frames.
  Bytes idx;
  idx.tag("idx1");
  idx.u32(frames * 16);
  for (const IndexEntry& e : index_) {
    idx.tag(codec_ == AviCodec::Uncompressed ? "00db" : "00dc");
    idx.u32(kAviifKeyframe);
    idx.u32(e.offset);
    idx.u32(e.size);
  }
  if (!file_.write(idx.b.data(), idx.b.size())) return false;
  h.patch(riffSize, uint32_t(file_.size() - 8));
  return file_.writeAt(0, h.b.data(), h.b.size());
}

bool AviWriter::close() {
  if (!file_.isOpen()) return false;
  bool ok = writeHeaders();
  if (!ok) {
    file_.abort();
    return false;
  }
  return file_.commit();
}

void AviWriter::abandon() { file_.abort(); }

}  // namespace pf
