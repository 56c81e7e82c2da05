// CLIPBOARD selection over Xlib: the reader, and the owner process that serves offers.
// Picture bytes are whole PNG or BMP files; nothing here looks at pixels except the BMP
// made on request from the RGBA32 copy (bytes red, green, blue, straight alpha).
#include "platform/display/x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/codecs/packed_bitmap.h"
#include "platform/display/x_connection.h"

#if CORVANE_HAVE_X11
#include <sys/socket.h>

#include "platform/display/clip_owner_image.h"
#include "platform/display/clip_owner_loop.h"
#endif

namespace pf {

bool displayNamed() {
  const char* name = std::getenv("DISPLAY");
  return name && *name;
}

namespace {
pid_t g_lastOwner = 0;
bool g_useOwnerProgram = true;
}  // namespace

pid_t clipboardOwnerPid() { return g_lastOwner; }
void useClipboardOwnerProgram(bool on) { g_useOwnerProgram = on; }

#if !CORVANE_HAVE_X11

DisplayResult offerClipboardImage(const std::vector<uint8_t>&, const uint8_t*, int32_t, int32_t) {
  return DisplayResult::NoDisplay;
}
DisplayResult readClipboardImage(std::vector<uint8_t>&, size_t) { return DisplayResult::NoDisplay; }

#else

using clipowner::Atoms;
using clipowner::Clock;
using clipowner::ignoreXError;
using clipowner::kAnswerTimeoutMs;
using clipowner::waitEvent;

namespace {

struct ErrorHandlerScope {
  XErrorHandler previous;
  ErrorHandlerScope() : previous(XSetErrorHandler(ignoreXError)) {}
  ~ErrorHandlerScope() { XSetErrorHandler(previous); }
};

// ---------------------------------------------------------------- reading

struct Reader {
  Display* d;
  Window win;
  Atoms& a;
  const bool* dead;
};

// Converts the selection to `target` into our property and waits for the answer.
// Returns the property's type (None when refused or on timeout).
Atom requestTarget(Reader& r, Atom target, Clock::time_point deadline) {
  XDeleteProperty(r.d, r.win, r.a.prop);
  XConvertSelection(r.d, r.a.clipboard, target, r.a.prop, r.win, CurrentTime);
  XFlush(r.d);
  XEvent ev;
  bool got = waitEvent(r.d, ev, deadline, [&](const XEvent& e) {
    return e.type == SelectionNotify && e.xselection.requestor == r.win && e.xselection.selection == r.a.clipboard;
  }, r.dead);
  if (!got || ev.xselection.property == None) return None;
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(r.d, r.win, r.a.prop, 0, 0, False, AnyPropertyType, &type, &format, &n, &after,
                         &data) != Success)
    return None;
  if (data) XFree(data);
  return type;
}

// Appends the whole property to out (8-bit items as bytes, 32-bit items as their values
// in host longs narrowed to 4 bytes) and deletes it. False when over maxBytes.
bool takeProperty(Reader& r, std::vector<uint8_t>& out, size_t maxBytes, int* formatOut = nullptr) {
  long offset = 0;
  for (;;) {
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(r.d, r.win, r.a.prop, offset, 1 << 22, False, AnyPropertyType, &type, &format, &n,
                           &after, &data) != Success)
      return false;
    if (formatOut) *formatOut = format;
    size_t item = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
    size_t bytes = size_t(n) * item;
    if (out.size() + bytes > maxBytes) {
      if (data) XFree(data);
      return false;
    }
    if (data && bytes) out.insert(out.end(), data, data + bytes);
    if (data) XFree(data);
    if (after == 0 || n == 0) break;
    offset += long(format == 32 ? n : format == 16 ? n / 2 : n / 4);  // in 32-bit units
  }
  XDeleteProperty(r.d, r.win, r.a.prop);
  XFlush(r.d);
  return true;
}

// Reads an answer of the given type, following the incremental protocol for INCR.
bool readAnswer(Reader& r, Atom type, std::vector<uint8_t>& out, size_t maxBytes) {
  if (type != r.a.incr) return takeProperty(r, out, maxBytes);
  std::vector<uint8_t> ignored;
  if (!takeProperty(r, ignored, 64)) return false;  // deleting it asks for the first chunk
  for (;;) {
    XEvent ev;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
    if (!waitEvent(r.d, ev, deadline, [&](const XEvent& e) {
          return e.type == PropertyNotify && e.xproperty.window == r.win && e.xproperty.atom == r.a.prop &&
                 e.xproperty.state == PropertyNewValue;
        }, r.dead))
      return false;
    const size_t before = out.size();
    if (!takeProperty(r, out, maxBytes)) return false;
    if (out.size() == before) return true;  // a zero-length chunk ends the transfer
  }
}

}  // namespace

DisplayResult readClipboardImage(std::vector<uint8_t>& bytes, size_t maxBytes) {
  bytes.clear();
  if (!displayNamed()) return DisplayResult::NoDisplay;
  xconn::Connection conn;
  Display* d = conn.d;
  if (!d) return DisplayResult::NoDisplay;
  ErrorHandlerScope errors;
  Atoms atoms(d);
  DisplayResult result = DisplayResult::Done;
  Window win = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(d, win, PropertyChangeMask);
  Reader r{d, win, atoms, &conn.dead};
  if (XGetSelectionOwner(d, atoms.clipboard) != None) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
    // Which forms the owner offers; an owner without TARGETS is asked for PNG directly.
    Atom chosen = None;
    Atom type = requestTarget(r, atoms.targets, deadline);
    std::vector<uint8_t> list;
    int format = 0;
    if (type == XA_ATOM && takeProperty(r, list, 1 << 20, &format) && format == 32) {
      const Atom* offered = reinterpret_cast<const Atom*>(list.data());
      const size_t count = list.size() / sizeof(Atom);
      for (Atom want : {atoms.png, atoms.bmp, atoms.xbmp, atoms.msbmp}) {
        for (size_t i = 0; i < count && chosen == None; ++i)
          if (offered[i] == want) chosen = want;
        if (chosen != None) break;
      }
    } else if (type == None) {
      chosen = atoms.png;
    }
    if (chosen != None) {
      type = requestTarget(r, chosen, deadline);
      if (type != None && !readAnswer(r, type, bytes, maxBytes)) {
        bytes.clear();
        result = DisplayResult::Failed;
      }
    }
  }
  if (conn.dead) {
    bytes.clear();
    return DisplayResult::Failed;
  }
  XDestroyWindow(d, win);
  return result;
}

// ---------------------------------------------------------------- the owner process

namespace {

// In the owner: the data socket becomes 0, the report pipe 3, 1 and 2 /dev/null (an owner
// holding a caller's output pipe open would keep its reader waiting); nothing else stays.
void arrangeOwnerDescriptors(int data, int report) {
  data = fcntl(data, F_DUPFD, 4);
  report = fcntl(report, F_DUPFD, 4);
  const int devnull = open("/dev/null", O_RDWR);
  if (devnull >= 0) {
    dup2(devnull, 1);
    dup2(devnull, 2);
  }
  dup2(data, 0);
  dup2(report, 3);
#ifdef SYS_close_range
  if (syscall(SYS_close_range, 4u, ~0u, 0u) == 0) return;
#endif
  long maxFd = sysconf(_SC_OPEN_MAX);
  if (maxFd < 0 || maxFd > 65536) maxFd = 65536;
  for (int fd = 4; fd < maxFd; ++fd) close(fd);
}

// Replaces this process with the owner program carried in the library; returns only
// when that cannot be done (no program carried, or memory may not be run).
void startOwnerProgram() {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  if (!clipOwnerImage(bytes, size)) return;
  const int fd = int(syscall(SYS_memfd_create, "corvane-clip", 1u /* MFD_CLOEXEC */));
  if (fd < 0) return;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, bytes + done, size - done);
    if (n <= 0) {
      close(fd);
      return;
    }
    done += size_t(n);
  }
  char name[] = "corvane-clip";
  char* argv[] = {name, nullptr};
  fexecve(fd, argv, environ);
  close(fd);
}

struct RgbaPicture {
  const uint8_t* rgba;
  int32_t w, h;
};

bool bmpFromRgba(void* user, std::vector<uint8_t>& out) {
  const RgbaPicture& p = *static_cast<const RgbaPicture*>(user);
  return encodeBMP32(p.rgba, p.w, p.h, out);
}

// Sends the whole buffer unless the owner stops reading (it then serves from its fork of
// us) or stays blocked past the time. False only on the time running out.
bool sendToOwner(int fd, const uint8_t* p, size_t n, Clock::time_point deadline, bool& closed) {
  while (n > 0 && !closed) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd pf{fd, POLLOUT, 0};
    if (left <= 0 || poll(&pf, 1, int(left)) <= 0) return false;
    const ssize_t sent = send(fd, p, n, MSG_NOSIGNAL);
    if (sent < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (sent <= 0) {
      closed = true;
      break;
    }
    p += sent;
    n -= size_t(sent);
  }
  return true;
}

}  // namespace

DisplayResult offerClipboardImage(const std::vector<uint8_t>& png, const uint8_t* rgba, int32_t w, int32_t h) {
  if (!displayNamed()) return DisplayResult::NoDisplay;
  if (png.empty() || !rgba || w < 1 || h < 1) return DisplayResult::Failed;
  int report[2], data[2];
  if (pipe2(report, O_CLOEXEC) != 0) return DisplayResult::Failed;
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, data) != 0) {
    close(report[0]);
    close(report[1]);
    return DisplayResult::Failed;
  }
  const pid_t middle = fork();
  if (middle < 0) {
    for (int fd : {report[0], report[1], data[0], data[1]}) close(fd);
    return DisplayResult::Failed;
  }
  if (middle == 0) {
    // The middle process only starts the owner, so the owner is nobody's child here.
    setsid();
    const pid_t owner = fork();
    if (owner != 0) _exit(owner < 0 ? 1 : 0);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGINT, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    arrangeOwnerDescriptors(data[1], report[1]);
    if (g_useOwnerProgram) startOwnerProgram();
    // No separate program: this fork serves the picture it already holds. Closing the
    // data socket tells the caller to stop sending.
    prctl(PR_SET_NAME, "corvane-clip", 0, 0, 0);
    const int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    RgbaPicture picture{rgba, w, h};
    clipowner::runOwner(png, bmpFromRgba, &picture);
  }
  close(report[1]);
  close(data[1]);
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
  uint8_t head[8];
  for (int i = 0; i < 8; ++i) head[i] = uint8_t(uint64_t(png.size()) >> (8 * i));
  bool closed = false;
  const bool sent = sendToOwner(data[0], head, sizeof head, deadline, closed) &&
                    sendToOwner(data[0], png.data(), png.size(), deadline, closed);
  close(data[0]);
  char msg[1 + sizeof(pid_t)] = {};
  size_t got = 0;
  while (sent && got < sizeof msg) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{report[0], POLLIN, 0};
    if (left <= 0 || poll(&p, 1, int(left)) <= 0) break;
    const ssize_t n = read(report[0], msg + got, sizeof msg - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  close(report[0]);
  if (got < sizeof msg) return DisplayResult::Failed;
  if (msg[0] == 'N') return DisplayResult::NoDisplay;
  if (msg[0] != 'R') return DisplayResult::Failed;
  std::memcpy(&g_lastOwner, msg + 1, sizeof(pid_t));
  return DisplayResult::Done;
}

#endif  // CORVANE_HAVE_X11

}  // namespace pf
