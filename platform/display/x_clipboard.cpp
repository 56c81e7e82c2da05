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
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace pf {

bool displayNamed() {
  const char* name = std::getenv("DISPLAY");
  return name && *name;
}

namespace {
pid_t g_lastOwner = 0;
}

pid_t clipboardOwnerPid() { return g_lastOwner; }

#if !CORVANE_HAVE_X11

DisplayResult offerClipboardImage(const std::vector<uint8_t>&, const uint8_t*, int32_t, int32_t) {
  return DisplayResult::NoDisplay;
}
DisplayResult readClipboardImage(std::vector<uint8_t>&, size_t) { return DisplayResult::NoDisplay; }

#else

namespace {

constexpr int kAnswerTimeoutMs = 5000;  // an owner that stays silent this long is given up

using Clock = std::chrono::steady_clock;

struct Atoms {
  Atom clipboard, targets, timestamp, incr, png, bmp, xbmp, msbmp, atomType, integer, prop;
  explicit Atoms(Display* d) {
    clipboard = XInternAtom(d, "CLIPBOARD", False);
    targets = XInternAtom(d, "TARGETS", False);
    timestamp = XInternAtom(d, "TIMESTAMP", False);
    incr = XInternAtom(d, "INCR", False);
    png = XInternAtom(d, "image/png", False);
    bmp = XInternAtom(d, "image/bmp", False);
    xbmp = XInternAtom(d, "image/x-bmp", False);
    msbmp = XInternAtom(d, "image/x-MS-bmp", False);
    atomType = XA_ATOM;
    integer = XA_INTEGER;
    prop = XInternAtom(d, "CORVANE_SELECTION", False);
  }
};

// The piece size of incremental answers: a quarter of the largest request (as the common
// command-line tools use), so readers with small buffers keep up.
size_t pieceBytes(Display* d) {
  long words = XExtendedMaxRequestSize(d);
  if (words <= 0) words = XMaxRequestSize(d);
  const size_t bytes = size_t(words);  // words x 4 / 4
  return bytes > 4096 ? bytes : 4096;
}

// Errors on our own requests (a requestor window gone, a property refused) end that
// request, never the process. The handler is installed only while we talk to the server.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

struct ErrorHandlerScope {
  XErrorHandler previous;
  ErrorHandlerScope() : previous(XSetErrorHandler(ignoreXError)) {}
  ~ErrorHandlerScope() { XSetErrorHandler(previous); }
};

// Waits for an event matching pred until the deadline; false on timeout.
template <class Pred>
bool waitEvent(Display* d, XEvent& ev, Clock::time_point deadline, Pred pred, const bool* dead = nullptr) {
  for (;;) {
    if (dead && *dead) return false;
    while (XPending(d) > 0) {
      XNextEvent(d, &ev);
      if (pred(ev)) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    if (poll(&p, 1, int(left)) < 0 && errno != EINTR) return false;
  }
}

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
    offset += long(bytes / 4);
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

struct Transfer {
  Window requestor;
  Atom property;
  Atom target;
  const std::vector<uint8_t>* data;
  size_t sent;
  Clock::time_point lastActive;
};

struct Owner {
  Display* d = nullptr;
  Window win = 0;
  Atoms* a = nullptr;
  Time since = CurrentTime;
  const std::vector<uint8_t>* png = nullptr;
  const uint8_t* rgba = nullptr;
  int32_t w = 0, h = 0;
  std::vector<uint8_t> bmp;  // made on the first request for it
  std::vector<Transfer> transfers;
  size_t chunk = 0;

  const std::vector<uint8_t>* bytesFor(Atom target) {
    if (target == a->png) return png;
    if (target == a->bmp || target == a->xbmp || target == a->msbmp) {
      if (bmp.empty() && !encodeBMP32(rgba, w, h, bmp)) return nullptr;
      return &bmp;
    }
    return nullptr;
  }

  void answer(const XSelectionRequestEvent& req) {
    XSelectionEvent ev{};
    ev.type = SelectionNotify;
    ev.display = req.display;
    ev.requestor = req.requestor;
    ev.selection = req.selection;
    ev.target = req.target;
    ev.time = req.time;
    Atom property = req.property != None ? req.property : req.target;  // obsolete clients
    ev.property = None;
    if (req.selection == a->clipboard && req.target != XInternAtom(d, "MULTIPLE", False)) {
      if (req.target == a->targets) {
        Atom list[] = {a->targets, a->timestamp, a->png, a->bmp, a->xbmp, a->msbmp};
        XChangeProperty(d, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(list), int(sizeof list / sizeof list[0]));
        ev.property = property;
      } else if (req.target == a->timestamp) {
        long t = long(since);
        XChangeProperty(d, req.requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&t), 1);
        ev.property = property;
      } else if (const std::vector<uint8_t>* data = bytesFor(req.target)) {
        if (data->size() <= chunk) {
          XChangeProperty(d, req.requestor, property, req.target, 8, PropModeReplace, data->data(),
                          int(data->size()));
        } else {
          // Too large for one request: announce the size and send chunks as the
          // requestor deletes the property.
          long size = long(data->size());
          XSelectInput(d, req.requestor, PropertyChangeMask);
          XChangeProperty(d, req.requestor, property, a->incr, 32, PropModeReplace,
                          reinterpret_cast<unsigned char*>(&size), 1);
          transfers.push_back({req.requestor, property, req.target, data, 0, Clock::now()});
        }
        ev.property = property;
      }
    }
    XSendEvent(d, req.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&ev));
    XFlush(d);
  }

  void propertyDeleted(const XPropertyEvent& pe) {
    for (size_t i = 0; i < transfers.size(); ++i) {
      Transfer& t = transfers[i];
      if (t.requestor != pe.window || t.property != pe.atom) continue;
      const size_t left = t.data->size() - t.sent;
      const size_t n = left < chunk ? left : chunk;
      // The last call writes zero bytes, which ends the transfer.
      XChangeProperty(d, t.requestor, t.property, t.target, 8, PropModeReplace, t.data->data() + t.sent, int(n));
      XFlush(d);
      t.sent += n;
      t.lastActive = Clock::now();
      if (n == 0) {
        XSelectInput(d, t.requestor, NoEventMask);
        transfers.erase(transfers.begin() + long(i));
      }
      return;
    }
  }
};

int exitOnIOError(Display*) { _exit(0); }

// A server time for the ownership claim: the time stamp of a change to our own window.
Time serverTime(Display* d, Window win) {
  XSelectInput(d, win, PropertyChangeMask);
  Atom a = XInternAtom(d, "CORVANE_TIME", False);
  unsigned char zero = 0;
  XChangeProperty(d, win, a, XA_STRING, 8, PropModeAppend, &zero, 0);
  XEvent ev;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
  if (!waitEvent(d, ev, deadline, [&](const XEvent& e) { return e.type == PropertyNotify && e.xproperty.window == win; }))
    return CurrentTime;
  return ev.xproperty.time;
}

void closeInheritedDescriptors(int keep) {
  // The report pipe first moves out of the way of 0..2, which become /dev/null (an owner
  // holding a caller's output pipe open would keep its reader waiting), then lands on 3.
  const int moved = fcntl(keep, F_DUPFD, 3);
  if (moved >= 0) keep = moved;
  const int devnull = open("/dev/null", O_RDWR);
  if (devnull >= 0) {
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
  }
  if (keep != 3) dup2(keep, 3);
#ifdef SYS_close_range
  if (syscall(SYS_close_range, 4u, ~0u, 0u) == 0) return;
#endif
  long maxFd = sysconf(_SC_OPEN_MAX);
  if (maxFd < 0 || maxFd > 65536) maxFd = 65536;
  for (int fd = 4; fd < maxFd; ++fd) close(fd);
}

// The owner process body; never returns. Reports on fd 3: 'R' and its pid once it owns
// the selection, 'N' when no display could be reached, 'F' on any other failure.
[[noreturn]] void runOwner(const std::vector<uint8_t>& png, const uint8_t* rgba, int32_t w, int32_t h) {
  auto report = [](char c) {
    char msg[1 + sizeof(pid_t)];
    msg[0] = c;
    pid_t self = getpid();
    std::memcpy(msg + 1, &self, sizeof self);
    ssize_t ignored = write(3, msg, sizeof msg);
    (void)ignored;
    close(3);
  };
  // A lock some other thread of the caller held at the fork could block the connection
  // forever; the watchdog ends an owner that is not serving within the time.
  signal(SIGALRM, SIG_DFL);
  alarm(unsigned(kAnswerTimeoutMs / 1000 * 2));
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    report('N');
    _exit(0);
  }
  XSetIOErrorHandler(exitOnIOError);
  XSetErrorHandler(ignoreXError);
  Atoms atoms(d);
  Owner o;
  o.d = d;
  o.a = &atoms;
  o.png = &png;
  o.rgba = rgba;
  o.w = w;
  o.h = h;
  o.chunk = pieceBytes(d);
  o.win = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  o.since = serverTime(d, o.win);
  XSelectInput(d, o.win, NoEventMask);
  XSetSelectionOwner(d, atoms.clipboard, o.win, o.since);
  if (XGetSelectionOwner(d, atoms.clipboard) != o.win) {
    report('F');
    _exit(0);
  }
  report('R');
  alarm(0);
  bool owned = true;
  while (owned || !o.transfers.empty()) {
    while (XPending(d) > 0) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type == SelectionRequest && owned) o.answer(ev.xselectionrequest);
      else if (ev.type == SelectionClear && ev.xselectionclear.selection == atoms.clipboard) owned = false;
      else if (ev.type == PropertyNotify && ev.xproperty.state == PropertyDelete) o.propertyDeleted(ev.xproperty);
    }
    // Transfers whose requestor went quiet are dropped.
    const auto now = Clock::now();
    for (size_t i = o.transfers.size(); i-- > 0;)
      if (now - o.transfers[i].lastActive > std::chrono::milliseconds(kAnswerTimeoutMs * 2))
        o.transfers.erase(o.transfers.begin() + long(i));
    if (!owned && o.transfers.empty()) break;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, o.transfers.empty() ? -1 : 1000);
  }
  _exit(0);
}

}  // namespace

DisplayResult offerClipboardImage(const std::vector<uint8_t>& png, const uint8_t* rgba, int32_t w, int32_t h) {
  if (!displayNamed()) return DisplayResult::NoDisplay;
  if (png.empty() || !rgba || w < 1 || h < 1) return DisplayResult::Failed;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return DisplayResult::Failed;
  const pid_t middle = fork();
  if (middle < 0) {
    close(fds[0]);
    close(fds[1]);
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
    prctl(PR_SET_NAME, "corvane-clip", 0, 0, 0);
    close(fds[0]);
    closeInheritedDescriptors(fds[1]);
    runOwner(png, rgba, w, h);
  }
  close(fds[1]);
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  char msg[1 + sizeof(pid_t)] = {};
  size_t got = 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
  while (got < sizeof msg) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fds[0], POLLIN, 0};
    if (left <= 0 || poll(&p, 1, int(left)) <= 0) break;
    ssize_t n = read(fds[0], msg + got, sizeof msg - got);
    if (n <= 0) break;
    got += size_t(n);
  }
  close(fds[0]);
  if (got < sizeof msg) return DisplayResult::Failed;
  if (msg[0] == 'N') return DisplayResult::NoDisplay;
  if (msg[0] != 'R') return DisplayResult::Failed;
  std::memcpy(&g_lastOwner, msg + 1, sizeof(pid_t));
  return DisplayResult::Done;
}

#endif  // CORVANE_HAVE_X11

}  // namespace pf
