// Tablet backend on X Input 2: a pen is a slave pointer device with an "Abs Pressure"
// valuator, as the wacom and libinput drivers present it; a device whose name says "eraser"
// is the pen's eraser end. The engine polls: packets are drained from this backend's own
// display connection without blocking and without a thread.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/tablet/tablet_backend.h"

namespace {

struct PenDevice {
  int id = 0;
  int pressureIndex = -1;  // valuator number of "Abs Pressure"
  bool eraser = false;
  double lastPressure = 0;
};

struct Backend {
  Display* display = nullptr;
  int opcode = 0;
  bool probed = false;
  std::vector<PenDevice> pens;
  double minimum = 0, maximum = 0;
  // The connection goes with the library: it may be unloaded and loaded again.
  ~Backend() {
    if (display) XCloseDisplay(display);
  }
} gX;

struct Context {
  Window window = 0;
};

bool nameSaysEraser(const char* name) {
  std::string n = name ? name : "";
  for (auto& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return n.find("eraser") != std::string::npos;
}

// Opens the display and finds the pens once; a display that cannot be opened is tried again
// on the next call.
bool probe() {
  if (gX.probed) return !gX.pens.empty();
  if (!gX.display) gX.display = XOpenDisplay(nullptr);
  if (!gX.display) return false;
  int event = 0, error = 0;
  int major = 2, minor = 0;
  gX.probed = true;
  if (!XQueryExtension(gX.display, "XInputExtension", &gX.opcode, &event, &error) ||
      XIQueryVersion(gX.display, &major, &minor) != Success)
    return false;
  Atom pressureLabel = XInternAtom(gX.display, "Abs Pressure", True);
  if (pressureLabel == None) return false;
  int count = 0;
  XIDeviceInfo* devices = XIQueryDevice(gX.display, XIAllDevices, &count);
  bool first = true;
  for (int d = 0; d < count; ++d) {
    const XIDeviceInfo& dev = devices[d];
    if (dev.use != XISlavePointer && dev.use != XIFloatingSlave) continue;
    for (int c = 0; c < dev.num_classes; ++c) {
      if (dev.classes[c]->type != XIValuatorClass) continue;
      auto* v = reinterpret_cast<XIValuatorClassInfo*>(dev.classes[c]);
      if (v->label != pressureLabel) continue;
      PenDevice pen;
      pen.id = dev.deviceid;
      pen.pressureIndex = v->number;
      pen.eraser = nameSaysEraser(dev.name);
      gX.pens.push_back(pen);
      if (first) {
        gX.minimum = v->min;
        gX.maximum = v->max;
        first = false;
      }
      break;
    }
  }
  XIFreeDeviceInfo(devices);
  return !gX.pens.empty();
}

// Catches the X errors of this backend's own connection while it acts on a window the caller
// named: Xlib's default handler would end the process on a window that does not exist.
// Errors of other connections go on to the handler that was installed before.
XErrorHandler gPreviousHandler = nullptr;
bool gTrapped = false;

int trapError(Display* display, XErrorEvent* e) {
  if (display == gX.display) {
    gTrapped = true;
    return 0;
  }
  return gPreviousHandler ? gPreviousHandler(display, e) : 0;
}

struct ErrorTrap {
  ErrorTrap() {
    XSync(gX.display, False);
    gTrapped = false;
    gPreviousHandler = XSetErrorHandler(trapError);
  }
  // Waits for the server's answer to what was sent; true when no error came back.
  bool ok() {
    XSync(gX.display, False);
    return !gTrapped;
  }
  ~ErrorTrap() {
    XSync(gX.display, False);
    XSetErrorHandler(gPreviousHandler);
    gPreviousHandler = nullptr;
  }
};

int32_t clampToInt(double v) {
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

int pressureAxis(int32_t* minimum, int32_t* maximum) {
  if (!probe()) return 0;
  *minimum = clampToInt(gX.minimum);
  *maximum = clampToInt(gX.maximum);
  return 1;
}

bool selectPenEvents(Window w, bool on) {
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  if (on) {
    XISetMask(bits, XI_Motion);
    XISetMask(bits, XI_ButtonPress);
    XISetMask(bits, XI_ButtonRelease);
  }
  std::vector<XIEventMask> masks;
  for (const PenDevice& p : gX.pens) {
    XIEventMask m;
    m.deviceid = p.id;
    m.mask_len = sizeof bits;
    m.mask = bits;
    masks.push_back(m);
  }
  ErrorTrap trap;
  XISelectEvents(gX.display, w, masks.data(), static_cast<int>(masks.size()));
  return trap.ok();
}

Window windowOf(void* window) {
  Window w = static_cast<Window>(reinterpret_cast<uintptr_t>(window));
  return w ? w : DefaultRootWindow(gX.display);
}

void* openContext(void* window) {
  if (!probe()) return nullptr;
  auto* ctx = new (std::nothrow) Context;
  if (!ctx) return nullptr;
  ctx->window = windowOf(window);
  if (!selectPenEvents(ctx->window, true)) {
    delete ctx;
    return nullptr;
  }
  return ctx;
}

int closeContext(void* context) {
  auto* ctx = static_cast<Context*>(context);
  if (!ctx) return 0;
  if (gX.display) selectPenEvents(ctx->window, false);
  delete ctx;
  return 1;
}

int queueSizeSet(void* context, int packets) { return context && packets > 0 ? 1 : 0; }

PenDevice* penById(int id) {
  for (PenDevice& p : gX.pens)
    if (p.id == id) return &p;
  return nullptr;
}

// The pressure valuator's value when the event carries it, else the pen's last one.
double eventPressure(const XIDeviceEvent& e, PenDevice& pen) {
  const double* values = e.valuators.values;
  for (int i = 0; i < e.valuators.mask_len * 8; ++i) {
    if (!XIMaskIsSet(e.valuators.mask, i)) continue;
    if (i == pen.pressureIndex) pen.lastPressure = *values;
    ++values;
  }
  return pen.lastPressure;
}

int packetsGet(void* context, int maximum, CorvaneTabletPacket* buffer) {
  if (!context || !gX.display) return 0;
  int n = 0;
  while (n < maximum && XPending(gX.display) > 0) {
    XEvent ev;
    XNextEvent(gX.display, &ev);
    if (ev.xcookie.type != GenericEvent || ev.xcookie.extension != gX.opcode) continue;
    if (!XGetEventData(gX.display, &ev.xcookie)) continue;
    int kind = ev.xcookie.evtype;
    if (kind == XI_Motion || kind == XI_ButtonPress || kind == XI_ButtonRelease) {
      auto* e = static_cast<XIDeviceEvent*>(ev.xcookie.data);
      if (PenDevice* pen = penById(e->sourceid ? e->sourceid : e->deviceid)) {
        double raw = eventPressure(*e, *pen);
        if (buffer) {
          CorvaneTabletPacket& p = buffer[n];
          p.status = pen->eraser ? CORVANE_TABLET_INVERT : 0u;
          p.x = clampToInt(e->root_x);
          p.y = clampToInt(e->root_y);
          p.pressure = raw <= 0 ? 0u : static_cast<uint32_t>(raw < 4294967295.0 ? raw : 4294967295.0);
        }
        ++n;
      }
    }
    XFreeEventData(gX.display, &ev.xcookie);
  }
  return n;
}

int clientOrigin(void* window, int32_t* x, int32_t* y) {
  if (!gX.display && !(gX.display = XOpenDisplay(nullptr))) return 0;
  Window child = 0;
  int rx = 0, ry = 0;
  Window w = windowOf(window);
  ErrorTrap trap;
  if (!XTranslateCoordinates(gX.display, w, DefaultRootWindow(gX.display), 0, 0, &rx, &ry, &child) ||
      !trap.ok())
    return 0;
  *x = rx;
  *y = ry;
  return 1;
}

const CorvaneTabletBackend kBackend = {CORVANE_TABLET_BACKEND_VERSION, pressureAxis, openContext,
                                       closeContext, queueSizeSet, packetsGet, clientOrigin};

}  // namespace

extern "C" __attribute__((visibility("default"))) const CorvaneTabletBackend* corvane_tablet_backend(void) {
  return &kBackend;
}
