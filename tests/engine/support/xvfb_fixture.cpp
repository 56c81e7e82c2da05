/*
 * Runs an X server as a child process, reads its display number from a pipe and proves it
 * reachable with a trial connection. The stored pid alone decides whether a server counts as
 * running, and stopping it ends and reaps that child. One shared server lives in file-level state
 * beside a saved copy of $DISPLAY. The helpers that open the default display follow that variable,
 * so it has to be set before they are called.
 */
#include "support/xvfb_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace corvane_test {

namespace {
constexpr int kStartTimeoutMs = 10000;
}

bool XvfbServer::start(int width, int height, std::string* why) {
  stop();
  auto fail = [why](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return fail("no pipe");
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return fail("fork failed");
  }
  if (pid == 0) {
    // The server writes its display number to this descriptor once it is ready.
    dup2(fds[1], 3);
    int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    // Reached only when execlp fails; _exit skips the exit handlers and unflushed stdio buffers
    // copied from the test process.
    _exit(127);
  }
  // With the parent's write end closed, a child that exits early makes read return 0, which ends
  // the wait at once instead of at the deadline.
  close(fds[1]);
  pid_ = pid;
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  for (;;) {
    // Worked out anew each round, so a number that arrives in pieces cannot stretch the total
    // wait.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd p{fds[0], POLLIN, 0};
    if (left <= 0 || poll(&p, 1, int(left)) <= 0) break;
    char buf[32];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, size_t(n));
    if (number.find('\n') != std::string::npos) break;
  }
  close(fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
  if (number.empty()) {
    stop();
    return fail("Xvfb could not be started (is the xvfb package installed?)");
  }
  display_ = ":" + number;
  // Ready means it takes connections.
  Display* d = XOpenDisplay(display_.c_str());
  if (!d) {
    stop();
    return fail("Xvfb started but " + display_ + " takes no connections");
  }
  XCloseDisplay(d);
  return true;
}

void XvfbServer::stop() {
  // A pid of 0 passed to kill would signal the caller's whole process group.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    // waitpid gives 0 while the child still runs; an error other than an interrupted call means
    // there is nothing left to wait for.
    if (r == pid_ || (r < 0 && errno != EINTR)) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = 0;
  display_.clear();
}

ScopedDisplayEnv::ScopedDisplayEnv(const std::string& name) {
  const char* v = std::getenv("DISPLAY");
  had_ = v != nullptr;
  // Copied because a later setenv may invalidate the pointer from getenv.
  if (v) old_ = v;
  if (name.empty()) unsetenv("DISPLAY");
  else setenv("DISPLAY", name.c_str(), 1);
}

ScopedDisplayEnv::~ScopedDisplayEnv() {
  if (had_) setenv("DISPLAY", old_.c_str(), 1);
  else unsetenv("DISPLAY");
}

unsigned long clipboardOwnerWindow() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 0;
  const Window w = XGetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False));
  XCloseDisplay(d);
  return w;
}

bool fillRootRectangle(unsigned rgb, int x, int y, int w, int h) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  const Window root = DefaultRootWindow(d);
  GC gc = XCreateGC(d, root, 0, nullptr);
  XSetForeground(d, gc, rgb);
  XFillRectangle(d, root, gc, x, y, unsigned(w), unsigned(h));
  XSync(d, False);
  XFreeGC(d, gc);
  XCloseDisplay(d);
  return true;
}

namespace {
std::unique_ptr<XvfbServer> g_shared;
std::string g_sharedWhy;
std::unique_ptr<ScopedDisplayEnv> g_sharedEnv;  // what $DISPLAY was before
}  // namespace

std::string sharedXvfb(int width, int height) {
  if (!g_shared) {
    // Sets $DISPLAY to the value it already has; the point is the saved copy, which the destructor
    // puts back.
    g_sharedEnv = std::make_unique<ScopedDisplayEnv>(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
    g_shared = std::make_unique<XvfbServer>();
    // A failed server stays in g_shared, so later calls return the stored reason without another
    // attempt until stopSharedXvfb clears both.
    if (!g_shared->start(width, height, &g_sharedWhy)) return g_sharedWhy;
  }
  if (!g_shared->running()) return g_sharedWhy;
  setenv("DISPLAY", g_shared->display().c_str(), 1);
  return std::string();
}

void stopSharedXvfb() {
  if (g_shared) g_shared->stop();
  g_shared.reset();
  g_sharedWhy.clear();
  g_sharedEnv.reset();
}

}  // namespace corvane_test
