/* A scripted tablet backend for the tablet tests: the test sets the pen's pressure axis,
 * whether opening succeeds, and queues packets through the fake_tablet_* calls. */
#include <string.h>

#include "platform/tablet/tablet_backend.h"

#define EXPORT __attribute__((visibility("default")))
#define QUEUE 4096

/* The queue is a ring: head is the oldest packet and count how many wait, so the next free entry
   is (head + count) % QUEUE. At start the axis is present with 0 to 1023, and opening succeeds. */
static struct {
  int present, minimum, maximum, openOk, queueOk;
  int originX, originY;
  int opened, closed;
  CorvaneTabletPacket queue[QUEUE];
  int head, count;
} s = {1, 0, 1023, 1, 1, 0, 0, 0, 0, {{0}}, 0, 0};
/* Only its address matters: open_ hands it out as the context, and the calls that take a context
   refuse any other pointer. */
static int token;

/* Empties the queue and zeroes the open and close counts, but keeps the origin set earlier. */
EXPORT void fake_tablet_configure(int present, int minimum, int maximum, int openOk, int queueOk) {
  s.present = present; s.minimum = minimum; s.maximum = maximum; s.openOk = openOk; s.queueOk = queueOk;
  s.head = s.count = 0; s.opened = s.closed = 0;
}
EXPORT void fake_tablet_origin(int x, int y) { s.originX = x; s.originY = y; }
EXPORT void fake_tablet_push(unsigned status, int x, int y, unsigned pressure) {
  if (s.count == QUEUE) return;
  /* Wraps at the end: with head 4095 and count 2 the packet goes to 4097 % 4096 = 1. */
  CorvaneTabletPacket* p = &s.queue[(s.head + s.count++) % QUEUE];
  p->status = status; p->x = x; p->y = y; p->pressure = pressure;
}
EXPORT int fake_tablet_queued(void) { return s.count; }
EXPORT int fake_tablet_open_contexts(void) { return s.opened - s.closed; }

static int axis(int32_t* minimum, int32_t* maximum) {
  if (!s.present) return 0;
  *minimum = s.minimum; *maximum = s.maximum;
  return 1;
}
static void* open_(void* window) {
  (void)window;
  if (!s.openOk) return 0;
  ++s.opened;
  return &token;
}
static int close_(void* c) { if (c != &token) return 0; ++s.closed; return 1; }
static int queueSize(void* c, int n) { return c == &token && n == 256 && s.queueOk; }
static int get(void* c, int maximum, CorvaneTabletPacket* buffer) {
  if (c != &token) return 0;
  int n = s.count < maximum ? s.count : maximum;
  for (int i = 0; i < n; ++i) {
    /* A null buffer still consumes the packets, so the caller can discard up to maximum of them. */
    if (buffer) buffer[i] = s.queue[s.head];
    s.head = (s.head + 1) % QUEUE;
  }
  s.count -= n;
  return n;
}
static int origin(void* w, int32_t* x, int32_t* y) { (void)w; *x = s.originX; *y = s.originY; return 1; }

static const CorvaneTabletBackend backend = {CORVANE_TABLET_BACKEND_VERSION, axis, open_, close_,
                                             queueSize, get, origin};
EXPORT const CorvaneTabletBackend* corvane_tablet_backend(void) { return &backend; }
