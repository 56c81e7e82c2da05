// The CLIPBOARD owner: answers other programs' requests for one picture until another
// owner takes the selection (internal to platform/display). It runs in its own process,
// either the small owner program the library starts or, where that cannot be started, a
// fork of the caller; both include this. Its bytes are whole PNG and BMP files.
#pragma once

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace pf {
namespace clipowner {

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
inline size_t pieceBytes(Display* d) {
  long words = XExtendedMaxRequestSize(d);
  if (words <= 0) words = XMaxRequestSize(d);
  const size_t bytes = size_t(words);  // words x 4 / 4
  return bytes > 4096 ? bytes : 4096;
}

// Errors on our own requests (a requestor window gone, a property refused) end that
// request, never the process. The handler is installed only while we talk to the server.
inline int ignoreXError(Display*, XErrorEvent*) { return 0; }

// Waits for an event matching pred until the deadline; false on timeout.
template <class Pred>
inline bool waitEvent(Display* d, XEvent& ev, Clock::time_point deadline, Pred pred, const bool* dead = nullptr) {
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

// Makes the BMP form on the first request for it; false when it cannot.
using BmpMaker = bool (*)(void* user, std::vector<uint8_t>& out);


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
  BmpMaker makeBmp = nullptr;
  void* makeBmpUser = nullptr;
  std::vector<uint8_t> bmp;  // made on the first request for it
  std::vector<Transfer> transfers;
  size_t chunk = 0;

  const std::vector<uint8_t>* bytesFor(Atom target) {
    if (target == a->png) return png;
    if (target == a->bmp || target == a->xbmp || target == a->msbmp) {
      if (bmp.empty() && (!makeBmp || !makeBmp(makeBmpUser, bmp))) return nullptr;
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

inline int exitOnIOError(Display*) { _exit(0); }

// A server time for the ownership claim: the time stamp of a change to our own window.
inline Time serverTime(Display* d, Window win) {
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

// The owner process body; never returns. Reports on fd 3: 'R' and its pid once it owns
// the selection, 'N' when no display could be reached, 'F' on any other failure.
[[noreturn]] inline void runOwner(const std::vector<uint8_t>& png, BmpMaker makeBmp, void* user) {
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
  o.makeBmp = makeBmp;
  o.makeBmpUser = user;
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


}  // namespace clipowner
}  // namespace pf
