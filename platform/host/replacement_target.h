// The first step of replacing a file only once its new contents are complete: a new file
// beside the destination (beside the file a symbolic link names, so the link stays a link),
// with the permissions the destination has or a new file would get. A destination that
// exists but is not a regular file, or may not be written, is refused. Header-only so the
// effect library, which links no platform code, shares it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace pf {

// The open descriptor of the new file (its name in temp, the file to rename it over in
// target, the mode to give it in mode), or -1 with nothing created.
inline int createReplacement(const char* path, std::string& target, std::string& temp, unsigned& mode) {
  if (!path || !*path) return -1;
  try {
    target = path;
    struct stat lst;
    if (::lstat(path, &lst) == 0 && S_ISLNK(lst.st_mode)) {
      char* real = ::realpath(path, nullptr);
      if (!real) return -1;
      target = real;
      std::free(real);
    }
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode) || ::access(target.c_str(), W_OK) != 0) return -1;
      mode = st.st_mode & 07777;
    } else {
      mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    std::vector<char> name(target.begin(), target.end());
    const char suffix[] = ".XXXXXX";
    name.insert(name.end(), suffix, suffix + sizeof suffix);
    int fd = ::mkstemp(name.data());
    if (fd < 0) return -1;
    temp = name.data();
    return fd;
  } catch (...) {
    return -1;
  }
}

}  // namespace pf
