/*
 * Works out folder paths from a process link, the environment and the password database, and joins
 * file names onto them. Nothing here tests whether a resulting path exists; a failed lookup gives
 * "." or an empty string.
 */
#include "platform/host/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace pf {

std::string programFolder() {
  std::vector<char> buf(4096);
  for (int tries = 0; tries < 4; ++tries) {
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return ".";
    // readlink cuts a long path silently and adds no terminator, so a result that fills the buffer
    // counts as cut. The sizes tried are 4096, 16384, 65536 and 262144 bytes.
    if (size_t(n) < buf.size()) {
      std::string path(buf.data(), size_t(n));
      const size_t slash = path.find_last_of('/');
      if (slash == std::string::npos) return ".";
      return slash == 0 ? std::string("/") : path.substr(0, slash);
    }
    buf.resize(buf.size() * 4);
  }
  return ".";
}

std::string userConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/corvane";
  std::string home;
  const char* h = std::getenv("HOME");
  if (h && h[0] == '/') {
    home = h;
  } else {
    struct passwd pw;
    struct passwd* found = nullptr;
    std::vector<char> buf(16384);
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
      home = found->pw_dir;
  }
  if (home.empty()) return std::string();
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  // A home of "/" is dropped to empty, giving "/.config/corvane" instead of "//.config/corvane".
  return (home == "/" ? std::string() : home) + "/.config/corvane";
}

std::string resolveInFolder(const std::string& folder, const char* name) {
  if (!name || !name[0]) return std::string();
  if (name[0] == '/') return name;
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace pf
