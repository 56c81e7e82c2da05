// One connection to the display $DISPLAY names, for the length of one call (internal to
// platform/display). A server that goes away mid-call marks the connection dead instead of
// ending the process, and every wait gives up on a dead connection.
#pragma once

#if CORVANE_HAVE_X11
#include <X11/Xlib.h>

namespace pf {
namespace xconn {

struct Connection {
  Display* d = nullptr;
  bool dead = false;

  Connection() {
    d = XOpenDisplay(nullptr);
    if (d) XSetIOErrorExitHandler(d, markDead, this);
  }
  ~Connection() {
    if (d) XCloseDisplay(d);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  static void markDead(Display*, void* self) { static_cast<Connection*>(self)->dead = true; }
};

}  // namespace xconn
}  // namespace pf
#endif
