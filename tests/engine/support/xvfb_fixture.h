// A private X server for tests that need a display: Xvfb on a display number it picks
// itself (-displayfd, so two test processes never collide), started and stopped by the test.
#pragma once

#include <sys/types.h>

#include <string>

namespace corvane_test {

class XvfbServer {
 public:
  XvfbServer() = default;
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  ~XvfbServer() { stop(); }

  // Starts a server with one screen of width x height at 24 bits and waits until it
  // accepts connections. False (why says what failed) when Xvfb is missing or did not
  // come up within a few seconds; nothing is left running then.
  bool start(int width, int height, std::string* why = nullptr);
  // Stops the server (TERM, then KILL if it lingers) and reaps it. Safe to repeat.
  void stop();

  bool running() const { return pid_ > 0; }
  // ":N" of the running server.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
};

// Sets $DISPLAY (or unsets it for an empty name) for its lifetime and restores it after.
class ScopedDisplayEnv {
 public:
  explicit ScopedDisplayEnv(const std::string& name);
  ~ScopedDisplayEnv();
  ScopedDisplayEnv(const ScopedDisplayEnv&) = delete;
  ScopedDisplayEnv& operator=(const ScopedDisplayEnv&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

// Helpers on the display $DISPLAY names (each opens and closes its own connection, so
// tests need not include Xlib, whose macros clash with GoogleTest):
// the window that owns CLIPBOARD now (0 when nobody does, or no display);
unsigned long clipboardOwnerWindow();
// fills a rectangle of the root window with 0xRRGGBB (a 24-bit TrueColor screen) and
// waits until the server has drawn it.
bool fillRootRectangle(unsigned rgb, int x, int y, int w, int h);

// Starts one server shared by a test suite (or reuses the one running) and points
// $DISPLAY at it. Returns the empty string when it runs, else the reason it could not
// start, which the caller passes to GTEST_SKIP.
std::string sharedXvfb(int width = 320, int height = 240);
// Stops the shared server (for TearDownTestSuite).
void stopSharedXvfb();

}  // namespace corvane_test
