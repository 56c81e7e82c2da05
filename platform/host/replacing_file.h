// A file written beside its destination and renamed over it only once all of it is written,
// so a failure or an abandoned write never destroys an existing file. A symbolic link at the
// destination stays a link (its target is replaced); a destination that exists but may not
// be written is refused. Nothing is left behind on failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pf {

class ReplacingFile {
 public:
  ReplacingFile() = default;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  ~ReplacingFile() { abort(); }

  bool open(const char* path);
  bool isOpen() const { return fd_ >= 0; }
  bool write(const void* data, size_t size);            // at the current end
  bool writeAt(uint64_t offset, const void* data, size_t size);  // overwrites earlier bytes
  uint64_t size() const { return size_; }
  // Closes and renames over the destination; false (and nothing left) on any failure.
  bool commit();
  // Closes and removes the temporary; the destination is untouched.
  void abort();

 private:
  int fd_ = -1;
  bool failed_ = false;
  uint64_t size_ = 0;
  unsigned mode_ = 0;
  std::string temp_, target_;
};

}  // namespace pf
