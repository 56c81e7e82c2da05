#include "platform/host/system.h"

#include <fcntl.h>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#if CORVANE_HAVE_X11
#include <X11/Xlib.h>
#endif

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace pf {

namespace {

// Virtual memory in use by this process, from /proc/self/status (VmSize, in kB).
uint64_t processVirtualBytes() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  uint64_t kb = 0;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "VmSize:", 7) == 0) {
      kb = std::strtoull(line + 7, nullptr, 10);
      break;
    }
  }
  std::fclose(f);
  return kb * 1024;
}

}  // namespace

MemoryStatus memoryStatus() {
  MemoryStatus m;
  struct sysinfo si {};
  if (sysinfo(&si) == 0) {
    const uint64_t unit = si.mem_unit ? si.mem_unit : 1;
    m.totalPhys = uint64_t(si.totalram) * unit;
    m.availPhys = (uint64_t(si.freeram) + uint64_t(si.bufferram)) * unit;
    m.totalPageFile = m.totalPhys + uint64_t(si.totalswap) * unit;
    m.availPageFile = m.availPhys + uint64_t(si.freeswap) * unit;
  }
  // Address space: the process limit, or the 47-bit user space of x86_64 when unlimited.
  uint64_t total = uint64_t(1) << 47;
  struct rlimit rl {};
  if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) total = rl.rlim_cur;
  const uint64_t used = processVirtualBytes();
  m.totalVirtual = total;
  m.availVirtual = used < total ? total - used : 0;
  return m;
}

namespace {

// Moves a regular file to another file system: copy beside the target, link the copy to
// the target name (which fails when the target exists), then drop the copy and the source.
bool moveAcrossFileSystems(const char* from, const char* to) {
  struct stat st {};
  if (stat(from, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const int in = open(from, O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  std::string temp = std::string(to) + ".moveXXXXXX";
  const int out = mkostemp(&temp[0], O_CLOEXEC);
  if (out < 0) {
    close(in);
    return false;
  }
  char buf[1 << 16];
  bool ok = true;
  for (;;) {
    const ssize_t n = read(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0 || write(out, buf, size_t(n)) != n) {
      ok = false;
      break;
    }
  }
  ok = ok && fchmod(out, st.st_mode & 07777) == 0 && fsync(out) == 0;
  ok = (close(out) == 0) && ok;
  close(in);
  ok = ok && link(temp.c_str(), to) == 0;
  unlink(temp.c_str());
  if (!ok) return false;
  if (unlink(from) != 0) {
    unlink(to);
    return false;
  }
  return true;
}

}  // namespace

bool renameNoReplace(const char* from, const char* to) {
  if (!from || !to || !*from || !*to) return false;
  if (syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  if (errno == EXDEV) return moveAcrossFileSystems(from, to);
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without no-replace renames: link then unlink never replaces a target.
  if (link(from, to) != 0) return false;
  if (unlink(from) != 0) {
    unlink(to);
    return false;
  }
  return true;
}

namespace {

bool g_changed = false;

int64_t clockSeconds(clockid_t id) {
  struct timespec ts {};
  clock_gettime(id, &ts);
  return int64_t(ts.tv_sec);
}

// Boot-time minus monotonic grows only while the machine sleeps.
bool resumedSinceLastPoll() {
  static int64_t lastGap = -1;
  const int64_t gap = clockSeconds(CLOCK_BOOTTIME) - clockSeconds(CLOCK_MONOTONIC);
  const bool resumed = lastGap >= 0 && gap > lastGap + 1;
  lastGap = gap;
  return resumed;
}

#if CORVANE_HAVE_X11
bool displaySizeChanged() {
  static bool tried = false;
  static Display* display = nullptr;
  static int lastW = -1, lastH = -1;
  if (!tried) {
    tried = true;
    const char* name = std::getenv("DISPLAY");
    if (name && *name) display = XOpenDisplay(nullptr);
  }
  if (!display) return false;
  Window root = DefaultRootWindow(display);
  Window r;
  int x, y;
  unsigned w, h, border, depth;
  if (!XGetGeometry(display, root, &r, &x, &y, &w, &h, &border, &depth)) return false;
  const bool changed = lastW >= 0 && (int(w) != lastW || int(h) != lastH);
  lastW = int(w);
  lastH = int(h);
  return changed;
}
#else
bool displaySizeChanged() { return false; }
#endif

}  // namespace

void markDisplayChanged() { g_changed = true; }

bool takeDisplayChanged() {
  if (resumedSinceLastPoll()) g_changed = true;
  if (displaySizeChanged()) g_changed = true;
  const bool was = g_changed;
  g_changed = false;
  return was;
}

}  // namespace pf
