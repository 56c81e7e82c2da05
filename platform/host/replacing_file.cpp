/*
 * Collects output in a temporary file; the destination changes only through the rename in commit.
 * open sets the descriptor and both names, write and writeAt fill the file, and commit or abort
 * ends it. Both set fd_ to -1, after which writes and commits fail until the next open. A failed
 * write sets failed_, which stays set, so commit removes a partly written file.
 */
#include "platform/host/replacing_file.h"

#include "platform/host/replacement_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace pf {
namespace {

bool writeAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t k = ::write(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= size_t(k);
  }
  return true;
}

}  // namespace

bool ReplacingFile::open(const char* path) {
  // Drops a file still open from an earlier call while temp_ still holds its name.
  abort();
  int fd = createReplacement(path, target_, temp_, mode_);
  if (fd < 0) return false;
  fd_ = fd;
  failed_ = false;
  size_ = 0;
  return true;
}

bool ReplacingFile::write(const void* data, size_t size) {
  if (fd_ < 0 || failed_) return false;
  if (size && !writeAll(fd_, static_cast<const uint8_t*>(data), size)) {
    failed_ = true;
    return false;
  }
  size_ += size;
  return true;
}

bool ReplacingFile::writeAt(uint64_t offset, const void* data, size_t size) {
  if (fd_ < 0 || failed_ || offset + size > size_) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t k = ::pwrite(fd_, p, size, static_cast<off_t>(offset));
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      failed_ = true;
      return false;
    }
    p += k;
    offset += uint64_t(k);
    size -= size_t(k);
  }
  return true;
}

bool ReplacingFile::commit() {
  if (fd_ < 0) return false;
  bool ok = !failed_;
  ok = (::fchmod(fd_, static_cast<mode_t>(mode_)) == 0) && ok;
  // The call stands left of "&& ok" so the descriptor is closed even after an earlier failure.
  ok = (::close(fd_) == 0) && ok;
  fd_ = -1;
  if (ok) ok = ::rename(temp_.c_str(), target_.c_str()) == 0;
  if (!ok) ::unlink(temp_.c_str());
  temp_.clear();
  return ok;
}

void ReplacingFile::abort() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlink(temp_.c_str());
  temp_.clear();
}

}  // namespace pf
