#include "platform/host/replacing_file.h"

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
  abort();
  if (!path || !*path) return false;
  try {
    std::string target = path;
    // Write beside the file a symbolic link points at, so the link stays a link.
    struct stat lst;
    if (::lstat(path, &lst) == 0 && S_ISLNK(lst.st_mode)) {
      char* real = ::realpath(path, nullptr);
      if (!real) return false;
      target = real;
      std::free(real);
    }
    struct stat st;
    mode_t mode;
    if (::stat(target.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode) || ::access(target.c_str(), W_OK) != 0) return false;
      mode = st.st_mode & 07777;
    } else {
      mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    std::string tmp = target + ".XXXXXX";
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    fd_ = fd;
    failed_ = false;
    size_ = 0;
    mode_ = mode;
    temp_ = name.data();
    target_ = target;
    return true;
  } catch (...) {
    return false;
  }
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
