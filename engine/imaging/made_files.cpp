/*
 * Keeps a register of files by resolved path, with the device and inode seen when each was
 * remembered, so that a later take succeeds once and only for that same file.
 */
#include "imaging/made_files.h"

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>

namespace plr {
namespace {

// Keyed by the resolved path; the device and inode tell whether it is still our file.
std::map<std::string, std::pair<dev_t, ino_t>>& madeFiles() {
  static std::map<std::string, std::pair<dev_t, ino_t>> m;
  return m;
}

std::string resolved(const char* path) {
  char* real = path ? ::realpath(path, nullptr) : nullptr;
  if (!real) return {};
  std::string r = real;
  std::free(real);
  return r;
}

}  // namespace

// The file must already exist, since its path is resolved and its identity read here; on failure
// nothing is registered.
void rememberMadeFile(const char* path) {
  try {
    std::string r = resolved(path);
    struct stat st;
    if (r.empty() || ::stat(r.c_str(), &st) != 0) return;
    madeFiles()[r] = {st.st_dev, st.st_ino};
  } catch (...) {
  }
}

bool takeMadeFile(const char* path) {
  try {
    std::string r = resolved(path);
    auto it = madeFiles().find(r);
    if (r.empty() || it == madeFiles().end()) return false;
    auto id = it->second;
    // Erased before the check, so a replaced or deleted file is forgotten too.
    madeFiles().erase(it);
    struct stat st;
    return ::stat(r.c_str(), &st) == 0 && st.st_dev == id.first && st.st_ino == id.second;
  } catch (...) {
    return false;
  }
}

}  // namespace plr
