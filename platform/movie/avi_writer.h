// A RIFF AVI writer for one video stream of 24-bit frames, in place of a platform video
// library: uncompressed bottom-up DIB frames ('DIB ', chunks "00db") or Motion JPEG ('MJPG',
// chunks "00dc"). Every frame is a key frame. The movie is written beside its destination and
// renamed over it only when closed, so an abandoned or failed movie never replaces a file.
// Past the size limit (the RIFF form's 1 GiB practical bound, lower in tests) no further
// frame is taken and the file closes valid.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/replacing_file.h"

namespace pf {

enum class AviCodec { Uncompressed, MotionJpeg };

class AviWriter {
 public:
  static constexpr uint64_t kDefaultSizeLimit = uint64_t(1) << 30;

  // Opens the movie file; periodMs is the frame duration (rate 1000 / periodMs).
  bool open(const char* path, int32_t periodMs, uint64_t sizeLimit = kDefaultSizeLimit);
  bool isOpen() const { return file_.isOpen(); }
  // Makes the video stream for frames of w x h with the codec; once only.
  bool createStream(int32_t w, int32_t h, AviCodec codec);
  bool hasStream() const { return streamMade_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // Appends one key frame of packed RGB24 rows, top-down, of the stream's size. False when it
  // cannot be written (a write failure, or the size limit reached).
  bool writeFrame(const uint8_t* rgb);
  int32_t frameCount() const { return static_cast<int32_t>(index_.size()); }
  // Writes the headers and index and puts the movie in place; false when that fails.
  bool close();
  // Drops the movie: nothing is put in place.
  void abandon();

 private:
  struct IndexEntry {
    uint32_t offset, size;
  };
  bool writeHeaders();

  ReplacingFile file_;
  int32_t period_ = 100;
  uint64_t limit_ = kDefaultSizeLimit;
  bool streamMade_ = false;
  AviCodec codec_ = AviCodec::Uncompressed;
  int32_t width_ = 0, height_ = 0;
  uint32_t maxChunk_ = 0;
  std::vector<IndexEntry> index_;
  std::vector<uint8_t> scratch_;
};

}  // namespace pf
